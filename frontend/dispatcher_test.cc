// The front end as a client sees it: the real sfy-webdev and sfy-cgi
// programs, with real sessions made by sfy-admin.
#include "frontend/dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "platform/timing.h"
#include "testsupport/sandbox.h"

namespace {

const char kHeader[] = "Content-Type: application/json\n\n";

// Runs a program with the query string, cookie and body given byte for byte, for requests that
// name and value pairs cannot express, such as a broken escape. A body that is not empty makes it
// a POST whose CONTENT_LENGTH equals the bytes sent; an empty one makes it a GET, and an empty
// cookie sets no HTTP_COOKIE.
CgiAnswer Raw_Request(Sandbox& box, const std::string& program, const std::string& query,
                      const std::string& cookie, const std::string& body = "",
                      const std::string& content_type = "application/x-www-form-urlencoded") {
  std::map<std::string, std::string> env = box.Env();
  env["QUERY_STRING"] = query;
  if (!cookie.empty()) env["HTTP_COOKIE"] = cookie;
  if (!body.empty()) {
    env["REQUEST_METHOD"] = "POST";
    env["CONTENT_TYPE"] = content_type;
    env["CONTENT_LENGTH"] = std::to_string(body.size());
  } else {
    env["REQUEST_METHOD"] = "GET";
  }
  return Split_Cgi_Output(Run_Program({Program_Path(program)}, env, body));
}

}  // namespace

TEST(Dispatcher, AnswersEveryEnvelopeOfTheFrontEnd) {
  Sandbox box;
  const std::string session = box.New_Session("admin");
  const std::string expired = box.New_Session("admin", 1);
  // The second session was made with a lifetime of 1, so two seconds take it past its expiry and
  // its case below gets 5053 instead of 5000.
  sleep(2);
  // The act is compared exactly and echoed back: "Add" does not reach "add", and a quote or
  // backslash comes back escaped. The session cases all send "add", so the cookie alone decides
  // between 5000 and 5053.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string session;
    std::string body;
  } cases[] = {
      {"no act",
       {},
       session,
       "{ \"success\": false, \"error_code\": 5303, \"error_msg\": \"act\" }\n"},
      {"case differs",
       {{"act", "Add"}},
       session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"Add\" }\n"},
      {"unknown",
       {{"act", "nothing"}},
       session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"nothing\" }\n"},
      {"quote in act",
       {{"act", "a\"b\\c"}},
       session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"a\\\"b\\\\c\" }\n"},
      {"no session", {{"act", "add"}}, "", "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"unknown session",
       {{"act", "add"}},
       std::string(32, 'a'),
       "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"malformed session",
       {{"act", "add"}},
       "../../etc/passwd",
       "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"expired session",
       {{"act", "add"}},
       expired,
       "{ \"success\": false, \"error_code\": 5053 }\n"},
  };
  for (const auto& c : cases) {
    CgiAnswer answer = box.Cgi("sfy-webdev", c.params, c.session);
    EXPECT_EQ(answer.exit_status, 0) << c.name;
    EXPECT_EQ(answer.header, kHeader) << c.name;
    EXPECT_EQ(answer.body, c.body) << c.name;
    EXPECT_TRUE(answer.json) << c.name;
  }
}

TEST(Dispatcher, DevelopmentHandlersPrintNothing) {
  Sandbox box;
  const std::string session = box.New_Session();
  // An empty body proves that the name was found in the program's table, because an unknown act
  // would print a 5301 object.
  for (const char* action : kActionNames) {
    CgiAnswer answer = box.Cgi("sfy-webdev", {{"act", action}}, session);
    EXPECT_EQ(answer.header, kHeader) << action;
    EXPECT_EQ(answer.body, "") << action;
  }
  // POST bodies are read too.
  CgiAnswer posted = box.Cgi("sfy-webdev", {{"act", "detail"}}, session, true);
  EXPECT_EQ(posted.body, "");
}

TEST(Dispatcher, RevokedSessionIsRefused) {
  Sandbox box;
  const std::string session = box.New_Session();
  ASSERT_EQ(
      Run_Program({Program_Path("sfy-admin"), "session-revoke", session}, box.Env()).exit_status,
      0);
  CgiAnswer answer = box.Cgi("sfy-webdev", {{"act", "detail"}}, session);
  EXPECT_EQ(answer.body, "{ \"success\": false, \"error_code\": 5000 }\n");
  EXPECT_NE(
      Run_Program({Program_Path("sfy-admin"), "session-revoke", session}, box.Env()).exit_status,
      0);
  EXPECT_NE(Run_Program({Program_Path("sfy-admin"), "session-new"}, box.Env()).exit_status, 0);
}

TEST(Dispatcher, HostileRequestsGetOneParseableAnswer) {
  Sandbox box;
  const std::string session = box.New_Session();
  // The session is not the first cookie, so the header has to be split at the semicolon before the
  // name is matched.
  const std::string cookie = "other=1; sfy_session=" + session;
  // 5301 means that some act was read and matched no row, 5303 that none was. So broken escapes
  // and a bare "act" still count as a present parameter, while the act at the front of a body just
  // over 2 MiB goes unseen. In the last case the query's act wins over the body's: had "detail"
  // been taken, the answer would not be 5301.
  struct Case {
    const char* name;
    std::string query;
    std::string body;
    int code;
  } cases[] = {
      {"bad escapes", "act=%zz%4", "", 5301},
      {"name without value", "act", "", 5301},
      {"binary bytes", "act=%FF%FE%00%01%1b", "", 5301},
      {"enormous act", "act=" + std::string(100000, 'x'), "", 5301},
      {"huge body is not read", "", "act=detail&" + std::string(2 << 20, 'y'), 5303},
      {"query before body", "act=nothing", "act=detail", 5301},
  };
  for (const auto& c : cases) {
    for (const char* program : {"sfy-webdev", "sfy-cgi"}) {
      CgiAnswer answer = Raw_Request(box, program, c.query, cookie, c.body);
      EXPECT_EQ(answer.exit_status, 0) << c.name << " " << program;
      EXPECT_EQ(answer.header, kHeader) << c.name;
      ASSERT_TRUE(answer.json) << c.name << " " << program << ": " << answer.body.substr(0, 200);
      EXPECT_EQ(answer.error_code(), c.code) << c.name;
      EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << "one line only: " << c.name;
    }
  }
}

// A login session of `token` as the session store keeps it: the user, the
// expiry, the idle time and the latest expiry, under the token's SHA-256.
// Returns the file's path.
std::string Put_Login_Session(Sandbox& box, const std::string& token, int64_t expiry) {
  // The 32 digest bytes become a name of 64 lowercase hex digits, high half first: the byte 0xa7
  // gives "a7".
  const std::array<uint8_t, kSha256Size> digest = Sha256(token);
  std::string name;
  for (uint8_t byte : digest) {
    const char* hex = "0123456789abcdef";
    name += hex[byte >> 4];
    name += hex[byte & 15];
  }
  const std::string path = box.Path(kEtcDir) + "/sessions/" + name;
  std::filesystem::create_directories(box.Path(kEtcDir) + "/sessions");
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // An expiry already in the past is written as it is, so an expired session needs no sleep. 1800
  // is the idle time, and the latest expiry lies 43200 seconds, twelve hours, ahead.
  Spit(path, "admin\n" + std::to_string(expiry) + "\n1800\n" + std::to_string(now + 43200) + "\n");
  return path;
}

// A foreign page's request is refused before the session is looked at: an
// expired session answers 5000 rather than 5053, and a valid one is not
// renewed.  The interface's own request (same origin, the proof header, a
// POST) is served and renews it.
TEST(Dispatcher, ForeignPagesAreRefusedBeforeTheSession) {
  Sandbox box;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const std::map<std::string, std::string> own = {{"HTTP_HOST", "127.0.0.1:8080"},
                                                  {"HTTP_ORIGIN", "http://127.0.0.1:8080"},
                                                  {"HTTP_SEC_FETCH_SITE", "same-origin"},
                                                  {"HTTP_X_REQUESTED_BY", "skyFerry"}};
  // Only the port differs from the host's, 8081 against 8080. That makes another origin but the
  // same site, as a site leaves the port out, so a check that accepted "same-site" would let this
  // request through.
  std::map<std::string, std::string> foreign = own;
  foreign["HTTP_ORIGIN"] = "http://127.0.0.1:8081";
  foreign["HTTP_SEC_FETCH_SITE"] = "same-site";
  struct Case {
    const char* why;
    const char* program;
    const std::map<std::string, std::string>& headers;
    int64_t expiry;  // of the session sent along; 0: none
    int code;        // 0: served
    bool renewed;
  } cases[] = {
      {"foreign, valid session", "sfy-cgi", foreign, now + 10, 5000, false},
      {"foreign, valid session", "sfy-web", foreign, now + 10, 5000, false},
      {"foreign, expired session", "sfy-cgi", foreign, now - 10, 5000, false},
      {"foreign, expired session", "sfy-web", foreign, now - 10, 5000, false},
      {"foreign, no session", "sfy-web", foreign, 0, 5000, false},
      {"own, expired session", "sfy-cgi", own, now - 10, 5053, false},
      {"own, expired session", "sfy-web", own, now - 10, 5053, false},
      {"own, valid session", "sfy-cgi", own, now + 10, 0, true},
      {"own, valid session", "sfy-web", own, now + 10, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = box.Env(c.headers);
    const std::string body =
        std::string(c.program) == "sfy-cgi" ? "act=check_name&task_name=x" : "act=whoami";
    env["REQUEST_METHOD"] = "POST";
    env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    env["CONTENT_LENGTH"] = std::to_string(body.size());
    std::string session_file;
    std::string stored;
    if (c.expiry != 0) {
      // 32 characters, the last being the counter's digit: the eight cases with a session use 0 to
      // 7, so each has a session file of its own and no renewal carries over into another case.
      const std::string token = std::string(31, 'a') + std::to_string(n++ % 10);
      session_file = Put_Login_Session(box, token, c.expiry);
      // Kept to compare with the file after the request. A valid session has 10 seconds left
      // against an idle time of 1800, so a renewal has room to move the expiry and change the
      // bytes.
      stored = Slurp(session_file);
      env["HTTP_COOKIE"] = "sfy_session=" + token;
    }
    CgiAnswer answer = Split_Cgi_Output(Run_Program({Program_Path(c.program)}, env, body));
    if (c.code == 0) {
      EXPECT_TRUE(answer.success()) << c.why << " " << c.program << ": " << answer.body;
    } else {
      EXPECT_EQ(answer.body,
                "{ \"success\": false, \"error_code\": " + std::to_string(c.code) + " }\n")
          << c.why << " " << c.program;
    }
    if (!session_file.empty()) {
      EXPECT_EQ(Slurp(session_file) != stored, c.renewed) << c.why << " " << c.program;
    }
  }
}

TEST(Dispatcher, ReadsTheBodyOnlyForTheFormMediaType) {
  Sandbox box;
  const std::string cookie = "sfy_session=" + box.New_Session();
  // sfy-webdev answers "detail" with nothing, and a request without act with 5303.
  struct Case {
    // The act is sent only in the body, so the answer shows whether the body was read. The type is
    // matched whole, without regard to case and with parameters allowed: one trailing "x" is
    // enough to have the body ignored.
    const char* type;
    bool read;
  } cases[] = {
      {"application/x-www-form-urlencoded", true},
      {"application/x-www-form-urlencoded; charset=UTF-8", true},
      {"Application/X-WWW-Form-Urlencoded", true},
      {"application/x-www-form-urlencodedx", false},
      {"multipart/form-data; boundary=x", false},
      {"text/plain", false},
  };
  for (const auto& c : cases) {
    CgiAnswer answer = Raw_Request(box, "sfy-webdev", "", cookie, "act=detail", c.type);
    EXPECT_EQ(
        answer.body,
        c.read ? "" : "{ \"success\": false, \"error_code\": 5303, \"error_msg\": \"act\" }\n")
        << c.type;
  }
}

// An error message is escaped only as JSON requires: the answer reads as its
// template with the text filled in ("/" stays "/"; quotes, backslashes and
// control characters are still escaped).
TEST(Dispatcher, ErrorMessagesKeepTheirSlashes) {
  Sandbox box;
  const std::string cookie = "sfy_session=" + box.New_Session();
  struct Case {
    const char* act;
    const char* message;
  } cases[] = {
      {"no/such/act", "\"no/such/act\""},
      {"/", "\"/\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there", "\"tab\\there\""},
  };
  for (const auto& c : cases) {
    CgiAnswer answer = Raw_Request(box, "sfy-cgi", "act=" + Url_Encode(c.act), cookie);
    EXPECT_EQ(answer.body,
              std::string("{ \"success\": false, \"error_code\": 5301, \"error_msg\": ") +
                  c.message + " }\n")
        << "act " << c.act;
    EXPECT_EQ(answer.error_msg(), c.act) << "act " << c.act;
  }
}

// A request whose body does not arrive is answered (from its query string),
// not waited on for ever; a part of a body is never used.
TEST(Dispatcher, ABodyThatDoesNotArriveIsNotWaitedOn) {
  Sandbox box;
  const std::string cookie = "sfy_session=" + box.New_Session();
  struct Case {
    const char* label;
    std::string sent;
  } cases[] = {
      {"nothing of the body", ""},
      {"a part of the body", "task_name=Par"},
  };
  for (const auto& c : cases) {
    int in[2];
    int out[2];
    // Close-on-exec keeps the child's copies of the pipe ends out of the program; dup2 makes 0 and
    // 1 without that flag. An inherited in[1] would make the program a writer of its own standard
    // input.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string program = Program_Path("sfy-cgi");
    const std::string root = box.root();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      setenv("SFY_ROOT", root.c_str(), 1);
      setenv("REQUEST_METHOD", "POST", 1);
      setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
      // Promises 100 bytes, of which at most the 13 of "task_name=Par" are ever sent.
      setenv("CONTENT_LENGTH", "100", 1);
      setenv("QUERY_STRING", "act=check_name", 1);
      setenv("HTTP_COOKIE", cookie.c_str(), 1);
      // The body time-out, shortened from 5 s.
      setenv(kTestBodyTimeoutVar, "200", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
      // the buffered output copied from the test process.
      _exit(127);
    }
    // The parent must drop its copy of out[1], or read() below would never return 0, the end of
    // the output. in[1] stays open until the child has been reaped: closing it earlier would end
    // the body, and the program would see an end of file instead of silence.
    close(in[0]);
    close(out[1]);
    // The body's sender stays connected and silent.
    if (!c.sent.empty()) {
      ASSERT_EQ(write(in[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    }
    std::string output;
    bool ended = false;
    // Each round waits at most one second, so 60 rounds bound the wait to about a minute. A round
    // that reads data counts too; a poll that times out or fails just goes on to the next.
    for (int waited = 0; waited < 60 && !ended; ++waited) {
      struct pollfd fd = {out[0], POLLIN, 0};
      if (poll(&fd, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<size_t>(n));
      if (n == 0) ended = true;
    }
    // A program that still hangs is killed first, or waitpid would hang with it.
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(in[1]);
    close(out[0]);
    // Asserted only after the clean-up, because a failed ASSERT returns from the test at once and
    // would leave the child and the pipes behind.
    ASSERT_TRUE(ended) << c.label << ": the request was still waiting after a minute";
    CgiAnswer answer = Split_Cgi_Output(ProgramResult{0, output, ""});
    // The act comes from the query, so check_name runs and finds its task_name missing. Had the
    // partial body been used, "Par" would have been the name and this error would not appear.
    EXPECT_EQ(answer.error_code(), 5303) << c.label << ": " << answer.body;
    EXPECT_EQ(answer.error_msg(), "task_name") << c.label << ": the part of the body was used";
  }
}

TEST(Programs, TestProgramPrintsItsBanner) {
  ProgramResult r = Run_Program({Program_Path("sfy-test")}, {});
  EXPECT_EQ(r.exit_status, 0);
  // Exactly one line. Empty output would pass here, as both sides are then npos, so the next check
  // rules it out.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  EXPECT_FALSE(r.out.empty());
  // It carries the whole back end: texts of the handlers are in the program.
  const std::string image = Slurp(Program_Path("sfy-test"));
  EXPECT_NE(image.find("No error log for the specified task."), std::string::npos);
  EXPECT_NE(image.find("Rclone list directory command error."), std::string::npos);
}

// The web front end loads PAM and libcurl only when a login or an alert
// delivery needs them: neither is among the libraries its start loads.
TEST(Programs, WebFrontEndStartsWithoutPamAndCurl) {
  ProgramResult r = Run_Program({"/usr/bin/ldd", Program_Path("sfy-web")}, {});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Shows that ldd did list libraries; without it the two checks below would pass on empty output.
  EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libpam"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libcurl"), std::string::npos) << r.out;
}

// session-new refuses a duration whose expiry would overflow, with one line
// on standard error, instead of printing a token that has already expired.
TEST(Programs, SessionNewRefusesDurationsThatOverflow) {
  Sandbox box;
  // The expiry is the current time plus the seconds. 9223372036854775807 is the largest signed
  // 64-bit value; 9223372036000000000 is only 854775807 below it, less than the current epoch
  // time, so that sum overflows as well. 3153600000 does not fit in 32 bits and still has to work.
  struct Case {
    const char* seconds;
    bool made;
  } cases[] = {
      {"9223372036854775807", false},
      {"9223372036000000000", false},
      {"9223372036854775808", false},  // beyond 64 bits: not a number
      {"0", false},
      {"-5", false},
      {"3600", true},
      {"3153600000", true},  // a hundred years
  };
  for (const auto& c : cases) {
    ProgramResult r =
        Run_Program({Program_Path("sfy-admin"), "session-new", "alice", c.seconds}, box.Env());
    if (!c.made) {
      EXPECT_NE(r.exit_status, 0) << c.seconds;
      EXPECT_EQ(r.out, "") << c.seconds << ": a token was printed";
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.seconds << ": " << r.err;
      continue;
    }
    ASSERT_EQ(r.exit_status, 0) << c.seconds << ": " << r.err;
    ASSERT_FALSE(r.out.empty()) << c.seconds;
    // The token is valid now: a request with it is served.
    const std::string token = r.out.substr(0, r.out.size() - 1);
    CgiAnswer answer =
        Raw_Request(box, "sfy-cgi", "act=check_name&task_name=x", "sfy_session=" + token);
    EXPECT_TRUE(answer.success()) << c.seconds << ": " << answer.body;
  }
  ProgramResult r = Run_Program(
      {Program_Path("sfy-admin"), "session-new", "alice", "9223372036854775807"}, box.Env());
  EXPECT_EQ(r.err, "sfy-admin: SECONDS is too large\n");
}
