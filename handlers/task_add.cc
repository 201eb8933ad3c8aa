#include "handlers/task_add.h"

#include <string>

#include "handlers/param_rules.h"
#include "handlers/task_rules.h"
#include "handlers/task_settings.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

constexpr ParamCondition kPresetJd = {kPresetValue, kEquals, "JDcloud"};
constexpr ParamCondition kPresetBaidu = {kPresetValue, kEquals, "Baidu_Cloud"};
constexpr ParamCondition kUpload = {"backup_mode", kEquals, "NAStoCloud"};

// Steps 1 to 7: name, sync flag, mode, service parameters, credentials.
constexpr ParamRule kHeadRules[] = {
    {.name = "task_name", .need = kRequired},
    {.name = "folder_sync_enable", .need = kRequired, .kind = kBoolText},
    {.name = "backup_mode",
     .need = kRequired,
     .kind = kOneOf,
     .choices = {"NAStoCloud", "CloudtoNAS"}},
    // Front ends serving one service name it as preset.
    {.name = "JDcloud_server", .need = kRequired, .when = {kPresetJd}},
    {.name = "JDcloud_storage_category", .when = {kPresetJd}, .required_when = {kUpload}},
    {.name = "upload_concurrency", .when = {kPresetJd}, .required_when = {kUpload}},
    {.name = "Baidu_cloud_server", .need = kRequired, .when = {kPresetBaidu}},
    {.name = "Baidu_cloud_storage_category", .when = {kPresetBaidu}, .required_when = {kUpload}},
    {.name = "upload_concurrency", .when = {kPresetBaidu}, .required_when = {kUpload}},
    // Without a preset the request names one of the services served here.
    {.name = "cloud_server_type",
     .need = kRequired,
     .kind = kOneOf,
     .choices = {"BackBlaze", "MicrosoftAzure", "Alibaba"},
     .when = {{kPresetValue, kAbsent}}},
    {.name = "Azure_Storage_Category",
     .when = {{"cloud_server_type", kEquals, "MicrosoftAzure"}},
     .required_when = {kUpload}},
    {.name = "Alibaba_server_address",
     .need = kRequired,
     .when = {{"cloud_server_type", kEquals, "Alibaba"}}},
    {.name = "Alibaba_server",
     .need = kRequired,
     .kind = kOneOf,
     .choices = {"Alibaba_Cloud_OSS", "Alibaba_Cloud_OSS_China"},
     .when = {{"cloud_server_type", kEquals, "Alibaba"}}},
    {.name = "access_key", .need = kRequired, .check = Check_Seal_Access_Key},
    {.name = "secret_key", .need = kRequired, .check = Check_Seal_Secret_Key},
    {.name = "encrypted_connection_enable", .need = kRequired, .kind = kBoolText},
};

// Steps 9 and 10, between the sources and the schedule.
constexpr ParamRule kDestinationRules[] = {
    {.name = "destination_path", .need = kRequired},
    {.name = "backup_scheduling_enable", .need = kRequired, .kind = kBoolText},
};

// Steps 12 to 35.
constexpr ParamRule kTailRules[] = {
    {.name = "waiting_other_task_enable", .need = kRequired, .kind = kBoolText},
    {.name = "waiting_other_task_id",
     .need = kRequired,
     .when = {{"waiting_other_task_enable", kEnabled}}},
    {.name = "bandwidth_limite_enable", .need = kRequired},
    {.name = "bandwidth_qouta", .need = kRequired},
    {.name = "simultaneous_transfer_quantity", .need = kRequired},
    {.name = "mission_mode_enable", .need = kRequired, .kind = kBoolText},
    {.name = "connection_timeout", .need = kRequired, .when = {{"mission_mode_enable", kEnabled}}},
    {.name = "reconnection_interval",
     .need = kRequired,
     .when = {{"mission_mode_enable", kEnabled}}},
    {.name = "reconnection_always_enable",
     .need = kRequired,
     .kind = kBoolText,
     .when = {{"mission_mode_enable", kEnabled}}},
    {.name = "reconnection_time",
     .need = kRequired,
     .when = {{"mission_mode_enable", kEnabled}, {"reconnection_always_enable", kNotEnabled}}},
    {.name = "mission_time_limite_enable", .need = kRequired, .kind = kBoolText},
    {.name = "max_transfer_time",
     .need = kRequired,
     .when = {{"mission_time_limite_enable", kEnabled}}},
    {.name = "file_included_enable", .need = kRequired, .kind = kBoolText},
    {.name = "file_included", .check = Check_File_Included},
    {.name = "custom_included", .check = Check_Custom_Included},
    {.name = "file_excluded_enable",
     .need = kRequired,
     .kind = kBoolText,
     .check = Check_Not_Both_Filters},
    {.name = "file_excluded", .check = Check_File_Excluded},
    {.name = "custom_excluded", .check = Check_Custom_Excluded},
    {.name = "maximum_size_filter_enable", .need = kRequired, .kind = kBoolText},
    {.name = "maximum_size_value",
     .need = kRequired,
     .when = {{"maximum_size_filter_enable", kEnabled}}},
    {.name = "maximum_size_unit",
     .need = kRequired,
     .when = {{"maximum_size_filter_enable", kEnabled}}},
    {.name = "minimum_size_filter_enable", .need = kRequired, .kind = kBoolText},
    {.name = "minimum_size_value",
     .need = kRequired,
     .when = {{"minimum_size_filter_enable", kEnabled}}},
    {.name = "minimum_size_unit",
     .need = kRequired,
     .when = {{"minimum_size_filter_enable", kEnabled}}},
    {.name = "alert_window_hours", .check = Check_Alert_Window},
};

using enum FieldSource;

// The record of a new task, in the order it is written.
constexpr RecordField kNewTaskRecord[] = {
    {"configure_version", kConstant, "1"},
    {"task_name"},
    {"create_time", kDerived},
    {"folder_sync_enable"},
    {"cloud_server_type", kDerived},
    {"Baidu_cloud_server"},
    {"Baidu_cloud_storage_category"},
    {"JDcloud_server"},
    {"JDcloud_storage_category"},
    {"Azure_Storage_Category"},
    {"Alibaba_server"},
    {"Alibaba_server_address"},
    {"access_key", kDerived},
    {"secret_key", kDerived},
    {"backup_mode"},
    {"encrypted_connection_enable"},
    {"source_folder_path", kDerived},
    {"source_file_path", kDerived},
    {"destination_path"},
    {"backup_scheduling_enable"},
    {"schedule_frequency"},
    {"schedule_year"},
    {"schedule_month"},
    {"schedule_day", kDerived},
    {"schedule_week", kDerived},
    {"schedule_hour"},
    {"schedule_minute"},
    {"waiting_other_task_enable"},
    {"waiting_other_task_id"},
    {"bandwidth_limite_enable"},
    {"bandwidth_qouta"},
    {"simultaneous_transfer_quantity"},
    {"mission_mode_enable"},
    {"connection_timeout"},
    {"reconnection_interval"},
    {"reconnection_time"},
    {"reconnection_always_enable"},
    {"mission_time_limite_enable"},
    {"max_transfer_time"},
    {"task_pid", kConstant, "-1"},
    {"task_status", kConstant, "Stand_by"},
    {"last_action", kConstant, "0"},
    {"next_action", kConstant, "0"},
    {"last_action_type", kConstant, "BACKUP"},
    {"next_action_type", kConstant, "BACKUP"},
    {"schedule_task_lock", kConstant, "uninitial_next_action_time"},
    {"schedule_task_list", kConstant, "[]"},
    {"file_included_enable"},
    {"file_included", kDerived},
    {"custom_included", kDerived},
    {"file_excluded_enable"},
    {"file_excluded", kDerived},
    {"custom_excluded", kDerived},
    {"maximum_size_filter_enable"},
    {"maximum_size_value"},
    {"maximum_size_unit"},
    {"minimum_size_filter_enable"},
    {"minimum_size_value"},
    {"minimum_size_unit"},
    {"upload_concurrency"},
    {"alert_window_hours", kDerived},
};

}  // namespace

void SFY_Client_Add(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  if (pszPreset_Cloud_Server_Type != nullptr) values.Set(kPresetValue, pszPreset_Cloud_Server_Type);
  if (!Check_Param_Tables(
          agent, {kHeadRules, Source_Path_Rules(), kDestinationRules, Schedule_Rules(), kTailRules},
          &values)) {
    return;
  }
  // Absent filter lists are stored as empty lists.
  for (const char* key : {"file_included", "custom_included", "file_excluded", "custom_excluded"}) {
    if (values.Derived(key) == nullptr) values.Put_Derived(key, "[]");
  }
  const char* cloud_type = pszPreset_Cloud_Server_Type != nullptr
                               ? pszPreset_Cloud_Server_Type
                               : values.Text("cloud_server_type");
  values.Put_Derived("cloud_server_type", cloud_type);
  std::string task_id = New_Task_Id();
  values.Put_Derived("create_time", Create_Time_Text());

  std::vector<T_SFY_TASK_SETTING> settings = Build_Task_Settings(kNewTaskRecord, values);
  NewTaskCommit commit{};
  commit.task_id = task_id.c_str();
  commit.task_name = values.Text("task_name");
  commit.cloud_server_type = values.Derived("cloud_server_type");
  commit.event = Event_Name_For_Mode(values.Text("backup_mode"));
  commit.settings = settings.data();
  commit.waited_task_id =
      values.Enabled("waiting_other_task_enable") ? values.Text("waiting_other_task_id") : nullptr;
  commit.user = agent.User_Name();
  Commit_New_Task(commit);
}
