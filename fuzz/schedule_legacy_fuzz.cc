// Fuzz target: the schedule readers (stored day and week lists, the
// scheduling view of a record, crontab time fields of a legacy expression)
// and the legacy value readers.  Properties: crontab fields are five plain
// fields; no remote entry is empty or the remote root; a legacy schedule
// that is read names days and weekdays only in range; a number read from a
// legacy value reads back as an int.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/schedule.h"
#include "engine/scheduler_pass.h"
#include "legacy/legacy_values.h"
#include "platform/conf_section.h"
#include "platform/crontab.h"
#include "platform/parse_value.h"

namespace {

int Field_Count(const std::string& fields) {
  int count = 0;
  bool in_field = false;
  for (char c : fields) {
    if (c == ' ') {
      in_field = false;
    } else {
      if (c != '*' && c != ',' && c != '-' && c != '/' && (c < '0' || c > '9')) std::abort();
      if (!in_field) ++count;
      in_field = true;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<int> days;
  (void)Parse_Day_List(text.c_str(), &days);
  unsigned weekdays = 0;
  if (Parse_Week_List(text.c_str(), &weekdays) == 0 && (weekdays & ~0x7Fu) != 0) std::abort();

  std::string fields;
  if (Cron_Fields_From_Schedule(text, &fields) == 0 && Field_Count(fields) != 5) std::abort();

  LegacySchedule schedule;
  if (Parse_Legacy_Schedule(text, &schedule) == ScheduleOutcome::kParsed) {
    if (schedule.day.has_value()) {
      std::vector<int> parsed;
      if (Parse_Day_List(schedule.day->c_str(), &parsed) != 0 || parsed.empty()) std::abort();
      for (int day : parsed) {
        if (day < 1 || day > 31) std::abort();
      }
    }
    if (schedule.week.has_value()) {
      unsigned bits = 0;
      if (Parse_Week_List(schedule.week->c_str(), &bits) != 0 || bits == 0) std::abort();
    }
  }

  const RemoteEntries entries = Split_Slash_Run_List(text);
  for (const auto* list : {&entries.folders, &entries.files}) {
    for (const std::string& entry : *list) {
      if (entry.empty() || entry == "/" || entry[0] != '/') std::abort();
    }
  }

  if (const auto bandwidth = Legacy_Bandwidth(text)) {
    int quota = 0;
    if (Parse_Int(bandwidth->quota.c_str(), &quota) != 0 || quota < 0) std::abort();
  }
  if (const auto number = Legacy_Integer(text)) {
    int value = 0;
    if (Parse_Int(number->c_str(), &value) != 0 || value < 0) std::abort();
  }

  // A record given as INI text: the scheduler's decision never fails on it.
  const std::vector<ConfSection> sections = Parse_Conf_Text(text);
  if (!sections.empty()) {
    const ScheduleDecision decision = Decide_Schedule(sections[0], 1700000000);
    int64_t next = 0;
    if (decision.write && Parse_Int64(decision.next_action.c_str(), &next) != 0) std::abort();
  }
  return 0;
}
