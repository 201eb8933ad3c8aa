#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

long Monotonic_Ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Waits for the child; with a deadline (timeout_ms >= 0) kills its process
// group when it passes.  SIGCHLD is blocked by the caller.
int Wait_For_Command(pid_t pid, long timeout_ms, bool* timed_out) {
  int status = -1;
  if (timeout_ms < 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }
  const long deadline = Monotonic_Ms() + timeout_ms;
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    const long left = deadline - Monotonic_Ms();
    if (left <= 0) break;
    // Woken by any child's end, and at least every 100 ms.
    const long step = left < 100 ? left : 100;
    struct timespec timeout = {step / 1000, (step % 1000) * 1000000L};
    sigtimedwait(&child, nullptr, &timeout);
  }
  if (timed_out != nullptr) *timed_out = true;
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int Run_Command(const std::string& command, int out_fd, int err_fd, long timeout_ms,
                bool* timed_out) {
  // Like system(): the caller ignores SIGINT and SIGQUIT while the command
  // runs and keeps SIGCHLD for this child; all three are restored after.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int, old_quit;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  if (timed_out != nullptr) *timed_out = false;
  pid_t pid = fork();
  if (pid == 0) {
    // A command with a deadline leads a group of its own, so that the
    // programs it starts are killed with it.
    if (timeout_ms >= 0) setpgid(0, 0);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    // Standard error may be meant to receive what is now standard output.
    int err = err_fd == STDOUT_FILENO ? dup(err_fd) : err_fd;
    if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
    if (err_fd >= 0 && (err < 0 || dup2(err, STDERR_FILENO) < 0)) _exit(127);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      if (null_fd != STDIN_FILENO) close(null_fd);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  if (pid > 0) {
    // Set in both processes, so that the group exists before a kill.
    if (timeout_ms >= 0) setpgid(pid, pid);
    status = Wait_For_Command(pid, timeout_ms, timed_out);
  }
  int saved = errno;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return pid > 0 ? status : -1;
}

}  // namespace

int Run_Shell_Command_With_Outputs(const std::string& command, int out_fd, int err_fd) {
  return Run_Command(command, out_fd, err_fd, -1, nullptr);
}

int Run_Shell_Command_Within(const std::string& command, int out_fd, int err_fd, long timeout_ms,
                             bool* timed_out) {
  return Run_Command(command, out_fd, err_fd, timeout_ms < 0 ? 0 : timeout_ms, timed_out);
}

bool Ended_By_Interrupt(int status) {
  if (status == -1) return false;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT;
  // The shell reports a command killed by a signal as 128 + the signal.
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 128 + SIGINT || WEXITSTATUS(status) == 128 + SIGQUIT;
  return false;
}

int Run_Shell_Command(const std::string& command) {
  return Run_Shell_Command_With_Outputs(command, -1, -1);
}
