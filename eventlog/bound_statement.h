// Statements of the event database with bound values: the one way values
// from callers reach SQL, and the retry of a statement that another
// connection's schema change interrupts.
#ifndef SFY_EVENTLOG_BOUND_STATEMENT_H_
#define SFY_EVENTLOG_BOUND_STATEMENT_H_

#include <sqlite3.h>

#include <string>
#include <vector>

#include "eventlog/log_database.h"

// One value bound to a statement parameter.  A text is not copied: it must
// outlive the statement's preparation.
struct Binding {
  bool is_text;
  const char* text;
  sqlite3_int64 number;
};

// A text value (the string must outlive the binding's use).
Binding Text_Binding(const std::string& text);
// A text value given as a C string.
Binding Text_Binding(const char* text);
// An integer value.
Binding Int_Binding(sqlite3_int64 number);

// Prepares `sql` and binds the values in order.  SQLITE_OK or the failing
// result code.
int Prepare_Bound(sqlite3* db, const std::string& sql, const std::vector<Binding>& bindings,
                  ScopedSqliteStmt* stmt);

// How often a statement interrupted by a schema change is started again.
inline constexpr int kSchemaRetries = 8;

// True when `rc` (or the connection's last error) tells that another
// connection changed the schema under the statement.
bool Schema_Changed(sqlite3* db, int rc);

// Prepares `sql`, binds the values and takes the first step, again (up to
// kSchemaRetries times) while a schema change interrupts it.  The step's
// result (SQLITE_ROW, SQLITE_DONE or an error), or the failing result code
// of preparing or binding.
int Start_Bound(sqlite3* db, const std::string& sql, const std::vector<Binding>& bindings,
                ScopedSqliteStmt* stmt);

#endif  // SFY_EVENTLOG_BOUND_STATEMENT_H_
