/*
 * Answers the two requests about kept versions of a backup: listing a folder with its current and
 * kept copies, and creating and starting a restore to a chosen moment. Both check their
 * parameters, then read the backup task through Read_Backup_Task, and stop at the first refusal.
 * The listing defines a temporary remote, runs up to two rclone listings over it and merges them
 * into one answer. The restore does not contact the cloud while it prepares: it builds a new task
 * record from the backup's own, stores it under the global lock and then hands its id to the run.
 */
#include "handlers/version_requests.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browse/remote_listing.h"
#include "engine/backup_run.h"
#include "engine/point_in_time_restore.h"
#include "engine/rclone_call.h"
#include "engine/transfer_command.h"
#include "engine/version_catalog.h"
#include "engine/version_layout.h"
#include "eventlog/log_database.h"
#include "handlers/locked_remote.h"
#include "handlers/param_rules.h"
#include "handlers/task_commit.h"
#include "platform/child_program.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/services.h"
#include "platform/share_path.h"
#include "platform/timing.h"
#include "remote/crypt_layer.h"
#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"
#include "store/task_states.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr const char kNoTaskInfo[] = "Configure file error.Task info is NULL.";
constexpr int kRcloneDirectoryNotFound = 3;

// "path" is optional because an absent path and an empty one both mean the top of the destination.
constexpr ParamRule kListRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
    {.name = "path"},
    {.name = "summary", .kind = ParamKind::kBoolText},
};

// Every key is required, so restoring everything has to be asked for with an explicit "[]" in
// "paths".
constexpr ParamRule kRestoreRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
    {.name = "as_of", .need = ParamNeed::kRequired},
    {.name = "paths", .need = ParamNeed::kRequired},
    {.name = "target_folder", .need = ParamNeed::kRequired},
    {.name = "conflict",
     .need = ParamNeed::kRequired,
     .kind = ParamKind::kOneOf,
     .choices = {kConflictSkip, kConflictOverwrite, kConflictRename}},
};

// A backup task as the version requests read it.
struct BackupTask {
  // The stored record, kept beside the view because a restore copies its keys from here as they
  // were written.
  ConfSection section;
  ScopedJson view;          // backup view
  std::string destination;  // plain destination path ("bucket/folder")
  bool keeps_versions = false;
};

// Reads the backup task; prints the answer and returns false when it is no
// backup task (5302 "task_id") or cannot be read (5052).
bool Read_Backup_Task(const char* task_id, BackupTask* task) {
  if (SFY_Get_Task_Info(task_id, &task->section) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kNoTaskInfo);
    return false;
  }
  task->view.reset(SFY_Json_From_Task_For_Backup(task->section));
  if (!task->view) {
    Print_Error_With_Message(kCodeOperationFailed, kNoTaskInfo);
    return false;
  }
  std::string plain;
  // The direction is tested first, so a restore task, whose mode is "CloudtoNAS", is refused as
  // "task_id" whatever its destination is. An empty destination is refused too, since the paths
  // built later need at least a bucket.
  if (Json_Text(task->view.get(), "backup_mode") != "NAStoCloud" ||
      !Plain_Relative_Path(Json_Text(task->view.get(), "destination_path"), &plain) ||
      plain.empty()) {
    Print_Error_With_Message(kCodeParamBad, "task_id");
    return false;
  }
  task->destination = plain;
  task->keeps_versions = Json_Bool(task->view.get(), kVersionKeepEnableKey);
  return true;
}

// A request's temporary remote for the task's account, defined under the
// rclone configuration lock and asked without it (Define_Unlocked): every
// run start needs that lock, and the cloud may be slow or not answer.
struct RequestRemote {
  DefinedRemote held;
  std::string name = Temporary_Remote_Name();
};

bool Define_Request_Remote(json_object* view, RequestRemote* remote) {
  RemoteAccount account;
  const RemoteFailure opened = Open_Remote_Account(view, &account);
  if (opened != RemoteFailure::kNone) {
    const RemoteFailureReport report = Describe_Remote_Failure(opened);
    Print_Error_With_Message(report.error_code, report.error_msg);
    return false;
  }
  return Define_Unlocked(remote->name, account, &remote->held);
}

// How a listing of the request ended.
enum class ListEnd { kListed, kFailed, kNoAnswer };

// Lists the tree below `root` with lsjson (files only, or without the
// versions folder at its top, when asked); a folder that does not exist
// holds nothing.  The whole tree is listed even where one level is wanted:
// some S3 services leave out of a one-level listing the folders that hold
// only folders.
ListEnd List_Json(const std::string& root, bool files_only, bool hide_versions,
                  std::vector<ListedEntry>* entries) {
  std::vector<std::string> args = {"-R"};
  if (files_only) args.push_back("--files-only");
  if (hide_versions) args.insert(args.end(), {"--filter", Versions_Filter_Rule()});
  args.push_back(root);
  const ProgramOutput listing =
      Run_Program_Collecting(Rclone_Arguments("lsjson", args), Request_Cloud_Deadline_Ms());
  // Tested before the exit status, so that a listing ended by the deadline counts as no answer and
  // not as an ordinary failure; the caller has a different message for each.
  if (listing.timed_out) return ListEnd::kNoAnswer;
  if (listing.status == -1 || !WIFEXITED(listing.status)) return ListEnd::kFailed;
  // This is a normal result: a backup that has replaced or deleted nothing yet has no versions
  // folder, and a folder whose files are all gone from the destination can still have kept copies
  // to show.
  if (WEXITSTATUS(listing.status) == kRcloneDirectoryNotFound) {
    entries->clear();
    return ListEnd::kListed;
  }
  if (WEXITSTATUS(listing.status) != 0) return ListEnd::kFailed;
  // Output that does not parse is a failure even after exit status 0, so a broken listing is never
  // shown as an empty folder.
  std::optional<std::vector<ListedEntry>> parsed = Parse_Rclone_Listing(listing.out);
  if (!parsed) return ListEnd::kFailed;
  *entries = std::move(*parsed);
  return ListEnd::kListed;
}

// "time" is the stamp of the version folder, "mtime" the file's own modification time. A copy
// replaced by the second run therefore carries that run's stamp, not the moment the file was last
// edited.
json_object* Version_Json(const KeptVersion& version) {
  json_object* item = Json_New_Object();
  Json_Add_Int64(item, "time", version.stamp);
  Json_Add_Int64(item, "size", version.size);
  Json_Add_Int64(item, "mtime", version.mtime);
  return item;
}

json_object* Entry_Json(const FolderEntry& entry) {
  json_object* item = Json_New_Object();
  Json_Add_String(item, "name", entry.name.c_str());
  Json_Add_Bool(item, "is_dir", entry.is_dir);
  if (entry.current) {
    json_object* current = Json_New_Object();
    // A folder is given size 0 whatever size the listing reported for it.
    Json_Add_Int64(current, "size", entry.is_dir ? 0 : entry.current->size);
    Json_Add_Int64(current, "mtime", entry.current->mtime);
    Json_Add_Value(item, "current", current);
  } else {
    // An entry without a current copy was deleted from the backup; the explicit null keeps it
    // apart from a current file of size 0.
    Json_Add_Value(item, "current", nullptr);
  }
  json_object* versions = Json_New_Array();
  for (const KeptVersion& version : entry.versions) {
    Json_Array_Append_Value(versions, Version_Json(version));
  }
  Json_Add_Value(item, "versions", versions);
  return item;
}

// The name of the restore task: the backup's name, "restore" and the
// moment; " (2)", " (3)", ... when that is taken.
std::string Restore_Task_Name(const std::string& backup_name, int64_t as_of, int attempt) {
  // For a backup named "Photos", attempt 1 gives "Photos restore " and the moment, and attempt 3
  // gives the same text with " (3)" at the end.
  std::string name = backup_name + " restore " + Restore_Moment_Text(as_of);
  if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
  return name;
}

// The parsed "paths" list in plain form; false for a text that is not a JSON
// list of strings or that names a "." or ".." component.
bool Parse_Restore_Paths(const char* text, std::vector<std::string>* paths) {
  ScopedJson parsed(Json_Parse_Text(text));
  // "{}" is valid JSON but no list, so it is refused; "[]" passes and leaves `paths` empty, which
  // stands for everything.
  if (!parsed || !Json_Is_Array(parsed.get())) return false;
  for (size_t i = 0; i < Json_Array_Size(parsed.get()); ++i) {
    const char* item = Json_String_Value(Json_Array_Get(parsed.get(), i));
    std::string plain;
    // One bad item refuses the whole list, but the items before it are already in `paths`, so the
    // caller must not use the list after false.
    if (item == nullptr || !Plain_Relative_Path(item, &plain)) return false;
    paths->push_back(plain);
  }
  return true;
}

// The keys of the backup's record that the restore task takes as they are:
// its service, the service's keys (Service_Record_Keys of every service),
// its account and transfer limits.
constexpr const char* kTakenServiceKeys[] = {
    "configure_version",
    "cloud_server_type",
};
// The spellings are those of the stored records. A tidied spelling would find nothing, and the
// restore would silently lose that setting, because absent keys are skipped.
constexpr const char* kTakenKeys[] = {
    "access_key",
    "secret_key",
    "encrypted_connection_enable",
    "bandwidth_limite_enable",
    "bandwidth_qouta",
    "simultaneous_transfer_quantity",
    "upload_concurrency",
};

}  // namespace

void SFY_Client_Version_List(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kListRules, &values)) return;
  const char* task_id = values.Text("task_id");
  std::string folder;
  const char* path = values.Text("path");
  // The path is reduced to its plain form before it is joined to the destination, so "a/../b" is
  // refused here and cannot lead out of the backup's folder.
  if (!Plain_Relative_Path(path != nullptr ? path : "", &folder)) {
    return Print_Error_With_Message(kCodeParamBad, "path");
  }
  BackupTask task;
  if (!Read_Backup_Task(task_id, &task)) return;
  RequestRemote remote;
  if (!Define_Request_Remote(task.view.get(), &remote)) return;
  const std::string destination = task.destination;
  const VersionsPlace place = Versions_Place(true, remote.name, task_id, destination);
  // With destination "bkt/dst" and folder "sub" this is the remote's name followed by
  // ":bkt/dst/sub"; for the top, no trailing "/" is added.
  const std::string folder_root =
      remote.name + ":" + destination + (folder.empty() ? "" : "/" + folder);
  std::vector<ListedEntry> listing, kept_listing;
  // The versions folder can turn up in the listing only at the top of a destination that is itself
  // the top, such as a whole bucket. For "bkt/dst" it lies beside the destination, not in it.
  const bool at_versions_top = place.destination_is_top && folder.empty();
  // A summary (the version folders alone) takes the one listing of the
  // versions folder.
  const bool summary = values.Enabled("summary");
  // A summary starts as already listed, so that the next step still lists the versions folder.
  ListEnd end =
      summary ? ListEnd::kListed : List_Json(folder_root, false, at_versions_top, &listing);
  // Skipped when the first listing failed, so that its result is the one answered. The root does
  // not depend on the requested folder: the kept copies of the whole task are read.
  if (end == ListEnd::kListed && place.ok) end = List_Json(place.root, true, false, &kept_listing);
  if (end == ListEnd::kNoAnswer) {
    return Print_Error_With_Message(kCodeListFailed, kBrowseNoAnswerMessage);
  }
  if (end == ListEnd::kFailed) return Print_Error_With_Message(kCodeListFailed, kBrowseListMessage);
  const std::vector<KeptVersion> kept = Kept_Versions(kept_listing);
  const std::string hide = at_versions_top ? kVersionsFolderName : "";
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "path", folder.c_str());
  json_object* entries = Json_New_Array();
  if (!summary) {
    // The listing covers the whole tree below the folder; this call brings it down to the entries
    // of one level and joins the kept copies to them, including those of deleted files.
    for (const FolderEntry& entry : Folder_Entries(folder, listing, kept, hide)) {
      Json_Array_Append_Value(entries, Entry_Json(entry));
    }
  }
  Json_Add_Value(answer.get(), "entries", entries);
  json_object* folders = Json_New_Array();
  // Built from all kept copies, so these totals are the same whichever "path" was asked for.
  for (const VersionFolderSummary& summary : Version_Folder_Summaries(kept)) {
    json_object* item = Json_New_Object();
    Json_Add_Int64(item, "time", summary.stamp);
    Json_Add_Int64(item, "files", summary.files);
    Json_Add_Int64(item, "size", summary.size);
    Json_Array_Append_Value(folders, item);
  }
  Json_Add_Value(answer.get(), "version_folders", folders);
  // The remote goes before the answer, as a browse request's does.
  remote.held.Remove();
  Print_Success_Object(answer.get());
}

void SFY_Client_Version_Restore(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kRestoreRules, &values)) return;
  const char* task_id = values.Text("task_id");
  int64_t as_of = 0;
  // Text that is no number and negative moments are refused; 0 is accepted.
  if (Parse_Int64(values.Text("as_of"), &as_of) != 0 || as_of < 0) {
    return Print_Error_With_Message(kCodeParamBad, "as_of");
  }
  std::vector<std::string> paths;
  if (!Parse_Restore_Paths(values.Text("paths"), &paths)) {
    return Print_Error_With_Message(kCodeParamBad, "paths");
  }
  std::string target;
  const char* target_folder = values.Text("target_folder");
  std::string physical;
  // The plain form comes first, so "/Src/../etc" fails before it is resolved. Resolving then
  // refuses a folder outside the existing shares, such as "/Nowhere". Only its success matters
  // here: the record stores the shared-folder path, not the physical one.
  if (!Plain_Relative_Path(target_folder, &target) || target.empty() ||
      Resolve_Share_Path(("/" + target).c_str(), &physical) != 0) {
    return Print_Error_With_Message(kCodeParamBad, "target_folder");
  }
  target = "/" + target;
  const std::string conflict = values.Text("conflict");
  BackupTask task;
  if (!Read_Backup_Task(task_id, &task)) return;
  // Without kept versions there is no earlier state to go back to, so the task itself is the bad
  // parameter.
  if (!task.keeps_versions) return Print_Error_With_Message(kCodeParamBad, "task_id");

  // Owns the text of each key and value; the store's list made further down holds bare pointers.
  std::vector<std::pair<std::string, std::string>> keys;
  auto put = [&keys](const char* key, std::string value) {
    keys.emplace_back(key, std::move(value));
  };
  auto take = [&](const char* key) {
    // A key the backup's record lacks is left out of the new record and not written as empty. This
    // lets the loop below offer the keys of every service without knowing which one the backup
    // uses.
    const char* value = task.section.Find(key);
    if (value != nullptr) put(key, value);
  };
  for (const char* key : kTakenServiceKeys) take(key);
  for (const ServiceFacts& service : kServices) {
    for (const char* key : Service_Record_Keys(service)) take(key);
  }
  for (const char* key : kTakenKeys) take(key);
  const std::string backup_name = Json_Text(task.view.get(), "task_name");
  const std::string cloud_type = Json_Text(task.view.get(), "cloud_server_type");
  put("create_time", Create_Time_Text());
  put("folder_sync_enable", "true");
  put("backup_mode", "CloudtoNAS");
  // The source is the whole backup destination, for example ["/bkt/dst"]; the chosen paths are
  // stored separately under kRestorePathsKey.
  put("source_folder_path", Json_Plain_String_List({"/" + task.destination}));
  put("source_file_path", "[]");
  put("destination_path", target);
  // The restore is started by this request, so schedule, waiting and time limits are off and none
  // of the backup's are taken over.
  put("backup_scheduling_enable", "false");
  put("waiting_other_task_enable", "false");
  put("mission_mode_enable", "false");
  put("mission_time_limite_enable", "false");
  put("max_transfer_time", "0");
  // The run state starts as idle; copying the backup's would give the new task the status of
  // another task's run.
  for (const T_SFY_TASK_SETTING& pair : kIdleRunState) put(pair.pszKey, pair.pszValue);
  put("schedule_task_list", "[]");
  // The backup's filters are not taken over either, since they could leave out files that were
  // asked for.
  for (const char* flag : {"file_included_enable", "file_excluded_enable",
                           "maximum_size_filter_enable", "minimum_size_filter_enable"}) {
    put(flag, "false");
  }
  for (const char* list :
       {"file_included", "custom_included", "file_excluded", "custom_excluded"}) {
    put(list, "[]");
  }
  // The local files an overwrite replaces are kept, as a backup's are.
  const bool keep_replaced = conflict == kConflictOverwrite;
  put(kVersionKeepEnableKey, keep_replaced ? "true" : "false");
  const char* days = task.section.Find(kVersionKeepDaysKey);
  // The number of days is written even when keeping is off; a backup without one gets the default.
  put(kVersionKeepDaysKey, days != nullptr ? days : std::to_string(kDefaultVersionKeepDays));
  put(kRestoreOfTaskKey, task_id);
  put(kRestoreAsOfKey, std::to_string(as_of));
  put(kRestorePathsKey, Json_Plain_String_List(paths));
  put(kRestoreConflictKey, conflict);
  // An encrypted backup is read through its own crypt settings.
  for (const char* key : {kEncryptionEnableKey, kEncryptionPasswordKey, kEncryptionSaltKey,
                          kEncryptionFilenamesKey}) {
    const char* value = task.section.Find(key);
    if (value != nullptr) put(key, value);
  }

  // One id serves all name attempts, as only the name can clash and change.
  const std::string new_id = New_Task_Id();
  std::string name;
  int added = -1;
  {
    // The lock covers the name attempts and the store call and ends with this block, before the
    // event row and the run, which goes on after its answer. If the lock is not obtained, nothing
    // is stored and no event row is written.
    ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
    if (!lock.ok()) return Print_Error_With_Message(kCodeOperationFailed, "Lock all file error.");
    // Only a taken name leads to another attempt; success or any other error leaves the loop. If
    // all 50 names are taken, the last error stays in `added` and is answered as a failure.
    for (int attempt = 1; attempt <= 50 && added != 0; ++attempt) {
      name = Restore_Task_Name(backup_name, as_of, attempt);
      std::vector<std::pair<std::string, std::string>> all = {{"task_name", name}};
      all.insert(all.end(), keys.begin(), keys.end());
      std::vector<T_SFY_TASK_SETTING> list;
      // These pointers refer into `all`, which lives for one attempt, so the list must be used
      // before the iteration ends.
      for (const auto& [key, value] : all) list.push_back({key.c_str(), value.c_str()});
      list.push_back({nullptr, nullptr});
      added = SFY_Add_Task(new_id.c_str(), name.c_str(), list.data());
      if (added != -kCodeNameTaken) break;
    }
  }
  // Uses the last name tried, so the row shows the numbered name when the plain one was taken.
  const std::string row = "[" + cloud_type + "] " + name + " was created.";
  if (added != 0) {
    SFY_Sql_Insert_Event_Row(cloud_type.c_str(), new_id.c_str(), kLogStatusFail, "DOWNLOAD",
                             kLogTypeBackup, row.c_str());
    // A full store has its own code; every other error, a name still taken included, is answered
    // as a failed operation.
    return Print_Error_With_Message(added == kStoreFull ? kCodeStoreFull : kCodeOperationFailed,
                                    "Add task error.");
  }
  // Written before the run starts, so that the creation is on record however the run ends.
  SFY_Sql_Insert_Event_Row(cloud_type.c_str(), new_id.c_str(), kLogStatusSuccess, "DOWNLOAD",
                           kLogTypeBackup, row.c_str());
  // The run answers { "success": true, "msg": NEW_TASK_ID } and goes on.
  Backup_Task(new_id.c_str(), false);
}
