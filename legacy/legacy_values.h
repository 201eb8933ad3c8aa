// Readers of the value notations of the built-in Amazon S3 backup facility:
// schedule expressions, the slash-run list of remote entries, the transfer
// rate.  All are pure functions over a text.
#ifndef SFY_LEGACY_LEGACY_VALUES_H_
#define SFY_LEGACY_LEGACY_VALUES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Outcome of reading a schedule expression.
enum class ScheduleOutcome {
  kParsed,   // the fields of LegacySchedule hold the task's schedule keys
  kNoMatch,  // known letter, but the text does not fit its pattern: set nothing
  kAbandon,  // unknown letter, unusable pattern, bad day list or day out of range
};

// The schedule keys of a task as texts ready for the record's setters; a key
// that the expression does not give stays absent.  Day and week are plain
// JSON arrays.
struct LegacySchedule {
  std::optional<std::string> frequency;
  std::optional<std::string> year;
  std::optional<std::string> month;
  std::optional<std::string> day;
  std::optional<std::string> week;
  std::optional<std::string> hour;
  std::optional<std::string> minute;
};

// Reads "O-year-month-day-hour:minute", "M-days-hour:minute",
// "W-weekdays-hour:minute" (0 = Sunday) or "D-x-hour:minute", chosen by the
// first character.  *out is filled only for kParsed.
ScheduleOutcome Parse_Legacy_Schedule(const std::string& expression, LegacySchedule* out);

// Folder and file entries, each in leading-slash form; folders keep their
// trailing slash.
struct RemoteEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Splits a download source list: entries joined by runs of slashes, where a
// run of exactly four separates a file entry from the next and a run of five
// or more ends a folder entry (its first slash belongs to the folder).  The
// last entry is a folder when the whole text ends in "/".  An entry that is
// empty or only slashes is left out, so no entry names the remote root "/".
RemoteEntries Split_Slash_Run_List(const std::string& remote_dir);

// Bandwidth keys for a non-empty "max_transmit_rate" (bytes per second).
struct BandwidthSetting {
  std::string enable;  // "true" / "false"
  std::string quota;   // whole KiB per second, or "0"
};

// The rate is the decimal number the text starts with (0 when none).  A
// positive rate gives ("true", rate >> 10); exactly -1 (unlimited) gives
// ("false", "0"); any other value gives ("true", "0").  nullopt (no key to
// set) for a quota beyond the int range, which no task could read back.
std::optional<BandwidthSetting> Legacy_Bandwidth(const std::string& rate);

// The decimal text of a legacy count or duration ("timeout", "30") when the
// whole text is a decimal integer from 0 to the int limit; nullopt (no key
// to set) for a missing, negative, non-numeric or too large value.
std::optional<std::string> Legacy_Integer(const std::string& text);

#endif  // SFY_LEGACY_LEGACY_VALUES_H_
