// The task creation request ("add").
#ifndef SFY_HANDLERS_TASK_ADD_H_
#define SFY_HANDLERS_TASK_ADD_H_

#include "platform/request_agent.h"

// Checks the request's parameters in their fixed order (first failure: one
// 5303/5302 envelope, nothing else), then builds the complete record of a
// new task and commits it under the global lock (Commit_New_Task): one
// answer, one event row, one system event line.  With a preset cloud type
// the type is the preset; otherwise the request's `cloud_server_type`.
void SFY_Client_Add(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

#endif  // SFY_HANDLERS_TASK_ADD_H_
