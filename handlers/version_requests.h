// The requests of kept versions: "version_list" shows a folder of a backup
// with the current copy and the kept copies of each entry, and
// "version_restore" makes and starts a restore task that writes chosen
// files as they were at a chosen moment.
#ifndef SFY_HANDLERS_VERSION_REQUESTS_H_
#define SFY_HANDLERS_VERSION_REQUESTS_H_

#include "platform/request_agent.h"

// "version_list" (task_id of a backup task, path a folder below its
// destination, "" the top): { "success": true, "path": P, "entries": [ {
// "name", "is_dir", "current": { "size", "mtime" } or null, "versions": [ {
// "time", "size", "mtime" } ] } ], "version_folders": [ { "time", "files",
// "size" } ] }, names sorted, versions newest first, from one listing of the
// folder and one of the task's versions folder.  With summary=true only the
// versions folder is listed and the entries are empty (the card's count).  5303/5302 "task_id" or
// "path" for a missing or bad parameter (also for a task that is not a
// backup), 5052 when the task cannot be read or its remote not defined,
// 5001 "Rclone list directory command error." when a listing fails.
void SFY_Client_Version_List(AppRequestAgent& agent);

// "version_restore" (task_id of a backup task that keeps versions, as_of
// epoch seconds, paths a JSON list of paths below the destination, [] for
// everything, target_folder a shared-folder path, conflict skip, overwrite
// or rename): stores a new restore task (restore_of_task, restore_as_of,
// restore_paths, restore_conflict; it keeps versions itself when it may
// overwrite, so that the local files it replaces are kept) and starts it;
// the answer is { "success": true, "msg": NEW_TASK_ID }.  5303/5302 with the
// parameter's name for a missing or bad parameter.
void SFY_Client_Version_Restore(AppRequestAgent& agent);

#endif  // SFY_HANDLERS_VERSION_REQUESTS_H_
