#include "engine/baidu_run.h"

#include <cstdio>
#include <cstdlib>

#include "engine/backup_run.h"

void Backup_Task_For_Baidu_Cloud(const char* pszTask_ID, bool bSchedule_Backup) {
  RunStartReport report;
  Start_Backup_Run(pszTask_ID, bSchedule_Backup, RunVariant::kBaiduCloud, true, &report);
  if (report.started) {
    std::fflush(nullptr);
    std::exit(0);
  }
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
  if (argc != 1) {
    std::fprintf(stderr, "sfy-admin: usage: run-baidu TASK_ID\n");
    return 1;
  }
  RunStartReport report;
  Start_Backup_Run(argv[0], true, RunVariant::kBaiduCloud, false, &report);
  if (report.started || report.already_running) return 0;
  std::fprintf(stderr, "sfy-admin: run-baidu: %s (%d)\n",
               report.error_msg.empty() ? "the run was not started" : report.error_msg.c_str(),
               report.error_code);
  return 1;
}
