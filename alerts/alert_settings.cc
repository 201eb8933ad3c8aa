/*
 * Keeps the alert settings in one section of the settings file, with a single key table behind
 * checking, listing and viewing. A write is checked first, then sealed if the key is secret, then
 * stored; loading goes the other way and fills an AlertSettings with plain values. The view reads
 * the same section but replaces the secrets with flags and a host.
 */
#include "alerts/alert_settings.h"

#include <cstring>

#include "platform/conf_section.h"
#include "platform/parse_value.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "platform/utf8.h"

namespace {

// The kind picks the check on a value, not whether it is sealed. Is_Secret_Alert_Key decides that,
// so a new secret key must be named there too, or it is stored and shown in the clear.
enum class KeyKind { kText, kMailUrl, kWebhookUrl, kFlag, kSeconds, kSecret };

struct KeyRow {
  const char* key;
  KeyKind kind;
};

// Row order is the order of Alert_Setting_Keys and of the view. Load_Alert_Settings reads keys by
// name, so a new row also needs a line there to take effect.
constexpr KeyRow kKeys[] = {
    {"mail_url", KeyKind::kMailUrl},
    {"mail_from", KeyKind::kText},
    {"mail_to", KeyKind::kText},
    {"mail_user", KeyKind::kText},
    {"mail_password", KeyKind::kSecret},
    {"mail_ca_file", KeyKind::kText},
    {"webhook_url", KeyKind::kWebhookUrl},
    {"notify_success", KeyKind::kFlag},
    {"mail_notify_success", KeyKind::kFlag},
    {"webhook_notify_success", KeyKind::kFlag},
    {"group_wait_seconds", KeyKind::kSeconds},
    {"min_interval_seconds", KeyKind::kSeconds},
};

const KeyRow* Find_Key(const std::string& key) {
  for (const KeyRow& row : kKeys) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

bool Starts_With(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool Is_Http_Url(const std::string& url) {
  return (Starts_With(url, "http://") && url.size() > 7) ||
         (Starts_With(url, "https://") && url.size() > 8);
}

std::string Plain_Secret(const char* stored) {
  if (stored == nullptr || *stored == '\0') return "";
  std::string key;
  std::string plain;
  if (Get_Sealing_Key(&key) == 0 && Unseal_Text(stored, &plain, key) == 0) return plain;
  return stored;
}

std::string Text_Of(const ConfSection& section, const char* key) {
  const char* value = section.Find(key);
  return value != nullptr ? value : "";
}

// A missing, malformed or negative value leaves *target alone, so the default already in it
// stands.
void Read_Seconds(const ConfSection& section, const char* key, int64_t* target) {
  int64_t value = 0;
  const char* text = section.Find(key);
  if (text != nullptr && Parse_Int64(text, &value) == 0 && value >= 0) *target = value;
}

// "scheme://host" of a URL, without user information, port or path.
std::string Scheme_And_Host(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return "";
  size_t host_start = scheme_end + 3;
  const size_t host_end = url.find_first_of("/?#", host_start);
  std::string authority = url.substr(
      host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  return url.substr(0, scheme_end + 3) + authority;
}

}  // namespace

bool Is_Secret_Alert_Key(const std::string& key) {
  return key == "mail_password" || key == "webhook_url";
}

int Load_Alert_Settings(AlertSettings* settings) {
  ConfSection section;
  if (Get_Settings_Section(kAlertsSection, &section) != 0) return -1;
  // Filled aside and copied at the end, so a failed load leaves the caller's settings untouched.
  AlertSettings out;
  out.mail_url = Text_Of(section, "mail_url");
  out.mail_from = Text_Of(section, "mail_from");
  out.mail_to = Text_Of(section, "mail_to");
  out.mail_user = Text_Of(section, "mail_user");
  out.mail_password = Plain_Secret(section.Find("mail_password"));
  out.mail_ca_file = Text_Of(section, "mail_ca_file");
  out.webhook_url = Plain_Secret(section.Find("webhook_url"));
  const bool both = Text_Of(section, "notify_success") == "true";
  const char* mail_flag = section.Find("mail_notify_success");
  const char* webhook_flag = section.Find("webhook_notify_success");
  // An empty flag counts as absent and falls back to notify_success. With notify_success "true"
  // and mail_notify_success "false", only the webhook reports successes.
  out.mail_success =
      mail_flag != nullptr && *mail_flag != '\0' ? std::strcmp(mail_flag, "true") == 0 : both;
  out.webhook_success = webhook_flag != nullptr && *webhook_flag != '\0'
                            ? std::strcmp(webhook_flag, "true") == 0
                            : both;
  Read_Seconds(section, "group_wait_seconds", &out.group_wait_seconds);
  Read_Seconds(section, "min_interval_seconds", &out.min_interval_seconds);
  *settings = out;
  return 0;
}

int Check_Alert_Setting(const std::string& key, const std::string& value, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  const KeyRow* row = Find_Key(key);
  if (row == nullptr) {
    *error = "unknown alert setting \"" + Valid_Utf8(key) + "\"";
    return -22;
  }
  // A line break would spill into another line of the settings file, and a NUL would cut the value
  // short at c_str().
  if (value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos) {
    *error = key + " must be one line";
    return -22;
  }
  // Comes before the rules by kind, so any known key can be cleared.
  if (value.empty()) return 0;
  switch (row->kind) {
    case KeyKind::kMailUrl:
      if (!(Starts_With(value, "smtp://") && value.size() > 7) &&
          !(Starts_With(value, "smtps://") && value.size() > 8)) {
        *error = "mail_url must start with smtp:// or smtps://";
        return -22;
      }
      break;
    case KeyKind::kWebhookUrl:
      if (!Is_Http_Url(value)) {
        *error = "webhook_url must start with http:// or https://";
        return -22;
      }
      break;
    case KeyKind::kFlag:
      if (value != "true" && value != "false") {
        *error = key + " must be true or false";
        return -22;
      }
      break;
    case KeyKind::kSeconds: {
      int64_t seconds = 0;
      if (Parse_Int64(value.c_str(), &seconds) != 0 || seconds < 0 || seconds > 86400) {
        *error = key + " must be a number of seconds from 0 to 86400";
        return -22;
      }
      break;
    }
    case KeyKind::kText:
    case KeyKind::kSecret: break;
  }
  return 0;
}

int Set_Alert_Setting(const std::string& key, const std::string& value, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // Checks the plain value, as sealed text would fail the URL rule. A refused value leaves the
  // file as it was.
  const int rc = Check_Alert_Setting(key, value, error);
  if (rc != 0) return rc;
  std::string stored = value;
  // An empty value is stored unsealed, so that a cleared secret still reads as not set.
  if (!value.empty() && Is_Secret_Alert_Key(key)) {
    std::string sealing_key;
    if (Get_Sealing_Key(&sealing_key) != 0 || Seal_Text(value, &stored, sealing_key) != 0) {
      *error = "the secret cannot be sealed";
      return -1;
    }
  }
  if (Put_Section_Setting(kAlertsSection, key.c_str(), stored.c_str()) != 0) {
    *error = "the settings file cannot be written";
    return -1;
  }
  return 0;
}

std::vector<std::string> Alert_Setting_Keys() {
  std::vector<std::string> keys;
  for (const KeyRow& row : kKeys) keys.push_back(row.key);
  return keys;
}

json_object* Alert_Settings_View() {
  json_object* view = Json_New_Object();
  ConfSection section;
  Get_Settings_Section(kAlertsSection, &section);
  for (const KeyRow& row : kKeys) {
    if (Is_Secret_Alert_Key(row.key)) continue;
    Json_Add_String(view, row.key, Valid_Utf8(Text_Of(section, row.key)).c_str());
  }
  // Whether a password is set shows in the stored text without unsealing it. The webhook URL has
  // to be unsealed because its host is shown.
  Json_Add_Bool(view, "mail_password_set", !Text_Of(section, "mail_password").empty());
  const std::string webhook = Plain_Secret(section.Find("webhook_url"));
  Json_Add_Bool(view, "webhook_url_set", !webhook.empty());
  Json_Add_String(view, "webhook_host", Valid_Utf8(Scheme_And_Host(webhook)).c_str());
  return view;
}
