// The search accelerator of the event log: side tables, indexes and
// triggers beside the event table (block counts of the rows of each type,
// the log's distinct messages with a trigram index, and the state of taking
// in the rows that were there before), which keep pages, counts and key
// word searches fast on a large log without changing any answer.  Readers
// that know nothing of them see the table as always.
#ifndef SFY_EVENTLOG_LOG_ACCELERATOR_H_
#define SFY_EVENTLOG_LOG_ACCELERATOR_H_

#include <sqlite3.h>

#include <functional>

// The index that finds a task's rows (every version of the log has it).
inline constexpr const char kCreateTypeIndexSql[] =
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_task_type "
    "ON sky_ferry_sql_database(task_type);";

// Pages that begin this deep are found through the block counts.
inline constexpr int kDeepPageStart = 2048;

// True when the indexes, block counts and triggers of this file are made.
bool Structures_Present(sqlite3* db);

// True when the structures are made and the distinct messages hold every
// row.
bool Words_Complete(sqlite3* db);

// Makes the structures in one transaction when they are not made yet, then
// takes in earlier rows for at most about 1.5 s, in short transactions.
// Nothing changes when a step fails (another process holding the write lock
// past the busy time-out, a SQLite without FTS5): queries then work on the
// table alone.
void Make_Structures(sqlite3* db);

// The rows that making the structures complete still has to go through:
// every row of the table when they are not made yet, else the earlier rows
// not yet taken in; -1 when that cannot be read.  Cheap on any log.
sqlite3_int64 Structures_Work_Rows(sqlite3* db);

// Makes the structures and takes in every earlier row, for a helper process
// of its own rather than a request: each index in a transaction of its own,
// then the block counts and triggers, then the earlier rows in short steps,
// with pauses between them, and a page cache large enough that other
// connections are kept out only while each step commits.  True when the
// structures are complete in the end.
bool Make_Structures_Unhurried(sqlite3* db);

// For a page that starts `start` rows down the rows of one type (nullptr:
// all rows), newest first: the ID below which it begins (*below) and the
// rows to skip under that ID (*skip), read from the block counts.  False
// when the page lies beyond the last row.
bool Locate_Deep_Page(sqlite3* db, const char* type, int start, sqlite3_int64* below, int* skip);

// Appends the event row of one ID to the caller's page; SQLite's result
// code (SQLITE_OK when it was read).
using RowReader = std::function<int(sqlite3_int64 id)>;

// A key word search of the rows of one type (nullptr: every type) on the
// distinct messages, inside one read transaction when none is open, so that
// the messages and the walk over their rows agree: the number of rows found
// into *total (when given), and the rows of the page that LIMIT start, limit
// would give (newest first) handed to `read_row` (when given) unless the
// messages are too many to keep (then *page_read, when given, is false and
// no row is read).  The key word is matched as SFY_Sql_Log_Find_Data's LIKE
// matches it.  SQLite's result code.
int Key_Word_Search(sqlite3* db, const char* type, const char* key_word, const RowReader& read_row,
                    int start, int limit, sqlite3_int64* total, bool* page_read);

// Run first in the transaction that clears the whole log, when the
// structures are present: the triggers then do nothing for each row.
inline constexpr const char kPauseStructuresSql[] =
    "UPDATE sky_ferry_sql_database_words_fill SET clearing = 1;";

// Run after the rows are deleted in that transaction: empties the
// structures at once and sets the triggers going again.
inline constexpr const char kEmptyStructuresSql[] =
    "DELETE FROM sky_ferry_sql_database_pages;"
    "DELETE FROM sky_ferry_sql_database_row_texts;"
    "DELETE FROM sky_ferry_sql_database_text_pages;"
    "DELETE FROM sky_ferry_sql_database_texts;"
    "INSERT INTO sky_ferry_sql_database_text_words(sky_ferry_sql_database_text_words) "
    "VALUES('delete-all');"
    "UPDATE sky_ferry_sql_database_words_fill SET first_new = 1, filled = 0, "
    "clearing = 0;";

#endif  // SFY_EVENTLOG_LOG_ACCELERATOR_H_
