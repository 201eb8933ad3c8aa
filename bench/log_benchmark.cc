// Times one page of the event log requests on a database of a million rows
// (years of appliance history).  Not part of the test run:
//   build/bin/sfy-log-benchmark [--rows=N] [--keep] [google benchmark flags]
// --keep leaves the filled root in place (its path is printed) so that the
// real sfy-cgi can be timed against it.
// (the report is written to standard error)
// The database is built once in a private SFY_ROOT below TMPDIR and removed
// at the end.  Each iteration runs the request handler the way sfy-cgi does:
// open, table step, page query, count, JSON answer (printed to /dev/null).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "eventlog/log_database.h"
#include "handlers/log_requests.h"
#include "platform/request_agent.h"

namespace {

constexpr const char* kTypes[] = {
    "BackBlaze", "MicrosoftAzure",        "Alibaba",   "JDcloud", "Baidu_Cloud",
    "IBM_Cloud", "Rackspace_Cloud_Files", "BackBlaze", "Alibaba"};
constexpr const char* kStatuses[] = {"SUCCESS", "BACKUPING", "SUCCESS", "FAIL", "ABORT"};
constexpr const char* kFormats[] = {"[%s] Backup job %s finished successfully.",
                                    "[%s] Backup job %s started.", "[%s] %s was modified.",
                                    "[%s] Backup job %s exception occurred.",
                                    "[%s] Backup job %s was suspended."};

constexpr int kFirstStamp = 1546300800;  // 2019-01-01

// Fills the database with `rows` rows in one transaction: a row every
// minute from 2019 on, types, statuses and directions spread over the rows.
bool Fill_Database(long rows) {
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0 || SFY_Sql_Log_Create_Table(db.get()) != 0) {
    return false;
  }
  if (SFY_Sql_Get_Number_Of_Record_By_Task_Type(db.get(), "All") >= rows) return true;
  sqlite3_exec(db.get(), "BEGIN;", nullptr, nullptr, nullptr);
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(db.get(),
                         "INSERT INTO sky_ferry_sql_database (task_type, task_id, status_of_log, "
                         "timestamp_of_log, event_of_log, type_of_log, name_of_log) VALUES (?, "
                         "?, ?, ?, ?, 'BACKUP', ?);",
                         -1, stmt.out(), nullptr) != SQLITE_OK) {
    return false;
  }
  char task_id[64];
  char task_name[64];
  char message[256];
  for (long i = 0; i < rows; ++i) {
    const char* type = kTypes[i % 9];
    const int kind = static_cast<int>((i / 9) % 5);
    snprintf(task_id, sizeof(task_id), "5f0c3a1e-0000-4000-8000-%012ld", i % 200);
    snprintf(task_name, sizeof(task_name), "nightly_%ld", i % 200);
    snprintf(message, sizeof(message), kFormats[kind], type, task_name);
    sqlite3_bind_text(stmt.get(), 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt.get(), 2, task_id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt.get(), 3, kStatuses[kind], -1, SQLITE_STATIC);
    sqlite3_bind_int(stmt.get(), 4, kFirstStamp + static_cast<int>(i) * 60);
    sqlite3_bind_text(stmt.get(), 5, i % 3 == 0 ? "DOWNLOAD" : "UPLOAD", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt.get(), 6, message, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) return false;
    sqlite3_reset(stmt.get());
  }
  return sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

using Params = std::vector<std::pair<std::string, std::string>>;
using Handler = void (*)(AppRequestAgent&, const char*);

void Run_Request(benchmark::State& state, Handler handler, Params params) {
  for (auto _ : state) {
    AppRequestAgent agent(params, "admin");
    handler(agent, nullptr);
    fflush(stdout);
  }
}

void BM_ListAll(benchmark::State& state) {
  Run_Request(state, SFY_Client_List_Log, {{"task_type", "All"}, {"start", "0"}, {"limit", "20"}});
}
void BM_ListAllLastPage(benchmark::State& state) {
  Run_Request(state, SFY_Client_List_Log,
              {{"task_type", "All"}, {"start", "999980"}, {"limit", "20"}});
}
void BM_ListOneType(benchmark::State& state) {
  Run_Request(state, SFY_Client_List_Log,
              {{"task_type", "MicrosoftAzure"}, {"start", "40"}, {"limit", "20"}});
}
void BM_FindKeyWord(benchmark::State& state) {
  Run_Request(state, SFY_Client_Find_Log,
              {{"task_type", "All"}, {"start", "0"}, {"limit", "20"}, {"key_word", "nightly_17"}});
}
void BM_FindAllKeys(benchmark::State& state) {
  Run_Request(state, SFY_Client_Find_Log,
              {{"task_type", "BackBlaze"},
               {"start", "0"},
               {"limit", "20"},
               {"key_status", "FAIL"},
               {"key_event", "UPLOAD"},
               {"key_type", "BACKUP"},
               {"key_word", "exception"},
               {"key_time_lower_bound", "1560000000"},
               {"key_time_upper_bound", "1580000000"}});
}
void BM_FindNoMatch(benchmark::State& state) {
  Run_Request(state, SFY_Client_Find_Log,
              {{"task_type", "All"}, {"start", "0"}, {"limit", "20"}, {"key_type", "REDUCTION"}});
}

BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAllLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOneType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindKeyWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  long rows = 1000000;
  bool keep = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rows=", 7) == 0) {
      rows = std::strtol(argv[i] + 7, nullptr, 10);
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const char* base = std::getenv("TMPDIR");
  std::string root =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sfy-log-bench-XXXXXX";
  if (mkdtemp(root.data()) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  setenv("SFY_ROOT", root.c_str(), 1);
  std::fprintf(stderr, "filling %ld rows below %s\n", rows, root.c_str());
  if (!Fill_Database(rows)) {
    std::fprintf(stderr, "could not fill the database\n");
    return 1;
  }
  // The answers go to /dev/null; the report goes to stderr.
  std::fflush(stdout);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) return 1;
  close(null_fd);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (keep) {
    std::fprintf(stderr, "kept SFY_ROOT=%s\n", root.c_str());
  } else {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return 0;
}
