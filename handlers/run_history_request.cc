/*
 * Answers a request for one page of a task's run records as JSON. The parameters are checked
 * first, then the task is looked up, then its records are read; a failure at any of these steps
 * ends the request without a page. The web entry point emits its header and then takes the same
 * path.
 */
#include "handlers/run_history_request.h"

#include <string>
#include <vector>

#include "eventlog/run_history.h"
#include "handlers/param_rules.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/response.h"
#include "store/task_store.h"

namespace {

constexpr int kDefaultLimit = 20;

constexpr ParamRule kHistoryRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
    {.name = "start", .kind = ParamKind::kNonNegativeInteger},
    {.name = "limit", .kind = ParamKind::kNonNegativeInteger},
};

// Falls back when the parameter is missing or does not parse. A given "0" is kept, so limit=0 asks
// for zero records, not 20.
int Number_Or(const ParamValues& values, const char* name, int fallback) {
  int number = 0;
  const char* text = values.Text(name);
  if (text == nullptr || Parse_Int(text, &number) != 0) return fallback;
  return number;
}

json_object* Record_Json(const RunRecord& record) {
  json_object* run = Json_New_Object();
  Json_Add_Int64(run, "start_time", record.start_time);
  Json_Add_Int64(run, "end_time", record.end_time);
  Json_Add_String(run, "outcome", record.outcome.c_str());
  Json_Add_String(run, "cause", record.cause.c_str());
  Json_Add_String(run, "cause_text", record.cause_text.c_str());
  Json_Add_Int64(run, "files_transferred", record.files_transferred);
  Json_Add_Int64(run, "bytes_transferred", record.bytes_transferred);
  Json_Add_Int64(run, "files_deleted", record.files_deleted);
  Json_Add_Int64(run, "errors", record.errors);
  Json_Add_String(run, "verify", record.verify.c_str());
  return run;
}

}  // namespace

void SFY_Client_Run_History(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kHistoryRules, &values)) return;
  const char* task_id = values.Text("task_id");
  ConfSection section;
  // The id's form is tested first, so one such as "../x" never reaches the lookup, which here
  // serves to prove that the task exists.
  if (!Is_Valid_Task_Id(task_id) || SFY_Get_Task_Info(task_id, &section) != 0) {
    return Print_Error_With_Message(kCodeOperationFailed,
                                    "Configure file error.Task info is NULL.");
  }
  int limit = Number_Or(values, "limit", kDefaultLimit);
  // A larger limit is cut without an error: with the cap at 200, limit=500 reads at most 200
  // records.
  if (limit > kRunHistoryMaxPage) limit = kRunHistoryMaxPage;
  std::vector<RunRecord> records;
  int64_t total = 0;
  if (Read_Run_Records(task_id, Number_Or(values, "start", 0), limit, &records, &total) != 0) {
    return Print_Error_With_Message(kCodeOperationFailed, "The run history cannot be read.");
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Int64(answer.get(), "total", total);
  json_object* runs = Json_New_Array();
  for (const RunRecord& record : records) Json_Array_Append_Value(runs, Record_Json(record));
  Json_Add_Value(answer.get(), "runs", runs);
  Print_Success_Object(answer.get());
}

void SFY_Web_Run_History(AppRequestAgent& agent, CgiHeader& header) {
  // Goes out before any check, because error answers are bodies too and need the header ahead of
  // them.
  header.Emit();
  SFY_Client_Run_History(agent);
}
