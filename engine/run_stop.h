// Stopping a task's run on request (the abort and the delete requests): the
// one place that ends a run from outside it.  The stop is two steps: Stop_Run
// changes the record and signals the run; Clean_Up_Stopped_Run, called after
// the request has answered, removes what a run left without processes.
#ifndef SFY_ENGINE_RUN_STOP_H_
#define SFY_ENGINE_RUN_STOP_H_

#include "platform/conf_section.h"
#include "store/task_id.h"

// Which records a stop changes.
enum class StopScope {
  // Any record (abort): it is set to "Abort"; the progress record is removed
  // and the recorded transfer signalled whatever the change did (a failed
  // change read no process to signal).
  kAnyRecord,
  // Only a record that says "Executing" (delete); the progress record and the
  // transfer are left alone when the change did not happen.
  kWhileExecuting,
};

// What a stop did.
struct RunStop {
  // SFY_Change_Task's result for setting the record to "Abort" with no
  // processes: 0 when the record says so now.
  int change_result = 0;
  // The progress record was removed.
  bool progress_removed = false;
  // A recorded transfer process of the run was sent SIGTERM.
  bool transfer_signalled = false;
  // The record as it was read under its lock, before the change.
  ConfSection before;
};

// Stops the run of task_id: sets its record to "Abort" with no processes (in
// one locked step that also reads the run's process ids, so that the run's
// own later writes change nothing), removes its progress record and signals
// (SIGTERM) its transfer process when that is still a process of the run.
// The run's monitor then sees the output end, finds the record no longer its
// own, removes the run's files and remote, and writes nothing.
[[nodiscard]] RunStop Stop_Run(const TaskId& task_id, StopScope scope);

// Whether the task outlives the stop.
enum class StoppedTask {
  kKept,     // abort: the task stays
  kRemoved,  // delete: the task is gone, and its run lock file goes with it
};

// When no process of the task's run is left (none, or a monitor killed),
// removes what the run would have: its temporary files and its remote
// (waiting for the rclone configuration lock).  A live monitor holds the run
// lock and does it itself.  For a removed task the run lock file is removed
// in either case.  True when the request did the clean-up.
bool Clean_Up_Stopped_Run(const TaskId& task_id, StoppedTask task = StoppedTask::kKept);

#endif  // SFY_ENGINE_RUN_STOP_H_
