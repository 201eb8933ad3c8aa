// The alert channels' settings: section [alerts] of the settings file.
// The SMTP password and the webhook URL (whose path or query usually holds a
// token) are stored sealed with the credential sealing key, and no reader
// outside the sender ever gets them back.
#ifndef SFY_ALERTS_ALERT_SETTINGS_H_
#define SFY_ALERTS_ALERT_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json.h"

inline constexpr const char kAlertsSection[] = "alerts";

// Delivery pacing defaults (settable by the keys of the same name).
inline constexpr int64_t kDefaultGroupWaitSeconds = 5;     // group_wait_seconds
inline constexpr int64_t kDefaultMinIntervalSeconds = 60;  // min_interval_seconds

struct AlertSettings {
  std::string mail_url;  // smtp://HOST:PORT or smtps://HOST:PORT; empty: no e-mail
  std::string mail_from;
  std::string mail_to;           // addresses joined by ','
  std::string mail_user;         // empty: no login
  std::string mail_password;     // plain, after unsealing
  std::string mail_ca_file;      // optional CA bundle trusted for the mail server
  std::string webhook_url;       // plain, after unsealing; empty: no webhook
  bool mail_success = false;     // ping on success by e-mail
  bool webhook_success = false;  // ping on success by webhook
  int64_t group_wait_seconds = kDefaultGroupWaitSeconds;
  int64_t min_interval_seconds = kDefaultMinIntervalSeconds;

  bool mail_on() const { return !mail_url.empty() && !mail_to.empty(); }
  bool webhook_on() const { return !webhook_url.empty(); }
};

// Reads the settings, unsealing the secrets.  A secret that does not unseal
// is taken as written (a hand-edited file); it is never rewritten in the
// clear.  `notify_success` sets both success pings; `mail_notify_success`
// and `webhook_notify_success`, when present, set one channel's.  0 on
// success (absent file or section: every channel off), negative when the
// settings file cannot be read.
int Load_Alert_Settings(AlertSettings* settings);

// Checks one key and value as Set_Alert_Setting would, writing nothing.
// 0, or negative with *error in words.
int Check_Alert_Setting(const std::string& key, const std::string& value, std::string* error);

// Every key of the section, in the order the interface shows them.
std::vector<std::string> Alert_Setting_Keys();

// Sets one key of the section, sealing mail_password and webhook_url.
// Refuses (negative, *error in words) an unknown key, a value with a line
// break, a mail_url that is not smtp:// or smtps://, a webhook_url that is
// not http:// or https://, a notify flag other than "true"/"false", a
// pacing value that is not a number of seconds.  An empty value clears the key.
int Set_Alert_Setting(const std::string& key, const std::string& value, std::string* error);

// The settings as an interface shows them: every plain key, and for the
// secrets only whether they are set (mail_password_set, webhook_url_set) and
// the webhook's scheme and host (webhook_host).  A new object owned by the caller.
json_object* Alert_Settings_View();

// True for the keys Set_Alert_Setting seals.
bool Is_Secret_Alert_Key(const std::string& key);

#endif  // SFY_ALERTS_ALERT_SETTINGS_H_
