/*
 * Exercises the event log's SQLite layer through its public calls: creating the table, inserting,
 * listing, searching, counting, deleting and clearing. Fixture tests share one open connection
 * inside a fresh sandbox. They mostly plant rows with fixed timestamps and then compare the IDs
 * that a call returns, newest first, with lists worked out by hand. Plain tests cover the row
 * callback, the filter tokens and the key word escaping without opening a database. The last
 * groups fork processes that work on one log file at the same time, and check the permission bits
 * of the file and its journal.
 */
#include "eventlog/log_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "testsupport/log_rows_for_tests.h"
#include "testsupport/sandbox.h"

namespace {

// A fresh sandbox with an open database whose table exists.
class LogDatabaseTest : public ::testing::Test {
 protected:
  // The connection has to be open before the table step can use it. A fatal failure here makes the
  // test framework skip the test body, so the tests can rely on a usable table.
  void SetUp() override {
    ASSERT_EQ(SFY_Sql_Open_Datebase(db_.out()), 0);
    ASSERT_EQ(SFY_Sql_Log_Create_Table(db_.get()), 0);
  }

  // Takes the timestamp from the caller instead of the clock, which lets tests predict time
  // filters exactly. The assertion inside ends this helper and not the calling test, so a failed
  // insert is reported but the test runs on.
  void Put_Row(const char* type, const char* status, int timestamp, const char* event,
               const char* log_type, const char* name) {
    ASSERT_EQ(Put_Log_Row(db_.get(), type, status, timestamp, event, log_type, name), SQLITE_DONE);
  }

  // In a fresh table the row's ID equals i, so tests can name rows by number. Even numbers go to
  // BackBlaze and odd ones to Alibaba: a count of 7 gives BackBlaze 2, 4, 6 and Alibaba 1, 3, 5,
  // 7. Timestamps start at 1001 and rise by one.
  void Put_Numbered_Rows(int count) {
    for (int i = 1; i <= count; ++i) {
      Put_Row(i % 2 == 0 ? "BackBlaze" : "Alibaba", "SUCCESS", 1000 + i, "UPLOAD", "BACKUP",
              ("row " + std::to_string(i)).c_str());
    }
  }

  // The "ID" members of a JSON list, in list order.
  static std::vector<int> Ids(json_object* list) {
    std::vector<int> ids;
    for (size_t i = 0; i < Json_Array_Size(list); ++i) {
      // Row IDs start at 1, so -1 cannot be mistaken for one. An entry is pushed whatever the read
      // reports, which keeps the result as long as the list and lets one comparison check both the
      // length and the order.
      int id = -1;
      Json_Get_Int(Json_Array_Get(list, i), "ID", &id);
      ids.push_back(id);
    }
    return ids;
  }

  // Both ends are included: Range_Down(25, 16) holds ten numbers and Range_Down(5, 1) holds five.
  // A high below low gives an empty vector.
  static std::vector<int> Range_Down(int high, int low) {
    std::vector<int> ids;
    for (int i = high; i >= low; --i) ids.push_back(i);
    return ids;
  }

  // Declared before the connection because members are destroyed in reverse order: db_ goes first,
  // while the sandbox that holds its file still exists.
  Sandbox sandbox_;
  ScopedSqlite db_;
};

// Runs the table step again on the same connection and then on a second one while the first is
// still open, since callers run it on a log that may already have its table. The column check
// afterwards shows that the repeats left the layout as expected.
TEST_F(LogDatabaseTest, TableStepIsRepeatableAndKeepsTheStoredColumns) {
  EXPECT_EQ(SFY_Sql_Log_Create_Table(db_.get()), 0) << "second table step";
  ScopedSqlite other;
  ASSERT_EQ(SFY_Sql_Open_Datebase(other.out()), 0);
  EXPECT_EQ(SFY_Sql_Log_Create_Table(other.get()), 0) << "table step of another connection";
  EXPECT_TRUE(std::filesystem::exists(sandbox_.Path(kEventDatabasePath)));

  struct Column {
    std::string name, type;
    int not_null, pk;
  };
  const std::vector<Column> expected = {
      {"ID", "INTEGER", 0, 1},
      {"task_type", "TEXT", 1, 0},
      {"task_id", "TEXT", 1, 0},
      {"status_of_log", "TEXT", 1, 0},
      {"timestamp_of_log", "INTEGER", 1, 0},
      {"event_of_log", "TEXT", 1, 0},
      {"type_of_log", "TEXT", 1, 0},
      {"name_of_log", "TEXT", 1, 0},
  };
  ScopedSqliteStmt stmt;
  ASSERT_EQ(sqlite3_prepare_v2(db_.get(), "PRAGMA table_info(sky_ferry_sql_database);", -1,
                               stmt.out(), nullptr),
            SQLITE_OK);
  size_t i = 0;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    // Guards the indexing below: a table with more columns than expected stops here instead of
    // reading past the vector. Too few columns are caught by the count comparison after the loop.
    ASSERT_LT(i, expected.size());
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1)), expected[i].name);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 2)), expected[i].type);
    EXPECT_EQ(sqlite3_column_int(stmt.get(), 3), expected[i].not_null);
    EXPECT_EQ(sqlite3_column_int(stmt.get(), 5), expected[i].pk);
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  // AUTOINCREMENT keeps its bookkeeping table.
  EXPECT_EQ(sqlite3_exec(db_.get(), "SELECT * FROM sqlite_sequence;", nullptr, nullptr, nullptr),
            SQLITE_OK);
}

TEST_F(LogDatabaseTest, TableStepFailsOnAFileThatIsNotADatabase) {
  // Lets go of the fixture's connection before its file is overwritten, so that no open handle
  // still refers to the old contents.
  db_.reset(nullptr);
  Spit(sandbox_.Path(kEventDatabasePath), std::string(4096, 'x'));
  ScopedSqlite db;
  // Opening still succeeds because SQLite does not read the file header until a statement needs
  // it. The 4096 bytes of 'x' are therefore noticed by the table step, which is where callers have
  // to expect this error.
  ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
  EXPECT_EQ(SFY_Sql_Log_Create_Table(db.get()), kSqlGeneralError);
  EXPECT_EQ(SFY_Sql_Log_Create_Table(nullptr), kSqlGeneralError);
}

TEST_F(LogDatabaseTest, InsertStoresEveryTextUnchangedWithTheClockTime) {
  // Each text would come back changed, or break the statement, if it were pasted into SQL or JSON
  // carelessly: an apostrophe, LIKE wildcards, a closing quote followed by a second statement,
  // double quotes and backslashes, and the empty string.
  const std::vector<std::string> names = {"[BackBlaze] it's 100% done_ok.",
                                          "'); DELETE FROM sky_ferry_sql_database; --",
                                          "quote \" back\\slash /[(x)]", ""};
  // The insert takes its time from the clock, so the exact value is unknown. Reading the clock
  // before and after gives a range that holds even when the second changes during the loop.
  const int before = static_cast<int>(time(nullptr));
  for (const std::string& name : names) {
    ASSERT_EQ(SFY_Sql_Log_Insert_Data(db_.get(), "BackBlaze", "id-1", "SUCCESS", "UPLOAD", "BACKUP",
                                      name.c_str()),
              0)
        << name;
  }
  const int after = static_cast<int>(time(nullptr));
  ScopedJson list(Json_New_Array());
  ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), list.get(), "All", 0, 10), 0);
  ASSERT_EQ(Json_Array_Size(list.get()), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // The list is newest first while names is in insertion order, so the index is mirrored. With
    // four names, names[0] sits at list position 3 and has ID 1, and names[3] sits at position 0
    // with ID 4.
    json_object* row = Json_Array_Get(list.get(), names.size() - 1 - i);
    SCOPED_TRACE(names[i]);
    const char* text = nullptr;
    ASSERT_EQ(Json_Get_String(row, "name_of_log", &text), 0);
    EXPECT_EQ(text, names[i]);
    int id = 0, stamp = 0;
    ASSERT_EQ(Json_Get_Int(row, "ID", &id), 0);
    EXPECT_EQ(id, static_cast<int>(i) + 1);
    ASSERT_EQ(Json_Get_Int(row, "timestamp_of_log", &stamp), 0);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
  // The row's JSON form: two numbers, six strings, nothing else.
  json_object* row = Json_Array_Get(list.get(), 0);
  // The exact member count catches additions that the checks by name below would miss. The type
  // checks matter because a number stored as a string could still print the same digits.
  EXPECT_EQ(json_object_object_length(row), 8);
  EXPECT_TRUE(json_object_is_type(Json_Get_Member(row, "ID"), json_type_int));
  EXPECT_TRUE(json_object_is_type(Json_Get_Member(row, "timestamp_of_log"), json_type_int));
  // Position 0 holds the row inserted last, which is why the expected name is the empty string. An
  // empty text must still appear as a member and not be left out.
  const std::pair<const char*, const char*> texts[] = {
      {"task_type", "BackBlaze"}, {"task_id", "id-1"},       {"status_of_log", "SUCCESS"},
      {"event_of_log", "UPLOAD"}, {"type_of_log", "BACKUP"}, {"name_of_log", ""}};
  for (const auto& [member, value] : texts) {
    const char* got = nullptr;
    ASSERT_EQ(Json_Get_String(row, member, &got), 0) << member;
    EXPECT_STREQ(got, value) << member;
  }
}

TEST_F(LogDatabaseTest, InsertWithAnAbsentArgumentWritesNothing) {
  const char* v = "x";
  struct Case {
    const char* what;
    sqlite3* db;
    // In the order of the insert call's parameters after the handle: cloud type, task id, status,
    // event, type, name.
    const char* texts[6];
  };
  const Case cases[] = {
      {"handle", nullptr, {v, v, v, v, v, v}},
      {"cloud type", db_.get(), {nullptr, v, v, v, v, v}},
      {"task id", db_.get(), {v, nullptr, v, v, v, v}},
      {"status", db_.get(), {v, v, nullptr, v, v, v}},
      {"event", db_.get(), {v, v, v, nullptr, v, v}},
      {"type", db_.get(), {v, v, v, v, nullptr, v}},
      {"name", db_.get(), {v, v, v, v, v, nullptr}},
  };
  // One argument is null in each round and the others are valid, so a failure points at the check
  // for that argument. The null handle is tried with complete texts for the same reason.
  for (const Case& c : cases) {
    EXPECT_EQ(SFY_Sql_Log_Insert_Data(c.db, c.texts[0], c.texts[1], c.texts[2], c.texts[3],
                                      c.texts[4], c.texts[5]),
              -1)
        << "absent " << c.what;
  }
  // Counting after all the rounds shows that none of the refused calls left a row behind.
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 0);
}

TEST_F(LogDatabaseTest, InsertFailsWithoutTheLockAndWritesNothing) {
  // A lock file that cannot be opened stands for a lock that cannot be taken
  // (waiting out the real 15 s time-out would make the test slow).
  std::filesystem::create_directories(Rooted(kLockSqlDb) + "/blocker");
  // Creating a directory below the lock path turns the lock path itself into a directory, which
  // cannot be opened as a writable file. The fixture's table was made beforehand, so this failure
  // belongs to the insert alone. The blocker can be created only while no regular file exists at
  // the lock path, because create_directories throws otherwise.
  EXPECT_EQ(
      SFY_Sql_Log_Insert_Data(db_.get(), "BackBlaze", "t", "SUCCESS", "UPLOAD", "BACKUP", "n"),
      kSqlGeneralError);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 0);
}

TEST_F(LogDatabaseTest, ListingPagesNewestFirst) {
  Put_Numbered_Rows(25);  // even IDs BackBlaze, odd IDs Alibaba
  struct Case {
    const char* type;
    int start, limit;
    std::vector<int> ids;
  };
  // Start counts rows of the selected type, not IDs. "All" from 20 skips IDs 25 to 6 and leaves 5
  // to 1. BackBlaze has the twelve even IDs, so from 10 just 4 and 2 remain. Alibaba has thirteen
  // odd IDs, so from 12 just 1 remains. A start past the end, a limit of 0 and a known type
  // without rows are successes with an empty list.
  const Case cases[] = {
      {"All", 0, 10, Range_Down(25, 16)},
      {"All", 20, 10, Range_Down(5, 1)},
      {"All", 30, 10, {}},
      {"All", 0, 0, {}},
      {"All", 24, 1, {1}},
      {"BackBlaze", 0, 3, {24, 22, 20}},
      {"BackBlaze", 10, 5, {4, 2}},
      {"Alibaba", 12, 5, {1}},
      {"JDcloud", 0, 10, {}},
  };
  for (const Case& c : cases) {
    ScopedJson list(Json_New_Array());
    EXPECT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), list.get(), c.type, c.start, c.limit), 0);
    EXPECT_EQ(Ids(list.get()), c.ids) << c.type << " start " << c.start << " limit " << c.limit;
  }
}

// A selector has to match a known name exactly, including case and spaces. An unknown one is an
// error, unlike a known type that has no rows, which succeeds with an empty list.
TEST_F(LogDatabaseTest, UnknownSelectorsRunNoQuery) {
  Put_Numbered_Rows(3);
  const char* selectors[] = {"all", "ALL", "backblaze", "", " BackBlaze", "Amazon S3", nullptr};
  for (const char* selector : selectors) {
    SCOPED_TRACE(selector == nullptr ? "(absent)" : selector);
    // Both the list call and the find call get this same array, so the size check at the end of
    // the round covers the two of them.
    ScopedJson list(Json_New_Array());
    EXPECT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), list.get(), selector, 0, 10), kSqlGeneralError);
    EXPECT_EQ(SFY_Sql_Log_Find_Data(db_.get(), list.get(), selector, 0, 10, nullptr, nullptr,
                                    nullptr, nullptr, 0, 0),
              kSqlGeneralError);
    EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Find(db_.get(), selector, nullptr, nullptr, nullptr,
                                                   nullptr, 0, 0),
              -1);
    EXPECT_EQ(Json_Array_Size(list.get()), 0u);
  }
  // "Amazon_S3" is accepted here while "Amazon S3" is refused above. A new cloud type has to be
  // added to this list to be covered.
  const char* known[] = {
      "All",         "BackBlaze", "MicrosoftAzure",        "Alibaba",   "JDcloud",
      "Baidu_Cloud", "IBM_Cloud", "Rackspace_Cloud_Files", "Amazon_S3", "Google_Cloud_Storage"};
  for (const char* selector : known) {
    const char* matched = SFY_Sql_Match_Task_Type(selector);
    ASSERT_NE(matched, nullptr) << selector;
    EXPECT_STREQ(matched, selector);
  }
}

// Of seven rows the even numbers 2, 4 and 6 are BackBlaze and the other four Alibaba. A null
// handle gives 0 from this count, whereas the find count reports an unknown selector as -1.
TEST_F(LogDatabaseTest, CountsFollowTheTaskType) {
  Put_Numbered_Rows(7);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 7);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "BackBlaze"), 3);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "Alibaba"), 4);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "Amazon_S3"), 0);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(nullptr, "All"), 0);
}

// Rows of the search fixture, ID = position + 1.
struct FixtureRow {
  const char* type;
  const char* status;
  // Spaced 100 apart so that a bound can fall exactly on a row, as 600 does on row 6, or between
  // two rows, as 150 does.
  int timestamp;
  const char* event;
  const char* log_type;
  const char* name;
};
// The names are near misses of one another. Rows 2, 3 and 4 contain "50%_x", "50%x" and "50a_x",
// which differ just in the characters that LIKE treats as wildcards. Row 4 has an empty event, so
// neither UPLOAD nor DOWNLOAD selects it. Rows 5 and 7 have no letter "a", which the search for
// "a" depends on. Changing a name or inserting a row shifts the expected IDs below.
const FixtureRow kSearchRows[] = {
    /* 1 */ {"BackBlaze", "SUCCESS", 100, "UPLOAD", "BACKUP", "[BackBlaze] A was created."},
    /* 2 */ {"BackBlaze", "FAIL", 200, "DOWNLOAD", "BACKUP", "[BackBlaze] job 50%_x failed"},
    /* 3 */ {"Alibaba", "BACKUPING", 300, "UPLOAD", "BACKUP", "[Alibaba] job 50%x started."},
    /* 4 */ {"Alibaba", "ABORT", 400, "", "BACKUP", "[Alibaba] job 50a_x was suspended."},
    /* 5 */ {"MicrosoftAzure", "SUCCESS", 500, "DOWNLOAD", "BACKUP", "it's done / now"},
    /* 6 */ {"MicrosoftAzure", "FAIL", 600, "UPLOAD", "BACKUP", "its [bracket] (paren)"},
    /* 7 */ {"BackBlaze", "SUCCESS", 700, "UPLOAD", "BACKUP", "simple text only"},
    /* 8 */ {"JDcloud", "SUCCESS", 800, "UPLOAD", "BACKUP", "Xy tick ' alone"},
};

// Runs each set of keys through the search and through the matching count, because a pager needs
// both to apply the same conditions. Null keys and zero bounds switch a filter off.
TEST_F(LogDatabaseTest, FindAppliesEveryKeyAndCountsTheSameRows) {
  for (const FixtureRow& r : kSearchRows) {
    Put_Row(r.type, r.status, r.timestamp, r.event, r.log_type, r.name);
  }
  struct Case {
    const char* what;
    const char* type;
    const char* status;
    const char* event;
    const char* log_type;
    const char* word;
    // Upper comes before lower, as in the calls. Zero means no bound; otherwise both ends are
    // inclusive, so upper 500 with lower 200 selects rows 5 to 2. Upper 200 with lower 500 is not
    // swapped and selects nothing.
    int upper, lower;
    std::vector<int> ids;
  };
  // Expected wherever a key filters nothing: null, "ALL", an empty word, or a value that is not
  // recognised, such as "success" in lower case. REDUCTION is recognised and no row has it, so
  // that case expects an empty list instead.
  const std::vector<int> all = Range_Down(8, 1);
  // The word cases separate literal text from patterns. As a raw LIKE pattern "50%_" would match
  // rows 2, 3 and 4; taken literally it matches row 2 alone. "[b" finds row 6 by "[bracket]" and
  // rows 1 and 2 by "[BackBlaze]", so case is ignored. In the combined case rows 1 and 7 pass the
  // type, status and event, and the word "a" drops row 7. Raising the lower bound from 50 to 150
  // then drops row 1, whose timestamp is 100.
  const Case cases[] = {
      {"no keys", "All", nullptr, nullptr, nullptr, nullptr, 0, 0, all},
      {"type only", "BackBlaze", nullptr, nullptr, nullptr, nullptr, 0, 0, {7, 2, 1}},
      {"status ALL", "All", "ALL", nullptr, nullptr, nullptr, 0, 0, all},
      {"status lower case is no filter", "All", "success", nullptr, nullptr, nullptr, 0, 0, all},
      {"status unknown", "All", "DONE", nullptr, nullptr, nullptr, 0, 0, all},
      {"status SUCCESS", "All", "SUCCESS", nullptr, nullptr, nullptr, 0, 0, {8, 7, 5, 1}},
      {"status FAIL", "All", "FAIL", nullptr, nullptr, nullptr, 0, 0, {6, 2}},
      {"status BACKUPING", "All", "BACKUPING", nullptr, nullptr, nullptr, 0, 0, {3}},
      {"status ABORT", "All", "ABORT", nullptr, nullptr, nullptr, 0, 0, {4}},
      {"event ALL", "All", nullptr, "ALL", nullptr, nullptr, 0, 0, all},
      {"event unknown", "All", nullptr, "upload", nullptr, nullptr, 0, 0, all},
      {"event UPLOAD", "All", nullptr, "UPLOAD", nullptr, nullptr, 0, 0, {8, 7, 6, 3, 1}},
      {"event DOWNLOAD", "All", nullptr, "DOWNLOAD", nullptr, nullptr, 0, 0, {5, 2}},
      {"type ALL", "All", nullptr, nullptr, "ALL", nullptr, 0, 0, all},
      {"type BACKUP", "All", nullptr, nullptr, "BACKUP", nullptr, 0, 0, all},
      {"type REDUCTION", "All", nullptr, nullptr, "REDUCTION", nullptr, 0, 0, {}},
      {"type unknown", "All", nullptr, nullptr, "backup", nullptr, 0, 0, all},
      {"word 50%_", "All", nullptr, nullptr, nullptr, "50%_", 0, 0, {2}},
      {"word 50%", "All", nullptr, nullptr, nullptr, "50%", 0, 0, {3, 2}},
      {"word _", "All", nullptr, nullptr, nullptr, "_", 0, 0, {4, 2}},
      {"word a (any case)", "All", nullptr, nullptr, nullptr, "a", 0, 0, {8, 6, 4, 3, 2, 1}},
      {"word apostrophe", "All", nullptr, nullptr, nullptr, "'", 0, 0, {8, 5}},
      {"word it's", "All", nullptr, nullptr, nullptr, "it's", 0, 0, {5}},
      {"word slash", "All", nullptr, nullptr, nullptr, "/", 0, 0, {5}},
      {"word [", "All", nullptr, nullptr, nullptr, "[b", 0, 0, {6, 2, 1}},
      {"word (", "All", nullptr, nullptr, nullptr, "(paren)", 0, 0, {6}},
      {"word ]", "All", nullptr, nullptr, nullptr, "t]", 0, 0, {6}},
      {"empty word", "All", nullptr, nullptr, nullptr, "", 0, 0, all},
      {"word nowhere", "All", nullptr, nullptr, nullptr, "zzz", 0, 0, {}},
      {"lower bound only", "All", nullptr, nullptr, nullptr, nullptr, 0, 600, {8, 7, 6}},
      {"upper bound only", "All", nullptr, nullptr, nullptr, nullptr, 300, 0, {3, 2, 1}},
      {"both bounds inclusive", "All", nullptr, nullptr, nullptr, nullptr, 500, 200, {5, 4, 3, 2}},
      {"equal bounds", "All", nullptr, nullptr, nullptr, nullptr, 400, 400, {4}},
      {"crossed bounds", "All", nullptr, nullptr, nullptr, nullptr, 200, 500, {}},
      {"keys combined", "BackBlaze", "SUCCESS", "UPLOAD", "BACKUP", "a", 0, 50, {1}},
      {"keys combined, bound excludes",
       "BackBlaze",
       "SUCCESS",
       "UPLOAD",
       "BACKUP",
       "a",
       0,
       150,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedJson list(Json_New_Array());
    // A limit of 100 is far above the eight rows, so the page holds every match and its length can
    // be compared with the count, which has no paging.
    EXPECT_EQ(SFY_Sql_Log_Find_Data(db_.get(), list.get(), c.type, 0, 100, c.status, c.event,
                                    c.log_type, c.word, c.upper, c.lower),
              0);
    EXPECT_EQ(Ids(list.get()), c.ids);
    EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Find(db_.get(), c.type, c.status, c.event, c.log_type,
                                                   c.word, c.upper, c.lower),
              static_cast<int>(c.ids.size()));
  }
}

// With no keys set, the search must behave exactly like the plain listing, so the two are compared
// with each other and not with fixed IDs.
TEST_F(LogDatabaseTest, FindPagesLikeTheListAndWithoutKeysEqualsIt) {
  Put_Numbered_Rows(25);
  // Covers the first page, a partial last page, a start past the end, a limit of 0 and an offset
  // that is not a multiple of the limit. For BackBlaze, with twelve rows, the start of 20 is
  // already past the end.
  const std::pair<int, int> pages[] = {{0, 10}, {20, 10}, {30, 10}, {0, 0}, {3, 4}};
  for (const char* type : {"All", "BackBlaze", "Alibaba"}) {
    for (const auto& [start, limit] : pages) {
      ScopedJson listed(Json_New_Array()), found(Json_New_Array());
      ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), listed.get(), type, start, limit), 0);
      ASSERT_EQ(SFY_Sql_Log_Find_Data(db_.get(), found.get(), type, start, limit, nullptr, nullptr,
                                      nullptr, nullptr, 0, 0),
                0);
      // Comparing the serialised text covers the values, the row order and the order of members
      // within a row all at once.
      EXPECT_STREQ(Json_To_String_Plain(listed.get()), Json_To_String_Plain(found.get()))
          << type << " start " << start << " limit " << limit;
    }
    EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Find(db_.get(), type, nullptr, nullptr, nullptr,
                                                   nullptr, 0, 0),
              SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), type))
        << type;
  }
}

TEST_F(LogDatabaseTest, DeleteRemovesOnlyOneTaskType) {
  Put_Numbered_Rows(6);
  // Becomes ID 7. Deleting BackBlaze removes 2, 4 and 6, which leaves 7, 5, 3 and 1.
  Put_Row("MicrosoftAzure", "FAIL", 5, "UPLOAD", "BACKUP", "other");
  EXPECT_EQ(SFY_Sql_Log_Delete_All_Data(db_.get(), "BackBlaze"), 0);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "BackBlaze"), 0);
  ScopedJson list(Json_New_Array());
  ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), list.get(), "All", 0, 10), 0);
  EXPECT_EQ(Ids(list.get()), (std::vector<int>{7, 5, 3, 1}));
  // Deleting zero rows counts as success, so callers need not check first whether the type has
  // rows.
  EXPECT_EQ(SFY_Sql_Log_Delete_All_Data(db_.get(), "BackBlaze"), 0) << "nothing left to delete";
  EXPECT_EQ(SFY_Sql_Log_Delete_All_Data(nullptr, "BackBlaze"), kSqlGeneralError);
  // A connection that cannot write keeps every row.
  ScopedSqlite reader;
  // Opened directly with the SQLite API to get a read-only handle. The delete then reaches the
  // database and is refused there, and the four remaining rows must survive it.
  ASSERT_EQ(sqlite3_open_v2(sandbox_.Path(kEventDatabasePath).c_str(), reader.out(),
                            SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  EXPECT_EQ(SFY_Sql_Log_Delete_All_Data(reader.get(), "Alibaba"), kSqlGeneralError);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 4);
}

TEST_F(LogDatabaseTest, ClearAllEmptiesTheFileInPlaceAndNumbersFromOne) {
  Put_Numbered_Rows(5);
  // A connection another process opened before the clear goes on working.
  ScopedSqlite other;
  ASSERT_EQ(SFY_Sql_Open_Datebase(other.out()), 0);
  // Runs while the second connection is still open. Replacing the file instead of emptying it
  // would leave that connection writing to a file that nobody else reads.
  ASSERT_EQ(SFY_Sql_Log_Clear_All(db_.get()), 0);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 0);
  // Written through the older connection and read back through the one that cleared, which proves
  // that both still use the same file. The ID restarts at 1; had the clear kept the AUTOINCREMENT
  // counter, this row would get 6.
  ASSERT_EQ(Put_Log_Row(other.get(), "Alibaba", "SUCCESS", 7, "UPLOAD", "BACKUP", "after"),
            SQLITE_DONE);
  ScopedJson list(Json_New_Array());
  ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db_.get(), list.get(), "All", 0, 10), 0);
  EXPECT_EQ(Ids(list.get()), (std::vector<int>{1}));
  EXPECT_EQ(SFY_Sql_Log_Clear_All(nullptr), kSqlGeneralError);
  // A connection that cannot write keeps every row.
  ScopedSqlite reader;
  ASSERT_EQ(sqlite3_open_v2(sandbox_.Path(kEventDatabasePath).c_str(), reader.out(),
                            SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  EXPECT_EQ(SFY_Sql_Log_Clear_All(reader.get()), kSqlGeneralError);
  // The row with ID 1 is still there after the refused clear.
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db_.get(), "All"), 1);
}

// Feeds the row callback by hand with the arrays that sqlite3_exec would pass, so values that the
// table would not hold can be tried too.
TEST(LogRowCallback, ConvertsNumbersAndIgnoresUnknownColumns) {
  const char* names[] = {"ID", "task_type", "timestamp_of_log", "extra", "name_of_log"};
  struct Case {
    const char* what;
    const char* values[5];
    const char* json;
  };
  // A value that does not fit its column is left out, and the row is still appended. "1x" is not
  // cut down to 1, "-5" is a valid number, and "99999999999" is too large for a 32-bit int, so its
  // member is missing. Null texts are left out as well, and "extra" is dropped since it is not a
  // known column.
  const Case cases[] = {
      {"all numbers",
       {"12", "Alibaba", "1700000000", "x", "n"},
       R"({"ID":12,"task_type":"Alibaba","timestamp_of_log":1700000000,"name_of_log":"n"})"},
      {"ID not a number",
       {"1x", "Alibaba", "-5", "x", "n"},
       R"({"task_type":"Alibaba","timestamp_of_log":-5,"name_of_log":"n"})"},
      {"null values", {nullptr, nullptr, "99999999999", nullptr, "n"}, R"({"name_of_log":"n"})"},
  };
  for (const Case& c : cases) {
    ScopedJson list(Json_New_Array());
    // The casts are needed because the callback has the signature that sqlite3_exec demands, with
    // non-const arrays. It must return 0 even for a row with skipped members, since any other
    // value makes sqlite3_exec stop the query.
    EXPECT_EQ(SFY_Sql_Callback_Save_Data_In_Json(list.get(), 5, const_cast<char**>(c.values),
                                                 const_cast<char**>(names)),
              0);
    ASSERT_EQ(Json_Array_Size(list.get()), 1u) << c.what;
    EXPECT_STREQ(Json_To_String_Plain(Json_Array_Get(list.get(), 0)), c.json) << c.what;
  }
}

TEST(LogConditionTokens, KnownValuesOnlyFilter) {
  struct Case {
    const char* key;
    // Null stands for no filter. That is expected for "ALL", for an absent or empty key, and for
    // near misses such as "success" or "SUCCESS " with a trailing space.
    const char* token;
  };
  const Case statuses[] = {{"SUCCESS", "SUCCESS"}, {"FAIL", "FAIL"},   {"BACKUPING", "BACKUPING"},
                           {"ABORT", "ABORT"},     {"ALL", nullptr},   {"success", nullptr},
                           {"", nullptr},          {nullptr, nullptr}, {"SUCCESS ", nullptr}};
  for (const Case& c : statuses) {
    const char* got = Get_Status_Condition_Token(c.key);
    EXPECT_STREQ(got == nullptr ? "(none)" : got, c.token == nullptr ? "(none)" : c.token)
        << "status " << (c.key == nullptr ? "(absent)" : c.key);
  }
  const Case events[] = {{"UPLOAD", "UPLOAD"},
                         {"DOWNLOAD", "DOWNLOAD"},
                         {"ALL", nullptr},
                         {"Upload", nullptr},
                         {nullptr, nullptr}};
  for (const Case& c : events) {
    // The two accepted tokens are arguments of this function, so one function can serve keys with
    // different pairs of values. The status function has its own fixed set of four.
    const char* got = Get_Condition_Token_For_Find_Log(c.key, "UPLOAD", "DOWNLOAD");
    EXPECT_STREQ(got == nullptr ? "(none)" : got, c.token == nullptr ? "(none)" : c.token)
        << "event " << (c.key == nullptr ? "(absent)" : c.key);
  }
}

// The slash serves as the LIKE escape character, so a slash in the input has to be escaped too:
// "a/b" becomes "a//b". Otherwise it would be read as escaping the character after it.
TEST(LogKeyWordEscape, PrefixesPatternCharactersAndDoublesApostrophesInLiterals) {
  struct Case {
    const char* in;
    const char* literal;
    // Differs from the literal form in apostrophes alone. A bound value is not parsed as SQL, so
    // doubling the apostrophe in "it's" would make the search look for two of them.
    const char* bound;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"50%_", "50/%/_", "50/%/_"},
      {"it's", "it''s", "it's"},
      {"a/b", "a//b", "a//b"},
      {"[x](y)", "/[x/]/(y/)", "/[x/]/(y/)"},
      {"''", "''''", "''"},
      {"", "", ""},
      {"*?\\\"", "*?\\\"", "*?\\\""},
  };
  for (const Case& c : cases) {
    // Called without a second argument, the function produces the form for a quoted SQL literal;
    // the form for a bound parameter has to be asked for.
    EXPECT_EQ(SFY_Sqlite_Escape(c.in), c.literal) << "literal of '" << c.in << "'";
    EXPECT_EQ(SFY_Sqlite_Escape(c.in, EscapeFor::kBoundParameter), c.bound)
        << "bound of '" << c.in << "'";
  }
  EXPECT_EQ(SFY_Sqlite_Escape(nullptr), "");
}

// The event row call opens the database and makes the table by itself, so this test starts from an
// empty sandbox. The file is then damaged in two ways to make it fail at an earlier step each
// time.
TEST(LogEventRow, WritesOneRowAndNamesTheFailingStep) {
  Sandbox sandbox;
  EXPECT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t1", "SUCCESS", "UPLOAD", "BACKUP",
                                     "[Alibaba] a was created."),
            EventRowStep::kDone);
  // The null status gets past opening and table creation and fails at the insert. The count of 1
  // below shows that just the first call stored a row.
  EXPECT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t1", nullptr, "UPLOAD", "BACKUP", "x"),
            EventRowStep::kInsert);
  {
    // The inner block ends the life of this connection before the file is overwritten further
    // down.
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db.get(), "Alibaba"), 1);
  }
  // Neither success nor a failed insert has a message here, so a null result must not be taken to
  // mean that the row was written.
  EXPECT_EQ(Event_Row_Step_Message(EventRowStep::kDone), nullptr);
  EXPECT_EQ(Event_Row_Step_Message(EventRowStep::kInsert), nullptr);
  EXPECT_STREQ(Event_Row_Step_Message(EventRowStep::kOpen), "SFY_Sql_Open_Datebase error.");
  EXPECT_STREQ(Event_Row_Step_Message(EventRowStep::kCreateTable),
               "SFY_Sql_Log_Create_Table error.");

  Spit(sandbox.Path(kEventDatabasePath), std::string(4096, 'x'));
  // The file can be opened but is not a database, so the failure appears at the table step.
  EXPECT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t1", "SUCCESS", "UPLOAD", "BACKUP", "x"),
            EventRowStep::kCreateTable);
  std::filesystem::remove(sandbox.Path(kEventDatabasePath));
  // A directory at the database path cannot be opened as a file, which moves the failure to the
  // open step. The damaged file has to be removed first, because create_directories throws when a
  // regular file is in the way.
  std::filesystem::create_directories(sandbox.Path(kEventDatabasePath));
  EXPECT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t1", "SUCCESS", "UPLOAD", "BACKUP", "x"),
            EventRowStep::kOpen);
}

// Several processes write, list, count and clear at once; every call must
// succeed and no written row may be lost.
TEST(LogConcurrency, ParallelWritersLoseNoRow) {
  Sandbox sandbox;
  constexpr int kWriters = 6;
  constexpr int kRowsEach = 40;
  constexpr int kReaders = 2;
  std::vector<pid_t> children;
  // Starts nine children: 0 to 5 write, 6 and 7 search and count, and 8 deletes. No database is
  // opened before the forks, because an SQLite connection must not be carried across one.
  for (int w = 0; w < kWriters + kReaders + 1; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    int failures = 0;
    if (w < kWriters) {
      for (int i = 0; i < kRowsEach; ++i) {
        char task[32];
        char name[64];
        snprintf(task, sizeof(task), "w%d", w);
        // Writer and row number together make a name that occurs once in the whole run, which the
        // final check needs to tell a lost row from a repeated one.
        snprintf(name, sizeof(name), "w%d row %d", w, i);
        if (SFY_Sql_Insert_Event_Row("BackBlaze", task, "SUCCESS", "UPLOAD", "BACKUP", name) !=
            EventRowStep::kDone) {
          ++failures;
        }
      }
    } else {
      for (int i = 0; i < 30; ++i) {
        // A new connection in each round adds the opening and the table step to the contention, as
        // separate short-lived processes would.
        ScopedSqlite db;
        if (SFY_Sql_Open_Datebase(db.out()) != 0 || SFY_Sql_Log_Create_Table(db.get()) != 0) {
          ++failures;
          continue;
        }
        ScopedJson list(Json_New_Array());
        if (w < kWriters + kReaders) {
          if (SFY_Sql_Log_Find_Data(db.get(), list.get(), "All", 0, 20, "SUCCESS", nullptr, nullptr,
                                    "row", 0, 0) != 0) {
            ++failures;
          }
          SFY_Sql_Get_Number_Of_Record_By_Find(db.get(), "All", nullptr, nullptr, nullptr, "row", 0,
                                               0);
        } else if (SFY_Sql_Log_Delete_All_Data(db.get(), "Alibaba") != 0) {
          ++failures;
        }
      }
    }
    // Ends the child without returning into the test runner, which would go on to run the
    // remaining tests in it, and without destroying its copy of the sandbox while others use the
    // directory. The failure count is reduced to 0 or 1 because an exit status keeps just eight
    // bits: 256 failures would otherwise read as success.
    _exit(failures == 0 ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Waiting in the order of creation is fine, since a child that ended earlier keeps its status
    // until it is collected.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED rules out a child killed by a signal, for which WEXITSTATUS has no meaning.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  ScopedSqlite db;
  ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
  EXPECT_EQ(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db.get(), "All"), kWriters * kRowsEach);
  ScopedJson list(Json_New_Array());
  // Six writers with 40 rows give 240. The limit of 250 leaves room for surplus rows to show up
  // instead of being cut off.
  ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db.get(), list.get(), "All", 0, kWriters * kRowsEach + 10), 0);
  std::set<std::string> names;
  for (size_t i = 0; i < Json_Array_Size(list.get()); ++i) {
    const char* name = nullptr;
    Json_Get_String(Json_Array_Get(list.get(), i), "name_of_log", &name);
    if (name != nullptr) names.insert(name);
  }
  // The row count alone would hide one lost row offset by one written twice. 240 different names
  // rule that out.
  EXPECT_EQ(names.size(), static_cast<size_t>(kWriters * kRowsEach));
}

// Clearing the whole log while other processes write, list and clear one
// type: every call of every process succeeds.
TEST(LogConcurrency, ClearAllWhileOthersWorkFailsNoOne) {
  Sandbox sandbox;
  std::vector<pid_t> children;
  // Children 0 and 1 insert, 2 and 3 list, 4 deletes one type and 5 clears everything, with 25
  // rounds apiece.
  for (int w = 0; w < 6; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    int failures = 0;
    for (int i = 0; i < 25; ++i) {
      if (w < 2) {
        if (SFY_Sql_Insert_Event_Row("BackBlaze", "t", "SUCCESS", "UPLOAD", "BACKUP", "row") !=
            EventRowStep::kDone) {
          ++failures;
        }
        // The event row call opens its own connection, so the writers skip the handle that the
        // other roles need.
        continue;
      }
      ScopedSqlite db;
      if (SFY_Sql_Open_Datebase(db.out()) != 0 || SFY_Sql_Log_Create_Table(db.get()) != 0) {
        ++failures;
        continue;
      }
      ScopedJson list(Json_New_Array());
      if (w < 4) {
        if (SFY_Sql_Log_Get_All_Data(db.get(), list.get(), "All", 0, 5) != 0) ++failures;
      } else if (w == 4) {
        if (SFY_Sql_Log_Delete_All_Data(db.get(), "Alibaba") != 0) ++failures;
      } else if (SFY_Sql_Log_Clear_All(db.get()) != 0) {
        ++failures;
      }
    }
    _exit(failures == 0 ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  ScopedSqlite db;
  ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
  // How many rows survive depends on how the processes interleaved, so no count is checked before
  // this. Clearing once more gives a known state, and the next row having ID 1 shows that the
  // numbering still restarts after the contention.
  ASSERT_EQ(SFY_Sql_Log_Clear_All(db.get()), 0);
  ASSERT_EQ(SFY_Sql_Insert_Event_Row("Alibaba", "t", "SUCCESS", "UPLOAD", "BACKUP", "last"),
            EventRowStep::kDone);
  ScopedJson list(Json_New_Array());
  ASSERT_EQ(SFY_Sql_Log_Get_All_Data(db.get(), list.get(), "All", 0, 10), 0);
  ASSERT_EQ(Json_Array_Size(list.get()), 1u);
  int id = -1;
  Json_Get_Int(Json_Array_Get(list.get(), 0), "ID", &id);
  EXPECT_EQ(id, 1);
}

// The log file and its journal are readable by their owner only.
TEST(LogFileMode, DatabaseAndJournalAreOwnerOnly) {
  Sandbox sandbox;
  const std::string path = sandbox.Path(kEventDatabasePath);
  // SQLite creates a missing database file but not its directories, so the parent has to exist
  // before the direct open below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    // A file an earlier version made with SQLite's default mode.
    ScopedSqlite old;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), old.out(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old.get(), kPlainTable, nullptr, nullptr, nullptr), SQLITE_OK);
    // Set explicitly because the mode of a new file depends on the umask of whoever runs the test.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  // Returns -1 when the file cannot be examined. That can never equal 0600, so a missing journal
  // fails the check instead of passing unnoticed. The mask drops the file type bits and keeps the
  // permissions.
  auto mode = [](const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
  };
  // The order matters: the first round has to find the 0644 file and tighten it, and the second
  // removes it to test creation. The connection of the first round is out of scope by then.
  for (const char* what : {"existing", "new"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "new") std::filesystem::remove(path);
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    ASSERT_EQ(SFY_Sql_Log_Create_Table(db.get()), 0);
    EXPECT_EQ(mode(path), 0600);
    // A write transaction holds its rollback journal beside the file.
    ASSERT_EQ(sqlite3_exec(db.get(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(Put_Log_Row(db.get(), "Alibaba", "SUCCESS", 1, "UPLOAD", "BACKUP", "r"), SQLITE_DONE);
    // Checked before the COMMIT, because ending the transaction normally removes the journal.
    EXPECT_EQ(mode(path + "-journal"), 0600);
    ASSERT_EQ(sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  }
}

}  // namespace
