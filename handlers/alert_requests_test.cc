// The Alerts page's requests through the real sfy-web with a real session,
// the test alert going to a real HTTP receiver.
#include "handlers/alert_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "alerts/alert_settings.h"
#include "platform/json.h"
#include "platform/settings.h"
#include "testsupport/alert_receivers.h"
#include "testsupport/sandbox.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Runs requests through sfy-web in a sandbox. GoogleTest builds a new fixture for each test, so
// the sandbox object and the session are not shared between tests.
class AlertRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = box_.New_Session(); }

  // Puts "act" before the given parameters and sends the session along. Exit status 0 and a JSON
  // body are expected of refused requests too, because the front end reports errors in the answer
  // and not by its exit status.
  CgiAnswer Web(const std::string& act, Params params = {}) {
    params.insert(params.begin(), {"act", act});
    CgiAnswer answer = box_.Cgi("sfy-web", params, session_, true);
    EXPECT_EQ(answer.exit_status, 0);
    EXPECT_TRUE(answer.json) << answer.body;
    return answer;
  }

  static json_object* Settings_Of(const CgiAnswer& answer) {
    return Json_Get_Member(answer.json.get(), "alerts");
  }
  // "<absent>" keeps a missing key apart from one that is present but empty, which the check of a
  // cleared mail_user relies on.
  static std::string Text(json_object* obj, const char* key) {
    const char* value = nullptr;
    return Json_Get_String(obj, key, &value) == 0 ? value : "<absent>";
  }
  // A missing flag fails the test here and then reads as false, so an EXPECT_FALSE on it cannot
  // pass unnoticed.
  static bool Flag(json_object* obj, const char* key) {
    bool value = false;
    EXPECT_EQ(Json_Get_Bool(obj, key, &value), 0) << key;
    return value;
  }

  Sandbox box_;
  std::string session_;
};

TEST_F(AlertRequestsTest, NeedASession) {
  // The mail_url sent along gives set_alerts something to write, should it ever run without a
  // session.
  for (const char* act : {"get_alerts", "set_alerts", "test_alert"}) {
    CgiAnswer answer =
        box_.Cgi("sfy-web", {{"act", act}, {"mail_url", "smtp://x.example:25"}}, "", true);
    EXPECT_EQ(answer.error_code(), 5000) << act << " " << answer.body;
  }
  // The error code alone would not show that nothing was written, so the settings file is searched
  // as well.
  EXPECT_EQ(Slurp(Settings_Path()).find("x.example"), std::string::npos);
}

// Follows two secrets through saving, reading back, an empty resend and clearing. The webhook
// address carries its secret in the path, so a search for "TOKEN" finds a leak of the path while
// the host may still be shown.
TEST_F(AlertRequestsTest, SettingsAreSavedAndSecretsNeverComeBack) {
  const std::string password = "pw-R2d2-c3po";
  CgiAnswer saved = Web("set_alerts", {{"mail_url", "smtp://mail.example:587"},
                                       {"mail_from", "nas@example.org"},
                                       {"mail_to", "me@example.org, you@example.org"},
                                       {"mail_user", "nas"},
                                       {"mail_password", password},
                                       {"webhook_url", "https://hc-ping.example/abc-TOKEN/{exit}"},
                                       {"webhook_notify_success", "true"}});
  ASSERT_TRUE(saved.success()) << saved.body;
  // The answer to set_alerts prints the settings view as well, so it must hide the secrets just as
  // get_alerts does.
  for (const CgiAnswer* answer : {&saved}) {
    EXPECT_EQ(answer->body.find(password), std::string::npos) << answer->body;
    EXPECT_EQ(answer->body.find("TOKEN"), std::string::npos) << answer->body;
  }
  CgiAnswer got = Web("get_alerts");
  ASSERT_TRUE(got.success()) << got.body;
  EXPECT_EQ(got.body.find(password), std::string::npos) << got.body;
  EXPECT_EQ(got.body.find("TOKEN"), std::string::npos) << got.body;
  json_object* settings = Settings_Of(got);
  EXPECT_EQ(Text(settings, "mail_url"), "smtp://mail.example:587");
  EXPECT_EQ(Text(settings, "mail_to"), "me@example.org, you@example.org");
  EXPECT_EQ(Text(settings, "webhook_notify_success"), "true");
  EXPECT_EQ(Text(settings, "webhook_host"), "https://hc-ping.example");
  EXPECT_TRUE(Flag(settings, "mail_password_set"));
  EXPECT_TRUE(Flag(settings, "webhook_url_set"));
  // The secrets must not stand in the settings file as plain text either, yet Load_Alert_Settings
  // has to give them back unchanged further down.
  const std::string file = Slurp(Settings_Path());
  EXPECT_EQ(file.find(password), std::string::npos);
  EXPECT_EQ(file.find("TOKEN"), std::string::npos);

  // A form that leaves the secret fields empty keeps the secrets.
  ASSERT_TRUE(Web("set_alerts", {{"mail_password", ""}, {"webhook_url", ""}, {"mail_user", "nas2"}})
                  .success());
  // The answers hide the secrets, so only loading the settings directly can prove that the empty
  // fields kept them, while mail_user, sent with a value, did change.
  AlertSettings stored;
  ASSERT_EQ(Load_Alert_Settings(&stored), 0);
  EXPECT_EQ(stored.mail_password, password);
  EXPECT_EQ(stored.webhook_url, "https://hc-ping.example/abc-TOKEN/{exit}");
  EXPECT_EQ(stored.mail_user, "nas2");

  // Clearing is explicit.
  CgiAnswer cleared = Web("set_alerts", {{"clear", "mail_password,webhook_url,mail_user"}});
  ASSERT_TRUE(cleared.success()) << cleared.body;
  EXPECT_FALSE(Flag(Settings_Of(cleared), "mail_password_set"));
  EXPECT_FALSE(Flag(Settings_Of(cleared), "webhook_url_set"));
  EXPECT_EQ(Text(Settings_Of(cleared), "mail_user"), "");
  // mail_url was not named in "clear" and must outlast the clearing of the others.
  EXPECT_EQ(Text(Settings_Of(cleared), "mail_url"), "smtp://mail.example:587");
}

TEST_F(AlertRequestsTest, ABadValueChangesNothingAndIsNamedInWords) {
  ASSERT_TRUE(Web("set_alerts", {{"mail_url", "smtps://mail.example:465"}}).success());
  // A valid value is saved first so that the file compared at the end has content that a wrong
  // write could alter.
  const std::string before = Slurp(Settings_Path());
  struct Case {
    Params params;
    const char* key;
    const char* words;
  };
  // Two cases put a good mail_from or mail_to beside the bad value. The expected key is the bad
  // one, and "words" is only a fragment that the detail must contain.
  const Case cases[] = {
      {{{"mail_from", "a@example.org"}, {"mail_url", "mail.example"}}, "mail_url", "smtp://"},
      {{{"webhook_url", "javascript:alert(1)"}}, "webhook_url", "http://"},
      {{{"mail_to", "a@example.org"}, {"notify_success", "on"}}, "notify_success", "true or false"},
      {{{"min_interval_seconds", "-5"}}, "min_interval_seconds", "seconds"},
  };
  for (const Case& c : cases) {
    CgiAnswer answer = Web("set_alerts", c.params);
    EXPECT_FALSE(answer.success()) << answer.body;
    EXPECT_EQ(answer.error_code(), 5302) << answer.body;
    EXPECT_EQ(answer.error_msg(), c.key) << answer.body;
    EXPECT_NE(answer.str("detail").find(c.words), std::string::npos) << answer.body;
  }
  // Comparing the whole file shows that the good values sent beside bad ones were not written.
  EXPECT_EQ(Slurp(Settings_Path()), before);
}

// Takes the test alert through delivery, a failed delivery, a channel that is off, an unknown
// channel and a missing one. The first three still answer success and differ in "delivered" and
// the outcome text.
TEST_F(AlertRequestsTest, TestAlertsTellTheOutcomeInWords) {
  LoopbackReceiver hook = LoopbackReceiver::Http(box_.root() + "/hook");
  ASSERT_TRUE(hook.ok());
  ASSERT_TRUE(
      Web("set_alerts", {{"webhook_url", "http://127.0.0.1:" + std::to_string(hook.port()) + "/t"},
                         {"mail_url", "smtp://127.0.0.1:9"},
                         {"mail_from", "nas@example.org"},
                         {"mail_to", "me@example.org"}})
          .success());
  CgiAnswer sent = Web("test_alert", {{"channel", "webhook"}});
  ASSERT_TRUE(sent.success()) << sent.body;
  EXPECT_TRUE(Flag(sent.json.get(), "delivered"));
  EXPECT_EQ(sent.str("outcome"), "The webhook took the test alert.");
  // The receiver has to confirm the request too, so a mere claim of delivery is not enough.
  ASSERT_TRUE(hook.Wait_For(1));

  // The mail server was set to port 9 on the loopback address, where no server is expected to take
  // the message.
  CgiAnswer down = Web("test_alert", {{"channel", "mail"}});
  ASSERT_TRUE(down.success()) << down.body;
  EXPECT_FALSE(Flag(down.json.get(), "delivered"));
  // rfind with position 0 matches only at the start, so this compares the fixed beginning and
  // leaves the cause after the colon open.
  EXPECT_EQ(down.str("outcome").rfind(
                "The test e-mail was not sent: the mail server did not take the message: ", 0),
            0u)
      << down.body;

  // Only the server is cleared and the recipient stays, so a missing server alone must turn the
  // channel off.
  ASSERT_TRUE(Web("set_alerts", {{"clear", "mail_url"}}).success());
  CgiAnswer off = Web("test_alert", {{"channel", "mail"}});
  EXPECT_FALSE(Flag(off.json.get(), "delivered"));
  EXPECT_EQ(off.str("outcome"),
            "E-mail alerts are off: set a mail server and at least one recipient.");

  // An unknown channel is a bad value (5302), while leaving the parameter out is a missing one
  // (5303).
  EXPECT_EQ(Web("test_alert", {{"channel", "pager"}}).error_code(), 5302);
  EXPECT_EQ(Web("test_alert").error_code(), 5303);
}

}  // namespace
