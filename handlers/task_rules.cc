/*
 * Checks the request values for a cloud sync task and turns some of them into the form that is
 * stored. Tables of ParamRule rows are walked in order by Check_Task_Params; a row can depend on
 * values read by earlier rows and can run a check function on its text. A check returns an empty
 * verdict to accept, or a code with a message or parameter name to refuse, and puts sealed keys,
 * lists and plain numbers into the shared ParamValues as derived values. Build_Task_Settings later
 * picks texts and derived values by key, so a derived name has to match its record key.
 */
#include "handlers/task_rules.h"

#include <array>
#include <cstring>

#include "alerts/alert_events.h"
#include "handlers/request_helpers.h"
#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "platform/share_path.h"
#include "platform/token_list.h"
#include "platform/weekday.h"
#include "store/task_states.h"

namespace {

// Seals a key into the derived value `name`.  A key with a line break could
// never reach rclone's configuration as one value, so every run would fail
// on it: it is refused here, when the task is made or changed.
ParamVerdict Seal_Into(const char* name, const char* value, ParamValues& values) {
  // An absent key is accepted without a derived value, so whether a key is required is up to the
  // rule row that runs this check.
  if (value == nullptr) return {};
  if (std::strpbrk(value, "\r\n") != nullptr) return {kCodeParamBad, name};
  std::string key;
  std::string sealed;
  // The text is sealed only once the sealing key was obtained. Either failure refuses the
  // parameter and puts nothing, so an unsealed key is not recorded in its place.
  if (Get_Sealing_Key(&key) < 0 || Seal_Text(value, &sealed, key) < 0) {
    return {kCodeParamBad, name};
  }
  // The plain key is still the parameter's text. A record field for it therefore has to use
  // FieldSource::kDerived, as kValue would hand the unsealed text to the store.
  values.Put_Derived(name, sealed);
  return {};
}

// Common body of the four filter list checks; `name` is the derived key and also what a line break
// is reported under. For example "a,b" is recorded as a list of the two strings "a" and "b".
ParamVerdict Split_Filter_List(const char* name, const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  // A form that sends an empty filter field means "no patterns": the empty
  // list, as for a left-out field.
  if (*value == '\0') {
    // The empty list has to be recorded explicitly: without a derived value the field would be
    // null and the store would skip it, so an edit could not clear a stored list.
    values.Put_Derived(name, Json_Plain_String_List({}));
    return {};
  }
  TokenList tokens(value, ",");
  if (!tokens.Valid()) return {kCodeParamBad, "file_included"};
  std::vector<std::string> pieces;
  for (int i = 0; i < tokens.Count(); ++i) {
    // A pattern is one line of a rule file: a line break (a NUL arrives as
    // one) would split it, and the rule file would lose it.
    if (std::strpbrk(tokens.Piece(i), "\r\n") != nullptr) return {kCodeParamBad, name};
    pieces.emplace_back(tokens.Piece(i));
  }
  // Reached only when each piece has passed, so a refused list leaves no partial derived value.
  values.Put_Derived(name, Json_Plain_String_List(pieces));
  return {};
}

// The mode that decides which side is local: the stored one of a task that
// is edited (an edit does not change it), else the request's.
bool Is_Upload(const ParamValues& values) {
  const char* mode = values.Derived(kStoredModeValue);
  if (mode == nullptr) mode = values.Text("backup_mode");
  // When no mode is known the task counts as a download: the sources are then not checked as local
  // paths, but the destination is.
  return mode != nullptr && std::strcmp(mode, "NAStoCloud") == 0;
}

// A local path is taken only when every run would take it: Resolve_Share_Path
// maps it (an existing share, no "." or ".." component, its real path inside
// the shares) and it fits one line of a rule file.
bool Is_Local_Path_Accepted(const std::string& path) {
  // Only the success of the mapping matters here. The mapped path is dropped, and callers keep the
  // path as it was sent.
  std::string mapped;
  return path.find_first_of("\r\n") == std::string::npos &&
         Resolve_Share_Path(path.c_str(), &mapped) == 0;
}

// Used for both Once and Monthly. The range is the same for every month, because no month is
// passed in.
bool Is_Day_Of_Month(int day) { return day >= 1 && day <= 31; }

// Records the single day as a one-element list, so that schedule_day has the same form for Once as
// for Monthly: "15" becomes a list holding 15. A day out of range is answered with the code for a
// missing parameter, as in the other day and week checks.
ParamVerdict Check_Once_Day(const char* value, ParamValues& values) {
  int day = Convert_Str_To_Integer(value);
  if (!Is_Day_Of_Month(day)) return {kCodeParamMissing, "schedule_day"};
  values.Put_Derived("schedule_day", Json_Plain_Int_List({day}));
  return {};
}

// One bad piece refuses the whole list: "1,15,40" fails on 40 and nothing is recorded. Accepted
// days keep the order they were sent in, and duplicates are not removed.
ParamVerdict Check_Monthly_Days(const char* value, ParamValues& values) {
  TokenList tokens(value, ",");
  if (!tokens.Valid()) return {kCodeParamMissing, "schedule_day"};
  std::vector<int> days;
  for (int i = 0; i < tokens.Count(); ++i) {
    int day = Convert_Str_To_Integer(tokens.Piece(i));
    if (!Is_Day_Of_Month(day)) return {kCodeParamMissing, "schedule_day"};
    days.push_back(day);
  }
  values.Put_Derived("schedule_day", Json_Plain_Int_List(days));
  return {};
}

// The weekday number serves only to recognise a name. What is recorded is the name as sent, in a
// list of strings, unlike the integers of schedule_day.
ParamVerdict Check_Weekdays(const char* value, ParamValues& values) {
  TokenList tokens(value, ",");
  if (!tokens.Valid()) return {kCodeParamMissing, "schedule_week"};
  std::vector<std::string> names;
  for (int i = 0; i < tokens.Count(); ++i) {
    const char* piece = tokens.Piece(i);
    if (Weekday_Number(piece) < 0) return {kCodeParamMissing, "schedule_week"};
    names.emplace_back(piece);
  }
  values.Put_Derived("schedule_week", Json_Plain_String_List(names));
  return {};
}

// The optional repeat interval of a Daily schedule: a whole number of hours
// in kRepeatHoursMin..kRepeatHoursMax, recorded in its plain decimal form.
ParamVerdict Check_Repeat_Hours(const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  int hours = 0;
  // The range is tested only after a successful parse. With the limits 1 and 12, "12" passes and
  // "13" is refused. The null message makes the answer carry the parameter's name.
  if (Parse_Int(value, &hours) != 0 || hours < kRepeatHoursMin || hours > kRepeatHoursMax)
    return {kCodeParamBad, nullptr};
  values.Put_Derived(kScheduleRepeatKey, std::to_string(hours).c_str());
  return {};
}

// The rows form a chain. backup_scheduling_enable must have been read by an earlier table; when it
// is not enabled, the frequency is not read and the rows depending on it do not apply. The
// frequency row must therefore stay first. schedule_day appears twice with conditions that exclude
// each other, so at most one of its checks runs. Daily needs just the hour and minute, plus the
// optional repeat interval.
constexpr ParamRule kScheduleRules[] = {
    {.name = "schedule_frequency",
     .need = ParamNeed::kRequired,
     .kind = ParamKind::kOneOf,
     .choices = {"Once", "Daily", "Weekly", "Monthly"},
     .when = {{"backup_scheduling_enable", ParamTest::kEnabled}}},
    {.name = "schedule_year",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Once"}}},
    {.name = "schedule_month",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Once"}}},
    {.name = "schedule_day",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Once"}},
     .check = Check_Once_Day},
    {.name = "schedule_week",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Weekly"}},
     .check = Check_Weekdays},
    {.name = "schedule_day",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Monthly"}},
     .check = Check_Monthly_Days},
    {.name = "schedule_hour",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kPresent}}},
    {.name = "schedule_minute",
     .need = ParamNeed::kRequired,
     .when = {{"schedule_frequency", ParamTest::kPresent}}},
    {.name = kScheduleRepeatKey,
     .when = {{"schedule_frequency", ParamTest::kEquals, "Daily"}},
     .check = Check_Repeat_Hours},
};

// The last row has no name because it reads no parameter: it is a step that works on the two texts
// above it, so it must stay behind them.
constexpr ParamRule kSourcePathRules[] = {
    {.name = "source_folder_path"},
    {.name = "source_file_path", .when = {{"source_folder_path", ParamTest::kAbsent}}},
    {.check = Check_Source_Paths},
};

}  // namespace

// A check receives the text but not the name of its row, so each sealed key and each filter list
// has a small function of its own that supplies the name.
ParamVerdict Check_Seal_Access_Key(const char* value, ParamValues& values) {
  return Seal_Into("access_key", value, values);
}

ParamVerdict Check_Seal_Secret_Key(const char* value, ParamValues& values) {
  return Seal_Into("secret_key", value, values);
}

// Ignores its value argument and takes both texts from `values`. folder_sync_enable and the mode
// must already be there, since they decide how the text is split and whether the paths are local.
ParamVerdict Check_Source_Paths(const char*, ParamValues& values) {
  const char* folder = values.Text("source_folder_path");
  const char* file = values.Text("source_file_path");
  if (folder == nullptr && file == nullptr) return {kCodeParamMissing, "source_folder_path"};
  // The folder wins when both texts are present. The same key names a refusal and the derived
  // list, so only one of the two source keys gets a list; the other stays without a value.
  const char* key = folder != nullptr ? "source_folder_path" : "source_file_path";
  std::vector<std::string> paths;
  if (values.Enabled("folder_sync_enable")) {
    if (folder == nullptr) return {kCodeParamMissing, "source_folder_path"};
    // With folder sync the text is one path and is not split, even if it contains "///".
    paths.emplace_back(folder);
  } else {
    // Several sources arrive in one text: "docs///photos" gives the two paths "docs" and "photos".
    TokenList tokens(folder != nullptr ? folder : file, "///");
    if (!tokens.Valid()) return {kCodeParamBad, key};
    for (int i = 0; i < tokens.Count(); ++i) paths.emplace_back(tokens.Piece(i));
  }
  // The sources of an upload are shared-folder paths.
  if (Is_Upload(values)) {
    // All paths are checked before the list is recorded, so one unacceptable path refuses the
    // request as a whole. The sources of a download are on the cloud side and skip this.
    for (const std::string& path : paths) {
      if (!Is_Local_Path_Accepted(path)) return {kCodeParamBad, key};
    }
  }
  values.Put_Derived(key, Json_Plain_String_List(paths));
  return {};
}

ParamVerdict Check_Destination_Path(const char* value, ParamValues& values) {
  // The null test must come first, since Is_Local_Path_Accepted takes a std::string, which cannot
  // be built from a null pointer. Nothing is derived, because kPlanFields takes destination_path
  // from the text.
  if (value == nullptr || Is_Upload(values) || Is_Local_Path_Accepted(value)) return {};
  return {kCodeParamBad, "destination_path"};
}

ParamVerdict Check_File_Included(const char* value, ParamValues& values) {
  return Split_Filter_List("file_included", value, values);
}
ParamVerdict Check_Custom_Included(const char* value, ParamValues& values) {
  return Split_Filter_List("custom_included", value, values);
}
ParamVerdict Check_File_Excluded(const char* value, ParamValues& values) {
  return Split_Filter_List("file_excluded", value, values);
}
ParamVerdict Check_Custom_Excluded(const char* value, ParamValues& values) {
  return Split_Filter_List("custom_excluded", value, values);
}

// Attached to the file_excluded_enable row, which follows file_included_enable in the option
// table. If it ran before both flags were read, the pair could not be detected.
ParamVerdict Check_Not_Both_Filters(const char*, ParamValues& values) {
  if (values.Enabled("file_included_enable") && values.Enabled("file_excluded_enable")) {
    return {kCodeParamBad, kBothFiltersEnabledMessage};
  }
  return {};
}

// The span refers to a constant with static storage, so callers may keep it for the whole run of
// the program.
std::span<const ParamRule> Schedule_Rules() { return kScheduleRules; }

std::span<const ParamRule> Source_Path_Rules() { return kSourcePathRules; }

// A null mode gives "DOWNLOAD", the same fallback as in Is_Upload.
const char* Event_Name_For_Mode(const char* backup_mode) {
  return backup_mode != nullptr && std::strcmp(backup_mode, "NAStoCloud") == 0 ? "UPLOAD"
                                                                               : "DOWNLOAD";
}

ParamVerdict Check_Alert_Window(const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  int64_t hours = 0;
  // Both limits are included: "0" and "87600" (3650 days of 24 hours) pass, "87601" does not.
  if (Parse_Int64(value, &hours) != 0 || hours < 0 || hours > 87600)
    return {kCodeParamBad, nullptr};
  // The number is written out again, so the record holds one form whatever spelling the parser
  // took. The key must be the one kFilterFields lists for the alert window, or the field would
  // find no value.
  values.Put_Derived(kAlertWindowKey, std::to_string(hours).c_str());
  return {};
}

// The comparison is exact, so "True", "1" and an empty text are refused. The text is put as a
// derived value because kFilterFields takes verify_enable from there, unlike the flags it reads as
// plain texts.
ParamVerdict Check_Verify_Enable(const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  if (std::strcmp(value, "true") != 0 && std::strcmp(value, "false") != 0) {
    return {kCodeParamBad, nullptr};
  }
  values.Put_Derived("verify_enable", value);
  return {};
}

// Works like Check_Alert_Window with the range 0 to 100, both ends included: "100" passes and
// "101" is refused.
ParamVerdict Check_Deletion_Guard(const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  int64_t percent = 0;
  if (Parse_Int64(value, &percent) != 0 || percent < 0 || percent > 100)
    return {kCodeParamBad, nullptr};
  values.Put_Derived(kDeletionGuardKey, std::to_string(percent).c_str());
  return {};
}

// Puts no derived value: kFilterFields stores the text of version_keep_days itself, so the text
// must already be in its final form. "30" passes, while "030" is refused because it differs from
// "30", and "0" is below the range.
ParamVerdict Check_Version_Keep_Days(const char* value, ParamValues&) {
  if (value == nullptr) return {};
  int64_t days = 0;
  // Only the plain decimal form is stored, as the views read it.
  if (Parse_Int64(value, &days) != 0 || days < 1 || days > 36500 || std::to_string(days) != value) {
    return {kCodeParamBad, nullptr};
  }
  return {};
}

namespace {

// The option rules, with the need of their flags: a new task names every
// flag, an edit may leave a flag out (the stored value stays).
constexpr std::array<ParamRule, 24> Option_Rule_Table(ParamNeed flag_need) {
  using enum ParamNeed;
  using enum ParamKind;
  using enum ParamTest;
  // Each flag must stand before the rows whose condition names it. reconnection_time depends on
  // two: it is required when mission mode is enabled and reconnection_always_enable is not. A new
  // row needs the array size raised; a size larger than the number of rows would compile and add
  // default rows at the end.
  return {{
      ParamRule{.name = "mission_mode_enable", .need = flag_need, .kind = kBoolText},
      ParamRule{.name = "connection_timeout",
                .need = kRequired,
                .when = {{"mission_mode_enable", kEnabled}}},
      ParamRule{.name = "reconnection_interval",
                .need = kRequired,
                .when = {{"mission_mode_enable", kEnabled}}},
      ParamRule{.name = "reconnection_always_enable",
                .need = kRequired,
                .kind = kBoolText,
                .when = {{"mission_mode_enable", kEnabled}}},
      ParamRule{
          .name = "reconnection_time",
          .need = kRequired,
          .when = {{"mission_mode_enable", kEnabled}, {"reconnection_always_enable", kNotEnabled}}},
      ParamRule{.name = "mission_time_limite_enable", .need = flag_need, .kind = kBoolText},
      ParamRule{.name = "max_transfer_time",
                .need = kRequired,
                .when = {{"mission_time_limite_enable", kEnabled}}},
      ParamRule{.name = "file_included_enable", .need = flag_need, .kind = kBoolText},
      ParamRule{.name = "file_included", .check = Check_File_Included},
      ParamRule{.name = "custom_included", .check = Check_Custom_Included},
      ParamRule{.name = "file_excluded_enable",
                .need = flag_need,
                .kind = kBoolText,
                .check = Check_Not_Both_Filters},
      ParamRule{.name = "file_excluded", .check = Check_File_Excluded},
      ParamRule{.name = "custom_excluded", .check = Check_Custom_Excluded},
      ParamRule{.name = "maximum_size_filter_enable", .need = flag_need, .kind = kBoolText},
      ParamRule{.name = "maximum_size_value",
                .need = kRequired,
                .when = {{"maximum_size_filter_enable", kEnabled}}},
      ParamRule{.name = "maximum_size_unit",
                .need = kRequired,
                .when = {{"maximum_size_filter_enable", kEnabled}}},
      ParamRule{.name = "minimum_size_filter_enable", .need = flag_need, .kind = kBoolText},
      ParamRule{.name = "minimum_size_value",
                .need = kRequired,
                .when = {{"minimum_size_filter_enable", kEnabled}}},
      ParamRule{.name = "minimum_size_unit",
                .need = kRequired,
                .when = {{"minimum_size_filter_enable", kEnabled}}},
      ParamRule{.name = "alert_window_hours", .check = Check_Alert_Window},
      ParamRule{.name = "verify_enable", .check = Check_Verify_Enable},
      ParamRule{.name = kDeletionGuardKey, .check = Check_Deletion_Guard},
      ParamRule{.name = "version_keep_enable", .kind = kBoolText},
      ParamRule{.name = "version_keep_days", .check = Check_Version_Keep_Days},
  }};
}

// Both tables are built at compile time and differ only in the need of the six flag rows that take
// `flag_need`.
constexpr auto kNewTaskOptionRules = Option_Rule_Table(ParamNeed::kRequired);
constexpr auto kEditOptionRules = Option_Rule_Table(ParamNeed::kOptional);

}  // namespace

std::span<const ParamRule> Option_Rules(ParamNeed flag_need) {
  // Any need other than kRequired selects the edit table.
  if (flag_need == ParamNeed::kRequired) return kNewTaskOptionRules;
  return kEditOptionRules;
}

bool Check_Task_Params(const AppRequestAgent& agent, const char* preset,
                       std::initializer_list<std::span<const ParamRule>> tables,
                       ParamValues* values) {
  // Must happen before the walk: kCloudTypeRule asks for cloud_server_type only while kPresetValue
  // is absent. The tables share `values`, so a table that depends on a flag or mode has to come
  // after the one that reads it.
  if (preset != nullptr) values->Set(kPresetValue, preset);
  return Check_Param_Tables(agent, tables, values);
}

const char* Preset_Or_Text(const char* preset, const ParamValues& values, const char* key) {
  // Nothing is copied: the caller gets its own preset pointer back or the one that `values`
  // returned.
  return preset != nullptr ? preset : values.Text(key);
}
