#include "eventlog/log_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "eventlog/bound_statement.h"
#include "eventlog/log_accelerator.h"
#include "platform/admin_launch.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/services.h"
#include "platform/timing.h"

namespace {

constexpr const char kAllTypes[] = "All";

constexpr const char kTableExists[] = "table sky_ferry_sql_database already exists";

// Speeds up counts and listings of one task type; the table itself stays as
// every reader of the file expects it.
// The WHERE clause of a search with its bound values.  The texts are owned
// here, so the bindings stay valid while the object lives.
struct FindConditions {
  std::string where;
  std::string pattern;
  std::vector<Binding> bindings;
};

// Hands every row of a started query to the row callback, as sqlite3_exec
// would; `rc` is the result of the first step.  SQLITE_OK when all rows
// were read, the result code otherwise.
int Run_Rows(sqlite3_stmt* stmt, int rc, json_object* list) {
  // Column names are read after the first step: a statement whose LIKE
  // pattern is bound is prepared again by that step, which invalidates
  // names taken before it.
  std::vector<char*> names;
  std::vector<char*> values;
  for (;; rc = sqlite3_step(stmt)) {
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
    const int columns = sqlite3_column_count(stmt);
    if (names.empty()) {
      for (int c = 0; c < columns; ++c) {
        names.push_back(const_cast<char*>(sqlite3_column_name(stmt, c)));
      }
      values.resize(names.size());
    }
    for (int c = 0; c < columns; ++c) {
      values[static_cast<size_t>(c)] =
          reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(stmt, c)));
    }
    SFY_Sql_Callback_Save_Data_In_Json(list, columns, values.data(), names.data());
  }
}

// Runs an ordered query for one page (`start` rows skipped, at most `limit`
// returned) and appends its rows to the list.  SQLite's result code.
int Run_Page(sqlite3* db, json_object* list, const std::string& ordered_query,
             std::vector<Binding> bindings, int start, int limit) {
  bindings.push_back(Int_Binding(start));
  bindings.push_back(Int_Binding(limit));
  ScopedSqliteStmt stmt;
  const int rc = Start_Bound(db, ordered_query + " LIMIT ?, ?;", bindings, &stmt);
  return Run_Rows(stmt.get(), rc, list);
}

// Runs a COUNT query; the first column of the last row, 0 when none came or
// the query failed.
int Count_Rows(sqlite3* db, const std::string& sql, const std::vector<Binding>& bindings) {
  ScopedSqliteStmt stmt;
  int count = 0;
  for (int rc = Start_Bound(db, sql, bindings, &stmt); rc == SQLITE_ROW;
       rc = sqlite3_step(stmt.get())) {
    count = sqlite3_column_int(stmt.get(), 0);
  }
  return count;
}

// Makes the database file (when absent) and keeps it owner-only.  SQLite
// gives its journal the mode of the database file, so both stay 0600.  A
// path that cannot be opened is left to SQLite to report.
void Make_Owner_Only(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
    fchmod(fd, st.st_mode & 0700);
  }
  close(fd);
}

// True when the distinct messages serve a search: their structures are
// complete, it has a key word, and no other key but the type narrows the
// rows (those searches are served better by the indexes of their columns).
bool Texts_Serve(sqlite3* db, const char* key_status, const char* key_event, const char* key_type,
                 const char* key_word, int upper_bound, int lower_bound) {
  return db != nullptr && key_word != nullptr &&
         Get_Status_Condition_Token(key_status) == nullptr &&
         Get_Condition_Token_For_Find_Log(key_event, kLogEventUpload, kLogEventDownload) ==
             nullptr &&
         Get_Condition_Token_For_Find_Log(key_type, kLogTypeBackup, kLogTypeReduction) == nullptr &&
         upper_bound == 0 && lower_bound == 0 && Words_Complete(db);
}

// Appends one condition (or the neutral one) to the clause.
void Add_Condition(std::string* where, const char* condition) {
  if (!where->empty()) where->append(" AND ");
  where->append(condition);
}

// Builds the six conditions of a search in their fixed order.  False for an
// unrecognised task-type selector.
bool Build_Find_Conditions(const char* task_type, const char* key_status, const char* key_event,
                           const char* key_type, const char* key_word, int upper_bound,
                           int lower_bound, FindConditions* out) {
  const char* type = SFY_Sql_Match_Task_Type(task_type);
  if (type == nullptr) return false;
  std::string& where = out->where;
  if (std::strcmp(type, kAllTypes) == 0) {
    Add_Condition(&where, "1 = 1");
  } else {
    Add_Condition(&where, "task_type = ?");
    out->bindings.push_back(Text_Binding(type));
  }

  struct ColumnKey {
    const char* column;
    const char* value;
  };
  const ColumnKey keys[] = {
      {"status_of_log = ?", Get_Status_Condition_Token(key_status)},
      {"event_of_log = ?",
       Get_Condition_Token_For_Find_Log(key_event, kLogEventUpload, kLogEventDownload)},
      {"type_of_log = ?",
       Get_Condition_Token_For_Find_Log(key_type, kLogTypeBackup, kLogTypeReduction)},
  };
  for (const ColumnKey& key : keys) {
    if (key.value == nullptr) {
      Add_Condition(&where, "1 = 1");
    } else {
      Add_Condition(&where, key.column);
      out->bindings.push_back(Text_Binding(key.value));
    }
  }

  if (key_word == nullptr) {
    Add_Condition(&where, "1 = 1");
  } else {
    out->pattern.assign(1, '%');
    out->pattern.append(SFY_Sqlite_Escape(key_word, EscapeFor::kBoundParameter));
    out->pattern.push_back('%');
    Add_Condition(&where, "name_of_log LIKE ? ESCAPE '/'");
    out->bindings.push_back(Text_Binding(out->pattern));
  }

  if (upper_bound == 0 && lower_bound == 0) {
    Add_Condition(&where, "1 = 1");
  } else if (upper_bound != 0 && lower_bound != 0) {
    Add_Condition(&where, "timestamp_of_log BETWEEN ? AND ?");
    out->bindings.push_back(Int_Binding(lower_bound));
    out->bindings.push_back(Int_Binding(upper_bound));
  } else if (upper_bound != 0) {
    Add_Condition(&where, "timestamp_of_log <= ?");
    out->bindings.push_back(Int_Binding(upper_bound));
  } else {
    Add_Condition(&where, "timestamp_of_log >= ?");
    out->bindings.push_back(Int_Binding(lower_bound));
  }
  return true;
}

}  // namespace

int SFY_Sql_Open_Datebase(sqlite3** db) {
  if (db == nullptr) return kSqlGeneralError;
  const std::string path = Rooted(kEventDatabasePath);
  Ensure_Parent_Dir(path);
  Make_Owner_Only(path);
  if (sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return kSqlGeneralError;
  }
  sqlite3_busy_timeout(*db, Test_Shortened_Wait_Ms(kTestBusyTimeoutVar, kEventBusyTimeoutMs));
  return 0;
}

namespace {

// Creates the event table when it is not there; 0, or -5052.
int Create_Event_Table(sqlite3* db) {
  if (db == nullptr) return kSqlGeneralError;
  std::string sql;
  Print_String_From_Format(
      &sql,
      "CREATE TABLE %s(%s INTEGER PRIMARY KEY AUTOINCREMENT,%s TEXT NOT NULL,%s TEXT NOT "
      "NULL,%s TEXT NOT NULL,%s INTEGER NOT NULL,%s TEXT NOT NULL,%s TEXT NOT NULL,%s TEXT "
      "NOT NULL);",
      kEventTableName, "ID", "task_type", "task_id", "status_of_log", "timestamp_of_log",
      "event_of_log", "type_of_log", "name_of_log");
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const bool exists = error != nullptr && std::strcmp(error, kTableExists) == 0;
    sqlite3_free(error);
    if (!exists) return kSqlGeneralError;
  }
  return 0;
}

// Makes sure of the task index and the search structures, taking in earlier
// rows for a moment (Make_Structures).  The index only speeds things up; a
// file where it cannot be made still serves every operation.
void Make_Indexes_And_Structures(sqlite3* db) {
  char* error = nullptr;
  sqlite3_exec(db, kCreateTypeIndexSql, nullptr, nullptr, &error);
  sqlite3_free(error);
  Make_Structures(db);
}

}  // namespace

int SFY_Sql_Log_Create_Table(sqlite3* db) {
  const int made = Create_Event_Table(db);
  if (made != 0) return made;
  Make_Indexes_And_Structures(db);
  return 0;
}

int SFY_Sql_Log_Open_Table(sqlite3* db, bool* structures_left) {
  if (structures_left != nullptr) *structures_left = false;
  const int made = Create_Event_Table(db);
  if (made != 0) return made;
  const sqlite3_int64 work = Structures_Work_Rows(db);
  if (work > kQuickStructureRows) {
    if (structures_left != nullptr) *structures_left = true;
    return 0;
  }
  Make_Indexes_And_Structures(db);
  return 0;
}

int SFY_Sql_Log_Make_Structures_Fully() {
  Ensure_Parent_Dir(Rooted(kLockLogStructures));
  // One helper at a time; another that is at work already will finish.
  ScopedLock lock(Rooted(kLockLogStructures).c_str(), 0);
  if (!lock.ok()) return 1;
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0 || Create_Event_Table(db.get()) != 0) return -1;
  return Make_Structures_Unhurried(db.get()) ? 0 : -1;
}

bool SFY_Sql_Log_Structures_Complete(sqlite3* db) { return db != nullptr && Words_Complete(db); }

int SFY_Sql_Log_Insert_Data(sqlite3* db, const char* cloud_server_type, const char* task_id,
                            const char* status, const char* event, const char* type,
                            const char* name) {
  return SFY_Sql_Log_Insert_Data_At(db, cloud_server_type, task_id, status, event, type, name,
                                    Wall_Clock_Now());
}

int SFY_Sql_Log_Insert_Data_At(sqlite3* db, const char* cloud_server_type, const char* task_id,
                               const char* status, const char* event, const char* type,
                               const char* name, int64_t stamp) {
  if (db == nullptr || cloud_server_type == nullptr || task_id == nullptr || status == nullptr ||
      event == nullptr || type == nullptr || name == nullptr) {
    return -1;
  }
  const int now = static_cast<int32_t>(stamp);
  ScopedLock lock(Rooted(kLockSqlDb).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) return kSqlGeneralError;
  ScopedSqliteStmt stmt;
  const std::vector<Binding> bindings = {
      Text_Binding(cloud_server_type),
      Text_Binding(task_id),
      Text_Binding(status),
      Int_Binding(now),
      Text_Binding(event),
      Text_Binding(type),
      Text_Binding(name),
  };
  const std::string sql =
      "INSERT INTO sky_ferry_sql_database (task_type, task_id, status_of_log, "
      "timestamp_of_log, event_of_log, type_of_log, name_of_log) VALUES (?, ?, ?, ?, ?, ?, ?);";
  if (Start_Bound(db, sql, bindings, &stmt) != SQLITE_DONE) return kSqlGeneralError;
  return 0;
}

int SFY_Sql_Last_Row_Time(sqlite3* db, const char* task_id, const char* status, const char* type,
                          int64_t* time) {
  if (db == nullptr || task_id == nullptr || status == nullptr || type == nullptr ||
      time == nullptr) {
    return -1;
  }
  ScopedSqliteStmt stmt;
  const std::vector<Binding> bindings = {Text_Binding(task_id), Text_Binding(status),
                                         Text_Binding(type)};
  const std::string sql =
      "SELECT MAX(timestamp_of_log) FROM sky_ferry_sql_database "
      "WHERE task_id = ? AND status_of_log = ? AND type_of_log = ?;";
  if (Prepare_Bound(db, sql, bindings, &stmt) != SQLITE_OK) return kSqlGeneralError;
  if (sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) {
    return -1;
  }
  *time = sqlite3_column_int64(stmt.get(), 0);
  return 0;
}

const char* SFY_Sql_Match_Task_Type(const char* selector) {
  if (selector == nullptr) return nullptr;
  if (std::strcmp(selector, kAllTypes) == 0) return kAllTypes;
  // The cloud type names a row may carry: the services' and the legacy ones.
  if (const ServiceFacts* service = Find_Service(selector)) return service->type;
  for (const char* name : kLegacyLogTypes) {
    if (std::strcmp(selector, name) == 0) return name;
  }
  return nullptr;
}

int SFY_Sql_Log_Get_All_Data(sqlite3* db, json_object* list, const char* task_type, int start,
                             int limit) {
  const char* type = SFY_Sql_Match_Task_Type(task_type);
  if (type == nullptr) return kSqlGeneralError;
  if (db == nullptr || list == nullptr) return SQLITE_MISUSE;
  const char* one_type = std::strcmp(type, kAllTypes) == 0 ? nullptr : type;
  std::vector<Binding> bindings;
  std::string where;
  if (one_type != nullptr) {
    Add_Condition(&where, "task_type = ?");
    bindings.push_back(Text_Binding(one_type));
  }
  if (start >= kDeepPageStart && limit > 0 && Structures_Present(db)) {
    // The same rows as skipping `start` of them: whole blocks of IDs are
    // passed by their counts, only the rest is walked.
    sqlite3_int64 below = 0;
    int skip = 0;
    if (!Locate_Deep_Page(db, one_type, start, &below, &skip)) return SQLITE_OK;
    Add_Condition(&where, "ID < ?");
    bindings.push_back(Int_Binding(below));
    start = skip;
  }
  std::string sql = "SELECT * from sky_ferry_sql_database ";
  if (!where.empty()) sql += "WHERE " + where + " ";
  return Run_Page(db, list, sql + "ORDER BY ID DESC", bindings, start, limit);
}

namespace {

// The type a recognised selector narrows the rows to; nullptr for "All".
const char* One_Type(const char* task_type) {
  const char* type = SFY_Sql_Match_Task_Type(task_type);
  return type == nullptr || std::strcmp(type, kAllTypes) == 0 ? nullptr : type;
}

// True when a search has no condition but its type.
bool Search_Is_A_Listing(const char* key_status, const char* key_event, const char* key_type,
                         const char* key_word, int upper_bound, int lower_bound) {
  return Get_Status_Condition_Token(key_status) == nullptr &&
         Get_Condition_Token_For_Find_Log(key_event, kLogEventUpload, kLogEventDownload) ==
             nullptr &&
         Get_Condition_Token_For_Find_Log(key_type, kLogTypeBackup, kLogTypeReduction) == nullptr &&
         key_word == nullptr && upper_bound == 0 && lower_bound == 0;
}

}  // namespace

int SFY_Sql_Log_Find_Data(sqlite3* db, json_object* list, const char* task_type, int start,
                          int limit, const char* key_status, const char* key_event,
                          const char* key_type, const char* key_word, int upper_bound,
                          int lower_bound) {
  FindConditions conditions;
  if (!Build_Find_Conditions(task_type, key_status, key_event, key_type, key_word, upper_bound,
                             lower_bound, &conditions)) {
    return kSqlGeneralError;
  }
  if (db == nullptr || list == nullptr) return SQLITE_MISUSE;
  if (Texts_Serve(db, key_status, key_event, key_type, key_word, upper_bound, lower_bound)) {
    bool page_read = false;
    const RowReader read_row = [db, list](sqlite3_int64 id) {
      ScopedSqliteStmt stmt;
      const int step = Start_Bound(db, "SELECT * from sky_ferry_sql_database WHERE ID = ?;",
                                   {Int_Binding(id)}, &stmt);
      return Run_Rows(stmt.get(), step, list);
    };
    const int rc = Key_Word_Search(db, One_Type(task_type), key_word, read_row, start, limit,
                                   nullptr, &page_read);
    if (page_read) return rc;
  }
  if (Search_Is_A_Listing(key_status, key_event, key_type, key_word, upper_bound, lower_bound) &&
      Structures_Present(db)) {
    return SFY_Sql_Log_Get_All_Data(db, list, task_type, start, limit);
  }
  return Run_Page(
      db, list,
      "SELECT * from sky_ferry_sql_database WHERE " + conditions.where + " ORDER BY ID DESC",
      conditions.bindings, start, limit);
}

int SFY_Sql_Log_Find_Task_Data(sqlite3* db, json_object* list, const char* task_type,
                               const char* task_id, int start, int limit, const char* key_status,
                               const char* key_event, const char* key_type, const char* key_word,
                               int upper_bound, int lower_bound, int* total) {
  *total = 0;
  FindConditions conditions;
  if (task_id == nullptr ||
      !Build_Find_Conditions(task_type, key_status, key_event, key_type, key_word, upper_bound,
                             lower_bound, &conditions)) {
    return kSqlGeneralError;
  }
  if (db == nullptr || list == nullptr) return SQLITE_MISUSE;
  // A task's rows are found through this index; a log too busy to take it
  // now is searched without it.
  sqlite3_exec(db,
               "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_task ON "
               "sky_ferry_sql_database(task_id, ID);",
               nullptr, nullptr, nullptr);
  Add_Condition(&conditions.where, "task_id = ?");
  conditions.bindings.push_back(Text_Binding(task_id));
  *total =
      Count_Rows(db, "SELECT COUNT(*) FROM sky_ferry_sql_database WHERE " + conditions.where + ";",
                 conditions.bindings);
  return Run_Page(
      db, list,
      "SELECT * from sky_ferry_sql_database WHERE " + conditions.where + " ORDER BY ID DESC",
      conditions.bindings, start, limit);
}

int SFY_Sql_Get_Number_Of_Record_By_Task_Type(sqlite3* db, const char* task_type) {
  if (db == nullptr || task_type == nullptr) return 0;
  const bool all = std::strcmp(task_type, kAllTypes) == 0;
  std::vector<Binding> bindings;
  std::string sql = Structures_Present(db)
                        ? "SELECT COALESCE(SUM(rows), 0) FROM sky_ferry_sql_database_pages"
                        : "SELECT COUNT(*) FROM sky_ferry_sql_database";
  if (!all) {
    sql += " WHERE task_type = ?";
    bindings.push_back(Text_Binding(task_type));
  }
  sql += ";";
  return Count_Rows(db, sql, bindings);
}

int SFY_Sql_Get_Number_Of_Record_By_Find(sqlite3* db, const char* task_type, const char* key_status,
                                         const char* key_event, const char* key_type,
                                         const char* key_word, int upper_bound, int lower_bound) {
  FindConditions conditions;
  if (!Build_Find_Conditions(task_type, key_status, key_event, key_type, key_word, upper_bound,
                             lower_bound, &conditions)) {
    return -1;
  }
  if (db == nullptr) return 0;
  if (Texts_Serve(db, key_status, key_event, key_type, key_word, upper_bound, lower_bound)) {
    sqlite3_int64 total = 0;
    if (Key_Word_Search(db, One_Type(task_type), key_word, RowReader(), 0, 0, &total, nullptr) !=
        SQLITE_OK) {
      return 0;
    }
    return static_cast<int>(total);
  }
  if (Search_Is_A_Listing(key_status, key_event, key_type, key_word, upper_bound, lower_bound) &&
      Structures_Present(db)) {
    return SFY_Sql_Get_Number_Of_Record_By_Task_Type(db, SFY_Sql_Match_Task_Type(task_type));
  }
  const std::string sql =
      "SELECT COUNT(*) FROM sky_ferry_sql_database WHERE " + conditions.where + ";";
  return Count_Rows(db, sql, conditions.bindings);
}

int SFY_Sql_Log_Delete_All_Data(sqlite3* db, const char* task_type) {
  if (db == nullptr || task_type == nullptr) return kSqlGeneralError;
  ScopedSqliteStmt stmt;
  if (Start_Bound(db, "DELETE from sky_ferry_sql_database WHERE task_type = ?;",
                  {Text_Binding(task_type)}, &stmt) != SQLITE_DONE) {
    return kSqlGeneralError;
  }
  return 0;
}

int SFY_Sql_Log_Clear_All(sqlite3* db) {
  if (db == nullptr) return kSqlGeneralError;
  for (int attempt = 0;; ++attempt) {
    // BEGIN IMMEDIATE takes the write lock first (waiting out other writers
    // through the busy time-out), so every delete happens or none does.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return kSqlGeneralError;
    }
    // The rows go with the delete trigger idle; the structures it would keep
    // in step are emptied beside them, in the same transaction.
    std::string clear;
    const bool structures = Structures_Present(db);
    if (structures) clear += kPauseStructuresSql;
    clear +=
        "DELETE FROM sky_ferry_sql_database;"
        "DELETE FROM sqlite_sequence WHERE name = 'sky_ferry_sql_database';";
    if (structures) clear += kEmptyStructuresSql;
    int rc = sqlite3_exec(db, clear.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) break;
    const bool again = Schema_Changed(db, rc) && attempt < kSchemaRetries;
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (!again) return kSqlGeneralError;
  }
  // Only space is at stake here; an empty log that keeps its pages is still clear.
  sqlite3_exec(db, "VACUUM;", nullptr, nullptr, nullptr);
  return 0;
}

bool SFY_Sql_Log_File_Unusable(sqlite3* db) {
  if (db == nullptr) return false;
  ScopedSqliteStmt stmt;
  const int rc = sqlite3_prepare_v2(
      db,
      "SELECT ID, task_type, task_id, status_of_log, timestamp_of_log, event_of_log, "
      "type_of_log, name_of_log FROM sky_ferry_sql_database LIMIT 0;",
      -1, stmt.out(), nullptr);
  // SQLITE_ERROR: no such table or column; the other two: not an SQLite file.
  return rc == SQLITE_ERROR || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

int SFY_Sql_Callback_Save_Data_In_Json(void* list, int columns, char** values, char** names) {
  json_object* array = static_cast<json_object*>(list);
  if (array == nullptr || names == nullptr || values == nullptr) return 0;
  static constexpr const char* kIntegerColumns[] = {"ID", "timestamp_of_log"};
  static constexpr const char* kTextColumns[] = {"task_type",    "task_id",     "status_of_log",
                                                 "event_of_log", "type_of_log", "name_of_log"};
  ScopedJson row(Json_New_Object());
  if (!row) return 0;
  for (int c = 0; c < columns; ++c) {
    const char* name = names[c];
    const char* value = values[c];
    if (name == nullptr) continue;
    bool done = false;
    for (const char* column : kIntegerColumns) {
      if (std::strcmp(name, column) != 0) continue;
      int number = 0;
      if (Parse_Int(value, &number) == 0) Json_Add_Int(row.get(), column, number);
      done = true;
    }
    if (done) continue;
    for (const char* column : kTextColumns) {
      if (std::strcmp(name, column) == 0 && value != nullptr) {
        Json_Add_String(row.get(), column, value);
      }
    }
  }
  Json_Array_Append_Value(array, row.release());
  return 0;
}

const char* Get_Status_Condition_Token(const char* key_status) {
  if (key_status == nullptr) return nullptr;
  static constexpr const char* kStatuses[] = {kLogStatusSuccess, kLogStatusFail,
                                              kLogStatusBackuping, kLogStatusAbort};
  for (const char* status : kStatuses) {
    if (std::strcmp(key_status, status) == 0) return status;
  }
  return nullptr;
}

const char* Get_Condition_Token_For_Find_Log(const char* key, const char* first,
                                             const char* second) {
  if (key == nullptr) return nullptr;
  if (first != nullptr && std::strcmp(key, first) == 0) return first;
  if (second != nullptr && std::strcmp(key, second) == 0) return second;
  return nullptr;
}

std::string SFY_Sqlite_Escape(const char* key_word, EscapeFor target) {
  std::string out;
  if (key_word == nullptr) return out;
  for (const char* p = key_word; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '\'') {
      out += target == EscapeFor::kStringLiteral ? "''" : "'";
    } else if (std::strchr("/%_[]()", c) != nullptr) {
      out += '/';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

EventRowStep SFY_Sql_Insert_Event_Row(const char* cloud_server_type, const char* task_id,
                                      const char* status, const char* event, const char* type,
                                      const char* name) {
  return SFY_Sql_Insert_Event_Row_At(cloud_server_type, task_id, status, event, type, name,
                                     Wall_Clock_Now());
}

EventRowStep SFY_Sql_Insert_Event_Row_At(const char* cloud_server_type, const char* task_id,
                                         const char* status, const char* event, const char* type,
                                         const char* name, int64_t stamp) {
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0) return EventRowStep::kOpen;
  bool structures_left = false;
  const bool table_ok = SFY_Sql_Log_Open_Table(db.get(), &structures_left) == 0;
  if (structures_left) Spawn_Admin_Command(kStructuresHelperCommand, 0);
  const bool inserted = SFY_Sql_Log_Insert_Data_At(db.get(), cloud_server_type, task_id, status,
                                                   event, type, name, stamp) == 0;
  if (!table_ok) return EventRowStep::kCreateTable;
  return inserted ? EventRowStep::kDone : EventRowStep::kInsert;
}

const char* Event_Row_Step_Message(EventRowStep step) {
  switch (step) {
    case EventRowStep::kOpen: return kOpenDatabaseError;
    case EventRowStep::kCreateTable: return kCreateTableError;
    case EventRowStep::kDone:
    case EventRowStep::kInsert: break;
  }
  return nullptr;
}
