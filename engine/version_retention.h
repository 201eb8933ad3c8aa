// Retention of versions: the version folders of a task older than its
// version_keep_days go, at the end of each of its runs and at each porterd
// pass.  Nothing but whole version folders is ever removed here.
#ifndef SFY_ENGINE_VERSION_RETENTION_H_
#define SFY_ENGINE_VERSION_RETENTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/transfer_command.h"

// The task's number of days (kDefaultVersionKeepDays when not named).
int Version_Keep_Days(const TransferSettings& settings);

// The version folder names (stamps) below versions_root, as rclone lists
// them; a folder that does not exist yet holds none.  0, or rclone's exit
// status (negative: killed at Retention_Cloud_Deadline_Ms, or not run) when
// the listing failed.
int List_Version_Folders(const std::string& versions_root, std::vector<std::string>* names);

// Removes ("rclone purge") the version folders below versions_root that
// are older than keep_days at `now`, each rclone call killed at
// Retention_Cloud_Deadline_Ms.  The number removed, or -1 when the folders
// cannot be listed or one cannot be removed (the others still go, except
// after a call that timed out: they then wait for the next pass, so a cloud
// that does not answer holds the run lock for at most two deadlines).
int Prune_Version_Folders(const std::string& versions_root, int64_t now, int keep_days);

// The retention of one finished run of the task (its remote still
// defined, the transfer over): prunes its versions when it keeps them.
void Prune_After_Run(const TransferSettings& settings, int64_t now);

// The retention step of a porterd pass: for every task that keeps versions
// and is not running (its run lock is taken without waiting, and held
// meanwhile), defines its remote, prunes its versions and removes the remote
// again.  One line per task that failed goes to *errors.
void Run_Version_Retention_Pass(int64_t now, std::vector<std::string>* errors);

#endif  // SFY_ENGINE_VERSION_RETENTION_H_
