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
// class, upload concurrency).
inline constexpr size_t kMaxRowsPerService = 4;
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

inline constexpr ParamCondition kUploadCondition = {"backup_mode", ParamTest::kEquals,
                                                    "NAStoCloud"};

// The service rows of `add` for one group, each service in table order: the
// endpoint (required), the storage class and the upload concurrency (both
// required for uploads), then the region.
constexpr ServiceRules Add_Service_Rules(ServiceGroup group) {
  ServiceRules made;
  for (const ServiceFacts& service : kServices) {
    if (!In_Group(service, group)) continue;
    const ParamCondition selected = Service_Condition(service, group);
    if (service.endpoint_key != nullptr && service.endpoint_from_request) {
      made.Add(ParamRule{
          .name = service.endpoint_key, .need = ParamNeed::kRequired, .when = {selected}});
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
    if (service.region_key != nullptr) made.Add(Region_Rule(service, group));
  }
  return made;
}

// The service rows of `edit` for one group: the storage class, which the
// plain front end requires for uploads and a preset front end may leave out
// (the stored one stays), then the region.
constexpr ServiceRules Edit_Service_Rules(ServiceGroup group) {
  ServiceRules made;
  for (const ServiceFacts& service : kServices) {
    if (!In_Group(service, group)) continue;
    const ParamCondition selected = Service_Condition(service, group);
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
    const ParamCondition selected = Service_Condition(service, ServiceGroup::kAll);
    if (service.region_key != nullptr) made.Add(Region_Rule(service, ServiceGroup::kAll));
    if (service.endpoint_key != nullptr && service.endpoint_from_request) {
      made.Add(ParamRule{
          .name = service.endpoint_key, .need = ParamNeed::kRequired, .when = {selected}});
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

// How many record keys of the services requests write (see Service_Record_Keys).
constexpr size_t Service_Record_Key_Count(bool storage_classes_only) {
  size_t n = 0;
  for (const ServiceFacts& service : kServices) {
    n += service.storage_class_key != nullptr;
    if (storage_classes_only) continue;
    n += (service.region_key != nullptr) +
         (service.endpoint_key != nullptr && service.endpoint_from_request);
  }
  return n;
}

// The record keys of the services that requests write, one service after
// another in table order, each as region, endpoint, storage class (or only
// the storage classes), placed in `fields` from `n` on.
template <size_t kSize>
constexpr size_t Service_Record_Keys(bool storage_classes_only,
                                     std::array<RecordField, kSize>* fields, size_t n) {
  for (const ServiceFacts& service : kServices) {
    if (!storage_classes_only && service.region_key != nullptr)
      (*fields)[n++] = {service.region_key};
    if (!storage_classes_only && service.endpoint_key != nullptr && service.endpoint_from_request) {
      (*fields)[n++] = {service.endpoint_key};
    }
    if (service.storage_class_key != nullptr) (*fields)[n++] = {service.storage_class_key};
  }
  return n;
}

// The record fields around the service keys, joined in order with them.
template <size_t kBefore, size_t kAfter, bool kStorageClassesOnly>
constexpr auto Join_Service_Fields(const RecordField (&before)[kBefore],
                                   const RecordField (&after)[kAfter]) {
  std::array<RecordField, kBefore + Service_Record_Key_Count(kStorageClassesOnly) + kAfter>
      fields{};
  size_t n = 0;
  for (const RecordField& field : before) fields[n++] = field;
  n = Service_Record_Keys(kStorageClassesOnly, &fields, n);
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
    {"backup_mode"},
    {"encrypted_connection_enable"},
    {"source_folder_path", FieldSource::kDerived},
    {"source_file_path", FieldSource::kDerived},
};
// The keys of a whole record from task_name to the sources (after
// configure_version in a new record): the service and its keys, its
// credentials (sealed, derived), the mode and the sources (derived lists).
inline constexpr auto kServiceFields =
    Join_Service_Fields<std::size(kServiceHeadFields), std::size(kServiceTailFields), false>(
        kServiceHeadFields, kServiceTailFields);

inline constexpr RecordField kEditHeadFields[] = {{"task_name"}};
inline constexpr RecordField kEditTailFields[] = {
    {"access_key", FieldSource::kDerived},
    {"secret_key", FieldSource::kDerived},
    {"source_folder_path", FieldSource::kDerived},
    {"source_file_path", FieldSource::kDerived},
};
// The keys an edit changes before the shared ones: the name, the storage
// classes, the credentials and the sources.  Keys without a value keep
// their stored values.
inline constexpr auto kEditedServiceFields =
    Join_Service_Fields<std::size(kEditHeadFields), std::size(kEditTailFields), true>(
        kEditHeadFields, kEditTailFields);

#endif  // SFY_HANDLERS_SERVICE_RULES_H_
