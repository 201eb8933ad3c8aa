/*
 * Runs the web server script for a test and talks HTTP/1.0 over loopback sockets. The WebServer
 * constructor picks a port with Free_Loopback_Port, starts the script with that port in its
 * environment and reads its output until the URL line appears. Stop ends the process, collects the
 * remaining output and resets the state so that another start can follow. Http_Request does not
 * depend on that object: it opens one connection per call, and the status stays 0 when no complete
 * header block came back.
 */
#include "testsupport/web_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/parse_value.h"

int Free_Loopback_Port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, and getsockname reads the choice back. The socket is closed
  // before returning, so another process can take the port before the caller binds it.
  address.sin_port = 0;
  int port = 0;
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string HttpAnswer::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

std::vector<std::string> HttpAnswer::All(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
  }
  return values;
}

bool HttpAnswer::success() const { return Json_Bool(json.get(), "success"); }

int HttpAnswer::error_code() const { return Json_Int(json.get(), "error_code"); }

std::string HttpAnswer::str(const char* key) const { return Json_Text(json.get(), key); }

HttpAnswer Http_Request(int port, const std::string& method, const std::string& target,
                        const std::string& form, const std::vector<std::string>& headers) {
  HttpAnswer answer;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  struct timeval limit = {120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  struct sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return answer;
  }
  std::string request =
      method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const std::string& line : headers) request += line + "\r\n";
  // A POST carries a Content-Length even with an empty form, then 0.
  if (!form.empty() || method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n";
  }
  request += "\r\n" + form;
  // This setting is process-wide. Without it, sending to a connection the server has closed could
  // kill the test process instead of failing with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buffer[65536];
  // The answer's Content-Length is not consulted: reading goes on until the server closes the
  // connection. A receive that waits 120 seconds in vain also ends the loop, and what arrived
  // before is parsed.
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return answer;
  const std::string head = raw.substr(0, end);
  answer.body = raw.substr(end + 4);
  size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    size_t line_end = head.find("\r\n", pos);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(pos, line_end - pos);
    pos = line_end + 2;
    if (first) {
      first = false;
      // In "HTTP/1.0 404 Not Found" the space is at 8, and the three characters from 9 give 404.
      const size_t space = line.find(' ');
      // A status line without a number leaves the status 0.
      if (space == std::string::npos ||
          Parse_Int(line.substr(space + 1, 3).c_str(), &answer.status) != 0) {
        answer.status = 0;
      }
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // For a value of spaces only, the search returns npos and erase removes the whole text.
    value.erase(0, value.find_first_not_of(' '));
    answer.headers.emplace_back(line.substr(0, colon), value);
  }
  answer.json.reset(Json_Parse_Text(answer.body.c_str()));
  return answer;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string form;
  for (const auto& [name, value] : params) {
    if (!form.empty()) form += "&";
    form += Url_Encode(name) + "=" + Url_Encode(value);
  }
  return form;
}

std::string Session_From_Cookie(const std::string& set_cookie) {
  const std::string prefix = "sfy_session=";
  if (set_cookie.compare(0, prefix.size(), prefix) != 0) return "";
  // In "sfy_session=abc; Path=/" the prefix has 12 characters and the semicolon is at 15, so 3 are
  // taken. Without a semicolon the count is huge and substr stops at the end of the text.
  return set_cookie.substr(prefix.size(), set_cookie.find(';') - prefix.size());
}

WebServer::WebServer(const Sandbox& box, std::map<std::string, std::string> extra_env) {
  // A start that yields no URL is stopped and tried again on a new port; the last failed one stays
  // until Stop runs, at the latest in the destructor.
  for (int attempt = 0; attempt < 3 && url_.empty(); ++attempt) {
    if (attempt > 0) Stop();
    port_ = Free_Loopback_Port();
    if (port_ == 0) continue;
    std::map<std::string, std::string> env = box.Env(extra_env);
    env["SFY_HTTP_PORT"] = std::to_string(port_);
    env["SFY_BIN_DIR"] = SFY_BIN_DIR;
    env["SFY_WEB_DIR"] = std::string(SFY_BIN_DIR) + "/../web";
    std::vector<std::string> items = Environment_With(env);
    std::vector<char*> envp;
    // The pointers refer into items, which must stay unchanged until execve has used them.
    for (std::string& s : items) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string script = Source_Path("scripts/serve.sh");
    char* argv[] = {script.data(), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    // The parent must drop its write end, or read would never report the end of output after the
    // script exits.
    close(fds[1]);
    out_fd_ = fds[0];
    // Read until the "listening on" line or the end of the script.
    const time_t deadline = time(nullptr) + 60;
    while (time(nullptr) < deadline) {
      struct pollfd p = {out_fd_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(out_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
      const size_t at = output_.find("listening on ");
      const size_t line_end = at == std::string::npos ? at : output_.find('\n', at);
      if (line_end != std::string::npos) {
        url_ = output_.substr(at + 13, line_end - at - 13);
        break;
      }
    }
  }
}

WebServer::~WebServer() { Stop(); }

int WebServer::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t done = 0;
  // 1500 checks 20 ms apart give the script about 30 seconds before SIGKILL.
  for (int i = 0; i < 1500; ++i) {
    done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    usleep(20 * 1000);
  }
  if (done != pid_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) {
    char buffer[4096];
    ssize_t n;
    // Processes the script started may still hold the write end, so non-blocking reads take what
    // is there instead of waiting for an end of file.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    while ((n = read(out_fd_, buffer, sizeof buffer)) > 0)
      output_.append(buffer, static_cast<size_t>(n));
    close(out_fd_);
    out_fd_ = -1;
  }
  pid_ = -1;
  url_.clear();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
