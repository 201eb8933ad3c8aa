#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int Run_Shell_Command_With_Outputs(const std::string& command, int out_fd, int err_fd) {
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

  pid_t pid = fork();
  if (pid == 0) {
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
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  int saved = errno;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return pid > 0 ? status : -1;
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
