// The search accelerator through the event log's operations: every answer
// stays what the table alone gives.
#include "eventlog/log_accelerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "eventlog/log_database.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "testsupport/log_rows_for_tests.h"
#include "testsupport/sandbox.h"
#include "testsupport/test_environment.h"

// The structures that keep pages, counts and searches fast must never change
// an answer.  Every listing, search and count runs on two files holding the
// same rows: one that only has the table (as an older installation leaves
// it), and the log as the programs keep it, whose structures were made on an
// existing file and then kept in step through inserts, deletes and clears.
namespace {

// Messages whose letters, pattern characters and bytes LIKE and a trigram
// index could treat differently.
const char* const kMessages[] = {
    "[BackBlaze] Backup job nightly_1 started.",
    "[Alibaba] Backup job NIGHTLY_17 finished successfully.",
    "Restore of 100% done",
    "a_b and a%b and a/b",
    "x/y//z",
    "caf\xC3\xA9 CAF\xC3\x89",  // é É
    "stra\xC3\x9F"
    "e STRASSE",     // ß
    "\xC5\xBFtart",  // long s, folds to "s" in Unicode
    "\xE2\x84\xAA"
    "elvin kelvin",              // Kelvin sign, folds to "k"
    "\xC4\xB0stanbul istanbul",  // dotted capital I
    "quote \" and 'apostrophe'",
    "[brackets] (parens)",
    "bad \xC3( bytes \xFF\xFE end",
    "emoji \xF0\x9F\x98\x80 here",
    "ab",
    "",
};

// Key words: under three characters, pattern characters, letter case,
// non-ASCII, broken UTF-8, and words found nowhere.
const char* const kKeys[] = {
    "",
    "a",
    "ab",
    "AB",
    "%",
    "_",
    "/",
    "//",
    "'",
    "\"",
    "[",
    "(",
    "a_b",
    "a%b",
    "x/y",
    "100%",
    "Backup",
    "backup job",
    "NIGHTLY_1",
    "nightly_17",
    "caf\xC3\xA9",
    "CAF\xC3\x89",
    "\xC3\xA9",
    "stra\xC3\x9F"
    "e",
    "strasse",
    "start",
    "START",
    "kelvin",
    "KELVIN",
    "\xE2\x84\xAA"
    "elvin",
    "istanbul",
    "\xC4\xB0stanbul",
    "\xC3(",
    "\xFF\xFE",
    " end",
    "\xF0\x9F\x98\x80",
    "not anywhere",
    "e s",
    "job n",
};

const char* const kTypes[] = {"BackBlaze",   "MicrosoftAzure", "Alibaba",  "JDcloud",
                              "Baidu_Cloud", "IBM_Cloud",      "Amazon_S3"};
const char* const kStatuses[] = {"SUCCESS", "FAIL", "BACKUPING", "ABORT"};

class LogStructuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string plain_path = sandbox_.root() + "/plain.db";
    ASSERT_EQ(sqlite3_open_v2(plain_path.c_str(), plain_.out(),
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(plain_.get(), kPlainTable, nullptr, nullptr, nullptr), SQLITE_OK);
    // The log starts as an older installation left it: the table alone.
    ASSERT_EQ(SFY_Sql_Open_Datebase(log_.out()), 0);
    ASSERT_EQ(sqlite3_exec(log_.get(), kPlainTable, nullptr, nullptr, nullptr), SQLITE_OK);
  }

  // The same generated rows into both files.
  void Put_Rows(int count) {
    for (sqlite3* db : {plain_.get(), log_.get()}) {
      ASSERT_EQ(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    for (int i = 0; i < count; ++i) {
      const char* type = kTypes[random_() % std::size(kTypes)];
      const char* status = kStatuses[random_() % std::size(kStatuses)];
      const int stamp = 1000 + static_cast<int>(random_() % 5000);
      const char* event = random_() % 3 == 0 ? "DOWNLOAD" : "UPLOAD";
      const char* kind = random_() % 4 == 0 ? "REDUCTION" : "BACKUP";
      const char* message = kMessages[random_() % std::size(kMessages)];
      for (sqlite3* db : {plain_.get(), log_.get()}) {
        ASSERT_EQ(Put_Log_Row(db, type, status, stamp, event, kind, message), SQLITE_DONE);
      }
    }
    for (sqlite3* db : {plain_.get(), log_.get()}) {
      ASSERT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }

  static std::string Page(sqlite3* db, const char* type, int start, int limit) {
    ScopedJson list(Json_New_Array());
    const int rc = SFY_Sql_Log_Get_All_Data(db, list.get(), type, start, limit);
    return std::to_string(rc) + " " + Json_To_String_Plain(list.get()) + " total " +
           std::to_string(SFY_Sql_Get_Number_Of_Record_By_Task_Type(db, type));
  }

  struct Search {
    const char* type;
    const char* status;
    const char* event;
    const char* kind;
    const char* key;
    int upper;
    int lower;
  };

  static std::string Found(sqlite3* db, const Search& s, int start, int limit) {
    ScopedJson list(Json_New_Array());
    const int rc = SFY_Sql_Log_Find_Data(db, list.get(), s.type, start, limit, s.status, s.event,
                                         s.kind, s.key, s.upper, s.lower);
    return std::to_string(rc) + " " + Json_To_String_Plain(list.get()) + " total " +
           std::to_string(SFY_Sql_Get_Number_Of_Record_By_Find(db, s.type, s.status, s.event,
                                                               s.kind, s.key, s.upper, s.lower));
  }

  // Every listing and search gives the same rows, order and totals on both.
  void Expect_Same_Answers(const char* stage) {
    SCOPED_TRACE(stage);
    const int total = SFY_Sql_Get_Number_Of_Record_By_Task_Type(plain_.get(), "All");
    const std::vector<const char*> types = {"All",     "BackBlaze", "MicrosoftAzure", "Alibaba",
                                            "JDcloud", "Amazon_S3", "Nothing"};
    for (const char* type : types) {
      for (int start : {0, 7, 1023, 1024, 2047, 2048, 2100, 2500, total - 3, total, total + 5}) {
        for (int limit : {0, 1, 20, 3000}) {
          ASSERT_EQ(Page(log_.get(), type, start, limit), Page(plain_.get(), type, start, limit))
              << "list " << type << " start " << start << " limit " << limit;
        }
      }
    }
    std::vector<Search> searches;
    for (const char* key : kKeys) {
      searches.push_back({"All", nullptr, nullptr, nullptr, key, 0, 0});
      searches.push_back({"Alibaba", nullptr, nullptr, nullptr, key, 0, 0});
      searches.push_back({"All", "FAIL", "ALL", nullptr, key, 0, 0});
      searches.push_back({"BackBlaze", "SUCCESS", "UPLOAD", "BACKUP", key, 4000, 2000});
    }
    searches.push_back({"All", nullptr, nullptr, nullptr, nullptr, 0, 0});
    searches.push_back({"JDcloud", "ALL", "ALL", "ALL", nullptr, 0, 0});
    searches.push_back({"All", nullptr, nullptr, nullptr, nullptr, 3000, 0});
    searches.push_back({"All", nullptr, nullptr, nullptr, nullptr, 0, 3000});
    searches.push_back({"All", nullptr, nullptr, nullptr, nullptr, 2000, 3000});
    searches.push_back({"All", "ABORT", "DOWNLOAD", "REDUCTION", nullptr, 5000, 1500});
    searches.push_back({"Amazon_S3", nullptr, nullptr, nullptr, "a", 0, 0});
    for (const Search& s : searches) {
      for (int start : {0, 3, 2048, 2100}) {
        ASSERT_EQ(Found(log_.get(), s, start, 20), Found(plain_.get(), s, start, 20))
            << "find type " << s.type << " key [" << (s.key ? s.key : "(none)") << "] status "
            << (s.status ? s.status : "-") << " bounds " << s.lower << ".." << s.upper << " start "
            << start;
      }
    }
  }

  // The next row of both files gets ID `last` + 1, as another writer that
  // sets the numbering would leave it.
  void Jump_Ids(int last) {
    const std::string sql = "UPDATE sqlite_sequence SET seq = " + std::to_string(last) +
                            " WHERE name = 'sky_ferry_sql_database';";
    for (sqlite3* db : {plain_.get(), log_.get()}) {
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }

  // Opens the log until its structures are complete (a large log takes
  // several openings).
  void Make_Complete_Structures() {
    for (int opening = 0; opening < 100 && !SFY_Sql_Log_Structures_Complete(log_.get());
         ++opening) {
      ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
    }
    ASSERT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  }

  // In both files: deletes the rows of one type, and gives the BackBlaze rows
  // below ID `below` new IDs `shift` higher (into other blocks).
  void Delete_And_Move_Rows(int below, int shift) {
    const std::string move = "UPDATE sky_ferry_sql_database SET ID = ID + " +
                             std::to_string(shift) + " WHERE ID < " + std::to_string(below) +
                             " AND task_type = 'BackBlaze';";
    for (sqlite3* db : {plain_.get(), log_.get()}) {
      ASSERT_EQ(SFY_Sql_Log_Delete_All_Data(db, "JDcloud"), 0);
      ASSERT_EQ(sqlite3_exec(db, move.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }

  // Every search gives the same rows and total on both, at each start
  // (made from the search's total) and limit.
  void Expect_Same_Pages(const std::vector<Search>& searches, std::vector<int> (*starts)(int total),
                         const std::vector<int>& limits) {
    for (const Search& s : searches) {
      const int total = SFY_Sql_Get_Number_Of_Record_By_Find(plain_.get(), s.type, s.status,
                                                             s.event, s.kind, s.key, 0, 0);
      for (int start : starts(total)) {
        for (int limit : limits) {
          ASSERT_EQ(Found(log_.get(), s, start, limit), Found(plain_.get(), s, start, limit))
              << "type " << s.type << " key [" << s.key << "] start " << start << " limit "
              << limit;
        }
      }
    }
  }

  // Key word pages at every edge of their rows give the same rows on both.
  void Expect_Same_Key_Word_Pages(const char* stage) {
    SCOPED_TRACE(stage);
    // Found in most rows, in some, in few (one type), and in none.
    Expect_Same_Pages(
        {
            {"All", nullptr, nullptr, nullptr, "a", 0, 0},
            {"All", nullptr, nullptr, nullptr, "backup", 0, 0},
            {"All", nullptr, nullptr, nullptr, "A_B", 0, 0},
            {"Alibaba", nullptr, nullptr, nullptr, "100%", 0, 0},
            {"JDcloud", nullptr, nullptr, nullptr, "caf\xC3\xA9", 0, 0},
            {"Amazon_S3", "ALL", "ALL", "ALL", "x/y", 0, 0},
            {"All", nullptr, nullptr, nullptr, "", 0, 0},
            {"All", nullptr, nullptr, nullptr, "zz-nowhere", 0, 0},
        },
        [](int total) {
          return std::vector<int>{-5,        0,          1,          total / 3, total / 2 - 1,
                                  total / 2, total - 21, total - 20, total - 1, total,
                                  total + 1};
        },
        {-1, 0, 1, 20, std::numeric_limits<int>::max()});
  }

  Sandbox sandbox_;
  ScopedSqlite plain_;
  ScopedSqlite log_;
  std::mt19937 random_{17};
};

TEST_F(LogStructuresTest, EveryAnswerStaysTheSameThroughInsertsDeletesAndClears) {
  Put_Rows(1800);
  // The structures are made on the existing file, then kept by the triggers.
  ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
  ASSERT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  ASSERT_FALSE(SFY_Sql_Log_Structures_Complete(plain_.get()));
  Put_Rows(1200);
  Expect_Same_Answers("made on an existing log, then written to");

  for (sqlite3* db : {plain_.get(), log_.get()}) {
    ASSERT_EQ(SFY_Sql_Log_Delete_All_Data(db, "Alibaba"), 0);
  }
  Put_Rows(300);
  Expect_Same_Answers("after one type was deleted");

  for (sqlite3* db : {plain_.get(), log_.get()}) ASSERT_EQ(SFY_Sql_Log_Clear_All(db), 0);
  EXPECT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(2600);
  Expect_Same_Answers("after the whole log was cleared");
}

// An older writer that knows nothing of the structures (plain SQL on the
// table) keeps them in step too, and a file whose structures are being
// filled in answers the same while it is.
TEST_F(LogStructuresTest, OtherWritersAndAPartlyFilledIndexGiveTheSameAnswers) {
  Put_Rows(500);
  ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
  // Back to part-filled structures: the rows up to ID 200 and the new ones.
  ASSERT_EQ(sqlite3_exec(log_.get(),
                         "DELETE FROM sky_ferry_sql_database_row_texts;"
                         "DELETE FROM sky_ferry_sql_database_texts;"
                         "UPDATE sky_ferry_sql_database_words_fill SET first_new = 501, "
                         "filled = 200;"
                         "INSERT INTO sky_ferry_sql_database_texts(task_type, message, rows) "
                         "SELECT task_type, name_of_log, COUNT(*) FROM sky_ferry_sql_database "
                         "WHERE ID <= 200 GROUP BY 1, 2;"
                         "INSERT INTO sky_ferry_sql_database_row_texts(ID, text_id) "
                         "SELECT r.ID, t.text_id FROM sky_ferry_sql_database AS r, "
                         "sky_ferry_sql_database_texts AS t WHERE r.ID <= 200 AND "
                         "t.task_type = r.task_type AND t.message = r.name_of_log;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_FALSE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(100);
  for (sqlite3* db : {plain_.get(), log_.get()}) {
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM sky_ferry_sql_database WHERE ID % 7 = 0;"
                           "UPDATE sky_ferry_sql_database SET name_of_log = 'changed A_B', "
                           "task_type = 'JDcloud' WHERE ID % 11 = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  Expect_Same_Answers("part-filled");
  ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
  ASSERT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  // Every row is named once, under its own pair, the pairs count the rows,
  // and the trigram index holds each pair's message once.
  auto number = [this](const char* sql) {
    ScopedSqliteStmt stmt;
    if (sqlite3_prepare_v2(log_.get(), sql, -1, stmt.out(), nullptr) != SQLITE_OK ||
        sqlite3_step(stmt.get()) != SQLITE_ROW) {
      return -1;
    }
    return sqlite3_column_int(stmt.get(), 0);
  };
  const int rows = number("SELECT COUNT(*) FROM sky_ferry_sql_database;");
  EXPECT_EQ(number("SELECT COUNT(*) FROM sky_ferry_sql_database AS r JOIN "
                   "sky_ferry_sql_database_row_texts AS n ON n.ID = r.ID JOIN "
                   "sky_ferry_sql_database_texts AS t ON t.text_id = n.text_id "
                   "AND t.task_type = r.task_type AND t.message = r.name_of_log;"),
            rows);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sky_ferry_sql_database_row_texts;"), rows);
  EXPECT_EQ(number("SELECT SUM(rows) FROM sky_ferry_sql_database_texts;"), rows);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sky_ferry_sql_database_text_words "
                   "WHERE sky_ferry_sql_database_text_words MATCH '\"a_b\"';"),
            number("SELECT COUNT(*) FROM sky_ferry_sql_database_texts "
                   "WHERE lower(message) GLOB '*a_b*';"));
  Expect_Same_Answers("filled");
}

// Pages of a key word search at every edge of its rows: before the first,
// at the first and last, around the middle (where a page is found from
// either end, from the edge of its block of IDs, or from the matching rows
// themselves), past the end, and with the negative start and limit that
// LIMIT reads as 0 and as no end; on a log numbered densely and on one
// whose IDs jump over several blocks.
TEST_F(LogStructuresTest, KeyWordPagesMatchLimitAtEveryEdge) {
  Put_Rows(2000);
  ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
  ASSERT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(1500);
  Expect_Same_Key_Word_Pages("numbered densely");
}

TEST_F(LogStructuresTest, KeyWordPagesMatchLimitWhenIdsJumpOverBlocks) {
  Put_Rows(900);
  Jump_Ids(70000);
  Put_Rows(900);
  Jump_Ids(200000);
  Put_Rows(900);
  // Made on the rows so far, then kept by the triggers.
  Make_Complete_Structures();
  Jump_Ids(262143);
  Put_Rows(900);
  Jump_Ids(400000);
  Put_Rows(900);
  Expect_Same_Key_Word_Pages("IDs jumping over blocks");
  Delete_And_Move_Rows(700, 300000);
  Expect_Same_Key_Word_Pages("after a delete and rows moved to other blocks");
}

// Deep pages of a key word found in tens of thousands of rows spread over
// many blocks of IDs, where a page is found from the edge of its block: on
// rows taken in when the structures were made and rows written after, then
// after a delete and rows moved to other blocks.
TEST_F(LogStructuresTest, DeepKeyWordPagesOfManyRowsOverManyBlocks) {
  for (int chunk = 1; chunk <= 8; ++chunk) {
    if (chunk == 4) Make_Complete_Structures();
    Put_Rows(6000);
    Jump_Ids(chunk * 65536 + chunk * 1000);
  }
  for (const char* stage : {"written", "after a delete and rows moved to other blocks"}) {
    SCOPED_TRACE(stage);
    Expect_Same_Pages({{"All", nullptr, nullptr, nullptr, "", 0, 0},
                       {"All", nullptr, nullptr, nullptr, "a", 0, 0}},
                      [](int total) {
                        return std::vector<int>{total / 3, total / 2, total / 2 + 1, total * 2 / 3};
                      },
                      {1, 20});
    Delete_And_Move_Rows(3000, 600000);
  }
}

// A log whose messages are nearly all different: a key word found in more
// distinct messages than a search keeps gives the same pages and counts as
// one found in fewer.
TEST_F(LogStructuresTest, KeyWordsOfManyDistinctMessagesGiveTheSameAnswers) {
  constexpr char kDistinctRows[] =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
      "INSERT INTO sky_ferry_sql_database(task_type, task_id, status_of_log, timestamp_of_log, "
      "event_of_log, type_of_log, name_of_log) SELECT CASE i % 3 WHEN 0 THEN 'Alibaba' "
      "WHEN 1 THEN 'JDcloud' ELSE 'BackBlaze' END, 'tid', 'SUCCESS', 1000 + i, 'UPLOAD', "
      "'BACKUP', 'copied File_' || i || '.dat' FROM n;";
  for (sqlite3* db : {plain_.get(), log_.get()}) {
    ASSERT_EQ(sqlite3_exec(db, kDistinctRows, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  Make_Complete_Structures();
  Put_Rows(300);
  Expect_Same_Pages({{"All", nullptr, nullptr, nullptr, "file_", 0, 0},
                     {"All", nullptr, nullptr, nullptr, "", 0, 0},
                     {"BackBlaze", nullptr, nullptr, nullptr, "FILE", 0, 0},
                     {"All", nullptr, nullptr, nullptr, "file_1", 0, 0},
                     {"All", nullptr, nullptr, nullptr, "_12345.", 0, 0}},
                    [](int total) {
                      return std::vector<int>{0, 1, total / 2, total - 20};
                    },
                    {20});
}

// A file whose structures an earlier version made (its own version number,
// triggers and word index) gets them made anew, and every writer and answer
// works with them.
TEST_F(LogStructuresTest, StructuresOfAnEarlierVersionAreMadeAnew) {
  Put_Rows(700);
  ASSERT_EQ(sqlite3_exec(log_.get(),
                         "CREATE VIRTUAL TABLE sky_ferry_sql_database_words USING fts5("
                         "name_of_log, content='', tokenize='trigram case_sensitive 1');"
                         "CREATE TRIGGER sky_ferry_sql_database_added AFTER INSERT ON "
                         "sky_ferry_sql_database BEGIN INSERT INTO "
                         "sky_ferry_sql_database_words(rowid, name_of_log) VALUES (new.ID, "
                         "lower(new.name_of_log)); END;"
                         "PRAGMA user_version = 1;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(SFY_Sql_Log_Create_Table(log_.get()), 0);
  ASSERT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(400);
  for (sqlite3* db : {plain_.get(), log_.get()}) {
    ASSERT_EQ(SFY_Sql_Log_Delete_All_Data(db, "BackBlaze"), 0);
  }
  Expect_Same_Answers("made anew over an earlier version's structures");
}

// A request that finds a large log without its structures leaves them to the
// helper and answers from the table alone; one helper at a time makes them
// complete, rows written meanwhile included, and the answers never change.
TEST_F(LogStructuresTest, ALargeLogIsLeftToOneHelperAndAnswersTheSameThroughout) {
  ScopedEnv short_pauses(kTestStructuresPauseVar, "0");
  Put_Rows(static_cast<int>(kQuickStructureRows) + 700);
  bool left = false;
  ASSERT_EQ(SFY_Sql_Log_Open_Table(log_.get(), &left), 0);
  EXPECT_TRUE(left);
  EXPECT_FALSE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(150);
  Expect_Same_Answers("before the helper, from the table alone");
  {
    ScopedLock other_helper(Rooted(kLockLogStructures).c_str());
    ASSERT_TRUE(other_helper.ok());
    EXPECT_EQ(SFY_Sql_Log_Make_Structures_Fully(), 1);
    EXPECT_FALSE(SFY_Sql_Log_Structures_Complete(log_.get()));
  }
  EXPECT_EQ(SFY_Sql_Log_Make_Structures_Fully(), 0);
  EXPECT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Put_Rows(300);
  Expect_Same_Answers("after the helper");
  Expect_Same_Key_Word_Pages("after the helper");
  ASSERT_EQ(SFY_Sql_Log_Open_Table(log_.get(), &left), 0);
  EXPECT_FALSE(left) << "a complete log leaves nothing to a helper";
}

// A small log has its structures made by the opening itself.
TEST_F(LogStructuresTest, ASmallLogIsMadeCompleteByItsOpening) {
  Put_Rows(600);
  bool left = true;
  ASSERT_EQ(SFY_Sql_Log_Open_Table(log_.get(), &left), 0);
  EXPECT_FALSE(left);
  EXPECT_TRUE(SFY_Sql_Log_Structures_Complete(log_.get()));
  Expect_Same_Answers("made by the opening");
}

}  // namespace
