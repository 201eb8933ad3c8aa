// Test fixture for the task requests: a private root, a real session, runs
// of the real sfy-cgi, and readers of what the requests leave behind (task
// records, event rows, system event lines).  Header only: used by tests.
#ifndef SFY_TESTSUPPORT_TASK_REQUEST_TESTING_H_
#define SFY_TESTSUPPORT_TASK_REQUEST_TESTING_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eventlog/log_database.h"
#include "platform/conf_section.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace task_testing {

using Params = std::vector<std::pair<std::string, std::string>>;

// The parameters with `name` set to `value` (replaced in place or appended).
inline Params With(Params params, const std::string& name, const std::string& value) {
  for (auto& p : params) {
    if (p.first == name) {
      p.second = value;
      return params;
    }
  }
  params.emplace_back(name, value);
  return params;
}

inline Params With(Params params, const Params& changes) {
  for (const auto& c : changes) params = With(std::move(params), c.first, c.second);
  return params;
}

inline Params Without(Params params, const std::string& name) {
  std::erase_if(params, [&](const auto& p) { return p.first == name; });
  return params;
}

// A complete, valid creation request for a BackBlaze upload without preset.
inline Params Valid_Add(const std::string& name) {
  return {
      {"task_name", name},
      {"folder_sync_enable", "true"},
      {"backup_mode", "NAStoCloud"},
      {"cloud_server_type", "BackBlaze"},
      {"access_key", "AKID-1"},
      {"secret_key", "s3cr3t"},
      {"encrypted_connection_enable", "true"},
      {"source_folder_path", "/Share/docs"},
      {"destination_path", "bucket/backup"},
      {"backup_scheduling_enable", "false"},
      {"waiting_other_task_enable", "false"},
      {"bandwidth_limite_enable", "false"},
      {"bandwidth_qouta", "0"},
      {"simultaneous_transfer_quantity", "4"},
      {"mission_mode_enable", "false"},
      {"mission_time_limite_enable", "false"},
      {"file_included_enable", "false"},
      {"file_excluded_enable", "false"},
      {"maximum_size_filter_enable", "false"},
      {"minimum_size_filter_enable", "false"},
  };
}

// Starts sfy-cgi with a POST body (params include "act") without waiting
// for it; its output goes to out_path.  The caller waits for the pid.
inline pid_t Spawn_Cgi(const Sandbox& sandbox, const std::string& session, const Params& params,
                       const std::string& out_path) {
  std::string form;
  for (const auto& [name, value] : params) {
    if (!form.empty()) form += "&";
    form += Url_Encode(name) + "=" + Url_Encode(value);
  }
  const std::string in_path = out_path + ".in";
  Spit(in_path, form);
  const std::string program = Program_Path("sfy-cgi");
  const std::string root = sandbox.root();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    setenv("SFY_ROOT", root.c_str(), 1);
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
    setenv("CONTENT_LENGTH", std::to_string(form.size()).c_str(), 1);
    setenv("QUERY_STRING", "", 1);
    setenv("HTTP_COOKIE", ("sfy_session=" + session).c_str(), 1);
    unsetenv("SFY_PRESET_CLOUD_TYPE");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for a child started by Spawn_Cgi; true when it exited with 0.
inline bool Wait_Child(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct EventRow {
  std::string task_type, task_id, status, event, type, name;
  bool operator==(const EventRow&) const = default;
};

inline void PrintTo(const EventRow& row, std::ostream* out) {
  *out << "{" << row.task_type << " | " << row.task_id << " | " << row.status << " | " << row.event
       << " | " << row.type << " | " << row.name << "}";
}

// One request that must be refused with `code` and `message`.
struct Refusal {
  const char* label;
  Params params;
  int code;
  const char* message;
};

class TaskRequestTest : public ::testing::Test {
 protected:
  // The shared folders that the requests' local paths name exist: the
  // sources, and "bucket" for the tests that turn Valid_Add into a download
  // (its destination "bucket/backup" is then a shared-folder path).
  void SetUp() override {
    session_ = sandbox_.New_Session("alice");
    for (const char* share : {"/Share", "/S", "/bucket"}) sandbox_.Make_Share(share);
  }

  // Runs one request of sfy-cgi; preset "" means none.
  CgiAnswer Request(const std::string& act, const Params& params, const std::string& preset = "") {
    Params all = {{"act", act}};
    all.insert(all.end(), params.begin(), params.end());
    std::map<std::string, std::string> env;
    if (!preset.empty()) env["SFY_PRESET_CLOUD_TYPE"] = preset;
    CgiAnswer answer = sandbox_.Cgi("sfy-cgi", all, session_, true, env);
    // The front end ends with 0 whatever it answered; anything else is a
    // crash or a sanitizer report in the request process.
    EXPECT_EQ(answer.exit_status, 0) << act << ": " << answer.body;
    return answer;
  }

  // Creates a task through the add request; its id ("" on failure).
  std::string Add_Task(const Params& params, const std::string& preset = "") {
    CgiAnswer answer = Request("add", params, preset);
    EXPECT_TRUE(answer.success()) << answer.body;
    return answer.str("task_id");
  }

  std::string Add_Task(const std::string& name) { return Add_Task(Valid_Add(name)); }

  // Sends each request of the table and checks its error code and message.
  void Expect_Refusals(const std::string& act, std::span<const Refusal> cases,
                       const std::string& preset = "") {
    for (const Refusal& c : cases) {
      SCOPED_TRACE(c.label);
      CgiAnswer answer = Request(act, c.params, preset);
      EXPECT_FALSE(answer.success()) << answer.body;
      EXPECT_EQ(answer.error_code(), c.code) << answer.body;
      EXPECT_EQ(answer.error_msg(), c.message) << answer.body;
    }
  }

  // Rewrites one stored key of a task directly through the store.
  static void Set_Stored(const std::string& id, const char* key, const std::string& value) {
    const T_SFY_TASK_SETTING change[] = {{key, value.c_str()}, {nullptr, nullptr}};
    ASSERT_EQ(SFY_Edit_Task(id.c_str(), nullptr, change), 0);
  }

  // The stored record of a task (empty pairs when it cannot be read).
  static ConfSection Record(const std::string& task_id) {
    ConfSection section;
    if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0) section = ConfSection();
    return section;
  }

  static std::vector<std::string> Keys(const ConfSection& section) {
    std::vector<std::string> keys;
    for (const ConfPair& p : section.pairs) keys.push_back(p.key);
    return keys;
  }

  // The stored value, or "<absent>".
  static std::string Value(const ConfSection& section, const std::string& key) {
    const char* v = section.Find(key);
    return v == nullptr ? "<absent>" : v;
  }

  static std::string Unsealed(const std::string& sealed) {
    std::string key, plain;
    if (Get_Sealing_Key(&key) != 0 || Unseal_Text(sealed, &plain, key) != 0) return "<not sealed>";
    return plain;
  }

  // Every event row in insertion order (none when the file does not exist).
  static std::vector<EventRow> Event_Rows() {
    std::vector<EventRow> rows;
    std::string path = Rooted(kEventDatabasePath);
    if (access(path.c_str(), F_OK) != 0) return rows;
    ScopedSqlite db;
    if (sqlite3_open(path.c_str(), db.out()) != SQLITE_OK) return rows;
    ScopedSqliteStmt stmt;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT task_type, task_id, status_of_log, event_of_log, type_of_log, "
                           "name_of_log FROM sky_ferry_sql_database ORDER BY ID",
                           -1, stmt.out(), nullptr) != SQLITE_OK) {
      return rows;
    }
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      auto col = [&](int i) {
        const unsigned char* t = sqlite3_column_text(stmt.get(), i);
        return std::string(t == nullptr ? "" : reinterpret_cast<const char*>(t));
      };
      rows.push_back({col(0), col(1), col(2), col(3), col(4), col(5)});
    }
    return rows;
  }

  // The messages of the system event log, each as "<user> <message>".
  std::vector<std::string> System_Events() const {
    std::vector<std::string> lines;
    std::istringstream in(Slurp(sandbox_.Path("/var/log/system-events.log")));
    std::string line;
    while (std::getline(in, line)) {
      // "<time> <level> <user> <message>": drop the time, keep level too.
      size_t first = line.find(' ');
      lines.push_back(first == std::string::npos ? line : line.substr(first + 1));
    }
    return lines;
  }

  static size_t Task_Count() { return SFY_Get_All_Task_ID_In_Vector().size(); }

  Sandbox sandbox_;
  std::string session_;
};

}  // namespace task_testing

#endif  // SFY_TESTSUPPORT_TASK_REQUEST_TESTING_H_
