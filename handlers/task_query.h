// The task query and removal requests: "detail", "delete", "check_name",
// "get_default_name" and "list_task".
#ifndef SFY_HANDLERS_TASK_QUERY_H_
#define SFY_HANDLERS_TASK_QUERY_H_

#include "platform/request_agent.h"

// Prints the detail view of `task_id` with `access_key` unsealed and
// `secret_key` removed, or one error envelope.
void SFY_Client_Detail(AppRequestAgent& agent);

// Removes `task_id` (its transfer log first) under the global lock, writes
// the "was removed." row and the system event line, prints one answer.
void SFY_Client_Delete(AppRequestAgent& agent);

// Prints whether no task is named `task_name` (`is_name_not_duplicate`).
void SFY_Client_Check_Name_Duplicate(AppRequestAgent& agent);

// Proposes the first free name of the cloud type's pattern ("B2Backup%d",
// ...) for 1 to 50 (`default_name`).
void SFY_Client_Get_Default_Name(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

// Lists the tasks of the type filter (preset, else `task_type`), oldest
// first, with `total_percentage` for executing tasks; resets the process ids
// of executing tasks whose transfer process is gone.
void SFY_Client_List_Task(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

// Everything the task cards of the web interface show, in one answer: the
// list_task answer with the member task_details, which holds for each
// listed task (by id) the detail answer's members but success and the
// access and secret keys.
void SFY_Client_List_Task_Cards(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

#endif  // SFY_HANDLERS_TASK_QUERY_H_
