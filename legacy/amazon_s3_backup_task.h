// The record of one job of the built-in Amazon S3 backup facility while it is
// turned into a task: one text field per task key, a validating setter and a
// getter per field, and the two conversions into the task store.
#ifndef SFY_LEGACY_AMAZON_S3_BACKUP_TASK_H_
#define SFY_LEGACY_AMAZON_S3_BACKUP_TASK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"

// Setter results.
inline constexpr int kLegacySetOk = 0;
inline constexpr int kLegacySetAbsent = kCodeParamMissing;     // the text is absent
inline constexpr int kLegacySetNotBoolean = kCodeParamBad;     // a flag that is not "true"/"false"
inline constexpr int kLegacySetFailed = kCodeOperationFailed;  // copying or sealing failed

// One entry of a change list as the conversions build it; an absent value
// leaves the key out of a new task (or unchanged in an existing one).
struct LegacyTaskSetting {
  const char* key;
  std::optional<std::string> value;
};

class Amazon_S3_Backup_Task {
 public:
  Amazon_S3_Backup_Task();

  // Sets the creation time offset to 0 and every text field to absent.
  void Initialize_All_Varible();

  // Seconds added to the creation time, so that tasks created in the same
  // second keep the order of their jobs.  Set directly by the importer.
  int32_t iCreate_Time_Offset = 0;

  // Plain setters: 5303 for an absent text, 5052 when the copy fails, else
  // 0 after storing a copy.  Flag setters (the *_Enable and *_Eable fields)
  // also give 5302 for a text other than exactly "true" or "false".
  // Set_Access_Key and Set_Secret_Key take text that is sealed already.  A
  // failed setter leaves the field as it was.
  int Set_Task_UUID(const char* text);
  int Set_Backup_Mode(const char* text);
  int Set_Amazon_S3_Server(const char* text);
  int Set_Amazon_S3_Server_Address(const char* text);
  int Set_Amazon_S3_Storage_Category(const char* text);
  int Set_Access_Key(const char* text);
  int Set_Secret_Key(const char* text);
  int Set_Encrypted_Connection_Eable(const char* text);
  int Set_Folder_Sync_Enable(const char* text);
  int Set_Source_Folder_Path(const char* text);
  int Set_Source_File_Path(const char* text);
  int Set_Destination_Path(const char* text);
  int Set_File_Included_Enable(const char* text);
  int Set_File_Included(const char* text);
  int Set_Custom_Included(const char* text);
  int Set_File_Excluded_Enable(const char* text);
  int Set_File_Excluded(const char* text);
  int Set_Custom_Excluded(const char* text);
  int Set_Maximum_Size_Filter_Enable(const char* text);
  int Set_Maximum_Size_Value(const char* text);
  int Set_Maximum_Size_Unit(const char* text);
  int Set_Minimum_Size_Filter_Enable(const char* text);
  int Set_Minimum_Size_Value(const char* text);
  int Set_Minimum_Size_Unit(const char* text);
  int Set_Task_Name(const char* text);
  int Set_Cloud_Server_Type(const char* text);
  int Set_Backup_Scheduling_Enable(const char* text);
  int Set_Schedule_Frequency(const char* text);
  int Set_Schedule_Year(const char* text);
  int Set_Schedule_Month(const char* text);
  int Set_Schedule_Day(const char* text);
  int Set_Schedule_Week(const char* text);
  int Set_Schedule_Hour(const char* text);
  int Set_Schedule_Minute(const char* text);
  int Set_Waiting_Other_Task_Enable(const char* text);
  int Set_Waiting_Other_Task_Id(const char* text);
  int Set_Bandwidth_Limite_Enable(const char* text);
  int Set_Bandwidth_Qouta(const char* text);
  int Set_Simultaneous_Transfer_Quantity(const char* text);
  int Set_Mission_Mode_Enable(const char* text);
  int Set_Connection_Timeout(const char* text);
  int Set_Reconnection_Interval(const char* text);
  int Set_Reconnection_Time(const char* text);
  int Set_Reconnection_Always_Enable(const char* text);
  int Set_Mission_Time_Limite_Enable(const char* text);
  int Set_Max_Transfer_Time(const char* text);
  int Set_Upload_Concurrency(const char* text);
  int Set_Last_Action(const char* text);
  int Set_Delete_Extra_Files_Enable(const char* text);
  int Set_Task_Status(const char* text);

  // Seal the plain key with the credential sealing key and store the sealed
  // text: 5303 for an absent text, 5052 when the key or the sealing fails.
  int Set_And_Encrypt_Access_Key(const char* text);
  int Set_And_Encrypt_Secret_Key(const char* text);

  // The stored text (owned by the record, valid until the field changes), or
  // nullptr when absent.
  const char* Get_Task_UUID() const { return Text_Of(pszTask_UUID); }
  const char* Get_Backup_Mode() const { return Text_Of(pszBackup_Mode); }
  const char* Get_Amazon_S3_Server() const { return Text_Of(pszAmazon_S3_Server); }
  const char* Get_Amazon_S3_Server_Address() const { return Text_Of(pszAmazon_S3_Server_Address); }
  const char* Get_Amazon_S3_Storage_Category() const {
    return Text_Of(pszAmazon_S3_Storage_Category);
  }
  const char* Get_Encrypted_Connection_Eable() const {
    return Text_Of(pszEncrypted_Connection_Eable);
  }
  const char* Get_Folder_Sync_Enable() const { return Text_Of(pszFolder_Sync_Enable); }
  const char* Get_Source_Folder_Path() const { return Text_Of(pszSource_Folder_Path); }
  const char* Get_Source_File_Path() const { return Text_Of(pszSource_File_Path); }
  const char* Get_Destination_Path() const { return Text_Of(pszDestination_Path); }
  const char* Get_File_Included_Enable() const { return Text_Of(pszFile_Included_Enable); }
  const char* Get_File_Included() const { return Text_Of(pszFile_Included); }
  const char* Get_Custom_Included() const { return Text_Of(pszCustom_Included); }
  const char* Get_File_Excluded_Enable() const { return Text_Of(pszFile_Excluded_Enable); }
  const char* Get_File_Excluded() const { return Text_Of(pszFile_Excluded); }
  const char* Get_Custom_Excluded() const { return Text_Of(pszCustom_Excluded); }
  const char* Get_Maximum_Size_Filter_Enable() const {
    return Text_Of(pszMaximum_Size_Filter_Enable);
  }
  const char* Get_Maximum_Size_Value() const { return Text_Of(pszMaximum_Size_Value); }
  const char* Get_Maximum_Size_Unit() const { return Text_Of(pszMaximum_Size_Unit); }
  const char* Get_Minimum_Size_Filter_Enable() const {
    return Text_Of(pszMinimum_Size_Filter_Enable);
  }
  const char* Get_Minimum_Size_Value() const { return Text_Of(pszMinimum_Size_Value); }
  const char* Get_Minimum_Size_Unit() const { return Text_Of(pszMinimum_Size_Unit); }
  const char* Get_Task_Name() const { return Text_Of(pszTask_Name); }
  const char* Get_Cloud_Server_Type() const { return Text_Of(pszCloud_Server_Type); }
  const char* Get_Backup_Scheduling_Enable() const { return Text_Of(pszBackup_Scheduling_Enable); }
  const char* Get_Schedule_Frequency() const { return Text_Of(pszSchedule_Frequency); }
  const char* Get_Schedule_Year() const { return Text_Of(pszSchedule_Year); }
  const char* Get_Schedule_Month() const { return Text_Of(pszSchedule_Month); }
  const char* Get_Schedule_Day() const { return Text_Of(pszSchedule_Day); }
  const char* Get_Schedule_Week() const { return Text_Of(pszSchedule_Week); }
  const char* Get_Schedule_Hour() const { return Text_Of(pszSchedule_Hour); }
  const char* Get_Schedule_Minute() const { return Text_Of(pszSchedule_Minute); }
  const char* Get_Waiting_Other_Task_Enable() const {
    return Text_Of(pszWaiting_Other_Task_Enable);
  }
  const char* Get_Waiting_Other_Task_Id() const { return Text_Of(pszWaiting_Other_Task_Id); }
  const char* Get_Bandwidth_Limite_Enable() const { return Text_Of(pszBandwidth_Limite_Enable); }
  const char* Get_Bandwidth_Qouta() const { return Text_Of(pszBandwidth_Qouta); }
  const char* Get_Simultaneous_Transfer_Quantity() const {
    return Text_Of(pszSimultaneous_Transfer_Quantity);
  }
  const char* Get_Mission_Mode_Enable() const { return Text_Of(pszMission_Mode_Enable); }
  const char* Get_Connection_Timeout() const { return Text_Of(pszConnection_Timeout); }
  const char* Get_Reconnection_Interval() const { return Text_Of(pszReconnection_Interval); }
  const char* Get_Reconnection_Time() const { return Text_Of(pszReconnection_Time); }
  const char* Get_Reconnection_Always_Enable() const {
    return Text_Of(pszReconnection_Always_Enable);
  }
  const char* Get_Mission_Time_Limite_Enable() const {
    return Text_Of(pszMission_Time_Limite_Enable);
  }
  const char* Get_Max_Transfer_Time() const { return Text_Of(pszMax_Transfer_Time); }
  const char* Get_Upload_Concurrency() const { return Text_Of(pszUpload_Concurrency); }
  const char* Get_Last_Action() const { return Text_Of(pszLast_Action); }
  const char* Get_Delete_Extra_Files_Enable() const {
    return Text_Of(pszDelete_Extra_Files_Enable);
  }
  const char* Get_Task_Status() const { return Text_Of(pszTask_Status); }

  // The plain key opened with the credential sealing key: a new heap text
  // that the caller frees, or nullptr when absent or not openable.
  char* Get_And_Decrypt_Access_Key() const;
  char* Get_And_Decrypt_Secret_Key() const;

  // The change list of a new task, in its fixed order, with `now` (seconds
  // since the epoch) plus the offset as creation time, added in 32 bits.
  std::vector<LegacyTaskSetting> Creation_Settings(int32_t now) const;
  // The change list that brings an existing task up to this record: the
  // field keys from Amazon_s3_server to upload_concurrency except
  // folder_sync_enable and cloud_server_type, then the fixed keys of a task
  // that is not running (status "Stand_by", last action "0").
  std::vector<LegacyTaskSetting> Update_Settings() const;

  // Creates the task (id Get_Task_UUID, name Get_Task_Name) with
  // Creation_Settings at the current time.  The SFY_Add_Task result: 0 on
  // success, its negative code otherwise.  The caller holds the global lock.
  int Create_A_New_Configure_File();
  // Changes the existing task with Update_Settings.  The SFY_Edit_Task result.
  int Update_To_Configure_File();

 private:
  static const char* Text_Of(const std::optional<std::string>& field) {
    return field ? field->c_str() : nullptr;
  }
  static int Set_Plain(std::optional<std::string>* field, const char* text);
  static int Set_Boolean(std::optional<std::string>* field, const char* text);
  static int Set_Sealed(std::optional<std::string>* field, const char* text);
  static char* Unsealed_Copy(const std::optional<std::string>& field);
  // Appends one entry per field key, in the fixed order, with the field's
  // value; for an existing task without the keys that only a new task takes
  // from the job (backup_mode, folder_sync_enable, cloud_server_type).
  void Append_Field_Settings(std::vector<LegacyTaskSetting>* settings, bool existing_task) const;

  std::optional<std::string> pszTask_UUID;
  std::optional<std::string> pszBackup_Mode;
  std::optional<std::string> pszAmazon_S3_Server;
  std::optional<std::string> pszAmazon_S3_Server_Address;
  std::optional<std::string> pszAmazon_S3_Storage_Category;
  std::optional<std::string> pszAccess_Key;
  std::optional<std::string> pszSecret_Key;
  std::optional<std::string> pszEncrypted_Connection_Eable;
  std::optional<std::string> pszFolder_Sync_Enable;
  std::optional<std::string> pszSource_Folder_Path;
  std::optional<std::string> pszSource_File_Path;
  std::optional<std::string> pszDestination_Path;
  std::optional<std::string> pszFile_Included_Enable;
  std::optional<std::string> pszFile_Included;
  std::optional<std::string> pszCustom_Included;
  std::optional<std::string> pszFile_Excluded_Enable;
  std::optional<std::string> pszFile_Excluded;
  std::optional<std::string> pszCustom_Excluded;
  std::optional<std::string> pszMaximum_Size_Filter_Enable;
  std::optional<std::string> pszMaximum_Size_Value;
  std::optional<std::string> pszMaximum_Size_Unit;
  std::optional<std::string> pszMinimum_Size_Filter_Enable;
  std::optional<std::string> pszMinimum_Size_Value;
  std::optional<std::string> pszMinimum_Size_Unit;
  std::optional<std::string> pszTask_Name;
  std::optional<std::string> pszCloud_Server_Type;
  std::optional<std::string> pszBackup_Scheduling_Enable;
  std::optional<std::string> pszSchedule_Frequency;
  std::optional<std::string> pszSchedule_Year;
  std::optional<std::string> pszSchedule_Month;
  std::optional<std::string> pszSchedule_Day;
  std::optional<std::string> pszSchedule_Week;
  std::optional<std::string> pszSchedule_Hour;
  std::optional<std::string> pszSchedule_Minute;
  std::optional<std::string> pszWaiting_Other_Task_Enable;
  std::optional<std::string> pszWaiting_Other_Task_Id;
  std::optional<std::string> pszBandwidth_Limite_Enable;
  std::optional<std::string> pszBandwidth_Qouta;
  std::optional<std::string> pszSimultaneous_Transfer_Quantity;
  std::optional<std::string> pszMission_Mode_Enable;
  std::optional<std::string> pszConnection_Timeout;
  std::optional<std::string> pszReconnection_Interval;
  std::optional<std::string> pszReconnection_Time;
  std::optional<std::string> pszReconnection_Always_Enable;
  std::optional<std::string> pszMission_Time_Limite_Enable;
  std::optional<std::string> pszMax_Transfer_Time;
  std::optional<std::string> pszUpload_Concurrency;
  std::optional<std::string> pszLast_Action;
  std::optional<std::string> pszDelete_Extra_Files_Enable;
  std::optional<std::string> pszTask_Status;
};

#endif  // SFY_LEGACY_AMAZON_S3_BACKUP_TASK_H_
