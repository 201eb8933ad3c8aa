// Dead runs: a task that is "Executing" while no process of its run lives
// any more (a monitor killed or crashed, a start killed half-way, an
// appliance restarted).  Whoever looks at such a task ends its run as a
// failure, once, whichever process notices first.
#ifndef SFY_ENGINE_DEAD_RUN_H_
#define SFY_ENGINE_DEAD_RUN_H_

#include <json-c/json.h>

#include <string>

#include "engine/run_end.h"
#include "engine/run_lock.h"

// What Recover_Dead_Run found.
enum class RunCheck {
  kNotExecuting,  // the task is not "Executing" (or cannot be read)
  kAlive,         // its run lives
  kRecovered,     // its run was dead and has been ended here
};

// Whether the caller of Recover_Dead_Run holds the global lock already.
enum class GlobalLock { kTake, kHeldByCaller };

// Looks at the task and, when it is "Executing" without a live run, ends the
// run (End_Dead_Run).  Never waits for a live run.  The look and the end
// happen under the global lock (taken here unless the caller holds it), as a
// start's claim does, so that a start never takes the run lock held by a
// recovery for that of a live run (and answers a run that is not there).
// kAlive also when the global lock cannot be had: nothing is done then.
RunCheck Recover_Dead_Run(const std::string& task_id, GlobalLock global = GlobalLock::kTake);

// Where End_Dead_Run removes the remote: here (a start, which waits for the
// configuration lock anyway and defines the remote anew right after), or in
// a detached process that holds the run lock meanwhile (a request or a pass,
// which must not wait for the configuration lock).
enum class DeadRunRemote { kRemoveHere, kRemoveDetached };

// Ends the dead run of a task for a caller that holds its run lock: the one
// place where a dead run's outcome is decided.  When the record is still
// "Executing" it becomes "Error" with no processes (in one locked step, so
// only one process ever does this for a run); then a leftover transfer
// process of the run is sent SIGTERM, the progress record and the run's
// temporary files go, the transfer log gets one line, the failure row
// "[%s] Backup job %s exception occurred." is written, and the remote goes
// and the tasks waiting for it are started (Finish_Run_End_Detached).  True
// when this call ended the run; false when there was nothing to end.
bool End_Dead_Run(const std::string& task_id, RunLock& lock, DeadRunRemote remote);

// Who the rows about the task's run are, read from a view of its record (the
// list view: cloud_server_type, task_name, backup_mode; absent members and a
// null view read as "", a download): for whoever ends a run in place of its
// monitor (a dead run, an abort).
RunIdentity Run_Identity_From_View(const std::string& task_id, json_object* view);

// The transfer-log line of a run that ended without finishing.
inline constexpr const char kDeadRunLogLine[] = "The run ended without finishing.";

#endif  // SFY_ENGINE_DEAD_RUN_H_
