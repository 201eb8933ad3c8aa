/*
 * Tests that alert settings survive a trip through the settings file and are checked on the way
 * in. Each test makes its own Sandbox, writes through Set_Alert_Setting, and then looks at the raw
 * file text, the loaded AlertSettings or the JSON view. Writes come before loads, because a loaded
 * AlertSettings is a snapshot that has to be loaded again to show a later change.
 */
#include "alerts/alert_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"
#include "platform/settings.h"
#include "testsupport/sandbox.h"

namespace {

TEST(AlertSettings, SecretsAreStoredSealedAndNeverShown) {
  Sandbox box;
  const std::string password = "pw-Zq81!x";
  const std::string webhook = "https://hc-ping.example/5f0c7a2e-token/{exit}";
  std::string error;
  ASSERT_EQ(Set_Alert_Setting("mail_password", password, &error), 0) << error;
  ASSERT_EQ(Set_Alert_Setting("webhook_url", webhook, &error), 0) << error;
  ASSERT_EQ(Set_Alert_Setting("mail_url", "smtp://mail.example:587", &error), 0) << error;
  ASSERT_EQ(Set_Alert_Setting("mail_to", "a@example.org,b@example.org", &error), 0) << error;

  // The raw file is searched, not the loaded settings, because loading gives the secrets back in
  // plain form and would hide a value stored unsealed.
  const std::string file = Slurp(Settings_Path());
  EXPECT_EQ(file.find(password), std::string::npos) << file;
  EXPECT_EQ(file.find("5f0c7a2e-token"), std::string::npos) << file;
  // The key name must still be there, so a password that was dropped instead of sealed fails here.
  // The mail URL is no secret and stays readable.
  EXPECT_NE(file.find("[alerts]\nmail_password = "), std::string::npos) << file;
  EXPECT_NE(file.find("mail_url = smtp://mail.example:587\n"), std::string::npos) << file;

  AlertSettings settings;
  ASSERT_EQ(Load_Alert_Settings(&settings), 0);
  EXPECT_EQ(settings.mail_password, password);
  EXPECT_EQ(settings.webhook_url, webhook);
  EXPECT_TRUE(settings.mail_on());
  EXPECT_TRUE(settings.webhook_on());

  ScopedJson view(Alert_Settings_View());
  const std::string shown = Json_To_String_Plain(view.get());
  EXPECT_EQ(shown.find(password), std::string::npos) << shown;
  // Searching for a fragment also catches a view that shows only part of the webhook path.
  EXPECT_EQ(shown.find("token"), std::string::npos) << shown;
  bool set = false;
  ASSERT_EQ(Json_Get_Bool(view.get(), "mail_password_set", &set), 0);
  EXPECT_TRUE(set);
  const char* host = nullptr;
  ASSERT_EQ(Json_Get_String(view.get(), "webhook_host", &host), 0);
  EXPECT_STREQ(host, "https://hc-ping.example");
  EXPECT_EQ(Json_Get_Member(view.get(), "mail_password"), nullptr);
  EXPECT_EQ(Json_Get_Member(view.get(), "webhook_url"), nullptr);

  // Clearing a secret leaves nothing to unseal.
  ASSERT_EQ(Set_Alert_Setting("webhook_url", "", &error), 0);
  // The same object is loaded again, so this also checks that the earlier webhook URL does not
  // linger in it.
  ASSERT_EQ(Load_Alert_Settings(&settings), 0);
  EXPECT_FALSE(settings.webhook_on());
}

TEST(AlertSettings, RefusesBadValuesAndKeepsTheFileAsItWas) {
  Sandbox box;
  std::string error;
  ASSERT_EQ(Set_Alert_Setting("mail_url", "smtps://mail.example:465", &error), 0);
  // One valid setting is stored first, so the final comparison is made against a file with real
  // content.
  const std::string before = Slurp(Settings_Path());
  struct Case {
    const char* key;
    const char* value;
    const char* words;
  };
  // Each row pairs a refused value with words its message must contain. The mail_to row carries a
  // line break that would otherwise start a Bcc header of its own, and the last row uses a key
  // that does not exist.
  const Case cases[] = {
      {"mail_url", "http://mail.example", "smtp://"},
      {"mail_url", "smtp://", "smtp://"},
      {"webhook_url", "ftp://x.example/", "http://"},
      {"webhook_url", "file:///etc/passwd", "http://"},
      {"notify_success", "yes", "true or false"},
      {"group_wait_seconds", "-1", "seconds"},
      {"min_interval_seconds", "soon", "seconds"},
      {"mail_to", "a@x.org\nBcc: b@y.org", "one line"},
      {"mail_sender", "x", "unknown"},
  };
  for (const Case& c : cases) {
    // Cleared so that the words of the previous case cannot satisfy this one.
    error.clear();
    EXPECT_NE(Set_Alert_Setting(c.key, c.value, &error), 0) << c.key << "=" << c.value;
    EXPECT_NE(error.find(c.words), std::string::npos) << c.key << ": " << error;
  }
  EXPECT_EQ(Slurp(Settings_Path()), before);
}

TEST(AlertSettings, SuccessPingsFollowTheCommonFlagUnlessAChannelHasItsOwn) {
  Sandbox box;
  struct Case {
    const char* common;
    const char* mail;
    const char* webhook;
    bool mail_on;
    bool webhook_on;
  };
  // An empty string means not set. In the third row the common flag is false, so mail stays off,
  // while the webhook's own true wins; in the fourth, mail's own false overrides the common true.
  const Case cases[] = {
      {"", "", "", false, false},
      {"true", "", "", true, true},
      {"false", "", "true", false, true},
      {"true", "false", "", false, true},
  };
  for (const Case& c : cases) {
    std::string error;
    // All three keys are written in every round, since the rounds share one sandbox and a value
    // left from the round before would change the result.
    ASSERT_EQ(Set_Alert_Setting("notify_success", c.common, &error), 0);
    ASSERT_EQ(Set_Alert_Setting("mail_notify_success", c.mail, &error), 0);
    ASSERT_EQ(Set_Alert_Setting("webhook_notify_success", c.webhook, &error), 0);
    AlertSettings settings;
    ASSERT_EQ(Load_Alert_Settings(&settings), 0);
    EXPECT_EQ(settings.mail_success, c.mail_on) << c.common << "/" << c.mail << "/" << c.webhook;
    EXPECT_EQ(settings.webhook_success, c.webhook_on)
        << c.common << "/" << c.mail << "/" << c.webhook;
  }
}

}  // namespace
