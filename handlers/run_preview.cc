/*
 * Answers what a transfer would do without making it. The request passes a row of gates
 * (parameter, idle task, local folder, account, rule files, remote), and the first that fails ends
 * it with an error answer. Behind them a dry run against a temporary remote fills the counts,
 * which go out as one JSON object. The rule files and the remote are held by local objects of the
 * request function, so each return also undoes what was set up by then.
 */
#include "handlers/run_preview.h"

#include <unistd.h>

#include <string>

#include "engine/dead_run.h"
#include "engine/sync_preview.h"
#include "engine/transfer_command.h"
#include "handlers/locked_remote.h"
#include "handlers/param_rules.h"
#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "remote/rclone_remote.h"
#include "store/task_states.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr ParamRule kPreviewRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
};

// The rule files of one preview, removed on every path.
class PreviewRuleFiles {
 public:
  // The process id goes into the file names, which keeps previews of different processes from
  // overwriting or removing each other's rules.
  PreviewRuleFiles() : files_(Transfer_File_Names(static_cast<int>(getpid()))) {}
  ~PreviewRuleFiles() {
    for (const std::string* path :
         {&files_.filter_rule_file, &files_.include_rule_file, &files_.exclude_rule_file}) {
      // The result is ignored on purpose: after a write that stopped early some of these files may
      // not exist.
      unlink(path->c_str());
    }
  }
  // A copy would unlink the same files a second time, and the first unlink could come while the
  // other object still needs them.
  PreviewRuleFiles(const PreviewRuleFiles&) = delete;
  PreviewRuleFiles& operator=(const PreviewRuleFiles&) = delete;
  const TransferFiles& files() const { return files_; }

 private:
  TransferFiles files_;
};

// The task's backup view, or null after the 5052 answer (no such task, or
// a task whose run is going).
ScopedJson Idle_Task_View(const char* task_id) {
  ConfSection section;
  ScopedJson view;
  // The id is checked before the store sees it, so a value such as "../x" ends in the same 5052
  // answer as an unknown task.
  if (Is_Valid_Task_Id(task_id) && SFY_Get_Task_Info(task_id, &section) == 0) {
    view.reset(SFY_Json_From_Task_For_Backup(section));
  }
  if (!view) {
    Print_Error_With_Message(kCodeOperationFailed, "Configure file error.Task info is NULL.");
    return view;
  }
  // A dead run is ended here; a live one keeps its task to itself.
  if (Json_Text(view.get(), "task_status") == kStatusExecuting &&
      Recover_Dead_Run(task_id) != RunCheck::kRecovered) {
    Print_Error_With_Message(kCodeOperationFailed, "The task is running.");
    view.reset();
  }
  // After a recovery this is still the view read before it, so its task_status is the old one.
  return view;
}

void Print_Preview(const SyncPreview& preview) {
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Int(answer.get(), "to_copy", preview.to_copy);
  Json_Add_Int(answer.get(), "to_update", preview.to_update);
  Json_Add_Int(answer.get(), "to_delete", preview.to_delete);
  Json_Add_Int(answer.get(), "destination_files", preview.destination_files);
  json_object* sample = Json_New_Array();
  for (const std::string& path : preview.delete_sample) {
    Json_Array_Append_String(sample, path.c_str());
  }
  Json_Add_Value(answer.get(), "delete_sample", sample);
  Print_Success_Object(answer.get());
}

}  // namespace

void SFY_Client_Preview(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kPreviewRules, &values)) return;
  const char* task_id = values.Text("task_id");
  ScopedJson view = Idle_Task_View(task_id);
  if (!view) return;

  // The transfer of backup_now, with the temporary remote in place of the
  // task's own (which belongs to the task's runs).
  const std::string remote = Temporary_Remote_Name();
  TransferSettings settings;
  // The settings name the remote before it exists; Define_Unlocked below has to get the same name.
  Read_Transfer_Settings(view.get(), remote.c_str(), &settings);
  std::string local_path;
  if (Transfer_Local_Path(settings, &local_path) != 0 || !Probe_File(local_path.c_str())) {
    Print_Error_With_Message(kCodeOperationFailed, settings.upload
                                                       ? "The source folder cannot be found."
                                                       : "The destination folder cannot be found.");
    return;
  }
  RemoteAccount account;
  const RemoteFailure opened = Open_Remote_Account(view.get(), &account);
  if (opened != RemoteFailure::kNone) {
    const RemoteFailureReport failure = Describe_Remote_Failure(opened);
    Print_Error_With_Message(failure.error_code, failure.error_msg);
    return;
  }
  Make_Dirs(Rooted(kTmpDir), 0755);
  // Declared ahead of the writing, so that a write failing halfway still has its files removed.
  PreviewRuleFiles rules;
  if (Write_Rule_Files(settings, rules.files()) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, "The filter rules cannot be written.");
    return;
  }
  // Has to live until the dry run is over. Declared after the rule files, it is released before
  // them.
  DefinedRemote held;
  if (!Define_Unlocked(remote, account, &held)) return;
  SyncPreview preview;
  std::string error;
  if (!Preview_Transfer(settings, local_path, rules.files(), kGeneralTransferForm, &preview, &error,
                        PreviewPatience::kFailFast)) {
    const std::string message = "rclone could not make the preview: " + error;
    Print_Error_With_Message(kCodeOperationFailed, message.c_str());
    return;
  }
  Print_Preview(preview);
}
