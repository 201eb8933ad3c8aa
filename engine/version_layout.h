// Where a task keeps the versions of the files its runs replace or delete,
// and how their folders are named.  Every place is an rclone path (a remote
// path "NAME:bucket/..." or a local absolute path), so that the code that
// keeps, lists, prunes and restores versions works the same on any kind of
// destination.
#ifndef SFY_ENGINE_VERSION_LAYOUT_H_
#define SFY_ENGINE_VERSION_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/task_files.h"  // kVersionsFolderName

// Retention when a task keeps versions without naming a number of days.
inline constexpr int kDefaultVersionKeepDays = 30;

// The record keys of versions and of the restore tasks made from them.
inline constexpr const char kVersionKeepEnableKey[] = "version_keep_enable";
inline constexpr const char kVersionKeepDaysKey[] = "version_keep_days";
inline constexpr const char kRestoreOfTaskKey[] = "restore_of_task";
inline constexpr const char kRestoreAsOfKey[] = "restore_as_of";
inline constexpr const char kRestorePathsKey[] = "restore_paths";
inline constexpr const char kRestoreConflictKey[] = "restore_conflict";

// The name of a run's version folder: its start time in UTC as
// "YYYYMMDDTHHMMSSZ".  Pure.
std::string Version_Stamp_Text(int64_t epoch_seconds);

// Reads a version folder name back (exactly the form above, a real date and
// time).  True and *epoch_seconds; false for any other name.  Pure.
bool Parse_Version_Stamp(const std::string& text, int64_t* epoch_seconds);

// The stamp of a run that starts at `now` after a run that started at
// `previous_start` (0: none): `now`, or one second after the previous start
// when the clock has not passed it, so that two runs never share a folder.
int64_t Next_Version_Stamp(int64_t now, int64_t previous_start);

// Where a task's versions go, for the destination of one direction.
struct VersionsPlace {
  bool ok = false;                  // false: the destination names no bucket / share
  std::string root;                 // VERSIONS: the task's own folder, as an rclone path
  bool destination_is_top = false;  // the destination is the whole bucket / shared folder
};

// For a backup (upload): VERSIONS is "REMOTE:BUCKET/.skyferry-versions/TASK"
// with BUCKET the first component of destination_path.  For a restore: the
// real path of "/.skyferry-versions/TASK" in the shared folder that holds
// destination_path (a share path); not ok when a link leads it out of the
// shares (Resolve_Share_Path).
VersionsPlace Versions_Place(bool upload, const std::string& remote_name,
                             const std::string& task_id, const std::string& destination_path);

// The components of a slash-separated path, empty ones left out.  Pure.
std::vector<std::string> Path_Components(const std::string& path);

// The names among `folder_names` (as "rclone lsf --dirs-only" prints them,
// with or without the closing "/") that are version folders older than
// keep_days days at `now`: their stamp lies before now - keep_days * 86400.
// Names that are not stamps are never chosen.  Pure.
std::vector<std::string> Expired_Version_Folders(const std::vector<std::string>& folder_names,
                                                 int64_t now, int keep_days);

#endif  // SFY_ENGINE_VERSION_LAYOUT_H_
