/*
 * Derives a cheap rclone listing from a transfer's own command line and runs it as a child
 * process, one at a time per holder. The vector from Probe_Arguments goes to Start, after which
 * the holder calls Poll until it returns true, or Stop to cut the probe short. A pid_ above 0
 * means a child still has to be reaped, and error_file_ names the file that its error output fills
 * until Poll or Stop removes it.
 */
#include "engine/cloud_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file_utils.h"

namespace {

// The transfer options that shape how the remote is reached, kept for the
// probe; each with whether its value is the next entry.
struct KeptOption {
  std::string_view name;  // the whole entry, or its start up to "=" for "--name=value"
  bool separate_value;
};
constexpr KeptOption kKeptOptions[] = {
    {"--config=", false},
    {"--no-check-certificate=", false},
    {"--s3-force-path-style=", false},
    {"--fast-list", false},
    {"--user-agent", true},
};

}  // namespace

std::vector<std::string> Probe_Arguments(const std::vector<std::string>& transfer_arguments,
                                         const std::string& task_id) {
  std::vector<std::string> probe;
  const std::string prefix = task_id + ":";
  std::string remote_side;
  for (const std::string& entry : transfer_arguments) {
    // The remote may be source or destination, so it is found by its start: for task "t",
    // "t:bkt/d" matches and "/tmp" does not.
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      remote_side = entry;
      break;
    }
  }
  if (transfer_arguments.empty() || task_id.empty() || remote_side.empty()) return probe;
  probe = {transfer_arguments[0], "lsf", remote_side, "--max-depth", "1"};
  for (size_t i = 1; i < transfer_arguments.size(); ++i) {
    const std::string& entry = transfer_arguments[i];
    for (const KeptOption& option : kKeptOptions) {
      const bool prefix_form = option.name.back() == '=';
      if (prefix_form ? entry.compare(0, option.name.size(), option.name) != 0
                      : entry != option.name) {
        continue;
      }
      probe.push_back(entry);
      // The value is copied along with its option and stepped over, so it is never matched as an
      // option itself; the bound covers an option that ends the vector.
      if (option.separate_value && i + 1 < transfer_arguments.size()) {
        probe.push_back(transfer_arguments[++i]);
      }
      break;
    }
  }
  probe.insert(probe.end(), {"--low-level-retries", "1", "--retries", "1", "--contimeout", "5s",
                             "--timeout", "10s"});
  return probe;
}

CloudProbe::~CloudProbe() { Stop(); }

bool CloudProbe::Start(const std::vector<std::string>& arguments, const std::string& error_file) {
  if (pid_ > 0 || arguments.empty()) return false;
  error_file_ = error_file;
  // The file must exist before the fork, because the child opens it without O_CREAT.
  if (Write_Private_File(error_file_, "", false) != 0) return false;
  std::vector<std::string> copy = arguments;
  std::vector<char*> argv;
  for (std::string& entry : copy) argv.push_back(entry.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = open(error_file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    // dup2 leaves close-on-exec off on the copies, so the three standard streams survive execv.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Nothing of the monitor (its pipe, its run lock) goes with the probe.
    close_range(3, ~0U, 0);
    // A blocked-signal mask is inherited through execv, so it is emptied here or rclone would
    // start with the caller's signals blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

bool CloudProbe::Poll(std::string* errors) {
  if (pid_ <= 0) return false;
  pid_t r;
  do {
    r = waitpid(pid_, nullptr, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Zero means the child still runs. An error other than EINTR counts as ended, so the holder does
  // not poll for ever.
  if (r == 0) return false;
  pid_ = -1;
  errors->clear();
  // An unreadable file still reports the end of the probe, with empty text.
  if (Read_Whole_File(error_file_, errors) != 0) errors->clear();
  unlink(error_file_.c_str());
  return true;
}

void CloudProbe::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  unlink(error_file_.c_str());
}
