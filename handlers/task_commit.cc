/*
 * Stores a new task, adds its id to the list of the task it waits for, and then answers and logs
 * the outcome. The steps form a chain: the first failure prints the error answer and skips the
 * later steps, so each call gives one answer. Nothing is rolled back, so a task whose link fails
 * stays stored although the answer is an error.
 */
#include "handlers/task_commit.h"

#include <cstdint>
#include <ctime>

#include "eventlog/log_database.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/system_event_log.h"
#include "store/task_views.h"

namespace {

constexpr const char kSystemEventPrefix[] = "[Sky Ferry]";

}  // namespace

std::string Create_Time_Text() {
  // Held as a signed 32-bit second count, as every stored time is.
  int32_t now = static_cast<int32_t>(std::time(nullptr));
  return std::to_string(now);
}

// Reads, extends and rewrites the list without a lock of its own. Commit_New_Task calls it under
// the global lock; otherwise two callers could extend the same old list and one id would be lost.
const char* Link_Waiting_Task(const char* waited_task_id, const char* new_task_id) {
  ConfSection section;
  if (SFY_Get_Task_Info(waited_task_id, &section) != 0) return "SFY_Get_Task_Info error.";
  ScopedJson view(SFY_Json_From_Task_For_Schedule_Task_List(section));
  // A record whose waiting view cannot be built is not rewritten: its list
  // would be lost.
  if (!view) return "SFY_Get_Task_Info error.";
  const char* stored = "";
  Json_Get_String(view.get(), "schedule_task_list", &stored);
  ScopedJson list(Json_Parse_Text(stored));
  // A list that is missing or is not an array starts anew; ["a"] with b added becomes ["a","b"].
  if (!list || !Json_Is_Array(list.get())) list.reset(Json_New_Array());
  Json_Array_Append_String(list.get(), new_task_id);
  std::string text = Json_To_String_Plain(list.get());
  const T_SFY_TASK_SETTING change[] = {{"schedule_task_list", text.c_str()}, {nullptr, nullptr}};
  if (SFY_Edit_Task(waited_task_id, nullptr, change) != 0) return "SFY_Edit_Task error.";
  return nullptr;
}

void Commit_New_Task(const NewTaskCommit& commit) {
  bool failed = false;
  // Held until the function returns, so the answer and the log lines are written under it too.
  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) {
    Print_Error_With_Message(kCodeOperationFailed, "Lock all file error.");
    failed = true;
  }
  if (!failed) {
    int result = SFY_Add_Task(commit.task_id, commit.task_name, commit.settings);
    if (result != 0) {
      Print_Error_With_Message(result == kStoreFull ? kCodeStoreFull : kCodeOperationFailed,
                               "Add task error.");
      failed = true;
    }
  }
  if (!failed && commit.waited_task_id != nullptr) {
    const char* message = Link_Waiting_Task(commit.waited_task_id, commit.task_id);
    if (message != nullptr) {
      Print_Error_With_Message(kCodeOperationFailed, message);
      failed = true;
    }
  }

  // Both outcomes log this same text; only the row's status tells them apart.
  std::string row_text =
      std::string("[") + commit.cloud_server_type + "] " + commit.task_name + " was created.";
  if (failed) {
    SFY_Sql_Insert_Event_Row(commit.cloud_server_type, commit.task_id, kLogStatusFail, commit.event,
                             kLogTypeBackup, row_text.c_str());
    Post_System_Event(1, commit.user, "%s Failed to add \"%s\" job.", kSystemEventPrefix,
                      commit.task_name);
    return;
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "task_id", commit.task_id);
  Print_Success_Object(answer.get());
  SFY_Sql_Insert_Event_Row(commit.cloud_server_type, commit.task_id, kLogStatusSuccess,
                           commit.event, kLogTypeBackup, row_text.c_str());
  Post_System_Event(1, commit.user, "%s Add a \"%s\" job.", kSystemEventPrefix, commit.task_name);
}
