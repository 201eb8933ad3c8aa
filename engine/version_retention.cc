#include "engine/version_retention.h"

#include <sys/wait.h>

#include <cstring>

#include "engine/rclone_call.h"
#include "engine/run_lock.h"
#include "engine/version_layout.h"
#include "platform/child_program.h"
#include "platform/json.h"
#include "platform/timing.h"
#include "remote/defined_remote.h"
#include "store/task_states.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

// rclone's exit status for a folder that does not exist.
constexpr int kRcloneDirectoryNotFound = 3;

// Runs one rclone call of the retention, killed at the retention deadline:
// the call runs while the task's run lock is held.  rclone's exit status,
// kTimedOut when it was killed at the deadline, or -1 when it could not run
// or died of a signal.
constexpr int kTimedOut = -2;
int Run_Retention_Call(const std::vector<std::string>& argv, std::string* out) {
  const ProgramOutput output = Run_Program_Collecting(argv, Retention_Cloud_Deadline_Ms());
  if (out != nullptr) *out = output.out;
  if (output.timed_out) return kTimedOut;
  if (output.status == -1 || !WIFEXITED(output.status)) return -1;
  return WEXITSTATUS(output.status);
}

}  // namespace

int Version_Keep_Days(const TransferSettings& settings) {
  return settings.version_keep_days > 0 ? settings.version_keep_days : kDefaultVersionKeepDays;
}

int List_Version_Folders(const std::string& versions_root, std::vector<std::string>* names) {
  // The whole tree is listed and its first level kept: some S3 services
  // leave out of a one-level listing the folders that hold only folders.
  std::string out;
  const int status =
      Run_Retention_Call(Rclone_Arguments("lsf", {"-R", "--dirs-only", versions_root}), &out);
  names->clear();
  if (status == kRcloneDirectoryNotFound) return 0;
  if (status != 0) return status;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    const size_t slash = line.find('/');
    if (!line.empty() && (slash == std::string::npos || slash + 1 == line.size())) {
      names->push_back(line);
    }
  }
  return 0;
}

int Prune_Version_Folders(const std::string& versions_root, int64_t now, int keep_days) {
  std::vector<std::string> names;
  if (List_Version_Folders(versions_root, &names) != 0) return -1;
  int removed = 0;
  bool failed = false;
  for (const std::string& stamp : Expired_Version_Folders(names, now, keep_days)) {
    const int status =
        Run_Retention_Call(Rclone_Arguments("purge", {versions_root + "/" + stamp}), nullptr);
    if (status == 0) {
      ++removed;
      continue;
    }
    failed = true;
    // A cloud that does not answer is not asked again in this pass.
    if (status == kTimedOut) break;
  }
  return failed ? -1 : removed;
}

void Prune_After_Run(const TransferSettings& settings, int64_t now) {
  if (!settings.version_keep_enable) return;
  const VersionsPlace place = Versions_Place(settings.upload, settings.task_id, settings.task_id,
                                             settings.destination_path);
  if (place.ok) Prune_Version_Folders(place.root, now, Version_Keep_Days(settings));
}

void Run_Version_Retention_Pass(int64_t now, std::vector<std::string>* errors) {
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
    ScopedJson view(SFY_Json_From_Task_For_Backup(section));
    if (!view) continue;
    TransferSettings settings;
    Read_Transfer_Settings(view.get(), id.c_str(), &settings);
    if (!settings.version_keep_enable) continue;
    // A running task is left alone; the end of its run prunes instead.
    RunLock lock(id);
    if (!lock.Try()) continue;
    section = ConfSection();
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
    const char* status = section.Find("task_status");
    if (status != nullptr && std::strcmp(status, kStatusExecuting) == 0) continue;
    const VersionsPlace place = Versions_Place(settings.upload, id, id, settings.destination_path);
    if (!place.ok) continue;
    DefinedRemote remote;
    if (Define_Held_Task_Remote(id.c_str(), view.get(), &remote) != RemoteFailure::kNone) {
      if (errors != nullptr) errors->push_back("task " + id + ": versions: remote not defined");
      continue;
    }
    if (Prune_Version_Folders(place.root, now, Version_Keep_Days(settings)) < 0 &&
        errors != nullptr) {
      errors->push_back("task " + id + ": versions: old version folders not all removed");
    }
  }
}
