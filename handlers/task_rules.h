// Parameter rules shared by the task creation and modification requests:
// service parameters, credentials, source paths, schedule and filter lists.
// Checks record their derived values (sealed keys, JSON lists in plain form)
// with ParamValues::Put_Derived under the task key they are stored as.
#ifndef SFY_HANDLERS_TASK_RULES_H_
#define SFY_HANDLERS_TASK_RULES_H_

#include <span>
#include <string>
#include <vector>

#include "handlers/param_rules.h"

// The name under which handlers set the preset cloud type before a walk
// (only when a preset is given), so that rules can test it.
inline constexpr const char kPresetValue[] = "preset";

inline constexpr const char kBothFiltersEnabledMessage[] =
    "File included and excluded enabled at the same time.";

// Seals the parameter's text with the credential sealing key and puts the
// sealed text as derived value under the parameter's name (passed through
// the rule's message-less verdict: 5302 with the parameter name on failure,
// also for a key that holds a line break).
ParamVerdict Check_Seal_Access_Key(const char* value, ParamValues& values);
ParamVerdict Check_Seal_Secret_Key(const char* value, ParamValues& values);

// Source paths after `source_folder_path` and (only when that is absent)
// `source_file_path` have been read: both absent 5303 "source_folder_path";
// folder sync enabled needs the folder path (one-element list); otherwise
// the text read is split at "///" (unsplittable: 5302 with its name).
ParamVerdict Check_Source_Paths(const char* value, ParamValues& values);

// Filter list: split at ","; unsplittable gives 5302 "file_included"
// whichever list it is.  Absent texts put nothing; an empty text (a form's
// empty field) is the empty list.
ParamVerdict Check_File_Included(const char* value, ParamValues& values);
ParamVerdict Check_Custom_Included(const char* value, ParamValues& values);
ParamVerdict Check_File_Excluded(const char* value, ParamValues& values);
ParamVerdict Check_Custom_Excluded(const char* value, ParamValues& values);

// 5302 with kBothFiltersEnabledMessage when both enable flags were read and
// both are "true".
ParamVerdict Check_Not_Both_Filters(const char* value, ParamValues& values);

// The optional alert window: absent is accepted (and nothing is written);
// otherwise a whole number of hours from 0 to 87600, recorded as derived
// value in its plain decimal form.  Anything else is a bad value (5302).
ParamVerdict Check_Alert_Window(const char* value, ParamValues& values);

// The schedule rules, applied when `backup_scheduling_enable` was read and is
// enabled: frequency, its keys in order, day list and week list derived.
std::span<const ParamRule> Schedule_Rules();

// The sources rows (two reads and the step that derives the path lists).
std::span<const ParamRule> Source_Path_Rules();

// "UPLOAD" for "NAStoCloud", else "DOWNLOAD".
const char* Event_Name_For_Mode(const char* backup_mode);

#endif  // SFY_HANDLERS_TASK_RULES_H_
