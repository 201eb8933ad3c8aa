// The event database: one SQLite file with one table of event rows.  Every
// process opens the file, makes sure of the table, does its work and closes
// it again (SFY_Sql_Open_Datebase, SFY_Sql_Log_Create_Table, operations,
// close).  Values from callers reach SQL only as bound parameters.
#ifndef SFY_EVENTLOG_LOG_DATABASE_H_
#define SFY_EVENTLOG_LOG_DATABASE_H_

#include <json-c/json.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/error_codes.h"  // kCodeEventDatabase
#include "platform/scoped.h"

// The database file and the lock taken around inserts (appliance layout;
// callers map them with Rooted()).
inline constexpr const char kEventDatabasePath[] =
    "/usr/local/Modbay/skyFerry/database/sky_ferry_log_datebase.db";
inline constexpr const char kEventTableName[] = "sky_ferry_sql_database";

// Every connection waits this long for another process's SQLite lock before
// a statement gives up with "database is locked" (a test may shorten it with
// SFY_TEST_BUSY_TIMEOUT_MS).
inline constexpr int kEventBusyTimeoutMs = 10000;

inline constexpr int kSqlGeneralError = -kCodeOperationFailed;

// Row vocabulary.
inline constexpr const char kLogStatusSuccess[] = "SUCCESS";
inline constexpr const char kLogStatusFail[] = "FAIL";
inline constexpr const char kLogStatusBackuping[] = "BACKUPING";
inline constexpr const char kLogStatusAbort[] = "ABORT";
inline constexpr const char kLogEventUpload[] = "UPLOAD";
inline constexpr const char kLogEventDownload[] = "DOWNLOAD";
inline constexpr const char kLogTypeBackup[] = "BACKUP";
inline constexpr const char kLogTypeReduction[] = "REDUCTION";

// The messages request handlers answer (code 5623) when a step fails.
inline constexpr const char kOpenDatabaseError[] = "SFY_Sql_Open_Datebase error.";
inline constexpr const char kCreateTableError[] = "SFY_Sql_Log_Create_Table error.";

// Owns one connection and closes it on every path; out() is the address for
// SFY_Sql_Open_Datebase.
using ScopedSqlite = ScopedHandle<sqlite3, sqlite3_close>;

// Owns one prepared statement and finalises it on every path; out() is the
// address for sqlite3_prepare_v2.
using ScopedSqliteStmt = ScopedHandle<sqlite3_stmt, sqlite3_finalize>;

// Opens (creating it and its folder when absent) the database file below the
// root prefix and gives the connection a busy time-out.  0 and *db, or -5052
// when SQLite cannot open it; *db may be set even on failure, and the caller
// closes whatever it got.
int SFY_Sql_Open_Datebase(sqlite3** db);

// Creates the event table; 0 when it was created or already exists, -5052
// otherwise (also for an absent handle).  Also makes sure, in one
// transaction, of the structures that keep pages, counts and searches fast
// (indexes, block counts, a trigram index of the messages, and the triggers
// that keep them in step), then indexes the messages of earlier rows for at
// most about 1.5 s, in short transactions; until they are complete the table
// alone serves what they would, with the same answers.
int SFY_Sql_Log_Create_Table(sqlite3* db);

// A log with at most this many rows still to take into its structures has
// them made by whoever opens it; a larger one by a helper of its own.
inline constexpr long long kQuickStructureRows = 4096;

// The lock that one structure helper at a time holds.
inline constexpr const char kLockLogStructures[] =
    "/usr/local/Modbay/skyFerry/database/lock_log_structures";

// The sfy-admin command that runs SFY_Sql_Log_Make_Structures_Fully.
inline constexpr const char kStructuresHelperCommand[] = "log-structures";

// SFY_Sql_Log_Create_Table for a request or a row writer, which must not be
// held up: when more than kQuickStructureRows rows are still to be taken
// into the structures (a large log after an upgrade) nothing but the table
// is made and *structures_left (when given) is set, for the caller to start
// the helper "sfy-admin log-structures" (Spawn_Admin_Command); the table
// alone serves every answer meanwhile.  0, or -5052 as SFY_Sql_Log_Create_Table.
int SFY_Sql_Log_Open_Table(sqlite3* db, bool* structures_left);

// The helper's work ("sfy-admin log-structures"): opens the log and makes
// its indexes and structures complete, in short transactions with pauses,
// so that requests and writers are held up for moments only.  0 when they
// are complete; 1 when another helper holds kLockLogStructures; -1 on a
// failure (the work done so far stays and the next helper goes on).
int SFY_Sql_Log_Make_Structures_Fully();

// True when the structures that SFY_Sql_Log_Create_Table makes are complete,
// the word index holding every row (on a large log that takes several table
// steps).  False for an absent handle.
bool SFY_Sql_Log_Structures_Complete(sqlite3* db);

// Inserts one row stamped with the current time, under the lock file
// "lock_sqldb" (15 s time-out).  0; -1 when the handle or any text is absent
// (nothing written); -5052 when the lock cannot be taken or the insert fails.
int SFY_Sql_Log_Insert_Data(sqlite3* db, const char* cloud_server_type, const char* task_id,
                            const char* status, const char* event, const char* type,
                            const char* name);

// The same stamped with `stamp` (whole seconds since 1970) instead of the
// current time: a run's outcome row, which is never stamped before its start,
// and an outcome written after the run ended.
int SFY_Sql_Log_Insert_Data_At(sqlite3* db, const char* cloud_server_type, const char* task_id,
                               const char* status, const char* event, const char* type,
                               const char* name, int64_t stamp);

// The task-type selector's own constant ("All", a service's type or a legacy
// log type of platform/services.h, matched case-sensitively), or nullptr for
// any other text.
const char* SFY_Sql_Match_Task_Type(const char* selector);

// Appends the rows of the selector (newest first), skipping `start` rows and
// returning at most `limit`, to the JSON array `list` (rows stay owned by the
// list).  0; -5052 for an unrecognised selector (no query); the SQLite result
// code when the query fails (rows already appended stay).
int SFY_Sql_Log_Get_All_Data(sqlite3* db, json_object* list, const char* task_type, int start,
                             int limit);

// As SFY_Sql_Log_Get_All_Data for the rows matching every search key: status,
// event and type ("ALL", absent or unknown text: no filter), a key word found
// literally (case-insensitive for ASCII letters) in the message, and the time
// bounds (0: no bound; both inclusive).
int SFY_Sql_Log_Find_Data(sqlite3* db, json_object* list, const char* task_type, int start,
                          int limit, const char* key_status, const char* key_event,
                          const char* key_type, const char* key_word, int upper_bound,
                          int lower_bound);

// As SFY_Sql_Log_Find_Data, restricted to the rows of one task (an index of
// the task column is made on first use), with *total set to the number of
// the task's matching rows.
int SFY_Sql_Log_Find_Task_Data(sqlite3* db, json_object* list, const char* task_type,
                               const char* task_id, int start, int limit, const char* key_status,
                               const char* key_event, const char* key_type, const char* key_word,
                               int upper_bound, int lower_bound, int* total);

// Number of rows of the selector ("All": every row, any other text: the rows
// of that task type); 0 when the handle or selector is absent or the query
// cannot be run.
int SFY_Sql_Get_Number_Of_Record_By_Task_Type(sqlite3* db, const char* task_type);

// Number of rows matching the conditions of SFY_Sql_Log_Find_Data, without
// start and limit; -1 for an unrecognised selector; 0 when the handle is
// absent or the query cannot be run.
int SFY_Sql_Get_Number_Of_Record_By_Find(sqlite3* db, const char* task_type, const char* key_status,
                                         const char* key_event, const char* key_type,
                                         const char* key_word, int upper_bound, int lower_bound);

// The time of the newest row of the task with this status and type.  0 and
// *time when there is one; non-zero (and *time untouched) when there is none,
// a text is absent or the query fails.
int SFY_Sql_Last_Row_Time(sqlite3* db, const char* task_id, const char* status, const char* type,
                          int64_t* time);

// Deletes every row of one task type.  0, or -5052 when the delete fails (or
// the handle or type is absent); nothing else changes.
int SFY_Sql_Log_Delete_All_Data(sqlite3* db, const char* task_type);

// Empties the log in one transaction and forgets the row numbering, so the
// next row gets ID 1 again, then gives the freed space back to the file
// system.  The file stays in place: connections that other processes hold
// open keep working on it, where removing it under them would let them play
// one file's journal into another.  0, or -5052 when the rows cannot be
// deleted (nothing is changed then).
int SFY_Sql_Log_Clear_All(sqlite3* db);

// True when the open file cannot serve as the log: SQLite reads it as no
// database, or it holds no table of that name with the log's columns.
// False for a usable log and whenever SQLite only reports it busy.
bool SFY_Sql_Log_File_Unusable(sqlite3* db);

// Row callback in sqlite3_exec's form: appends one JSON object for the row
// (members named after the columns; "ID" and "timestamp_of_log" as integers,
// left out when not a number; the other six as strings; unknown columns
// ignored) to the json_object array given as `list`.  Always 0.
int SFY_Sql_Callback_Save_Data_In_Json(void* list, int columns, char** values, char** names);

// The status condition's value: the constant status for "SUCCESS", "FAIL",
// "BACKUPING" or "ABORT", nullptr (no filter) for absent, "ALL" or any other
// text.
const char* Get_Status_Condition_Token(const char* key_status);

// The same rule for a column with two known values (event: "UPLOAD",
// "DOWNLOAD"; type: "BACKUP", "REDUCTION"): the matching constant or nullptr.
const char* Get_Condition_Token_For_Find_Log(const char* key, const char* first,
                                             const char* second);

// Where an escaped key word goes.
enum class EscapeFor {
  kStringLiteral,   // inside '...' of a statement: apostrophes doubled too
  kBoundParameter,  // a bound LIKE pattern: only the pattern characters
};

// The key word with "/", "%", "_", "[", "]", "(", ")" prefixed by "/" (the
// LIKE escape character), and apostrophes doubled for kStringLiteral.
std::string SFY_Sqlite_Escape(const char* key_word, EscapeFor target = EscapeFor::kStringLiteral);

// The step at which writing one event row stopped.
enum class EventRowStep {
  kDone,         // the row was written
  kOpen,         // SFY_Sql_Open_Datebase failed
  kCreateTable,  // SFY_Sql_Log_Create_Table failed
  kInsert,       // SFY_Sql_Log_Insert_Data failed (absent text, lock, SQL)
};

// Writes one event row the way every writer does: open, table step, insert
// (under the insert lock), close.  The insert is attempted even when the
// table step failed.  Returns the first step that failed, or kDone.
EventRowStep SFY_Sql_Insert_Event_Row(const char* cloud_server_type, const char* task_id,
                                      const char* status, const char* event, const char* type,
                                      const char* name);

// SFY_Sql_Insert_Event_Row with the row stamped `stamp` (SFY_Sql_Log_Insert_Data_At).
EventRowStep SFY_Sql_Insert_Event_Row_At(const char* cloud_server_type, const char* task_id,
                                         const char* status, const char* event, const char* type,
                                         const char* name, int64_t stamp);

// The 5623 message for a failed open or table step; nullptr for kDone and
// kInsert (insert failures are not reported to users).
const char* Event_Row_Step_Message(EventRowStep step);

#endif  // SFY_EVENTLOG_LOG_DATABASE_H_
