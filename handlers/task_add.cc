#include "handlers/task_add.h"

#include <cstring>
#include <string>
#include <vector>

#include "handlers/encryption_rules.h"
#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "handlers/task_commit.h"
#include "handlers/task_record.h"
#include "handlers/task_rules.h"
#include "platform/conf_section.h"
#include "platform/error_codes.h"
#include "platform/response.h"
#include "platform/services.h"
#include "store/task_store.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

// The checks before the sources: name, sync flag, mode, service parameters
// (those of a preset front end's service, or the type and its parameters),
// credentials.
constexpr ParamRule kHeadRules[] = {
    {.name = "task_name", .need = kRequired, .kind = kLine},
    {.name = kAccountFromTask, .kind = kLine},
    kFolderSyncRule,
    kBackupModeRule,
};
constexpr ServiceRules kPresetServiceRules = Add_Service_Rules(ServiceGroup::kPreset);
constexpr ParamRule kCloudTypeRules[] = {kCloudTypeRule};
constexpr ServiceRules kPlainServiceRules = Add_Service_Rules(ServiceGroup::kPlain);
constexpr ParamRule kAccountRules[] = {
    {.name = "access_key",
     .when = {{kAccountFromTask, kAbsent}},
     .required_when = {{kAccountFromTask, kAbsent}},
     .check = Check_Seal_Access_Key},
    {.name = "secret_key",
     .when = {{kAccountFromTask, kAbsent}},
     .required_when = {{kAccountFromTask, kAbsent}},
     .check = Check_Seal_Secret_Key},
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

// Takes the account of the task named by account_from_task into `values`:
// its endpoint, region and settings as texts, its sealed keys as derived
// values (they stay sealed; nothing of them is answered).  The task must
// exist and be of the new task's service; otherwise prints 5302
// "account_from_task" and returns false.
bool Take_Account_Of_Task(const char* cloud_type, ParamValues* values) {
  const char* source_id = values->Text(kAccountFromTask);
  ConfSection source;
  const char* source_type = nullptr;
  if (source_id == nullptr || !Is_Valid_Task_Id(source_id) ||
      SFY_Get_Task_Info(source_id, &source) != 0 ||
      (source_type = source.Find("cloud_server_type")) == nullptr || cloud_type == nullptr ||
      std::strcmp(source_type, cloud_type) != 0 || source.Find("access_key") == nullptr ||
      source.Find("secret_key") == nullptr) {
    Print_Error_With_Message(kCodeParamBad, kAccountFromTask);
    return false;
  }
  const ServiceFacts* service = Find_Service(cloud_type);
  std::vector<const char*> keys;
  if (service != nullptr) {
    if (service->endpoint_key != nullptr) keys.push_back(service->endpoint_key);
    if (service->region_key != nullptr) keys.push_back(service->region_key);
    for (const ServiceSetting& setting : service->settings) {
      if (setting.key != nullptr) keys.push_back(setting.key);
    }
  }
  for (const char* key : keys) {
    if (const char* stored = source.Find(key)) values->Set(key, stored);
  }
  values->Put_Derived("access_key", source.Find("access_key"));
  values->Put_Derived("secret_key", source.Find("secret_key"));
  return true;
}

// The record of a new task starts with its format version.
constexpr RecordField kFormatField[] = {{"configure_version", FieldSource::kConstant, "1"}};

}  // namespace

void SFY_Client_Add(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  if (!Check_Task_Params(agent, pszPreset_Cloud_Server_Type,
                         {kHeadRules, kPresetServiceRules, kCloudTypeRules, kPlainServiceRules,
                          kAccountRules, Source_Path_Rules(), kDestinationRules, Schedule_Rules(),
                          kTailRules, Option_Rules(kRequired), Add_Encryption_Rules()},
                         &values)) {
    return;
  }
  // Absent filter lists are stored as empty lists.
  for (const char* key : {"file_included", "custom_included", "file_excluded", "custom_excluded"}) {
    if (values.Derived(key) == nullptr) values.Put_Derived(key, "[]");
  }
  const char* cloud_type = Preset_Or_Text(pszPreset_Cloud_Server_Type, values, "cloud_server_type");
  values.Put_Derived("cloud_server_type", cloud_type);
  if (values.Has(kAccountFromTask) && !Take_Account_Of_Task(cloud_type, &values)) return;
  Fill_Setting_Fallbacks(cloud_type, &values);
  std::string task_id = New_Task_Id();
  values.Put_Derived("create_time", Create_Time_Text());

  std::vector<T_SFY_TASK_SETTING> settings =
      Build_Task_Settings({kFormatField, kServiceFields, kPlanFields, kIdleRunStateFields,
                           kEmptyWaitingListField, kFilterFields, kEncryptionFields},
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
