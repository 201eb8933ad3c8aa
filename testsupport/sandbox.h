// Test support: a private SFY_ROOT, real sessions and runs of the real
// programs with their JSON answers.
#ifndef SFY_TESTSUPPORT_SANDBOX_H_
#define SFY_TESTSUPPORT_SANDBOX_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"

// Path of a built program ("sfy-cgi", "sfy-webdev", "sfy-admin", ...).
std::string Program_Path(const std::string& name);
// Path of a file below the source tree ("engine/testdata/x").
std::string Source_Path(const std::string& relative);

struct ProgramResult {
  int exit_status = -1;  // exit code, or 128+signal
  std::string out;       // standard output
  std::string err;       // standard error
};

// The "KEY=value" items of the current environment with `env` added to (and
// replacing keys of) it, ordered by key: what a started program gets.
std::vector<std::string> Environment_With(const std::map<std::string, std::string>& env);

// Runs argv[0] (a path) with the environment `env` added to (and replacing
// keys of) the current one, with `input` on standard input.  Kills it after
// timeout_seconds.
ProgramResult Run_Program(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env,
                          const std::string& input = "", int timeout_seconds = 60);

// A CGI answer split into header and body.
struct CgiAnswer {
  int exit_status = -1;
  std::string header;  // up to and including the empty line
  std::string body;    // everything after the empty line
  ScopedJson json;     // body parsed, or null when it does not parse
  // Members of the parsed body (test helpers; absent members give defaults).
  bool success() const;
  int error_code() const;
  std::string error_msg() const;
  std::string str(const char* key) const;
};

// A private root below a fresh temporary directory, removed at destruction.
// Sets SFY_ROOT in this process too, so library calls in the test see it.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  // root + absolute path.
  std::string Path(const std::string& absolute) const { return root_ + absolute; }
  // Environment for programs: SFY_ROOT plus the given extras.
  std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {}) const;

  // A real session made by sfy-admin; the token.
  std::string New_Session(const std::string& user = "admin", long seconds = 3600);

  // Makes share_root/<share> (and sub folders) exist; returns the real path.
  std::string Make_Share(const std::string& share_path);

  // Runs a CGI program with the parameters as a GET query string (or, when
  // post is true, as a form body) and the session cookie (empty: none).
  CgiAnswer Cgi(const std::string& program,
                const std::vector<std::pair<std::string, std::string>>& params,
                const std::string& session, bool post = false,
                std::map<std::string, std::string> extra_env = {});

  // Writes an executable script at the rclone path (a stand-in rclone).
  void Install_Fake_Rclone(const std::string& script);

 private:
  std::string root_;
  std::string saved_root_;
  bool had_root_ = false;
};

// Percent-encodes a form value.
std::string Url_Encode(const std::string& text);
// Splits a CGI output at the first empty line.
CgiAnswer Split_Cgi_Output(const ProgramResult& result);
// Reads a whole file ("" when missing).
std::string Slurp(const std::string& path);
// Writes a whole file, creating parent folders.
void Spit(const std::string& path, const std::string& content);
// Spits the file and sets its access and modification times to `mtime`
// (seconds since the epoch), expecting that to succeed.
void Put_File(const std::string& path, const std::string& content, int64_t mtime);

#endif  // SFY_TESTSUPPORT_SANDBOX_H_
