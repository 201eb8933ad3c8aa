// The Settings page's export and import of the tasks file
// (handlers/task_archive) through sfy-web.
#ifndef SFY_HANDLERS_TASKS_FILE_REQUESTS_H_
#define SFY_HANDLERS_TASKS_FILE_REQUESTS_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// POST with_secrets ("true"/"false", default "false"); with secrets also
// passphrase and the user's password (both from the form body only; the
// password is checked again as for a recovery kit): { success, name:
// "skyferry-tasks.json", file: TEXT }.  5302 "passphrase" for a missing
// one, 5302 "password" as Recheck_Password answers, 5052 with the reason
// when the export fails.
void SFY_Web_Export_Tasks(AppRequestAgent& agent, CgiHeader& header);

// POST file (the file's text) and, for a file with secrets, passphrase
// (form body only): { success, tasks: [{ file_name, name, task_id,
// imported, problem }] }; 5303 "file" without one, 5302 "file" for a text
// that is not a tasks file, 5302 "passphrase" for a missing or wrong one
// (nothing imported).
void SFY_Web_Import_Tasks(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_TASKS_FILE_REQUESTS_H_
