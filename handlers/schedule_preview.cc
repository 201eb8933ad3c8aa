/*
 * Answers a preview request with the coming run times of a schedule, taken either from a stored
 * task or from the wizard's parameters. Both ways end in the same kind of JSON view, which is
 * turned into a Schedule and handed to the answer builder. One ParamValues collects the results of
 * two rule walks: task_id, count and after come first, and the schedule rows follow only when no
 * task is named. A stored schedule that is off, or a view that makes no Schedule, still gives a
 * success with an empty list of runs.
 */
#include "handlers/schedule_preview.h"

#include <ctime>
#include <string>

#include "handlers/param_rules.h"
#include "handlers/task_rules.h"
#include "platform/error_codes.h"
#include "platform/parse_value.h"
#include "platform/response.h"
#include "platform/timing.h"
#include "store/task_states.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr int kDefaultCount = 3;
constexpr int kMaxCount = 20;

ParamVerdict Check_Count(const char* value, ParamValues&) {
  int count = 0;
  // Null means the parameter was not sent and passes, which leaves the default of 3 to the
  // handler; 0 and 21 are both refused.
  if (value != nullptr && (Parse_Int(value, &count) != 0 || count < 1 || count > kMaxCount))
    return {kCodeParamBad, nullptr};
  return {};
}

ParamVerdict Check_After(const char* value, ParamValues&) {
  int64_t after = 0;
  if (value != nullptr && (Parse_Int64(value, &after) != 0 || after < 0))
    return {kCodeParamBad, nullptr};
  return {};
}

constexpr ParamRule kHeadRules[] = {
    {.name = "task_id"},
    {.name = "count", .check = Check_Count},
    {.name = "after", .check = Check_After},
};

// The scheduling view's members made from the checked parameters; a number
// that is not one is left out, so that the schedule names no moment.
json_object* View_Of_Params(const ParamValues& values) {
  json_object* view = Json_New_Object();
  Json_Add_String(view, "schedule_frequency", values.Text("schedule_frequency"));
  for (const char* key : {"schedule_year", "schedule_month", "schedule_hour", "schedule_minute",
                          kScheduleRepeatKey}) {
    int number = 0;
    const char* text = values.Text(key);
    if (text != nullptr && Parse_Int(text, &number) == 0) Json_Add_Int(view, key, number);
  }
  for (const char* key : {"schedule_day", "schedule_week"}) {
    const char* list = values.Derived(key);
    if (list != nullptr) Json_Add_String(view, key, list);
  }
  return view;
}

}  // namespace

json_object* Schedule_Preview_Json(const Schedule* schedule, int64_t after, int count) {
  json_object* answer = Json_New_Object();
  Json_Add_Bool(answer, "success", true);
  Json_Add_String(answer, "time_zone", Local_Zone_Name().c_str());
  // This offset belongs to `after`, while each run below carries its own, since a clock change may
  // lie between: in Berlin a preview from 28 March 2026 starts at 3600, and its runs of the next
  // afternoon have 7200.
  Json_Add_Int64(answer, "utc_offset", Local_Utc_Offset(after));
  json_object* runs = Json_New_Array();
  if (schedule != nullptr) {
    for (int64_t moment : Next_Schedule_Times(*schedule, after, count)) {
      json_object* run = Json_New_Object();
      Json_Add_Int64(run, "time", moment);
      Json_Add_String(run, "local", Local_Minute_Text(moment).c_str());
      Json_Add_Int64(run, "utc_offset", Local_Utc_Offset(moment));
      Json_Array_Append_Value(runs, run);
    }
  }
  Json_Add_Value(answer, "runs", runs);
  if (schedule != nullptr) {
    Json_Add_String(answer, "crontab", Cron_Fields_Of_Schedule(*schedule).c_str());
  }
  return answer;
}

void SFY_Web_Schedule_Preview(AppRequestAgent& agent, CgiHeader& header) {
  header.Emit();
  ParamValues values;
  if (!Check_Param_Rules(agent, kHeadRules, &values)) return;
  // Both were checked by their rules: a text given is a number in range.
  int count = kDefaultCount;
  if (values.Has("count") && Parse_Int(values.Text("count"), &count) != 0) count = kDefaultCount;
  int64_t after = Clock_Seconds();
  if (values.Has("after") && Parse_Int64(values.Text("after"), &after) != 0)
    after = Clock_Seconds();

  ScopedJson view;
  const char* task_id = values.Text("task_id");
  if (task_id != nullptr) {
    ConfSection section;
    if (!Is_Valid_Task_Id(task_id) || SFY_Get_Task_Info(task_id, &section) != 0) {
      return Print_Error_With_Message(kCodeOperationFailed,
                                      "Configure file error.Task info is NULL.");
    }
    view.reset(SFY_Json_From_Task_For_Scheduling_Backup(section));
    bool enabled = false;
    // A task with scheduling off, or with a flag that cannot be read, loses its view here and so
    // ends with no runs instead of an error.
    if (view && (Json_Get_Bool(view.get(), "backup_scheduling_enable", &enabled) != 0 || !enabled))
      view.reset(nullptr);
  } else {
    // The wizard's schedule, checked by the rules of "add" as if scheduling
    // were on.
    values.Set("backup_scheduling_enable", "true");
    if (!Check_Param_Rules(agent, Schedule_Rules(), &values)) return;
    view.reset(View_Of_Params(values));
  }
  Schedule schedule;
  // The schedule is passed on only when this succeeds; for hour 24 it fails, so null goes in and
  // the answer has neither runs nor a crontab.
  const bool real = view && Schedule_From_View(view.get(), &schedule) == 0;
  ScopedJson answer(Schedule_Preview_Json(real ? &schedule : nullptr, after, count));
  Print_Success_Object(answer.get());
}
