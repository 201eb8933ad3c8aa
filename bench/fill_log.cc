// Fills the event database below SFY_ROOT with generated rows, the way years
// of appliance history look: a row a minute from 2019 on, nine cloud types,
// five kinds of message, both directions.
//   sfy-bench-fill-log ROWS [distinct] [raw]
// The table is made with the statement every version of the log has used,
// and filled with plain inserts in one transaction, so the file is what an
// older installation leaves behind; then the search structures are made
// (timed) the way the first openings make them, and the file's size is
// printed beside that of the table alone.  With "distinct" every message
// also names a file of its own, so no two messages are alike; with "raw" the
// structures are left for the programs to make.  Exit status 0 when the rows
// (and structures) are in.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "eventlog/log_database.h"
#include "platform/paths.h"

namespace {

constexpr const char* kTypes[] = {
    "BackBlaze", "MicrosoftAzure",        "Alibaba",   "JDcloud", "Baidu_Cloud",
    "IBM_Cloud", "Rackspace_Cloud_Files", "BackBlaze", "Alibaba"};
constexpr const char* kStatuses[] = {"SUCCESS", "BACKUPING", "SUCCESS", "FAIL", "ABORT"};
constexpr const char* kFormats[] = {"[%s] Backup job %s finished successfully.",
                                    "[%s] Backup job %s started.", "[%s] %s was modified.",
                                    "[%s] Backup job %s exception occurred.",
                                    "[%s] Backup job %s was suspended."};

// The size of the database file in MB (0 when it cannot be read).
double File_Mb() {
  struct stat st {};
  if (stat(Rooted(kEventDatabasePath).c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_size) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  bool distinct = false;
  bool raw = false;
  for (int a = 2; a < argc; ++a) {
    if (std::strcmp(argv[a], "distinct") == 0) {
      distinct = true;
    } else if (std::strcmp(argv[a], "raw") == 0) {
      raw = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROWS [distinct] [raw]\n", argv[0]);
    return 2;
  }
  const long rows = std::strtol(argv[1], nullptr, 10);
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0) return 1;
  sqlite3_exec(db.get(),
               "CREATE TABLE IF NOT EXISTS sky_ferry_sql_database(ID INTEGER PRIMARY KEY "
               "AUTOINCREMENT,task_type TEXT NOT NULL,task_id TEXT NOT NULL,status_of_log TEXT "
               "NOT NULL,timestamp_of_log INTEGER NOT NULL,event_of_log TEXT NOT NULL,type_of_log "
               "TEXT NOT NULL,name_of_log TEXT NOT NULL);",
               nullptr, nullptr, nullptr);
  if (sqlite3_exec(db.get(), "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(db.get(),
                         "INSERT INTO sky_ferry_sql_database (task_type, task_id, status_of_log, "
                         "timestamp_of_log, event_of_log, type_of_log, name_of_log) VALUES (?, "
                         "?, ?, ?, ?, ?, ?);",
                         -1, stmt.out(), nullptr) != SQLITE_OK) {
    return 1;
  }
  constexpr int kFirstStamp = 1546300800;  // 2019-01-01
  char task_id[64];
  char task_name[64];
  char message[256];
  for (long i = 0; i < rows; ++i) {
    const char* type = kTypes[i % 9];
    const int kind = static_cast<int>((i / 9) % 5);
    std::snprintf(task_id, sizeof task_id, "5f0c3a1e-0000-4000-8000-%012ld", i % 200);
    std::snprintf(task_name, sizeof task_name, "nightly_%ld", i % 200);
    std::snprintf(message, sizeof message, kFormats[kind], type, task_name);
    if (distinct) {
      const size_t used = std::strlen(message);
      std::snprintf(message + used, sizeof message - used, " File /Share/docs/d%ld/report_%ld.pdf",
                    i % 997, i);
    }
    sqlite3_bind_text(stmt.get(), 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt.get(), 2, task_id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt.get(), 3, kStatuses[kind], -1, SQLITE_STATIC);
    sqlite3_bind_int(stmt.get(), 4, kFirstStamp + static_cast<int>(i) * 60);
    sqlite3_bind_text(stmt.get(), 5, i % 3 == 0 ? "DOWNLOAD" : "UPLOAD", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt.get(), 6, i % 7 == 0 ? "REDUCTION" : "BACKUP", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt.get(), 7, message, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) return 1;
    sqlite3_reset(stmt.get());
  }
  if (sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
  const double table_mb = File_Mb();
  if (raw) {
    std::printf("log of %ld rows%s, table alone %.0f MB, structures left to the programs\n", rows,
                distinct ? " of distinct messages" : "", table_mb);
    return 0;
  }
  // The first openings by the programs make the log's search structures;
  // they are made here, timed, so that the requests timed next find them.
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int openings = 0;
  do {
    if (SFY_Sql_Log_Create_Table(db.get()) != 0) return 1;
    ++openings;
  } while (!SFY_Sql_Log_Structures_Complete(db.get()) && openings < 10000);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double file_mb = File_Mb();
  std::printf(
      "search structures of %ld rows%s made in %.1f s over %d openings; file %.0f MB, table "
      "alone %.0f MB (ratio %.2f, goal <= 2)\n",
      rows, distinct ? " of distinct messages" : "",
      static_cast<double>(end.tv_sec - start.tv_sec) +
          static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9,
      openings, file_mb, table_mb, table_mb > 0 ? file_mb / table_mb : 0);
  return SFY_Sql_Log_Structures_Complete(db.get()) ? 0 : 1;
}
