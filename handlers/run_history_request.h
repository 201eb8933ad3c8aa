// The "run_history" request: pages through a task's run records.
#ifndef SFY_HANDLERS_RUN_HISTORY_REQUEST_H_
#define SFY_HANDLERS_RUN_HISTORY_REQUEST_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// Answers { "success": true, "total": N, "runs": [ { "start_time",
// "end_time", "outcome", "cause", "cause_text", "files_transferred",
// "bytes_transferred", "files_deleted", "errors", "verify" } ] } for the
// task_id's records, newest first, "start" (default 0) skipped and at most
// "limit" (default 20, capped at 200) shown.  5303 without task_id, 5302 for
// a start or limit that is not a number of zero or more, 5052 for a task
// that does not exist or a history that cannot be read.
void SFY_Client_Run_History(AppRequestAgent& agent);

// sfy-web's "run_history": the JSON header, then SFY_Client_Run_History.
void SFY_Web_Run_History(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_RUN_HISTORY_REQUEST_H_
