/*
 * Ends a run from outside in two steps: first the record is changed and the transfer signalled,
 * then leftovers are removed if the run lock is free.
 */
#include "engine/run_stop.h"

#include <unistd.h>

#include <string>

#include "engine/run_lock.h"
#include "remote/rclone_remote.h"
#include "store/progress_record.h"
#include "store/task_files.h"
#include "store/task_states.h"
#include "store/task_store.h"

RunStop Stop_Run(const TaskId& task_id, StopScope scope) {
  RunStop stop;
  TaskChangeRule rule;
  rule.only_while_executing = scope == StopScope::kWhileExecuting;
  // The change fills stop.before, which still holds the process ids that the new settings clear;
  // Stop_Recorded_Transfer needs them below.
  rule.before = &stop.before;
  stop.change_result = SFY_Change_Task(task_id.c_str(), nullptr, kAbortRequestSettings, rule);
  if (stop.change_result != 0 && scope == StopScope::kWhileExecuting) return stop;
  Remove_Progress_Record(task_id.str());
  stop.progress_removed = true;
  stop.transfer_signalled = Stop_Recorded_Transfer(stop.before);
  return stop;
}

bool Clean_Up_Stopped_Run(const TaskId& task_id, StoppedTask task) {
  bool cleaned = false;
  {
    RunLock lock(task_id.str());
    if (lock.Try()) {
      for (const std::string& path : lock.Recorded_Files()) unlink(path.c_str());
      // The list is emptied so that a later clean-up does not unlink paths that may have been
      // reused. The lock stays held until the remote is gone too, which keeps a new run from
      // taking it midway.
      lock.Record_Files({});
      Remove_Remote(task_id.str());
      cleaned = true;
    }
  }
  if (task == StoppedTask::kRemoved) unlink(Run_Lock_Path(task_id.str()).c_str());
  return cleaned;
}
