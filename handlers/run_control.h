// Run-control requests: start a task now, abort its run, read its progress
// record and read the error output of its last run.  None takes the global
// lock or a preset cloud type.
#ifndef SFY_HANDLERS_RUN_CONTROL_H_
#define SFY_HANDLERS_RUN_CONTROL_H_

#include "platform/request_agent.h"

// "backup_now": starts a run of task_id (Backup_Task, started by a request);
// the run prints the answer and goes on in the background.  With the
// optional confirm_deletions=true that run skips the deletion guard
// ("true" or "false"; anything else answers 5302).
void SFY_Client_Backup_Now(AppRequestAgent& agent);

// "abort": ends a dead run first (as a failure); then stops the run
// (Stop_Run of engine/run_stop.h, any record), answers and writes the "ABORT"
// event row (or "FAIL" when the change or the event database fails).  The
// run's remote and files go with its monitor, or after the answer when no
// run process is left (Clean_Up_Stopped_Run).
void SFY_Client_Abort(AppRequestAgent& agent);

// "progress": { "success": true } when the task is not running or has no
// readable progress record yet; otherwise the record with success added.
void SFY_Client_Progress(AppRequestAgent& agent);

// "error": the text of the task's transfer log as msg; 5028 without a log,
// 5005 for an empty one.
void SFY_Client_Get_Error(AppRequestAgent& agent);

#endif  // SFY_HANDLERS_RUN_CONTROL_H_
