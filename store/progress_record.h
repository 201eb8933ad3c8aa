// The progress record of a running task: one JSON object that the run's
// monitor replaces after every statistics block of rclone and that the
// requests read (the task list, the progress request).  This module names
// its keys and is the only writer, reader and remover of its file
// (Progress_Record_Path).
#ifndef SFY_STORE_PROGRESS_RECORD_H_
#define SFY_STORE_PROGRESS_RECORD_H_

#include <string>

#include "platform/json.h"

// The members of a record: the percentage done (integer), the seconds since
// the start and those left (integers), the total size in kilobytes and the
// speed in kilobytes per second (numbers), the files in transfer (a list),
// and, while the cloud seems out of reach, a notice (text).
inline constexpr const char kProgressPercentage[] = "total_percentage";
inline constexpr const char kProgressElapsedSeconds[] = "elapsed_time_total_second";
inline constexpr const char kProgressEtaSeconds[] = "eta_total_second";
inline constexpr const char kProgressTotalSize[] = "total_size";
inline constexpr const char kProgressSpeed[] = "speed";
inline constexpr const char kProgressFiles[] = "backuping_file";
inline constexpr const char kProgressNotice[] = "notice";

// The members of each file in transfer: its name (text) and, when rclone
// shows it, its percentage done (integer).
inline constexpr const char kProgressFileName[] = "file_name";
inline constexpr const char kProgressFilePercentage[] = "backup_percentage";

// The key names as the pages read them (progress-keys.json): one object
// {"percentage", "elapsed_seconds", "eta_seconds", "total_size", "speed",
// "files", "notice", "file_name", "file_percentage"} of the names above,
// spaced, ending with a line break.
std::string Progress_Keys_Json();

// Replaces the task's record as a whole (temporary file and rename) while
// holding the lock on the record file, so that readers, who take no lock,
// never see half a record.  The record is written even when the lock cannot
// be taken.  0 or negative (-1 for a null record).
[[nodiscard]] int Write_Progress_Record(const std::string& task_id, json_object* record);

// The task's record; an empty holder when there is none, or when its text is
// no JSON object (an empty file just made answers like a missing one).
[[nodiscard]] ScopedJson Read_Progress_Record(const std::string& task_id);

// Removes the task's record (nothing when there is none).
void Remove_Progress_Record(const std::string& task_id);

#endif  // SFY_STORE_PROGRESS_RECORD_H_
