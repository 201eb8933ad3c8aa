#include "platform/admin_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/paths.h"

namespace {

constexpr const char kInstalledAdmin[] = "/usr/local/Modbay/skyFerry/bin/sfy-admin";

void Sleep_Seconds(int64_t seconds) {
  struct timespec left = {static_cast<time_t>(seconds), 0};
  while (seconds > 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string Admin_Program() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      std::string beside = path.substr(0, slash + 1) + "sfy-admin";
      if (access(beside.c_str(), X_OK) == 0) return beside;
    }
  }
  return Rooted(kInstalledAdmin);
}

void Spawn_Admin_Command(const char* command, int64_t delay_seconds) {
  // Found before the fork, so the child does no more than wait and exec.
  const std::string program = Admin_Program();
  const std::string word = command != nullptr ? command : "";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // The command must not be this process's child: it may outlive it.
    if (fork() != 0) _exit(0);
    setsid();
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
    }
    close_range(3, ~0U, 0);
    const int kSignals[] = {SIGCHLD, SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE};
    for (int sig : kSignals) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Sleep_Seconds(delay_seconds);
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(word.c_str()),
                          nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}
