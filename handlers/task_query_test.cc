// The query and removal requests through the real sfy-cgi with a real session.
#include "handlers/task_query.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/run_lock.h"
#include "platform/json.h"
#include "testsupport/run_state_testing.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/task_request_testing.h"

namespace task_testing {
namespace {

// Tests send a request with Request(), then compare the answer with what the sandbox holds: task
// files, transfer logs, event rows and system event lines. Add_Task creates a task through the
// fixture, and Set_Stored changes a single key of its record where a test needs a state such as a
// wrong value or a chosen creation time. The static helpers turn an answer into a vector of
// strings, so one comparison covers both content and order. A test that changes the store relies
// on its earlier steps, so the order of requests inside a test matters.
class TaskQueryTest : public TaskRequestTest {
 protected:
  // The id is appended unchecked, so an empty id gives the bare "log_" path, which one test below
  // turns into a folder.
  std::string Log_Path(const std::string& id) const {
    return sandbox_.Path("/usr/local/Modbay/skyFerry/database/SFY_task_log/log_" + id);
  }

  static std::vector<std::string> Member_Names(json_object* obj) {
    std::vector<std::string> names;
    // The json-c macro declares both key and value and walks the members in the order they were
    // added, so callers can check positions as well as presence.
    json_object_object_foreach(obj, key, value) {
      (void)value;
      names.push_back(key);
    }
    return names;
  }

  // The listed tasks' ids in answer order.
  static std::vector<std::string> Listed(const CgiAnswer& answer) {
    std::vector<std::string> ids;
    json_object* list = Json_Get_Member(answer.json.get(), "task_list");
    for (size_t i = 0; i < Json_Array_Size(list); ++i) {
      // Starts as an empty string, not a null pointer, because a std::string cannot be built from
      // null if the member is absent.
      const char* id = "";
      Json_Get_String(Json_Array_Get(list, i), "task_id", &id);
      ids.push_back(id);
    }
    return ids;
  }
};

// Makes a task file impossible to unlink (pin) or possible again (unpin):
// the immutable flag for root, who ignores folder modes; a read-only task
// folder otherwise.  False when this file system offers neither.
bool Pin_Task_File(const std::string& path, bool pin) {
  if (geteuid() != 0) {
    const std::string folder = std::filesystem::path(path).parent_path();
    // Unlinking needs write permission on the folder, not on the file, so 0500 blocks the removal
    // while the file stays readable. Unpinning sets 0700 whatever the mode was before.
    return chmod(folder.c_str(), pin ? 0500 : 0700) == 0;
  }
  // Read-only access is enough for the flag calls, and it still works once the file is immutable,
  // when opening for writing would fail. Unpinning depends on that.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The flags are read first and written back with only the immutable bit changed, so the file's
    // other attributes survive.
    flags = pin ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

// A process id that no longer names a process.
pid_t Dead_Pid() {
  // The child leaves through _exit, which runs no exit handlers and flushes no stdio buffers
  // copied from the test process.
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  // The child has to be reaped: until then it is a zombie and its id still names a process. A wait
  // interrupted by a signal is repeated.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child;
}

TEST_F(TaskQueryTest, DetailShowsTheOpenAccessKeyAndNoSecret) {
  const std::string id = Add_Task("Docs");
  CgiAnswer answer = Request("detail", {{"task_id", id}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.body.back(), '}');
  const std::vector<std::string> names = Member_Names(answer.json.get());
  ASSERT_GE(names.size(), 3u);
  // The member order is part of the check: "success" comes first, followed by the members of the
  // detail view.
  EXPECT_EQ(names[0], "success");
  EXPECT_EQ(names[1], "task_id");
  EXPECT_EQ(answer.str("task_id"), id);
  EXPECT_EQ(answer.str("access_key"), "AKID-1");
  EXPECT_EQ(Json_Get_Member(answer.json.get(), "secret_key"), nullptr);
  // Searches the whole body, so the secret is found under whatever member name it might appear.
  EXPECT_EQ(answer.body.find("s3cr3t"), std::string::npos);
  bool sync = false;
  EXPECT_EQ(Json_Get_Bool(answer.json.get(), "folder_sync_enable", &sync), 0);
  EXPECT_TRUE(sync);

  const std::string broken_view = Add_Task("Broken view");
  // "yes" is not a value the detail view accepts for this key, so the record can be read but its
  // view comes back null.
  Set_Stored(broken_view, "bandwidth_limite_enable", "yes");
  const std::string open_key = Add_Task("Open key");
  // The view is still built with this text in place; the request fails only later, when the
  // handler unseals the key.
  Set_Stored(open_key, "access_key", "not-a-sealed-text");
  // The rows follow the handler's steps: parameter rules (5303), reading the record, building the
  // view, unsealing the key. The last three share code 5052 and differ only in the message, so the
  // message shows which step refused.
  const Refusal cases[] = {
      {"no id", {}, 5303, "task_id"},
      {"missing file",
       {{"task_id", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}},
       5052,
       "SFY_Get_Task_Info error."},
      {"view not built", {{"task_id", broken_view}}, 5052, "oInfo_Result.ptr is NULL."},
      {"key not sealed", {{"task_id", open_key}}, 5052, "access_key"},
  };
  Expect_Refusals("detail", cases);
}

TEST_F(TaskQueryTest, DeleteRemovesTaskAndLogOnceAndLogsIt) {
  // The mode decides the event name: "CloudtoNAS" gives the "DOWNLOAD" expected below, while the
  // task with the default mode in the next test gives "UPLOAD".
  const std::string id = Add_Task(With(Valid_Add("Docs"), "backup_mode", "CloudtoNAS"));
  Spit(Log_Path(id), "rclone said something\n");

  CgiAnswer answer = Request("delete", {{"task_id", id}});
  EXPECT_EQ(answer.body, "{ \"success\": true }\n");
  EXPECT_EQ(Task_Count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Log_Path(id)));
  EXPECT_EQ(Event_Rows().back(), (EventRow{"BackBlaze", id, "SUCCESS", "DOWNLOAD", "BACKUP",
                                           "Backup job Docs was removed."}));
  // The leading 1 is the level passed to Post_System_Event and "alice" is the user name of the
  // session.
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Success to delete \"Docs\" job.");

  // Again: the store's own result is the code; no row, no line.
  const size_t rows = Event_Rows().size();
  const size_t lines = System_Events().size();
  // The handler unlinks the log before it takes the lock or reads the record, so a log without a
  // task is still removed although the request then fails.
  Spit(Log_Path(id), "left over\n");
  answer = Request("delete", {{"task_id", id}});
  // Delete passes the read result on as the error code, here 6, whereas detail answers 5052 for
  // the same missing record.
  EXPECT_EQ(answer.error_code(), 6) << answer.body;
  EXPECT_EQ(answer.error_msg(), "SFY_Get_Task_Info error.");
  EXPECT_FALSE(std::filesystem::exists(Log_Path(id)))
      << "the log goes whether or not the task exists";
  // The failed read returns before the handler reaches its event row and system line, so both
  // counts stay as they were.
  EXPECT_EQ(Event_Rows().size(), rows);
  EXPECT_EQ(System_Events().size(), lines);

  answer = Request("delete", {});
  EXPECT_EQ(answer.error_code(), 5303);
  EXPECT_EQ(answer.error_msg(), "task_id");
}

TEST_F(TaskQueryTest, DeleteThatCannotRemoveTheFileLogsTheStoresResult) {
  const std::string id = Add_Task("Pinned");
  const std::string file = Task_File_Path(id.c_str());
  if (!Pin_Task_File(file, true)) GTEST_SKIP() << "cannot make " << file << " undeletable here";
  CgiAnswer answer = Request("delete", {{"task_id", id}});
  // Unpinned before any other check, because a fatal assertion would otherwise leave a file behind
  // that the sandbox cannot remove.
  ASSERT_TRUE(Pin_Task_File(file, false));
  // The handler prints its error and then goes on to write the row and the system line. A second
  // printed answer would make the body unparseable.
  ASSERT_TRUE(answer.json) << "one JSON text: " << answer.body;
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  EXPECT_EQ(answer.error_msg(), "Can not delete this task.");
  EXPECT_EQ(Task_Count(), 1u);
  // Both outcomes share one row text, so the status column is what tells a failed removal from a
  // successful one.
  EXPECT_EQ(Event_Rows().back(), (EventRow{"BackBlaze", id, "FAIL", "UPLOAD", "BACKUP",
                                           "Backup job Pinned was removed."}));
  // The number after "Ref." is the result of SFY_Delete_Task itself, while the answer to the
  // client carries the general 5052.
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Failed to delete \"Pinned\" job. (Ref. " +
                                        std::to_string(kStoreRemoveFailed) + ")");
}

TEST_F(TaskQueryTest, DeleteNeverTurnsARequestTextIntoAPathOutsideTheLogs) {
  // With a folder "log_" present, "/../../victim" would name a file of the
  // database folder.
  std::filesystem::create_directories(Log_Path(""));
  // Traced: "SFY_task_log/log_" plus "/../../victim" steps from "log_" up to SFY_task_log, then up
  // to database, and ends at database/victim. Without the "log_" folder the lookup would fail by
  // itself and the test would prove nothing.
  const std::string victim = sandbox_.Path("/usr/local/Modbay/skyFerry/database/victim");
  Spit(victim, "keep me");
  CgiAnswer answer = Request("delete", {{"task_id", "/../../victim"}});
  // A malformed id skips both the log removal and the read, and the handler fills in
  // kTaskFileMissing, so the code matches that of a well-formed id without a task.
  EXPECT_EQ(answer.error_code(), 6) << answer.body;
  EXPECT_EQ(Slurp(victim), "keep me");
}

// Every request that takes a task id checks it at the start: a text that is
// not in task-id form is answered as an unknown task is, word for word.
TEST_F(TaskQueryTest, TextsNotInTaskIdFormAnswerAsUnknownTasks) {
  // Well formed but not stored, so its answer is the reference for an unknown task.
  const std::string unknown = New_Task_Id();
  for (const char* act : {"detail", "delete", "copy", "abort", "progress", "error"}) {
    // One text with a path in it, one empty, and one of the right length and shape whose last
    // character is not a hexadecimal digit.
    for (const char* text : {"../x", "", "6a1c0b4e-2f3d-4e5a-9b8c-00000000000g"}) {
      SCOPED_TRACE(std::string(act) + " " + text);
      // Copy also takes a new name. Supplying it keeps both requests from being refused over that
      // parameter, which would make the bodies equal whatever the id is.
      const Params extra = std::string(act) == "copy" ? Params{{"new_task_name", "N"}} : Params{};
      Params with_text = {{"task_id", text}}, with_unknown = {{"task_id", unknown}};
      with_text.insert(with_text.end(), extra.begin(), extra.end());
      with_unknown.insert(with_unknown.end(), extra.begin(), extra.end());
      const CgiAnswer answer = Request(act, with_text);
      // Checked separately because two equal successful answers would also pass the comparison of
      // bodies.
      EXPECT_FALSE(answer.success()) << answer.body;
      EXPECT_EQ(answer.body, Request(act, with_unknown).body);
    }
  }
}

TEST_F(TaskQueryTest, CheckNameAndDefaultName) {
  CgiAnswer answer = Request("check_name", {{"task_name", "B2Backup1"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  // From here on, each expected value is the opposite of what the variable held before the call,
  // so a getter that writes nothing cannot pass.
  bool free_name = false;
  EXPECT_EQ(Json_Get_Bool(answer.json.get(), "is_name_not_duplicate", &free_name), 0);
  EXPECT_TRUE(free_name) << "no tasks at all";
  EXPECT_EQ(Request("check_name", {}).error_msg(), "task_name");
  // A name that add refuses is not reported free.
  for (const std::string& name : {std::string("B2\nBackup"), std::string("B2\0Backup", 9)}) {
    // The second name is built with an explicit length of 9, because a plain literal would end at
    // the zero byte and test only "B2". Both names break the single-line rule, giving 5302 instead
    // of a verdict on the name.
    EXPECT_EQ(Request("check_name", {{"task_name", name}}).body,
              "{ \"success\": false, \"error_code\": 5302, \"error_msg\": \"task_name\" }\n");
  }

  Add_Task("B2Backup1");
  // Numbers 1 and 3 are now taken and 2 is free, which the "gap is filled" row below relies on.
  Add_Task("B2Backup3");
  answer = Request("check_name", {{"task_name", "B2Backup1"}});
  EXPECT_EQ(Json_Get_Bool(answer.json.get(), "is_name_not_duplicate", &free_name), 0);
  EXPECT_FALSE(free_name);
  // Names are compared by case, so the lower-case spelling counts as a different, free name.
  answer = Request("check_name", {{"task_name", "b2backup1"}});
  EXPECT_EQ(Json_Get_Bool(answer.json.get(), "is_name_not_duplicate", &free_name), 0);
  EXPECT_TRUE(free_name);

  struct Case {
    const char* label;
    std::string preset;
    Params params;
    std::string name;  // "" when refused
    int code;
    const char* message;
  };
  // Numbering starts at 1 for each type's pattern, so existing B2Backup tasks do not affect the
  // other types. A type without a pattern is a bad value (5302), also when it is the preset, while
  // no type at all is a missing parameter (5303).
  const Case cases[] = {
      {"gap is filled", "", {{"cloud_server_type", "BackBlaze"}}, "B2Backup2", 0, ""},
      {"preset wins", "JDcloud", {{"cloud_server_type", "BackBlaze"}}, "JDBackup1", 0, ""},
      {"Azure", "", {{"cloud_server_type", "MicrosoftAzure"}}, "AzureBackup1", 0, ""},
      {"Baidu", "Baidu_Cloud", {}, "BaiduBackup1", 0, ""},
      {"Alibaba", "", {{"cloud_server_type", "Alibaba"}}, "AlibabaBackup1", 0, ""},
      {"no pattern", "", {{"cloud_server_type", "Amazon_S3"}}, "", 5302, "cloud_server_type"},
      {"no pattern for the preset", "IBM_Cloud", {}, "", 5302, "cloud_server_type"},
      {"no type", "", {}, "", 5303, "cloud_server_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    answer = Request("get_default_name", c.params, c.preset);
    if (c.code == 0) {
      ASSERT_TRUE(answer.success()) << answer.body;
      EXPECT_EQ(answer.str("default_name"), c.name);
    } else {
      EXPECT_EQ(answer.error_code(), c.code) << answer.body;
      EXPECT_EQ(answer.error_msg(), c.message);
    }
  }
}

TEST_F(TaskQueryTest, DefaultNameWhenAllFiftyAreTaken) {
  for (int i = 1; i <= 50; ++i) {
    // A task id has 36 characters plus the ending zero. The counter is padded to 12 digits, so i =
    // 7 ends in 000000000007.
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    const std::string name = "AzureBackup" + std::to_string(i);
    // The pair of null pointers marks the end of the list for SFY_Add_Task.
    const T_SFY_TASK_SETTING settings[] = {
        {"task_name", name.c_str()}, {"create_time", "1"}, {nullptr, nullptr}};
    ASSERT_EQ(SFY_Add_Task(id, name.c_str(), settings), 0);
  }
  CgiAnswer answer = Request("get_default_name", {{"cloud_server_type", "MicrosoftAzure"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  // With no free name the loop runs out without a break, and name keeps the last one tried. The
  // answer is therefore a success holding number 50, although that name is taken.
  EXPECT_EQ(answer.str("default_name"), "AzureBackup50");
}

TEST_F(TaskQueryTest, ListFiltersAndOrdersByCreationTime) {
  const std::string late = Add_Task("Late");
  const std::string early = Add_Task("Early");
  const std::string middle =
      Add_Task(With(Valid_Add("Middle"),
                    {{"cloud_server_type", "MicrosoftAzure"}, {"Azure_Storage_Category", "Cool"}}));
  // The type comes from the preset passed as the third argument, because "JDcloud" is not accepted
  // as a request parameter, as the 5302 further down shows for task_type.
  const std::string jd = Add_Task(With(Valid_Add("JD"), {{"JDcloud_server", "h"},
                                                         {"JDcloud_storage_category", "c"},
                                                         {"upload_concurrency", "1"}}),
                                  "JDcloud");
  // The times deliberately differ from the order in which the tasks were added: sorted, 50, 100,
  // 200, 300 gives jd, early, middle, late.
  Set_Stored(late, "create_time", "300");
  Set_Stored(early, "create_time", "100");
  Set_Stored(middle, "create_time", "200");
  Set_Stored(jd, "create_time", "50");

  CgiAnswer answer = Request("list_task", {{"task_type", "All"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.body.back(), '}');
  EXPECT_EQ(Listed(answer), (std::vector<std::string>{jd, early, middle, late}));
  json_object* first = Json_Array_Get(Json_Get_Member(answer.json.get(), "task_list"), 0);
  EXPECT_EQ(Json_Get_Member(first, "task_pid"), nullptr);
  EXPECT_EQ(Json_Get_Member(first, "total_percentage"), nullptr) << "only executing tasks";
  const std::vector<std::string> names = Member_Names(first);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "task_id");
  EXPECT_EQ(names[1], "task_name");
  EXPECT_EQ(names[2], "create_time");

  EXPECT_EQ(Listed(Request("list_task", {{"task_type", "BackBlaze"}})),
            (std::vector<std::string>{early, late}));
  // The preset replaces the parameter, so only the JDcloud task is listed although the request
  // asks for BackBlaze.
  EXPECT_EQ(Listed(Request("list_task", {{"task_type", "BackBlaze"}}, "JDcloud")),
            (std::vector<std::string>{jd}));
  // With a preset the task_type parameter is not required, and a type without tasks gives an empty
  // list.
  EXPECT_TRUE(Listed(Request("list_task", {}, "Amazon_S3")).empty());
  answer = Request("list_task", {{"task_type", "JDcloud"}});
  EXPECT_EQ(answer.error_code(), 5302);
  EXPECT_EQ(answer.error_msg(), "task_type");
  answer = Request("list_task", {});
  EXPECT_EQ(answer.error_code(), 5303);
  EXPECT_EQ(answer.error_msg(), "task_type");

  // Equal creation times keep the directory's order.
  Set_Stored(early, "create_time", "300");
  // Early, middle and late now all hold 300, so only the stable sort decides their order; jd with
  // 50 stays first.
  Set_Stored(middle, "create_time", "300");
  std::vector<std::string> directory_order;
  // Folder order depends on the file system, so the expectation is read from the same function the
  // handler walks.
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    if (id != jd) directory_order.push_back(id);
  }
  std::vector<std::string> expected = {jd};
  expected.insert(expected.end(), directory_order.begin(), directory_order.end());
  EXPECT_EQ(Listed(Request("list_task", {{"task_type", "All"}})), expected);
}

// The cards' answer is list_task's answer, filters and refusals included,
// with each listed task's detail beside it, and no key in any form.
TEST_F(TaskQueryTest, CardsGiveTheListAndEveryDetailWithoutKeys) {
  const std::string docs = Add_Task("Docs");
  const std::string photos = Add_Task(With(Valid_Add("Photos"), {{"folder_sync_enable", "false"}}));
  const std::string jd = Add_Task(With(Valid_Add("JD"), {{"JDcloud_server", "h"},
                                                         {"JDcloud_storage_category", "c"},
                                                         {"upload_concurrency", "1"}}),
                                  "JDcloud");
  struct Case {
    const char* label;
    Params params;
    std::string preset;
    std::vector<std::string> ids;
  } cases[] = {
      {"every task", {{"task_type", "All"}}, "", {docs, photos, jd}},
      {"one type", {{"task_type", "BackBlaze"}}, "", {docs, photos}},
      {"the preset type", {{"task_type", "BackBlaze"}}, "JDcloud", {jd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CgiAnswer list = Request("list_task", c.params, c.preset);
    CgiAnswer cards = Request("list_task_cards", c.params, c.preset);
    ASSERT_TRUE(cards.success()) << cards.body;
    // Comparing the serialized text also compares the order of tasks and of members, not just
    // their values.
    EXPECT_EQ(std::string(Json_To_String_Plain(Json_Get_Member(cards.json.get(), "task_list"))),
              std::string(Json_To_String_Plain(Json_Get_Member(list.json.get(), "task_list"))));
    json_object* details = Json_Get_Member(cards.json.get(), "task_details");
    ASSERT_NE(details, nullptr) << cards.body;
    std::vector<std::string> ids = Member_Names(details);
    // Details are added while the folder is walked, before the tasks are sorted by time, so their
    // order is not fixed and both sides are sorted here.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected = c.ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    for (const std::string& id : c.ids) {
      CgiAnswer detail = Request("detail", {{"task_id", id}});
      ASSERT_TRUE(detail.success()) << detail.body;
      // The detail answer has already lost its secret key. Removing success and the opened access
      // key leaves exactly the members that a card should carry.
      Json_Remove(detail.json.get(), "success");
      Json_Remove(detail.json.get(), "access_key");
      EXPECT_EQ(std::string(Json_To_String_Plain(Json_Get_Member(details, id.c_str()))),
                std::string(Json_To_String_Plain(detail.json.get())))
          << id;
    }
    EXPECT_EQ(cards.body.find("AKID-1"), std::string::npos) << "the open access key";
    EXPECT_EQ(cards.body.find("s3cr3t"), std::string::npos) << "the secret key";
    // The sealed text is not known to the test, so the member names are searched for instead of
    // the values.
    EXPECT_EQ(cards.body.find("\"access_key\""), std::string::npos) << "the sealed access key";
    EXPECT_EQ(cards.body.find("\"secret_key\""), std::string::npos) << "the sealed secret key";
  }
  EXPECT_EQ(Request("list_task_cards", {}).error_msg(), "task_type");
  EXPECT_EQ(Request("list_task_cards", {{"task_type", "JDcloud"}}).error_code(), 5302);
}

TEST_F(TaskQueryTest, ListEndsDeadRunsAndShowsLiveOnes) {
  const std::string gone = Add_Task("Gone");
  const std::string alive = Add_Task("Alive");
  const std::string dead = std::to_string(Dead_Pid());
  Set_Stored(gone, "task_status", "Executing");
  Set_Stored(gone, "task_pid", dead);
  Set_Stored(gone, "task_monitor_pid", dead);
  Set_Stored(alive, "task_status", "Executing");
  // The test's own process id is certain to name a running process.
  Set_Stored(alive, "task_pid", std::to_string(getpid()));
  run_fixture::LiveRunStandIn live(alive);
  ASSERT_TRUE(live.held());
  const std::string progress_dir =
      sandbox_.Path("/usr/local/Modbay/skyFerry/database/SFY_task_progress/");
  // This 42 must not appear in the answer: the run is ended first, and a percentage is added only
  // while the status is still "Executing".
  Spit(progress_dir + "progress_" + gone, R"({"total_percentage":42,"speed":"1 MB/s"})");
  Spit(progress_dir + "progress_" + alive, R"({"total_percentage":17})");

  CgiAnswer answer = Request("list_task", {{"task_type", "All"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  json_object* list = Json_Get_Member(answer.json.get(), "task_list");
  ASSERT_EQ(Json_Array_Size(list), 2u);
  for (size_t i = 0; i < 2; ++i) {
    json_object* task = Json_Array_Get(list, i);
    const char* id = "";
    const char* status = "";
    int percentage = -1;
    Json_Get_String(task, "task_id", &id);
    Json_Get_String(task, "task_status", &status);
    SCOPED_TRACE(id);
    EXPECT_STREQ(status, id == alive ? "Executing" : "Error") << "the dead run has ended";
    // The getter returns 0 only when it finds the member, so this one line requires a percentage
    // for the live task and its absence for the ended one.
    EXPECT_EQ(Json_Get_Int(task, "total_percentage", &percentage) == 0, id == alive);
    if (id == alive) {
      EXPECT_EQ(percentage, 17);
    }
    EXPECT_EQ(Json_Get_Member(task, "task_pid"), nullptr);
  }
  ConfSection record = Record(gone);
  // Read from the stored record, which shows that listing changed the task on disk and not just
  // the view it printed.
  EXPECT_EQ(Value(record, "task_pid"), "-1");
  EXPECT_EQ(Value(record, "task_monitor_pid"), "-1");
  EXPECT_EQ(Value(record, "task_status"), "Error");
  EXPECT_FALSE(std::filesystem::exists(progress_dir + "progress_" + gone));
  EXPECT_EQ(Value(Record(alive), "task_pid"), std::to_string(getpid()));
  EXPECT_EQ(Value(Record(alive), "task_status"), "Executing");
  const std::vector<EventRow> rows = Event_Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().task_id, gone);
  EXPECT_EQ(rows.back().status, "FAIL");
  EXPECT_EQ(rows.back().name, "[BackBlaze] Backup job Gone exception occurred.");

  // A second look finds nothing more to end.
  ASSERT_TRUE(Request("list_task", {{"task_type", "All"}}).success());
  // The status is now "Error", so List_Tasks no longer calls Recover_Dead_Run for this task and no
  // second row is written.
  EXPECT_EQ(Event_Rows().size(), rows.size());
}

TEST_F(TaskQueryTest, UnreadableAndUnviewableRecords) {
  const std::string shown = Add_Task("Shown");
  const std::string hidden = Add_Task("Hidden");
  // "12x" is not a number: the record can still be read, but its list view is null and List_Tasks
  // skips it.
  Set_Stored(hidden, "create_time", "12x");
  CgiAnswer answer = Request("list_task", {{"task_type", "All"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(Listed(answer), std::vector<std::string>{shown})
      << "a record without list view is left out";

  // A task file holding another section cannot be read at all.
  Spit(Task_File_Path("cccccccc-cccc-4ccc-8ccc-cccccccccccc"), "[other]\ntask_name = X\n");
  answer = Request("list_task", {{"task_type", "All"}});
  // Unlike a record without a view, one that cannot be read ends the whole list with an error,
  // even though other tasks could be shown.
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  EXPECT_EQ(answer.error_msg(), "SFY_Get_Task_Info error.");
  ConfSection probe;
  const int read = SFY_Get_Task_Info("cccccccc-cccc-4ccc-8ccc-cccccccccccc", &probe);
  // The store reports a negative errno value, so -read is the number whose text check_name puts in
  // its message.
  ASSERT_LT(read, 0);
  answer = Request("check_name", {{"task_name", "Zed"}});
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  EXPECT_EQ(answer.error_msg(), std::strerror(-read));
  answer = Request("get_default_name", {{"cloud_server_type", "BackBlaze"}});
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  // The default name request hides the errno text behind a fixed message, whereas check_name shows
  // it for the same failure.
  EXPECT_EQ(answer.error_msg(), "SFY_Check_Name error.");
}

// Times are seconds since 1970 and outgrow 32 bits: a record holding one
// stays a task in every request, and its name keeps counting.
TEST_F(TaskQueryTest, TimesBeyond32BitsKeepATaskInEveryView) {
  struct Case {
    const char* key;
    const char* value;
  };
  // 2147483648 is 2^31, one more than a signed 32-bit number can hold, and 9223372036854775807 is
  // 2^63 - 1, the largest signed 64-bit value.
  const Case cases[] = {
      {"create_time", "2147483648"},
      {"create_time", "4102444800"},
      {"last_action", "2147483648"},
      {"last_action", "1700000000000"},  // a legacy last date in milliseconds
      {"next_action", "2147483648"},
      {"next_action", "9223372036854775807"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = std::string(c.key) + " = " + c.value;
    // Tasks of earlier rows stay in the store, so each row needs its own name, Wide1 to Wide6. For
    // the same reason the list is searched for the id instead of being compared whole.
    const std::string name = "Wide" + std::to_string(++n);
    const std::string id = Add_Task(name);
    Set_Stored(id, c.key, c.value);

    const std::vector<std::string> listed = Listed(Request("list_task", {{"task_type", "All"}}));
    EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << label << ": not listed";
    CgiAnswer check = Request("check_name", {{"task_name", name}});
    // Starts as true, so an answer without the member fails the check instead of passing it.
    bool free_name = true;
    Json_Get_Bool(check.json.get(), "is_name_not_duplicate", &free_name);
    EXPECT_FALSE(free_name) << label << ": the name no longer counts";
    CgiAnswer again = Request("add", Valid_Add(name));
    EXPECT_EQ(again.error_code(), 5052) << label << ": a second task of the name: " << again.body;
    EXPECT_TRUE(Request("detail", {{"task_id", id}}).success()) << label << ": detail";
    CgiAnswer progress = Request("progress", {{"task_id", id}});
    EXPECT_TRUE(progress.success()) << label << ": progress " << progress.body;
    CgiAnswer abort = Request("abort", {{"task_id", id}});
    EXPECT_TRUE(abort.success()) << label << ": abort " << abort.body;
  }

  // The list is ordered by the full 64-bit creation time.
  const std::string late = Add_Task("Late");
  const std::string early = Add_Task("Early");
  Set_Stored(late, "create_time", "4294967396");  // 2^32 + 100: 100 in 32 bits
  Set_Stored(early, "create_time", "4294967296");
  std::vector<std::string> listed = Listed(Request("list_task", {{"task_type", "All"}}));
  // Drops the Wide tasks left over from the loop; the two remaining ids keep the order of the
  // answer.
  std::erase_if(listed, [&](const std::string& id) { return id != late && id != early; });
  EXPECT_EQ(listed, (std::vector<std::string>{early, late}));
}

// An entry of the task folder that is not in task-id form is a stray file:
// it is never listed, counted toward the 50 or read for a name check.
TEST_F(TaskQueryTest, StrayFilesInTheTaskFolderAreNoTasks) {
  const std::string kept = Add_Task("Kept");
  const char* strays[] = {
      "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
      "6a1c0b4e-2f3d-4e5a-9b8c-00000000000g",
      "6a1c0b4e22f3d-4e5a-9b8c-000000000001",
      "notes about the tasks, kept here.txt",
  };
  for (const char* stray : strays) {
    // Each name has the length of a task id, so a check of length alone would let it through. They
    // fail on form: no hyphens, a "g" at the end, a "2" where the first hyphen belongs, and plain
    // text.
    ASSERT_EQ(std::strlen(stray), 36u) << stray;
    // The content would show if it were read: a file with a foreign section makes list_task,
    // check_name and get_default_name fail with 5052, as UnreadableAndUnviewableRecords shows.
    Spit(Task_Folder_Path() + "/" + stray, "[x]\ntask_name = Kept\ncreate_time = not a number\n");
  }
  struct Case {
    const char* act;
    Params params;
  };
  const Case cases[] = {
      {"list_task", {{"task_type", "All"}}},
      {"check_name", {{"task_name", "Other"}}},
      {"get_default_name", {{"cloud_server_type", "BackBlaze"}}},
      {"add", Valid_Add("Second")},
  };
  for (const Case& c : cases) {
    CgiAnswer answer = Request(c.act, c.params);
    EXPECT_TRUE(answer.success()) << c.act << " with stray files: " << answer.body;
  }
  const std::vector<std::string> listed = Listed(Request("list_task", {{"task_type", "All"}}));
  // The two are "Kept" and "Second", which the last row of the table added.
  EXPECT_EQ(listed.size(), 2u) << "only the two tasks are listed";
  // The stray record's name "Kept" is not a task name; the real one is.
  CgiAnswer check = Request("check_name", {{"task_name", "Kept"}});
  bool free_name = true;
  Json_Get_Bool(check.json.get(), "is_name_not_duplicate", &free_name);
  EXPECT_FALSE(free_name);
  // After this, only the stray files still hold the name "Kept", so the next check shows whether
  // they are read.
  Request("delete", {{"task_id", kept}});
  check = Request("check_name", {{"task_name", "Kept"}});
  free_name = false;
  Json_Get_Bool(check.json.get(), "is_name_not_duplicate", &free_name);
  EXPECT_TRUE(free_name) << "a stray file's name does not count";
  // 49 more tasks reach the 50 the stray files do not count toward.
  for (int i = 0; i < 49; ++i) Add_Task("Fill" + std::to_string(i));
  // "Second" is left from the table and the loop adds 49, which makes 50 with "Kept" deleted.
  EXPECT_EQ(Task_Count(), 50u);
  EXPECT_EQ(Request("add", Valid_Add("Fifty-first")).error_code(), 5017) << "the store is full";
}

}  // namespace
}  // namespace task_testing

// A delete during a run stops it, and the run writes nothing more.
namespace task_testing {
namespace {

TEST_F(RunStateTest, DeleteDuringARunStopsItAndTheRunWritesNothingMore) {
  // This task is named in the schedule_task_list of the next one, so it would be started if that
  // run ended in the normal way.
  const std::string waiting = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  const std::string id = run_fixture::Add_Run_Task(
      {{"cloud_server_type", "BackBlaze"}, {"schedule_task_list", "[\"" + waiting + "\"]"}});
  // The sleep of 30 outlasts the wait below, so a transfer that is gone by then was ended by the
  // delete and did not finish by itself.
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  ASSERT_GT(transfer, 0);

  CgiAnswer deleted = Request("delete", {{"task_id", id}});
  EXPECT_TRUE(deleted.success()) << deleted.body;
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000))
      << "the transfer really ended";
  // The absence checks below mean something only once the run has ended; before that, a late write
  // could still follow them.
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(10));
  EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), nullptr), kTaskFileMissing);
  Strings statuses;
  // The status is the text before the first space of each row.
  for (const std::string& row : run_fixture::Rows(id))
    statuses.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(statuses, (Strings{"BACKUPING", "SUCCESS"}))
      << "started, removed; no result of the run";
  EXPECT_EQ(run_fixture::Task_Key(waiting, "task_status"), "Stand_by") << "no follow-up run";
  EXPECT_FALSE(run_fixture::Remote_Defined(id));
  EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
  // The lock file is removed through Clean_Up_Stopped_Run with StoppedTask::kRemoved, which the
  // handler calls after releasing the global lock.
  EXPECT_FALSE(Probe_File(Run_Lock_Path(id).c_str()));
  const std::string tmp = Rooted(kTmpDir);
  // The folder may not exist at all, and is_empty throws for a missing path, so existence is
  // tested first.
  EXPECT_TRUE(!std::filesystem::exists(tmp) || std::filesystem::is_empty(tmp));
}

}  // namespace
}  // namespace task_testing
