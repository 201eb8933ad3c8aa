// The transfer of a point-in-time restore task (one made by version_restore):
// instead of one "rclone sync" it lists the backup's current files and its
// kept versions once each, chooses the copy of every chosen file as it was
// at the restore moment, and has rclone copy each version folder's share
// straight into the target ("rclone copy --files-from-raw", one call per
// folder; "copyto" for a file renamed by the conflict rule).
#ifndef SFY_ENGINE_POINT_IN_TIME_RESTORE_H_
#define SFY_ENGINE_POINT_IN_TIME_RESTORE_H_

#include <cstdint>
#include <string>

#include "engine/transfer_command.h"

// The conflict rules of a restore into a folder that already holds a file.
inline constexpr const char kConflictSkip[] = "skip";
inline constexpr const char kConflictOverwrite[] = "overwrite";
inline constexpr const char kConflictRename[] = "rename";

// The moment of a restore in the appliance's local time as the "rename"
// rule writes it: "YYYY-MM-DD HH-MM".
std::string Restore_Moment_Text(int64_t as_of);

// Runs the restore of the task `settings` (restore_of_task set) into the
// physical folder local_target.  rclone's statistics go to progress_fd and
// its messages to standard error (the transfer log), with this program's
// own one-line reasons for a failed listing.  A SIGTERM stops the rclone
// call under way and the rest.  The exit status for the transfer process:
// 0 when every call succeeded.
int Run_Point_In_Time_Restore(const TransferSettings& settings, const std::string& local_target,
                              int progress_fd);

#endif  // SFY_ENGINE_POINT_IN_TIME_RESTORE_H_
