/*
 * Runs a Python mail or HTTP sink as a child process and reads back what it stored, with a folder
 * as the meeting point. A factory builds the object and calls Start, which forks the script and
 * polls the folder's "port" file until a number appears. Records and Wait_For look at the folder
 * alone, so they still work after Stop. The object owns the child through pid_: a positive value
 * means a child that has yet to be ended and reaped.
 */
#include "testsupport/alert_receivers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testsupport/sandbox.h"

extern char** environ;

namespace {

constexpr const char kPython[] = "/usr/bin/python3";

// Reads the digits right after the prefix and stops at the first other character: "mail-12.json"
// with "mail-" gives 1, then 1 * 10 + 2 = 12. A name without digits there gives 0.
int Number_In(const std::string& name, const std::string& prefix) {
  int value = 0;
  for (size_t i = prefix.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

}  // namespace

LoopbackReceiver LoopbackReceiver::Smtp(const std::string& dir, int port,
                                        const std::map<std::string, std::string>& env,
                                        const std::string& cert, const std::string& key) {
  LoopbackReceiver receiver(dir, "mail-");
  std::vector<std::string> argv = {kPython, Source_Path("testsupport/smtp_sink.py"), dir,
                                   std::to_string(port)};
  if (!cert.empty()) {
    argv.push_back(cert);
    argv.push_back(key);
  }
  receiver.Start(argv, env);
  return receiver;
}

LoopbackReceiver LoopbackReceiver::Http(const std::string& dir) {
  LoopbackReceiver receiver(dir, "post-");
  receiver.Start({kPython, Source_Path("testsupport/http_sink.py"), dir}, {});
  return receiver;
}

// Takes over the child: with pid_ at -1 the source's destructor finds nothing to stop. Without
// that, returning a receiver from a factory could kill the process it has just started.
LoopbackReceiver::LoopbackReceiver(LoopbackReceiver&& other) noexcept
    : dir_(other.dir_), prefix_(other.prefix_), pid_(other.pid_), port_(other.port_) {
  other.pid_ = -1;
  other.port_ = 0;
}

LoopbackReceiver::~LoopbackReceiver() { Stop(); }

void LoopbackReceiver::Start(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env) {
  std::filesystem::create_directories(dir_);
  // A port file left by an earlier receiver in this folder would otherwise be taken for the new
  // child's port.
  std::filesystem::remove(dir_ + "/port");
  std::vector<std::string> items;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string item(*e);
    const std::string name = item.substr(0, item.find('='));
    // Inherited variables that env replaces are left out, so the child does not see two entries of
    // one name.
    if (env.count(name) == 0) items.push_back(item);
  }
  for (const auto& [name, value] : env) items.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of items, which must not grow or change from here until
  // execve.
  for (std::string& item : items) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const std::string log = dir_ + "/receiver.log";
  pid_ = fork();
  if (pid_ == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // Waits up to 750 * 20 ms = 15 s. On a time-out pid_ stays set and port_ stays 0, so ok() is
  // false while Stop can still end the child.
  for (int i = 0; i < 750 && pid_ > 0; ++i) {
    const std::string text = Slurp(dir_ + "/port");
    if (!text.empty()) {
      port_ = std::stoi(text);
      return;
    }
    // A child that ended early is reaped here; pid_ = -1 leaves the loop and keeps Stop from
    // signalling a process number that may be reused.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    usleep(20 * 1000);
  }
}

void LoopbackReceiver::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 250 && !ended; ++i) {
    ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (!ended) usleep(20 * 1000);
  }
  // After about 5 s (250 * 20 ms) without an end, SIGKILL cannot be ignored, so the blocking wait
  // can follow.
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::vector<std::string> LoopbackReceiver::Records() const {
  std::vector<std::pair<int, std::string>> found;
  DIR* dir = opendir(dir_.c_str());
  if (dir == nullptr) return {};
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix_.size(), prefix_) != 0) continue;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    found.emplace_back(Number_In(name, prefix_), Slurp(dir_ + "/" + name));
  }
  closedir(dir);
  // readdir gives no useful order, and sorting by name would put "mail-10.json" before
  // "mail-2.json"; the number in front of the pair puts 2 before 10.
  std::sort(found.begin(), found.end());
  std::vector<std::string> records;
  for (auto& [number, text] : found) records.push_back(text);
  return records;
}

bool LoopbackReceiver::Wait_For(size_t count, int timeout_ms) const {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (Records().size() >= count) return true;
    usleep(20 * 1000);
  }
  // One last look after the final sleep; it is also the sole check when timeout_ms is 0.
  return Records().size() >= count;
}

bool Make_Test_Certificate(const std::string& dir) {
  std::filesystem::create_directories(dir);
  // -nodes leaves the key without a passphrase, so a server can load it unattended. The address is
  // also given as subjectAltName because TLS clients match an IP address against that entry.
  const ProgramResult result =
      Run_Program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                   "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"},
                  {});
  return result.exit_status == 0 && !Slurp(dir + "/cert.pem").empty() &&
         !Slurp(dir + "/key.pem").empty();
}
