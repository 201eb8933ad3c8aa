/*
 * Decides from a sync preview's counts whether a run may delete, and words the log lines for a
 * stopped run and for a failed count.
 */
#include "engine/deletion_guard.h"

bool Deletion_Guard_Applies(const TransferSettings& settings) {
  return settings.folder_sync_enable && settings.deletion_guard_percent > 0;
}

bool Guard_Stops(int percent, const SyncPreview& preview) {
  const long long held = preview.destination_files;
  if (held <= 0) return false;
  const long long deleted = preview.to_delete;
  // Cross-multiplying in long long avoids both rounding and int overflow: 1 of 3 at 33% gives 100
  // > 99 and stops, while 5 of 10 at 50% gives 500 > 500 and passes.
  return deleted * 100 > static_cast<long long>(percent) * held || preview.Source_Files() <= 0;
}

std::string Guard_Stop_Line(int percent, const SyncPreview& preview) {
  return std::string(kGuardStopPrefix) + std::to_string(preview.to_delete) + " of the " +
         std::to_string(preview.destination_files) + " files in the destination (more than " +
         std::to_string(percent) + "%). Nothing was deleted.";
}

std::string Guard_Count_Failed_Line(const std::string& reason) {
  std::string one_line = reason;
  for (char& c : one_line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return "Stopped before deleting anything: the files the run would delete could not be "
         "counted (" +
         one_line + "). Nothing was deleted.";
}
