#include "engine/point_in_time_restore.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

#include "engine/rclone_call.h"
#include "engine/version_catalog.h"
#include "engine/version_layout.h"
#include "platform/file_utils.h"
#include "platform/paths.h"

namespace {

constexpr int kRcloneDirectoryNotFound = 3;

volatile sig_atomic_t g_running_child = 0;
volatile sig_atomic_t g_stopped = 0;

// Passes a stop on to the rclone call under way and ends the rest.
void On_Stop(int) {
  g_stopped = 1;
  const pid_t child = static_cast<pid_t>(g_running_child);
  if (child > 0) kill(child, SIGTERM);
}

void Say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

// Lists `root` recursively (files only; without the versions folder at its
// top when asked, as no run copies it).  True with *files; a folder that
// does not exist holds none.
bool List_Files(const std::string& root, bool without_versions, std::vector<ListedEntry>* files) {
  std::vector<std::string> args = {"-R", "--files-only"};
  if (without_versions) args.insert(args.end(), {"--filter", Versions_Filter_Rule()});
  args.push_back(root);
  std::string out;
  const int status = Run_Rclone_Capture(Rclone_Arguments("lsjson", args), &out);
  if (status == kRcloneDirectoryNotFound) {
    files->clear();
    return true;
  }
  if (status != 0) return false;
  std::optional<std::vector<ListedEntry>> parsed = Parse_Rclone_Listing(out);
  if (!parsed) return false;
  *files = std::move(*parsed);
  return true;
}

// The options every copy of the restore shares.
std::vector<std::string> Copy_Options(const TransferSettings& s) {
  std::vector<std::string> options = {"-P", "--stats", "1s"};
  if (!s.encrypted_connection_enable) options.push_back("--no-check-certificate=true");
  if (s.bandwidth_limite_enable && s.bandwidth_qouta > 0) {
    options.insert(options.end(), {"--bwlimit", std::to_string(s.bandwidth_qouta)});
  }
  if (s.simultaneous_transfer_quantity > 0) {
    options.push_back("--transfers=" + std::to_string(s.simultaneous_transfer_quantity));
  }
  options.insert(options.end(), {"--user-agent", kTransferUserAgent});
  return options;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string Restore_Moment_Text(int64_t as_of) {
  const time_t t = static_cast<time_t>(as_of);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[32];
  if (strftime(text, sizeof text, "%Y-%m-%d %H-%M", &local) == 0) return "";
  return text;
}

int Run_Point_In_Time_Restore(const TransferSettings& s, const std::string& local_target,
                              int progress_fd) {
  struct sigaction stop = {};
  stop.sa_handler = On_Stop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);

  const std::string source_path =
      s.source_folder_path.empty() ? std::string() : s.source_folder_path.front();
  std::string plain_source;
  if (!Plain_Relative_Path(source_path, &plain_source) || plain_source.empty()) {
    Say("The backup's destination cannot be read.");
    return 1;
  }
  const std::string current_root = s.task_id + ":" + plain_source;
  const VersionsPlace versions = Versions_Place(true, s.task_id, s.restore_of_task, source_path);
  std::vector<ListedEntry> current, kept;
  if (!List_Files(current_root, true, &current) ||
      (versions.ok && !List_Files(versions.root, false, &kept))) {
    Say("The backup's files cannot be listed.");
    return 1;
  }
  const std::vector<RestoreChoice> choices =
      Choose_Restore_Copies(current, Kept_Versions(kept), s.restore_as_of, s.restore_paths);

  // Which copies go where: per version folder ("" the current files) the
  // paths that keep their names, and the renamed ones one by one.
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::pair<RestoreChoice, std::string>> renamed;
  std::vector<std::string> replaced;  // local files an overwrite replaces
  const std::string moment = Restore_Moment_Text(s.restore_as_of);
  for (const RestoreChoice& choice : choices) {
    if (choice.path.find_first_of("\r\n") != std::string::npos) continue;
    const bool taken = Exists(local_target + "/" + choice.path);
    if (taken && s.restore_conflict == kConflictSkip) continue;
    if (taken && s.restore_conflict == kConflictRename) {
      renamed.emplace_back(choice, Restored_Copy_Name(choice.path, moment));
      continue;
    }
    if (taken) replaced.push_back(choice.path);
    groups[choice.stamp_text].push_back(choice.path);
  }

  std::vector<std::string> options = Copy_Options(s);
  if (s.restore_conflict == kConflictSkip) options.push_back("--ignore-existing");
  // The listed files are looked up one by one instead of by a walk of the
  // folder: some S3 services leave out of a one-level listing the folders
  // that hold only folders, where a walk would miss them.
  std::vector<std::string> copy_options = options;
  copy_options.push_back("--no-traverse");
  // Local files that an overwrite replaces are kept in the target's own
  // versions folder when the restore task keeps versions: each is moved
  // there (by rclone) before its restored copy comes.
  const std::string backup_dir = Version_Backup_Dir(s);

  int result = 0;
  if (!backup_dir.empty()) {
    for (const std::string& path : replaced) {
      if (g_stopped) break;
      const int status = Run_Rclone_Call(
          Rclone_Arguments("moveto", {local_target + "/" + path, backup_dir + "/" + path}), -1,
          STDERR_FILENO, &g_running_child);
      if (status != 0 && result == 0) result = status < 0 ? 1 : status;
    }
    // A file that could not be kept is not replaced.
    if (result != 0) return result;
  }
  const std::string list_file = Rooted(kTmpDir) + "/sfy_restore_list_" + std::to_string(getpid());
  Make_Dirs(Rooted(kTmpDir), 0755);
  for (const auto& [stamp, paths] : groups) {
    if (g_stopped) break;
    std::string list;
    for (const std::string& path : paths) list += path + "\n";
    if (Write_Private_File(list_file, list, false) != 0) {
      Say("The list of files to restore cannot be written.");
      result = 1;
      break;
    }
    const std::string from = stamp.empty() ? current_root : versions.root + "/" + stamp;
    std::vector<std::string> args = {"--files-from-raw", list_file, from, local_target};
    args.insert(args.end(), copy_options.begin(), copy_options.end());
    const int status = Run_Rclone_Call(Rclone_Arguments("copy", args), progress_fd, STDERR_FILENO,
                                       &g_running_child);
    if (status != 0 && result == 0) result = status < 0 ? 1 : status;
  }
  unlink(list_file.c_str());
  for (const auto& [choice, name] : renamed) {
    if (g_stopped) break;
    const std::string from =
        (choice.stamp_text.empty() ? current_root : versions.root + "/" + choice.stamp_text) + "/" +
        choice.path;
    std::vector<std::string> args = {from, local_target + "/" + name};
    args.insert(args.end(), options.begin(), options.end());
    const int status = Run_Rclone_Call(Rclone_Arguments("copyto", args), progress_fd, STDERR_FILENO,
                                       &g_running_child);
    if (status != 0 && result == 0) result = status < 0 ? 1 : status;
  }
  if (g_stopped && result == 0) result = 128 + SIGTERM;
  return result;
}
