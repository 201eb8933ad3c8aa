// Building a task's change list from checked request values: which key takes
// which value, in the order the store writes the keys.  The groups of keys
// that several requests write alike are defined here once.
#ifndef SFY_HANDLERS_TASK_RECORD_H_
#define SFY_HANDLERS_TASK_RECORD_H_

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "handlers/param_rules.h"
#include "store/task_states.h"

// Where the value of one record key comes from.
enum class FieldSource {
  kValue,     // the text read for the key (ParamValues::Text)
  kDerived,   // the derived value put under the key (ParamValues::Derived)
  kConstant,  // the field's constant
};

// One key of a record or change set, in the order it is handed to the store.
struct RecordField {
  const char* key = nullptr;
  FieldSource source = FieldSource::kValue;
  const char* constant = nullptr;
};

// The change list for the fields of the parts in order, ended by the end
// pair.  A field without a value gets a null value (the store skips it).  The
// pointers refer into `values`, which must outlive the list and stay unchanged.
std::vector<T_SFY_TASK_SETTING> Build_Task_Settings(
    std::initializer_list<std::span<const RecordField>> parts, const ParamValues& values);

// The run state of a task that is not running (kIdleRunState) as constant fields.
inline constexpr auto kIdleRunStateFields = [] {
  std::array<RecordField, std::size(kIdleRunState)> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i] = {kIdleRunState[i].pszKey, FieldSource::kConstant, kIdleRunState[i].pszValue};
  }
  return fields;
}();

// The keys from task_name to the sources, with those of the services, are
// kServiceFields of handlers/service_rules.h.

// The keys from the destination to the time limit: schedule, waiting,
// bandwidth, mission.  The schedule's day, week and repeat interval are derived.
inline constexpr RecordField kPlanFields[] = {
    {"destination_path"},
    {"backup_scheduling_enable"},
    {"schedule_frequency"},
    {"schedule_year"},
    {"schedule_month"},
    {"schedule_day", FieldSource::kDerived},
    {"schedule_week", FieldSource::kDerived},
    {"schedule_hour"},
    {"schedule_minute"},
    {kScheduleRepeatKey, FieldSource::kDerived},
    {"waiting_other_task_enable"},
    {"waiting_other_task_id"},
    {"bandwidth_limite_enable"},
    {"bandwidth_qouta"},
    {"simultaneous_transfer_quantity"},
    {"mission_mode_enable"},
    {"connection_timeout"},
    {"reconnection_interval"},
    {"reconnection_time"},
    {"reconnection_always_enable"},
    {"mission_time_limite_enable"},
    {"max_transfer_time"},
};

// The keys after the run state: the filter lists (derived), the size
// filters, the upload concurrency, the alert window and the deletion guard
// (both derived), and the keeping of versions.
inline constexpr RecordField kFilterFields[] = {
    {"file_included_enable"},
    {"file_included", FieldSource::kDerived},
    {"custom_included", FieldSource::kDerived},
    {"file_excluded_enable"},
    {"file_excluded", FieldSource::kDerived},
    {"custom_excluded", FieldSource::kDerived},
    {"maximum_size_filter_enable"},
    {"maximum_size_value"},
    {"maximum_size_unit"},
    {"minimum_size_filter_enable"},
    {"minimum_size_value"},
    {"minimum_size_unit"},
    {"upload_concurrency"},
    {"alert_window_hours", FieldSource::kDerived},
    {"verify_enable", FieldSource::kDerived},
    {"deletion_guard_percent", FieldSource::kDerived},
    {"version_keep_enable"},
    {"version_keep_days"},
};

// The waiting list of a new task: empty.
inline constexpr RecordField kEmptyWaitingListField[] = {
    {"schedule_task_list", FieldSource::kConstant, "[]"}};

#endif  // SFY_HANDLERS_TASK_RECORD_H_
