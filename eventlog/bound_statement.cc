#include "eventlog/bound_statement.h"

#include <ctime>

Binding Text_Binding(const std::string& text) { return {true, text.c_str(), 0}; }
Binding Text_Binding(const char* text) { return {true, text, 0}; }
Binding Int_Binding(sqlite3_int64 number) { return {false, nullptr, number}; }

// Prepares `sql` and binds the values in order.  SQLITE_OK or the failing
// result code.
int Prepare_Bound(sqlite3* db, const std::string& sql, const std::vector<Binding>& bindings,
                  ScopedSqliteStmt* stmt) {
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, stmt->out(), nullptr);
  if (rc != SQLITE_OK) return rc;
  for (size_t i = 0; i < bindings.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    if (bindings[i].is_text) {
      rc = sqlite3_bind_text(stmt->get(), index, bindings[i].text, -1, SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_int64(stmt->get(), index, bindings[i].number);
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Another connection changing the schema (the structures being made, a
// VACUUM) makes a statement that reads the word index prepare again, and
// that can fail once with SQLITE_SCHEMA while the index is connected anew.
// Such a statement is prepared and started again, a few times.

bool Schema_Changed(sqlite3* db, int rc) {
  return (rc & 0xFF) == SQLITE_SCHEMA || sqlite3_extended_errcode(db) == SQLITE_SCHEMA;
}

// Prepares `sql`, binds the values and takes the first step.  The step's
// result (SQLITE_ROW, SQLITE_DONE or an error), or the failing result code
// of preparing or binding.
int Start_Bound(sqlite3* db, const std::string& sql, const std::vector<Binding>& bindings,
                ScopedSqliteStmt* stmt) {
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt <= kSchemaRetries; ++attempt) {
    rc = Prepare_Bound(db, sql, bindings, stmt);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_ROW || rc == SQLITE_DONE || !Schema_Changed(db, rc)) return rc;
    stmt->reset();
    const timespec pause{0, 5 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  return rc;
}
