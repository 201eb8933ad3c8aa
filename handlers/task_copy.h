// The task copy request ("copy").
#ifndef SFY_HANDLERS_TASK_COPY_H_
#define SFY_HANDLERS_TASK_COPY_H_

#include "platform/request_agent.h"

// Creates a new task named `new_task_name` from the stored settings of
// `task_id` (taken through the copy view, passed on unchanged, keys sealed
// as stored), with a fresh id, creation time, run state and an empty waiting
// list, and commits it like a created task (Commit_New_Task).  With a
// preset the copy's cloud type is the preset.  The optional
// `destination_path` (not empty) gives the copy a destination of its own,
// and `backup_scheduling_enable=false` makes it without the source's
// schedule; without them the copy keeps the source's.
void SFY_Client_Copy_Task(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type);

#endif  // SFY_HANDLERS_TASK_COPY_H_
