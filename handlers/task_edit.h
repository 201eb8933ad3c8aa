// The task modification request ("edit").
#ifndef SFY_HANDLERS_TASK_EDIT_H_
#define SFY_HANDLERS_TASK_EDIT_H_

#include "platform/request_agent.h"

// Checks the request's parameters in their fixed order (first failure: one
// 5303/5302 envelope, nothing else), then under the global lock reads the
// task, brings its waiting links up to date, writes the change set (left-out
// parameters keep their stored values; the run state is reset), writes one
// "was modified." event row and prints one answer.
void SFY_Client_Edit(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

// True when the chain of tasks that start_task_id waits for (start_task_id
// itself included) reaches task_id: linking task_id to start_task_id would
// make a ring of tasks that start each other for ever.
bool Waiting_Chain_Reaches(const char* start_task_id, const char* task_id);

#endif  // SFY_HANDLERS_TASK_EDIT_H_
