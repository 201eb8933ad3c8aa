#include "handlers/task_copy.h"

#include <cstring>
#include <optional>
#include <string>

#include "handlers/encryption_rules.h"
#include "handlers/param_rules.h"
#include "handlers/request_helpers.h"
#include "handlers/service_rules.h"
#include "handlers/task_commit.h"
#include "handlers/task_record.h"
#include "handlers/task_rules.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/response.h"
#include "platform/services.h"
#include "store/task_id.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

using enum ParamNeed;

// An optional new destination must name one.
ParamVerdict Check_New_Destination(const char* value, ParamValues&) {
  if (value != nullptr && *value == '\0') return {kCodeParamBad, nullptr};
  return {};
}

constexpr ParamRule kCopyRules[] = {
    {.name = "task_id", .need = kRequired},
    {.name = "new_task_name", .need = kRequired, .kind = ParamKind::kLine},
    {.name = "destination_path", .check = Check_New_Destination},
    {.name = "backup_scheduling_enable", .kind = ParamKind::kBoolText},
};

// Puts a copied text into the copy's values both as read and as derived, so
// that the record fields of a new task find it whatever their source.
void Put_Copied(ParamValues* values, const char* key, const char* text) {
  values->Set(key, text);
  // A key the view lacks gives a null text, which is passed to Set but never becomes a derived
  // value.
  if (text != nullptr) values->Put_Derived(key, text);
}

// Takes the view's text for each key into the copy's values.
class CopyTaker {
 public:
  // Both pointers are borrowed, so the view and the values must outlive the taker.
  CopyTaker(json_object* view, ParamValues* values) : view_(view), values_(values) {}
  const char* Get(const char* key) const { return Json_Find_Text(view_, key); }
  void Take(const char* key) const { Put_Copied(values_, key, Get(key)); }
  void Take(std::initializer_list<const char*> keys) const {
    for (const char* key : keys) Take(key);
  }
  // Takes the flag, and the keys only when it is enabled.
  bool Take_Flag(const char* flag, std::initializer_list<const char*> keys) const {
    Take(flag);
    // The flag itself has been taken by now, so a disabled option is still recorded as "false"
    // while its leftover values stay behind.
    if (!Is_Enable(Get(flag))) return false;
    Take(keys);
    return true;
  }

 private:
  json_object* view_;
  ParamValues* values_;
};

// Only the first text may be null, which then equals nothing; the second must be a real string.
bool Equals(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

void SFY_Client_Copy_Task(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues request;
  if (!Check_Param_Rules(agent, kCopyRules, &request)) return;
  // An id that is not in task-id form names no task.
  const std::optional<TaskId> source_id = TaskId::From_Text(request.Text("task_id"));
  const char* new_name = request.Text("new_task_name");

  ConfSection section;
  if (!source_id || SFY_Get_Task_Info(source_id->c_str(), &section) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, "SFY_Get_Task_Info error.");
    return;
  }
  ScopedJson view(SFY_Json_From_Task_For_Copy(section));
  if (!view) {
    Print_Error_With_Message(kCodeOperationFailed, "oInfo_Result.ptr is NULL.");
    return;
  }
  CopyTaker source(view.get(), nullptr);
  ParamValues copy;
  CopyTaker take(view.get(), &copy);

  const char* preset = pszPreset_Cloud_Server_Type;
  const char* type = preset != nullptr ? preset : source.Get("cloud_server_type");
  if (type == nullptr) {
    Print_Error_With_Message(kCodeOperationFailed, "Configure file is crash.");
    return;
  }
  Put_Copied(&copy, "cloud_server_type", type);
  // The keys of the service: a preset front end copies those of its own
  // service, the plain one those of the services it names by type.
  const ServiceFacts* service = Find_Service(type);
  if (service != nullptr && service->preset == (preset != nullptr)) {
    if (service->region_key != nullptr) take.Take(service->region_key);
    if (service->endpoint_key != nullptr && service->endpoint_from_request) {
      take.Take(service->endpoint_key);
    }
    for (const ServiceSetting& setting : service->settings) {
      if (setting.key != nullptr) take.Take(setting.key);
    }
    if (service->storage_class_key != nullptr) take.Take(service->storage_class_key);
    if (service->upload_concurrency) take.Take("upload_concurrency");
  }
  take.Take({"folder_sync_enable", "file_included_enable", "file_included", "custom_included",
             "file_excluded_enable", "file_excluded", "custom_excluded"});
  take.Take_Flag("maximum_size_filter_enable", {"maximum_size_value", "maximum_size_unit"});
  take.Take_Flag("minimum_size_filter_enable", {"minimum_size_value", "minimum_size_unit"});
  take.Take({"access_key", "secret_key", "account_from_task", "backup_mode",
             "encrypted_connection_enable", "source_folder_path", "destination_path",
             "deletion_guard_percent"});
  // The copy may go to a destination of its own; a restore's is a
  // shared-folder path, checked as add and edit check it.
  const char* new_destination = request.Text("destination_path");
  if (new_destination != nullptr) {
    const ParamVerdict verdict = Check_Destination_Path(new_destination, copy);
    if (verdict.code != 0) {
      Print_Error_With_Message(verdict.code, verdict.message);
      return;
    }
    Put_Copied(&copy, "destination_path", new_destination);
  }
  // Outside folder-sync mode the sources may be a file list: the copy keeps
  // it, or its runs would have nothing to transfer.
  if (!Is_Enable(source.Get("folder_sync_enable"))) take.Take("source_file_path");
  // A copy asked to start without a schedule keeps none of the source's.
  if (Equals(request.Text("backup_scheduling_enable"), "false")) {
    Put_Copied(&copy, "backup_scheduling_enable", "false");
  } else if (take.Take_Flag("backup_scheduling_enable", {"schedule_frequency"})) {
    const char* frequency = source.Get("schedule_frequency");
    if (Equals(frequency, "Once")) {
      take.Take({"schedule_year", "schedule_month", "schedule_day", "schedule_hour"});
    } else if (Equals(frequency, "Daily")) {
      take.Take({"schedule_hour", kScheduleRepeatKey});
    } else if (Equals(frequency, "Weekly")) {
      take.Take({"schedule_week", "schedule_hour"});
    } else if (Equals(frequency, "Monthly")) {
      take.Take({"schedule_day", "schedule_hour"});
    }
    if (Equals(frequency, "Once") || Equals(frequency, "Daily") || Equals(frequency, "Weekly") ||
        Equals(frequency, "Monthly")) {
      take.Take("schedule_minute");
    }
  }
  take.Take_Flag("waiting_other_task_enable", {"waiting_other_task_id"});
  take.Take({"bandwidth_limite_enable", "bandwidth_qouta", "simultaneous_transfer_quantity"});
  if (take.Take_Flag("mission_mode_enable", {"connection_timeout", "reconnection_interval",
                                             "reconnection_always_enable"}) &&
      !Is_Enable(source.Get("reconnection_always_enable"))) {
    take.Take("reconnection_time");
  }
  take.Take_Flag("mission_time_limite_enable", {"max_transfer_time"});
  take.Take({"version_keep_enable", "version_keep_days"});
  // A copy encrypts as its source does, with the same sealed passwords.
  take.Take_Flag("encryption_enable",
                 {"encryption_password", "encryption_salt", "encryption_filenames"});
  take.Take("restore_of_task");

  std::string task_id = New_Task_Id();
  Put_Copied(&copy, "task_name", new_name);
  Put_Copied(&copy, "create_time", Create_Time_Text().c_str());
  // The copy's record is a new task's without the format version.
  std::vector<T_SFY_TASK_SETTING> settings =
      Build_Task_Settings({kServiceFields, kPlanFields, kIdleRunStateFields, kEmptyWaitingListField,
                           kFilterFields, kEncryptionFields},
                          copy);

  NewTaskCommit commit{};
  commit.task_id = task_id.c_str();
  commit.task_name = new_name;
  commit.cloud_server_type = copy.Text("cloud_server_type");
  commit.event = "";
  commit.settings = settings.data();
  // A copy that waits is linked even when the source names no awaited task:
  // the empty id names none, so the link step fails and reports it.
  const char* awaited = copy.Text("waiting_other_task_id");
  commit.waited_task_id = !copy.Enabled("waiting_other_task_enable") ? nullptr
                          : awaited != nullptr                       ? awaited
                                                                     : "";
  commit.user = agent.User_Name();
  Commit_New_Task(commit);
}
