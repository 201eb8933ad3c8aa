// Parameter rules shared by the task creation and modification requests:
// service parameters, credentials, source paths, schedule and filter lists.
// Checks record their derived values (sealed keys, JSON lists in plain form)
// with ParamValues::Put_Derived under the task key they are stored as.
#ifndef SFY_HANDLERS_TASK_RULES_H_
#define SFY_HANDLERS_TASK_RULES_H_

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "handlers/param_rules.h"
#include "handlers/service_rules.h"

// The derived name under which an edit records the task's stored
// backup_mode (fixed at creation), which tells the path checks which side of
// the task is local.
inline constexpr const char kStoredModeValue[] = "stored backup_mode";

// Rows that the creation and the edit tables share.
inline constexpr ParamRule kFolderSyncRule = {
    .name = "folder_sync_enable", .need = ParamNeed::kRequired, .kind = ParamKind::kBoolText};
inline constexpr ParamRule kBackupModeRule = {.name = "backup_mode",
                                              .need = ParamNeed::kRequired,
                                              .kind = ParamKind::kOneOf,
                                              .choices = {"NAStoCloud", "CloudtoNAS"}};
// Without a preset the request names one of the plain front end's services.
inline constexpr ParamRule kCloudTypeRule =
    Plain_Type_Rule(ParamRule{.name = "cloud_server_type",
                              .need = ParamNeed::kRequired,
                              .kind = ParamKind::kOneOf,
                              .when = {{kPresetValue, ParamTest::kAbsent}}},
                    nullptr);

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
// the text read is split at "///" (unsplittable: 5302 with its name).  The
// sources of an upload are shared-folder paths: each must be one that
// Resolve_Share_Path maps (its real path inside the shares) and hold no line
// break, else 5302 with the parameter's name.
ParamVerdict Check_Source_Paths(const char* value, ParamValues& values);

// The destination of a download ("CloudtoNAS") is a shared-folder path,
// checked as the sources of an upload are (5302 "destination_path"); an
// absent one and the cloud destination of an upload pass.  Both checks take
// the mode recorded under kStoredModeValue when there is one, else the
// request's backup_mode.
ParamVerdict Check_Destination_Path(const char* value, ParamValues& values);

// Filter list: split at ","; unsplittable gives 5302 "file_included"
// whichever list it is, a piece holding a line break 5302 with the list's
// own name.  Absent texts put nothing; an empty text (a form's empty field)
// is the empty list.
ParamVerdict Check_File_Included(const char* value, ParamValues& values);
ParamVerdict Check_Custom_Included(const char* value, ParamValues& values);
ParamVerdict Check_File_Excluded(const char* value, ParamValues& values);
ParamVerdict Check_Custom_Excluded(const char* value, ParamValues& values);

// 5302 with kBothFiltersEnabledMessage when both enable flags were read and
// both are "true".
ParamVerdict Check_Not_Both_Filters(const char* value, ParamValues& values);

// The optional check-after-backup flag: "true" or "false" (5302
// otherwise), put as the derived value of verify_enable when sent.
ParamVerdict Check_Verify_Enable(const char* value, ParamValues& values);

// The optional alert window: absent is accepted (and nothing is written);
// otherwise a whole number of hours from 0 to 87600, recorded as derived
// value in its plain decimal form.  Anything else is a bad value (5302).
ParamVerdict Check_Alert_Window(const char* value, ParamValues& values);

// The record key and parameter of the deletion guard.
inline constexpr const char kDeletionGuardKey[] = "deletion_guard_percent";

// The optional deletion guard: absent is accepted (and nothing is written);
// otherwise a whole number from 0 to 100, recorded as derived value in its
// plain decimal form.  Anything else is a bad value (5302).
ParamVerdict Check_Deletion_Guard(const char* value, ParamValues& values);

// The optional number of days versions are kept: absent is accepted (and
// nothing is written); otherwise a whole number from 1 to 36500 in plain
// decimal form.  Anything else is a bad value (5302).
ParamVerdict Check_Version_Keep_Days(const char* value, ParamValues& values);

// The schedule rules, applied when `backup_scheduling_enable` was read and is
// enabled: frequency, its keys in order, day list and week list derived, and
// for Daily the optional schedule_repeat_hours (1..12, else 5302 with its
// name), derived in plain decimal form only when sent.
std::span<const ParamRule> Schedule_Rules();

// Check_Param_Tables with the preset cloud type (when given) set under
// kPresetValue before the walk.  False when a rule failed (answer printed).
[[nodiscard]] bool Check_Task_Params(const AppRequestAgent& agent, const char* preset,
                                     std::initializer_list<std::span<const ParamRule>> tables,
                                     ParamValues* values);

// The preset when given, else the text read for `key` (nullptr when unknown).
const char* Preset_Or_Text(const char* preset, const ParamValues& values, const char* key);

// The option rows after the waiting and bandwidth rows: mission, time
// limit, filter lists, size filters, the alert window and the keeping of
// versions (both optional, written only when sent).  `flag_need` is
// the need of the enable flags: kRequired when a task is created, kOptional
// when one is edited; the rows that a flag enables are required either way.
std::span<const ParamRule> Option_Rules(ParamNeed flag_need);

// The sources rows (two reads and the step that derives the path lists).
std::span<const ParamRule> Source_Path_Rules();

// "UPLOAD" for "NAStoCloud", else "DOWNLOAD".
const char* Event_Name_For_Mode(const char* backup_mode);

#endif  // SFY_HANDLERS_TASK_RULES_H_
