// Times a command against the exec of a trivial program that prints the
// same bytes (medians of paired runs, alternating the two):
//   sfy-bench-pair LABEL RUNS ECHO_PROGRAM -- COMMAND [ARGS...]
// ECHO_PROGRAM "-" times COMMAND alone.  The command's environment is this
// program's.  Prints one line: label, the command's median in ms, the
// reference's median, their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Now_Ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs argv to its end with standard input from /dev/null and standard
// output into `out_fd`; returns the wall time in ms, or -1 when it could not
// be started or did not exit 0.
double Run_Once(const std::vector<char*>& argv, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  const double start = Now_Ms();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double elapsed = Now_Ms() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return elapsed;
}

// The command's standard output of one run.
std::string Capture(const std::vector<char*>& argv) {
  char path[] = "/tmp/sfy-bench-pair-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  unlink(path);
  Run_Once(argv, fd);
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: %s LABEL RUNS ECHO_PROGRAM -- COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const char* label = argv[1];
  const int runs = std::max(1, static_cast<int>(std::strtol(argv[2], nullptr, 10)));
  const bool paired = std::strcmp(argv[3], "-") != 0;
  std::vector<char*> command(argv + 5, argv + argc);
  command.push_back(nullptr);

  std::string answer = Capture(command);
  std::vector<char*> reference = {argv[3], answer.data(), nullptr};
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // One run of each first, so files and caches are warm for both.
  Run_Once(command, null_fd);
  if (paired) Run_Once(reference, null_fd);
  std::vector<double> times;
  std::vector<double> reference_times;
  for (int i = 0; i < runs; ++i) {
    const double t = Run_Once(command, null_fd);
    if (t < 0) {
      std::fprintf(stderr, "%s: the command failed\n", label);
      return 1;
    }
    times.push_back(t);
    if (paired) reference_times.push_back(Run_Once(reference, null_fd));
  }
  const double median = Median(times);
  if (paired) {
    const double ref = Median(reference_times);
    std::printf("%-34s %8.2f ms   exec of the same bytes %6.2f ms   ratio %5.2f\n", label, median,
                ref, ref > 0 ? median / ref : 0);
  } else {
    std::printf("%-34s %8.2f ms\n", label, median);
  }
  return 0;
}
