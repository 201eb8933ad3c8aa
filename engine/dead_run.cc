/*
 * Finds tasks marked "Executing" whose run lock nobody holds, and closes their run as a failure.
 * Recover_Dead_Run checks the status, takes the global lock if asked, then tries the run lock;
 * End_Dead_Run needs that run lock held and does the closing. The status change decides which
 * caller goes on, and the record as it was before that change supplies the process ids, times and
 * names for the steps after it.
 */
#include "engine/dead_run.h"

#include <time.h>
#include <unistd.h>

#include <optional>

#include "engine/backup_run.h"
#include "engine/run_end.h"
#include "engine/run_record.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "remote/rclone_remote.h"
#include "store/progress_record.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

bool Is_Executing(const ConfSection& section) {
  const char* status = section.Find("task_status");
  return status != nullptr && std::string(status) == kStatusExecuting;
}

}  // namespace

RunIdentity Run_Identity_From_View(const std::string& task_id, json_object* view) {
  RunIdentity run;
  run.task_id = task_id;
  run.cloud_server_type = Json_Text(view, "cloud_server_type");
  run.task_name = Json_Text(view, "task_name");
  // Any other mode, an absent one included, counts as a download.
  run.event = Json_Text(view, "backup_mode") == "NAStoCloud" ? kLogEventUpload : kLogEventDownload;
  return run;
}

RunCheck Recover_Dead_Run(const std::string& task_id, GlobalLock global) {
  ConfSection section;
  // This first look takes no global lock, so a task that is not executing costs its caller no
  // wait.
  if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0 || !Is_Executing(section)) {
    return RunCheck::kNotExecuting;
  }
  // Released after the run lock (declared later) is let go.
  std::optional<ScopedLock> global_lock;
  if (global == GlobalLock::kTake) {
    global_lock.emplace(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
    if (!global_lock->ok()) return RunCheck::kAlive;
    // A start may have ended the run, or a new one begun, while this waited.
    if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0 || !Is_Executing(section)) {
      return RunCheck::kNotExecuting;
    }
  }
  RunLock lock(task_id);
  // A live run holds this lock, so failing to get it means the run is alive; the recorded process
  // ids are not consulted, as they may have been reused.
  if (!lock.Try()) return RunCheck::kAlive;
  return End_Dead_Run(task_id, lock, DeadRunRemote::kRemoveDetached) ? RunCheck::kRecovered
                                                                     : RunCheck::kNotExecuting;
}

bool End_Dead_Run(const std::string& task_id, RunLock& lock, DeadRunRemote remote) {
  if (!lock.held()) return false;
  ConfSection before;
  TaskChangeRule rule;
  // This makes the change a claim: a second caller finds the status already changed, gets an error
  // and returns before it can write another failure row.
  rule.only_while_executing = true;
  rule.before = &before;
  if (SFY_Change_Task(task_id.c_str(), nullptr, kEndingErrorSettings, rule) != 0) return false;

  // A transfer that outlived its monitor is stopped: only a process of the
  // run's own process group is signalled, never one that took a recorded id.
  Stop_Recorded_Transfer(before);
  // Read from the earlier copy, since the stored record no longer holds the ids of the run.
  const int64_t monitor_pid = Parse_Leading_Int64(before.Find("task_monitor_pid"));
  Remove_Progress_Record(task_id);
  // The lock itself carries the list of the run's temporary files; it is emptied below only after
  // they are removed, so an interruption in between does not lose their names.
  for (const std::string& path : lock.Recorded_Files()) unlink(path.c_str());
  if (monitor_pid > 0) unlink(Lost_List_Path(static_cast<int>(monitor_pid)).c_str());
  lock.Record_Files({});
  if (remote == DeadRunRemote::kRemoveHere) Remove_Remote(task_id);

  ScopedJson view(SFY_Json_From_Task_For_List_Task(before));
  RunIdentity run = Run_Identity_From_View(task_id, view.get());
  // The failure row comes no earlier than the run's start row.
  run.start_time = Last_Start_Row_Time(task_id);
  Write_Private_File(Transfer_Log_Path(task_id), std::string(kDeadRunLogLine) + "\n", true);
  Write_Run_Row(run, kLogStatusFail, kRowException, AlertEvent::kRecovered,
                Run_Cause_Text(RunCause::kDeadRun));
  RunEndFacts facts;
  facts.ending = RunEnding::kDeadRun;
  facts.start_time = Parse_Leading_Int64(before.Find("last_action"));
  facts.end_time = static_cast<int64_t>(time(nullptr));
  // Without a usable "last_action" the run is recorded as starting when it ended: a length of zero
  // rather than one counted from 1970.
  if (facts.start_time <= 0) facts.start_time = facts.end_time;
  Write_Run_Record(task_id, facts);
  // Comes last, when the rows and the run record are written. The run lock's descriptor is passed
  // along, and the flag is false for kRemoveHere because the remote was already removed above.
  Finish_Run_End_Detached(before, lock.fd(), remote == DeadRunRemote::kRemoveDetached);
  return true;
}
