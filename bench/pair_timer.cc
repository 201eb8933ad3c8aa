// Times a command against the exec of a trivial program that prints the
// same bytes (medians of paired runs, alternating the two):
//   sfy-bench-pair LABEL RUNS ECHO_PROGRAM -- COMMAND [ARGS...]
// ECHO_PROGRAM "-" times COMMAND alone.  The command's environment is this
// program's.  Or times HTTP requests to a web server on loopback, each on a
// new connection, against those of a floor URL, alternating the two:
//   sfy-bench-pair --http PORT LABEL RUNS FLOOR_TARGET -- TARGET
// (the cookie of HTTP_COOKIE goes with each request).  Prints one line:
// label, the median in ms, the reference's median, their ratio, and the
// spread (lowest and highest) of each.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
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

// One GET of `target` on a new connection to 127.0.0.1:port, read to its
// end; the wall time in ms, or -1 when it failed or did not answer 200.
double Http_Once(int port, const std::string& target) {
  const double start = Now_Ms();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char* cookie = std::getenv("HTTP_COOKIE");
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (cookie != nullptr && *cookie != '\0') request += std::string("Cookie: ") + cookie + "\r\n";
  request += "Connection: close\r\n\r\n";
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[65536];
    ssize_t n = 0;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  const double elapsed = Now_Ms() - start;
  return answer.compare(0, 12, "HTTP/1.1 200") == 0 ? elapsed : -1;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace

// Prints the result line of a figure.
void Print(const char* label, const char* reference_name, const std::vector<double>& times,
           const std::vector<double>& reference_times) {
  const double median = Median(times);
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  if (reference_times.empty()) {
    std::printf("%-34s %8.2f ms   (%.2f-%.2f, %zu runs)\n", label, median, *low, *high,
                times.size());
    return;
  }
  const double ref = Median(reference_times);
  const auto [ref_low, ref_high] =
      std::minmax_element(reference_times.begin(), reference_times.end());
  std::printf(
      "%-34s %8.2f ms   %s %6.2f ms   ratio %5.2f   (spread %.2f-%.2f against %.2f-%.2f, %zu "
      "pairs)\n",
      label, median, reference_name, ref, ref > 0 ? median / ref : 0, *low, *high, *ref_low,
      *ref_high, times.size());
}

int Http_Main(int argc, char** argv) {
  if (argc != 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr, "usage: %s --http PORT LABEL RUNS FLOOR_TARGET -- TARGET\n", argv[0]);
    return 2;
  }
  const int port = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  const char* label = argv[3];
  const int runs = std::max(5, static_cast<int>(std::strtol(argv[4], nullptr, 10)));
  const std::string floor = argv[5];
  const std::string target = argv[7];
  // One of each first, so that files and caches are warm for both.
  if (Http_Once(port, target) < 0 || Http_Once(port, floor) < 0) {
    std::fprintf(stderr, "%s: a request failed\n", label);
    return 1;
  }
  std::vector<double> times;
  std::vector<double> floor_times;
  for (int i = 0; i < runs; ++i) {
    const double t = Http_Once(port, target);
    const double f = Http_Once(port, floor);
    if (t < 0 || f < 0) {
      std::fprintf(stderr, "%s: a request failed\n", label);
      return 1;
    }
    times.push_back(t);
    floor_times.push_back(f);
  }
  Print(label, "static CGI via lighttpd", times, floor_times);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--http") == 0) return Http_Main(argc, argv);
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fprintf(stderr, "usage: %s LABEL RUNS ECHO_PROGRAM -- COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const char* label = argv[1];
  const int runs = std::max(5, static_cast<int>(std::strtol(argv[2], nullptr, 10)));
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
  Print(label, "static exec, same bytes", times, reference_times);
  return 0;
}
