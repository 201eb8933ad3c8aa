// The log requests through the real sfy-cgi program with a real session.
#include "handlers/log_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "eventlog/log_database.h"
#include "platform/json.h"
#include "platform/timing.h"
#include "testsupport/log_rows_for_tests.h"
#include "testsupport/sandbox.h"
#include "testsupport/test_environment.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Gives each test its own sandbox and session. Rows are put into the database directly from the
// test process, while the requests run through sfy-cgi on the same file, so a test first prepares
// the log and then checks what the program answers. The tests name rows by ID, which works because
// the table starts empty and rows are numbered from 1 in the order they are put in.
class LogRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = sandbox_.New_Session(); }

  CgiAnswer Request(Params params, const std::string& preset = "") {
    std::map<std::string, std::string> env;
    // The preset reaches the program through its environment, not as a parameter. An empty
    // `preset` leaves the variable unset, which is the plain case where "task_type" decides.
    if (!preset.empty()) env["SFY_PRESET_CLOUD_TYPE"] = preset;
    return sandbox_.Cgi("sfy-cgi", params, session_, false, env);
  }

  // Adds a row with a chosen time stamp.
  void Put_Row(const char* type, const char* status, int timestamp, const char* event,
               const char* name) {
    // The connection lives only for this call, so none of the test's own connections is open when
    // the next request runs. An ASSERT that fails here leaves this helper only; the calling test
    // goes on.
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    ASSERT_EQ(SFY_Sql_Log_Create_Table(db.get()), 0);
    ASSERT_EQ(Put_Log_Row(db.get(), type, status, timestamp, event, "BACKUP", name), SQLITE_DONE);
  }

  // IDs 1..count, even ones "BackBlaze", odd ones "Alibaba".
  void Put_Numbered_Rows(int count) {
    for (int i = 1; i <= count; ++i) {
      // Time stamps rise with the IDs (1001 for row 1), so newest first and highest ID first are
      // the same order. A count of 25 gives 13 "Alibaba" rows and 12 "BackBlaze" rows.
      Put_Row(i % 2 == 0 ? "BackBlaze" : "Alibaba", "SUCCESS", 1000 + i, "UPLOAD",
              ("row " + std::to_string(i)).c_str());
    }
  }

  static std::vector<int> Listed_Ids(const CgiAnswer& answer) {
    std::vector<int> ids;
    json_object* list = Json_Get_Member(answer.json.get(), "log_list");
    for (size_t i = 0; i < Json_Array_Size(list); ++i) {
      // Row numbers start at 1, so -1 cannot be taken for a real row in the comparison.
      int id = -1;
      Json_Get_Int(Json_Array_Get(list, i), "ID", &id);
      ids.push_back(id);
    }
    return ids;
  }

  static int Total(const CgiAnswer& answer) {
    // Starts at -1 because 0 is a valid total: an answer without "total" must not look like an
    // empty log.
    int total = -1;
    Json_Get_Int(answer.json.get(), "total", &total);
    return total;
  }

  static std::vector<int> Range_Down(int high, int low) {
    std::vector<int> ids;
    // Both ends are included: (26, 17) gives the ten IDs 26 to 17. A `high` below `low` gives an
    // empty list.
    for (int i = high; i >= low; --i) ids.push_back(i);
    return ids;
  }

  std::string Database_Path() const { return sandbox_.Path(kEventDatabasePath); }

  Sandbox sandbox_;
  std::string session_;
};

// Pins down which error wins and that it is found before the database is opened. Code 5303 stands
// for a parameter that is missing or not an integer where one is needed, 5302 for one that is
// readable but refused: start "x" gives 5303, start "-1" gives 5302.
TEST_F(LogRequestsTest, ParameterErrorsComeFirstAndInOrder) {
  struct Case {
    Params params;
    int code;
    const char* message;
  };
  // Several cases carry more than one mistake to fix the order of the checks: type, start, limit,
  // then the upper and the lower time bound. With type "Bogus", start "-1" and no limit, only
  // "task_type" is reported. An empty "task_type" counts as present but refused, hence 5302 and
  // not 5303.
  const Case cases[] = {
      {{{"act", "list_log"}, {"start", "0"}, {"limit", "1"}}, 5303, "task_type"},
      {{{"act", "list_log"}, {"task_type", "Amazon_S3"}, {"start", "0"}, {"limit", "1"}},
       5302,
       "task_type"},
      {{{"act", "list_log"}, {"task_type", "all"}, {"start", "0"}, {"limit", "1"}},
       5302,
       "task_type"},
      {{{"act", "list_log"}, {"task_type", "Bogus"}, {"start", "-1"}}, 5302, "task_type"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"limit", "1"}}, 5303, "start"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"start", "x"}, {"limit", "1"}}, 5303, "start"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"start", "-1"}, {"limit", "-1"}},
       5302,
       "start"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}}, 5303, "limit"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "1.5"}},
       5303,
       "limit"},
      {{{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "-1"}}, 5302, "limit"},
      {{{"act", "find_log"}, {"task_type", "Baidu_Cloud"}, {"start", "0"}, {"limit", "1"}},
       5302,
       "task_type"},
      {{{"act", "find_log"}, {"task_type", "MicrosoftAzure"}, {"start", "0"}}, 5303, "limit"},
      {{{"act", "find_log"},
        {"task_type", "All"},
        {"start", "0"},
        {"limit", "1"},
        {"key_time_upper_bound", "-5"}},
       5302,
       "key_time_upper_bound"},
      {{{"act", "find_log"},
        {"task_type", "All"},
        {"start", "0"},
        {"limit", "1"},
        {"key_time_upper_bound", "-5"},
        {"key_time_lower_bound", "-1"}},
       5302,
       "key_time_upper_bound"},
      {{{"act", "find_log"},
        {"task_type", "All"},
        {"start", "0"},
        {"limit", "1"},
        {"key_time_lower_bound", "-1"}},
       5302,
       "key_time_lower_bound"},
      {{{"act", "clear_log"}}, 5303, "task_type"},
      {{{"act", "clear_log"}, {"task_type", "Amazon_S3"}}, 5302, "task_type"},
      {{{"act", "clear_log"}, {"task_type", ""}}, 5302, "task_type"},
  };
  for (const Case& c : cases) {
    std::string query;
    // Serves only as the trace label for a failing case; the request is made from c.params.
    for (const auto& [name, value] : c.params) query += name + "=" + value + "&";
    SCOPED_TRACE(query);
    CgiAnswer answer = Request(c.params);
    ASSERT_TRUE(answer.json) << answer.body;
    EXPECT_FALSE(answer.success());
    EXPECT_EQ(answer.error_code(), c.code);
    EXPECT_EQ(answer.error_msg(), c.message);
    EXPECT_EQ(answer.body.back(), '\n');
    // Nothing in this test creates the file, so its absence after each case shows that the handler
    // returned before opening the log.
    EXPECT_FALSE(std::filesystem::exists(Database_Path())) << "database touched";
  }
}

// Rows 1 to 25 alternate between two types and row 26 adds a third. "total" must count all rows of
// the selected type whatever "start" and "limit" cut out.
TEST_F(LogRequestsTest, ListPagesNewestFirstWithTheFullTotal) {
  Put_Numbered_Rows(25);
  Put_Row("Amazon_S3", "FAIL", 5000, "DOWNLOAD", "[Amazon_S3] legacy row");  // ID 26
  struct Case {
    const char* type;
    const char* start;
    const char* limit;
    std::string preset;
    std::vector<int> ids;
    int total;
  };
  // With "All" and start 21, rows 26 down to 6 are skipped and 5 to 1 remain, fewer than the limit
  // of 10. "Alibaba" owns the 13 odd IDs from 25 down, so start 12 leaves only ID 1. A start past
  // the end or a limit of 0 gives an empty page and still the full total.
  const Case cases[] = {
      {"All", "0", "10", "", Range_Down(26, 17), 26},
      {"All", "21", "10", "", Range_Down(5, 1), 26},
      {"All", "30", "10", "", {}, 26},
      {"All", "0", "0", "", {}, 26},
      {"BackBlaze", "0", "3", "", {24, 22, 20}, 12},
      {"Alibaba", "12", "5", "", {1}, 13},
      {"MicrosoftAzure", "0", "5", "", {}, 0},
      // A preset replaces the request's type, even one it would refuse.
      {"Amazon_S3", "0", "5", "Amazon_S3", {26}, 1},
      {nullptr, "0", "2", "BackBlaze", {24, 22}, 12},
      {"Alibaba", "0", "2", "All", {26, 25}, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type == nullptr ? "(none)" : c.type) + " start " + c.start +
                 " limit " + c.limit + " preset " + c.preset);
    Params params = {{"act", "list_log"}, {"start", c.start}, {"limit", c.limit}};
    // A null type leaves the parameter out altogether. Without a preset that would be a 5303
    // error, so the case proves that a preset switches the type rule off.
    if (c.type != nullptr) params.push_back({"task_type", c.type});
    CgiAnswer answer = Request(params, c.preset);
    ASSERT_TRUE(answer.success()) << answer.body;
    EXPECT_EQ(Listed_Ids(answer), c.ids);
    EXPECT_EQ(Total(answer), c.total);
  }
}

TEST_F(LogRequestsTest, ListAnswerHoldsTheRowsInTheirJsonForm) {
  // The text holds quotes, an apostrophe, angle brackets and a percent sign, which must survive
  // both the SQL statement and the JSON encoding. The insert also has to create the database and
  // its table, as nothing has done so before.
  ASSERT_EQ(SFY_Sql_Insert_Event_Row("BackBlaze", "8d0f-id", "SUCCESS", "UPLOAD", "BACKUP",
                                     "[BackBlaze] \"it's\" <100%> was created."),
            EventRowStep::kDone);
  CgiAnswer answer =
      Request({{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "5"}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_NE(answer.body.back(), '\n') << "the page is printed without a newline";
  json_object* row = Json_Array_Get(Json_Get_Member(answer.json.get(), "log_list"), 0);
  ASSERT_NE(row, nullptr);
  // Both fields must be JSON integers; a number written as a string would fail here.
  EXPECT_TRUE(json_object_is_type(Json_Get_Member(row, "ID"), json_type_int));
  EXPECT_TRUE(json_object_is_type(Json_Get_Member(row, "timestamp_of_log"), json_type_int));
  const char* name = nullptr;
  ASSERT_EQ(Json_Get_String(row, "name_of_log", &name), 0);
  EXPECT_STREQ(name, "[BackBlaze] \"it's\" <100%> was created.");
  const char* task_id = nullptr;
  ASSERT_EQ(Json_Get_String(row, "task_id", &task_id), 0);
  EXPECT_STREQ(task_id, "8d0f-id");
}

// Checks each search key alone and some together. The names contain characters with a meaning in
// SQL strings or patterns, so a key that is not matched literally picks up extra rows.
TEST_F(LogRequestsTest, FindMatchesKeysLiterallyAndCountsEveryMatch) {
  // Rows come in near pairs: row 5 is row 4 without its apostrophe, slash and brackets, and would
  // be found too if such characters were dropped from the key. Row 3 has "50" followed by other
  // characters, which would match "50%" if the percent sign worked as a wildcard.
  const std::pair<const char*, const char*> rows[] = {
      /* 1 */ {"BackBlaze", "[BackBlaze] job 50%_x failed"},
      /* 2 */ {"BackBlaze", "[BackBlaze] job 50%x started"},
      /* 3 */ {"Alibaba", "[Alibaba] job 50ab_x suspended"},
      /* 4 */ {"Alibaba", "it's a/b (c)"},
      /* 5 */ {"MicrosoftAzure", "its ab c"},
      /* 6 */ {"BackBlaze", "tick ' here"},
  };
  int stamp = 100;
  for (const auto& [type, name] : rows) {
    // Every row gets the type "BACKUP" from Put_Row, so in the cases below "key_type" matches
    // either all six rows or none.
    Put_Row(type, stamp % 200 == 0 ? "FAIL" : "SUCCESS", stamp, stamp > 300 ? "DOWNLOAD" : "UPLOAD",
            name);
    stamp += 100;
  }
  // Time stamps 100..600; FAIL at 200, 400, 600; DOWNLOAD from 400 on.
  struct Case {
    const char* what;
    Params keys;
    const char* limit;
    std::vector<int> ids;
    int total;
  };
  // As a wildcard "_" would match all six names; literally it is found only in rows 3 and 1. "JOB"
  // matches rows 1 to 3 in any case, so limit 1 shows row 3 while the total stays 3. The time
  // bounds are inclusive: a lower bound of 500 keeps row 5, stamped exactly 500. A status of
  // "fail" is not recognised and filters nothing, unlike "FAIL".
  const Case cases[] = {
      {"no keys", {}, "10", Range_Down(6, 1), 6},
      {"word %_", {{"key_word", "%_"}}, "10", {1}, 1},
      {"word 50%", {{"key_word", "50%"}}, "10", {2, 1}, 2},
      {"word _", {{"key_word", "_"}}, "10", {3, 1}, 2},
      {"word apostrophe", {{"key_word", "'"}}, "10", {6, 4}, 2},
      {"word a/b", {{"key_word", "a/b"}}, "10", {4}, 1},
      {"word (c)", {{"key_word", "(c)"}}, "10", {4}, 1},
      {"word [", {{"key_word", "[b"}}, "10", {2, 1}, 2},
      {"word any case", {{"key_word", "JOB"}}, "1", {3}, 3},
      {"status", {{"key_status", "FAIL"}}, "10", {6, 4, 2}, 3},
      {"status lower case", {{"key_status", "fail"}}, "10", Range_Down(6, 1), 6},
      {"event", {{"key_event", "DOWNLOAD"}, {"key_status", "ALL"}}, "10", {6, 5, 4}, 3},
      {"type REDUCTION", {{"key_type", "REDUCTION"}}, "10", {}, 0},
      {"type BACKUP", {{"key_type", "BACKUP"}}, "2", {6, 5}, 6},
      {"lower bound", {{"key_time_lower_bound", "500"}}, "10", {6, 5}, 2},
      {"upper bound", {{"key_time_upper_bound", "200"}}, "10", {2, 1}, 2},
      {"both bounds",
       {{"key_time_lower_bound", "200"}, {"key_time_upper_bound", "400"}},
       "10",
       {4, 3, 2},
       3},
      {"crossed bounds",
       {{"key_time_lower_bound", "400"}, {"key_time_upper_bound", "200"}},
       "10",
       {},
       0},
      {"bound not a number", {{"key_time_upper_bound", "soon"}}, "10", Range_Down(6, 1), 6},
      {"limit 0", {{"key_word", "job"}}, "0", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Params params = {{"act", "find_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", c.limit}};
    params.insert(params.end(), c.keys.begin(), c.keys.end());
    CgiAnswer answer = Request(params);
    ASSERT_TRUE(answer.success()) << answer.body;
    EXPECT_EQ(Listed_Ids(answer), c.ids);
    EXPECT_EQ(Total(answer), c.total);
  }
  // Type, word and paging together: "job" occurs in rows 3, 2 and 1, but row 3 is "Alibaba". Of
  // the remaining 2 and 1, start 1 skips row 2. The total of 2 counts both matches, not the one
  // row shown.
  CgiAnswer typed = Request({{"act", "find_log"},
                             {"task_type", "BackBlaze"},
                             {"start", "1"},
                             {"limit", "1"},
                             {"key_word", "job"}});
  ASSERT_TRUE(typed.success()) << typed.body;
  EXPECT_EQ(Listed_Ids(typed), (std::vector<int>{1}));
  EXPECT_EQ(Total(typed), 2);
}

// Clearing a single type deletes rows without renumbering the rest, so the odd rows keep IDs 5, 3
// and 1.
TEST_F(LogRequestsTest, ClearOneTypeKeepsTheOthers) {
  Put_Numbered_Rows(6);
  CgiAnswer cleared = Request({{"act", "clear_log"}, {"task_type", "BackBlaze"}});
  ASSERT_TRUE(cleared.success()) << cleared.body;
  EXPECT_EQ(cleared.body, "{ \"success\": true }\n");
  CgiAnswer listed =
      Request({{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "10"}});
  EXPECT_EQ(Listed_Ids(listed), (std::vector<int>{5, 3, 1}));
  EXPECT_EQ(Total(listed), 3);
  // A preset decides the type of the clear.
  ASSERT_TRUE(Request({{"act", "clear_log"}, {"task_type", "BackBlaze"}}, "Alibaba").success());
  listed = Request({{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "10"}});
  // Only "Alibaba" rows were left. Had the request's "BackBlaze" been used, nothing would have
  // been deleted and the total would still be 3.
  EXPECT_EQ(Total(listed), 0);
}

// Covers a clear with no database yet and a clear of a filled one with a stray journal beside it.
TEST_F(LogRequestsTest, ClearAllStartsAFreshFileNumberedFromOne) {
  // Nothing to remove yet: the log is already clear and the file is made.
  CgiAnswer first = Request({{"act", "clear_log"}, {"task_type", "All"}});
  EXPECT_EQ(first.body, "{ \"success\": true }\n");
  EXPECT_TRUE(std::filesystem::exists(Database_Path()));

  Put_Numbered_Rows(4);
  // The content is plain text, not a journal SQLite could play back. The clear has to succeed in
  // spite of it, and the file must not stay behind beside the log.
  Spit(Database_Path() + "-journal", "stale journal of a crashed writer");
  CgiAnswer cleared = Request({{"act", "clear_log"}, {"task_type", "All"}});
  EXPECT_EQ(cleared.body, "{ \"success\": true }\n");
  EXPECT_FALSE(std::filesystem::exists(Database_Path() + "-journal"));
  ASSERT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t", "SUCCESS", "UPLOAD", "BACKUP", "after"),
            EventRowStep::kDone);
  CgiAnswer listed =
      Request({{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "10"}});
  // Four rows existed before the clear. ID 1 shows that the numbering was started over; carried
  // on, it would have given 5.
  EXPECT_EQ(Listed_Ids(listed), (std::vector<int>{1}));
  EXPECT_EQ(Total(listed), 1);
}

// Both files make the clear take its second path: the log cannot be emptied in place, is judged
// unusable, and is removed and created again.
TEST_F(LogRequestsTest, ClearAllRemakesAFileThatCannotServeAsTheLog) {
  const Params clear_all = {{"act", "clear_log"}, {"task_type", "All"}};
  const Params list = {{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "5"}};
  for (const char* what : {"not a database", "a foreign table"}) {
    SCOPED_TRACE(what);
    // On the second round this takes away the log that the first round remade. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(Database_Path());
    if (std::string(what) == "not a database") {
      Spit(Database_Path(), std::string(4096, 'x'));
    } else {
      ScopedSqlite db;
      ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
      // The table has the log's name but a single column `x`, so a step that only looks for the
      // name finds it, while statements on the log's columns fail.
      ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE sky_ferry_sql_database(x TEXT);", nullptr,
                             nullptr, nullptr),
                SQLITE_OK);
    }
    EXPECT_EQ(Request(clear_all).body, "{ \"success\": true }\n");
    // Putting a row in and listing it shows that the new file works as a log; the success answer
    // alone would not prove that.
    Put_Numbered_Rows(1);
    CgiAnswer listed = Request(list);
    EXPECT_EQ(Listed_Ids(listed), (std::vector<int>{1})) << listed.body;
  }
}

// A clear of the whole log that cannot get SQLite's write lock within the
// busy time-out answers its failure and removes nothing: the live file, and
// the row another process was committing, stay.
TEST_F(LogRequestsTest, ClearAllOfALockedLogFailsAndKeepsTheFile) {
  Put_Numbered_Rows(2);
  struct stat before {};
  ASSERT_EQ(stat(Database_Path().c_str(), &before), 0);
  ScopedSqlite writer;
  ASSERT_EQ(SFY_Sql_Open_Datebase(writer.out()), 0);
  // BEGIN IMMEDIATE takes the write lock at once rather than at the first write. The row put in
  // next is number 3 and stays uncommitted while the clear runs.
  ASSERT_EQ(sqlite3_exec(writer.get(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(Put_Log_Row(writer.get(), "Alibaba", "SUCCESS", 5, "UPLOAD", "BACKUP", "held"),
            SQLITE_DONE);

  // The busy time-out is shortened to 200 ms for the clearing request.
  CgiAnswer cleared = [&] {
    // The lambda limits the life of this setting to the one request, so the listing further down
    // runs without it.
    ScopedEnv short_wait(kTestBusyTimeoutVar, "200");
    return Request({{"act", "clear_log"}, {"task_type", "All"}});
  }();
  ASSERT_TRUE(cleared.json) << cleared.body;
  // A 5052 error on the delete, not a 5623 one: a locked log is still a usable log, so the handler
  // stops before the removal.
  EXPECT_EQ(cleared.error_code(), 5052);
  EXPECT_EQ(cleared.error_msg(), "SFY_Sql_Log_Delete_All_Data error.");

  ASSERT_EQ(sqlite3_exec(writer.get(), "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  struct stat after {};
  ASSERT_EQ(stat(Database_Path().c_str(), &after), 0);
  // The inode number tells a kept file from a new one under the same name. `writer` still has the
  // old file open, so its number cannot have been given to another file.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was made anew";
  CgiAnswer listed =
      Request({{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "5"}});
  // ID 3 is the row that was waiting for its commit; it and the two older rows are all there.
  EXPECT_EQ(Listed_Ids(listed), (std::vector<int>{3, 2, 1})) << listed.body;
}

// Clearing the whole log while other requests list and clear it: every
// request of every process succeeds.
TEST_F(LogRequestsTest, ClearAllBesideOtherRequestsFailsNoOne) {
  // Six processes send ten requests each, sixty in all, with four of the six clearing. Only
  // success is checked, since the rows any one request sees depend on timing.
  Put_Numbered_Rows(3);
  const Params requests[] = {
      {{"act", "clear_log"}, {"task_type", "All"}},
      {{"act", "clear_log"}, {"task_type", "All"}},
      {{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "5"}},
      {{"act", "find_log"},
       {"task_type", "All"},
       {"start", "0"},
       {"limit", "5"},
       {"key_word", "row"}},
      {{"act", "clear_log"}, {"task_type", "BackBlaze"}},
      {{"act", "clear_log"}, {"task_type", "Alibaba"}},
  };
  std::vector<pid_t> children;
  for (const Params& params : requests) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The parent records the child and goes on to start the next, so all of them run side by side;
    // only the child gets past this block.
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    int failures = 0;
    for (int i = 0; i < 10; ++i) {
      // A failed expectation inside a child would not reach the parent's test result, so failures
      // are counted and passed on through the exit status.
      if (!Request(params).success()) ++failures;
    }
    // _exit ends the child without running destructors or exit handlers. The child has a copy of
    // the fixture, and a normal return would carry on with the test and tear down the sandbox the
    // others still use.
    _exit(failures == 0 ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED comes first because the exit status means something only for a normal exit; a
    // child killed by a signal also counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
}

// Puts three kinds of broken database in place, one after the other, and checks that each request
// reports the step that failed. The code tells them apart: 5623 for opening the file or preparing
// the table, 5052 for a query on an opened log.
TEST_F(LogRequestsTest, DatabaseFailuresAnswerOnce) {
  const Params list = {{"act", "list_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "1"}};
  const Params find = {{"act", "find_log"}, {"task_type", "All"}, {"start", "0"}, {"limit", "1"}};
  const Params clear_type = {{"act", "clear_log"}, {"task_type", "Alibaba"}};
  const Params clear_all = {{"act", "clear_log"}, {"task_type", "All"}};
  struct Case {
    const char* what;
    const Params* params;
    int code;
    const char* message;
  };

  // Not a database at all: the table step fails.
  Spit(Database_Path(), std::string(4096, 'x'));
  // "clear all" is left out here and for the foreign table because it would succeed: it replaces
  // such a file with a fresh log, and the cases after it would find nothing broken.
  const Case garbage[] = {
      {"list", &list, 5623, "SFY_Sql_Log_Create_Table error."},
      {"find", &find, 5623, "SFY_Sql_Log_Create_Table error."},
      {"clear type", &clear_type, 5623, "SFY_Sql_Log_Create_Table error."},
  };
  // A table of that name whose columns are not the log's: the queries fail.
  const Case foreign[] = {
      {"list", &list, 5052, "SFY_Sql_Log_Get_All_Data error."},
      {"find", &find, 5052, "SFY_Sql_Log_Get_All_Data error."},
      {"clear type", &clear_type, 5052, "SFY_Sql_Log_Delete_All_Data error."},
  };
  // A folder where the file belongs: it can be neither opened nor removed.
  const Case folder[] = {
      {"list", &list, 5623, "SFY_Sql_Open_Datebase error."},
      {"clear all", &clear_all, 5623, "SFY_Sql_Open_Datebase error."},
  };
  // `cases` is a generic parameter because the three arrays differ in length. Taken by reference,
  // each keeps its array type and can be used in the range loop.
  auto run = [&](const char* setting, const auto& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(setting) + ": " + c.what);
      CgiAnswer answer = Request(*c.params);
      // An answer holding two responses in a row would not parse as one JSON text, so this also
      // catches a handler that prints a second error after the first.
      ASSERT_TRUE(answer.json) << "one JSON text: " << answer.body;
      EXPECT_EQ(answer.error_code(), c.code);
      EXPECT_EQ(answer.error_msg(), c.message);
    }
  };
  run("garbage file", garbage);

  std::filesystem::remove(Database_Path());
  {
    // The inner block closes this connection before the requests start, and before the file is
    // removed for the next setting.
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    ASSERT_EQ(sqlite3_exec(db.get(), "CREATE TABLE sky_ferry_sql_database(x TEXT);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  run("foreign table", foreign);

  std::filesystem::remove(Database_Path());
  // The database path itself becomes a folder, with another one inside. "clear all" fails to open
  // it and turns to removing the file, but Remove_Log_File returns false for a folder, so the
  // answer is again the 5623 open error.
  std::filesystem::create_directories(Database_Path() + "/inside");
  run("folder", folder);
}

}  // namespace

namespace {

// A task ID must match as a whole. As "ab" begins with "a", a prefix match for "a" would return
// all nine rows instead of three.
TEST_F(LogRequestsTest, FindWithATaskIdKeepsThatTasksRowsOnly) {
  {
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    ASSERT_EQ(SFY_Sql_Log_Create_Table(db.get()), 0);
    // Rows 1..9: task "a" on 1, 4, 7, task "ab" (whose id starts with a's) elsewhere.
    for (int i = 1; i <= 9; ++i) {
      // i % 3 == 1 holds for 1, 4 and 7, so task "a" owns three rows and "ab" six. Row 7 is the
      // only one marked "FAIL", which lets one case combine task and status.
      ASSERT_EQ(SFY_Sql_Log_Insert_Data(db.get(), "BackBlaze", i % 3 == 1 ? "a" : "ab",
                                        i == 7 ? "FAIL" : "SUCCESS", "UPLOAD", "BACKUP",
                                        ("row " + std::to_string(i)).c_str()),
                0);
    }
  }
  struct Case {
    const char* what;
    Params keys;
    std::vector<int> ids;
    int total;
  };
  // On the second page, start 2 skips rows 7 and 4 and leaves row 1, while the total stays 3. An
  // empty ID goes through the ordinary search, as if the key were absent, and finds all nine rows.
  const Case cases[] = {
      {"task a", {{"key_task_id", "a"}}, {7, 4, 1}, 3},
      {"task a, failed", {{"key_task_id", "a"}, {"key_status", "FAIL"}}, {7}, 1},
      {"task a, second page", {{"key_task_id", "a"}, {"start", "2"}}, {1}, 3},
      {"unknown task", {{"key_task_id", "zz"}}, {}, 0},
      {"empty: every row", {{"key_task_id", ""}}, Range_Down(9, 1), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Params params = {{"act", "find_log"}, {"task_type", "All"}, {"limit", "10"}};
    bool has_start = false;
    // A case may bring its own "start". The default of 0 is added only when it does not, so the
    // request never carries the parameter twice.
    for (const auto& key : c.keys) has_start = has_start || key.first == "start";
    if (!has_start) params.emplace_back("start", "0");
    params.insert(params.end(), c.keys.begin(), c.keys.end());
    CgiAnswer answer = Request(params);
    ASSERT_TRUE(answer.success()) << answer.body;
    EXPECT_EQ(Listed_Ids(answer), c.ids);
    EXPECT_EQ(Total(answer), c.total);
  }
}

}  // namespace
