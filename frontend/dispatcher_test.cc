// The front end as a client sees it: the real sfy-webdev and sfy-cgi
// programs, with real sessions made by sfy-admin.
#include <string>

#include "frontend/dispatcher.h"
#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

namespace {

const char kHeader[] = "Content-Type: application/json\n\n";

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
  sleep(2);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string session;
    std::string body;
  } cases[] = {
      {"no act", {}, session, "{ \"success\": false, \"error_code\": 5303, \"error_msg\": \"act\" }\n"},
      {"case differs", {{"act", "Add"}}, session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"Add\" }\n"},
      {"unknown", {{"act", "nothing"}}, session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"nothing\" }\n"},
      {"quote in act", {{"act", "a\"b\\c"}}, session,
       "{ \"success\": false, \"error_code\": 5301, \"error_msg\": \"a\\\"b\\\\c\" }\n"},
      {"no session", {{"act", "add"}}, "", "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"unknown session", {{"act", "add"}}, std::string(32, 'a'), "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"malformed session", {{"act", "add"}}, "../../etc/passwd", "{ \"success\": false, \"error_code\": 5000 }\n"},
      {"expired session", {{"act", "add"}}, expired, "{ \"success\": false, \"error_code\": 5053 }\n"},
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
  ASSERT_EQ(Run_Program({Program_Path("sfy-admin"), "session-revoke", session}, box.Env()).exit_status, 0);
  CgiAnswer answer = box.Cgi("sfy-webdev", {{"act", "detail"}}, session);
  EXPECT_EQ(answer.body, "{ \"success\": false, \"error_code\": 5000 }\n");
  EXPECT_NE(Run_Program({Program_Path("sfy-admin"), "session-revoke", session}, box.Env()).exit_status, 0);
  EXPECT_NE(Run_Program({Program_Path("sfy-admin"), "session-new"}, box.Env()).exit_status, 0);
}

TEST(Dispatcher, HostileRequestsGetOneParseableAnswer) {
  Sandbox box;
  const std::string session = box.New_Session();
  const std::string cookie = "other=1; sfy_session=" + session;
  struct Case { const char* name; std::string query; std::string body; int code; } cases[] = {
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

TEST(Dispatcher, ReadsTheBodyOnlyForTheFormMediaType) {
  Sandbox box;
  const std::string cookie = "sfy_session=" + box.New_Session();
  // sfy-webdev answers "detail" with nothing, and a request without act with 5303.
  struct Case { const char* type; bool read; } cases[] = {
      {"application/x-www-form-urlencoded", true},
      {"application/x-www-form-urlencoded; charset=UTF-8", true},
      {"Application/X-WWW-Form-Urlencoded", true},
      {"application/x-www-form-urlencodedx", false},
      {"multipart/form-data; boundary=x", false},
      {"text/plain", false},
  };
  for (const auto& c : cases) {
    CgiAnswer answer = Raw_Request(box, "sfy-webdev", "", cookie, "act=detail", c.type);
    EXPECT_EQ(answer.body, c.read ? "" : "{ \"success\": false, \"error_code\": 5303, \"error_msg\": \"act\" }\n")
        << c.type;
  }
}

TEST(Programs, TestProgramPrintsItsBanner) {
  ProgramResult r = Run_Program({Program_Path("sfy-test")}, {});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  EXPECT_FALSE(r.out.empty());
  // It carries the whole back end: texts of the handlers are in the program.
  const std::string image = Slurp(Program_Path("sfy-test"));
  EXPECT_NE(image.find("No error log for the specified task."), std::string::npos);
  EXPECT_NE(image.find("Rclone list directory command error."), std::string::npos);
}
