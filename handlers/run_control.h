// Run-control requests: start a task now, abort its run, read its progress
// record and read the error output of its last run.  None takes the global
// lock or a preset cloud type.
#ifndef SFY_HANDLERS_RUN_CONTROL_H_
#define SFY_HANDLERS_RUN_CONTROL_H_

#include "platform/request_agent.h"

// "backup_now": starts a run of task_id (Backup_Task, started by a request);
// the run prints the answer and goes on in the background.
void SFY_Client_Backup_Now(AppRequestAgent& agent);

// "abort": signals the task's transfer process and monitor (SIGTERM) and
// removes the task's rclone remote when a run was going, removes its
// progress record, sets it to "Abort" with no processes and writes the
// "ABORT" event row (or "FAIL" when the change or the event database fails).
void SFY_Client_Abort(AppRequestAgent& agent);

// "progress": { "success": true } when the task is not running or has no
// readable progress record yet; otherwise the record with success added.
void SFY_Client_Progress(AppRequestAgent& agent);

// "error": the text of the task's transfer log as msg; 5028 without a log,
// 5005 for an empty one.
void SFY_Client_Get_Error(AppRequestAgent& agent);

#endif  // SFY_HANDLERS_RUN_CONTROL_H_
