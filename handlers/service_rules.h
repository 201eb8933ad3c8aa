// The parameter rows and record keys of the services, made at compile time
// from the service table (platform/services.h), so that a service's keys are
// read, checked, stored and copied as its row says.  A service is named by
// its front end when it has a preset (the condition tests kPresetValue),
// otherwise by the request's cloud_server_type.
#ifndef SFY_HANDLERS_SERVICE_RULES_H_
#define SFY_HANDLERS_SERVICE_RULES_H_

#include <array>
#include <cstddef>
#include <span>

#include "handlers/param_rules.h"
#include "handlers/task_record.h"
#include "platform/services.h"

// The name under which handlers set the preset cloud type before a walk
// (only when a preset is given), so that rules can test it.
inline constexpr const char kPresetValue[] = "preset";

// A table of rows made from the service table: the used part of a fixed array.
template <size_t kCapacity>
struct MadeRules {
  ParamRule rows[kCapacity] = {};
  size_t count = 0;
  constexpr void Add(const ParamRule& rule) { rows[count++] = rule; }
  constexpr std::span<const ParamRule> Rules() const { return {rows, count}; }
  constexpr operator std::span<const ParamRule>() const { return Rules(); }
};

// The most rows one service adds to a table (region, endpoint, storage
// class, upload concurrency, or endpoint and its settings).
inline constexpr size_t kMaxRowsPerService = 1 + kMaxServiceSettings;
using ServiceRules = MadeRules<kServiceCount * kMaxRowsPerService>;

// Which services a table of rows covers.
enum class ServiceGroup {
  kPreset,  // the services with a preset front end
  kPlain,   // the services that the plain front end names by cloud_server_type
  kAll,     // every service, named by cloud_server_type (set to the preset when given)
};

// The condition that selects `service` in a walk of `group`.
constexpr ParamCondition Service_Condition(const ServiceFacts& service, ServiceGroup group) {
  if (group == ServiceGroup::kPreset) return {kPresetValue, ParamTest::kEquals, service.type};
  return {"cloud_server_type", ParamTest::kEquals, service.type};
}

constexpr bool In_Group(const ServiceFacts& service, ServiceGroup group) {
  return group == ServiceGroup::kAll || service.preset == (group == ServiceGroup::kPreset);
}

// The region row: required, one of the region choices.
constexpr ParamRule Region_Rule(const ServiceFacts& service, ServiceGroup group) {
  ParamRule rule{.name = service.region_key,
                 .need = ParamNeed::kRequired,
                 .kind = ParamKind::kOneOf,
                 .when = {Service_Condition(service, group)}};
  for (int i = 0; i < kMaxServiceChoices && i < kMaxParamChoices; ++i) {
    rule.choices[i] = service.regions[i].value;
  }
  return rule;
}

// An endpoint that a service's row says is a URL: http:// or https:// with a
// host (5302 with the parameter's name otherwise); absent passes.
ParamVerdict Check_Endpoint_Url(const char* value, ParamValues& values);

// A setting's text as its kind says (platform/services.h, Is_Setting_Value);
// 5302 with the parameter's name otherwise; absent passes.
ParamVerdict Check_Name_Setting(const char* value, ParamValues& values);
ParamVerdict Check_Provider_Setting(const char* value, ParamValues& values);

// The endpoint row of a service that requests take it from: required unless
// the service's row says optional, checked as a URL when it says so.
constexpr ParamRule Endpoint_Rule(const ServiceFacts& service, ServiceGroup group, bool edit) {
  return ParamRule{
      .name = service.endpoint_key,
      .need = edit || service.endpoint_optional ? ParamNeed::kOptional : ParamNeed::kRequired,
      .when = {Service_Condition(service, group)},
      .check = service.endpoint_url ? Check_Endpoint_Url : nullptr};
}

// The row of one of a service's settings: optional, checked by its kind.
constexpr ParamRule Setting_Rule(const ServiceFacts& service, const ServiceSetting& setting,
                                 ServiceGroup group) {
  ParamRule rule{.name = setting.key, .when = {Service_Condition(service, group)}};
  switch (setting.kind) {
    case SettingKind::kFlag: rule.kind = ParamKind::kBoolText; break;
    case SettingKind::kName: rule.check = Check_Name_Setting; break;
    case SettingKind::kProvider: rule.check = Check_Provider_Setting; break;
  }
  return rule;
}

// Sets the fallback of every setting of the service of `type` that the
// walk did not read, so that a new task or a listing has all of them.
void Fill_Setting_Fallbacks(const char* type, ParamValues* values);

inline constexpr ParamCondition kUploadCondition = {"backup_mode", ParamTest::kEquals,
                                                    "NAStoCloud"};

// The parameter of `add` that names the task whose account (service
// address and sealed keys) a new task takes instead of typed ones.
inline constexpr const char kAccountFromTask[] = "account_from_task";

// The service rows of `add` for one group, each service in table order: the
// endpoint (required unless its row says optional) and the settings, the
// storage class and the upload concurrency (both required for uploads), then
// the region.  The address rows (endpoint, settings, region) are read only
// when the request does not take the account of another task.
constexpr ServiceRules Add_Service_Rules(ServiceGroup group) {
  ServiceRules made;
  constexpr ParamCondition kOwnAccount = {kAccountFromTask, ParamTest::kAbsent};
  for (const ServiceFacts& service : kServices) {
    if (!In_Group(service, group)) continue;
    const ParamCondition selected = Service_Condition(service, group);
    if (service.endpoint_key != nullptr && service.endpoint_from_request) {
      ParamRule rule = Endpoint_Rule(service, group, false);
      rule.when[1] = kOwnAccount;
      made.Add(rule);
    }
    for (const ServiceSetting& setting : service.settings) {
      if (setting.key == nullptr) continue;
      ParamRule rule = Setting_Rule(service, setting, group);
      rule.when[1] = kOwnAccount;
      made.Add(rule);
    }
    if (service.storage_class_key != nullptr) {
      made.Add(ParamRule{.name = service.storage_class_key,
                         .when = {selected},
                         .required_when = {kUploadCondition}});
    }
    if (service.upload_concurrency) {
      made.Add(ParamRule{
          .name = "upload_concurrency", .when = {selected}, .required_when = {kUploadCondition}});
    }
    if (service.region_key != nullptr) {
      ParamRule rule = Region_Rule(service, group);
      rule.when[1] = kOwnAccount;
      made.Add(rule);
    }
  }
  return made;
}

// The service rows of `edit` for one group: the endpoint and the settings
// (each optional: the stored one stays), the storage class, which the
// plain front end requires for uploads and a preset front end may leave out
// (the stored one stays), then the region.
constexpr ServiceRules Edit_Service_Rules(ServiceGroup group) {
  ServiceRules made;
  for (const ServiceFacts& service : kServices) {
    if (!In_Group(service, group)) continue;
    const ParamCondition selected = Service_Condition(service, group);
    if (service.endpoint_key != nullptr && service.endpoint_from_request) {
      made.Add(Endpoint_Rule(service, group, true));
    }
    for (const ServiceSetting& setting : service.settings) {
      if (setting.key != nullptr) made.Add(Setting_Rule(service, setting, group));
    }
    if (service.storage_class_key != nullptr) {
      ParamRule rule{.name = service.storage_class_key, .when = {selected}};
      if (group != ServiceGroup::kPreset) rule.required_when[0] = kUploadCondition;
      made.Add(rule);
    }
    if (service.region_key != nullptr) made.Add(Region_Rule(service, group));
  }
  return made;
}

// The account rows of the browse requests (every service, by the
// cloud_server_type that the walk has read or set): the region, then the
// endpoint, both required.
constexpr ServiceRules Browse_Service_Rules() {
  ServiceRules made;
  for (const ServiceFacts& service : kServices) {
    if (service.region_key != nullptr) made.Add(Region_Rule(service, ServiceGroup::kAll));
    // Services that cannot be browsed are answered by the type check.
    if (service.browsable && service.endpoint_key != nullptr && service.endpoint_from_request) {
      ParamRule rule = Endpoint_Rule(service, ServiceGroup::kAll, false);
      rule.need = ParamNeed::kRequired;
      made.Add(rule);
    }
    for (const ServiceSetting& setting : service.settings) {
      if (setting.key != nullptr && service.browsable)
        made.Add(Setting_Rule(service, setting, ServiceGroup::kAll));
    }
  }
  return made;
}

// The choices of a type rule: `first` (when given), then the types of the
// plain front end's services.
constexpr ParamRule Plain_Type_Rule(ParamRule rule, const char* first) {
  int n = 0;
  if (first != nullptr) rule.choices[n++] = first;
  for (const ServiceFacts& service : kServices) {
    if (!service.preset && n < kMaxParamChoices) rule.choices[n++] = service.type;
  }
  return rule;
}

// Which of a service's keys a request writes.
enum class ServiceKeys {
  kAll,       // region, endpoint, settings, storage class (a new record)
  kNoRegion,  // endpoint, settings, storage class (an edit)
};

// How many record keys of the services requests write (see Service_Record_Keys).
constexpr size_t Service_Record_Key_Count(ServiceKeys which) {
  size_t n = 0;
  for (const ServiceFacts& service : kServices) {
    n += service.storage_class_key != nullptr;
    n += which == ServiceKeys::kAll && service.region_key != nullptr;
    n += service.endpoint_key != nullptr && service.endpoint_from_request;
    for (const ServiceSetting& setting : service.settings) n += setting.key != nullptr;
  }
  return n;
}

// The record keys of the services that requests write, one service after
// another in table order, each as region (kAll only), endpoint, settings,
// storage class, placed in `fields` from `n` on.
template <size_t kSize>
constexpr size_t Service_Record_Keys(ServiceKeys which, std::array<RecordField, kSize>* fields,
                                     size_t n) {
  for (const ServiceFacts& service : kServices) {
    if (which == ServiceKeys::kAll && service.region_key != nullptr)
      (*fields)[n++] = {service.region_key};
    if (service.endpoint_key != nullptr && service.endpoint_from_request) {
      (*fields)[n++] = {service.endpoint_key};
    }
    for (const ServiceSetting& setting : service.settings) {
      if (setting.key != nullptr) (*fields)[n++] = {setting.key};
    }
    if (service.storage_class_key != nullptr) (*fields)[n++] = {service.storage_class_key};
  }
  return n;
}

// The record fields around the service keys, joined in order with them.
template <size_t kBefore, size_t kAfter, ServiceKeys kWhich>
constexpr auto Join_Service_Fields(const RecordField (&before)[kBefore],
                                   const RecordField (&after)[kAfter]) {
  std::array<RecordField, kBefore + Service_Record_Key_Count(kWhich) + kAfter> fields{};
  size_t n = 0;
  for (const RecordField& field : before) fields[n++] = field;
  n = Service_Record_Keys(kWhich, &fields, n);
  for (const RecordField& field : after) fields[n++] = field;
  return fields;
}

inline constexpr RecordField kServiceHeadFields[] = {
    {"task_name"},
    {"create_time", FieldSource::kDerived},
    {"folder_sync_enable"},
    {"cloud_server_type", FieldSource::kDerived},
};
inline constexpr RecordField kServiceTailFields[] = {
    {"access_key", FieldSource::kDerived},
    {"secret_key", FieldSource::kDerived},
    {"account_from_task"},
    {"backup_mode"},
    {"encrypted_connection_enable"},
    {"source_folder_path", FieldSource::kDerived},
    {"source_file_path", FieldSource::kDerived},
};
// The keys of a whole record from task_name to the sources (after
// configure_version in a new record): the service and its keys, its
// credentials (sealed, derived), the mode and the sources (derived lists).
inline constexpr auto kServiceFields =
    Join_Service_Fields<std::size(kServiceHeadFields), std::size(kServiceTailFields),
                        ServiceKeys::kAll>(kServiceHeadFields, kServiceTailFields);

inline constexpr RecordField kEditHeadFields[] = {{"task_name"}};
inline constexpr RecordField kEditTailFields[] = {
    {"access_key", FieldSource::kDerived},
    {"secret_key", FieldSource::kDerived},
    {"source_folder_path", FieldSource::kDerived},
    {"source_file_path", FieldSource::kDerived},
};
// The keys an edit changes before the shared ones: the name, the endpoints,
// settings and storage classes, the credentials and the sources.  Keys without a value keep
// their stored values.
inline constexpr auto kEditedServiceFields =
    Join_Service_Fields<std::size(kEditHeadFields), std::size(kEditTailFields),
                        ServiceKeys::kNoRegion>(kEditHeadFields, kEditTailFields);

#endif  // SFY_HANDLERS_SERVICE_RULES_H_
