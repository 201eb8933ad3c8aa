/*
 * Binds the shared run, argument and admin procedures to the Baidu Cloud variant. The functions
 * only pass their arguments on with the variant's constants, so a change in behaviour belongs in
 * those procedures.
 */
#include "engine/baidu_run.h"

#include "engine/backup_run.h"

void Backup_Task_For_Baidu_Cloud(const char* pszTask_ID, bool bSchedule_Backup) {
  Run_Backup_Variant(pszTask_ID, bSchedule_Backup, RunVariant::kBaiduCloud);
}

std::vector<std::string> Baidu_Transfer_Arguments(const TransferSettings& settings,
                                                  const std::string& local_path,
                                                  const TransferFiles& files) {
  return Build_Transfer_Arguments(settings, local_path, files, kBaiduCloudTransferForm);
}

int Admin_Run_Baidu_Task(int argc, char** argv) {
  return Admin_Start_Run(argc, argv, RunVariant::kBaiduCloud, "run-baidu");
}
