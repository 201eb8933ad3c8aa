// The event log requests: "list_log", "find_log" and "clear_log".
#ifndef SFY_HANDLERS_LOG_REQUESTS_H_
#define SFY_HANDLERS_LOG_REQUESTS_H_

#include "platform/request_agent.h"

// Each handler takes the front end's preset cloud type (the request's
// "task_type" is then neither read nor checked) or nullptr, and prints
// exactly one response.

// Pages through the rows of one type ("start" rows skipped, "limit" rows
// shown, newest first): { "success": true, "log_list": [...], "total": n }
// with n the number of rows of the type.
void SFY_Client_List_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

// As SFY_Client_List_Log for the rows matching "key_status", "key_event",
// "key_type", "key_word" and the time bounds "key_time_upper_bound",
// "key_time_lower_bound" (0 or absent: no bound); "total" counts every
// matching row.  A non-empty "key_task_id" keeps only that task's rows.
void SFY_Client_Find_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

// Empties the log of one type, or entirely for "All": in place, the row
// numbers starting at 1 again (only a file that cannot serve as the log is
// removed and made anew).  { "success": true }.
void SFY_Client_Clear_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

#endif  // SFY_HANDLERS_LOG_REQUESTS_H_
