/*
 * Runs built programs against a throw-away root folder and hands back what they printed. A Sandbox
 * creates the folder and points SFY_ROOT at it, in this process and, through Env(), in the
 * programs it starts. Cgi() turns parameters into a request environment, Run_Program() forks the
 * program and collects its outputs, and Split_Cgi_Output() cuts the result into header, body and
 * parsed JSON. SFY_ROOT belongs to the whole process, so sandboxes whose lifetimes overlap must
 * end in reverse order of creation for the saved value to come back.
 */
#include "testsupport/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

// POSIX leaves this declaration to the program.
extern char** environ;

std::string Program_Path(const std::string& name) { return std::string(SFY_BIN_DIR) + "/" + name; }
std::string Source_Path(const std::string& relative) {
  return std::string(SFY_SOURCE_DIR) + "/" + relative;
}

// Going through a map lets `env` replace inherited keys and sorts the result. The first '='
// separates, so "A=b=c" is key A with value "b=c"; items without one are dropped.
std::vector<std::string> Environment_With(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> full;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string item(*e);
    size_t eq = item.find('=');
    if (eq != std::string::npos) full[item.substr(0, eq)] = item.substr(eq + 1);
  }
  for (const auto& kv : env) full[kv.first] = kv.second;
  std::vector<std::string> items;
  for (const auto& kv : full) items.push_back(kv.first + "=" + kv.second);
  return items;
}

// An empty argv or a failed pipe2 returns the untouched result, whose exit_status is -1.
ProgramResult Run_Program(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env, const std::string& input,
                          int timeout_seconds) {
  ProgramResult result;
  if (argv.empty()) return result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the started program; the copies that dup2 makes on 0,
  // 1 and 2 do not carry the flag and survive execve.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return result;
  }
  // envp and argp point into env_items and args, so these vectors must stay unchanged until the
  // fork.
  std::vector<std::string> env_items = Environment_With(env);
  std::vector<char*> envp;
  for (std::string& s : env_items) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execve(argp[0], argp.data(), envp.data());
    // Reached when execve fails; _exit skips the exit handlers and buffered output inherited from
    // the parent.
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or the reads below would never see the
  // end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Feed the input, then read both outputs until they close.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A program that ended without reading its input gives EPIPE here, which just stops the
    // feeding.
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(in_pipe[1]);
  const time_t deadline = time(nullptr) + timeout_seconds;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  bool killed = false;
  while (open_count > 0) {
    // The 200 ms limit lets the deadline be checked even while the program prints nothing.
    int rc = poll(fds, 2, 200);
    if (rc < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[65536];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          // poll skips entries with a negative descriptor, so a closed output is not looked at
          // again.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    if (!killed && time(nullptr) > deadline) {
      // The loop goes on after the kill to collect what is still in the pipes. A program ended by
      // this signal reports 128 + 9 = 137.
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_status = 128 + WTERMSIG(status);
  }
  return result;
}

bool CgiAnswer::success() const { return Json_Bool(json.get(), "success"); }

int CgiAnswer::error_code() const { return Json_Int(json.get(), "error_code"); }

std::string CgiAnswer::error_msg() const { return str("error_msg"); }

std::string CgiAnswer::str(const char* key) const { return Json_Text(json.get(), key); }

CgiAnswer Split_Cgi_Output(const ProgramResult& result) {
  CgiAnswer answer;
  answer.exit_status = result.exit_status;
  // "\r\n\r\n" does not contain "\n\n", so both forms are searched and the earlier one wins. "A:
  // b\n\n{}" has lf = 4 and cut = 6, which leaves "{}" as the body.
  size_t lf = result.out.find("\n\n");
  size_t crlf = result.out.find("\r\n\r\n");
  size_t cut = std::string::npos;
  if (lf != std::string::npos && (crlf == std::string::npos || lf < crlf)) {
    cut = lf + 2;
  } else if (crlf != std::string::npos) {
    cut = crlf + 4;
  }
  if (cut == std::string::npos) {
    // Without an empty line the whole output counts as header; body and json stay empty.
    answer.header = result.out;
    return answer;
  }
  answer.header = result.out.substr(0, cut);
  answer.body = result.out.substr(cut);
  answer.json.reset(Json_Parse_Text(answer.body.c_str()));
  return answer;
}

Sandbox::Sandbox() {
  const char* base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sfy-test-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  // The real path, so that paths the programs resolve compare equal to the
  // ones the tests build, also when the temporary folder is reached by a link.
  std::error_code ec;
  root_ = std::filesystem::canonical(name.data(), ec).string();
  if (ec) root_ = name.data();
  const char* old = std::getenv("SFY_ROOT");
  had_root_ = old != nullptr;
  if (had_root_) saved_root_ = old;
  setenv("SFY_ROOT", root_.c_str(), 1);
  std::filesystem::create_directories(root_ + "/volume1");
}

Sandbox::~Sandbox() {
  if (had_root_) {
    setenv("SFY_ROOT", saved_root_.c_str(), 1);
  } else {
    unsetenv("SFY_ROOT");
  }
  // Setting SFY_KEEP_SANDBOX to any value, even an empty one, keeps the folder for inspection.
  if (std::getenv("SFY_KEEP_SANDBOX") == nullptr) {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
  }
}

std::map<std::string, std::string> Sandbox::Env(std::map<std::string, std::string> extra) const {
  // Written last, so `extra` cannot redirect a program to another root.
  extra["SFY_ROOT"] = root_;
  return extra;
}

std::string Sandbox::New_Session(const std::string& user, long seconds) {
  ProgramResult r =
      Run_Program({Program_Path("sfy-admin"), "session-new", user, std::to_string(seconds)}, Env());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The printed line end must go, since the token is placed in a cookie header as it is.
  std::string token = r.out;
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

std::string Sandbox::Make_Share(const std::string& share_path) {
  // "Src" and "/Src" both give <root>/volume1/Src.
  std::string path =
      root_ + "/volume1" + (share_path.empty() || share_path[0] != '/' ? "/" : "") + share_path;
  std::filesystem::create_directories(path);
  return path;
}

CgiAnswer Sandbox::Cgi(const std::string& program,
                       const std::vector<std::pair<std::string, std::string>>& params,
                       const std::string& session, bool post,
                       std::map<std::string, std::string> extra_env) {
  // Order and repeated keys are kept: {a, 1}, {b, "x y"} becomes a=1&b=x%20y.
  std::string form;
  for (const auto& kv : params) {
    if (!form.empty()) form += "&";
    form += Url_Encode(kv.first) + "=" + Url_Encode(kv.second);
  }
  // The request variables are set after this, so they win over the same keys in extra_env.
  std::map<std::string, std::string> env = Env(std::move(extra_env));
  env["GATEWAY_INTERFACE"] = "CGI/1.1";
  if (!session.empty()) env["HTTP_COOKIE"] = "sfy_session=" + session;
  std::string input;
  if (post) {
    env["REQUEST_METHOD"] = "POST";
    env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    // The length counts the encoded bytes, which are what standard input delivers.
    env["CONTENT_LENGTH"] = std::to_string(form.size());
    env["QUERY_STRING"] = "";
    input = form;
  } else {
    env["REQUEST_METHOD"] = "GET";
    env["QUERY_STRING"] = form;
  }
  // A bare name means a built program; a name with a slash is used as a path.
  std::string path = program.find('/') == std::string::npos ? Program_Path(program) : program;
  return Split_Cgi_Output(Run_Program({path}, env, input));
}

void Sandbox::Install_Fake_Rclone(const std::string& script) {
  std::string path = root_ + "/usr/local/Modbay/skyFerry/bin/rclone";
  Spit(path, script);
  // Spit creates a plain file, which could not be executed without this.
  chmod(path.c_str(), 0755);
}

std::string Url_Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up shift to an index of 0 to 15; 0xC3 becomes %C3.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spit(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void Put_File(const std::string& path, const std::string& content, int64_t mtime) {
  // The times are set after the write, because writing would move the modification time again.
  Spit(path, content);
  struct utimbuf times {};
  times.actime = static_cast<time_t>(mtime);
  times.modtime = static_cast<time_t>(mtime);
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}
