#include "eventlog/log_accelerator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "eventlog/bound_statement.h"
#include "eventlog/log_database.h"
#include "platform/timing.h"

namespace {

// The structures that keep pages, counts and searches fast on a large log,
// beside the table and invisible to its readers: indexes for the time
// bounds (of all rows and of one type), one for searches on the fixed-value
// columns, the number of rows of each type in every block of 1024 IDs (so a
// count or a deep page needs no walk over earlier rows), and, for the key
// word, the log's distinct messages.  Triggers keep them in step with every
// writer of the table, ours or not.  PRAGMA user_version tells that the
// indexes and block counts are complete.
//
// A log holds few distinct messages (each task writes the same handful again
// and again), so a key word is matched with the same `LIKE ... ESCAPE` on
// each distinct (type, message) pair once, in `texts`, which also counts the
// rows of each pair; `row_texts` names the pair of every row, and
// `text_pages` counts the rows of each pair in every block of 65536 IDs.  A
// count is then a sum over the matching pairs and a page a short walk over
// small integers.  The pairs' messages are also in a trigram index, their
// ASCII letters lowered (SQLite's lower() touches no other letter) and
// matched case-sensitively, as LIKE compares them, which narrows the pairs
// that LIKE must test when there are many.
//
// The rows that were in the table when the structures were made are taken
// in short steps (each its own transaction, so writers are never held up for
// long): `texts` and `row_texts` hold exactly the rows whose ID is at least
// `first_new` or at most `filled` (and `text_pages` the rows of `row_texts`),
// and every trigger keeps to that rule.  They serve searches once `filled`
// has reached `first_new - 1`.
constexpr int kStructuresVersion = 2;
// The blocks of IDs of `pages` and of `text_pages` (the statements below
// shift by the same numbers).
constexpr int kPageShift = 10;
constexpr int kTextPageShift = 16;

// Whether `texts` and `row_texts` hold row old.ID / new.ID.
#define SFY_WORDS_HOLD(row)                                           \
  "(" row                                                             \
  ".ID >= (SELECT first_new FROM sky_ferry_sql_database_words_fill) " \
  "OR " row ".ID <= (SELECT filled FROM sky_ferry_sql_database_words_fill))"

// Counts row new.ID in its pair (making the pair when it is new) and names
// the pair for the row.
#define SFY_TEXT_ADD \
  "INSERT INTO sky_ferry_sql_database_texts(task_type, message, rows) "                 \
  "SELECT new.task_type, new.name_of_log, 1 WHERE " SFY_WORDS_HOLD("new")               \
  " ON CONFLICT(task_type, message) DO UPDATE SET rows = rows + 1;"                     \
  "INSERT INTO sky_ferry_sql_database_row_texts(ID, text_id) "                          \
  "SELECT new.ID, text_id FROM sky_ferry_sql_database_texts "                           \
  "WHERE task_type = new.task_type AND message = new.name_of_log AND " SFY_WORDS_HOLD( \
      "new") ";"                                                                          \
  "INSERT INTO sky_ferry_sql_database_text_pages(text_id, page, rows) "                 \
  "SELECT text_id, new.ID >> 16, 1 FROM sky_ferry_sql_database_row_texts "              \
  "WHERE ID = new.ID ON CONFLICT(text_id, page) DO UPDATE SET rows = rows + 1;"

// Takes row old.ID out of its pair (dropping a pair that counts no row).
#define SFY_TEXT_REMOVE \
  "UPDATE sky_ferry_sql_database_texts SET rows = rows - 1 "                                   \
  "WHERE task_type = old.task_type AND message = old.name_of_log AND " SFY_WORDS_HOLD("old") \
  ";"                                                                                          \
  "DELETE FROM sky_ferry_sql_database_texts "                                                  \
  "WHERE task_type = old.task_type AND message = old.name_of_log AND rows <= 0;"               \
  "UPDATE sky_ferry_sql_database_text_pages SET rows = rows - 1 "                              \
  "WHERE page = old.ID >> 16 AND text_id = "                                                   \
  "(SELECT text_id FROM sky_ferry_sql_database_row_texts WHERE ID = old.ID);"                  \
  "DELETE FROM sky_ferry_sql_database_text_pages WHERE page = old.ID >> 16 AND rows <= 0 AND " \
  "text_id = (SELECT text_id FROM sky_ferry_sql_database_row_texts WHERE ID = old.ID);"        \
  "DELETE FROM sky_ferry_sql_database_row_texts WHERE ID = old.ID;"

// The block counts of row new.ID / old.ID.
#define SFY_PAGE_ADD                                                 \
  "INSERT INTO sky_ferry_sql_database_pages(page, task_type, rows) " \
  "VALUES (new.ID >> 10, new.task_type, 1) "                         \
  "ON CONFLICT(page, task_type) DO UPDATE SET rows = rows + 1;"
#define SFY_PAGE_REMOVE                                      \
  "UPDATE sky_ferry_sql_database_pages SET rows = rows - 1 " \
  "WHERE page = old.ID >> 10 AND task_type = old.task_type;" \
  "DELETE FROM sky_ferry_sql_database_pages "                \
  "WHERE page = old.ID >> 10 AND task_type = old.task_type AND rows <= 0;"

constexpr const char kCreateStructures[] =
    // The triggers are made anew below; the word index of every row that
    // earlier versions kept gives way to the one of the distinct messages.
    "DROP TRIGGER IF EXISTS sky_ferry_sql_database_added;"
    "DROP TRIGGER IF EXISTS sky_ferry_sql_database_changed;"
    "DROP TRIGGER IF EXISTS sky_ferry_sql_database_removed;"
    "DROP TRIGGER IF EXISTS sky_ferry_sql_database_text_added;"
    "DROP TRIGGER IF EXISTS sky_ferry_sql_database_text_removed;"
    "DROP TABLE IF EXISTS sky_ferry_sql_database_words;"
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
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_texts(text_id INTEGER PRIMARY KEY, "
    "task_type TEXT NOT NULL, message TEXT NOT NULL, rows INTEGER NOT NULL, "
    "UNIQUE(task_type, message));"
    "DELETE FROM sky_ferry_sql_database_texts;"
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_row_texts(ID INTEGER PRIMARY KEY, "
    "text_id INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_row_texts_text "
    "ON sky_ferry_sql_database_row_texts(text_id);"
    "DELETE FROM sky_ferry_sql_database_row_texts;"
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_text_pages(text_id INTEGER NOT NULL, "
    "page INTEGER NOT NULL, rows INTEGER NOT NULL, PRIMARY KEY(text_id, page)) WITHOUT ROWID;"
    "DELETE FROM sky_ferry_sql_database_text_pages;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS sky_ferry_sql_database_text_words USING fts5("
    "message, content='', tokenize='trigram case_sensitive 1');"
    "INSERT INTO sky_ferry_sql_database_text_words(sky_ferry_sql_database_text_words) "
    "VALUES('delete-all');"
    "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database_words_fill("
    "first_new INTEGER NOT NULL, filled INTEGER NOT NULL, clearing INTEGER NOT NULL);"
    "DELETE FROM sky_ferry_sql_database_words_fill;"
    "INSERT INTO sky_ferry_sql_database_words_fill(first_new, filled, clearing) "
    "SELECT COALESCE(MAX(ID), 0) + 1, 0, 0 FROM sky_ferry_sql_database;"
    "CREATE TRIGGER sky_ferry_sql_database_added "
    "AFTER INSERT ON sky_ferry_sql_database BEGIN " SFY_PAGE_ADD SFY_TEXT_ADD
    "END;"
    "CREATE TRIGGER sky_ferry_sql_database_changed "
    "AFTER UPDATE OF ID, task_type, name_of_log ON sky_ferry_sql_database BEGIN " SFY_PAGE_REMOVE
        SFY_TEXT_REMOVE SFY_PAGE_ADD SFY_TEXT_ADD
    "END;"
    // A pair's message goes into the trigram index when the pair is made,
    // and out of it when the pair goes.
    "CREATE TRIGGER sky_ferry_sql_database_text_added "
    "AFTER INSERT ON sky_ferry_sql_database_texts BEGIN "
    "INSERT INTO sky_ferry_sql_database_text_words(rowid, message) "
    "VALUES (new.text_id, lower(new.message));"
    "END;";

// Clearing the whole log sets `clearing` for the length of its transaction:
// the triggers then do nothing for each row, and the clear empties the
// structures at once.  (Dropping the triggers instead would change the
// schema under every other connection.)
constexpr const char kCreateRemovedTriggers[] =
    "CREATE TRIGGER sky_ferry_sql_database_removed "
    "AFTER DELETE ON sky_ferry_sql_database "
    "WHEN (SELECT clearing FROM sky_ferry_sql_database_words_fill) = 0 BEGIN " SFY_PAGE_REMOVE
        SFY_TEXT_REMOVE
    "END;"
    "CREATE TRIGGER sky_ferry_sql_database_text_removed "
    "AFTER DELETE ON sky_ferry_sql_database_texts "
    "WHEN (SELECT clearing FROM sky_ferry_sql_database_words_fill) = 0 BEGIN "
    "INSERT INTO sky_ferry_sql_database_text_words(sky_ferry_sql_database_text_words, rowid, "
    "message) VALUES ('delete', old.text_id, lower(old.message));"
    "END;";

#undef SFY_PAGE_REMOVE
#undef SFY_PAGE_ADD
#undef SFY_TEXT_REMOVE
#undef SFY_TEXT_ADD
#undef SFY_WORDS_HOLD

// One step of taking in the earlier rows: the next 20000 IDs.
constexpr const char kFillWordsStep[] =
    "INSERT INTO sky_ferry_sql_database_texts(task_type, message, rows) "
    "SELECT task_type, name_of_log, COUNT(*) FROM sky_ferry_sql_database, "
    "sky_ferry_sql_database_words_fill "
    "WHERE ID > filled AND ID <= filled + 20000 AND ID < first_new "
    "GROUP BY task_type, name_of_log "
    "ON CONFLICT(task_type, message) DO UPDATE SET rows = rows + excluded.rows;"
    "INSERT INTO sky_ferry_sql_database_row_texts(ID, text_id) "
    "SELECT r.ID, t.text_id FROM sky_ferry_sql_database AS r, "
    "sky_ferry_sql_database_words_fill AS f, sky_ferry_sql_database_texts AS t "
    "WHERE r.ID > f.filled AND r.ID <= f.filled + 20000 AND r.ID < f.first_new "
    "AND t.task_type = r.task_type AND t.message = r.name_of_log;"
    "INSERT INTO sky_ferry_sql_database_text_pages(text_id, page, rows) "
    "SELECT text_id, ID >> 16, COUNT(*) FROM sky_ferry_sql_database_row_texts, "
    "sky_ferry_sql_database_words_fill "
    "WHERE ID > filled AND ID <= filled + 20000 AND ID < first_new GROUP BY 1, 2 "
    "ON CONFLICT(text_id, page) DO UPDATE SET rows = rows + excluded.rows;"
    "UPDATE sky_ferry_sql_database_words_fill "
    "SET filled = MIN(filled + 20000, first_new - 1);";
// A process indexes earlier rows for at most this long per opening, and
// pauses between steps so that waiting writers (whose busy handler retries
// at least every 100 ms) get the lock.
constexpr int kWordsFillBudgetMs = 1500;
constexpr int kWordsFillPauseMs = 120;

long long Monotonic_Ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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

// The rarest trigram of a key word is found by reading the messages of
// every trigram side by side, one of each in turn: the first to run out
// holds the fewest.  A trigram still going after this many messages makes
// the key word too common for the index to pay; LIKE alone serves it then.
constexpr int kMostTrigramRows = 65536;

// The trigram-index query that narrows a key word search to the fewest
// distinct messages cheaply: the key word's rarest trigram.  Every message
// that holds the key word (ASCII letters in any case, as LIKE compares them)
// holds each of its trigrams, so the messages found include all that LIKE
// finds; the LIKE that follows keeps exactly those.  Empty when the index
// cannot serve the key word or would not pay.  The last answer is kept:
// which trigram is used changes only the speed, never the rows.
std::string Words_Query(sqlite3* db, const char* key_word) {
  static std::string last_key;
  static std::string last_query;
  if (key_word == last_key && !last_key.empty()) return last_query;
  const std::vector<std::string> trigrams = Key_Trigrams(key_word);
  if (trigrams.empty()) return {};
  std::vector<ScopedSqliteStmt> readers(trigrams.size());
  for (size_t i = 0; i < trigrams.size(); ++i) {
    if (Prepare_Bound(db,
                      "SELECT rowid FROM sky_ferry_sql_database_text_words "
                      "WHERE sky_ferry_sql_database_text_words MATCH ?;",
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

}  // namespace

bool Structures_Present(sqlite3* db) {
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, stmt.out(), nullptr) != SQLITE_OK) {
    return false;
  }
  return sqlite3_step(stmt.get()) == SQLITE_ROW &&
         sqlite3_column_int(stmt.get(), 0) == kStructuresVersion;
}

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

namespace {

// Make_Structures, taking in earlier rows for at most fill_budget_ms.
void Make_Structures_Within(sqlite3* db, int fill_budget_ms) {
  if (!Structures_Present(db)) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    // Another process may have made them while this one waited for the lock.
    if (!Structures_Present(db)) {
      const std::string make = std::string(kCreateStructures) + kCreateRemovedTriggers +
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
  const long long until = Monotonic_Ms() + fill_budget_ms;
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

}  // namespace

void Make_Structures(sqlite3* db) { Make_Structures_Within(db, kWordsFillBudgetMs); }

sqlite3_int64 Structures_Work_Rows(sqlite3* db) {
  const char* sql =
      Structures_Present(db)
          ? "SELECT MAX(first_new - 1 - filled, 0) FROM sky_ferry_sql_database_words_fill;"
          : "SELECT COALESCE(MAX(ID), 0) FROM sky_ferry_sql_database;";
  ScopedSqliteStmt stmt;
  if (Start_Bound(db, sql, {}, &stmt) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(stmt.get(), 0);
}

bool Make_Structures_Unhurried(sqlite3* db) {
  // Index pages stay in this connection's cache until their transaction
  // commits (a spilled cache would keep readers out for the rest of it).
  sqlite3_exec(db, "PRAGMA cache_size = -262144;", nullptr, nullptr, nullptr);
  const timespec pause{
      0, Test_Shortened_Wait_Ms(kTestStructuresPauseVar, kWordsFillPauseMs) * 1000000L};
  if (!Structures_Present(db)) {
    const char* const kIndexes[] = {
        kCreateTypeIndexSql,
        "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_time "
        "ON sky_ferry_sql_database(timestamp_of_log);",
        "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_type_time "
        "ON sky_ferry_sql_database(task_type, timestamp_of_log);",
        "CREATE INDEX IF NOT EXISTS sky_ferry_sql_database_keys ON sky_ferry_sql_database("
        "task_type, status_of_log, event_of_log, type_of_log, timestamp_of_log);",
    };
    for (const char* index : kIndexes) {
      if (sqlite3_exec(db, index, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
      nanosleep(&pause, nullptr);
    }
  }
  // The structures themselves, then the earlier rows one step at a time.
  Make_Structures_Within(db, 0);
  if (!Structures_Present(db)) return false;
  while (!Words_Complete(db)) {
    const sqlite3_int64 before = Structures_Work_Rows(db);
    nanosleep(&pause, nullptr);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    if (sqlite3_exec(db, kFillWordsStep, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return false;
    }
    if (Structures_Work_Rows(db) >= before && !Words_Complete(db)) return false;
  }
  return true;
}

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

namespace {

// The distinct (type, message) pairs a key word search finds, and the
// number of rows they stand for.  `many` tells that the pairs were too many
// to be kept (`ids` is empty then).
struct KeyWordTexts {
  std::unordered_set<sqlite3_int64> ids;
  sqlite3_int64 rows = 0;
  bool many = false;
};

// A key word whose pairs are more than this (a log whose messages are
// nearly all different) has its pages read from the table itself.
constexpr size_t kMostKeptTexts = 65536;

// Finds the pairs of one type (nullptr: every type) whose message holds the
// key word, by the same `LIKE ... ESCAPE '/'` that a search of the table
// uses, so they stand for exactly the rows that search finds.  With
// `keep_ids` their IDs are kept, and the search stops as soon as they are
// too many (`rows` is then incomplete).  SQLITE_OK, or the failing result
// code.
int Find_Key_Word_Texts(sqlite3* db, const char* type, const char* key_word, bool keep_ids,
                        KeyWordTexts* out) {
  const std::string pattern = "%" + SFY_Sqlite_Escape(key_word, EscapeFor::kBoundParameter) + "%";
  std::string sql =
      "SELECT text_id, rows FROM sky_ferry_sql_database_texts WHERE message LIKE ? ESCAPE '/'";
  std::vector<Binding> bindings = {Text_Binding(pattern)};
  if (type != nullptr) {
    sql += " AND task_type = ?";
    bindings.push_back(Text_Binding(type));
  }
  const std::string narrow = Words_Query(db, key_word);
  if (!narrow.empty()) {
    sql +=
        " AND text_id IN (SELECT rowid FROM sky_ferry_sql_database_text_words "
        "WHERE sky_ferry_sql_database_text_words MATCH ?)";
    bindings.push_back(Text_Binding(narrow));
  }
  ScopedSqliteStmt stmt;
  int rc = Start_Bound(db, sql + ";", bindings, &stmt);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
    out->rows += sqlite3_column_int64(stmt.get(), 1);
    if (!keep_ids) continue;
    out->ids.insert(sqlite3_column_int64(stmt.get(), 0));
    if (out->ids.size() > kMostKeptTexts) {
      out->many = true;
      out->ids.clear();
      return SQLITE_OK;
    }
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads one integer result of a statement without parameters; 0 when none
// comes.
sqlite3_int64 Read_Integer(sqlite3* db, const char* sql) {
  ScopedSqliteStmt stmt;
  if (Start_Bound(db, sql, {}, &stmt) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(stmt.get(), 0);
}

// Where a walk over the rows of the pairs may start instead of at the newest
// (down) or oldest row: at the edge of the block of IDs that holds the
// first row the page needs, with *position set to the position, newest
// first, of the first matching row the walk will meet and *bound to the ID
// it starts below (down) or at (up).  Both stay as they are when the block
// counts do not reach the page.  SQLite's result code.
int Skip_Text_Pages(sqlite3* db, const KeyWordTexts& texts, bool down, sqlite3_int64 first,
                    sqlite3_int64 end, sqlite3_int64* position, sqlite3_int64* bound) {
  std::map<sqlite3_int64, sqlite3_int64> blocks;
  ScopedSqliteStmt stmt;
  for (const sqlite3_int64 text_id : texts.ids) {
    int rc = Start_Bound(db,
                         "SELECT page, rows FROM sky_ferry_sql_database_text_pages "
                         "WHERE text_id = ?;",
                         {Int_Binding(text_id)}, &stmt);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
      blocks[sqlite3_column_int64(stmt.get(), 0)] += sqlite3_column_int64(stmt.get(), 1);
    }
    if (rc != SQLITE_DONE) return rc;
  }
  sqlite3_int64 passed = 0;
  if (down) {
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
      if (passed + block->second > first) {
        *bound = (block->first + 1) << kTextPageShift;
        *position = passed;
        break;
      }
      passed += block->second;
    }
  } else {
    // Counted from the oldest, the page begins at row total - end.
    for (const auto& block : blocks) {
      if (passed + block.second > texts.rows - end) {
        *bound = block.first << kTextPageShift;
        *position = texts.rows - 1 - passed;
        break;
      }
      passed += block.second;
    }
  }
  return SQLITE_OK;
}

// The IDs of the rows at positions [first, end) of the rows that the pairs
// stand for, newest first, into *ids.  The cheapest of three ways is taken:
// walking the rows' pairs down from the newest or up from the oldest (about
// as many steps as rows lie between that end and the page), the same walk
// from the edge of the page's block of IDs (found by reading the block
// counts of every pair), or reading every row of the pairs and sorting
// them.  SQLite's result code.
int Key_Word_Page_Ids(sqlite3* db, const KeyWordTexts& texts, sqlite3_int64 first,
                      sqlite3_int64 end, std::vector<sqlite3_int64>* ids) {
  const sqlite3_int64 total = texts.rows;
  const double span = static_cast<double>(
      Read_Integer(db, "SELECT MAX(ID) FROM sky_ferry_sql_database_row_texts;") -
      Read_Integer(db, "SELECT MIN(ID) FROM sky_ferry_sql_database_row_texts;") + 1);
  const double rows_per_match = span / static_cast<double>(total);
  const double from_newest = static_cast<double>(end) * rows_per_match;
  const double from_oldest = static_cast<double>(total - first) * rows_per_match;
  const double walk = std::min(from_newest, from_oldest);
  const double block = 1 << kTextPageShift;
  const double by_block =
      static_cast<double>(texts.ids.size()) * (span / block + 1.0) + std::min(walk, block);
  const double by_pair = 2.0 * static_cast<double>(total);
  ScopedSqliteStmt stmt;
  if (by_pair <= std::min(walk, by_block)) {
    std::vector<sqlite3_int64> all;
    for (const sqlite3_int64 text_id : texts.ids) {
      int rc = Start_Bound(db, "SELECT ID FROM sky_ferry_sql_database_row_texts WHERE text_id = ?;",
                           {Int_Binding(text_id)}, &stmt);
      for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
        all.push_back(sqlite3_column_int64(stmt.get(), 0));
      }
      if (rc != SQLITE_DONE) return rc;
    }
    std::sort(all.begin(), all.end(), std::greater<>());
    const auto size = static_cast<sqlite3_int64>(all.size());
    if (first < size) ids->assign(all.begin() + first, all.begin() + std::min(end, size));
    return SQLITE_OK;
  }
  const bool down = from_newest <= from_oldest;
  // The position, newest first, of the next matching row met, and the ID
  // the walk starts below (down) or at (up).
  sqlite3_int64 position = down ? 0 : total - 1;
  sqlite3_int64 bound = down ? INT64_MAX : INT64_MIN;
  if (by_block < walk) {
    const int skipped = Skip_Text_Pages(db, texts, down, first, end, &position, &bound);
    if (skipped != SQLITE_OK) return skipped;
  }
  int rc = Start_Bound(db,
                       down ? "SELECT ID, text_id FROM sky_ferry_sql_database_row_texts "
                              "WHERE ID < ? ORDER BY ID DESC;"
                            : "SELECT ID, text_id FROM sky_ferry_sql_database_row_texts "
                              "WHERE ID >= ? ORDER BY ID ASC;",
                       {Int_Binding(bound)}, &stmt);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
    if (texts.ids.count(sqlite3_column_int64(stmt.get(), 1)) == 0) continue;
    if (position >= first && position < end) ids->push_back(sqlite3_column_int64(stmt.get(), 0));
    if (down ? ++position >= end : position-- <= first) {
      rc = SQLITE_DONE;
      break;
    }
  }
  if (!down) std::reverse(ids->begin(), ids->end());
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Hands the rows of the pairs that LIMIT start, limit would give, newest
// first (a negative start counts as 0, a negative limit sets no end), to
// `read_row`.  SQLite's result code; rows already read stay read.
int Key_Word_Page(sqlite3* db, const RowReader& read_row, const KeyWordTexts& texts, int start,
                  int limit) {
  const sqlite3_int64 first = std::max(start, 0);
  const sqlite3_int64 end =
      limit < 0 ? texts.rows : std::min<sqlite3_int64>(texts.rows, first + limit);
  if (first >= end) return SQLITE_OK;
  std::vector<sqlite3_int64> ids;
  const int rc = Key_Word_Page_Ids(db, texts, first, end, &ids);
  if (rc != SQLITE_OK) return rc;
  for (const sqlite3_int64 id : ids) {
    const int done = read_row(id);
    if (done != SQLITE_OK) return done;
  }
  return SQLITE_OK;
}

}  // namespace

int Key_Word_Search(sqlite3* db, const char* type, const char* key_word, const RowReader& read_row,
                    int start, int limit, sqlite3_int64* total, bool* page_read) {
  const bool own = sqlite3_get_autocommit(db) != 0 &&
                   sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
  KeyWordTexts texts;
  const bool want_page = static_cast<bool>(read_row);
  int rc = Find_Key_Word_Texts(db, type, key_word, want_page, &texts);
  const bool page = want_page && !texts.many;
  if (rc == SQLITE_OK && page) rc = Key_Word_Page(db, read_row, texts, start, limit);
  if (own && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  }
  if (total != nullptr) *total = texts.rows;
  if (page_read != nullptr) *page_read = page || rc != SQLITE_OK;
  return rc;
}
