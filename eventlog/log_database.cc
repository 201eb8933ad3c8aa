#include "eventlog/log_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/print_format.h"

namespace {

constexpr const char kAllTypes[] = "All";

// The cloud type names a row may carry, in the order selectors are tested.
constexpr const char* kCloudTypeNames[] = {
    "BackBlaze",
    "MicrosoftAzure",
    "Alibaba",
    "JDcloud",
    "Baidu_Cloud",
    "IBM_Cloud",
    "Rackspace_Cloud_Files",
    "Amazon_S3",
    "Google_Cloud_Storage",
};

constexpr const char kTableExists[] = "table sky_ferry_sql_database already exists";

// Speeds up counts and listings of one task type; the table itself stays as
// every reader of the file expects it.
constexpr const char kCreateTypeIndex[] =
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_task_type "
    "ON sky_ferry_sql_database(task_type);";

// The structures that keep pages, counts and searches fast on a large log,
// beside the table and invisible to its readers: indexes for the time
// bounds (of all rows and of one type), one for searches on the fixed-value
// columns, the number of rows of
// each type in every block of 1024 IDs (so a count or a deep page needs no
// walk over earlier rows), and a trigram index of the messages for the key
// word.  Triggers keep them in step with every writer of the table, ours or
// not.  PRAGMA user_version tells that the indexes and block counts are
// complete.
//
// The messages are indexed with their ASCII letters lowered (SQLite's
// lower() touches no other letter) and matched case-sensitively, as LIKE
// compares them.  The rows that were in the table when the index was made
// are indexed in short steps (each its own transaction, so writers are never
// held up for long): the index holds exactly the rows whose ID is at least
// `first_new` or at most `filled`, and every trigger keeps to that rule.  It
// serves searches once `filled` has reached `first_new - 1`.
constexpr int kStructuresVersion = 1;
constexpr int kPageShift = 10;

// Whether the word index holds row old.ID / new.ID.
#define SFY_WORDS_HOLD(row)                                           \
  "(" row                                                             \
  ".ID >= (SELECT first_new FROM sky_ferry_sql_database_words_fill) " \
  "OR " row ".ID <= (SELECT filled FROM sky_ferry_sql_database_words_fill))"

constexpr const char kCreateStructures[] =
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_time "
    "ON sky_ferry_sql_database(timestamp_of_log);"
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_type_time "
    "ON sky_ferry_sql_database(task_type, timestamp_of_log);"
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_keys ON sky_ferry_sql_database("
    "task_type, status_of_log, event_of_log, type_of_log, timestamp_of_log);"
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_pages(page INTEGER NOT NULL, "
    "task_type TEXT NOT NULL, rows INTEGER NOT NULL, PRIMARY KEY(page, task_type)) "
    "WITHOUT ROWID;"
    "DELETE FROM sky_ferry_sql_database_pages;"
    "INSERT INTO sky_ferry_sql_database_pages(page, task_type, rows) "
    "SELECT ID >> 10, task_type, COUNT(*) FROM sky_ferry_sql_database GROUP BY 1, 2;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS sky_ferry_sql_database_words USING fts5("
    "name_of_log, content='', tokenize='trigram case_sensitive 1');"
    "INSERT INTO sky_ferry_sql_database_words(sky_ferry_sql_database_words) "
    "VALUES('delete-all');"
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_words_fill("
    "first_new INTEGER NOT NULL, filled INTEGER NOT NULL, clearing INTEGER NOT NULL);"
    "DELETE FROM sky_ferry_sql_database_words_fill;"
    "INSERT INTO sky_ferry_sql_database_words_fill(first_new, filled, clearing) "
    "SELECT COALESCE(MAX(ID), 0) + 1, 0, 0 FROM sky_ferry_sql_database;"
    "CREATE TRIGGER IF NOT EXISTS sky_ferry_sql_database_added "
    "AFTER INSERT ON sky_ferry_sql_database BEGIN "
    "INSERT INTO sky_ferry_sql_database_pages(page, task_type, rows) "
    "VALUES (new.ID >> 10, new.task_type, 1) "
    "ON CONFLICT(page, task_type) DO UPDATE SET rows = rows + 1;"
    "INSERT INTO sky_ferry_sql_database_words(rowid, name_of_log) "
    "SELECT new.ID, lower(new.name_of_log) WHERE " SFY_WORDS_HOLD("new") ";"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS sky_ferry_sql_database_changed "
    "AFTER UPDATE OF ID, task_type, name_of_log ON sky_ferry_sql_database BEGIN "
    "UPDATE sky_ferry_sql_database_pages SET rows = rows - 1 "
    "WHERE page = old.ID >> 10 AND task_type = old.task_type;"
    "DELETE FROM sky_ferry_sql_database_pages "
    "WHERE page = old.ID >> 10 AND task_type = old.task_type AND rows <= 0;"
    "INSERT INTO sky_ferry_sql_database_words(sky_ferry_sql_database_words, rowid, name_of_log) "
    "SELECT 'delete', old.ID, lower(old.name_of_log) WHERE " SFY_WORDS_HOLD("old") ";"
    "INSERT INTO sky_ferry_sql_database_pages(page, task_type, rows) "
    "VALUES (new.ID >> 10, new.task_type, 1) "
    "ON CONFLICT(page, task_type) DO UPDATE SET rows = rows + 1;"
    "INSERT INTO sky_ferry_sql_database_words(rowid, name_of_log) "
    "SELECT new.ID, lower(new.name_of_log) WHERE " SFY_WORDS_HOLD("new") ";"
    "END;";

// Clearing the whole log sets `clearing` for the length of its transaction:
// the trigger then does nothing for each row, and the clear empties the
// structures at once.  (Dropping the trigger instead would change the
// schema under every other connection.)
constexpr const char kCreateRemovedTrigger[] =
    "CREATE TRIGGER IF NOT EXISTS sky_ferry_sql_database_removed "
    "AFTER DELETE ON sky_ferry_sql_database "
    "WHEN (SELECT clearing FROM sky_ferry_sql_database_words_fill) = 0 BEGIN "
    "UPDATE sky_ferry_sql_database_pages SET rows = rows - 1 "
    "WHERE page = old.ID >> 10 AND task_type = old.task_type;"
    "DELETE FROM sky_ferry_sql_database_pages "
    "WHERE page = old.ID >> 10 AND task_type = old.task_type AND rows <= 0;"
    "INSERT INTO sky_ferry_sql_database_words(sky_ferry_sql_database_words, rowid, name_of_log) "
    "SELECT 'delete', old.ID, lower(old.name_of_log) WHERE " SFY_WORDS_HOLD("old") ";"
    "END;";

#undef SFY_WORDS_HOLD

// One step of indexing the earlier rows: the next 20000 IDs.
constexpr const char kFillWordsStep[] =
    "INSERT INTO sky_ferry_sql_database_words(rowid, name_of_log) "
    "SELECT ID, lower(name_of_log) FROM sky_ferry_sql_database, "
    "sky_ferry_sql_database_words_fill "
    "WHERE ID > filled AND ID <= filled + 20000 AND ID < first_new;"
    "UPDATE sky_ferry_sql_database_words_fill "
    "SET filled = MIN(filled + 20000, first_new - 1);";
// A process indexes earlier rows for at most this long per opening, and
// pauses between steps so that waiting writers (whose busy handler retries
// at least every 100 ms) get the lock.
constexpr int kWordsFillBudgetMs = 1500;
constexpr int kWordsFillPauseMs = 120;

// Pages that begin this deep are found through the block counts.
constexpr int kDeepPageStart = 2048;

// One value bound to a statement parameter.
struct Binding {
  bool is_text;
  const char* text;
  sqlite3_int64 number;
};

Binding Text_Binding(const std::string& text) { return {true, text.c_str(), 0}; }
Binding Text_Binding(const char* text) { return {true, text, 0}; }
Binding Int_Binding(sqlite3_int64 number) { return {false, nullptr, number}; }

// The WHERE clause of a search with its bound values.  The texts are owned
// here, so the bindings stay valid while the object lives.
struct FindConditions {
  std::string where;
  std::string pattern;
  std::string words_query;
  std::vector<Binding> bindings;
};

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
constexpr int kSchemaRetries = 8;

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

// True when the indexes, block counts and triggers of this file are made.
bool Structures_Present(sqlite3* db) {
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, stmt.out(), nullptr) != SQLITE_OK) {
    return false;
  }
  return sqlite3_step(stmt.get()) == SQLITE_ROW &&
         sqlite3_column_int(stmt.get(), 0) == kStructuresVersion;
}

// True when the word index holds every row.
bool Words_Complete(sqlite3* db) {
  if (!Structures_Present(db)) return false;
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(db,
                         "SELECT filled >= first_new - 1 FROM sky_ferry_sql_database_words_fill;",
                         -1, stmt.out(), nullptr) != SQLITE_OK) {
    return false;
  }
  return sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int(stmt.get(), 0) == 1;
}

long long Monotonic_Ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Makes the structures in one transaction when they are not made yet, then
// indexes earlier rows for a while.  Nothing changes when a step fails
// (another process holding the write lock past the busy time-out, a SQLite
// without FTS5): queries then work on the table alone.
void Make_Structures(sqlite3* db) {
  if (!Structures_Present(db)) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    // Another process may have made them while this one waited for the lock.
    if (!Structures_Present(db)) {
      const std::string make = std::string(kCreateStructures) + kCreateRemovedTrigger +
                               "PRAGMA user_version = " + std::to_string(kStructuresVersion) + ";";
      if (sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return;
      }
    }
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return;
    }
  }
  const long long until = Monotonic_Ms() + kWordsFillBudgetMs;
  bool first = true;
  while (!Words_Complete(db) && Monotonic_Ms() < until) {
    if (!first) {
      const timespec pause{0, kWordsFillPauseMs * 1000000L};
      nanosleep(&pause, nullptr);
    }
    first = false;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    if (sqlite3_exec(db, kFillWordsStep, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return;
    }
  }
}

// The number of characters of a text in well-formed UTF-8 (no overlong
// forms, surrogates or values beyond U+10FFFF), or -1 for any other text.
int Utf8_Length(const char* text) {
  int count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char c = *p;
    int extra = 0;
    uint32_t value = 0;
    if (c < 0x80) {
      value = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      value = c & 0x07;
    } else {
      return -1;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return -1;
      value = (value << 6) | (*p & 0x3F);
    }
    if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
      return -1;
    }
    ++count;
  }
  return count;
}

// The distinct trigrams of a key word, its ASCII letters lowered, each as a
// word-index query (one quoted token).  Empty when the index cannot serve
// the key word: fewer than three characters give no trigram, and text that
// is not well-formed UTF-8 is left to LIKE alone.
std::vector<std::string> Key_Trigrams(const char* key_word) {
  std::vector<std::string> trigrams;
  if (key_word == nullptr || Utf8_Length(key_word) < 3) return trigrams;
  // Start offsets of the characters, and the end.
  std::vector<size_t> starts;
  const size_t length = std::strlen(key_word);
  for (size_t i = 0; i < length; ++i) {
    if ((static_cast<unsigned char>(key_word[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(length);
  for (size_t c = 0; c + 3 < starts.size(); ++c) {
    std::string query = "\"";
    for (size_t i = starts[c]; i < starts[c + 3]; ++i) {
      const char ch = key_word[i];
      if (ch == '"') query += '"';
      query += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    query += '"';
    if (std::find(trigrams.begin(), trigrams.end(), query) == trigrams.end()) {
      trigrams.push_back(query);
    }
  }
  return trigrams;
}

// The rarest trigram of a key word is found by reading the rows of every
// trigram side by side, one row of each in turn: the first to run out holds
// the fewest rows.  A trigram still going after this many rows makes the
// key word too common for the index to pay; LIKE alone serves it then.
constexpr int kMostTrigramRows = 65536;

// The word-index query that narrows a key word search to the fewest rows
// cheaply: the key word's rarest trigram.  Every row whose message holds the
// key word (ASCII letters in any case, as LIKE compares them) holds each of
// its trigrams, so the rows found include all rows LIKE finds; the LIKE that
// follows keeps exactly those.  Empty when the index cannot serve the key
// word or would not pay.  The last answer is kept: which trigram is used
// changes only the speed, never the rows.
std::string Words_Query(sqlite3* db, const char* key_word) {
  static std::string last_key;
  static std::string last_query;
  if (key_word == last_key && !last_key.empty()) return last_query;
  const std::vector<std::string> trigrams = Key_Trigrams(key_word);
  if (trigrams.empty()) return {};
  std::vector<ScopedSqliteStmt> readers(trigrams.size());
  for (size_t i = 0; i < trigrams.size(); ++i) {
    if (Prepare_Bound(db,
                      "SELECT rowid FROM sky_ferry_sql_database_words "
                      "WHERE sky_ferry_sql_database_words MATCH ?;",
                      {Text_Binding(trigrams[i])}, &readers[i]) != SQLITE_OK) {
      return {};
    }
  }
  std::string query;
  for (int row = 0; row <= kMostTrigramRows && query.empty(); ++row) {
    for (size_t i = 0; i < readers.size(); ++i) {
      const int rc = sqlite3_step(readers[i].get());
      if (rc == SQLITE_ROW) continue;
      if (rc != SQLITE_DONE) return {};
      query = trigrams[i];
      break;
    }
  }
  last_key = key_word;
  last_query = query;
  return query;
}

// True when the word index serves a search: its structures are complete,
// the key word is one the index can serve, and no other key but the type
// narrows the rows (those searches are served better by the indexes of
// their columns).
bool Words_Serve(sqlite3* db, const char* key_status, const char* key_event, const char* key_type,
                 const char* key_word, int upper_bound, int lower_bound) {
  return db != nullptr && !Key_Trigrams(key_word).empty() &&
         Get_Status_Condition_Token(key_status) == nullptr &&
         Get_Condition_Token_For_Find_Log(key_event, kLogEventUpload, kLogEventDownload) ==
             nullptr &&
         Get_Condition_Token_For_Find_Log(key_type, kLogTypeBackup, kLogTypeReduction) == nullptr &&
         upper_bound == 0 && lower_bound == 0 && Words_Complete(db);
}

// For a page that starts `start` rows down the rows of one type (nullptr:
// all rows), newest first: the ID below which it begins (*below) and the
// rows to skip under that ID (*skip), read from the block counts.  False
// when the page lies beyond the last row.
bool Locate_Deep_Page(sqlite3* db, const char* type, int start, sqlite3_int64* below, int* skip) {
  ScopedSqliteStmt stmt;
  const char* sql = type == nullptr ? "SELECT page, SUM(rows) FROM sky_ferry_sql_database_pages "
                                      "GROUP BY page ORDER BY page DESC;"
                                    : "SELECT page, rows FROM sky_ferry_sql_database_pages "
                                      "WHERE task_type = ? ORDER BY page DESC;";
  std::vector<Binding> bindings;
  if (type != nullptr) bindings.push_back(Text_Binding(type));
  if (Prepare_Bound(db, sql, bindings, &stmt) != SQLITE_OK) return false;
  sqlite3_int64 passed = 0;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    const sqlite3_int64 page = sqlite3_column_int64(stmt.get(), 0);
    const sqlite3_int64 rows = sqlite3_column_int64(stmt.get(), 1);
    if (passed + rows > start) {
      *below = (page + 1) * (sqlite3_int64{1} << kPageShift);
      *skip = static_cast<int>(start - passed);
      return true;
    }
    passed += rows;
  }
  return false;
}

// Appends one condition (or the neutral one) to the clause.
void Add_Condition(std::string* where, const char* condition) {
  if (!where->empty()) where->append(" AND ");
  where->append(condition);
}

// Builds the six conditions of a search in their fixed order.  False for an
// unrecognised task-type selector.
bool Build_Find_Conditions(sqlite3* db, const char* task_type, const char* key_status,
                           const char* key_event, const char* key_type, const char* key_word,
                           int upper_bound, int lower_bound, bool use_words, FindConditions* out) {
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
    if (use_words) out->words_query = Words_Query(db, key_word);
    if (!out->words_query.empty()) {
      Add_Condition(&where,
                    "ID IN (SELECT rowid FROM sky_ferry_sql_database_words "
                    "WHERE sky_ferry_sql_database_words MATCH ?)");
      out->bindings.push_back(Text_Binding(out->words_query));
    }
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
  sqlite3_busy_timeout(*db, kEventBusyTimeoutMs);
  return 0;
}

int SFY_Sql_Log_Create_Table(sqlite3* db) {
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
  // The index only speeds things up; a file where it cannot be made still
  // serves every operation.
  error = nullptr;
  sqlite3_exec(db, kCreateTypeIndex, nullptr, nullptr, &error);
  sqlite3_free(error);
  Make_Structures(db);
  return 0;
}

bool SFY_Sql_Log_Structures_Complete(sqlite3* db) { return db != nullptr && Words_Complete(db); }

int SFY_Sql_Log_Insert_Data(sqlite3* db, const char* cloud_server_type, const char* task_id,
                            const char* status, const char* event, const char* type,
                            const char* name) {
  if (db == nullptr || cloud_server_type == nullptr || task_id == nullptr || status == nullptr ||
      event == nullptr || type == nullptr || name == nullptr) {
    return -1;
  }
  const int now = static_cast<int32_t>(time(nullptr));
  ScopedLock lock(Rooted(kLockSqlDb).c_str(), kLockTimeoutMs);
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
  for (const char* name : kCloudTypeNames) {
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
  const bool words =
      Words_Serve(db, key_status, key_event, key_type, key_word, upper_bound, lower_bound);
  FindConditions conditions;
  if (!Build_Find_Conditions(db, task_type, key_status, key_event, key_type, key_word, upper_bound,
                             lower_bound, words, &conditions)) {
    return kSqlGeneralError;
  }
  if (db == nullptr || list == nullptr) return SQLITE_MISUSE;
  if (Search_Is_A_Listing(key_status, key_event, key_type, key_word, upper_bound, lower_bound) &&
      Structures_Present(db)) {
    return SFY_Sql_Log_Get_All_Data(db, list, task_type, start, limit);
  }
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
  const bool words =
      Words_Serve(db, key_status, key_event, key_type, key_word, upper_bound, lower_bound);
  FindConditions conditions;
  if (!Build_Find_Conditions(db, task_type, key_status, key_event, key_type, key_word, upper_bound,
                             lower_bound, words, &conditions)) {
    return -1;
  }
  if (db == nullptr) return 0;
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
    if (structures) clear += "UPDATE sky_ferry_sql_database_words_fill SET clearing = 1;";
    clear +=
        "DELETE FROM sky_ferry_sql_database;"
        "DELETE FROM sqlite_sequence WHERE name = 'sky_ferry_sql_database';";
    if (structures) {
      clear +=
          "DELETE FROM sky_ferry_sql_database_pages;"
          "INSERT INTO sky_ferry_sql_database_words(sky_ferry_sql_database_words) "
          "VALUES('delete-all');"
          "UPDATE sky_ferry_sql_database_words_fill SET first_new = 1, filled = 0, "
          "clearing = 0;";
    }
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
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0) return EventRowStep::kOpen;
  const bool table_ok = SFY_Sql_Log_Create_Table(db.get()) == 0;
  const bool inserted =
      SFY_Sql_Log_Insert_Data(db.get(), cloud_server_type, task_id, status, event, type, name) == 0;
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
