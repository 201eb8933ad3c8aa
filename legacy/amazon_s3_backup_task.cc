/*
 * Holds the options of one backup task as optional texts and turns them into an ordered key and
 * value list for the task store. Setters fill the fields, Creation_Settings or Update_Settings
 * lays them out with the run-state keys, Store_Change_List turns that into the pointer form, and
 * SFY_Add_Task or SFY_Edit_Task takes it. A field never set stays distinct from an empty one all
 * the way: it travels as a null value. The credential fields are meant to hold sealed text, which
 * is unsealed only into copies for the caller.
 */
#include "legacy/amazon_s3_backup_task.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "platform/parse_value.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "store/task_store.h"

namespace {

// The change list as the store takes it: pointers into `settings`, which must
// outlive the result, ended by {nullptr, nullptr}.
std::vector<T_SFY_TASK_SETTING> Store_Change_List(const std::vector<LegacyTaskSetting>& settings) {
  // Nothing is copied here but pointers, so changing or destroying `settings` afterwards leaves
  // the result dangling.
  std::vector<T_SFY_TASK_SETTING> list;
  // One more than the settings, for the end pair.
  list.reserve(settings.size() + 1);
  for (const LegacyTaskSetting& setting : settings) {
    // An unset value becomes a null pointer, while a value set to "" becomes a pointer to an empty
    // text; the two must not be mixed up, because the store skips only the null one.
    list.push_back({setting.key, setting.value ? setting.value->c_str() : nullptr});
  }
  // The list is handed on as a bare pointer without a length, so this pair is the only thing that
  // tells the store where to stop.
  list.push_back({nullptr, nullptr});
  return list;
}

// The fixed keys of a task that is not running and has no run planned
// (kIdleRunState), with this status and last action.
void Append_Idle_Keys(std::vector<LegacyTaskSetting>* settings, const std::string& status,
                      const std::string& last_action) {
  // kIdleRunState decides which keys are written and in which order; only the values of two of
  // them are replaced. Its rows need a non-null key, and a non-null value wherever the table's own
  // value is used, as both are read as C strings.
  for (const T_SFY_TASK_SETTING& idle : kIdleRunState) {
    // The view makes the comparisons below compare characters; comparing the bare pointers would
    // compare addresses.
    const std::string_view key = idle.pszKey;
    settings->push_back({idle.pszKey, key == "task_status"   ? status
                                      : key == "last_action" ? last_action
                                                             : std::string(idle.pszValue)});
  }
}

}  // namespace

Amazon_S3_Backup_Task::Amazon_S3_Backup_Task() { Initialize_All_Varible(); }

// Returns the object to the state of a new one, so that it can be filled for another task without
// values left from the last. reset() makes a field absent, not empty. A field added to the class
// needs its line here too, or it would survive a reuse.
void Amazon_S3_Backup_Task::Initialize_All_Varible() {
  iCreate_Time_Offset = 0;
  pszTask_UUID.reset();
  pszBackup_Mode.reset();
  pszAmazon_S3_Server.reset();
  pszAmazon_S3_Server_Address.reset();
  pszAmazon_S3_Storage_Category.reset();
  pszAccess_Key.reset();
  pszSecret_Key.reset();
  pszEncrypted_Connection_Eable.reset();
  pszFolder_Sync_Enable.reset();
  pszSource_Folder_Path.reset();
  pszSource_File_Path.reset();
  pszDestination_Path.reset();
  pszFile_Included_Enable.reset();
  pszFile_Included.reset();
  pszCustom_Included.reset();
  pszFile_Excluded_Enable.reset();
  pszFile_Excluded.reset();
  pszCustom_Excluded.reset();
  pszMaximum_Size_Filter_Enable.reset();
  pszMaximum_Size_Value.reset();
  pszMaximum_Size_Unit.reset();
  pszMinimum_Size_Filter_Enable.reset();
  pszMinimum_Size_Value.reset();
  pszMinimum_Size_Unit.reset();
  pszTask_Name.reset();
  pszCloud_Server_Type.reset();
  pszBackup_Scheduling_Enable.reset();
  pszSchedule_Frequency.reset();
  pszSchedule_Year.reset();
  pszSchedule_Month.reset();
  pszSchedule_Day.reset();
  pszSchedule_Week.reset();
  pszSchedule_Hour.reset();
  pszSchedule_Minute.reset();
  pszWaiting_Other_Task_Enable.reset();
  pszWaiting_Other_Task_Id.reset();
  pszBandwidth_Limite_Enable.reset();
  pszBandwidth_Qouta.reset();
  pszSimultaneous_Transfer_Quantity.reset();
  pszMission_Mode_Enable.reset();
  pszConnection_Timeout.reset();
  pszReconnection_Interval.reset();
  pszReconnection_Time.reset();
  pszReconnection_Always_Enable.reset();
  pszMission_Time_Limite_Enable.reset();
  pszMax_Transfer_Time.reset();
  pszUpload_Concurrency.reset();
  pszLast_Action.reset();
  pszDelete_Extra_Files_Enable.reset();
  pszTask_Status.reset();
}

// The base of all the setters. Null reports kLegacySetAbsent and leaves the field as it was, so a
// setter cannot be used to clear a value; an empty text is stored as an empty value.
int Amazon_S3_Backup_Task::Set_Plain(std::optional<std::string>* field, const char* text) {
  if (text == nullptr) return kLegacySetAbsent;
  try {
    // The copy is finished before the field is touched: if memory runs out the old value stays,
    // and `text` may even point into the field itself.
    std::string copy(text);
    *field = std::move(copy);
  } catch (const std::bad_alloc&) {
    return kLegacySetFailed;
  }
  return kLegacySetOk;
}

// Parse_Bool serves only as a check. The text is stored as it was given, not in a normal form, so
// readers of the field have to parse it again. A refused text leaves the old value in place.
int Amazon_S3_Backup_Task::Set_Boolean(std::optional<std::string>* field, const char* text) {
  if (text == nullptr) return kLegacySetAbsent;
  bool value = false;
  if (Parse_Bool(text, &value) != 0) return kLegacySetNotBoolean;
  return Set_Plain(field, text);
}

// Null is sorted out before the sealing key is fetched, so an absent parameter is reported as
// absent even when the key is unavailable. When the key, the sealing or the storing fails, the
// result is kLegacySetFailed and the field keeps its old value; the plain text is never stored
// instead.
int Amazon_S3_Backup_Task::Set_Sealed(std::optional<std::string>* field, const char* text) {
  if (text == nullptr) return kLegacySetAbsent;
  std::string key;
  if (Get_Sealing_Key(&key) != 0) return kLegacySetFailed;
  std::string sealed;
  if (Seal_Text(text, &sealed, key) != 0) return kLegacySetFailed;
  return Set_Plain(field, sealed.c_str()) == kLegacySetOk ? kLegacySetOk : kLegacySetFailed;
}

// The result comes from strdup, so the caller owns it and releases it with free(). Null can mean
// that the field is unset, the key is unavailable, the text cannot be unsealed or memory ran out;
// a sealed empty text gives "" and not null.
char* Amazon_S3_Backup_Task::Unsealed_Copy(const std::optional<std::string>& field) {
  if (!field) return nullptr;
  std::string key;
  if (Get_Sealing_Key(&key) != 0) return nullptr;
  std::string plain;
  if (Unseal_Text(*field, &plain, key) != 0) return nullptr;
  return strdup(plain.c_str());
}

// From here to Set_Task_Status the on/off switches go through Set_Boolean and all other fields
// through Set_Plain, which checks nothing about the content. Numbers, units and paths must
// therefore be checked by the caller. Each setter returns one of the kLegacySet codes and touches
// only its own field.
int Amazon_S3_Backup_Task::Set_Task_UUID(const char* text) {
  return Set_Plain(&pszTask_UUID, text);
}
int Amazon_S3_Backup_Task::Set_Backup_Mode(const char* text) {
  return Set_Plain(&pszBackup_Mode, text);
}
int Amazon_S3_Backup_Task::Set_Amazon_S3_Server(const char* text) {
  return Set_Plain(&pszAmazon_S3_Server, text);
}
int Amazon_S3_Backup_Task::Set_Amazon_S3_Server_Address(const char* text) {
  return Set_Plain(&pszAmazon_S3_Server_Address, text);
}
int Amazon_S3_Backup_Task::Set_Amazon_S3_Storage_Category(const char* text) {
  return Set_Plain(&pszAmazon_S3_Storage_Category, text);
}
// Stores the text as it stands, without sealing. Since Get_And_Decrypt_Access_Key unseals whatever
// the field holds, the caller passes text that is sealed already; plain text belongs in
// Set_And_Encrypt_Access_Key. The secret key setters are paired in the same way.
int Amazon_S3_Backup_Task::Set_Access_Key(const char* text) {
  return Set_Plain(&pszAccess_Key, text);
}
int Amazon_S3_Backup_Task::Set_Secret_Key(const char* text) {
  return Set_Plain(&pszSecret_Key, text);
}
int Amazon_S3_Backup_Task::Set_Encrypted_Connection_Eable(const char* text) {
  return Set_Boolean(&pszEncrypted_Connection_Eable, text);
}
int Amazon_S3_Backup_Task::Set_Folder_Sync_Enable(const char* text) {
  return Set_Boolean(&pszFolder_Sync_Enable, text);
}
// The path text is kept whole: neither splitting nor conversion to a list happens in this class,
// so it must arrive in the form in which it is to be stored.
int Amazon_S3_Backup_Task::Set_Source_Folder_Path(const char* text) {
  return Set_Plain(&pszSource_Folder_Path, text);
}
int Amazon_S3_Backup_Task::Set_Source_File_Path(const char* text) {
  return Set_Plain(&pszSource_File_Path, text);
}
int Amazon_S3_Backup_Task::Set_Destination_Path(const char* text) {
  return Set_Plain(&pszDestination_Path, text);
}
int Amazon_S3_Backup_Task::Set_File_Included_Enable(const char* text) {
  return Set_Boolean(&pszFile_Included_Enable, text);
}
int Amazon_S3_Backup_Task::Set_File_Included(const char* text) {
  return Set_Plain(&pszFile_Included, text);
}
int Amazon_S3_Backup_Task::Set_Custom_Included(const char* text) {
  return Set_Plain(&pszCustom_Included, text);
}
int Amazon_S3_Backup_Task::Set_File_Excluded_Enable(const char* text) {
  return Set_Boolean(&pszFile_Excluded_Enable, text);
}
int Amazon_S3_Backup_Task::Set_File_Excluded(const char* text) {
  return Set_Plain(&pszFile_Excluded, text);
}
int Amazon_S3_Backup_Task::Set_Custom_Excluded(const char* text) {
  return Set_Plain(&pszCustom_Excluded, text);
}
int Amazon_S3_Backup_Task::Set_Maximum_Size_Filter_Enable(const char* text) {
  return Set_Boolean(&pszMaximum_Size_Filter_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Maximum_Size_Value(const char* text) {
  return Set_Plain(&pszMaximum_Size_Value, text);
}
int Amazon_S3_Backup_Task::Set_Maximum_Size_Unit(const char* text) {
  return Set_Plain(&pszMaximum_Size_Unit, text);
}
int Amazon_S3_Backup_Task::Set_Minimum_Size_Filter_Enable(const char* text) {
  return Set_Boolean(&pszMinimum_Size_Filter_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Minimum_Size_Value(const char* text) {
  return Set_Plain(&pszMinimum_Size_Value, text);
}
int Amazon_S3_Backup_Task::Set_Minimum_Size_Unit(const char* text) {
  return Set_Plain(&pszMinimum_Size_Unit, text);
}
int Amazon_S3_Backup_Task::Set_Task_Name(const char* text) {
  return Set_Plain(&pszTask_Name, text);
}
int Amazon_S3_Backup_Task::Set_Cloud_Server_Type(const char* text) {
  return Set_Plain(&pszCloud_Server_Type, text);
}
// The switch and the schedule fields below are independent. Enabling the schedule without a
// frequency is accepted here, and the frequency then goes to the store as a null value.
int Amazon_S3_Backup_Task::Set_Backup_Scheduling_Enable(const char* text) {
  return Set_Boolean(&pszBackup_Scheduling_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Frequency(const char* text) {
  return Set_Plain(&pszSchedule_Frequency, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Year(const char* text) {
  return Set_Plain(&pszSchedule_Year, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Month(const char* text) {
  return Set_Plain(&pszSchedule_Month, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Day(const char* text) {
  return Set_Plain(&pszSchedule_Day, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Week(const char* text) {
  return Set_Plain(&pszSchedule_Week, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Hour(const char* text) {
  return Set_Plain(&pszSchedule_Hour, text);
}
int Amazon_S3_Backup_Task::Set_Schedule_Minute(const char* text) {
  return Set_Plain(&pszSchedule_Minute, text);
}
int Amazon_S3_Backup_Task::Set_Waiting_Other_Task_Enable(const char* text) {
  return Set_Boolean(&pszWaiting_Other_Task_Enable, text);
}
// Only records the id. No method of this class asks for this task to be added to the
// `schedule_task_list` of the task it waits for.
int Amazon_S3_Backup_Task::Set_Waiting_Other_Task_Id(const char* text) {
  return Set_Plain(&pszWaiting_Other_Task_Id, text);
}
int Amazon_S3_Backup_Task::Set_Bandwidth_Limite_Enable(const char* text) {
  return Set_Boolean(&pszBandwidth_Limite_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Bandwidth_Qouta(const char* text) {
  return Set_Plain(&pszBandwidth_Qouta, text);
}
int Amazon_S3_Backup_Task::Set_Simultaneous_Transfer_Quantity(const char* text) {
  return Set_Plain(&pszSimultaneous_Transfer_Quantity, text);
}
int Amazon_S3_Backup_Task::Set_Mission_Mode_Enable(const char* text) {
  return Set_Boolean(&pszMission_Mode_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Connection_Timeout(const char* text) {
  return Set_Plain(&pszConnection_Timeout, text);
}
int Amazon_S3_Backup_Task::Set_Reconnection_Interval(const char* text) {
  return Set_Plain(&pszReconnection_Interval, text);
}
int Amazon_S3_Backup_Task::Set_Reconnection_Time(const char* text) {
  return Set_Plain(&pszReconnection_Time, text);
}
int Amazon_S3_Backup_Task::Set_Reconnection_Always_Enable(const char* text) {
  return Set_Boolean(&pszReconnection_Always_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Mission_Time_Limite_Enable(const char* text) {
  return Set_Boolean(&pszMission_Time_Limite_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Max_Transfer_Time(const char* text) {
  return Set_Plain(&pszMax_Transfer_Time, text);
}
int Amazon_S3_Backup_Task::Set_Upload_Concurrency(const char* text) {
  return Set_Plain(&pszUpload_Concurrency, text);
}
// This value and the task status matter only when a task is created; Update_Settings writes its
// own fixed values and ignores both fields.
int Amazon_S3_Backup_Task::Set_Last_Action(const char* text) {
  return Set_Plain(&pszLast_Action, text);
}
int Amazon_S3_Backup_Task::Set_Delete_Extra_Files_Enable(const char* text) {
  return Set_Boolean(&pszDelete_Extra_Files_Enable, text);
}
int Amazon_S3_Backup_Task::Set_Task_Status(const char* text) {
  return Set_Plain(&pszTask_Status, text);
}

// Takes plain text and seals it at once, so the field never holds the plain form. It writes the
// same field as Set_Access_Key, and the later of the two calls wins.
int Amazon_S3_Backup_Task::Set_And_Encrypt_Access_Key(const char* text) {
  return Set_Sealed(&pszAccess_Key, text);
}
int Amazon_S3_Backup_Task::Set_And_Encrypt_Secret_Key(const char* text) {
  return Set_Sealed(&pszSecret_Key, text);
}

// Each call fetches the key and unseals anew into a separate copy; the field itself stays sealed.
char* Amazon_S3_Backup_Task::Get_And_Decrypt_Access_Key() const {
  return Unsealed_Copy(pszAccess_Key);
}
char* Amazon_S3_Backup_Task::Get_And_Decrypt_Secret_Key() const {
  return Unsealed_Copy(pszSecret_Key);
}

// Appends one entry for each table row, set or not, so the length and order depend only on
// `existing_task`: 47 entries for a new task and 44 for an existing one, which leaves out
// backup_mode, folder_sync_enable and cloud_server_type. The three fields outside the table travel
// otherwise: the UUID as an argument of the store call, the status and last action through
// Append_Idle_Keys.
void Amazon_S3_Backup_Task::Append_Field_Settings(std::vector<LegacyTaskSetting>* settings,
                                                  bool existing_task) const {
  using Field = std::optional<std::string> Amazon_S3_Backup_Task::*;
  // Lets the rows below say what their third value means instead of showing a bare `true`.
  constexpr bool kNewTaskOnly = true;
  struct FieldKey {
    const char* key;
    // A pointer to a member names the field without an object, which is why one constant table can
    // serve all tasks.
    Field field;
    bool new_task_only = false;
  };
  // The keys go to the store letter for letter, with spellings such as "bandwidth_qouta" and the
  // capital in "Amazon_s3_server". Tidying one up would write a different key and leave the stored
  // one unchanged. A new option needs a row here, or its setter has no effect on what is stored.
  static constexpr FieldKey kFieldKeys[] = {
      {"backup_mode", &Amazon_S3_Backup_Task::pszBackup_Mode, kNewTaskOnly},
      {"Amazon_s3_server", &Amazon_S3_Backup_Task::pszAmazon_S3_Server},
      {"Amazon_s3_server_address", &Amazon_S3_Backup_Task::pszAmazon_S3_Server_Address},
      {"Amazon_s3_storage_category", &Amazon_S3_Backup_Task::pszAmazon_S3_Storage_Category},
      {"access_key", &Amazon_S3_Backup_Task::pszAccess_Key},
      {"secret_key", &Amazon_S3_Backup_Task::pszSecret_Key},
      {"encrypted_connection_enable", &Amazon_S3_Backup_Task::pszEncrypted_Connection_Eable},
      {"folder_sync_enable", &Amazon_S3_Backup_Task::pszFolder_Sync_Enable, kNewTaskOnly},
      {"source_folder_path", &Amazon_S3_Backup_Task::pszSource_Folder_Path},
      {"source_file_path", &Amazon_S3_Backup_Task::pszSource_File_Path},
      {"destination_path", &Amazon_S3_Backup_Task::pszDestination_Path},
      {"file_included_enable", &Amazon_S3_Backup_Task::pszFile_Included_Enable},
      {"file_included", &Amazon_S3_Backup_Task::pszFile_Included},
      {"custom_included", &Amazon_S3_Backup_Task::pszCustom_Included},
      {"file_excluded_enable", &Amazon_S3_Backup_Task::pszFile_Excluded_Enable},
      {"file_excluded", &Amazon_S3_Backup_Task::pszFile_Excluded},
      {"custom_excluded", &Amazon_S3_Backup_Task::pszCustom_Excluded},
      {"maximum_size_filter_enable", &Amazon_S3_Backup_Task::pszMaximum_Size_Filter_Enable},
      {"maximum_size_value", &Amazon_S3_Backup_Task::pszMaximum_Size_Value},
      {"maximum_size_unit", &Amazon_S3_Backup_Task::pszMaximum_Size_Unit},
      {"minimum_size_filter_enable", &Amazon_S3_Backup_Task::pszMinimum_Size_Filter_Enable},
      {"minimum_size_value", &Amazon_S3_Backup_Task::pszMinimum_Size_Value},
      {"minimum_size_unit", &Amazon_S3_Backup_Task::pszMinimum_Size_Unit},
      {"task_name", &Amazon_S3_Backup_Task::pszTask_Name},
      {"cloud_server_type", &Amazon_S3_Backup_Task::pszCloud_Server_Type, kNewTaskOnly},
      {"backup_scheduling_enable", &Amazon_S3_Backup_Task::pszBackup_Scheduling_Enable},
      {"schedule_frequency", &Amazon_S3_Backup_Task::pszSchedule_Frequency},
      {"schedule_year", &Amazon_S3_Backup_Task::pszSchedule_Year},
      {"schedule_month", &Amazon_S3_Backup_Task::pszSchedule_Month},
      {"schedule_day", &Amazon_S3_Backup_Task::pszSchedule_Day},
      {"schedule_week", &Amazon_S3_Backup_Task::pszSchedule_Week},
      {"schedule_hour", &Amazon_S3_Backup_Task::pszSchedule_Hour},
      {"schedule_minute", &Amazon_S3_Backup_Task::pszSchedule_Minute},
      {"waiting_other_task_enable", &Amazon_S3_Backup_Task::pszWaiting_Other_Task_Enable},
      {"waiting_other_task_id", &Amazon_S3_Backup_Task::pszWaiting_Other_Task_Id},
      {"bandwidth_limite_enable", &Amazon_S3_Backup_Task::pszBandwidth_Limite_Enable},
      {"bandwidth_qouta", &Amazon_S3_Backup_Task::pszBandwidth_Qouta},
      {"simultaneous_transfer_quantity", &Amazon_S3_Backup_Task::pszSimultaneous_Transfer_Quantity},
      {"delete_extra_files_enable", &Amazon_S3_Backup_Task::pszDelete_Extra_Files_Enable},
      {"mission_mode_enable", &Amazon_S3_Backup_Task::pszMission_Mode_Enable},
      {"connection_timeout", &Amazon_S3_Backup_Task::pszConnection_Timeout},
      {"reconnection_interval", &Amazon_S3_Backup_Task::pszReconnection_Interval},
      {"reconnection_time", &Amazon_S3_Backup_Task::pszReconnection_Time},
      {"reconnection_always_enable", &Amazon_S3_Backup_Task::pszReconnection_Always_Enable},
      {"mission_time_limite_enable", &Amazon_S3_Backup_Task::pszMission_Time_Limite_Enable},
      {"max_transfer_time", &Amazon_S3_Backup_Task::pszMax_Transfer_Time},
      {"upload_concurrency", &Amazon_S3_Backup_Task::pszUpload_Concurrency},
  };
  for (const FieldKey& row : kFieldKeys) {
    if (existing_task && row.new_task_only) continue;
    // Copies the value, so the list stays valid when the task object changes or goes away.
    settings->push_back({row.key, this->*row.field});
  }
}

// Takes the time as a parameter, so the result depends only on the fields and `now`. With `now`
// 2147483647 and an offset of 1, the unsigned sum is 2147483648, which becomes -2147483648 as a
// signed value.
std::vector<LegacyTaskSetting> Amazon_S3_Backup_Task::Creation_Settings(int32_t now) const {
  // The 32-bit sum wraps instead of overflowing.
  const int32_t create_time =
      static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(iCreate_Time_Offset));
  // The longest text, "-2147483648", needs 11 characters and the terminating zero, so 16 bytes are
  // enough.
  char create_text[16];
  snprintf(create_text, sizeof create_text, "%d", create_time);
  std::vector<LegacyTaskSetting> settings;
  Append_Field_Settings(&settings, false);
  // A status or last action set beforehand is kept, even an empty one; the defaults apply only to
  // fields that were never set.
  Append_Idle_Keys(&settings, pszTask_Status ? *pszTask_Status : std::string(kStatusStandBy),
                   pszLast_Action ? *pszLast_Action : std::string("0"));
  // The list starts empty but present, as JSON. It is written on creation only: repeating it in an
  // update would drop the tasks linked since then.
  settings.push_back({"schedule_task_list", "[]"});
  settings.push_back({"configure_version", "1"});
  settings.push_back({"create_time", std::string(create_text)});
  return settings;
}

// Whatever the fields say, an edited task goes back to stand-by with last action "0". The keys
// written once at creation, `schedule_task_list`, `configure_version` and `create_time`, are left
// out, so an edit does not hand them to the store again.
std::vector<LegacyTaskSetting> Amazon_S3_Backup_Task::Update_Settings() const {
  std::vector<LegacyTaskSetting> settings;
  Append_Field_Settings(&settings, true);
  Append_Idle_Keys(&settings, kStatusStandBy, "0");
  return settings;
}

// `settings` has to be a named local that lives until the store call returns, because `list` only
// points into it; passing the result of Creation_Settings straight to Store_Change_List would
// leave dangling pointers. The store's result is returned unchanged.
int Amazon_S3_Backup_Task::Create_A_New_Configure_File() {
  const std::vector<LegacyTaskSetting> settings =
      Creation_Settings(static_cast<int32_t>(time(nullptr)));
  const std::vector<T_SFY_TASK_SETTING> list = Store_Change_List(settings);
  return SFY_Add_Task(Get_Task_UUID(), Get_Task_Name(), list.data());
}

// Fields never set arrive as null and are skipped, so an object filled only in part changes just
// those options. The run-state keys are the exception, as they carry a value in each update. The
// task name is given twice, as an argument and as the `task_name` entry, both from the same
// object.
int Amazon_S3_Backup_Task::Update_To_Configure_File() {
  const std::vector<LegacyTaskSetting> settings = Update_Settings();
  const std::vector<T_SFY_TASK_SETTING> list = Store_Change_List(settings);
  return SFY_Edit_Task(Get_Task_UUID(), Get_Task_Name(), list.data());
}
