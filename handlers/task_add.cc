#include "handlers/task_add.h"

#include <string>

#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "handlers/task_commit.h"
#include "handlers/task_record.h"
#include "handlers/task_rules.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

// The checks before the sources: name, sync flag, mode, service parameters
// (those of a preset front end's service, or the type and its parameters),
// credentials.
constexpr ParamRule kHeadRules[] = {
    {.name = "task_name", .need = kRequired, .kind = kLine},
    kFolderSyncRule,
    kBackupModeRule,
};
constexpr ServiceRules kPresetServiceRules = Add_Service_Rules(ServiceGroup::kPreset);
constexpr ParamRule kCloudTypeRules[] = {kCloudTypeRule};
constexpr ServiceRules kPlainServiceRules = Add_Service_Rules(ServiceGroup::kPlain);
constexpr ParamRule kAccountRules[] = {
    {.name = "access_key", .need = kRequired, .check = Check_Seal_Access_Key},
    {.name = "secret_key", .need = kRequired, .check = Check_Seal_Secret_Key},
    {.name = "encrypted_connection_enable", .need = kRequired, .kind = kBoolText},
};

// The destination and the scheduling flag, between the sources and the schedule.
constexpr ParamRule kDestinationRules[] = {
    {.name = "destination_path", .need = kRequired, .check = Check_Destination_Path},
    {.name = "backup_scheduling_enable", .need = kRequired, .kind = kBoolText},
};

// The checks after the schedule: waiting and bandwidth (then Option_Rules).
constexpr ParamRule kTailRules[] = {
    {.name = "waiting_other_task_enable", .need = kRequired, .kind = kBoolText},
    {.name = "waiting_other_task_id",
     .need = kRequired,
     .when = {{"waiting_other_task_enable", kEnabled}}},
    {.name = "bandwidth_limite_enable", .need = kRequired},
    {.name = "bandwidth_qouta", .need = kRequired},
    {.name = "simultaneous_transfer_quantity", .need = kRequired},
};

// The record of a new task starts with its format version.
constexpr RecordField kFormatField[] = {{"configure_version", FieldSource::kConstant, "1"}};

}  // namespace

void SFY_Client_Add(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  if (!Check_Task_Params(agent, pszPreset_Cloud_Server_Type,
                         {kHeadRules, kPresetServiceRules, kCloudTypeRules, kPlainServiceRules,
                          kAccountRules, Source_Path_Rules(), kDestinationRules, Schedule_Rules(),
                          kTailRules, Option_Rules(kRequired)},
                         &values)) {
    return;
  }
  // Absent filter lists are stored as empty lists.
  for (const char* key : {"file_included", "custom_included", "file_excluded", "custom_excluded"}) {
    if (values.Derived(key) == nullptr) values.Put_Derived(key, "[]");
  }
  const char* cloud_type = Preset_Or_Text(pszPreset_Cloud_Server_Type, values, "cloud_server_type");
  values.Put_Derived("cloud_server_type", cloud_type);
  std::string task_id = New_Task_Id();
  values.Put_Derived("create_time", Create_Time_Text());

  std::vector<T_SFY_TASK_SETTING> settings =
      Build_Task_Settings({kFormatField, kServiceFields, kPlanFields, kIdleRunStateFields,
                           kEmptyWaitingListField, kFilterFields},
                          values);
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
