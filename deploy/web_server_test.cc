// The back end behind the real lighttpd: scripts/serve.sh on a free loopback
// port for a private root, real HTTP requests, PAM logins of users that the
// tests make and remove, and a backup and restore through the HTTP URLs.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/paths.h"
#include "platform/service_export.h"
#include "platform/services.h"
#include "platform/timing.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/web_client.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr const char kWeb[] = "/cgi-bin/sfy-web.cgi";
// Blank, semicolon, percent, ampersand, equals and plus all have a meaning in form encoding, so a
// slip in encoding or decoding would change the password and fail the login. The text is also
// unusual enough to search for in files and logs.
constexpr const char kPassword[] = "Ferry-pw 7;%&=+";

// Reads the monotonic clock, which setting the system time does not move. The value is good for
// differences only, not as a time of day.
double Now_Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// System users for the PAM logins: an administrator (member of a group of
// its own, named by admin_group) and an outsider, both with kPassword.
// Made once for the suite and removed at its end.  Needs root.
class TestUsers {
 public:
  // The process number in the names keeps test processes that run at the same time apart. The
  // names are set before the root check, so group() can be written into the settings even when no
  // user was made; ok() then stays false.
  TestUsers() {
    const std::string tag = std::to_string(getpid());
    group_ = "sfytg" + tag;
    admin_ = "sfyta" + tag;
    outsider_ = "sfyto" + tag;
    if (geteuid() != 0) return;
    // The order matters: the group must exist before useradd -G names it, and both users before
    // chpasswd sets their passwords. The chain stops at the first command that fails. chpasswd
    // reads name:password lines from standard input, which keeps the password out of the argument
    // list.
    ok_ = Run({"/usr/sbin/groupadd", group_}) &&
          Run({"/usr/sbin/useradd", "-M", "-G", group_, admin_}) &&
          Run({"/usr/sbin/useradd", "-M", outsider_}) &&
          Run({"/usr/sbin/chpasswd"},
              admin_ + ":" + kPassword + "\n" + outsider_ + ":" + kPassword + "\n");
  }
  // Tries all three removals even when the constructor stopped half way, so nothing that was made
  // is left on the system. Removing a user that was never made then shows up as one more failed
  // expectation.
  ~TestUsers() {
    if (geteuid() != 0) return;
    Run({"/usr/sbin/userdel", admin_});
    Run({"/usr/sbin/userdel", outsider_});
    Run({"/usr/sbin/groupdel", group_});
  }
  bool ok() const { return ok_; }
  const std::string& group() const { return group_; }
  const std::string& admin() const { return admin_; }
  const std::string& outsider() const { return outsider_; }

 private:
  // Records a failure with the command's error text and also returns it, because a constructor has
  // no other way to tell its caller.
  static bool Run(const std::vector<std::string>& argv, const std::string& input = "") {
    ProgramResult r = Run_Program(argv, {}, input);
    EXPECT_EQ(r.exit_status, 0) << argv[0] << ": " << r.err;
    return r.exit_status == 0;
  }
  std::string group_, admin_, outsider_;
  bool ok_ = false;
};

// Shared by all tests of the suite: made in SetUpTestSuite, deleted and set back to null in
// TearDownTestSuite. Being a pointer, it adds no system users while the program is still loading.
TestUsers* users = nullptr;

// Gives each test a private root in box_ and a running web server for it. The helpers send
// requests to that server as a program would, without browser headers; tests that need such
// headers call Http_Request themselves. Sessions can come from box_.New_Session, which needs no
// system user, or from a real login.
class WebServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_fixture::Adopt_Orphans();
    // Removed from this process so that nothing started later inherits a certificate bundle chosen
    // by the calling shell.
    unsetenv("AWS_CA_BUNDLE");
    users = new TestUsers();
  }
  static void TearDownTestSuite() {
    delete users;
    users = nullptr;
  }

  void SetUp() override {
    // The set-up of a root: the PAM service, the administrators' group and
    // the rclone link.
    Spit(box_.Path("/etc/pam.d/skyferry"), Slurp(Source_Path("deploy/pam.d/skyferry")));
    // Written before the server starts. Membership of this group is what separates admin() from
    // outsider() at login.
    Spit(box_.Path(kEtcDir) + "/settings.conf",
         "[settings]\nadmin_group = " + users->group() + "\n");
    std::filesystem::create_directories(box_.Path("/usr/local/Modbay/skyFerry/bin"));
    ASSERT_EQ(symlink("/usr/bin/rclone", box_.Path(kRclonePath).c_str()), 0);
    // Comes last, after the files above are in place. If it fails, the test body is skipped but
    // TearDown still runs, with a server that may be missing.
    server_ = std::make_unique<WebServer>(box_);
    ASSERT_TRUE(server_->ok()) << server_->output();
  }

  void TearDown() override {
    // Waits for backup runs while the server is still up, and stops the server afterwards. The
    // root must outlive both, because runs work on files inside it.
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_with_server()))
        << "a run was still going at the end";
    server_.reset();
  }

  // The processes that the wait for runs must leave out, since they go on living: those in keep_,
  // such as a storage server, and the web server. server_ can be null after a failed start, hence
  // the check.
  std::vector<pid_t> keep_with_server() {
    std::vector<pid_t> keep = keep_;
    if (server_) keep.push_back(server_->pid());
    return keep;
  }

  // Serves the root again, from a new server whose programs get `env` (the
  // test settings of platform/timing.h).
  void Restart_Server(const std::map<std::string, std::string>& env) {
    // Stops the old server before the new one is built; a plain assignment would build the new one
    // while the old still ran. box_ is untouched, so sessions and settings made earlier remain
    // valid for the new server.
    server_.reset();
    server_ = std::make_unique<WebServer>(box_, env);
    ASSERT_TRUE(server_->ok()) << server_->output();
  }

  void Need_Users() {
    if (geteuid() != 0) GTEST_SKIP() << "making test users needs root";
    ASSERT_TRUE(users->ok());
  }

  // An empty token sends no Cookie header at all, which is how the tests ask without a session.
  HttpAnswer Get(const std::string& target, const std::string& token = "") {
    return Http_Request(server_->port(), "GET", target, "", Cookie(token));
  }
  HttpAnswer Post(const std::string& target, const Params& params, const std::string& token = "") {
    return Http_Request(server_->port(), "POST", target, Form(params), Cookie(token));
  }
  HttpAnswer Login(const std::string& user, const std::string& password) {
    return Post(kWeb, {{"act", "login"}, {"user", user}, {"password", password}});
  }
  // Another cookie stands in front of the session, so the programs have to find theirs by name and
  // not by position.
  static std::vector<std::string> Cookie(const std::string& token) {
    if (token.empty()) return {};
    return {"Cookie: other=1; sfy_session=" + token};
  }
  std::string Events() { return Slurp(box_.Path("/var/log/system-events.log")); }

  // Declared before server_, so it is destroyed after it and the root never disappears under a
  // running server.
  Sandbox box_;
  std::unique_ptr<WebServer> server_;
  std::vector<pid_t> keep_;
};

// Covers pages, a script, a missing page and the programs, because the headers come from different
// places: an error page needs the same protection as a normal one.
TEST_F(WebServerTest, EveryAnswerCarriesTheSecurityHeaders) {
  const std::string token = box_.New_Session();
  struct Case {
    std::string target;
    // True for the CGI programs, whose answers must in addition be JSON, succeed and not be
    // stored.
    bool program;
  };
  const Case cases[] = {
      {"/", false},
      {"/adopt.html", false},
      {"/adopt.js", false},
      {"/no-such-page", false},
      {"/cgi-bin/skyferry.cgi?act=list_task&task_type=All", true},
      {"/cgi-bin/skyferry-JDcloud.cgi?act=list_task", true},
      {"/cgi-bin/sfy-web.cgi?act=whoami", true},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = Get(c.target, token);
    // Status 0 means that no HTTP answer came back; the header checks would then tell nothing.
    ASSERT_NE(answer.status, 0) << c.target;
    const std::string csp = answer.Header("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << c.target << ": " << csp;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << c.target;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << c.target;
    EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY") << c.target;
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << c.target;
    // Counts the headers instead of reading one: if both the server and a program set
    // Cache-Control, the browser would receive two rules.
    EXPECT_EQ(answer.All("Cache-Control").size(), 1u) << c.target;
    if (c.program) {
      EXPECT_EQ(answer.status, 200) << c.target;
      EXPECT_EQ(answer.Header("Cache-Control"), "no-store") << c.target;
      EXPECT_EQ(answer.Header("Content-Type"), "application/json") << c.target;
      EXPECT_TRUE(answer.success()) << c.target << ": " << answer.body;
    }
  }
  EXPECT_EQ(Get("/").status, 200);
  EXPECT_EQ(Get("/").Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Get("/no-such-page").status, 404);
  // Only the front ends run below /cgi-bin/; nothing there is sent as a file.
  EXPECT_EQ(Get("/cgi-bin/sfy-admin.cgi").status, 404);
  const int folder_status = Get("/cgi-bin/").status;
  // Either refusal will do; what matters is that the folder is not listed with status 200.
  EXPECT_TRUE(folder_status == 403 || folder_status == 404) << folder_status;
}

TEST_F(WebServerTest, EachFrontEndUrlServesItsPreset) {
  const std::string token = box_.New_Session();
  // Without a preset, list_task needs the task type; each preset URL serves
  // its own type.
  HttpAnswer plain = Get("/cgi-bin/skyferry.cgi?act=list_task", token);
  // 5303 reports a missing parameter and error_msg carries its name; a parameter that is there but
  // unusable gives 5302, as the list_local cases show.
  EXPECT_EQ(plain.error_code(), 5303) << plain.body;
  EXPECT_EQ(plain.str("error_msg"), "task_type");
  for (const char* preset : {"JDcloud", "Baidu_Cloud", "IBM_Cloud", "Rackspace_Cloud_Files"}) {
    HttpAnswer answer =
        Get(std::string("/cgi-bin/skyferry-") + preset + ".cgi?act=list_task", token);
    EXPECT_TRUE(answer.success()) << preset << ": " << answer.body;
  }
  // No session, no answer but the session failure.
  EXPECT_EQ(Get("/cgi-bin/skyferry-JDcloud.cgi?act=list_task").error_code(), 5000);
  // The front end for web sessions answers a missing session with the same code as the task front
  // ends.
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=about").error_code(), 5000);
}

// The browser's service list and the preset locations both come from the
// service table: the web root's services.json is the table's JSON form
// (sent as JSON, which a JSON module import requires), and every preset
// service, and only those, is served at a URL of its own.
TEST_F(WebServerTest, TheServiceTableReachesTheBrowserAndThePresetLocations) {
  const std::string token = box_.New_Session();
  HttpAnswer table = Get("/services.json");
  ASSERT_EQ(table.status, 200);
  EXPECT_EQ(table.Header("Content-Type"), "application/json");
  // Compared byte for byte with the table compiled into this test, so an outdated services.json in
  // the web root is noticed.
  EXPECT_EQ(table.body, Services_Json());
  for (const ServiceFacts& service : kServices) {
    HttpAnswer own =
        Get(std::string("/cgi-bin/skyferry-") + service.type + ".cgi?act=list_task", token);
    if (service.preset) {
      EXPECT_TRUE(own.success()) << service.type << ": " << own.body;
    } else {
      // A 404 comes from the server itself: with no location for the service, no program is
      // started.
      EXPECT_EQ(own.status, 404) << service.type;
    }
  }
}

TEST_F(WebServerTest, LoginChecksThePasswordWithPamAndSetsTheCookie) {
  Need_Users();
  HttpAnswer answer = Login(users->admin(), kPassword);
  ASSERT_TRUE(answer.success()) << answer.body << Slurp(box_.Path("/var/log/system-events.log"));
  EXPECT_EQ(answer.str("user"), users->admin());
  const std::vector<std::string> cookies = answer.All("Set-Cookie");
  // A second Set-Cookie would leave it to the browser which session wins.
  ASSERT_EQ(cookies.size(), 1u);
  const std::string token = Session_From_Cookie(cookies[0]);
  EXPECT_EQ(token.size(), 32u) << cookies[0];
  // The whole header is compared, so an extra attribute fails too. Over plain HTTP there is no
  // Secure attribute; the HTTPS test expects it.
  EXPECT_EQ(cookies[0], "sfy_session=" + token + "; HttpOnly; SameSite=Strict; Path=/");

  HttpAnswer me = Get("/cgi-bin/sfy-web.cgi?act=whoami", token);
  ASSERT_TRUE(me.success()) << me.body;
  EXPECT_EQ(me.str("user"), users->admin());
  int64_t expires = 0;
  ASSERT_EQ(Json_Get_Int64(me.json.get(), "expires", &expires), 0);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // A session lasts 30 minutes. With now at 1000000, expires must be above 1001500 and at most
  // 1001805: the lower bound leaves room for a slow machine, the upper one for a few seconds of
  // rounding.
  EXPECT_GT(expires, now + 25 * 60);
  EXPECT_LE(expires, now + 30 * 60 + 5);
  EXPECT_TRUE(Get("/cgi-bin/skyferry.cgi?act=list_task&task_type=All", token).success());

  // The event line names the user and the address that the request came from.
  EXPECT_NE(Events().find(users->admin() + " [Sky Ferry] Login from 127.0.0.1."), std::string::npos)
      << Events();
  // Root may log in whatever the group, but not with a wrong password.
  EXPECT_EQ(Login("root", "not the password").error_code(), 5000);
}

// A caller must not learn from the answer whether the user exists, lacks the group or mistyped the
// password. Body, headers and minimum time are therefore compared across all the reasons. After
// three failures in a row the later rows may be refused by the limit on repeated failures, and
// that must look the same as well.
TEST_F(WebServerTest, EveryRefusalLooksTheSame) {
  Need_Users();
  struct Case {
    const char* why;
    std::string user;
    std::string password;
  };
  const Case cases[] = {
      {"wrong password", users->admin(), "wrong password"},
      {"unknown user", "sfy-nobody-" + std::to_string(getpid()), kPassword},
      {"user outside the group", users->outsider(), kPassword},
      {"empty password", users->admin(), ""},
      {"no user", "", kPassword},
  };
  std::string first_body;
  std::vector<std::string> first_names;
  for (const Case& c : cases) {
    const double start = Now_Seconds();
    HttpAnswer answer = Login(c.user, c.password);
    const double took = Now_Seconds() - start;
    EXPECT_EQ(answer.status, 200) << c.why;
    EXPECT_EQ(answer.body, "{ \"success\": false, \"error_code\": 5000 }\n") << c.why;
    EXPECT_TRUE(answer.All("Set-Cookie").empty()) << c.why;
    // A refusal pauses for a second; the bound sits a little lower to allow for timer inaccuracy.
    // A reason that was answered at once would stand out here.
    EXPECT_GE(took, 0.95) << c.why;
    std::vector<std::string> names;
    for (const auto& header : answer.headers) {
      // Date changes with the clock and is left out. The other headers are compared by name, value
      // and order.
      if (header.first != "Date") names.push_back(header.first + ": " + header.second);
    }
    // The first row supplies the pattern that the following rows must match.
    if (first_names.empty()) {
      first_names = names;
    } else {
      EXPECT_EQ(names, first_names) << c.why;
    }
  }
  // One event line per refusal; never the password.
  const std::string events = Events();
  size_t refusals = 0;
  // Each search starts one character after the last hit, so every line is counted once, and the
  // loop ends when find returns npos.
  for (size_t at = events.find("Refused a login"); at != std::string::npos;
       at = events.find("Refused a login", at + 1)) {
    ++refusals;
  }
  // Five rows must give five lines: a refusal before the password check, as for an empty user
  // name, is logged too.
  EXPECT_EQ(refusals, std::size(cases)) << events;
  EXPECT_EQ(events.find(kPassword), std::string::npos);
  // This text is the password typed in the first row, so it may not appear in the log even as the
  // wording of a reason.
  EXPECT_EQ(events.find("wrong password"), std::string::npos);
}

TEST_F(WebServerTest, PasswordsReachNoFileAndNoQueryString) {
  Need_Users();
  // A password in the query string would stay in histories: refused.
  HttpAnswer in_query = Http_Request(server_->port(), "POST",
                                     std::string(kWeb) + "?" + Form({{"password", kPassword}}),
                                     Form({{"act", "login"}, {"user", users->admin()}}));
  EXPECT_EQ(in_query.error_code(), 5000) << in_query.body;
  // The same login as a GET, with all its fields in the query string.
  EXPECT_EQ(Get(std::string(kWeb) + "?" +
                Form({{"act", "login"}, {"user", users->admin()}, {"password", kPassword}}))
                .error_code(),
            5000);
  // A login must succeed before the search below, so that a password has been handled and a
  // session token exists that could have been written down.
  HttpAnswer ok = Login(users->admin(), kPassword);
  ASSERT_TRUE(ok.success()) << ok.body;
  const std::string token = Session_From_Cookie(ok.Header("Set-Cookie"));
  // Neither the password nor the token is in any file of the root.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(box_.root())) {
    // Folders and other special entries have no content to read. The contents are searched, not
    // the file names.
    if (!entry.is_regular_file()) continue;
    const std::string content = Slurp(entry.path());
    EXPECT_EQ(content.find(kPassword), std::string::npos) << entry.path();
    EXPECT_EQ(content.find(token), std::string::npos) << entry.path();
  }
}

TEST_F(WebServerTest, RepeatedFailuresAreSlowedDown) {
  Need_Users();
  // Each refusal pauses 50 ms here instead of a second.
  std::map<std::string, std::string> env = {{kTestRefusalPauseVar, "50"}};
  Restart_Server(env);
  // Three failures for one user are enough to start the holding back that is checked next.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Login(users->admin(), "wrong").error_code(), 5000);
  // Taken after the third refusal's answer, so no later than that failure's
  // own stamp: the wait below is then never too short.
  const double last_failure = Now_Seconds();
  // Right after the third failure even the right password is refused, for
  // that user and for any user from the same address.
  EXPECT_EQ(Login(users->admin(), kPassword).error_code(), 5000);
  EXPECT_EQ(Login("root", "whatever").error_code(), 5000);
  // The code 5000 alone would not tell a held-back login from a wrong password; this event line
  // does.
  EXPECT_NE(Events().find("too many failed logins"), std::string::npos) << Events();
  // Five seconds after the last failure the next attempt is checked (the
  // programs' clock is moved on by what is left of the five seconds).
  const double wait = 5.2 - (Now_Seconds() - last_failure);
  // The offset is in whole seconds and rounded up. If 0.3 seconds have passed, wait is 4.9, the
  // cast gives 4 and one is added: the clock moves on by 5 seconds and 5.3 have passed for the
  // programs. When more than 5.2 seconds are already over, no restart is needed.
  if (wait > 0) {
    env[kTestClockOffsetVar] = std::to_string(static_cast<int64_t>(wait) + 1);
    // env still holds the short refusal pause, so the new server keeps both settings.
    Restart_Server(env);
  }
  HttpAnswer answer = Login(users->admin(), kPassword);
  EXPECT_TRUE(answer.success()) << answer.body;
  // The success cleared the counts: one more failure does not hold back
  // the next login.
  EXPECT_EQ(Login(users->admin(), "wrong").error_code(), 5000);
  EXPECT_TRUE(Login(users->admin(), kPassword).success());
}

TEST_F(WebServerTest, LogoutEndsTheSessionAndClearsTheCookie) {
  const std::string token = box_.New_Session("admin");
  // Shows that the session works first; otherwise the refusals after the logout would prove
  // nothing.
  ASSERT_TRUE(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).success());
  HttpAnswer out = Post(kWeb, {{"act", "logout"}}, token);
  EXPECT_EQ(out.body, "{ \"success\": true }\n");
  const std::string cookie = out.Header("Set-Cookie");
  // An empty value together with Max-Age=0 makes the browser drop the cookie at once.
  EXPECT_EQ(cookie.find("sfy_session=;"), 0u) << cookie;
  EXPECT_NE(cookie.find("Max-Age=0"), std::string::npos) << cookie;
  // Path must be the one used at login, because a browser treats a cookie with another path as a
  // different cookie and would keep the old one.
  EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict; Path=/"), std::string::npos) << cookie;
  // The session has to be ended on the server, not just in the browser: the old token is sent
  // again and refused by both kinds of front end, and a second logout with it is refused too.
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).error_code(), 5000);
  EXPECT_EQ(Get("/cgi-bin/skyferry.cgi?act=list_task&task_type=All", token).error_code(), 5000);
  EXPECT_EQ(Post(kWeb, {{"act", "logout"}}, token).error_code(), 5000);
  EXPECT_NE(Events().find("admin [Sky Ferry] Logout."), std::string::npos);
}

TEST_F(WebServerTest, AnExpiredSessionAnswers5053) {
  // Seconds of slack, so that a loaded machine cannot expire the session
  // before its first, checked use.
  const time_t made = time(nullptr);
  // The session is made for 5 seconds, in place of the usual 30 minutes.
  const std::string token = box_.New_Session("admin", 5);
  ASSERT_TRUE(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).success());
  // The programs' clock is moved past the session's end.
  Restart_Server({{kTestClockOffsetVar, std::to_string(made + 7 - time(nullptr))}});
  // With made at 1000 and the restart at 1001, the offset is 6, so the programs read 1007 and the
  // session, which ended at about 1005, is over. The code is 5053, not 5000, which lets a client
  // tell an expired session from one that never existed.
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).body,
            "{ \"success\": false, \"error_code\": 5053 }\n");
  EXPECT_EQ(Get("/cgi-bin/skyferry.cgi?act=list_task&task_type=All", token).error_code(), 5053);
  // Adopting an expired token gives the general refusal and not 5053.
  EXPECT_EQ(Post(kWeb, {{"act", "adopt"}, {"token", token}}).error_code(), 5000);
}

TEST_F(WebServerTest, AdoptTurnsAOneTimeLinkIntoASessionCookie) {
  // The token of a link is an ordinary session token with a life of ten minutes; adopting it swaps
  // it for a new one.
  const std::string link_token = box_.New_Session("admin", 600);
  HttpAnswer answer = Post(kWeb, {{"act", "adopt"}, {"token", link_token}});
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.str("user"), "admin");
  int64_t expires = 0;
  EXPECT_EQ(Json_Get_Int64(answer.json.get(), "expires", &expires), 0);
  EXPECT_GT(expires, static_cast<int64_t>(time(nullptr)));
  const std::string cookie = answer.Header("Set-Cookie");
  const std::string token = Session_From_Cookie(cookie);
  EXPECT_EQ(token.size(), 32u) << cookie;
  // The link's token has been visible in an address, so the session that follows must not go on
  // using it.
  EXPECT_NE(token, link_token);
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict; Path=/"), std::string::npos) << cookie;
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).str("user"), "admin");
  // The link works once.
  EXPECT_EQ(Post(kWeb, {{"act", "adopt"}, {"token", link_token}}).body,
            "{ \"success\": false, \"error_code\": 5000 }\n");
  // The adopted token is dead as a session too, not just as a link.
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=whoami", link_token).error_code(), 5000);
  // An empty token, one of the right form that was never issued, a path in place of a token and
  // one with letters outside the hexadecimal digits.
  for (const char* bad : {"", "0123456789abcdef0123456789abcdef", "../../etc/passwd", "ZZZ"}) {
    HttpAnswer refused = Post(kWeb, {{"act", "adopt"}, {"token", bad}});
    EXPECT_EQ(refused.error_code(), 5000) << bad;
    EXPECT_TRUE(refused.All("Set-Cookie").empty()) << bad;
  }
  // The link page keeps its script out of the page (the policy allows no
  // inline script) and clears the token from the address bar.
  HttpAnswer page = Get("/adopt.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<script src=\"adopt.js\""), std::string::npos);
  // The script replaces the history entry, so the token does not stay in the address or in the
  // history.
  EXPECT_NE(Get("/adopt.js").body.find("history.replaceState"), std::string::npos);
}

TEST_F(WebServerTest, ListLocalKeepsToTheSharedFolders) {
  const std::string token = box_.New_Session();
  const std::string docs = box_.Make_Share("/Docs");
  std::filesystem::create_directories(docs + "/b-sub");
  std::filesystem::create_directories(docs + "/a-sub/deeper");
  // Must appear only when files are asked for.
  Spit(docs + "/file.txt", "x");
  // The byte FF, like FE in the folder name below, never occurs in UTF-8. JSON has to be valid
  // UTF-8, so the listing shows the replacement character (EF BF BD) in its place.
  Spit(docs + std::string("/bad\xff name"), "x");
  std::filesystem::create_directories(docs + std::string("/dir\xfe"));
  box_.Make_Share("/Media");
  Spit(box_.Path("/volume1/loose-file"), "x");
  // Lies beside the shared folders in the sandbox and is the target of the links that lead out.
  Spit(box_.Path("/outside/secret/s.txt"), "s");
  // Links: to a folder inside the shares, to one outside, a share that is a
  // link out, and a dangling link.
  ASSERT_EQ(symlink((docs + "/a-sub").c_str(), (docs + "/link-in").c_str()), 0);
  ASSERT_EQ(symlink(box_.Path("/outside/secret").c_str(), (docs + "/link-out").c_str()), 0);
  ASSERT_EQ(symlink(box_.Path("/outside").c_str(), box_.Path("/volume1/Escape").c_str()), 0);
  // Has no target, so it is neither a folder nor a file and must be missing from both lists.
  ASSERT_EQ(symlink("/nowhere", (docs + "/dangling").c_str()), 0);

  struct Case {
    const char* path;
    // Null leaves the parameter out of the request, which must act like "false".
    const char* files;
    const char* expected;  // the answer's body without its line end
  };
  // Names come back sorted. A link that stays inside the shares is listed and can be opened; links
  // that lead out or nowhere are left out and refused when asked for by name. "." and ".." are
  // refused as parts of a path even where the result would lie inside a share, as in
  // /Docs/./a-sub. A missing folder, a file and a place outside all get the same 5302, so the
  // answer does not tell what exists outside.
  const Case cases[] = {
      {"/", nullptr,
       R"({ "success": true, "path": "\/", "folders": [ "Docs", "Media" ], "files": [ ] })"},
      {"/Docs", nullptr,
       "{ \"success\": true, \"path\": \"\\/Docs\", \"folders\": [ \"a-sub\", \"b-sub\", "
       "\"dir\xEF\xBF\xBD\", "
       "\"link-in\" ], \"files\": [ ] }"},
      {"/Docs", "true",
       "{ \"success\": true, \"path\": \"\\/Docs\", \"folders\": [ \"a-sub\", \"b-sub\", "
       "\"dir\xEF\xBF\xBD\", "
       "\"link-in\" ], \"files\": [ \"bad\xEF\xBF\xBD name\", \"file.txt\" ] }"},
      {"/Docs/a-sub", "false",
       R"({ "success": true, "path": "\/Docs\/a-sub", "folders": [ "deeper" ], "files": [ ] })"},
      {"/Docs/link-in", nullptr,
       R"({ "success": true, "path": "\/Docs\/link-in", "folders": [ "deeper" ], "files": [ ] })"},
      {"/Docs/link-out", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Escape", nullptr, R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Escape/secret", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs/..", nullptr, R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs/../../outside", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs/./a-sub", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/..", nullptr, R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Missing", nullptr, R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs/file.txt", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs/dangling", nullptr,
       R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"", nullptr, R"({ "success": false, "error_code": 5302, "error_msg": "path" })"},
      {"/Docs", "yes", R"({ "success": false, "error_code": 5302, "error_msg": "files" })"},
  };
  for (const Case& c : cases) {
    Params params = {{"act", "list_local"}, {"path", c.path}};
    if (c.files != nullptr) params.emplace_back("files", c.files);
    HttpAnswer answer = Post(kWeb, params, token);
    // The exact text is compared, including the spacing and the escaped slashes.
    EXPECT_EQ(answer.body, std::string(c.expected) + "\n") << c.path;
  }
  // A path that is absent gives 5303, whereas the empty path in the table gives 5302.
  EXPECT_EQ(Post(kWeb, {{"act", "list_local"}}, token).body,
            "{ \"success\": false, \"error_code\": 5303, \"error_msg\": \"path\" }\n");
}

TEST_F(WebServerTest, AboutNamesTheVersions) {
  const std::string token = box_.New_Session();
  HttpAnswer answer = Get("/cgi-bin/sfy-web.cgi?act=about", token);
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_FALSE(answer.str("version").empty());
  // rfind with position 0 tests for a prefix. The version is that of the rclone linked in SetUp.
  EXPECT_EQ(answer.str("rclone_version").rfind("v1.", 0), 0u) << answer.body;
  // The path as users know it, without the prefix of the private root.
  EXPECT_EQ(answer.str("share_root"), "/volume1");
}

TEST_F(WebServerTest, HostileRequestsGetExactlyOneJsonAnswer) {
  const std::string token = box_.New_Session();
  box_.Make_Share("/Docs");
  struct Case {
    const char* why;
    std::string form;
    bool with_session;
    int code;  // 0: success
  };
  // The codes show the order of the checks. An unknown act gives 5000 without a session but 5301
  // with one, so the session is looked at first and nobody without one learns which actions exist.
  // A NUL must not cut a value short: "whoami" followed by NUL is not whoami. The bytes C0 AE are
  // an overlong form of a dot, invalid in UTF-8, and must not be taken for one.
  const Case cases[] = {
      {"no act", "", true, 5303},
      {"unknown act", "act=format_disk", true, 5301},
      {"unknown act, no session", "act=format_disk", false, 5000},
      {"act not UTF-8", "act=%FF%FE", true, 5301},
      {"act with a NUL", "act=whoami%00", true, 5301},
      {"path with a NUL", "act=list_local&path=/Docs%00/../..", true, 5302},
      {"login, user with a NUL", "act=login&user=root%00x&password=x", false, 5000},
      {"long path", "act=list_local&path=/" + std::string(20000, 'a'), true, 5302},
      {"path of bad bytes", "act=list_local&path=%C0%AE%C0%AE/etc", true, 5302},
      {"list without session", "act=list_local&path=/", false, 5000},
      {"login, huge user name", "act=login&user=" + std::string(5000, 'u') + "&password=x", false,
       5000},
      {"login, user with a line break", "act=login&user=root%0Aroot&password=x", false, 5000},
  };
  for (const Case& c : cases) {
    // Starts the program directly with a CGI environment, so the raw bytes reach it without the
    // web server in between and its unprocessed output can be checked. CONTENT_LENGTH has to equal
    // the size of the form, since it tells the program how much to read.
    ProgramResult out =
        Run_Program({Program_Path("sfy-web")},
                    box_.Env({{"REQUEST_METHOD", "POST"},
                              {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                              {"CONTENT_LENGTH", std::to_string(c.form.size())},
                              {"QUERY_STRING", ""},
                              {"REMOTE_ADDR", "192.0.2.7"},
                              {"HTTP_COOKIE", c.with_session ? "sfy_session=" + token : ""}}),
                    c.form);
    CgiAnswer answer = Split_Cgi_Output(out);
    // A refused request is still a normal end for the program; the error is in the JSON alone.
    EXPECT_EQ(out.exit_status, 0) << c.why;
    EXPECT_EQ(answer.header.rfind("Content-Type: application/json\n", 0), 0u) << c.why;
    // Has to stop the test here: for an empty body, size() - 1 wraps around to npos, and the check
    // below would pass.
    ASSERT_TRUE(answer.json) << c.why << ": " << out.out;
    // The first line end is also the last character, so exactly one line was printed and no second
    // answer follows it.
    EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << c.why;
    if (c.code == 0) {
      EXPECT_TRUE(answer.success()) << c.why;
    } else {
      EXPECT_EQ(answer.error_code(), c.code) << c.why << ": " << answer.body;
    }
  }
  // A body above the limit is turned away by the server.
  HttpAnswer huge = Http_Request(server_->port(), "POST", kWeb,
                                 "act=whoami&x=" + std::string(2 << 20, 'x'), Cookie(token));
  // The body is a little over 2 MiB (2 << 20 bytes plus the act). It is refused by its size,
  // although whoami with this session would succeed.
  EXPECT_EQ(huge.status, 413);
}

// A JD Cloud backup task of /Documents as the web interface's wizard sends
// it (the endpoint is never contacted by "add").
Params Jd_Task_Form(const std::string& name) {
  // Only the name varies, so a test can look for it in the task list. The same fields are accepted
  // later in the test of other origins, which shows that the refusals there are not caused by the
  // form.
  return {{"act", "add"},
          {"task_name", name},
          {"cloud_server_type", "JDcloud"},
          {"backup_mode", "NAStoCloud"},
          {"source_folder_path", "/Documents"},
          {"destination_path", "backups/documents"},
          {"folder_sync_enable", "true"},
          {"access_key", "S3RVER"},
          {"secret_key", "S3RVER"},
          {"encrypted_connection_enable", "false"},
          {"JDcloud_server", "http://127.0.0.1:9"},
          {"JDcloud_storage_category", "STANDARD"},
          {"upload_concurrency", "4"},
          {"backup_scheduling_enable", "true"},
          {"schedule_frequency", "Daily"},
          {"schedule_hour", "3"},
          {"schedule_minute", "0"},
          {"waiting_other_task_enable", "false"},
          {"bandwidth_limite_enable", "false"},
          {"bandwidth_qouta", "0"},
          {"simultaneous_transfer_quantity", "2"},
          {"mission_mode_enable", "false"},
          {"mission_time_limite_enable", "false"},
          {"file_included_enable", "false"},
          {"file_excluded_enable", "false"},
          {"maximum_size_filter_enable", "false"},
          {"minimum_size_filter_enable", "false"}};
}

// Pages of other sites and origins ride on the session cookie: a browser
// sends it along with an <img>, a form or a fetch of a page on another port
// of the same host.  Whatever the front end and the action, such a request
// is answered 5000 and changes nothing; the interface's own requests and
// plain programs are served.
TEST_F(WebServerTest, RequestsOfOtherOriginsChangeNothing) {
  // The source folder of the task form has to exist, so that nothing but the origin of a request
  // can be the reason for refusing it.
  box_.Make_Share("/Documents");
  const std::string token = box_.New_Session("admin");
  // Offered in all the refused adoptions and then adopted for real at the end, which proves that a
  // refused attempt does not use up the link.
  const std::string link_token = box_.New_Session("admin", 600);
  const std::string port = std::to_string(server_->port());
  const std::string own = "http://127.0.0.1:" + port;
  // Nothing has to listen on this port: the address appears in headers only.
  const std::string other_port = "http://127.0.0.1:" + std::to_string(server_->port() + 1);
  struct Attack {
    const char* why;
    const char* method;
    std::vector<std::string> headers;
  };
  // Several rows carry one sign alone, so each sign must be enough for a refusal without help from
  // the others. The port and the scheme count as part of the origin, and localhost is not the same
  // as 127.0.0.1. X-Requested-By is the proof that a plain form cannot send; it helps neither a
  // GET nor a request from another origin.
  const Attack attacks[] = {
      {"form POST of another site",
       "POST",
       {"Origin: http://evil.example", "Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate"}},
      {"foreign Origin alone", "POST", {"Origin: http://evil.example"}},
      {"Origin null (a sandboxed frame)", "POST", {"Origin: null"}},
      {"Sec-Fetch-Site cross-site alone", "POST", {"Sec-Fetch-Site: cross-site"}},
      {"fetch of another port",
       "POST",
       {"Origin: " + other_port, "Sec-Fetch-Site: same-site", "Sec-Fetch-Mode: no-cors"}},
      {"localhost against 127.0.0.1",
       "POST",
       {"Origin: http://localhost:" + port, "Sec-Fetch-Site: cross-site"}},
      {"<img> of another port",
       "GET",
       {"Sec-Fetch-Site: same-site", "Sec-Fetch-Mode: no-cors", "Sec-Fetch-Dest: image",
        "Referer: " + other_port + "/"}},
      {"the other scheme", "POST", {"Origin: https://127.0.0.1:" + port}},
      {"own origin without the proof (a form of ours)",
       "POST",
       {"Origin: " + own, "Sec-Fetch-Site: same-origin"}},
      {"address bar or outside link",
       "GET",
       {"Sec-Fetch-Site: none", "Sec-Fetch-Mode: navigate", "Sec-Fetch-User: ?1"}},
      {"own headers on a GET", "GET", {"Sec-Fetch-Site: same-origin", "X-Requested-By: skyFerry"}},
      {"forged proof of another port",
       "POST",
       {"Origin: " + other_port, "Sec-Fetch-Site: same-site", "X-Requested-By: skyFerry"}},
  };
  // The request as the attacker's page makes it: a GET carries the form in
  // its query string, as an <img> or a link does.
  auto send = [&](const Attack& attack, const std::string& url, const Params& params,
                  const std::string& session) {
    // Works on a copy, because the cookie differs from call to call. An empty session sends none,
    // as for a visitor who is not logged in.
    std::vector<std::string> headers = attack.headers;
    if (!session.empty()) headers.push_back("Cookie: sfy_session=" + session);
    if (std::string(attack.method) == "GET") {
      return Http_Request(server_->port(), "GET", url + "?" + Form(params), "", headers);
    }
    return Http_Request(server_->port(), "POST", url, Form(params), headers);
  };
  const std::vector<std::string> service_urls = {
      "/cgi-bin/skyferry.cgi", "/cgi-bin/skyferry-JDcloud.cgi", "/cgi-bin/skyferry-Baidu_Cloud.cgi",
      "/cgi-bin/skyferry-IBM_Cloud.cgi", "/cgi-bin/skyferry-Rackspace_Cloud_Files.cgi"};
  const std::string refused = "{ \"success\": false, \"error_code\": 5000 }\n";
  // Taken before the loops, which try to change the settings with set_alerts.
  const std::string settings_before = Slurp(box_.Path(kEtcDir) + "/settings.conf");
  for (const Attack& attack : attacks) {
    // Every front end is tried, because each URL must refuse on its own account.
    for (const std::string& url : service_urls) {
      HttpAnswer added = send(attack, url, Jd_Task_Form("Stolen"), token);
      EXPECT_EQ(added.body, refused) << attack.why << " " << url;
    }
    // If the logout got through, the session would be gone for the requests after it and for the
    // task list below. The login names a real user, so a password check that was reached would
    // leave an event line.
    const std::vector<Params> web_requests = {
        {{"act", "logout"}},
        {{"act", "whoami"}},
        {{"act", "set_alerts"}, {"webhook_notify_success", "true"}},
        {{"act", "test_alert"}, {"channel", "webhook"}},
        {{"act", "login"}, {"user", "root"}, {"password", "guessed"}},
    };
    for (const Params& params : web_requests) {
      HttpAnswer answer = send(attack, kWeb, params, token);
      EXPECT_EQ(answer.body, refused) << attack.why << " " << params[0].second;
      // Not even a cookie that clears the session may be sent, since that alone would log the user
      // out.
      EXPECT_TRUE(answer.All("Set-Cookie").empty()) << attack.why << " " << params[0].second;
    }
    // A login through another page's form would put the victim into the
    // attacker's session.
    HttpAnswer adopted = send(attack, kWeb, {{"act", "adopt"}, {"token", link_token}}, "");
    EXPECT_EQ(adopted.body, refused) << attack.why;
    EXPECT_TRUE(adopted.All("Set-Cookie").empty()) << attack.why;
  }
  // Nothing changed: no task, the session and the link still work, the
  // settings are as they were.
  HttpAnswer tasks = Get("/cgi-bin/skyferry.cgi?act=list_task&task_type=All", token);
  // This request has no browser headers and counts as one from a program. Its success shows that
  // none of the logouts took effect.
  ASSERT_TRUE(tasks.success()) << "the session ended: " << tasks.body;
  EXPECT_EQ(tasks.body.find("Stolen"), std::string::npos) << tasks.body;
  // Equal text means that none of the set_alerts requests was carried out.
  EXPECT_EQ(Slurp(box_.Path(kEtcDir) + "/settings.conf"), settings_before);
  EXPECT_EQ(Events().find("Logout"), std::string::npos) << Events();
  // Not even a login was tried: its refusal would be an event line.
  EXPECT_EQ(Events().find("Refused a login"), std::string::npos) << Events();

  // The interface's own requests are served on every front end.
  const std::vector<std::string> interface_headers = {
      "Origin: " + own, "Sec-Fetch-Site: same-origin", "Sec-Fetch-Mode: cors",
      "X-Requested-By: skyFerry", "Cookie: sfy_session=" + token};
  // check_name adds no task, so it can be sent to each front end.
  for (const std::string& url : service_urls) {
    HttpAnswer answer =
        Http_Request(server_->port(), "POST", url,
                     Form({{"act", "check_name"}, {"task_name", "Mine"}}), interface_headers);
    EXPECT_TRUE(answer.success()) << url << ": " << answer.body;
  }
  // The same fields that were refused under the name Stolen, now with the interface's headers.
  HttpAnswer mine = Http_Request(server_->port(), "POST", "/cgi-bin/skyferry-JDcloud.cgi",
                                 Form(Jd_Task_Form("Mine")), interface_headers);
  EXPECT_TRUE(mine.success()) << mine.body;
  // So are the same actions from a program, which sends no browser header.
  HttpAnswer program = Post("/cgi-bin/skyferry-JDcloud.cgi", Jd_Task_Form("By a program"), token);
  EXPECT_TRUE(program.success()) << program.body;
  // No Sec-Fetch header is sent here: the own Origin together with the proof is enough, for
  // browsers that do not send the others.
  HttpAnswer adopted =
      Http_Request(server_->port(), "POST", kWeb, Form({{"act", "adopt"}, {"token", link_token}}),
                   {"Origin: " + own, "X-Requested-By: skyFerry"});
  EXPECT_TRUE(adopted.success()) << adopted.body;
  EXPECT_EQ(Session_From_Cookie(adopted.Header("Set-Cookie")).size(), 32u);
  // Has to come last, because it ends the session that the requests above depend on.
  HttpAnswer out =
      Http_Request(server_->port(), "POST", kWeb, Form({{"act", "logout"}}), interface_headers);
  EXPECT_EQ(out.body, "{ \"success\": true }\n");
  EXPECT_EQ(Get("/cgi-bin/sfy-web.cgi?act=whoami", token).error_code(), 5000);
}

TEST_F(WebServerTest, BackupAndRestoreThroughTheHttpUrls) {
  // Serves the storage from a folder in the sandbox. "backups" is also the first part of the cloud
  // path in both tasks.
  run_fixture::TestS3Server s3(box_.Path("/s3"), "backups");
  ASSERT_TRUE(s3.ok()) << Slurp(box_.Path("/s3/s3rver.out"));
  // Tells the waits for finished runs to leave this process out, as it lives until the test ends.
  keep_.push_back(s3.pid());
  const std::string docs = box_.Make_Share("/Documents");
  Spit(docs + "/reports/q3.txt", "quarterly figures\n");
  // 3 MiB of one letter, so the transfer covers a larger file beside the small one.
  Spit(docs + "/big.bin", std::string(3 << 20, 'z'));
  box_.Make_Share("/Restore");
  const std::string token = box_.New_Session();
  const std::string url = "/cgi-bin/skyferry-JDcloud.cgi";
  // The fields that both tasks share. Scheduling is off, so neither task starts by the clock.
  const Params common = {{"folder_sync_enable", "true"},
                         {"access_key", "S3RVER"},
                         {"secret_key", "S3RVER"},
                         {"encrypted_connection_enable", "false"},
                         {"JDcloud_server", s3.endpoint()},
                         {"JDcloud_storage_category", "STANDARD"},
                         {"upload_concurrency", "4"},
                         {"backup_scheduling_enable", "false"},
                         {"bandwidth_limite_enable", "false"},
                         {"bandwidth_qouta", "0"},
                         {"simultaneous_transfer_quantity", "2"},
                         {"mission_mode_enable", "false"},
                         {"mission_time_limite_enable", "false"},
                         {"file_included_enable", "false"},
                         {"file_excluded_enable", "false"},
                         {"maximum_size_filter_enable", "false"},
                         {"minimum_size_filter_enable", "false"}};
  Params backup = {{"act", "add"},
                   {"task_name", "Documents"},
                   {"backup_mode", "NAStoCloud"},
                   {"source_folder_path", "/Documents"},
                   {"destination_path", "backups/documents"},
                   {"waiting_other_task_enable", "false"}};
  backup.insert(backup.end(), common.begin(), common.end());
  HttpAnswer added = Post(url, backup, token);
  ASSERT_TRUE(added.success()) << added.body;
  // The restore needs this id to name the task it waits for, so the backup has to be added first.
  const std::string task = added.str("task_id");
  // The folders are the other way round: the cloud path is the source and an empty share the
  // destination. waiting_other_task_id ties the start of this task to the backup.
  Params restore = {{"act", "add"},
                    {"task_name", "Restore"},
                    {"backup_mode", "CloudtoNAS"},
                    {"source_folder_path", "backups/documents"},
                    {"destination_path", "/Restore"},
                    {"waiting_other_task_enable", "true"},
                    {"waiting_other_task_id", task}};
  restore.insert(restore.end(), common.begin(), common.end());
  HttpAnswer restore_added = Post(url, restore, token);
  ASSERT_TRUE(restore_added.success()) << restore_added.body;
  const std::string restore_task = restore_added.str("task_id");

  // Only the backup is started by hand. The restore is never asked to run, so its finishing shows
  // that waiting for another task works.
  HttpAnswer started = Post(url, {{"act", "backup_now"}, {"task_id", task}}, token);
  ASSERT_TRUE(started.success()) << started.body;
  auto status_of = [&](const std::string& id) {
    HttpAnswer list = Get(url + "?act=list_task", token);
    json_object* tasks = list.json ? Json_Get_Member(list.json.get(), "task_list") : nullptr;
    for (size_t i = 0; tasks != nullptr && i < Json_Array_Size(tasks); ++i) {
      const char* tid = "";
      const char* status = "";
      Json_Get_String(Json_Array_Get(tasks, i), "task_id", &tid);
      Json_Get_String(Json_Array_Get(tasks, i), "task_status", &status);
      if (id == tid) return std::string(status);
    }
    return std::string("<none>");
  };
  // Both must be finished at the same look. On a timeout the message shows both states and the
  // error text of the backup.
  ASSERT_TRUE(run_fixture::Eventually(
      [&] { return status_of(task) == "Finish" && status_of(restore_task) == "Finish"; }, 120000))
      << status_of(task) << " " << status_of(restore_task) << " "
      << Get(url + "?act=error&task_id=" + task, token).body;
  // The state can read Finish while a process is still ending, so the files are compared after the
  // runs are gone.
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_with_server()));
  EXPECT_EQ(Slurp(box_.Path("/volume1/Restore/reports/q3.txt")), "quarterly figures\n");
  // Compares all the bytes, so a file that was cut short or only partly restored fails.
  EXPECT_EQ(Slurp(box_.Path("/volume1/Restore/big.bin")), std::string(3 << 20, 'z'));
  HttpAnswer log = Get(url + "?act=list_log&start=0&limit=20", token);
  EXPECT_TRUE(log.success()) << log.body;
  // The log must mention the backup by its id, not merely be readable.
  EXPECT_NE(log.body.find(task), std::string::npos);
}

TEST_F(WebServerTest, ServeStopsEverythingOnSigterm) {
  // Remembered now, because the port is asked again after the server has stopped.
  const int port = server_->port();
  ASSERT_EQ(Get("/").status, 200);
  EXPECT_EQ(server_->url(), "http://127.0.0.1:" + std::to_string(port) + "/");
  const int status = server_->Stop();
  // 137 is 128 + 9, the shell's way of reporting SIGKILL, so the script must have ended on SIGTERM
  // by itself.
  EXPECT_NE(status, 137) << "serve.sh had to be killed";
  // Status 0 stands for no answer, so the web server is gone too and not just the script that
  // started it.
  EXPECT_EQ(Http_Request(port, "GET", "/").status, 0) << "the port still answers";
  // Without a root prefix it refuses to start.
  ProgramResult r = Run_Program({Source_Path("scripts/serve.sh")}, {{"SFY_ROOT", ""}});
  // An empty prefix would mean the real system folders. The message has to name the variable, so
  // that the user knows what to set.
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.err.find("SFY_ROOT"), std::string::npos) << r.err;
}

TEST_F(WebServerTest, OtherAddressesAreServedOverHttpsOnly) {
  // A root of its own, beside the one of the fixture, whose plain HTTP server keeps running.
  // Declared before the server, so it is destroyed after it.
  Sandbox box;
  WebServer https(box, {{"SFY_HTTP_ADDRESS", "0.0.0.0"}});
  ASSERT_TRUE(https.ok()) << https.output();
  EXPECT_EQ(https.url().rfind("https://", 0), 0u) << https.url();
  // No certificate was given, so the start has to make one at this place.
  const std::string pem = box.Path("/usr/local/Modbay/skyFerry/etc/https.pem");
  struct stat info;
  ASSERT_EQ(stat(pem.c_str(), &info), 0);
  // The file holds the private key, so only its owner may read it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string link_token = box.New_Session("admin", 600);
  const std::string base = "https://127.0.0.1:" + std::to_string(https.port());
  // -k accepts the certificate although no known authority signed it, and -D - puts the headers
  // into the same output as the body, so one text shows both. The form comes from standard input,
  // which keeps the token out of the argument list.
  ProgramResult r =
      Run_Program({"/usr/bin/curl", "-s", "-k", "-D", "-", "--data-binary", "@-", base + kWeb}, {},
                  "act=adopt&token=" + link_token);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Secure is added over HTTPS, so the browser does not send this cookie over plain HTTP.
  EXPECT_NE(r.out.find("HttpOnly; SameSite=Strict; Path=/; Secure"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"success\": true"), std::string::npos) << r.out;
  // Over HTTPS the interface's own origin is the https one; the http origin
  // of the same host and port is another.
  struct OriginCase {
    std::string origin;
    bool served;
  };
  const OriginCase origins[] = {{base, true},
                                {"http://127.0.0.1:" + std::to_string(https.port()), false}};
  for (const OriginCase& c : origins) {
    // A new link token is made for each row because a link works once; with a used one, the second
    // row would be refused for the wrong reason.
    ProgramResult answer =
        Run_Program({"/usr/bin/curl", "-s", "-k", "-H", "Origin: " + c.origin, "-H",
                     "Sec-Fetch-Site: same-origin", "-H", "X-Requested-By: skyFerry",
                     "--data-binary", "@-", base + kWeb},
                    {}, "act=adopt&token=" + box.New_Session("admin", 600));
    EXPECT_EQ(answer.exit_status, 0) << answer.err;
    // The comparison covers both directions: the https origin must succeed and the http one must
    // not.
    EXPECT_EQ(answer.out.find("\"success\": true") != std::string::npos, c.served)
        << c.origin << ": " << answer.out;
  }
  // Plain HTTP on that port gets no answer of ours.
  EXPECT_NE(Http_Request(https.port(), "GET", "/").status, 200);
  https.Stop();
}

TEST_F(WebServerTest, AGivenCertificateIsServed) {
  Sandbox box;
  const std::string key = box.Path("/given.key");
  const std::string cert = box.Path("/given.crt");
  // Makes a self-signed certificate for two days. -nodes leaves the key unencrypted, so the server
  // can start without asking for a passphrase.
  ProgramResult made =
      Run_Program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                   "2", "-subj", "/CN=given-by-the-test", "-keyout", key, "-out", cert},
                  {});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  // The server takes one PEM file, with the certificate and its key one after the other.
  Spit(box.Path("/given.pem"), Slurp(cert) + Slurp(key));
  WebServer https(box, {{"SFY_HTTP_ADDRESS", "0.0.0.0"}, {"SFY_TLS_PEM", box.Path("/given.pem")}});
  ASSERT_TRUE(https.ok()) << https.output();
  ProgramResult r = Run_Program({"/usr/bin/curl", "-s", "-v", "-k", "-o", "/dev/null",
                                 "https://127.0.0.1:" + std::to_string(https.port()) + "/"},
                                {});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // curl -v writes the certificate's subject to standard error, so the name is looked for there.
  // Finding it shows that the given certificate is in use.
  EXPECT_NE(r.err.find("CN=given-by-the-test"), std::string::npos) << r.err;
  // With a certificate given, none may be made at the usual place.
  EXPECT_FALSE(std::filesystem::exists(box.Path("/usr/local/Modbay/skyFerry/etc/https.pem")));
  https.Stop();
}

}  // namespace
