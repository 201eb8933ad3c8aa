// The browse requests: list a folder of a stored task's account
// ("list_server"), check typed-in account values by listing a folder with
// them ("check_and_list_server"), and create a top-level folder, a bucket or
// container ("create_server_dir").  Each defines a temporary rclone remote
// "TMP_TASK_<pid>" under the rclone configuration lock, lets the lock go,
// works with it (each rclone call killed after Browse_Deadline_Ms, answered
// "The cloud did not answer in time.") and removes it again under the lock
// before the request ends, whatever the outcome.
#ifndef SFY_HANDLERS_BROWSE_REQUESTS_H_
#define SFY_HANDLERS_BROWSE_REQUESTS_H_

#include "platform/request_agent.h"

// Lists the request's `path` (absent: the root) with the account of the task
// `task_id` and prints the listing answer or the first failure.
void SFY_Client_List_Server(AppRequestAgent& agent);

// Lists the request's `path` with the account given in the request (type:
// the preset, else `cloud_server_type`) and prints the answer or the first
// failure.
void SFY_Client_Check_And_List_Server(AppRequestAgent& agent, const char* preset_cloud_server_type);

// Creates the top-level folder `directory_name` with the request's account
// when it carries both keys (type: the request's, else the preset), else with
// the account of the task `task_id`.  Prints { "success": true } once a
// listing shows the folder, or the first failure (5044 when it exists).
void SFY_Client_Creat_Server_Dir(AppRequestAgent& agent, const char* preset_cloud_server_type);

#endif  // SFY_HANDLERS_BROWSE_REQUESTS_H_
