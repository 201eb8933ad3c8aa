/*
 * Holds the service table to the rules its readers rely on, then checks the lookups, the printed
 * forms and the endpoint and setting validators. Walks over kServices take their expectations from
 * the rows, so a new row is covered without an edit here. The literal names, key lists and preset
 * list are pinned by hand and must change along with the table. No test changes the table, so the
 * tests can run in any order.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/service_export.h"

namespace {

// True when the text names a URL path and a lighttpd string as it is.
bool Is_Plain_Name(const char* text) {
  // The loop below would accept an empty text without looking at a character, so it is refused
  // here.
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    // Spelled-out ranges keep the result independent of the locale; a space, '-', '.' or '/' is
    // refused.
    const bool letter = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z');
    if (!letter && !(*p >= '0' && *p <= '9') && *p != '_') return false;
  }
  return true;
}

// Counts the slots with a value wherever they stand, each comparison adding 0 or 1. Taking the
// array by reference keeps its length, which the range-for needs.
size_t Used_Choices(const ServiceChoice (&choices)[kMaxServiceChoices]) {
  size_t n = 0;
  for (const ServiceChoice& choice : choices) n += choice.value != nullptr;
  return n;
}

}  // namespace

// Every row is complete for every part that reads it: a row that misses a
// fact would define no remote, show an unnamed field or break the web
// server's configuration.
TEST(ServiceTable, EveryRowCarriesWhatItsUsersNeed) {
  std::set<std::string> types;
  for (const ServiceFacts& service : kServices) {
    SCOPED_TRACE(service.type == nullptr ? "(no type)" : service.type);
    // An assert, since the set insertion below builds a std::string from the type, which must not
    // be null. A failure ends the whole test, so later rows go unchecked.
    ASSERT_TRUE(Is_Plain_Name(service.type)) << "the type stands in a URL and the server's set-up";
    EXPECT_TRUE(types.insert(service.type).second) << "types are unique";
    for (const char* legacy : kLegacyLogTypes) EXPECT_STRNE(service.type, legacy);
    EXPECT_NE(service.label, nullptr);
    EXPECT_NE(service.access_label, nullptr);
    EXPECT_NE(service.secret_label, nullptr);
    if (service.backend == RcloneBackend::kS3) {
      // An S3 remote needs a provider: its own, or one for each region.
      if (service.region_key == nullptr) {
        EXPECT_NE(service.s3_provider, nullptr);
      } else {
        // Without this count, a row whose region slots are all unused would pass the loop below
        // with nothing checked.
        EXPECT_GT(Used_Choices(service.regions), 0u);
        for (const ServiceChoice& region : service.regions) {
          if (region.value != nullptr) {
            EXPECT_NE(region.s3_provider, nullptr) << region.value;
          }
        }
      }
    }
    if (service.backend == RcloneBackend::kS3 || service.backend == RcloneBackend::kSwift) {
      EXPECT_NE(service.endpoint_key, nullptr) << "the remote's endpoint comes from this key";
    }
    if (service.endpoint_from_request) {
      EXPECT_NE(service.endpoint_example, nullptr);
    }
    if (service.region_key != nullptr) {
      EXPECT_NE(service.region_label, nullptr);
      EXPECT_NE(service.region_noun, nullptr);
    }
    if (service.storage_class_key != nullptr) {
      EXPECT_NE(service.storage_class_label, nullptr);
      EXPECT_NE(service.storage_class_noun, nullptr);
      // A default outside the choices would name a class that the service's own list does not
      // offer.
      EXPECT_NE(Find_Service_Choice(service.storage_classes, service.storage_class_default),
                nullptr)
          << "the default storage class is one of the choices";
    }
    // Compares addresses: the lookup must return the table's own row, not a copy or an earlier row
    // of the same type. The loop variable must therefore stay a reference.
    EXPECT_EQ(Find_Service(service.type), &service);
  }
}

TEST(ServiceTable, LookupsMatchExactly) {
  EXPECT_EQ(Find_Service(nullptr), nullptr);
  EXPECT_EQ(Find_Service(""), nullptr);
  // Near misses: this one differs from "JDcloud" only in case, the next only by a trailing space.
  EXPECT_EQ(Find_Service("jdcloud"), nullptr);
  EXPECT_EQ(Find_Service("JDcloud "), nullptr);
  EXPECT_EQ(Find_Service("Amazon_S3"), nullptr) << "a legacy log type is no service";
  ASSERT_NE(Find_Service("JDcloud"), nullptr);
  EXPECT_TRUE(Find_Service("JDcloud")->preset);
  const ServiceFacts* alibaba = Find_Service("Alibaba");
  ASSERT_NE(alibaba, nullptr);
  EXPECT_STREQ(Find_Service_Choice(alibaba->regions, "Alibaba_Cloud_OSS_China")->s3_provider,
               "Alibaba");
  EXPECT_EQ(Find_Service_Choice(alibaba->regions, "Alibaba_Cloud_OSS_Elsewhere"), nullptr);
  EXPECT_EQ(Find_Service_Choice(alibaba->regions, ""), nullptr);
  EXPECT_EQ(Find_Service_Choice(alibaba->regions, nullptr), nullptr);

  // A service's record keys stand in the order its records hold them.
  using Keys = std::vector<std::string>;
  // Copies the keys into strings so that the lists compare by text, not by pointer. It
  // dereferences the lookup's result, so call it only with a type that is in the table.
  const auto keys = [](const char* type) {
    Keys names;
    for (const char* key : Service_Record_Keys(*Find_Service(type))) names.emplace_back(key);
    return names;
  };
  // The parentheses around the braced list keep its commas from splitting the macro's arguments.
  EXPECT_EQ(keys("Alibaba"), (Keys{"Alibaba_server", "Alibaba_server_address"}));
  EXPECT_EQ(keys("Baidu_Cloud"), (Keys{"Baidu_cloud_server", "Baidu_cloud_storage_category"}));
  EXPECT_EQ(keys("IBM_Cloud"), (Keys{"IBM_cloud_server"}));
  EXPECT_EQ(keys("S3_Compatible"),
            (Keys{"s3_endpoint", "s3_provider", "s3_region", "s3_force_path_style"}));
  // A service without record keys gives an empty list.
  EXPECT_EQ(keys("BackBlaze"), Keys{});
}

// The printed forms carry the table as it is: the preset names one a line,
// and a JSON text with one object per service in the table's order.
TEST(ServiceExport, PrintedFormsFollowTheTable) {
  std::string presets;
  for (const ServiceFacts& service : kServices) {
    if (service.preset) presets += std::string(service.type) + "\n";
  }
  // This check follows the table, while the next pins names and order: a new preset passes here
  // but needs its line added below.
  EXPECT_EQ(Preset_Type_Lines(), presets);
  EXPECT_EQ(presets, "JDcloud\nBaidu_Cloud\nIBM_Cloud\nRackspace_Cloud_Files\nS3_Compatible\n");

  const std::string text = Services_Json();
  // Must come before back(), which is undefined on an empty string.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Owns the parsed tree until the test ends; the members and rows below are read out of it and
  // not released here.
  ScopedJson parsed(Json_Parse_Text(text.c_str()));
  ASSERT_TRUE(parsed) << text;
  json_object* services = Json_Get_Member(parsed.get(), "services");
  // The loop pairs object i with row i, so the sizes must agree before it starts.
  ASSERT_EQ(Json_Array_Size(services), kServiceCount);
  for (size_t i = 0; i < kServiceCount; ++i) {
    const ServiceFacts& service = kServices[i];
    SCOPED_TRACE(service.type);
    json_object* row = Json_Array_Get(services, i);
    EXPECT_EQ(Json_Text(row, "type"), service.type);
    EXPECT_EQ(Json_Text(row, "label"), service.label);
    EXPECT_EQ(Json_Bool(row, "preset"), service.preset);
    EXPECT_EQ(Json_Bool(row, "browsable"), service.browsable);
    EXPECT_EQ(Json_Text(row, "access_label"), service.access_label);
    // The browser shows an endpoint field only where the requests take one.
    json_object* endpoint = Json_Get_Member(row, "endpoint");
    // Compares presence both ways: a row with an endpoint key that requests do not supply must
    // have no "endpoint" object at all.
    EXPECT_EQ(endpoint != nullptr,
              service.endpoint_key != nullptr && service.endpoint_from_request);
    if (endpoint != nullptr) {
      EXPECT_EQ(Json_Text(endpoint, "key"), service.endpoint_key);
    }
    json_object* storage = Json_Get_Member(row, "storage_class");
    // An assert, so that inside the branch below the row's storage class key is known not to be
    // null.
    ASSERT_EQ(storage != nullptr, service.storage_class_key != nullptr);
    if (storage != nullptr) {
      EXPECT_EQ(Json_Text(storage, "key"), service.storage_class_key);
      EXPECT_EQ(Json_Text(storage, "default"), service.storage_class_default);
      json_object* choices = Json_Get_Member(storage, "choices");
      // Unused slots are left out of the JSON: a row with three filled slots gives an array of
      // three.
      ASSERT_EQ(Json_Array_Size(choices), Used_Choices(service.storage_classes));
      json_object* first = Json_Array_Get(choices, 0);
      // Each choice is an array of value, then label. The first one is compared with slot 0, so a
      // row with storage classes must fill its slots from the start.
      EXPECT_STREQ(Json_String_Value(Json_Array_Get(first, 0)), service.storage_classes[0].value);
      EXPECT_STREQ(Json_String_Value(Json_Array_Get(first, 1)), service.storage_classes[0].label);
    }
    json_object* region = Json_Get_Member(row, "region");
    ASSERT_EQ(region != nullptr, service.region_key != nullptr);
    if (region != nullptr) {
      EXPECT_EQ(Json_Text(region, "noun"), service.region_noun);
    }
  }
  json_object* legacy = Json_Get_Member(parsed.get(), "legacy_log_types");
  // Only the number of legacy types is compared, not their texts.
  ASSERT_EQ(Json_Array_Size(legacy), std::size(kLegacyLogTypes));
}

// The endpoint and setting checks that add, edit and the browse requests
// apply before a value reaches rclone's configuration.
TEST(ServiceTable, EndpointAndSettingTexts) {
  struct Case {
    const char* text;
    bool url;
  };
  const Case urls[] = {
      {"http://127.0.0.1:9000", true},
      {"https://s3.example.com/", true},
      {"ftp://s3.example.com", false},
      {"s3.example.com", false},
      {"https://", false},
      {"http:///bucket", false},
      {"https://a b", false},
      {"https://a\nendpoint = x", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : urls) {
    EXPECT_EQ(Is_Endpoint_Url(c.text), c.url) << (c.text ? c.text : "(null)");
  }
  struct SettingCase {
    SettingKind kind;
    const char* text;
    bool ok;
  };
  // Provider names are case-sensitive, so "Minio" passes and "minio" fails. A flag is the word
  // "true" or "false", and an empty name or provider is refused.
  const SettingCase settings[] = {
      {SettingKind::kName, "us-east-1", true}, {SettingKind::kName, "eu_west.2", true},
      {SettingKind::kName, "", false},         {SettingKind::kName, "us east", false},
      {SettingKind::kName, "a\nb", false},     {SettingKind::kProvider, "Minio", true},
      {SettingKind::kProvider, "Other", true}, {SettingKind::kProvider, "minio", false},
      {SettingKind::kProvider, "", false},     {SettingKind::kFlag, "true", true},
      {SettingKind::kFlag, "false", true},     {SettingKind::kFlag, "yes", false},
  };
  for (const SettingCase& c : settings) {
    EXPECT_EQ(Is_Setting_Value(c.kind, c.text), c.ok) << c.text;
  }
  const ServiceFacts* s3 = Find_Service("S3_Compatible");
  ASSERT_NE(s3, nullptr);
  // Slots with a null key are unused. Each fallback must pass the check of its own kind; as ""
  // fails for kName and kProvider, settings of those kinds need a non-empty fallback.
  for (const ServiceSetting& setting : s3->settings) {
    if (setting.key != nullptr) {
      EXPECT_TRUE(Is_Setting_Value(setting.kind, setting.fallback)) << setting.key;
    }
  }
  // The lookup goes by the short name "provider", not by the record key "s3_provider". The
  // std::string makes the comparison one of text, not of addresses.
  EXPECT_EQ(Find_Service_Setting(*s3, "provider")->key, std::string("s3_provider"));
  EXPECT_EQ(Find_Service_Setting(*s3, "nope"), nullptr);
}
