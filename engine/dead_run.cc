#include "engine/dead_run.h"

#include <signal.h>
#include <unistd.h>

#include "engine/backup_run.h"
#include "engine/rclone_remote.h"
#include "engine/run_end.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

std::string View_Text(json_object* view, const char* key) {
  const char* text = nullptr;
  return view != nullptr && Json_Get_String(view, key, &text) == 0 && text != nullptr ? text : "";
}

bool Is_Executing(const ConfSection& section) {
  const char* status = section.Find("task_status");
  return status != nullptr && std::string(status) == kStatusExecuting;
}

}  // namespace

RunCheck Recover_Dead_Run(const std::string& task_id) {
  ConfSection section;
  if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0 || !Is_Executing(section)) {
    return RunCheck::kNotExecuting;
  }
  RunLock lock(task_id);
  if (!lock.Try()) return RunCheck::kAlive;
  return End_Dead_Run(task_id, lock, DeadRunRemote::kRemoveDetached) ? RunCheck::kRecovered
                                                                     : RunCheck::kNotExecuting;
}

bool End_Dead_Run(const std::string& task_id, RunLock& lock, DeadRunRemote remote) {
  if (!lock.held()) return false;
  ConfSection before;
  TaskChangeRule rule;
  rule.only_while_executing = true;
  rule.before = &before;
  if (SFY_Change_Task(task_id.c_str(), nullptr, kEndingErrorSettings, rule) != 0) return false;

  // A transfer that outlived its monitor is stopped: only a process of the
  // run's own process group is signalled, never one that took a recorded id.
  const int64_t transfer_pid = Parse_Leading_Int64(before.Find("task_pid"));
  const int64_t monitor_pid = Parse_Leading_Int64(before.Find("task_monitor_pid"));
  if (Is_Process_Of_Run(static_cast<pid_t>(transfer_pid), static_cast<pid_t>(monitor_pid))) {
    kill(static_cast<pid_t>(transfer_pid), SIGTERM);
  }
  unlink(Progress_Record_Path(task_id).c_str());
  for (const std::string& path : lock.Recorded_Files()) unlink(path.c_str());
  if (monitor_pid > 0) unlink(Lost_List_Path(static_cast<int>(monitor_pid)).c_str());
  lock.Record_Files({});
  if (remote == DeadRunRemote::kRemoveHere) Remove_Remote(task_id);

  ScopedJson view(SFY_Json_From_Task_For_List_Task(before));
  RunIdentity run;
  run.task_id = task_id;
  run.cloud_server_type = View_Text(view.get(), "cloud_server_type");
  run.task_name = View_Text(view.get(), "task_name");
  run.event =
      View_Text(view.get(), "backup_mode") == "NAStoCloud" ? kLogEventUpload : kLogEventDownload;
  Write_Private_File(Transfer_Log_Path(task_id), std::string(kDeadRunLogLine) + "\n", true);
  Write_Run_Row(run, kLogStatusFail, kRowException, AlertEvent::kRecovered);
  Finish_Run_End_Detached(before, lock.fd(), remote == DeadRunRemote::kRemoveDetached);
  return true;
}
