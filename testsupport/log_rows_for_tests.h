// Test helper: writes an event row with a chosen time stamp, the way any
// other writer of the file would (the insert operation always takes the
// clock).  Header-only, for the tests of the event log and its requests.
#ifndef SFY_TESTSUPPORT_LOG_ROWS_FOR_TESTS_H_
#define SFY_TESTSUPPORT_LOG_ROWS_FOR_TESTS_H_

#include <sqlite3.h>

#include "eventlog/log_database.h"

// The event table alone, as an older installation made it.
inline constexpr const char kPlainTable[] =
    "CREATE TABLE sky_ferry_sql_database(ID INTEGER PRIMARY KEY AUTOINCREMENT,task_type TEXT NOT "
    "NULL,task_id TEXT NOT NULL,status_of_log TEXT NOT NULL,timestamp_of_log INTEGER NOT "
    "NULL,event_of_log TEXT NOT NULL,type_of_log TEXT NOT NULL,name_of_log TEXT NOT NULL);";

// Inserts one row (task id "tid") through `db`.  SQLITE_DONE on success, the
// failing SQLite result code otherwise.
inline int Put_Log_Row(sqlite3* db, const char* type, const char* status, int timestamp,
                       const char* event, const char* log_type, const char* name) {
  ScopedSqliteStmt stmt;
  int rc = sqlite3_prepare_v2(db,
                              "INSERT INTO sky_ferry_sql_database (task_type, task_id, "
                              "status_of_log, timestamp_of_log, event_of_log, type_of_log, "
                              "name_of_log) VALUES (?, 'tid', ?, ?, ?, ?, ?);",
                              -1, stmt.out(), nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(stmt.get(), 1, type, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt.get(), 2, status, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt.get(), 3, timestamp);
  sqlite3_bind_text(stmt.get(), 4, event, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt.get(), 5, log_type, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt.get(), 6, name, -1, SQLITE_TRANSIENT);
  return sqlite3_step(stmt.get());
}

#endif  // SFY_TESTSUPPORT_LOG_ROWS_FOR_TESTS_H_
