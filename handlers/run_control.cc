#include "handlers/run_control.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/backup_run.h"
#include "engine/dead_run.h"
#include "engine/run_end.h"
#include "engine/run_lock.h"
#include "engine/run_stop.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "handlers/param_rules.h"
#include "platform/admin_launch.h"
#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/response.h"
#include "remote/rclone_remote.h"
#include "store/progress_record.h"
#include "store/task_id.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr ParamRule kTaskIdRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
};

constexpr ParamRule kBackupNowRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
    {.name = "confirm_deletions", .kind = ParamKind::kBoolText},
};

constexpr const char kNoTaskInfo[] = "Configure file error.Task info is NULL.";

// Reads the request's task_id into *id, left empty for a text that is not
// in task-id form (which names no task).  False after the 5303 answer.
bool Requested_Task_Id(AppRequestAgent& agent, std::optional<TaskId>* id) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kTaskIdRules, &values)) return false;
  *id = TaskId::From_Text(values.Text("task_id"));
  return true;
}

// The list view of the task; null (after the 5052 answer) when the task
// cannot be read or its view cannot be built.
ScopedJson List_View_Or_Answer(const char* task_id) {
  ConfSection section;
  ScopedJson view;
  if (SFY_Get_Task_Info(task_id, &section) == 0) {
    view.reset(SFY_Json_From_Task_For_List_Task(section));
  }
  if (!view) Print_Error_With_Message(kCodeOperationFailed, kNoTaskInfo);
  return view;
}

}  // namespace

void SFY_Client_Backup_Now(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kBackupNowRules, &values)) return;
  Backup_Task(values.Text("task_id"), false, values.Enabled("confirm_deletions"));
}

void SFY_Client_Abort(AppRequestAgent& agent) {
  std::optional<TaskId> id;
  if (!Requested_Task_Id(agent, &id)) return;
  if (!id) return Print_Error_With_Message(kCodeOperationFailed, kNoTaskInfo);
  const char* task_id = id->c_str();
  // A dead run ends as a failure first; the abort then finds no run.
  Recover_Dead_Run(task_id);
  ScopedJson view = List_View_Or_Answer(task_id);
  if (!view) return;

  RunIdentity run = Run_Identity_From_View(task_id, view.get());
  // The abort's row comes no earlier than the run's start row.
  run.start_time = Last_Start_Row_Time(task_id);

  const RunStop stop = Stop_Run(*id, StopScope::kAnyRecord);

  int code = stop.change_result == 0 ? 0 : kCodeOperationFailed;
  ScopedSqlite db;
  if (SFY_Sql_Open_Datebase(db.out()) != 0) code = kCodeEventDatabase;
  // A large log's structures are left to their helper: the row goes in now.
  bool structures_left = false;
  if (SFY_Sql_Log_Open_Table(db.get(), &structures_left) != 0) code = kCodeEventDatabase;
  if (structures_left) Spawn_Admin_Command(kStructuresHelperCommand, 0);
  const std::string message = Run_Row_Message(kRowSuspended, run);
  if (code == 0) {
    Print_Plain_Success();
  } else {
    Print_Error_Code(code);
  }
  std::fflush(stdout);
  SFY_Sql_Log_Insert_Data_At(db.get(), run.cloud_server_type.c_str(), task_id,
                             code == 0 ? kLogStatusAbort : kLogStatusFail, run.event.c_str(),
                             kLogTypeBackup, message.c_str(), Run_Row_Stamp(run));
  Clean_Up_Stopped_Run(*id);
}

void SFY_Client_Progress(AppRequestAgent& agent) {
  std::optional<TaskId> id;
  if (!Requested_Task_Id(agent, &id)) return;
  if (!id) return Print_Error_With_Message(kCodeOperationFailed, kNoTaskInfo);
  const char* task_id = id->c_str();
  ScopedJson view = List_View_Or_Answer(task_id);
  if (!view) return;
  if (Json_Text(view.get(), "task_status") != kStatusExecuting) return Print_Plain_Success();
  // A dead run is ended here; its record is gone with it.
  if (Recover_Dead_Run(task_id) == RunCheck::kRecovered) return Print_Plain_Success();
  // The monitor replaces the record atomically; a record that still does not
  // parse (an empty file just created) answers like a missing one.
  ScopedJson record = Read_Progress_Record(task_id);
  if (!record) return Print_Plain_Success();
  Json_Add_Bool(record.get(), "success", true);
  Print_Success_Object(record.get());
}

void SFY_Client_Get_Error(AppRequestAgent& agent) {
  std::optional<TaskId> id;
  if (!Requested_Task_Id(agent, &id)) return;
  // Only a real task id names a log file.
  const std::string path = id ? Transfer_Log_Path(id->str()) : "";
  if (path.empty() || !Probe_File(path.c_str())) {
    return Print_Error_With_Message(kCodeTaskNotFailed,
                                    "Specified task is not existed or not failed.");
  }
  std::string text;
  if (Read_Whole_File(path, &text) != 0) text.clear();
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  if (text.empty())
    return Print_Error_With_Message(kCodeNoErrorLog, "No error log for the specified task.");
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '\0') clean.push_back(c);
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "msg", clean.c_str());
  Print_Success_Object(answer.get());
}
