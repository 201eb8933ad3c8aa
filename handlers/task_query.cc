#include "handlers/task_query.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/dead_run.h"
#include "engine/run_lock.h"
#include "engine/run_stop.h"
#include "eventlog/log_database.h"
#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "handlers/task_rules.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/seal.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/system_event_log.h"
#include "store/progress_record.h"
#include "store/task_files.h"
#include "store/task_id.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

constexpr const char kSystemEventPrefix[] = "[Sky Ferry]";

constexpr ParamRule kTaskIdRules[] = {{.name = "task_id", .need = kRequired}};
constexpr ParamRule kTaskNameRules[] = {{.name = "task_name", .need = kRequired, .kind = kLine}};
constexpr ParamRule kCloudTypeRules[] = {
    {.name = "cloud_server_type", .need = kRequired, .when = {{kPresetValue, kAbsent}}}};
constexpr ParamRule kTaskTypeRules[] = {Plain_Type_Rule(
    ParamRule{
        .name = "task_type", .need = kRequired, .kind = kOneOf, .when = {{kPresetValue, kAbsent}}},
    "All")};

}  // namespace

void SFY_Client_Detail(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kTaskIdRules, &values)) return;
  // An id that is not in task-id form names no task.
  const std::optional<TaskId> id = TaskId::From_Text(values.Text("task_id"));
  ConfSection section;
  if (!id || SFY_Get_Task_Info(id->c_str(), &section) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, "SFY_Get_Task_Info error.");
    return;
  }
  ScopedJson view(SFY_Json_From_Task_For_Detail(section));
  if (!view) {
    Print_Error_With_Message(kCodeOperationFailed, "oInfo_Result.ptr is NULL.");
    return;
  }
  Json_Remove(view.get(), "secret_key");
  // A task that took the account of another task shows none of its keys.
  if (section.Find("account_from_task") != nullptr) {
    Json_Remove(view.get(), "access_key");
    Json_Add_String(view.get(), "account_from_task", section.Find("account_from_task"));
    Print_Success_Object(view.get());
    return;
  }
  std::string key;
  std::string access_key;
  if (Get_Sealing_Key(&key) < 0 ||
      Unseal_Text(Json_Text(view.get(), "access_key").c_str(), &access_key, key) < 0) {
    Print_Error_With_Message(kCodeOperationFailed, "access_key");
    return;
  }
  Json_Add_String(view.get(), "access_key", access_key.c_str());
  Json_Remove(view.get(), "secret_key");
  Print_Success_Object(view.get());
}

void SFY_Client_Delete(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kTaskIdRules, &values)) return;
  // Only a well-formed id names a file: the request's text never reaches a
  // path otherwise.  The id is checked here once; an id that is not one
  // names no task.
  const std::optional<TaskId> id = TaskId::From_Text(values.Text("task_id"));
  const bool valid_id = id.has_value();
  const char* task_id = values.Text("task_id");
  if (valid_id) {
    std::string log_path = Transfer_Log_Path(id->str());
    if (access(log_path.c_str(), F_OK) == 0) unlink(log_path.c_str());
  }
  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) {
    Print_Error_With_Message(kCodeOperationFailed, "Lock all file error.");
    return;
  }
  // A dead run ends as a failure first (this request holds the global lock).
  if (valid_id) Recover_Dead_Run(id->str(), GlobalLock::kHeldByCaller);
  ConfSection section;
  int read = valid_id ? SFY_Get_Task_Info(id->c_str(), &section) : kTaskFileMissing;
  if (read != 0) {
    Print_Error_With_Message(read, "SFY_Get_Task_Info error.");
    return;
  }
  // A live run is stopped first, as an abort stops it: once the record has
  // left "Executing", the run's own writes change nothing, and once it is
  // removed the run writes no result and starts no waiting task.
  const char* stored_status = section.Find("task_status");
  if (stored_status != nullptr && std::strcmp(stored_status, kStatusExecuting) == 0) {
    // Whether it stopped a run or found it ended, the task goes.
    (void)Stop_Run(*id, StopScope::kWhileExecuting);
  }
  ScopedJson view(SFY_Json_From_Task_For_List_Task(section));
  std::string cloud_type = Json_Text(view.get(), "cloud_server_type");
  std::string task_name = Json_Text(view.get(), "task_name");
  const char* event = Event_Name_For_Mode(Json_Text(view.get(), "backup_mode").c_str());

  int removed = SFY_Delete_Task(task_id);
  if (removed != 0) Print_Error_With_Message(kCodeOperationFailed, "Can not delete this task.");
  std::string row_text = "Backup job " + task_name + " was removed.";
  if (removed == 0) {
    Print_Plain_Success();
    SFY_Sql_Insert_Event_Row(cloud_type.c_str(), task_id, kLogStatusSuccess, event, kLogTypeBackup,
                             row_text.c_str());
    Post_System_Event(1, agent.User_Name(), "%s Success to delete \"%s\" job.", kSystemEventPrefix,
                      task_name.c_str());
    lock.Release();
    // Only a run left without processes needs cleaning up by the request;
    // the run lock file goes with the task.
    Clean_Up_Stopped_Run(*id, StoppedTask::kRemoved);
  } else {
    SFY_Sql_Insert_Event_Row(cloud_type.c_str(), task_id, kLogStatusFail, event, kLogTypeBackup,
                             row_text.c_str());
    Post_System_Event(1, agent.User_Name(), "%s Failed to delete \"%s\" job. (Ref. %d)",
                      kSystemEventPrefix, task_name.c_str(), removed);
  }
}

void SFY_Client_Check_Name_Duplicate(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kTaskNameRules, &values)) return;
  bool no_duplicate = false;
  int result = SFY_Check_Name(values.Text("task_name"), &no_duplicate);
  if (result != 0) {
    // The store reports a negative errno value and `strerror` wants a positive one: -2 becomes 2,
    // "No such file or directory".
    Print_Error_With_Message(kCodeOperationFailed, std::strerror(std::abs(result)));
    return;
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Bool(answer.get(), "is_name_not_duplicate", no_duplicate);
  Print_Success_Object(answer.get());
}

void SFY_Client_Get_Default_Name(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  if (!Check_Task_Params(agent, pszPreset_Cloud_Server_Type, {kCloudTypeRules}, &values)) return;
  const char* type = Preset_Or_Text(pszPreset_Cloud_Server_Type, values, "cloud_server_type");
  const ServiceFacts* service = Find_Service(type);
  const char* prefix = service != nullptr ? service->default_name : nullptr;
  if (prefix == nullptr) {
    Print_Error_With_Message(kCodeParamBad, "cloud_server_type");
    return;
  }
  std::string name;
  for (int n = 1; n <= kMaxTaskCount; ++n) {
    name = prefix + std::to_string(n);
    bool free_name = false;
    if (SFY_Check_Name(name.c_str(), &free_name) != 0) {
      Print_Error_With_Message(kCodeOperationFailed, "SFY_Check_Name error.");
      return;
    }
    if (free_name) break;
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "default_name", name.c_str());
  Print_Success_Object(answer.get());
}

namespace {

// The answer of list_task, and with `cards` also the member task_details:
// for each listed task, by its id, the detail view of its record without
// its keys.
void List_Tasks(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type, bool cards) {
  ParamValues values;
  if (!Check_Task_Params(agent, pszPreset_Cloud_Server_Type, {kTaskTypeRules}, &values)) return;
  const std::string filter = Preset_Or_Text(pszPreset_Cloud_Server_Type, values, "task_type");

  std::vector<ScopedJson> tasks;
  ScopedJson details(Json_New_Object());
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) {
      Print_Error_With_Message(kCodeOperationFailed, "SFY_Get_Task_Info error.");
      return;
    }
    ScopedJson view(SFY_Json_From_Task_For_List_Task(section));
    // A record whose list view cannot be built has nothing to show.
    if (!view) continue;
    const std::string type = Json_Text(view.get(), "cloud_server_type");
    std::string status = Json_Text(view.get(), "task_status");
    if (filter != "All" && filter != type) continue;
    if (status == kStatusExecuting && Recover_Dead_Run(id) == RunCheck::kRecovered) {
      // The run was dead and has ended as a failure: the task shows what it is now.
      if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
      view.reset(SFY_Json_From_Task_For_List_Task(section));
      if (!view) continue;
      status = Json_Text(view.get(), "task_status");
    }
    if (status == kStatusExecuting) {
      int percentage = 0;
      ScopedJson progress = Read_Progress_Record(id);
      if (progress) Json_Get_Int(progress.get(), kProgressPercentage, &percentage);
      Json_Add_Int(view.get(), kProgressPercentage, percentage);
    }
    Json_Remove(view.get(), "task_pid");
    if (cards) {
      // The cards show no key: neither goes into this answer, sealed or not.
      ScopedJson detail(SFY_Json_From_Task_For_Detail(section));
      if (detail) {
        Json_Remove(detail.get(), "success");
        Json_Remove(detail.get(), "access_key");
        Json_Remove(detail.get(), "secret_key");
        Json_Add_Value(details.get(), id.c_str(), detail.release());
      }
    }
    tasks.push_back(std::move(view));
  }

  // Oldest first; among equal creation times the earlier in the list wins.
  const auto created = [](const ScopedJson& task) {
    int64_t time = 0;
    Json_Get_Int64(task.get(), "create_time", &time);
    return time;
  };
  std::stable_sort(
      tasks.begin(), tasks.end(),
      [&created](const ScopedJson& a, const ScopedJson& b) { return created(a) < created(b); });
  ScopedJson list(Json_New_Array());
  for (ScopedJson& task : tasks) Json_Array_Append_Value(list.get(), task.release());
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Value(answer.get(), "task_list", list.release());
  if (cards) Json_Add_Value(answer.get(), "task_details", details.release());
  Print_Success_Object(answer.get());
}

}  // namespace

void SFY_Client_List_Task(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  List_Tasks(agent, pszPreset_Cloud_Server_Type, false);
}

void SFY_Client_List_Task_Cards(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  List_Tasks(agent, pszPreset_Cloud_Server_Type, true);
}
