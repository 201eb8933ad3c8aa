// The "preview" request: what a run of the task would copy, update and
// delete now, found by rclone without changing anything.
#ifndef SFY_HANDLERS_RUN_PREVIEW_H_
#define SFY_HANDLERS_RUN_PREVIEW_H_

#include "platform/request_agent.h"

// "preview" (task_id): lists the task's destination and makes a dry run of
// the transfer that backup_now would start, with the task's filters and
// options and a temporary remote of its account (held with the rclone
// configuration lock for the request's duration).  Answers { "success":
// true, "to_copy", "to_update", "to_delete", "destination_files",
// "delete_sample": [at most 100 paths relative to the destination] }.  A
// running task answers 5052 "The task is running."; a task that cannot be
// read, a local folder that cannot be found and a failed rclone call answer
// 5052 with a sentence; a remote that cannot be defined answers as a run
// start would.
void SFY_Client_Preview(AppRequestAgent& agent);

#endif  // SFY_HANDLERS_RUN_PREVIEW_H_
