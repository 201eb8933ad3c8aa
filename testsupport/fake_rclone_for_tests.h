// Test helper: a stand-in rclone in a sandbox that records the words of each
// call and answers as the test tells it to.  Header-only, for the tests of
// the browse folder and of the browse requests.
#ifndef SFY_TESTSUPPORT_FAKE_RCLONE_FOR_TESTS_H_
#define SFY_TESTSUPPORT_FAKE_RCLONE_FOR_TESTS_H_

#include <string>
#include <vector>

#include "platform/paths.h"
#include "testsupport/sandbox.h"

// The stand-in keeps its state in <root>/fake.  Each call is recorded as
// call.<n> (its words, NUL-separated), and rclone.conf as it found it as conf.<n>.  Its command is
// "lsf", "mkdir", "create" or "delete" (for "config create/delete"); the k-th call of a command
// prints <cmd>.<k>.out (else <cmd>.out) on standard output, a line on standard error, then kills
// itself with the signal named in <cmd>[.<k>].signal or exits with the code in <cmd>[.<k>].exit
// (default 0).  It also notes the mode and type of its standard output in <cmd>.<k>.stdout_mode,
// and runs the bash script <cmd>[.<k>].probe first, its output kept in <cmd>.<k>.probe_out.
class FakeRclone {
 public:
  explicit FakeRclone(Sandbox& sandbox) : dir_(sandbox.Path("/fake")) {
    Spit(dir_ + "/count", "0\n");
    sandbox.Install_Fake_Rclone(
        "#!/bin/bash\n"
        "D='" +
        dir_ +
        "'\n"
        "n=$(( $(cat \"$D/count\" 2>/dev/null || echo 0) + 1 )); echo \"$n\" > \"$D/count\"\n"
        "printf '%s\\0' \"$@\" > \"$D/call.$n\"\n"
        "cat '" +
        sandbox.Path(kRcloneConfPath) +
        "' > \"$D/conf.$n\" 2>/dev/null\n"
        "if [ \"$1\" = config ]; then cmd=\"$2\"; else cmd=\"$1\"; fi\n"
        "k=$(( $(cat \"$D/$cmd.count\" 2>/dev/null || echo 0) + 1 )); echo \"$k\" > "
        "\"$D/$cmd.count\"\n"
        "stat -L -c '%a %F' /proc/$$/fd/1 > \"$D/$cmd.$k.stdout_mode\" 2>/dev/null\n"
        "pick() { if [ -e \"$D/$cmd.$k.$1\" ]; then echo \"$D/$cmd.$k.$1\";"
        " elif [ -e \"$D/$cmd.$1\" ]; then echo \"$D/$cmd.$1\"; fi; }\n"
        "f=$(pick probe); [ -n \"$f\" ] && bash \"$f\" > \"$D/$cmd.$k.probe_out\" 2>&1\n"
        "f=$(pick out); [ -n \"$f\" ] && cat \"$f\"\n"
        "echo \"fake rclone $cmd messages\" >&2\n"
        // bash ignores SIGQUIT, so the signal is sent by a plain shell that replaces it.
        "f=$(pick signal); [ -n \"$f\" ] && exec /bin/sh -c \"kill -s $(cat \"$f\") \\$$\"\n"
        "f=$(pick exit); [ -n \"$f\" ] && exit \"$(cat \"$f\")\"\n"
        "exit 0\n");
  }

  // Sets a reply file of a command: which = "out", "exit", "signal" or "probe"; call
  // 0 means every call of the command.
  void Set(const std::string& cmd, int call, const std::string& which, const std::string& content) {
    Spit(dir_ + "/" + cmd + (call > 0 ? "." + std::to_string(call) : "") + "." + which, content);
  }

  // rclone.conf as the n-th call (from 1) found it ("" when there was none).
  std::string Conf_At_Call(int n) const { return Slurp(dir_ + "/conf." + std::to_string(n)); }

  // The words of every call, in call order.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    for (int n = 1;; ++n) {
      std::string path = dir_ + "/call." + std::to_string(n);
      if (!Exists(path)) break;
      std::string raw = Slurp(path);
      std::vector<std::string> words;
      size_t start = 0;
      while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        words.push_back(raw.substr(start, end - start));
        start = end + 1;
      }
      calls.push_back(words);
    }
    return calls;
  }

  // The command of each call ("lsf", "create", ...), in call order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const auto& words : Calls()) {
      if (words.empty()) {
        names.push_back("");
      } else {
        names.push_back(words[0] == "config" && words.size() > 1 ? words[1] : words[0]);
      }
    }
    return names;
  }

  // What the probe printed in the k-th call of the command.
  std::string Probe_Output(const std::string& cmd, int call) const {
    return Slurp(dir_ + "/" + cmd + "." + std::to_string(call) + ".probe_out");
  }

  // What the k-th call of the command noted about its standard output.
  std::string Stdout_Mode(const std::string& cmd, int call) const {
    return Slurp(dir_ + "/" + cmd + "." + std::to_string(call) + ".stdout_mode");
  }

 private:
  static bool Exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
  }
  std::string dir_;
};

#endif  // SFY_TESTSUPPORT_FAKE_RCLONE_FOR_TESTS_H_
