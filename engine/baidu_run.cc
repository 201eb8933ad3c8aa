#include "engine/baidu_run.h"

#include "engine/backup_run.h"

void Backup_Task_For_Baidu_Cloud(const char* pszTask_ID, bool bSchedule_Backup) {
  Run_Backup_Variant(pszTask_ID, bSchedule_Backup, RunVariant::kBaiduCloud);
}

TransferSettings Baidu_Transfer_Settings(TransferSettings settings) {
  settings.folder_sync_enable = true;
  settings.source_file_path.clear();
  return settings;
}

std::vector<std::string> Baidu_Transfer_Arguments(const TransferSettings& settings,
                                                  const std::string& local_path,
                                                  const TransferFiles& files) {
  std::vector<std::string> arguments =
      Build_Transfer_Arguments(Baidu_Transfer_Settings(settings), local_path, files);
  if (arguments.size() >= 2) arguments.insert(arguments.begin() + 2, "--fast-list");
  return arguments;
}

int Admin_Run_Baidu_Task(int argc, char** argv) {
  return Admin_Start_Run(argc, argv, RunVariant::kBaiduCloud, "run-baidu");
}
