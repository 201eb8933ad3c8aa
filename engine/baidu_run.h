// The Baidu Cloud run variant: a run procedure for "Baidu_Cloud" tasks that
// always synchronises the first source folder, lists the remote with
// "--fast-list", writes no command file and makes no verification.  Its
// follow-up runs go through the variant as well.
#ifndef SFY_ENGINE_BAIDU_RUN_H_
#define SFY_ENGINE_BAIDU_RUN_H_

#include <string>
#include <vector>

#include "engine/transfer_command.h"

// Runs the task through the variant (as Backup_Task does for the general
// run).  A task of another cloud type is not run: it is set to "Error" and
// nothing is printed.
void Backup_Task_For_Baidu_Cloud(const char* pszTask_ID, bool bSchedule_Backup);

// The variant's argument vector (kBaiduCloudTransferForm): the general
// vector of the (folder-sync) settings with "--fast-list" as the third
// entry, before the source.
std::vector<std::string> Baidu_Transfer_Arguments(const TransferSettings& settings,
                                                  const std::string& local_path,
                                                  const TransferFiles& files);

// sfy-admin "run-baidu TASK_ID": starts the variant without an answer.  0
// when started (or already running); 1 with one line on standard error.
int Admin_Run_Baidu_Task(int argc, char** argv);

#endif  // SFY_ENGINE_BAIDU_RUN_H_
