#include "platform/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// Closes both ends of a pipe that are still open.
void Close_Pipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

[[noreturn]] void Exec_Child(const std::vector<std::string>& argv, int out_fd, int err_fd,
                             pid_t parent, bool own_group) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (own_group) setpgid(0, 0);
  // The parent may have died between the fork and the line above.
  if (getppid() != parent) _exit(127);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0) _exit(127);
  if (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(127);
  close_range(3, ~0U, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& entry : argv) args.push_back(const_cast<char*>(entry.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Reads both pipes until each reaches its end.  With deadline_ms >= 0 the
// process group `pid` is killed when the deadline passes first (the pipes
// then end as the program dies).
void Collect(int out_fd, int err_fd, pid_t pid, long deadline_ms, ProgramOutput* output) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&output->out, &output->err};
  int open_count = 2;
  char buffer[8192];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (open_count > 0) {
    int wait_ms = -1;
    if (deadline_ms >= 0 && !output->timed_out) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      kill(-pid, SIGKILL);
      output->timed_out = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ProgramOutput Run_Program_Collecting(const std::vector<std::string>& argv, long deadline_ms) {
  ProgramOutput output;
  if (argv.empty()) return output;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return output;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    Close_Pipe(out_pipe);
    return output;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) Exec_Child(argv, out_pipe[1], err_pipe[1], parent, deadline_ms >= 0);
  // Set from both sides, so that the group exists before any kill of it.
  if (pid > 0 && deadline_ms >= 0) setpgid(pid, pid);
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_pipe[1] = err_pipe[1] = -1;
  if (pid < 0) {
    Close_Pipe(out_pipe);
    Close_Pipe(err_pipe);
    return output;
  }
  Collect(out_pipe[0], err_pipe[0], pid, deadline_ms, &output);
  Close_Pipe(out_pipe);
  Close_Pipe(err_pipe);
  int status = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  output.status = status;
  return output;
}

bool Program_Succeeded(const ProgramOutput& output) {
  return output.status != -1 && WIFEXITED(output.status) && WEXITSTATUS(output.status) == 0;
}
