// Test helpers for backup runs (header only, included by the engine and
// handler tests): run tasks in a sandbox, a stand-in rclone driven by
// per-task scenarios, the event rows, and a reaper that waits for every
// process a run leaves behind so that no test leaves one running.
#ifndef SFY_TESTSUPPORT_RUN_TEST_FIXTURE_H_
#define SFY_TESTSUPPORT_RUN_TEST_FIXTURE_H_

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/run_lock.h"
#include "eventlog/log_database.h"
#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace run_fixture {

// A fresh task id, made as the store makes them.
inline std::string New_Task_Id() { return ::New_Task_Id(); }

inline std::string Sealed(const std::string& plain) {
  std::string key;
  std::string sealed;
  if (Get_Sealing_Key(&key) != 0 || Seal_Text(plain, &sealed, key) != 0) return "";
  return sealed;
}

// Adds a task record that a run accepts: a JDcloud upload of the share
// folder /Src to bkt/dst, two transfers, no limits.  `overrides` replace or
// add keys.  Returns the new id ("" on failure).
inline std::string Add_Run_Task(const std::map<std::string, std::string>& overrides = {}) {
  const std::string id = New_Task_Id();
  std::vector<std::pair<std::string, std::string>> keys = {
      {"configure_version", "1"},
      {"task_name", "Task-" + id.substr(0, 8)},
      {"create_time", "1700000000"},
      {"cloud_server_type", "JDcloud"},
      {"backup_mode", "NAStoCloud"},
      {"access_key", Sealed("AKID")},
      {"secret_key", Sealed("SECRET")},
      {"JDcloud_server", "http://127.0.0.1:9"},
      {"folder_sync_enable", "true"},
      {"encrypted_connection_enable", "false"},
      {"source_folder_path", "[\"/Src\"]"},
      {"source_file_path", "[]"},
      {"destination_path", "bkt/dst"},
      {"bandwidth_limite_enable", "false"},
      {"bandwidth_qouta", "0"},
      {"simultaneous_transfer_quantity", "2"},
      {"mission_mode_enable", "false"},
      {"connection_timeout", "1"},
      {"reconnection_interval", "1"},
      {"reconnection_time", "1"},
      {"reconnection_always_enable", "false"},
      {"mission_time_limite_enable", "false"},
      {"max_transfer_time", "0"},
      {"file_included_enable", "false"},
      {"file_excluded_enable", "false"},
      {"file_included", "[]"},
      {"custom_included", "[]"},
      {"file_excluded", "[]"},
      {"custom_excluded", "[]"},
      {"maximum_size_filter_enable", "false"},
      {"maximum_size_value", "0"},
      {"maximum_size_unit", "MB"},
      {"minimum_size_filter_enable", "false"},
      {"minimum_size_value", "0"},
      {"minimum_size_unit", "MB"},
      {"schedule_task_list", "[]"},
      {"task_status", "Stand_by"},
      {"task_pid", "-1"},
      {"task_monitor_pid", "-1"},
      {"last_action", "0"},
  };
  for (const auto& [key, value] : overrides) {
    bool found = false;
    for (auto& pair : keys) {
      if (pair.first == key) {
        pair.second = value;
        found = true;
      }
    }
    if (!found) keys.emplace_back(key, value);
  }
  std::vector<T_SFY_TASK_SETTING> list;
  std::string name;
  for (const auto& pair : keys) {
    list.push_back({pair.first.c_str(), pair.second.c_str()});
    if (pair.first == "task_name") name = pair.second;
  }
  list.push_back({nullptr, nullptr});
  return SFY_Add_Task(id.c_str(), name.c_str(), list.data()) == 0 ? id : "";
}

inline std::string Task_Key(const std::string& id, const char* key) {
  ConfSection section;
  if (SFY_Get_Task_Info(id.c_str(), &section) != 0) return "<no task>";
  const char* value = section.Find(key);
  return value != nullptr ? value : "<absent>";
}

inline void Set_Task_Key(const std::string& id, const char* key, const std::string& value) {
  const T_SFY_TASK_SETTING change[] = {{key, value.c_str()}, {nullptr, nullptr}};
  EXPECT_EQ(SFY_Edit_Task(id.c_str(), nullptr, change), 0) << "setting " << key << " of " << id;
}

// True when rclone.conf holds a section for the remote.
inline bool Remote_Defined(const std::string& name) {
  const std::string text = Slurp(Rooted(kRcloneConfPath));
  return text.find("[" + name + "]\n") != std::string::npos;
}

// Stands in for a live run of the task: holds its run lock as a run's
// processes do, so that the task's "Executing" counts as a living run.
class LiveRunStandIn {
 public:
  explicit LiveRunStandIn(const std::string& task_id) : lock_(task_id) { held_ = lock_.Try(); }
  bool held() const { return held_; }

 private:
  RunLock lock_;
  bool held_ = false;
};

// "STATUS message" of the event rows of one task, oldest first.
inline std::vector<std::string> Rows(const std::string& task_id) {
  std::vector<std::string> rows;
  ScopedSqlite db;
  SFY_Sql_Open_Datebase(db.out());
  SFY_Sql_Log_Create_Table(db.get());
  ScopedJson list(Json_New_Array());
  SFY_Sql_Log_Get_All_Data(db.get(), list.get(), "All", 0, 1000);
  for (size_t i = Json_Array_Size(list.get()); i > 0; --i) {
    json_object* row = Json_Array_Get(list.get(), i - 1);
    const char* id = "";
    const char* status = "";
    const char* message = "";
    Json_Get_String(row, "task_id", &id);
    Json_Get_String(row, "status_of_log", &status);
    Json_Get_String(row, "name_of_log", &message);
    if (task_id == id) rows.push_back(std::string(status) + " " + message);
  }
  return rows;
}

// A statistics block as rclone 1.60 prints it through a pipe (binary units,
// zero counter lines left out, no line end after the last line).
inline std::string Block_160(const std::string& first_line_figures, const std::string& files,
                             const std::string& elapsed, const std::string& transferring = "",
                             const std::string& extra_lines = "") {
  std::string block = "Transferred:   \t   " + first_line_figures + "\n" + extra_lines;
  if (!files.empty()) block += "Transferred:            " + files + "\n";
  block += "Elapsed time:         " + elapsed;
  if (!transferring.empty()) block += "\nTransferring:\n" + transferring;
  return block;
}

// The stand-in rclone of a sandbox.  "config" calls are logged (one line of
// arguments each) to fake-config-calls and succeed; every other call
// records its arguments (argument 0 first, one a line) in fake-argv-<task id>-<pid>, then runs the
// scenario script of its task (scenario-<task id>, a shell fragment; none: it ends at once).  With
// the file unexecutable-after-config it makes itself unexecutable after its
// first config call, so that starting the transfer fails.  In a
// scenario, `block NAME` prints the file blocks/NAME of the sandbox.
inline void Install_Scenario_Rclone(Sandbox& box) {
  const std::string root = box.root();
  box.Install_Fake_Rclone(
      "#!/bin/sh\n"
      "root='" +
      root +
      "'\n"
      "if [ \"$1\" = config ] || [ \"$2\" = config ]; then\n"
      "  echo \"$*\" >> \"$root/fake-config-calls\"\n"
      "  [ -f \"$root/unexecutable-after-config\" ] && chmod -x \"$0\"\n"
      "  exit 0\n"
      "fi\n"
      "id=none\n"
      "for a in \"$@\"; do\n"
      "  case \"$a\" in *-*-*-*-*:*) id=${a%%:*} ;; esac\n"
      "done\n"
      "dry=no\n"
      "for a in \"$@\"; do [ \"$a\" = --dry-run ] && dry=yes; done\n"
      "block() { cat \"$root/blocks/$1\"; }\n"
      "if [ $dry = yes ]; then\n"
      "  [ -f \"$root/dryrun-$id\" ] && . \"$root/dryrun-$id\"\n"
      "  exit 0\n"
      "fi\n"
      "printf '%s\\n' \"$0\" \"$@\" > \"$root/fake-argv-$id-$$\"\n"
      "[ -f \"$root/scenario-$id\" ] && . \"$root/scenario-$id\"\n"
      "exit 0\n");
}

inline void Set_Scenario(Sandbox& box, const std::string& id, const std::string& script) {
  Spit(box.root() + "/scenario-" + id, script);
}

inline void Set_Block(Sandbox& box, const std::string& name, const std::string& text) {
  Spit(box.root() + "/blocks/" + name, text);
}

// The argument vectors the stand-in recorded for the task's transfers.
inline std::vector<std::vector<std::string>> Recorded_Arguments(const Sandbox& box,
                                                                const std::string& id) {
  std::vector<std::vector<std::string>> calls;
  DIR* dir = opendir(box.root().c_str());
  if (dir == nullptr) return calls;
  const std::string prefix = "fake-argv-" + id + "-";
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<std::string> args;
    std::istringstream in(Slurp(box.root() + "/" + name));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    calls.push_back(args);
  }
  closedir(dir);
  return calls;
}

// "create" / "delete" for each config call of the stand-in that names the
// remote, in call order.
inline std::vector<std::string> Remote_Commands(const Sandbox& box, const std::string& id) {
  std::vector<std::string> commands;
  std::istringstream in(Slurp(box.root() + "/fake-config-calls"));
  for (std::string line; std::getline(in, line);) {
    if (line.find(" " + id) == std::string::npos) continue;
    if (line.find("config create") != std::string::npos) commands.push_back("create");
    if (line.find("config delete") != std::string::npos) commands.push_back("delete");
  }
  return commands;
}

// Makes this process the reaper of every orphan it leaves (the run processes
// that a CGI request or sfy-admin started), so that tests can wait for them.
inline void Adopt_Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

inline std::vector<pid_t> Child_Pids() {
  std::vector<pid_t> pids;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return pids;
  const std::string me = std::to_string(getpid());
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream fields(line.substr(close_paren + 2));
    std::string state, ppid;
    fields >> state >> ppid;
    int pid = 0;
    if (ppid == me && Parse_Int(name.c_str(), &pid) == 0) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return pids;
}

// Waits until every child (and adopted orphan) but those in `keep` (a test
// server, say) has ended.  On time-out kills them and returns false.
inline bool Wait_For_All_Runs(int timeout_seconds = 30, const std::vector<pid_t>& keep = {}) {
  auto others = [&] {
    std::vector<pid_t> pids;
    for (pid_t pid : Child_Pids()) {
      if (std::find(keep.begin(), keep.end(), pid) == keep.end()) pids.push_back(pid);
    }
    return pids;
  };
  const time_t deadline = time(nullptr) + timeout_seconds;
  while (true) {
    std::vector<pid_t> pids = others();
    for (pid_t pid : pids) waitpid(pid, nullptr, WNOHANG);
    if (others().empty()) return true;
    if (time(nullptr) > deadline) break;
    usleep(20 * 1000);
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<pid_t> pids = others();
    if (pids.empty()) break;
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, WNOHANG);
    }
    usleep(20 * 1000);
  }
  return false;
}

// Waits until the predicate holds (polling); false on time-out.
template <typename Predicate>
bool Eventually(Predicate predicate, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (predicate()) return true;
    usleep(20 * 1000);
  }
  return predicate();
}

// A local S3-compatible server (s3rver from the project's npm packages) on a
// free loopback port, with one bucket; stopped and waited for at the end.
class TestS3Server {
 public:
  // Starts the server with its data below `dir`.  ok() tells whether it runs.
  TestS3Server(const std::string& dir, const std::string& bucket) : dir_(dir) { Start(bucket); }
  ~TestS3Server() { Stop(); }
  TestS3Server(const TestS3Server&) = delete;
  TestS3Server& operator=(const TestS3Server&) = delete;

  bool ok() const { return pid_ > 0 && port_ > 0; }
  pid_t pid() const { return pid_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string data_dir() const { return dir_ + "/data"; }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 250 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20 * 1000);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
  }

 private:
  void Start(const std::string& bucket) {
    const std::string program = Source_Path("node_modules/.bin/s3rver");
    const std::string output = dir_ + "/s3rver.out";
    Spit(data_dir() + "/.keep", "");
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null_fd = open("/dev/null", O_RDONLY);
      if (fd < 0 || null_fd < 0) _exit(126);
      dup2(null_fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(program.c_str(), program.c_str(), "-d", data_dir().c_str(), "-a", "127.0.0.1", "-p",
            "0", "--configure-bucket", bucket.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string marker = "listening on 127.0.0.1:";
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      const std::string text = Slurp(output);
      size_t at = text.find(marker);
      if (at != std::string::npos) {
        const std::string rest = text.substr(at + marker.size());
        const std::string digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        if (Parse_Int(digits.c_str(), &port_) == 0 && port_ > 0) return;
        port_ = 0;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      usleep(20 * 1000);
    }
  }

  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace run_fixture

#endif  // SFY_TESTSUPPORT_RUN_TEST_FIXTURE_H_
