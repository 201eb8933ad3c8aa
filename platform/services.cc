/*
 * Answers questions about the service table and checks texts against its rules. The lookups
 * compare whole texts, case included, and return pointers into the row or array they were given,
 * so the caller frees nothing. A null text finds nothing and passes no check.
 */
#include "platform/services.h"

#include <cstring>

const ServiceChoice* Find_Service_Choice(const ServiceChoice (&choices)[kMaxServiceChoices],
                                         const char* value) {
  if (value == nullptr) return nullptr;
  for (const ServiceChoice& choice : choices) {
    if (choice.value != nullptr && std::strcmp(choice.value, value) == 0) return &choice;
  }
  return nullptr;
}

std::vector<const char*> Service_Record_Keys(const ServiceFacts& service) {
  std::vector<const char*> keys;
  // Null keys are skipped, so S3_Compatible, which has no region key, gives s3_endpoint,
  // s3_provider, s3_region and s3_force_path_style, in that order.
  for (const char* key : {service.region_key, service.endpoint_key}) {
    if (key != nullptr) keys.push_back(key);
  }
  for (const ServiceSetting& setting : service.settings) {
    if (setting.key != nullptr) keys.push_back(setting.key);
  }
  if (service.storage_class_key != nullptr) keys.push_back(service.storage_class_key);
  return keys;
}

const ServiceSetting* Find_Service_Setting(const ServiceFacts& service, const char* rclone_key) {
  if (rclone_key == nullptr) return nullptr;
  for (const ServiceSetting& setting : service.settings) {
    // An unused slot has a null rclone_key too, which strcmp must not get; the test on key comes
    // first to keep it away.
    if (setting.key != nullptr && std::strcmp(setting.rclone_key, rclone_key) == 0) return &setting;
  }
  return nullptr;
}

bool Is_Setting_Value(SettingKind kind, const char* text) {
  if (text == nullptr) return false;
  const std::string_view value(text);
  switch (kind) {
    case SettingKind::kFlag: return value == "true" || value == "false";
    case SettingKind::kProvider:
      for (const char* provider : kS3Providers) {
        if (value == provider) return true;
      }
      return false;
    case SettingKind::kName:
      if (value.empty() || value.size() > 64) return false;
      for (char c : value) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.') return false;
      }
      return true;
  }
  return false;
}

bool Is_Endpoint_Url(const char* text) {
  if (text == nullptr) return false;
  const std::string_view value(text);
  size_t host = 0;
  if (value.starts_with("https://")) {
    host = 8;
  } else if (value.starts_with("http://")) {
    host = 7;
  } else {
    return false;
  }
  if (value.size() <= host || value[host] == '/' || value[host] == ':') return false;
  for (char c : value) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and so be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}
