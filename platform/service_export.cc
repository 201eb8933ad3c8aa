/*
 * Turns the constant service table into two texts: a line list of preset types, and one JSON
 * document describing the services. The JSON is built bottom up: choice lists go into fields,
 * fields into a service object, and those objects into the root. Only the root has an owning
 * holder; the other nodes are handed to their parents and not released here. An endpoint, region
 * or storage class that a service lacks is left out rather than written as null, so a reader must
 * test for its presence.
 */
#include "platform/service_export.h"

#include "platform/json.h"
#include "platform/services.h"

namespace {

// [[value, label], ...] of the used slots.
json_object* Choice_List(const ServiceChoice (&choices)[kMaxServiceChoices]) {
  json_object* list = Json_New_Array();
  for (const ServiceChoice& choice : choices) {
    // Unused slots have a null value, so the two Alibaba regions give two pairs, not four.
    if (choice.value == nullptr) continue;
    json_object* pair = Json_New_Array();
    Json_Array_Append_String(pair, choice.value);
    Json_Array_Append_String(pair, choice.label);
    Json_Array_Append_Value(list, pair);
  }
  return list;
}

// A field of choices: {"key", "label", "noun", "choices"}.
json_object* Choice_Field(const char* key, const char* label, const char* noun,
                          const ServiceChoice (&choices)[kMaxServiceChoices]) {
  json_object* field = Json_New_Object();
  Json_Add_String(field, "key", key);
  Json_Add_String(field, "label", label);
  Json_Add_String(field, "noun", noun);
  Json_Add_Value(field, "choices", Choice_List(choices));
  return field;
}

json_object* Service_Object(const ServiceFacts& service) {
  json_object* obj = Json_New_Object();
  Json_Add_String(obj, "type", service.type);
  Json_Add_String(obj, "label", service.label);
  Json_Add_Bool(obj, "preset", service.preset);
  Json_Add_Bool(obj, "browsable", service.browsable);
  Json_Add_String(obj, "access_label", service.access_label);
  Json_Add_String(obj, "secret_label", service.secret_label);
  Json_Add_Bool(obj, "upload_concurrency", service.upload_concurrency);
  // Both conditions are needed: a key whose endpoint does not come from the request stays out of
  // the export.
  if (service.endpoint_key != nullptr && service.endpoint_from_request) {
    json_object* endpoint = Json_New_Object();
    Json_Add_String(endpoint, "key", service.endpoint_key);
    Json_Add_String(endpoint, "example", service.endpoint_example);
    Json_Add_Bool(endpoint, "optional", service.endpoint_optional);
    if (service.endpoint_default != nullptr) {
      Json_Add_String(endpoint, "default", service.endpoint_default);
    }
    if (service.endpoint_ibm_list) {
      json_object* list = Json_New_Array();
      for (const char* url : kIbmPublicEndpoints) Json_Array_Append_String(list, url);
      Json_Add_Value(endpoint, "choices", list);
    }
    Json_Add_Value(obj, "endpoint", endpoint);
  }
  // Unlike the region, this array is present even when empty, as for a service without settings.
  json_object* settings = Json_New_Array();
  for (const ServiceSetting& setting : service.settings) {
    if (setting.key == nullptr) continue;
    json_object* field = Json_New_Object();
    Json_Add_String(field, "key", setting.key);
    Json_Add_String(field, "label", setting.label);
    Json_Add_String(field, "default", setting.fallback);
    if (setting.kind == SettingKind::kFlag) {
      json_object* pairs = Json_New_Array();
      for (const char* value : {"true", "false"}) {
        json_object* pair = Json_New_Array();
        Json_Array_Append_String(pair, value);
        // The first letter tells the two values apart, giving ["true", "Yes"] and ["false", "No"].
        Json_Array_Append_String(pair, value[0] == 't' ? "Yes" : "No");
        Json_Array_Append_Value(pairs, pair);
      }
      Json_Add_Value(field, "choices", pairs);
    } else if (setting.kind == SettingKind::kProvider) {
      // A provider name serves as both value and label. A setting of kind kName reaches neither
      // branch, so its field has no choices.
      json_object* pairs = Json_New_Array();
      for (const char* value : kS3Providers) {
        json_object* pair = Json_New_Array();
        Json_Array_Append_String(pair, value);
        Json_Array_Append_String(pair, value);
        Json_Array_Append_Value(pairs, pair);
      }
      Json_Add_Value(field, "choices", pairs);
    }
    Json_Array_Append_Value(settings, field);
  }
  Json_Add_Value(obj, "settings", settings);
  if (service.region_key != nullptr) {
    Json_Add_Value(obj, "region",
                   Choice_Field(service.region_key, service.region_label, service.region_noun,
                                service.regions));
  }
  if (service.storage_class_key != nullptr) {
    json_object* storage = Choice_Field(service.storage_class_key, service.storage_class_label,
                                        service.storage_class_noun, service.storage_classes);
    // Choice_Field writes no default, so it is added here; regions go without one.
    Json_Add_String(storage, "default", service.storage_class_default);
    Json_Add_Value(obj, "storage_class", storage);
  }
  return obj;
}

}  // namespace

// Follows the table's order, so the list starts with JDcloud and ends with S3_Compatible;
// BackBlaze, MicrosoftAzure and Alibaba have no preset and are skipped.
std::string Preset_Type_Lines() {
  std::string lines;
  for (const ServiceFacts& service : kServices) {
    if (service.preset) lines += std::string(service.type) + "\n";
  }
  return lines;
}

std::string Services_Json() {
  ScopedJson root(Json_New_Object());
  json_object* services = Json_New_Array();
  for (const ServiceFacts& service : kServices) {
    Json_Array_Append_Value(services, Service_Object(service));
  }
  Json_Add_Value(root.get(), "services", services);
  json_object* legacy = Json_New_Array();
  for (const char* type : kLegacyLogTypes) Json_Array_Append_String(legacy, type);
  Json_Add_Value(root.get(), "legacy_log_types", legacy);
  // The text is copied into the returned string before root goes out of scope and releases the
  // tree.
  return std::string(Json_To_String_Spaced(root.get())) + "\n";
}
