/*
 * Converts textual schedules, slash-separated path lists and numeric settings into structured
 * values. The schedule parser picks a pattern by first letter, then builds a local result from the
 * captured groups and copies it to the caller only on success. The path splitter scans once and
 * sorts entries into files and folders through a shared filter that drops slash-only text. The
 * numeric converters return an empty optional for values they reject.
 */
#include "legacy/legacy_values.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/parse_value.h"
#include "platform/path_forms.h"
#include "platform/pattern_matcher.h"
#include "platform/token_list.h"
#include "platform/weekday.h"

namespace {

// The last group takes the rest of the text, further colons included, while the minute group of
// the other patterns stops at a colon.
constexpr const char kOncePattern[] = "O-([^-]*)-([^-]*)-([^-]*)-([^:]*):(.*)";
constexpr const char kMonthlyPattern[] = "M-([^-]*)-([^:]*):([^:]*)";
constexpr const char kWeeklyPattern[] = "W-([^-]*)-([^:]*):([^:]*)";
// The field after the letter is matched but not captured, so the hour is group 1 here.
constexpr const char kDailyPattern[] = "D-[^-]*-([^:]*):([^:]*)";

// Checks the range without regard to the month, so 31 passes for any month.
bool Valid_Day(int day) { return day >= 1 && day <= 31; }

}  // namespace

ScheduleOutcome Parse_Legacy_Schedule(const std::string& expression, LegacySchedule* out) {
  if (expression.empty() || out == nullptr) return ScheduleOutcome::kAbandon;
  const char letter = expression[0];
  const char* pattern = nullptr;
  switch (letter) {
    case 'O': pattern = kOncePattern; break;
    case 'M': pattern = kMonthlyPattern; break;
    case 'W': pattern = kWeeklyPattern; break;
    case 'D': pattern = kDailyPattern; break;
    default: return ScheduleOutcome::kAbandon;
  }
  PatternMatcher matcher;
  if (matcher.Compile(pattern) != 0) return ScheduleOutcome::kAbandon;
  if (matcher.Match(expression.c_str()) != 0) return ScheduleOutcome::kNoMatch;

  LegacySchedule schedule;
  if (letter == 'O') {
    // For "O-2024-5-9-8:30" group 3 gives day 9. The day is the only field converted and
    // range-checked; the others stay as matched text.
    const int day = Parse_Leading_Int(matcher.Group(3).c_str());
    if (!Valid_Day(day)) return ScheduleOutcome::kAbandon;
    schedule.frequency = "Once";
    schedule.year = matcher.Group(1);
    schedule.month = matcher.Group(2);
    schedule.day = Json_Plain_Int_List({day});
    schedule.hour = matcher.Group(4);
    schedule.minute = matcher.Group(5);
  } else if (letter == 'M') {
    TokenList pieces(matcher.Group(1).c_str(), ",");
    if (!pieces.Valid()) return ScheduleOutcome::kAbandon;
    std::vector<int> days;
    for (int i = 0; i < pieces.Count(); ++i) {
      const int day = Parse_Leading_Int(pieces.Piece(i));
      // Days outside the range are dropped singly, so "5,40,12" keeps 5 and 12 in their given
      // order; duplicates stay.
      if (Valid_Day(day)) days.push_back(day);
    }
    // A list without a valid day names no moment: no schedule at all.
    if (days.empty()) return ScheduleOutcome::kNoMatch;
    schedule.frequency = "Monthly";
    schedule.day = Json_Plain_Int_List(days);
    schedule.hour = matcher.Group(2);
    schedule.minute = matcher.Group(3);
  } else if (letter == 'W') {
    TokenList pieces(matcher.Group(1).c_str(), ",");
    if (!pieces.Valid()) return ScheduleOutcome::kAbandon;
    std::vector<std::string> names;
    for (int i = 0; i < pieces.Count(); ++i) {
      const std::string piece = pieces.Piece(i);
      // The one-character test keeps the table index within 0 to 6: "3" selects entry 3, while "7"
      // and "10" are skipped.
      if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '6')
        names.push_back(kWeekdayNames[piece[0] - '0']);
    }
    if (names.empty()) return ScheduleOutcome::kNoMatch;
    schedule.frequency = "Weekly";
    schedule.week = Json_Plain_String_List(names);
    schedule.hour = matcher.Group(2);
    schedule.minute = matcher.Group(3);
  } else {
    schedule.frequency = "Daily";
    schedule.hour = matcher.Group(1);
    schedule.minute = matcher.Group(2);
  }
  *out = std::move(schedule);
  return ScheduleOutcome::kParsed;
}

namespace {

// Adds the entry in leading-slash form unless it is empty or only slashes:
// such an entry would name the remote root, and a download of it would sync
// the whole remote.
void Add_Entry(const std::string& text, std::vector<std::string>* entries) {
  if (text.find_first_not_of('/') == std::string::npos) return;
  entries->push_back(PathForms(text));
}

}  // namespace

// Cuts at runs of four or more slashes. "/a////b" gives the files "/a" and "/b"; with five
// slashes, "/a/" becomes a folder and "/b" a file. Empty input yields no entries.
RemoteEntries Split_Slash_Run_List(const std::string& remote_dir) {
  RemoteEntries entries;
  const size_t size = remote_dir.size();
  size_t start = 0;
  int run = 0;
  for (size_t i = 0; i < size; ++i) {
    if (remote_dir[i] != '/') {
      run = 0;
      continue;
    }
    ++run;
    if (run < 4) continue;
    const size_t run_start = i - 3;
    if (i + 1 < size && remote_dir[i + 1] == '/') {
      // Five or more slashes: a folder entry that keeps the first of them.
      Add_Entry(remote_dir.substr(start, run_start + 1 - start), &entries.folders);
      start = i + 1;
    } else {
      // Exactly four: a file entry before the run.
      Add_Entry(remote_dir.substr(start, run_start > start ? run_start - start : 0),
                &entries.files);
      // The fourth slash stays as the leading slash of the next entry.
      start = i;
    }
    // Counting restarts, so slashes left over from a longer run count towards a new group of four.
    run = 0;
  }
  const std::string rest = remote_dir.substr(start < size ? start : size);
  // No separator follows the last entry, so its own trailing slash decides whether it is a folder.
  if (!remote_dir.empty() && remote_dir.back() == '/') {
    Add_Entry(rest, &entries.folders);
  } else {
    Add_Entry(rest, &entries.files);
  }
  return entries;
}

std::optional<BandwidthSetting> Legacy_Bandwidth(const std::string& rate) {
  const int64_t value = Parse_Leading_Int64(rate.c_str());
  BandwidthSetting setting;
  if (value > 0) {
    // Divides by 1024, rounding down: 2048 gives 2, and 1 to 1023 give 0 with enable still "true".
    const int64_t quota = value >> 10;
    if (quota > INT_MAX) return std::nullopt;
    setting.enable = "true";
    setting.quota = std::to_string(quota);
  } else {
    // Only -1 disables the setting; zero and other negatives enable it with quota "0".
    setting.enable = value == -1 ? "false" : "true";
    setting.quota = "0";
  }
  return setting;
}

std::optional<std::string> Legacy_Integer(const std::string& text) {
  int value = 0;
  // Parse failures and negatives are both rejected; zero is accepted. The result is rebuilt from
  // the parsed number, not copied from the input.
  if (Parse_Int(text.c_str(), &value) != 0 || value < 0) return std::nullopt;
  return std::to_string(value);
}
