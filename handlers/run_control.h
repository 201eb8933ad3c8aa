// Run-control requests: start a task now, abort its run, read its progress
// record and read the error output of its last run.  None takes the global
// lock or a preset cloud type.
#ifndef SFY_HANDLERS_RUN_CONTROL_H_
#define SFY_HANDLERS_RUN_CONTROL_H_

#include "platform/conf_section.h"
#include "platform/request_agent.h"

// "backup_now": starts a run of task_id (Backup_Task, started by a request);
// the run prints the answer and goes on in the background.  With the
// optional confirm_deletions=true that run skips the deletion guard
// ("true" or "false"; anything else answers 5302).
void SFY_Client_Backup_Now(AppRequestAgent& agent);

// "abort": ends a dead run first (as a failure); then sets the task to
// "Abort" with no processes, removes its progress record, signals the run's
// transfer process (SIGTERM), answers and writes the "ABORT" event row (or
// "FAIL" when the change or the event database fails).  The run's remote and
// files go with its monitor, or after the answer when no run process is left.
void SFY_Client_Abort(AppRequestAgent& agent);

// Signals (SIGTERM) the transfer process recorded in `before` (a task record
// as it was before its run state was cleared), when it is still a process of
// that run.
void Stop_Run_Processes(const char* task_id, const ConfSection& before);

// When no process of the task's run is left, removes the run's temporary
// files and its remote (waiting for the rclone configuration lock).
void Clean_Up_After_Stopped_Run(const char* task_id);

// "progress": { "success": true } when the task is not running or has no
// readable progress record yet; otherwise the record with success added.
void SFY_Client_Progress(AppRequestAgent& agent);

// "error": the text of the task's transfer log as msg; 5028 without a log,
// 5005 for an empty one.
void SFY_Client_Get_Error(AppRequestAgent& agent);

#endif  // SFY_HANDLERS_RUN_CONTROL_H_
