#include "engine/rclone_call.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/paths.h"

std::vector<std::string> Rclone_Arguments(const std::string& command,
                                          const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {Rooted(kRclonePath), command};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back("--config=" + Rooted(kRcloneConfPath));
  return argv;
}

namespace {

// Waits for the child, retrying on EINTR; its exit status as the result.
int Wait_Exit_Status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

namespace {

// Starts argv with its outputs on out_fd and err_fd (-1: /dev/null); the
// process id, or -1.  *running gets the id before a SIGTERM can be handled.
pid_t Start_Child(const std::vector<std::string>& argv, int out_fd, int err_fd,
                  volatile sig_atomic_t* running) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& entry : argv) args.push_back(const_cast<char*>(entry.c_str()));
  args.push_back(nullptr);
  // A stop that comes between the fork and the record of the id waits until
  // the id is recorded, so that it is passed on.
  sigset_t stop, old_mask;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, &old_mask);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid > 0 && running != nullptr) *running = static_cast<sig_atomic_t>(pid);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return pid;
}

}  // namespace

int Run_Rclone_Call(const std::vector<std::string>& argv, int out_fd, int err_fd,
                    volatile sig_atomic_t* running) {
  const pid_t pid = Start_Child(argv, out_fd, err_fd, running);
  if (pid < 0) return -1;
  const int result = Wait_Exit_Status(pid);
  if (running != nullptr) *running = 0;
  return result;
}

int Run_Rclone_Capture(const std::vector<std::string>& argv, std::string* out, int err_fd) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Start_Child(argv, fds[1], err_fd, nullptr);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  // Read while the child runs, so that a listing larger than the pipe never
  // blocks it.
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  const int result = Wait_Exit_Status(pid);
  if (out != nullptr) *out = std::move(text);
  return result;
}
