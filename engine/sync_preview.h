// What a run of a task would do, found by rclone without changing anything:
// a listing of the destination and a dry run of the very transfer the run
// makes (same remote, filters and options), read into counts and paths.
#ifndef SFY_ENGINE_SYNC_PREVIEW_H_
#define SFY_ENGINE_SYNC_PREVIEW_H_

#include <string>
#include <vector>

#include "engine/transfer_command.h"

// At most this many paths stand in a preview's sample.
inline constexpr size_t kPreviewSampleSize = 100;

// The files a dry run names, each path relative to its side's top, in the
// order rclone wrote them.
struct DryRunPlan {
  std::vector<std::string> copies;     // copied to the destination (new or replacing)
  std::vector<std::string> deletions;  // deleted from the destination
};

// Reads rclone's JSON log of a dry run (one object a line): a line whose
// "skipped" is "copy" names a copy, "delete" or "move into backup dir" (a
// deletion that keeps a version) a deletion, by its "object".
// Lines that are not such objects (other messages, directory removals,
// text) are passed over, and so is every path below the versions folder.
DryRunPlan Parse_Dry_Run_Log(const std::string& log);

// The paths of an "lsf" listing, one a line (empty lines and paths below
// the versions folder left out).
std::vector<std::string> Parse_File_Listing(const std::string& listing);

// What a run would do to the destination.
struct SyncPreview {
  int to_copy = 0;                         // files the destination does not hold yet
  int to_update = 0;                       // files it holds that would be replaced
  int to_delete = 0;                       // files it holds that would be deleted
  int destination_files = 0;               // files it holds (within the task's filters)
  std::vector<std::string> delete_sample;  // the first kPreviewSampleSize deletions, sorted
  // The files the source holds (within the filters).
  int Source_Files() const { return destination_files - to_delete + to_copy; }
};

// Combines the destination's listing and the dry run: a copy of a path the
// destination holds is an update, of any other path a copy.
SyncPreview Combine_Preview(const std::vector<std::string>& destination_files,
                            const DryRunPlan& plan);

// How hard the preview tries a service that does not answer.
enum class PreviewPatience {
  kAsTheRun,  // rclone's own retries, as the transfer would try
  kFailFast,  // "--low-level-retries 1", each call killed at Request_Cloud_Deadline_Ms:
              // a request answers within moments, also when the cloud never answers
};

// The error of a preview whose cloud did not answer within the deadline.
inline constexpr const char kPreviewNoAnswerMessage[] = "the cloud did not answer in time";

// Runs the listing and the dry run of the transfer (the remote must be
// defined and the rule files written) and fills *preview.  True on success;
// false with *error holding rclone's last error message (or
// kPreviewNoAnswerMessage when a call was killed at its deadline).  A destination that
// does not exist yet counts as empty.  Retries change no count, only how
// soon an unreachable service is given up.
bool Preview_Transfer(const TransferSettings& settings, const std::string& local_path,
                      const TransferFiles& files, const TransferForm& form, SyncPreview* preview,
                      std::string* error, PreviewPatience patience = PreviewPatience::kAsTheRun);

#endif  // SFY_ENGINE_SYNC_PREVIEW_H_
