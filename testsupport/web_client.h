// Test support for the web server: a free loopback port, scripts/serve.sh
// started and stopped around a test, and plain HTTP/1.0 requests over a
// socket.
#ifndef SFY_TESTSUPPORT_WEB_CLIENT_H_
#define SFY_TESTSUPPORT_WEB_CLIENT_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "testsupport/sandbox.h"

// A loopback port that was free a moment ago (0 when none was found).
int Free_Loopback_Port();

struct HttpAnswer {
  int status = 0;                                            // 0: no answer
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  ScopedJson json;  // body parsed, or null
  // The first value of a header (name compared without letter case), "" when absent.
  std::string Header(const std::string& name) const;
  // Every value of a header, in order.
  std::vector<std::string> All(const std::string& name) const;
  bool success() const;
  int error_code() const;
  std::string str(const char* key) const;
};

// Sends one request to 127.0.0.1:port and reads the whole answer.  A
// non-empty `form` is sent as an application/x-www-form-urlencoded body;
// `headers` are further request header lines ("Cookie: a=b").
HttpAnswer Http_Request(int port, const std::string& method, const std::string& target,
                        const std::string& form = "", const std::vector<std::string>& headers = {});

// Joins name/value pairs into a form text (values percent-encoded).
std::string Form(const std::vector<std::pair<std::string, std::string>>& params);

// The token of "sfy_session=TOKEN; ..." in a Set-Cookie value ("" when none).
std::string Session_From_Cookie(const std::string& set_cookie);

// scripts/serve.sh for the sandbox's root on a free port, serving the
// programs of this build.  The destructor sends SIGTERM and waits for it.
class WebServer {
 public:
  explicit WebServer(const Sandbox& box, std::map<std::string, std::string> extra_env = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  bool ok() const { return pid_ > 0 && !url_.empty(); }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The URL of the "listening on" line.
  const std::string& url() const { return url_; }
  // What serve.sh printed so far (standard output and error).
  const std::string& output() const { return output_; }
  // Sends SIGTERM and waits at most 30 s; the exit status (128+signal when
  // killed), -1 when it was not running.
  int Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int out_fd_ = -1;
  std::string url_;
  std::string output_;
};

#endif  // SFY_TESTSUPPORT_WEB_CLIENT_H_
