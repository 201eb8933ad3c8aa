#include "handlers/task_edit.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/dead_run.h"
#include "eventlog/log_database.h"
#include "handlers/encryption_rules.h"
#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "handlers/task_commit.h"
#include "handlers/task_record.h"
#include "handlers/task_rules.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/services.h"
#include "store/task_store.h"
#include "store/task_views.h"
#include "store/waiting_links.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

// A task cannot wait for itself.
ParamVerdict Check_Not_Own_Id(const char* value, ParamValues& values) {
  const char* own = values.Text("task_id");
  if (value != nullptr && own != nullptr && std::strcmp(value, own) == 0)
    return {kCodeParamBad, nullptr};
  return {};
}

// Records the stored mode of the task, which an edit keeps, for the path
// checks.  A task that cannot be read passes here; the edit fails later.
ParamVerdict Check_Stored_Mode(const char* value, ParamValues& values) {
  ConfSection section;
  if (value == nullptr || !Is_Valid_Task_Id(value) || SFY_Get_Task_Info(value, &section) != 0)
    return {};
  const char* mode = section.Find("backup_mode");
  if (mode != nullptr) values.Put_Derived(kStoredModeValue, mode);
  return {};
}

// The checks before the sources: the task, the fixed settings that steer the
// checks, the name, service parameters, concurrency, credentials, connection flag.
constexpr ParamRule kHeadRules[] = {
    {.name = "task_id", .need = kRequired, .check = Check_Stored_Mode},
    kFolderSyncRule,
    kBackupModeRule,
    {.name = "task_name", .need = kRequired, .kind = kLine},
};
constexpr ServiceRules kPresetServiceRules = Edit_Service_Rules(ServiceGroup::kPreset);
constexpr ParamRule kCloudTypeRules[] = {kCloudTypeRule};
constexpr ServiceRules kPlainServiceRules = Edit_Service_Rules(ServiceGroup::kPlain);
constexpr ParamRule kAccountRules[] = {
    {.name = "upload_concurrency"},
    {.name = "access_key", .check = Check_Seal_Access_Key},
    {.name = "secret_key", .check = Check_Seal_Secret_Key},
    // The second reading of backup_mode always passes: it was checked above.
    {.name = "encrypted_connection_enable", .kind = kBoolText},
};

// The destination and the scheduling flag, between the sources and the schedule.
constexpr ParamRule kDestinationRules[] = {
    {.name = "destination_path", .check = Check_Destination_Path},
    {.name = "backup_scheduling_enable", .kind = kBoolText},
};

// The checks after the schedule: waiting and bandwidth (then Option_Rules).
constexpr ParamRule kTailRules[] = {
    {.name = "waiting_other_task_enable", .kind = kBoolText},
    {.name = "waiting_other_task_id",
     .need = kRequired,
     .when = {{"waiting_other_task_enable", kEnabled}},
     .check = Check_Not_Own_Id},
    {.name = "bandwidth_limite_enable", .kind = kBoolText},
    {.name = "bandwidth_qouta"},
    {.name = "simultaneous_transfer_quantity"},
};

// Brings the links of task_id up to date with the request's waiting flag
// and id.  Null on success, else the failure message (answered with 5052).
const char* Update_Waiting_Links(const char* task_id, bool stored_waiting, const char* stored_id,
                                 bool new_waiting, const char* new_id) {
  const bool same_id =
      stored_id != nullptr && new_id != nullptr && std::strcmp(stored_id, new_id) == 0;
  if (new_waiting && !(stored_waiting && same_id)) {
    if (Trun_On_Waiting_Other_Task_Function(new_id, task_id) != 0) {
      return "Trun_On_Waiting_Other_Task_Function error.";
    }
  }
  if (stored_waiting && (!new_waiting || !same_id) && stored_id != nullptr) {
    int result = Trun_Off_Waiting_Other_Task_Function(stored_id, task_id);
    if (result != 0 && result != kTaskFileMissing)
      return "Trun_Off_Waiting_Other_Task_Function error.";
  }
  return nullptr;
}

// True when the request sends an endpoint or setting of the task's service
// that differs from the stored one (a change of the service's address).
bool Changes_Address(const ConfSection& section, const char* cloud_type,
                     const ParamValues& values) {
  const ServiceFacts* service = Find_Service(cloud_type);
  if (service == nullptr) return false;
  std::vector<const char*> keys;
  if (service->endpoint_key != nullptr && service->endpoint_from_request)
    keys.push_back(service->endpoint_key);
  for (const ServiceSetting& setting : service->settings) {
    if (setting.key != nullptr) keys.push_back(setting.key);
  }
  for (const char* key : keys) {
    const char* sent = values.Text(key);
    const char* stored = section.Find(key);
    if (sent != nullptr && (stored == nullptr || std::strcmp(sent, stored) != 0)) return true;
  }
  return false;
}

}  // namespace

bool Waiting_Chain_Reaches(const char* start_task_id, const char* task_id) {
  std::set<std::string> seen;
  std::string current = start_task_id;
  while (true) {
    if (current == task_id) return true;
    // A ring that does not pass through task_id ends the walk.
    if (!seen.insert(current).second) return false;
    ConfSection section;
    if (SFY_Get_Task_Info(current.c_str(), &section) != 0) return false;
    ScopedJson view(SFY_Json_From_Task_For_Schedule_Task_List(section));
    if (!view) return false;
    bool waits = false;
    const char* next = nullptr;
    Json_Get_Bool(view.get(), "waiting_other_task_enable", &waits);
    Json_Get_String(view.get(), "waiting_other_task_id", &next);
    if (!waits || next == nullptr) return false;
    current = next;
  }
}

void SFY_Client_Edit(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  if (!Check_Task_Params(agent, pszPreset_Cloud_Server_Type,
                         {kHeadRules, kPresetServiceRules, kCloudTypeRules, kPlainServiceRules,
                          kAccountRules, Source_Path_Rules(), kDestinationRules, Schedule_Rules(),
                          kTailRules, Option_Rules(kOptional), Edit_Encryption_Rules()},
                         &values)) {
    return;
  }
  // Outside folder-sync mode the list sent replaces the task's sources: the
  // other list is emptied, so a folder or file the user removed is no longer
  // transferred.
  if (!values.Enabled("folder_sync_enable")) {
    const bool folders = values.Derived("source_folder_path") != nullptr;
    values.Put_Derived(folders ? "source_file_path" : "source_folder_path",
                       Json_Plain_String_List({}));
  }
  const char* task_id = values.Text("task_id");
  const char* task_name = values.Text("task_name");
  const char* cloud_type = Preset_Or_Text(pszPreset_Cloud_Server_Type, values, "cloud_server_type");
  std::vector<T_SFY_TASK_SETTING> settings = Build_Task_Settings(
      {kEditedServiceFields, kPlanFields, kIdleRunStateFields, kFilterFields}, values);

  bool failed = false;
  auto fail = [&failed](int code, const char* message) {
    Print_Error_With_Message(code, message);
    failed = true;
  };
  // A dead run ends as a failure first; a live one keeps its run state.
  // The id is checked once: one that is not an id names no task.
  const bool valid_id = Is_Valid_Task_Id(task_id);
  if (valid_id) Recover_Dead_Run(task_id);
  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) fail(kCodeOperationFailed, "Lock all file error.");

  ConfSection section;
  if (!failed && (!valid_id || SFY_Get_Task_Info(task_id, &section) != 0)) {
    fail(kCodeOperationFailed, "SFY_Get_Task_Info error.");
  }
  // The address of the service changes only between runs: a running
  // transfer keeps the remote it started with.
  if (!failed && Changes_Address(section, cloud_type, values)) {
    const char* status = section.Find("task_status");
    if (status != nullptr && std::strcmp(status, kStatusExecuting) == 0) {
      fail(kCodeOperationFailed, "The task is running.");
    }
  }
  // A request that leaves the waiting flag out leaves the links alone, as it
  // leaves the stored flag and id alone.
  if (!failed && values.Has("waiting_other_task_enable")) {
    ScopedJson view(SFY_Json_From_Task_For_Schedule_Task_List(section));
    bool stored_waiting = false;
    const char* stored_id = nullptr;
    if (view) {
      Json_Get_Bool(view.get(), "waiting_other_task_enable", &stored_waiting);
      Json_Get_String(view.get(), "waiting_other_task_id", &stored_id);
    }
    bool new_waiting = values.Enabled("waiting_other_task_enable");
    const char* new_id = values.Text("waiting_other_task_id");
    if (new_waiting && Waiting_Chain_Reaches(new_id, task_id)) {
      fail(kCodeParamBad, "waiting_other_task_id");
    } else {
      const char* message =
          Update_Waiting_Links(task_id, stored_waiting, stored_id, new_waiting, new_id);
      if (message != nullptr) fail(kCodeOperationFailed, message);
    }
  }
  TaskChangeRule keep_run;
  keep_run.keep_run_state_while_executing = true;
  // A schedule sent without a repeat interval runs once a day: the interval
  // of the schedule it replaces goes with it.
  if (values.Has("schedule_frequency") && values.Derived(kScheduleRepeatKey) == nullptr)
    keep_run.remove_keys.push_back(kScheduleRepeatKey);
  if (!failed && SFY_Change_Task(task_id, task_name, settings.data(), keep_run) != 0) {
    fail(kCodeOperationFailed, "Edit task error.");
  }

  std::string row_text = std::string("[") + cloud_type + "] " + task_name + " was modified.";
  const char* event = Event_Name_For_Mode(values.Text("backup_mode"));
  if (!failed) {
    ScopedJson answer(Json_New_Object());
    Json_Add_Bool(answer.get(), "success", true);
    Json_Add_String(answer.get(), "task_id", task_id);
    Print_Success_Object(answer.get());
  }
  SFY_Sql_Insert_Event_Row(cloud_type, task_id, failed ? kLogStatusFail : kLogStatusSuccess, event,
                           kLogTypeBackup, row_text.c_str());
}
