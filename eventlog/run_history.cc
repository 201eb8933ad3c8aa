/*
 * Keeps a history of task runs in an SQLite file, with running totals per task in a second table.
 * Appending a run inserts its row, updates the totals and trims the task's oldest rows in one
 * transaction, so readers see all three changes or none. The totals outlive the trimmed rows and
 * can therefore exceed the number of rows kept. Readers open the same file read-only and treat a
 * missing file as an empty history. Each public call opens its own connection, so calls share no
 * state in memory.
 */
#include "eventlog/run_history.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/paths.h"

namespace {

// Run by each writer, so the IF NOT EXISTS clauses make it harmless on an existing file; they also
// mean that a column added here does not reach tables already created. AUTOINCREMENT keeps ids
// rising even after deletions, which lets id order stand for insertion order. The index on task_id
// and id serves the newest-first lookups.
constexpr const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS run_history("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL, start_time INTEGER NOT NULL, "
    "end_time INTEGER NOT NULL, outcome TEXT NOT NULL, cause TEXT NOT NULL, "
    "cause_text TEXT NOT NULL, files_transferred INTEGER NOT NULL, "
    "bytes_transferred INTEGER NOT NULL, files_deleted INTEGER NOT NULL, "
    "errors INTEGER NOT NULL, verify TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS run_history_by_task ON run_history(task_id, id);"
    "CREATE TABLE IF NOT EXISTS run_totals("
    "task_id TEXT PRIMARY KEY, finished INTEGER NOT NULL, failed INTEGER NOT NULL, "
    "aborted INTEGER NOT NULL, last_success_end INTEGER NOT NULL) WITHOUT ROWID;";

// Fixes the column order for the insert and both selects. Parameters count from 1 and result
// columns from 0, so start_time is parameter 2 in Insert_Record and column 1 in Read_Record. A
// change here has to be made in both.
constexpr const char kColumns[] =
    "task_id, start_time, end_time, outcome, cause, cause_text, files_transferred, "
    "bytes_transferred, files_deleted, errors, verify";

// Opens the history file for writing, creating it (owner only) and its
// tables.  True with *db usable.
bool Open_For_Writing(ScopedSqlite* db) {
  const std::string path = Rooted(kRunHistoryPath);
  Ensure_Parent_Dir(path);
  // Creating the file before SQLite does lets it start out private, where SQLite would apply its
  // default mode. SQLite accepts an empty file as an empty database.
  if (!Probe_File(path.c_str())) Write_Private_File(path, "", false);
  if (sqlite3_open_v2(path.c_str(), db->out(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    return false;
  }
  // Set before the schema runs, so that a lock held by another process is waited for instead of
  // failing at once.
  sqlite3_busy_timeout(db->get(), kEventBusyTimeoutMs);
  return sqlite3_exec(db->get(), kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens the history file for reading.  1 with *db usable, 0 when there is no
// file (an empty history), -1 when it cannot be opened.
int Open_For_Reading(ScopedSqlite* db) {
  const std::string path = Rooted(kRunHistoryPath);
  if (!Probe_File(path.c_str())) return 0;
  // Read-only access cannot create the tables. A file without them opens here and fails later,
  // when the query is prepared.
  if (sqlite3_open_v2(path.c_str(), db->out(), SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return -1;
  }
  sqlite3_busy_timeout(db->get(), kEventBusyTimeoutMs);
  return 1;
}

bool Prepare(sqlite3* db, const std::string& sql, ScopedSqliteStmt* stmt) {
  return sqlite3_prepare_v2(db, sql.c_str(), -1, stmt->out(), nullptr) == SQLITE_OK;
}

void Bind_Text(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive this call.
  sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// An SQL NULL becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string Column_Text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The record in the columns of kColumns, from column 0 on.
RunRecord Read_Record(sqlite3_stmt* stmt) {
  RunRecord record;
  record.task_id = Column_Text(stmt, 0);
  record.start_time = sqlite3_column_int64(stmt, 1);
  record.end_time = sqlite3_column_int64(stmt, 2);
  record.outcome = Column_Text(stmt, 3);
  record.cause = Column_Text(stmt, 4);
  record.cause_text = Column_Text(stmt, 5);
  record.files_transferred = sqlite3_column_int64(stmt, 6);
  record.bytes_transferred = sqlite3_column_int64(stmt, 7);
  record.files_deleted = sqlite3_column_int64(stmt, 8);
  record.errors = sqlite3_column_int64(stmt, 9);
  record.verify = Column_Text(stmt, 10);
  return record;
}

bool Insert_Record(sqlite3* db, const RunRecord& record) {
  ScopedSqliteStmt stmt;
  if (!Prepare(
          db,
          std::string("INSERT INTO run_history(") + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?,?,?)",
          &stmt)) {
    return false;
  }
  Bind_Text(stmt.get(), 1, record.task_id);
  sqlite3_bind_int64(stmt.get(), 2, record.start_time);
  sqlite3_bind_int64(stmt.get(), 3, record.end_time);
  Bind_Text(stmt.get(), 4, record.outcome);
  Bind_Text(stmt.get(), 5, record.cause);
  Bind_Text(stmt.get(), 6, record.cause_text);
  sqlite3_bind_int64(stmt.get(), 7, record.files_transferred);
  sqlite3_bind_int64(stmt.get(), 8, record.bytes_transferred);
  sqlite3_bind_int64(stmt.get(), 9, record.files_deleted);
  sqlite3_bind_int64(stmt.get(), 10, record.errors);
  Bind_Text(stmt.get(), 11, record.verify);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

// An SQL comparison yields 1 or 0, so an outcome raises the counter it names and leaves the
// others. A first 'Finish' ending at 500 stores 1, 0, 0, 500; an 'Error' after it gives 1, 1, 0,
// 500. Any other outcome changes no counter. In the update part, bare column names mean the values
// already stored.
bool Count_Record(sqlite3* db, const RunRecord& record) {
  ScopedSqliteStmt stmt;
  if (!Prepare(db,
               "INSERT INTO run_totals VALUES(?1, ?2 = 'Finish', ?2 = 'Error', ?2 = 'Abort', "
               "CASE WHEN ?2 = 'Finish' THEN ?3 ELSE 0 END) "
               "ON CONFLICT(task_id) DO UPDATE SET finished = finished + (?2 = 'Finish'), "
               "failed = failed + (?2 = 'Error'), aborted = aborted + (?2 = 'Abort'), "
               "last_success_end = CASE WHEN ?2 = 'Finish' THEN ?3 ELSE last_success_end END",
               &stmt)) {
    return false;
  }
  Bind_Text(stmt.get(), 1, record.task_id);
  Bind_Text(stmt.get(), 2, record.outcome);
  sqlite3_bind_int64(stmt.get(), 3, record.end_time);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

// The subquery skips the newest rows to be kept and returns the id of the next one; that row and
// older ones go. If 3 were kept, a task with ids 9, 7, 4 and 2 would lose 2. With no row beyond
// the limit the subquery is NULL, the comparison is not true and nothing is deleted.
bool Drop_Old_Records(sqlite3* db, const std::string& task_id) {
  ScopedSqliteStmt stmt;
  if (!Prepare(db,
               "DELETE FROM run_history WHERE task_id = ?1 AND id <= (SELECT id FROM run_history "
               "WHERE task_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)",
               &stmt)) {
    return false;
  }
  Bind_Text(stmt.get(), 1, task_id);
  sqlite3_bind_int(stmt.get(), 2, kRunHistoryKeptPerTask);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

}  // namespace

int Append_Run_Record(const RunRecord& record) {
  ScopedSqlite db;
  if (!Open_For_Writing(&db)) return -1;
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the changes.
  if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  const bool written = Insert_Record(db.get(), record) && Count_Record(db.get(), record) &&
                       Drop_Old_Records(db.get(), record.task_id);
  if (!written) {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
  }
  return sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

int Read_Run_Records(const std::string& task_id, int start, int limit,
                     std::vector<RunRecord>* records, int64_t* total) {
  // Cleared before anything can fail, so a missing file returns 0 with an empty page and a zero
  // total. After a -1 the outputs may be partly filled.
  records->clear();
  *total = 0;
  ScopedSqlite db;
  const int opened = Open_For_Reading(&db);
  if (opened <= 0) return opened;
  if (start < 0) start = 0;
  // SQLite reads a negative LIMIT as no limit, so it is raised to 0 here; capping the top alone
  // would let it through. A limit of 0 still delivers the total.
  if (limit < 0) limit = 0;
  if (limit > kRunHistoryMaxPage) limit = kRunHistoryMaxPage;
  ScopedSqliteStmt count;
  if (!Prepare(db.get(), "SELECT count(*) FROM run_history WHERE task_id = ?", &count)) return -1;
  Bind_Text(count.get(), 1, task_id);
  if (sqlite3_step(count.get()) != SQLITE_ROW) return -1;
  *total = sqlite3_column_int64(count.get(), 0);
  ScopedSqliteStmt page;
  if (!Prepare(db.get(),
               std::string("SELECT ") + kColumns +
                   " FROM run_history WHERE task_id = ? ORDER BY id DESC LIMIT ? OFFSET ?",
               &page)) {
    return -1;
  }
  Bind_Text(page.get(), 1, task_id);
  sqlite3_bind_int(page.get(), 2, limit);
  sqlite3_bind_int(page.get(), 3, start);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(page.get())) == SQLITE_ROW)
    records->push_back(Read_Record(page.get()));
  // The loop also ends on an error, so the last step result decides whether the page is complete.
  return step == SQLITE_DONE ? 0 : -1;
}

int Read_Run_Summaries(const std::vector<std::string>& task_ids,
                       std::vector<RunSummary>* summaries) {
  // Gives each requested id a default summary at the same position, so callers can match the two
  // vectors by index even when there is no history.
  summaries->assign(task_ids.size(), RunSummary());
  ScopedSqlite db;
  const int opened = Open_For_Reading(&db);
  if (opened <= 0) return opened;
  ScopedSqliteStmt last;
  ScopedSqliteStmt totals;
  if (!Prepare(db.get(),
               std::string("SELECT ") + kColumns +
                   " FROM run_history WHERE task_id = ? ORDER BY id DESC LIMIT 1",
               &last) ||
      !Prepare(db.get(),
               "SELECT finished, failed, aborted, last_success_end FROM run_totals "
               "WHERE task_id = ?",
               &totals)) {
    return -1;
  }
  for (size_t i = 0; i < task_ids.size(); ++i) {
    RunSummary& summary = (*summaries)[i];
    // A statement that has been stepped must be reset before new values can be bound. Both
    // statements are prepared once and reused for all the ids.
    sqlite3_reset(last.get());
    Bind_Text(last.get(), 1, task_ids[i]);
    if (sqlite3_step(last.get()) == SQLITE_ROW) {
      summary.has_last = true;
      summary.last = Read_Record(last.get());
    }
    sqlite3_reset(totals.get());
    Bind_Text(totals.get(), 1, task_ids[i]);
    // A task without a totals row keeps its default values and does not make the call fail.
    if (sqlite3_step(totals.get()) == SQLITE_ROW) {
      summary.finished = sqlite3_column_int64(totals.get(), 0);
      summary.failed = sqlite3_column_int64(totals.get(), 1);
      summary.aborted = sqlite3_column_int64(totals.get(), 2);
      summary.last_success_end = sqlite3_column_int64(totals.get(), 3);
    }
  }
  return 0;
}
