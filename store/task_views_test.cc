/*
 * Checks the task views and the string converters behind them against records built in memory.
 * Record and Full_Record supply the input, a ViewFn pointer lets one loop run over several
 * builders, and Member_Names turns a view into a list that can be compared in order. The tests
 * move from member order and key sets to the JSON type of members, then to values that do not
 * convert, and last call the converters directly. Results that the caller owns are held in a
 * ScopedJson, so a failed assertion does not leak them.
 */
#include "store/task_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"

namespace {

// Serves as the section name, which the views return as task_id.
constexpr char kId[] = "0f8e2a54-3c1b-4d7e-9a62-5b4c3d2e1f00";

// Wraps the pairs in a section named kId and keeps their order, on which the order of a view's
// members depends.
ConfSection Record(std::vector<ConfPair> pairs) {
  ConfSection section;
  section.name = kId;
  section.pairs = std::move(pairs);
  return section;
}

// Relies on json-c walking an object's members in the order they were added, so the result shows
// order as well as presence.
std::vector<std::string> Member_Names(json_object* obj) {
  std::vector<std::string> names;
  // The macro declares key and value itself; value is cast to void below because only the names
  // are needed.
  json_object_object_foreach(obj, key, value) {
    (void)value;
    names.emplace_back(key);
  }
  return names;
}

using ViewFn = json_object* (*)(const ConfSection&, int*);

// A record with every key a view reads, with values that all convert.
ConfSection Full_Record() {
  // Every number and flag is in a form its converter accepts, so a view built from this record
  // should not fail. It also holds keys without a table row, such as share_memory_buffer_size, to
  // show that they are skipped.
  return Record({
      {"configure_version", "1"},
      {"task_name", "nightly"},
      {"create_time", "1700000000"},
      {"cloud_server_type", "Alibaba"},
      {"backup_mode", "NAStoCloud"},
      {"access_key", "AK"},
      {"secret_key", "SK"},
      {"Azure_Storage_Category", "Hot"},
      {"Alibaba_server", "Alibaba_Cloud_OSS"},
      {"Alibaba_server_address", "oss.example"},
      {"Alibaba_Storage_Category", "Standard"},
      {"JDcloud_server", "jd.example"},
      {"JDcloud_storage_category", "STANDARD"},
      {"Baidu_cloud_server", "bd.example"},
      {"Baidu_cloud_storage_category", "STANDARD"},
      {"IBM_cloud_server", "ibm.example"},
      {"Rackspace_cloud_files_server", "rs.example"},
      {"Amazon_s3_server", "s3"},
      {"Amazon_s3_server_address", "s3.example"},
      {"Amazon_s3_storage_category", "STANDARD"},
      {"upload_concurrency", "4"},
      {"folder_sync_enable", "true"},
      {"encrypted_connection_enable", "true"},
      {"source_folder_path", "[\"\\/Share\\/a\"]"},
      {"source_file_path", "[]"},
      {"destination_path", "bucket/dir"},
      {"backup_scheduling_enable", "true"},
      {"schedule_frequency", "Monthly"},
      {"schedule_year", "2024"},
      {"schedule_month", "5"},
      {"schedule_day", "[1,15]"},
      {"schedule_week", "[]"},
      {"schedule_hour", "3"},
      {"schedule_minute", "30"},
      {"waiting_other_task_enable", "false"},
      {"waiting_other_task_id", ""},
      {"schedule_task_list", "[]"},
      {"bandwidth_limite_enable", "false"},
      {"bandwidth_qouta", "0"},
      {"simultaneous_transfer_quantity", "4"},
      {"mission_mode_enable", "false"},
      {"connection_timeout", "60"},
      {"reconnection_interval", "5"},
      {"reconnection_time", "3"},
      {"reconnection_always_enable", "false"},
      {"mission_time_limite_enable", "false"},
      {"max_transfer_time", "0"},
      {"delete_extra_files_enable", "false"},
      {"file_included_enable", "false"},
      {"file_included", "[]"},
      {"custom_included", "[]"},
      {"file_excluded_enable", "false"},
      {"file_excluded", "[]"},
      {"custom_excluded", "[]"},
      {"maximum_size_filter_enable", "false"},
      {"maximum_size_value", "0"},
      {"maximum_size_unit", "MB"},
      {"minimum_size_filter_enable", "false"},
      {"minimum_size_value", "0"},
      {"minimum_size_unit", "MB"},
      {"task_status", "Stand_by"},
      {"task_pid", "-1"},
      {"task_monitor_pid", "-1"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_lock", "uninitial_next_action_time"},
      {"share_memory_buffer_size", "559104"},
  });
}

// Uses one record in table order and one against it, since the lookup in the table remembers its
// position between keys.
TEST(TaskViews, MembersFollowTheRecordOrderAfterSuccessAndTaskId) {
  ConfSection section =
      Record({{"task_name", "a"}, {"create_time", "5"}, {"cloud_server_type", "BackBlaze"}});
  ScopedJson list(SFY_Json_From_Task_For_List_Task(section));
  ASSERT_TRUE(list);
  EXPECT_EQ(Member_Names(list.get()),
            (std::vector<std::string>{"task_id", "task_name", "create_time", "cloud_server_type"}));
  EXPECT_STREQ(json_object_get_string(json_object_object_get(list.get(), "task_id")), kId);

  // cloud_server_type is row 3 of the table and task_name row 1, so the second lookup has to wrap
  // around. The members must still come out in record order, not table order.
  ConfSection reversed = Record({{"cloud_server_type", "BackBlaze"}, {"task_name", "a"}});
  ScopedJson detail(SFY_Json_From_Task_For_Detail(reversed));
  ASSERT_TRUE(detail);
  // The detail view starts with success, unlike the list view above, so task_id moves to second
  // place.
  EXPECT_EQ(Member_Names(detail.get()),
            (std::vector<std::string>{"success", "task_id", "cloud_server_type", "task_name"}));
}

// Key sets of the views whose contents other components describe on their own.
TEST(TaskViews, ViewsCarryExactlyTheirKeys) {
  struct Case {
    const char* name;
    ViewFn view;
    // Expected names in the order of Full_Record, since the comparison below is sensitive to
    // order. In the waiting case, for example, schedule_task_list comes last because the record
    // has it after the two waiting keys.
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"list",
       SFY_Json_From_Task_For_List_Task,
       {"task_id", "task_name", "create_time", "cloud_server_type", "backup_mode",
        "source_folder_path", "destination_path", "task_status", "task_pid", "task_monitor_pid",
        "last_action", "next_action", "last_action_type", "next_action_type"}},
      {"list-server",
       SFY_Json_From_Task_For_List_Server,
       {"task_id", "cloud_server_type", "access_key", "secret_key", "Alibaba_server",
        "Alibaba_server_address", "JDcloud_server", "Baidu_cloud_server", "IBM_cloud_server",
        "Rackspace_cloud_files_server", "Amazon_s3_server", "Amazon_s3_server_address"}},
      {"waiting",
       SFY_Json_From_Task_For_Schedule_Task_List,
       {"task_id", "waiting_other_task_enable", "waiting_other_task_id", "schedule_task_list"}},
      {"scheduling",
       SFY_Json_From_Task_For_Scheduling_Backup,
       {"success", "task_id", "task_name", "cloud_server_type", "backup_mode",
        "backup_scheduling_enable", "schedule_frequency", "schedule_year", "schedule_month",
        "schedule_day", "schedule_week", "schedule_hour", "schedule_minute", "next_action",
        "schedule_task_lock"}},
      {"migration",
       SFY_Json_From_Task_For_Update_Data_From,
       {"success",
        "task_id",
        "configure_version",
        "task_name",
        "cloud_server_type",
        "backup_mode",
        "Alibaba_server",
        "Alibaba_server_address",
        "folder_sync_enable",
        "source_folder_path",
        "backup_scheduling_enable",
        "schedule_frequency",
        "schedule_year",
        "schedule_month",
        "schedule_day",
        "schedule_week",
        "schedule_hour",
        "schedule_minute",
        "file_included_enable",
        "file_excluded_enable",
        "maximum_size_filter_enable",
        "minimum_size_filter_enable",
        "next_action",
        "schedule_task_lock"}},
  };
  ConfSection full = Full_Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no builder reports, so the check for 0 proves that the builder wrote it.
    int result = 1;
    ScopedJson view(c.view(full, &result));
    // Stops the test at a view that was not built, before Member_Names would walk a null object.
    ASSERT_TRUE(view);
    EXPECT_EQ(result, 0);
    // Comparing whole vectors catches an extra key, a missing key and a wrong order alike.
    EXPECT_EQ(Member_Names(view.get()), c.members);
  }
}

// The three keys looked up below are present in the record but have no row in the table, so they
// must be dropped by each builder.
TEST(TaskViews, NoViewCarriesTheKeysNeverReadBack) {
  // Holds one entry per View value; a new view has to be added here to be covered.
  const ViewFn views[] = {SFY_Json_From_Task_For_List_Task,
                          SFY_Json_From_Task_For_List_Server,
                          SFY_Json_From_Task_For_Detail,
                          SFY_Json_From_Task_For_Scheduling_Backup,
                          SFY_Json_From_Task_For_Create_Server_Dir,
                          SFY_Json_From_Task_For_Backup,
                          SFY_Json_From_Task_For_Schedule_Task_List,
                          SFY_IBM_Cloud_Json_From_Task_For_Detail,
                          SFY_Rackspace_Cloud_Files_Json_From_Task_For_Detail,
                          SFY_Json_From_Task_For_Update_Data_From,
                          SFY_Json_From_Task_For_Copy};
  ConfSection full = Full_Record();
  for (size_t i = 0; i < sizeof(views) / sizeof(views[0]); ++i) {
    // The entries have no names, so the trace shows the index into views.
    SCOPED_TRACE(i);
    // Passing nullptr for result is allowed; success then shows only in the returned pointer.
    ScopedJson view(views[i](full, nullptr));
    ASSERT_TRUE(view);
    for (const char* key :
         {"share_memory_buffer_size", "delete_extra_files_enable", "Amazon_s3_storage_category"}) {
      EXPECT_EQ(json_object_object_get(view.get(), key), nullptr) << key;
    }
  }
}

// The same stored text may become a different JSON type depending on the view, so consumers of one
// view cannot assume the types of another.
TEST(TaskViews, MemberKindsFollowThePurpose) {
  ConfSection section = Record({{"upload_concurrency", "4"},
                                {"schedule_day", "[1,15]"},
                                {"folder_sync_enable", "true"},
                                {"schedule_year", "2024"}});
  ScopedJson detail(SFY_Json_From_Task_For_Detail(section));
  ScopedJson backup(SFY_Json_From_Task_For_Backup(section));
  ScopedJson copy(SFY_Json_From_Task_For_Copy(section));
  // All three are checked at once because the code below reads members of each of them.
  ASSERT_TRUE(detail && backup && copy);

  // In the detail view "4" becomes the integer 4.
  json_object* concurrency = json_object_object_get(detail.get(), "upload_concurrency");
  ASSERT_TRUE(json_object_is_type(concurrency, json_type_int));
  EXPECT_EQ(json_object_get_int(concurrency), 4);
  // The backup and copy views keep the same value as the text "4", so a reader of those has to
  // convert it.
  for (json_object* view : {backup.get(), copy.get()}) {
    json_object* text = json_object_object_get(view, "upload_concurrency");
    ASSERT_TRUE(json_object_is_type(text, json_type_string));
    EXPECT_STREQ(json_object_get_string(text), "4");
  }

  // A stored list is not parsed into a JSON array: [1,15] arrives as a string that happens to
  // contain JSON.
  json_object* day = json_object_object_get(detail.get(), "schedule_day");
  ASSERT_TRUE(json_object_is_type(day, json_type_string));
  EXPECT_STREQ(json_object_get_string(day), "[1,15]");

  EXPECT_TRUE(json_object_is_type(json_object_object_get(detail.get(), "folder_sync_enable"),
                                  json_type_boolean));
  // The copy view keeps flags and numbers as the texts they were stored as, so "true" is a string
  // here and a boolean in the detail view above.
  EXPECT_TRUE(json_object_is_type(json_object_object_get(copy.get(), "folder_sync_enable"),
                                  json_type_string));
  EXPECT_TRUE(
      json_object_is_type(json_object_object_get(copy.get(), "schedule_year"), json_type_string));
  EXPECT_TRUE(
      json_object_is_type(json_object_object_get(detail.get(), "schedule_year"), json_type_int));
}

// Pairs the same bad value with a view that converts it and one that omits it or takes it as text.
// For instance "12x" as create_time stops the list view, which reads it as a 64-bit integer, but
// not the detail view, which leaves the key out.
TEST(TaskViews, AFailedConversionGivesNoViewOnlyWhereTheKeyIsCarried) {
  struct Case {
    const char* name;
    // Takes the middle place in the record built for the case.
    ConfPair bad;
    ViewFn view;
    // Whether a view is expected despite the bad pair; the expected result code follows from it.
    bool built;
  };
  // The migration view shows both outcomes: it converts schedule_year, so "20x4" fails, but takes
  // folder_sync_enable as text, so "yes" passes. An empty pid fails too, since an empty text is
  // not a number.
  const Case cases[] = {
      {"list create_time 12x", {"create_time", "12x"}, SFY_Json_From_Task_For_List_Task, false},
      {"detail create_time 12x", {"create_time", "12x"}, SFY_Json_From_Task_For_Detail, true},
      {"detail bandwidth yes",
       {"bandwidth_limite_enable", "yes"},
       SFY_Json_From_Task_For_Detail,
       false},
      {"backup bandwidth yes",
       {"bandwidth_limite_enable", "yes"},
       SFY_Json_From_Task_For_Backup,
       false},
      {"list bandwidth yes",
       {"bandwidth_limite_enable", "yes"},
       SFY_Json_From_Task_For_List_Task,
       true},
      {"copy bandwidth yes", {"bandwidth_limite_enable", "yes"}, SFY_Json_From_Task_For_Copy, true},
      {"migration year 20x4",
       {"schedule_year", "20x4"},
       SFY_Json_From_Task_For_Update_Data_From,
       false},
      {"migration folder sync yes",
       {"folder_sync_enable", "yes"},
       SFY_Json_From_Task_For_Update_Data_From,
       true},
      {"waiting flag TRUE",
       {"waiting_other_task_enable", "TRUE"},
       SFY_Json_From_Task_For_Schedule_Task_List,
       false},
      {"list pid empty", {"task_pid", ""}, SFY_Json_From_Task_For_List_Task, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good pair in front makes the failure happen after members have been added, so a null
    // result shows that the partly built object is not handed out.
    ConfSection section = Record({{"task_name", "n"}, c.bad, {"cloud_server_type", "BackBlaze"}});
    // 1 is neither of the expected codes, so both success and failure have to be written by the
    // builder.
    int result = 1;
    ScopedJson view(c.view(section, &result));
    EXPECT_EQ(static_cast<bool>(view), c.built);
    EXPECT_EQ(result, c.built ? 0 : kConversionFailed);
  }
}

// Calls the three converters without a view around them, so the accepted texts and the null
// arguments are tested on their own.
TEST(TaskViews, ConversionFunctions) {
  struct Case {
    const char* name;
    int (*add)(json_object*, const char*, const char*);
    const char* text;
    int expected_rc;
    // nullptr marks the cases in which the object must not gain a member.
    const char* expected_json;  // member value as JSON text when added
  };
  // The value 4294967296 is 2^32: too big for a 32-bit int but fine for the 64-bit converter, so
  // it appears once as a failure and once as a success. Flags are matched with case, and a leading
  // blank is enough to reject a number.
  const Case cases[] = {
      {"bool true", Json_Dict_Add_Boolean_String, "true", 0, "true"},
      {"bool false", Json_Dict_Add_Boolean_String, "false", 0, "false"},
      {"bool capitals", Json_Dict_Add_Boolean_String, "True", kConversionFailed, nullptr},
      {"bool yes", Json_Dict_Add_Boolean_String, "yes", kConversionFailed, nullptr},
      {"bool empty", Json_Dict_Add_Boolean_String, "", kConversionFailed, nullptr},
      {"bool null", Json_Dict_Add_Boolean_String, nullptr, kConversionFailed, nullptr},
      {"int", Json_Dict_Add_Integer_String, "42", 0, "42"},
      {"int negative", Json_Dict_Add_Integer_String, "-1", 0, "-1"},
      {"int trailing", Json_Dict_Add_Integer_String, "12x", kConversionFailed, nullptr},
      {"int blank", Json_Dict_Add_Integer_String, " 4", kConversionFailed, nullptr},
      {"int too big", Json_Dict_Add_Integer_String, "4294967296", kConversionFailed, nullptr},
      {"int null", Json_Dict_Add_Integer_String, nullptr, kConversionFailed, nullptr},
      {"int64 big", Json_Dict_Add_Long_Long_String, "4294967296", 0, "4294967296"},
      {"int64 trailing", Json_Dict_Add_Long_Long_String, "1.5", kConversionFailed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, since all of them use the key "k" and an earlier member would
    // hide a failed add.
    ScopedJson obj(Json_New_Object());
    EXPECT_EQ(c.add(obj.get(), "k", c.text), c.expected_rc);
    json_object* member = json_object_object_get(obj.get(), "k");
    // A failed call must leave no trace, not even a member with a default value.
    if (c.expected_json == nullptr) {
      EXPECT_EQ(member, nullptr);
    } else {
      // Has to stop here on null, as the next line serializes the member.
      ASSERT_NE(member, nullptr);
      // The plain format adds no spaces, and the text belongs to the member, so it is not freed
      // here.
      EXPECT_STREQ(json_object_to_json_string_ext(member, JSON_C_TO_STRING_PLAIN), c.expected_json);
    }
  }
  // The table covers a null text; a null object and a null key are tested here with texts that
  // would convert.
  EXPECT_EQ(Json_Dict_Add_Boolean_String(nullptr, "k", "true"), kConversionFailed);
  ScopedJson obj(Json_New_Object());
  EXPECT_EQ(Json_Dict_Add_Integer_String(obj.get(), nullptr, "1"), kConversionFailed);
}

}  // namespace
