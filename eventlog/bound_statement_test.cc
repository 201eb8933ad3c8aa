/*
 * Checks Start_Bound against a real SQLite database held in memory, so preparing, binding and the
 * first step run together as callers use them. One test writes rows through bound parameters and
 * reads them back; the other provokes failures and then counts the rows. Both use the table t that
 * the fixture creates, and googletest builds a new fixture for each test, so neither sees the
 * other's rows.
 */
#include "eventlog/bound_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BoundStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without its table.
    ASSERT_EQ(sqlite3_open(":memory:", db_.out()), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db_.get(), "CREATE TABLE t(a TEXT, b INTEGER);", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  // Statements are locals of the test bodies, so they are destroyed before this handle.
  ScopedSqlite db_;
};

// Values reach the statement as data, in order: a text that reads as SQL is
// stored as it is, and integers beyond 32 bits keep their value.
TEST_F(BoundStatementTest, ValuesAreBoundInOrderAndStoredVerbatim) {
  struct Case {
    const char* label;
    std::string text;
    sqlite3_int64 number;
  } cases[] = {
      {"plain", "abc", 1},
      {"quotes and a statement", "x'); DROP TABLE t; --", -7},
      {"pattern characters", "100% _a_ /b/", 4294967297LL},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedSqliteStmt insert;
    ASSERT_EQ(Start_Bound(db_.get(), "INSERT INTO t(a, b) VALUES (?, ?);",
                          {Text_Binding(c.text), Int_Binding(c.number)}, &insert),
              SQLITE_DONE);
    // Rows of earlier cases stay in the table; last_insert_rowid() picks the one just inserted on
    // this connection.
    ScopedSqliteStmt read;
    ASSERT_EQ(
        Start_Bound(db_.get(), "SELECT a, b FROM t WHERE rowid = last_insert_rowid();", {}, &read),
        SQLITE_ROW);
    // The empty text must come back as an empty string: a NULL column would give a null pointer
    // here.
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0)), c.text);
    // 4294967297 is 2^32 + 1, so a value cut to 32 bits would come back as 1.
    EXPECT_EQ(sqlite3_column_int64(read.get(), 1), c.number);
  }
  ScopedSqliteStmt count;
  ASSERT_EQ(Start_Bound(db_.get(), "SELECT COUNT(*) FROM t WHERE a = ?;",
                        {Text_Binding("x'); DROP TABLE t; --")}, &count),
            SQLITE_ROW);
  // One match among the four rows shows that the table survived and that the quote did not end the
  // value.
  EXPECT_EQ(sqlite3_column_int(count.get(), 0), 1);
}

// A failure of preparing or binding is answered with its own result code,
// and the statement is not run.
TEST_F(BoundStatementTest, PrepareAndBindFailuresAreAnswered) {
  struct Case {
    const char* label;
    const char* sql;
    std::vector<Binding> bindings;
    int rc;
  } cases[] = {
      {"not SQL", "SELEC 1;", {}, SQLITE_ERROR},
      {"unknown table", "SELECT * FROM nowhere;", {}, SQLITE_ERROR},
      {"a value too many",
       "INSERT INTO t(a) VALUES (?);",
       {Text_Binding("a"), Int_Binding(2)},
       SQLITE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedSqliteStmt stmt;
    EXPECT_EQ(Start_Bound(db_.get(), c.sql, c.bindings, &stmt), c.rc);
  }
  // In the last case the first value fits the only parameter and the second has none; a count of 0
  // shows that no row holding just "a" was inserted.
  ScopedSqliteStmt count;
  ASSERT_EQ(Start_Bound(db_.get(), "SELECT COUNT(*) FROM t;", {}, &count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count.get(), 0), 0);
}

}  // namespace
