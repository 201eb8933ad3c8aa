// The deletion guard of folder-sync runs: before a run deletes anything in
// its destination it counts what the sync would delete, and a run that would
// delete too large a share of the destination, or empty it from an empty
// source, deletes nothing and fails.
#ifndef SFY_ENGINE_DELETION_GUARD_H_
#define SFY_ENGINE_DELETION_GUARD_H_

#include <string>

#include "engine/sync_preview.h"
#include "engine/transfer_command.h"

// The start of every transfer-log line the guard writes when it stops a run.
inline constexpr const char kGuardStopPrefix[] = "Stopped before deleting ";

// True when a run of these settings is guarded: folder sync on and a guard
// percentage above 0.
bool Deletion_Guard_Applies(const TransferSettings& settings);

// True when the guard of `percent` stops a run with this preview: the
// destination holds files (M > 0) and either the deletions exceed the
// percentage (D × 100 > P × M) or the source holds no file.
bool Guard_Stops(int percent, const SyncPreview& preview);

// The transfer-log line of a stopped run (without line end):
// "Stopped before deleting D of the M files in the destination (more than
// P%). Nothing was deleted."
std::string Guard_Stop_Line(int percent, const SyncPreview& preview);

// The transfer-log line of a run whose deletions could not be counted
// (one line, without line end); `reason` is rclone's message.
std::string Guard_Count_Failed_Line(const std::string& reason);

#endif  // SFY_ENGINE_DELETION_GUARD_H_
