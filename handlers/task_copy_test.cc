// The copy request through the real sfy-cgi with a real session.
#include "handlers/task_copy.h"

#include <filesystem>

#include "testsupport/task_request_testing.h"

namespace task_testing {
namespace {

// Copy sends just the two required parameters; tests that need the optional ones call Request
// themselves. An empty preset means the plain front end.
class TaskCopyTest : public TaskRequestTest {
 protected:
  CgiAnswer Copy(const std::string& id, const std::string& name, const std::string& preset = "") {
    return Request("copy", {{"task_id", id}, {"new_task_name", name}}, preset);
  }
};

// Copies a task that has most options in use and checks the whole new record: which keys it has,
// their order, and whether each value is fresh or the source's. It also checks that the source
// stays as it was and that the copy is linked and logged.
TEST_F(TaskCopyTest, CopyCarriesTheSourceSettingsInRecordOrder) {
  const std::string a = Add_Task("A");
  const std::string source =
      Add_Task(With(Valid_Add("Source"), {{"cloud_server_type", "Alibaba"},
                                          {"Alibaba_server_address", "oss.example"},
                                          {"Alibaba_server", "Alibaba_Cloud_OSS_China"},
                                          {"backup_scheduling_enable", "true"},
                                          {"schedule_frequency", "Weekly"},
                                          {"schedule_week", "Sunday"},
                                          {"schedule_hour", "1"},
                                          {"schedule_minute", "2"},
                                          {"waiting_other_task_enable", "true"},
                                          {"waiting_other_task_id", a},
                                          {"mission_mode_enable", "true"},
                                          {"connection_timeout", "30"},
                                          {"reconnection_interval", "5"},
                                          {"reconnection_always_enable", "false"},
                                          {"reconnection_time", "3"},
                                          {"mission_time_limite_enable", "true"},
                                          {"max_transfer_time", "60"},
                                          {"file_excluded_enable", "true"},
                                          {"file_excluded", "*.tmp"},
                                          {"maximum_size_filter_enable", "true"},
                                          {"maximum_size_value", "9"},
                                          {"maximum_size_unit", "GB"}}));
  // Leftovers of earlier settings and a task waiting for the source.
  Set_Stored(source, "schedule_day", "[3]");
  // Neither leftover may reach the copy: schedule_day is taken for "Once" and "Monthly" but this
  // task is "Weekly", and source_file_path is taken only when folder sync is off.
  Set_Stored(source, "source_file_path", R"(["\/Share\/x"])");
  // Gives the source a waiting list that is not empty, so that the copy's "[]" below proves a
  // fresh list and not a copied one.
  Add_Task(With(Valid_Add("Follower"),
                {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", source}}));
  // Taken after the leftovers and the follower are in place, so the comparison at the end sees
  // only what the copy request itself might change.
  const ConfSection original = Record(source);

  CgiAnswer answer = Copy(source, "Copy of source");
  ASSERT_TRUE(answer.success()) << answer.body;
  // Nothing may be printed after the answer object.
  EXPECT_EQ(answer.body.back(), '}');
  const std::string copy = answer.str("task_id");
  EXPECT_NE(copy, source);
  EXPECT_TRUE(Is_Valid_Task_Id(copy.c_str()));

  const ConfSection record = Record(copy);
  // The order comes from the field groups that SFY_Client_Copy_Task passes to Build_Task_Settings,
  // with the run state and waiting list ahead of the filters. A disabled option leaves its flag
  // and nothing else: minimum_size_filter_enable is here without its value and unit.
  // reconnection_time is here because reconnection_always_enable is "false".
  const std::vector<std::string> expected_keys = {"task_name",
                                                  "create_time",
                                                  "folder_sync_enable",
                                                  "cloud_server_type",
                                                  "Alibaba_server",
                                                  "Alibaba_server_address",
                                                  "access_key",
                                                  "secret_key",
                                                  "backup_mode",
                                                  "encrypted_connection_enable",
                                                  "source_folder_path",
                                                  "destination_path",
                                                  "backup_scheduling_enable",
                                                  "schedule_frequency",
                                                  "schedule_week",
                                                  "schedule_hour",
                                                  "schedule_minute",
                                                  "waiting_other_task_enable",
                                                  "waiting_other_task_id",
                                                  "bandwidth_limite_enable",
                                                  "bandwidth_qouta",
                                                  "simultaneous_transfer_quantity",
                                                  "mission_mode_enable",
                                                  "connection_timeout",
                                                  "reconnection_interval",
                                                  "reconnection_time",
                                                  "reconnection_always_enable",
                                                  "mission_time_limite_enable",
                                                  "max_transfer_time",
                                                  "task_pid",
                                                  "task_status",
                                                  "last_action",
                                                  "next_action",
                                                  "last_action_type",
                                                  "next_action_type",
                                                  "schedule_task_lock",
                                                  "schedule_task_list",
                                                  "file_included_enable",
                                                  "file_included",
                                                  "custom_included",
                                                  "file_excluded_enable",
                                                  "file_excluded",
                                                  "custom_excluded",
                                                  "maximum_size_filter_enable",
                                                  "maximum_size_value",
                                                  "maximum_size_unit",
                                                  "minimum_size_filter_enable"};
  EXPECT_EQ(Keys(record), expected_keys);
  // The values a copy must not take from its source. Every other expected key is compared with the
  // source's record, except create_time, which depends on the clock.
  const std::map<std::string, std::string> fresh = {
      {"task_name", "Copy of source"},
      {"task_pid", "-1"},
      {"task_status", "Stand_by"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_list", "[]"},
      {"schedule_task_lock", "uninitial_next_action_time"},
  };
  for (const std::string& key : expected_keys) {
    if (key == "create_time") continue;
    SCOPED_TRACE(key);
    auto it = fresh.find(key);
    // This covers the sealed keys too: they must match the source's sealed text exactly, since the
    // copy passes them on without opening them.
    EXPECT_EQ(Value(record, key), it != fresh.end() ? it->second : Value(original, key));
  }
  // Equal sealed texts alone would not show that the secret can still be read, so it is opened
  // once.
  EXPECT_EQ(Unsealed(Value(record, "secret_key")), "s3cr3t");
  // The copy waits for the same task as its source. The source's id was added when the source was
  // created, and Link_Waiting_Task appends the copy's id after it.
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), "[\"" + source + "\",\"" + copy + "\"]");
  // Compared as whole texts, so a changed order of keys would show as well. The copy joins the
  // list of the task it waits for, never that of its source.
  EXPECT_EQ(Format_Conf_Section(Record(source)), Format_Conf_Section(original));

  // The empty field is the event, which a copy leaves blank.
  EXPECT_EQ(Event_Rows().back(), (EventRow{"Alibaba", copy, "SUCCESS", "", "BACKUP",
                                           "[Alibaba] Copy of source was created."}));
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Add a \"Copy of source\" job.");
}

// Values that lie in the record behind a disabled flag must stay behind, or they would come to
// life when someone enables the flag on the copy.
TEST_F(TaskCopyTest, CopyTakesOnlyWhatTheFlagsEnable) {
  const std::string source = Add_Task(Valid_Add("Plain"));
  Set_Stored(source, "schedule_frequency", "Daily");
  Set_Stored(source, "schedule_hour", "5");
  Set_Stored(source, "connection_timeout", "30");
  Set_Stored(source, "maximum_size_value", "7");
  // No task has this id. The copy still succeeds, because with the waiting flag off no link is
  // attempted.
  Set_Stored(source, "waiting_other_task_id", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

  CgiAnswer answer = Copy(source, "Plain copy");
  ASSERT_TRUE(answer.success()) << answer.body;
  ConfSection record = Record(answer.str("task_id"));
  EXPECT_EQ(Value(record, "backup_scheduling_enable"), "false");
  // The last two keys are no leftovers: the format version is not among the copy's field groups,
  // and upload_concurrency is taken only for a service that uses it.
  for (const char* key :
       {"schedule_frequency", "schedule_hour", "connection_timeout", "maximum_size_value",
        "waiting_other_task_id", "configure_version", "upload_concurrency"}) {
    EXPECT_EQ(Value(record, key), "<absent>") << key;
  }

  // A preset replaces the type and takes that service's values.
  answer = Copy(source, "JD copy", "JDcloud");
  // The preset wins over the stored type before the service is looked up, so the keys taken are
  // those of JDcloud and not those of the source's service.
  ASSERT_TRUE(answer.success()) << answer.body;
  record = Record(answer.str("task_id"));
  EXPECT_EQ(Value(record, "cloud_server_type"), "JDcloud");
  EXPECT_EQ(Event_Rows().back().name, "[JDcloud] JD copy was created.");
}

// Separates failures by when they happen. One found before the store step leaves no event row; one
// in the store step leaves a "FAIL" row and a system event line.
TEST_F(TaskCopyTest, FailuresAndTheirTraces) {
  const std::string source = Add_Task("Source");
  // A missing parameter gives 5303 and a bad value 5302, each naming the parameter. An id that is
  // not in task-id form gets the same answer as an unknown one, so "../lock_all" is never looked
  // up. The explicit length 3 keeps the text after the NUL, which a plain literal would cut down
  // to "N".
  const Refusal cases[] = {
      {"no task id", {{"new_task_name", "N"}}, 5303, "task_id"},
      {"no new name", {{"task_id", source}}, 5303, "new_task_name"},
      {"unknown source",
       {{"task_id", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}, {"new_task_name", "N"}},
       5052,
       "SFY_Get_Task_Info error."},
      {"id outside the task folder",
       {{"task_id", "../lock_all"}, {"new_task_name", "N"}},
       5052,
       "SFY_Get_Task_Info error."},
      // A name with a line break (a NUL arrives as one) is never stored or shown.
      {"line break in the new name",
       {{"task_id", source}, {"new_task_name", "N\nM"}},
       5302,
       "new_task_name"},
      {"NUL in the new name",
       {{"task_id", source}, {"new_task_name", std::string("N\0M", 3)}},
       5302,
       "new_task_name"},
  };
  Expect_Refusals("copy", cases);
  // The one row is from adding "Source" itself.
  EXPECT_EQ(Event_Rows().size(), 1u) << "no row before the store step";

  // A record without a type cannot be copied without preset.
  const char kBare[] = "12345678-1234-4234-8234-123456789abc";
  const T_SFY_TASK_SETTING bare[] = {{"task_name", "Bare"}, {nullptr, nullptr}};
  // Stored directly, which writes no event row, so the count stays at one below.
  ASSERT_EQ(SFY_Add_Task(kBare, "Bare", bare), 0);
  CgiAnswer answer = Copy(kBare, "Bare copy");
  EXPECT_EQ(answer.error_code(), 5052);
  EXPECT_EQ(answer.error_msg(), "Configure file is crash.");
  EXPECT_EQ(Event_Rows().size(), 1u);

  // The name is taken by the source itself, so the request passes every check and fails only when
  // the store refuses it.
  answer = Copy(source, "Source");
  EXPECT_EQ(answer.error_code(), 5052);
  EXPECT_EQ(answer.error_msg(), "Add task error.");
  EXPECT_EQ(Event_Rows().back().status, "FAIL");
  // The text says "was created" even here; the status checked above carries the outcome.
  EXPECT_EQ(Event_Rows().back().name, "[BackBlaze] Source was created.");
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Failed to add \"Source\" job.");
  // "Source" and "Bare"; the refused copy left no record.
  EXPECT_EQ(Task_Count(), 2u);
}

// The waiting flag is on but no awaited id is stored. The copy then passes an empty id to the link
// step, which fails to read such a task and reports it, where a null id would have skipped the
// link without a word.
TEST_F(TaskCopyTest, CopyOfATaskThatWaitsForNoNamedTaskFailsItsLink) {
  const char kWaits[] = "12345678-1234-4234-8234-123456789abd";
  // The type is needed, or the copy would stop earlier with "Configure file is crash."
  const T_SFY_TASK_SETTING waits[] = {{"task_name", "Waits"},
                                      {"cloud_server_type", "BackBlaze"},
                                      {"waiting_other_task_enable", "true"},
                                      {nullptr, nullptr}};
  ASSERT_EQ(SFY_Add_Task(kWaits, "Waits", waits), 0);
  CgiAnswer answer = Copy(kWaits, "Waits copy");
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  EXPECT_EQ(answer.error_msg(), "SFY_Get_Task_Info error.");
  // The original and its copy: the link comes after the store step and a failed link does not undo
  // it. The row still says "FAIL", because the request as a whole failed.
  EXPECT_EQ(Task_Count(), 2u) << "the copy stays stored";
  EXPECT_EQ(Event_Rows().back().status, "FAIL");
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Failed to add \"Waits copy\" job.");
}

// A copy keeps its sources: a task whose sources are a file list (or folders
// and files) gives a copy with the same lists.
TEST_F(TaskCopyTest, CopyKeepsFileListSources) {
  // `sources` holds the parameters that replace the default source folder of the valid request.
  struct Case {
    const char* label;
    Params sources;
  };
  const Case cases[] = {
      {"one file", {{"source_file_path", "/Share/report.pdf"}}},
      {"two files", {{"source_file_path", "/Share/a.txt///Share/b.txt"}}},
      {"two folders", {{"source_folder_path", "/Share/a///Share/b"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each round needs a name of its own, as the store refuses one that is taken.
    const std::string name = "Files" + std::to_string(++n);
    // Folder sync has to be off, because a copy takes source_file_path only then. The default
    // source folder is removed first so that the case's own sources are the only ones.
    Params made =
        With(Without(Valid_Add(name), "source_folder_path"), "folder_sync_enable", "false");
    const std::string source = Add_Task(With(made, c.sources));
    ASSERT_FALSE(source.empty()) << c.label;
    CgiAnswer answer = Copy(source, "Copy of " + name);
    ASSERT_TRUE(answer.success()) << c.label << ": " << answer.body;
    const ConfSection copy = Record(answer.str("task_id"));
    const ConfSection original = Record(source);
    // Both keys are compared in every case, so a copy that gained a source its original lacks
    // would fail just like one that lost a source.
    for (const char* key : {"source_folder_path", "source_file_path"}) {
      EXPECT_EQ(Value(copy, key), Value(original, key)) << c.label << ": " << key;
    }
  }
}

// The copy dialog sends a destination of the copy's own and asks for no
// schedule; the guard goes with the copy.
TEST_F(TaskCopyTest, CopyToAnotherDestinationWithoutTheSchedule) {
  // Has a schedule and a guard, so the test can tell what the copy drops from what it keeps.
  const std::string source =
      Add_Task(With(Valid_Add("Nightly"), {{"backup_scheduling_enable", "true"},
                                           {"schedule_frequency", "Daily"},
                                           {"schedule_hour", "1"},
                                           {"schedule_minute", "2"},
                                           {"deletion_guard_percent", "50"}}));
  ASSERT_FALSE(source.empty());
  CgiAnswer answer = Request("copy", {{"task_id", source},
                                      {"new_task_name", "Nightly copy"},
                                      {"destination_path", "bucket/nightly-copy"},
                                      {"backup_scheduling_enable", "false"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  const ConfSection copy = Record(answer.str("task_id"));
  // The source is a backup, so a bucket path is a valid destination for its copy.
  EXPECT_EQ(Value(copy, "destination_path"), "bucket/nightly-copy");
  EXPECT_EQ(Value(copy, "backup_scheduling_enable"), "false");
  // The schedule's details are gone altogether and not just switched off, since "false" in the
  // request skips the whole schedule branch.
  EXPECT_EQ(Value(copy, "schedule_frequency"), "<absent>");
  EXPECT_EQ(Value(copy, "deletion_guard_percent"), "50");
  // Switching the schedule off concerns the copy alone.
  EXPECT_EQ(Value(Record(source), "backup_scheduling_enable"), "true");

  // Without the new parameters the copy keeps destination and schedule.
  answer = Copy(source, "Plain copy");
  ASSERT_TRUE(answer.success()) << answer.body;
  const ConfSection plain = Record(answer.str("task_id"));
  EXPECT_EQ(Value(plain, "destination_path"), Value(Record(source), "destination_path"));
  EXPECT_EQ(Value(plain, "schedule_frequency"), "Daily");

  // An empty destination is not the same as none: leaving the parameter out keeps the source's
  // destination, while "" is refused. The flag takes only its two texts, so "off" is an error and
  // does not count as "false".
  const Refusal cases[] = {
      {"empty destination",
       {{"task_id", source}, {"new_task_name", "N1"}, {"destination_path", ""}},
       5302,
       "destination_path"},
      {"schedule flag not a flag",
       {{"task_id", source}, {"new_task_name", "N2"}, {"backup_scheduling_enable", "off"}},
       5302,
       "backup_scheduling_enable"},
  };
  Expect_Refusals("copy", cases);
}

// A restore's copy to a destination of its own takes only a shared-folder
// path that its runs would take; a backup's cloud destination is not one.
TEST_F(TaskCopyTest, ACopiedRestoreGoesOnlyToASharedFolder) {
  // A folder beside the shares and a link to it inside one, so that "/Share/out" looks like a path
  // in the share but leads out of it.
  std::filesystem::create_directories(sandbox_.Path("/outside"));
  std::filesystem::create_directory_symlink(sandbox_.Path("/outside"),
                                            sandbox_.Path("/volume1/Share/out"));
  // In a restore the roles are turned round: the source is the cloud path and the destination a
  // shared folder.
  const std::string restore = Add_Task(With(Valid_Add("Restore"), {{"backup_mode", "CloudtoNAS"},
                                                                   {"source_folder_path", "bkt/b"},
                                                                   {"destination_path", "/S"}}));
  ASSERT_FALSE(restore.empty());
  // The requests do not say that this is a restore; the mode comes from the source's record, which
  // is why the copy takes backup_mode before it checks the destination. "/Share/../S" is refused
  // although it leads to "/S", the restore's present destination. "bucket2/x" would do for a
  // backup but names no share here.
  const Refusal cases[] = {
      {"parent component",
       {{"task_id", restore}, {"new_task_name", "R1"}, {"destination_path", "/Share/../S"}},
       5302,
       "destination_path"},
      {"link out of the shares",
       {{"task_id", restore}, {"new_task_name", "R2"}, {"destination_path", "/Share/out"}},
       5302,
       "destination_path"},
      {"missing share",
       {{"task_id", restore}, {"new_task_name", "R3"}, {"destination_path", "bucket2/x"}},
       5302,
       "destination_path"},
  };
  const size_t before = Task_Count();
  Expect_Refusals("copy", cases);
  // The destination is checked before anything is stored, so a refusal leaves no task behind.
  EXPECT_EQ(Task_Count(), before);
  // The test creates no such folder: a destination inside a share need not exist when the copy is
  // made.
  CgiAnswer answer = Request(
      "copy", {{"task_id", restore}, {"new_task_name", "R4"}, {"destination_path", "/Share/new"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(Value(Record(answer.str("task_id")), "destination_path"), "/Share/new");
}

}  // namespace
}  // namespace task_testing
