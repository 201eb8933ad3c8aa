/*
 * Tests the backup job record at three levels. Two tables of member pointers drive every field
 * that has both a text setter and a text getter through the same calls. The change list for a new
 * task is then checked in memory for key order, defaults and creation time, and two tests write
 * tasks through the store and read them back with SFY_Get_Task_Info. The sealed keys have no text
 * getter, so their stored form is read from the change list. Tests that seal keys or touch the
 * store hold a Sandbox; the others work on records alone.
 */
#include "legacy/amazon_s3_backup_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scoped.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace {

using Setter = int (Amazon_S3_Backup_Task::*)(const char*);
using Getter = const char* (Amazon_S3_Backup_Task::*)() const;

// One table row: a setter and getter pair as member pointers, so one loop body can run on many
// fields. The name only labels failures through SCOPED_TRACE.
struct Field {
  const char* name;
  Setter set;
  Getter get;
};

// Builds a row from the suffix that Set_ and Get_ share, so a misspelt field fails to compile.
// Access_Key and Secret_Key cannot be rows, because they have no matching Get_ method.
#define FIELD(n) \
  { #n, &Amazon_S3_Backup_Task::Set_##n, &Amazon_S3_Backup_Task::Get_##n }

// Fields whose setter must validate the text. A flag listed among the plain fields instead would
// fail there, since that test expects "TRUE" to be accepted.
const Field kFlagFields[] = {
    FIELD(Encrypted_Connection_Eable), FIELD(Folder_Sync_Enable),
    FIELD(File_Included_Enable),       FIELD(File_Excluded_Enable),
    FIELD(Maximum_Size_Filter_Enable), FIELD(Minimum_Size_Filter_Enable),
    FIELD(Backup_Scheduling_Enable),   FIELD(Waiting_Other_Task_Enable),
    FIELD(Bandwidth_Limite_Enable),    FIELD(Mission_Mode_Enable),
    FIELD(Reconnection_Always_Enable), FIELD(Mission_Time_Limite_Enable),
    FIELD(Delete_Extra_Files_Enable),
};

// Fields that take any text, numbers and modes included: the record does not check that a year or
// a size is numeric. A new plain field needs a row here to be covered.
const Field kPlainFields[] = {
    FIELD(Task_UUID),
    FIELD(Backup_Mode),
    FIELD(Amazon_S3_Server),
    FIELD(Amazon_S3_Server_Address),
    FIELD(Amazon_S3_Storage_Category),
    FIELD(Source_Folder_Path),
    FIELD(Source_File_Path),
    FIELD(Destination_Path),
    FIELD(File_Included),
    FIELD(Custom_Included),
    FIELD(File_Excluded),
    FIELD(Custom_Excluded),
    FIELD(Maximum_Size_Value),
    FIELD(Maximum_Size_Unit),
    FIELD(Minimum_Size_Value),
    FIELD(Minimum_Size_Unit),
    FIELD(Task_Name),
    FIELD(Cloud_Server_Type),
    FIELD(Schedule_Frequency),
    FIELD(Schedule_Year),
    FIELD(Schedule_Month),
    FIELD(Schedule_Day),
    FIELD(Schedule_Week),
    FIELD(Schedule_Hour),
    FIELD(Schedule_Minute),
    FIELD(Waiting_Other_Task_Id),
    FIELD(Bandwidth_Qouta),
    FIELD(Simultaneous_Transfer_Quantity),
    FIELD(Connection_Timeout),
    FIELD(Reconnection_Interval),
    FIELD(Reconnection_Time),
    FIELD(Max_Transfer_Time),
    FIELD(Upload_Concurrency),
    FIELD(Last_Action),
    FIELD(Task_Status),
};

#undef FIELD

// Keeps absent and empty apart in comparisons and failure output: nullptr gives "(absent)", while
// an empty text gives "<>".
std::string Show(const char* text) {
  return text == nullptr ? "(absent)" : "<" + std::string(text) + ">";
}

// Keeps list order and any repeated key, so comparing the result with an expected vector also
// catches a moved, doubled or extra entry.
std::vector<std::string> Keys_Of(const std::vector<LegacyTaskSetting>& settings) {
  std::vector<std::string> keys;
  for (const LegacyTaskSetting& s : settings) keys.push_back(s.key);
  return keys;
}

// Has two kinds of nothing: nullptr when the key is not in the list, and a pointer to an empty
// optional when the entry is there without a value. The pointer refers into the list, so it must
// not be used after the list is reassigned or destroyed. Keys are compared as std::string because
// comparing two char pointers would compare addresses.
const std::optional<std::string>* Value_Of(const std::vector<LegacyTaskSetting>& settings,
                                           const char* key) {
  for (const LegacyTaskSetting& s : settings) {
    if (std::string(s.key) == key) return &s.value;
  }
  return nullptr;
}

// Two different ids, so that when the store refuses a second task in these tests, the shared name
// is the reason and not the id.
const char* kNewId = "6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b";
const char* kOtherId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

}  // namespace

// The call order matters: the refusals run first on an empty field, to show that they store
// nothing, and again once "true" is stored, to show that they do not clear it.
TEST(AmazonS3BackupTask, FlagSettersTakeOnlyLowerCaseTrueOrFalse) {
  for (const Field& f : kFlagFields) {
    SCOPED_TRACE(f.name);
    // A new record for each row, so the "(absent)" check cannot be affected by an earlier field.
    Amazon_S3_Backup_Task record;
    EXPECT_EQ((record.*f.set)(nullptr), 5303);
    EXPECT_EQ((record.*f.set)("TRUE"), 5302);
    EXPECT_EQ((record.*f.set)(""), 5302);
    // Covers all three refusals above: null, wrong case and empty text each had to leave the field
    // unset.
    EXPECT_EQ(Show((record.*f.get)()), "(absent)");
    EXPECT_EQ((record.*f.set)("true"), 0);
    EXPECT_EQ(Show((record.*f.get)()), "<true>");
    // A refused value leaves the stored one in place.
    EXPECT_EQ((record.*f.set)("yes"), 5302);
    EXPECT_EQ(Show((record.*f.get)()), "<true>");
    EXPECT_EQ((record.*f.set)("false"), 0);
    EXPECT_EQ(Show((record.*f.get)()), "<false>");
  }
}

// Uses "TRUE" as the sample because a flag setter refuses it, so a result of 0 also proves that
// the field has no flag check.
TEST(AmazonS3BackupTask, PlainSettersCopyAnyPresentText) {
  for (const Field& f : kPlainFields) {
    SCOPED_TRACE(f.name);
    Amazon_S3_Backup_Task record;
    EXPECT_EQ((record.*f.set)(nullptr), 5303);
    EXPECT_EQ(Show((record.*f.get)()), "(absent)");
    std::string text = "TRUE";
    EXPECT_EQ((record.*f.set)(text.c_str()), 0);
    text = "changed";  // the record holds its own copy
    EXPECT_EQ(Show((record.*f.get)()), "<TRUE>");
    // Null is an error and not a way to clear a field: the earlier text stays. Of the calls used
    // here, only Initialize_All_Varible makes a field absent again.
    EXPECT_EQ((record.*f.set)(nullptr), 5303);
    EXPECT_EQ(Show((record.*f.get)()), "<TRUE>");
    // Empty text counts as present and replaces the old value, so its key would be written with an
    // empty value and not left out.
    EXPECT_EQ((record.*f.set)(""), 0);
    EXPECT_EQ(Show((record.*f.get)()), "<>");
  }
  Amazon_S3_Backup_Task record;
  record.iCreate_Time_Offset = 7;
  record.Set_Task_Name("x");
  record.Initialize_All_Varible();
  EXPECT_EQ(record.iCreate_Time_Offset, 0);
  EXPECT_EQ(record.Get_Task_Name(), nullptr);
}

// Follows a key through sealing, the change list and reopening, both by the record's own getter
// and by calling the sealing functions directly.
TEST(AmazonS3BackupTask, KeysAreStoredOnlySealed) {
  Sandbox sandbox;
  Amazon_S3_Backup_Task record;
  EXPECT_EQ(record.Set_And_Encrypt_Access_Key(nullptr), 5303);
  EXPECT_EQ(record.Get_And_Decrypt_Access_Key(), nullptr);
  ASSERT_EQ(record.Set_And_Encrypt_Access_Key("AKIAEXAMPLE"), 0);
  ASSERT_EQ(record.Set_And_Encrypt_Secret_Key("s3cr3t/key+value"), 0);
  // The getters return heap text that the caller must free, so it goes straight into an owner that
  // also covers an early exit from a failed ASSERT.
  ScopedCString access(record.Get_And_Decrypt_Access_Key());
  ScopedCString secret(record.Get_And_Decrypt_Secret_Key());
  ASSERT_NE(access.get(), nullptr);
  ASSERT_NE(secret.get(), nullptr);
  EXPECT_STREQ(access.get(), "AKIAEXAMPLE");
  EXPECT_STREQ(secret.get(), "s3cr3t/key+value");

  const std::vector<LegacyTaskSetting> settings = record.Creation_Settings(1000);
  // Points into settings, which is const and lives to the end of the test, so it can still be used
  // for the copy below.
  const std::optional<std::string>* stored = Value_Of(settings, "access_key");
  ASSERT_TRUE(stored != nullptr && stored->has_value());
  // Searches for the plain key anywhere in the stored text, so a prefix or suffix around an
  // unsealed key would be caught too.
  EXPECT_EQ((*stored)->find("AKIAEXAMPLE"), std::string::npos);
  std::string key, plain;
  // Opens the text without the record's getter, which shows that the record sealed it with the key
  // Get_Sealing_Key returns and not one of its own.
  ASSERT_EQ(Get_Sealing_Key(&key), 0);
  ASSERT_EQ(Unseal_Text(**stored, &plain, key), 0);
  EXPECT_EQ(plain, "AKIAEXAMPLE");

  // The plain setter takes text that is sealed already: stored unchanged.
  Amazon_S3_Backup_Task copy;
  // If this setter sealed its input again, the getter would remove only the outer layer and return
  // sealed text instead of the plain key.
  ASSERT_EQ(copy.Set_Access_Key(stored->value().c_str()), 0);
  ScopedCString reopened(copy.Get_And_Decrypt_Access_Key());
  ASSERT_NE(reopened.get(), nullptr);
  EXPECT_STREQ(reopened.get(), "AKIAEXAMPLE");
  // Text that was never sealed does not open.
  ASSERT_EQ(copy.Set_Secret_Key("plain-text"), 0);
  // The setter accepted the text with 0, so unsealed input shows up only on opening. The nullptr
  // result leaves nothing to free.
  EXPECT_EQ(copy.Get_And_Decrypt_Secret_Key(), nullptr);
}

TEST(AmazonS3BackupTask, CreationListOrderAndFixedValues) {
  Amazon_S3_Backup_Task record;
  // 47 field keys from backup_mode to upload_concurrency, then 10 fixed keys from task_pid to
  // create_time. The task id has no key of its own, while task_status and last_action stand among
  // the fixed keys although the record has fields for them.
  const std::vector<std::string> expected_keys = {"backup_mode",
                                                  "Amazon_s3_server",
                                                  "Amazon_s3_server_address",
                                                  "Amazon_s3_storage_category",
                                                  "access_key",
                                                  "secret_key",
                                                  "encrypted_connection_enable",
                                                  "folder_sync_enable",
                                                  "source_folder_path",
                                                  "source_file_path",
                                                  "destination_path",
                                                  "file_included_enable",
                                                  "file_included",
                                                  "custom_included",
                                                  "file_excluded_enable",
                                                  "file_excluded",
                                                  "custom_excluded",
                                                  "maximum_size_filter_enable",
                                                  "maximum_size_value",
                                                  "maximum_size_unit",
                                                  "minimum_size_filter_enable",
                                                  "minimum_size_value",
                                                  "minimum_size_unit",
                                                  "task_name",
                                                  "cloud_server_type",
                                                  "backup_scheduling_enable",
                                                  "schedule_frequency",
                                                  "schedule_year",
                                                  "schedule_month",
                                                  "schedule_day",
                                                  "schedule_week",
                                                  "schedule_hour",
                                                  "schedule_minute",
                                                  "waiting_other_task_enable",
                                                  "waiting_other_task_id",
                                                  "bandwidth_limite_enable",
                                                  "bandwidth_qouta",
                                                  "simultaneous_transfer_quantity",
                                                  "delete_extra_files_enable",
                                                  "mission_mode_enable",
                                                  "connection_timeout",
                                                  "reconnection_interval",
                                                  "reconnection_time",
                                                  "reconnection_always_enable",
                                                  "mission_time_limite_enable",
                                                  "max_transfer_time",
                                                  "upload_concurrency",
                                                  "task_pid",
                                                  "task_status",
                                                  "last_action",
                                                  "next_action",
                                                  "last_action_type",
                                                  "next_action_type",
                                                  "schedule_task_lock",
                                                  "schedule_task_list",
                                                  "configure_version",
                                                  "create_time"};
  std::vector<LegacyTaskSetting> settings = record.Creation_Settings(1000);
  EXPECT_EQ(Keys_Of(settings), expected_keys);
  // An empty record: every field key absent, the fixed keys with their defaults.
  for (size_t i = 0; i < settings.size() && i < 47; ++i) {
    // Indexes 0 to 46 are the field keys; index 47 would be task_pid, which has a default. The
    // size test in the loop is needed because a failed key comparison above does not stop the
    // test.
    SCOPED_TRACE(settings[i].key);
    EXPECT_FALSE(settings[i].value.has_value());
  }
  const std::vector<std::pair<std::string, std::string>> fixed = {
      {"task_pid", "-1"},
      {"task_status", "Stand_by"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_lock", "uninitial_next_action_time"},
      {"schedule_task_list", "[]"},
      {"configure_version", "1"},
      {"create_time", "1000"}};
  for (const auto& kv : fixed) {
    SCOPED_TRACE(kv.first);
    const std::optional<std::string>* value = Value_Of(settings, kv.first.c_str());
    // Must be an ASSERT, since the next line dereferences both the pointer and the optional.
    ASSERT_TRUE(value != nullptr && value->has_value());
    EXPECT_EQ(**value, kv.second);
  }

  // Fields reach their keys; status and last action replace the defaults.
  record.Set_Delete_Extra_Files_Enable("true");
  record.Set_Upload_Concurrency("4");
  record.Set_Task_Status("Error");
  record.Set_Last_Action("1577836800");
  // Reassigning the list invalidates pointers taken from the old one, so each value below is
  // looked up again.
  settings = record.Creation_Settings(1000);
  EXPECT_EQ(Value_Of(settings, "delete_extra_files_enable")->value_or("(absent)"), "true");
  EXPECT_EQ(Value_Of(settings, "upload_concurrency")->value_or("(absent)"), "4");
  EXPECT_EQ(Value_Of(settings, "task_status")->value_or("(absent)"), "Error");
  EXPECT_EQ(Value_Of(settings, "last_action")->value_or("(absent)"), "1577836800");
}

TEST(AmazonS3BackupTask, CreationTimeAddsTheOffsetIn32Bits) {
  struct Case {
    int32_t now;
    int32_t offset;
    const char* expected;
  };
  // The last row goes past the top of the range: 2147483647 + 1 is 2147483648, which wraps to
  // -2147483648 in 32 bits. A sum kept in 64 bits would fail it.
  const Case cases[] = {
      {1700000000, 0, "1700000000"},
      {1700000000, 1, "1700000001"},
      {1700000000, -5, "1699999995"},
      {2147483647, 1, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now) + "+" + std::to_string(c.offset));
    Amazon_S3_Backup_Task record;
    record.iCreate_Time_Offset = c.offset;
    // The list is a temporary that lives until the end of this full expression. Keeping the
    // pointer from Value_Of for a later statement would leave it dangling.
    EXPECT_EQ(Value_Of(record.Creation_Settings(c.now), "create_time")->value_or("(absent)"),
              c.expected);
  }
}

TEST(AmazonS3BackupTask, RecordWithOnlyIdAndNameCreatesTheFixedKeys) {
  Sandbox sandbox;
  Amazon_S3_Backup_Task record;
  record.iCreate_Time_Offset = 3;
  ASSERT_EQ(record.Set_Task_UUID(kNewId), 0);
  ASSERT_EQ(record.Set_Task_Name("nightly"), 0);
  // The clock is read on both sides of the call because the record takes the current time itself.
  // With the offset of 3, readings of 1000 and 1001 allow a create_time of 1003 or 1004.
  const long before = static_cast<long>(time(nullptr));
  ASSERT_EQ(record.Create_A_New_Configure_File(), 0);
  const long after = static_cast<long>(time(nullptr));

  ConfSection section;
  ASSERT_EQ(SFY_Get_Task_Info(kNewId, &section), 0);
  std::vector<std::string> keys;
  for (const ConfPair& pair : section.pairs) keys.push_back(pair.key);
  // Of the 47 field keys only task_name has a value, so the other 46 are left out of the stored
  // task and 11 keys remain: the name and the 10 fixed ones.
  const std::vector<std::string> expected = {
      "task_name",          "task_pid",          "task_status",      "last_action",
      "next_action",        "last_action_type",  "next_action_type", "schedule_task_lock",
      "schedule_task_list", "configure_version", "create_time"};
  EXPECT_EQ(keys, expected);
  EXPECT_STREQ(section.Find("task_name"), "nightly");
  EXPECT_STREQ(section.Find("task_status"), "Stand_by");
  EXPECT_STREQ(section.Find("last_action"), "0");
  const long create_time = std::strtol(section.Find("create_time"), nullptr, 10);
  EXPECT_GE(create_time, before + 3);
  EXPECT_LE(create_time, after + 3);

  // The same name again is the store's duplicate, passed back unchanged.
  Amazon_S3_Backup_Task twin;
  twin.Set_Task_UUID(kOtherId);
  twin.Set_Task_Name("nightly");
  EXPECT_EQ(twin.Create_A_New_Configure_File(), kStoreDuplicateName);
  // The refused creation must leave nothing behind under the second id.
  EXPECT_EQ(SFY_Get_Task_Info(kOtherId, &section), kTaskFileMissing);
}

// Creates a task with non-default state, then updates it from a separate record that differs in
// every kind of key: reset, replaced and kept.
TEST(AmazonS3BackupTask, UpdateResetsTheRunStateAndKeepsIdentityKeys) {
  Sandbox sandbox;
  Amazon_S3_Backup_Task record;
  record.Set_Task_UUID(kNewId);
  record.Set_Task_Name("weekly");
  record.Set_Backup_Mode("NAStoCloud");
  record.Set_Folder_Sync_Enable("true");
  record.Set_Cloud_Server_Type("Amazon_S3");
  record.Set_Destination_Path("/bucket/old");
  record.Set_Task_Status("Finish");
  record.Set_Last_Action("1577836800");
  ASSERT_EQ(record.Create_A_New_Configure_File(), 0);
  ConfSection before;
  ASSERT_EQ(SFY_Get_Task_Info(kNewId, &before), 0);
  // Without this check, the "Stand_by" expected after the update could simply be the default from
  // creation.
  ASSERT_STREQ(before.Find("task_status"), "Finish");

  // Exists only to own the name that the last update tries to take.
  Amazon_S3_Backup_Task other;
  other.Set_Task_UUID(kOtherId);
  other.Set_Task_Name("other");
  ASSERT_EQ(other.Create_A_New_Configure_File(), 0);

  Amazon_S3_Backup_Task change;
  change.Set_Task_UUID(kNewId);
  // The task's own present name: the update must not count it as a duplicate of itself.
  change.Set_Task_Name("weekly");
  change.Set_Backup_Mode("CloudtoNAS");
  change.Set_Folder_Sync_Enable("false");
  change.Set_Cloud_Server_Type("BackBlaze");
  change.Set_Destination_Path("/bucket/new");
  // Has no effect on an update, which writes "Stand_by" whatever the record holds; only a new task
  // takes its status from this field.
  change.Set_Task_Status("Error");
  ASSERT_EQ(change.Update_To_Configure_File(), 0);

  ConfSection after;
  ASSERT_EQ(SFY_Get_Task_Info(kNewId, &after), 0);
  EXPECT_STREQ(after.Find("task_status"), "Stand_by");
  EXPECT_STREQ(after.Find("last_action"), "0");
  EXPECT_STREQ(after.Find("destination_path"), "/bucket/new");
  // These three keys are set when the task is created and are not in the update list, so the
  // differing values in the change record are ignored without an error.
  EXPECT_STREQ(after.Find("backup_mode"), "NAStoCloud");
  EXPECT_STREQ(after.Find("folder_sync_enable"), "true");
  EXPECT_STREQ(after.Find("cloud_server_type"), "Amazon_S3");
  EXPECT_STREQ(after.Find("create_time"), before.Find("create_time"));
  EXPECT_STREQ(after.Find("configure_version"), "1");

  // Another task's name is refused by the store.
  change.Set_Task_Name("other");
  // The same record succeeded above under its own name, so the name held by the second task is the
  // only thing that makes this call fail.
  EXPECT_EQ(change.Update_To_Configure_File(), kStoreDuplicateName);
}
