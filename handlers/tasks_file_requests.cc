/*
 * Answers two web requests: one writes the tasks out as text, the other reads such a text back and
 * reports on each task. Parameters are checked first, and those refusals go through Refuse, which
 * emits the CGI header itself; once a handler has emitted the header, errors are printed directly,
 * so that it is not emitted twice. The passphrase reaches the archive calls as a pointer, null
 * when no secrets are involved.
 */
#include "handlers/tasks_file_requests.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handlers/password_recheck.h"
#include "handlers/task_archive.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/response.h"
#include "platform/secret_text.h"
#include "platform/system_event_log.h"

namespace {

constexpr const char kEventPrefix[] = "[Sky Ferry]";

// A secret parameter from the form body only: nullptr when absent, empty or
// in the query string (where it would stay in histories and logs).
const char* Body_Secret(const AppRequestAgent& agent, const char* name) {
  const char* value = agent.Param(name);
  // A value found in the query string is turned down even on a POST, and the callers answer each
  // of these cases alike, as a bad "passphrase".
  if (value == nullptr || *value == '\0' || agent.In_Query(name) || !agent.Is_Post())
    return nullptr;
  return value;
}

void Refuse(CgiHeader& header, int code, const char* message) {
  header.Emit();
  Print_Error_With_Message(code, message);
}

}  // namespace

void SFY_Web_Export_Tasks(AppRequestAgent& agent, CgiHeader& header) {
  const char* flag = agent.Param("with_secrets");
  // Only an absent flag takes the default; an empty one or "TRUE" is refused, so a misspelt
  // request never quietly yields a file without secrets.
  if (flag != nullptr && std::strcmp(flag, "true") != 0 && std::strcmp(flag, "false") != 0) {
    return Refuse(header, kCodeParamBad, "with_secrets");
  }
  const bool with_secrets = flag != nullptr && std::strcmp(flag, "true") == 0;
  SecretText passphrase;
  if (with_secrets) {
    const char* sent = Body_Secret(agent, "passphrase");
    if (sent == nullptr) return Refuse(header, kCodeParamBad, "passphrase");
    passphrase.text = sent;
    // Runs before header.Emit() because it is handed the header too; on false the handler adds no
    // answer of its own.
    if (!Recheck_Password(agent, header, "an export with secrets")) return;
  }
  std::string text, error;
  const int rc = Export_Tasks_Text(with_secrets ? &passphrase.text : nullptr, &text, &error);
  header.Emit();
  if (rc != 0) {
    Print_Error_With_Message(kCodeOperationFailed, error.c_str());
    return;
  }
  const char* user = agent.User_Name() != nullptr ? agent.User_Name() : "-";
  Post_System_Event(1, user, "%s Tasks exported%s.", kEventPrefix,
                    with_secrets ? " with their secrets" : "");
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "name", "skyferry-tasks.json");
  Json_Add_String(answer.get(), "file", text.c_str());
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void SFY_Web_Import_Tasks(AppRequestAgent& agent, CgiHeader& header) {
  const char* file = agent.Param("file");
  if (file == nullptr || *file == '\0') return Refuse(header, kCodeParamMissing, "file");
  const std::string text = file;
  SecretText passphrase;
  const bool secrets = Tasks_Text_Has_Secrets(text);
  if (secrets) {
    const char* sent = Body_Secret(agent, "passphrase");
    if (sent == nullptr) return Refuse(header, kCodeParamBad, "passphrase");
    passphrase.text = sent;
  }
  std::vector<ImportedTask> report;
  std::string error;
  const int rc = Import_Tasks_Text(text, secrets ? &passphrase.text : nullptr, &report, &error);
  header.Emit();
  if (rc != 0) {
    // The message names the field to correct: "passphrase" only when the text has secrets and the
    // error mentions it, otherwise "file".
    Print_Error_With_Message(kCodeParamBad, secrets && error.find("passphrase") != std::string::npos
                                                ? "passphrase"
                                                : "file");
    return;
  }
  const char* user = agent.User_Name() != nullptr ? agent.User_Name() : "-";
  // The count is the number of report rows, including tasks that were not imported.
  Post_System_Event(1, user, "%s Tasks imported (%zu in the file).", kEventPrefix, report.size());
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  json_object* tasks = Json_New_Array();
  for (const ImportedTask& task : report) {
    json_object* row = Json_New_Object();
    Json_Add_String(row, "file_name", task.file_name.c_str());
    Json_Add_String(row, "name", task.name.c_str());
    Json_Add_String(row, "task_id", task.task_id.c_str());
    // An empty task_id marks a task that was not imported, so "success" can be true while single
    // rows carry false here.
    Json_Add_Bool(row, "imported", !task.task_id.empty());
    Json_Add_String(row, "problem", task.problem.c_str());
    Json_Array_Append_Value(tasks, row);
  }
  Json_Add_Value(answer.get(), "tasks", tasks);
  Print_Success_Object(answer.get());
}
