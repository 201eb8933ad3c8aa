/*
 * Predicts a transfer by running rclone twice and comparing what it prints. Preview_Transfer first
 * takes the destination's files from standard output, then reads the dry run's JSON log from
 * standard error, and Combine_Preview turns the two lists of paths into counts. The parsers take
 * plain text and start no program, so recorded output is enough to test them. Both drop paths in
 * the versions folder, so that the two lists speak of the same set of files.
 */
#include "engine/sync_preview.h"

#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "platform/child_program.h"
#include "platform/json.h"
#include "platform/timing.h"
#include "store/task_files.h"

namespace {

// rclone's exit status for a directory that does not exist.
constexpr int kRcloneDirectoryNotFound = 3;

// Matches at the top of the tree only: the same folder name further down is an ordinary path. The
// slash in the prefix keeps out a sibling whose name merely begins the same way.
bool In_Versions_Folder(const std::string& path) {
  const std::string prefix = std::string(kVersionsFolderName) + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Calls `visit` with each line of `text` (without its line end).
template <typename Visit>
void For_Each_Line(const std::string& text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    visit(text.substr(start, end - start));
    // After a last line without a line end this goes one past text.size(), which ends the loop; a
    // final "\n" gives no extra empty line.
    start = end + 1;
  }
}

// The "msg" of the last JSON log line at level "error", or the last
// non-empty line of text when there is none.
std::string Last_Error(const std::string& log) {
  std::string message;
  std::string last_line;
  For_Each_Line(log, [&](const std::string& line) {
    if (line.empty()) return;
    last_line = line;
    ScopedJson entry(Json_Parse_Text(line.c_str()));
    if (entry && json_object_is_type(entry.get(), json_type_object) &&
        Json_Text(entry.get(), "level") == "error") {
      message = Json_Text(entry.get(), "msg");
    }
  });
  return message.empty() ? last_line : message;
}

bool Exited_With(const ProgramOutput& output, int code) {
  // -1 is no wait status, and WEXITSTATUS has a meaning only after a normal exit: death by signal
  // 3 must not pass for exit code 3.
  return output.status != -1 && WIFEXITED(output.status) && WEXITSTATUS(output.status) == code;
}

}  // namespace

DryRunPlan Parse_Dry_Run_Log(const std::string& log) {
  DryRunPlan plan;
  For_Each_Line(log, [&plan](const std::string& line) {
    if (line.empty() || line.front() != '{') return;
    ScopedJson entry(Json_Parse_Text(line.c_str()));
    if (!entry || !json_object_is_type(entry.get(), json_type_object)) return;
    const char* object = Json_Find_Text(entry.get(), "object");
    const char* skipped = Json_Find_Text(entry.get(), "skipped");
    if (object == nullptr || skipped == nullptr || *object == '\0') return;
    if (In_Versions_Folder(object)) return;
    const std::string what = skipped;
    if (what == "copy") plan.copies.emplace_back(object);
    // With versions kept (--backup-dir) a deleted file is moved into the
    // versions folder instead; a replaced one is moved there too, but its
    // new copy comes as "copy" and it stays in the destination.
    if (what == "delete" || what == "move into backup dir") plan.deletions.emplace_back(object);
  });
  return plan;
}

std::vector<std::string> Parse_File_Listing(const std::string& listing) {
  std::vector<std::string> paths;
  For_Each_Line(listing, [&paths](const std::string& line) {
    if (!line.empty() && !In_Versions_Folder(line)) paths.push_back(line);
  });
  return paths;
}

SyncPreview Combine_Preview(const std::vector<std::string>& destination_files,
                            const DryRunPlan& plan) {
  // Sets count a path once even when it is listed or logged twice. With a, b and c held, copies of
  // a and d and a deletion of c, the result is one update, one copy, one deletion and three
  // destination files, so Source_Files gives 3 - 1 + 1 = 3: a, b and d.
  const std::set<std::string> held(destination_files.begin(), destination_files.end());
  SyncPreview preview;
  preview.destination_files = static_cast<int>(held.size());
  for (const std::string& path : std::set<std::string>(plan.copies.begin(), plan.copies.end())) {
    if (held.count(path) != 0) {
      ++preview.to_update;
    } else {
      ++preview.to_copy;
    }
  }
  const std::set<std::string> deletions(plan.deletions.begin(), plan.deletions.end());
  preview.to_delete = static_cast<int>(deletions.size());
  for (const std::string& path : deletions) {
    if (preview.delete_sample.size() == kPreviewSampleSize) break;
    preview.delete_sample.push_back(path);
  }
  return preview;
}

bool Preview_Transfer(const TransferSettings& settings, const std::string& local_path,
                      const TransferFiles& files, const TransferForm& form, SyncPreview* preview,
                      std::string* error, PreviewPatience patience) {
  auto with_patience = [patience](std::vector<std::string> args) {
    if (patience == PreviewPatience::kFailFast)
      args.insert(args.end(), {"--low-level-retries", "1"});
    return args;
  };
  const long deadline_ms =
      patience == PreviewPatience::kFailFast ? Request_Cloud_Deadline_Ms() : -1;
  const ProgramOutput listing = Run_Program_Collecting(
      with_patience(Build_Destination_Listing_Arguments(settings, local_path, files, form)),
      deadline_ms);
  if (listing.timed_out) {
    *error = kPreviewNoAnswerMessage;
    return false;
  }
  // Stays empty when the destination folder does not exist, and each copy then counts as new.
  // Other failures end the preview, since an empty list would make updates look like copies.
  std::vector<std::string> held;
  if (Program_Succeeded(listing)) {
    held = Parse_File_Listing(listing.out);
  } else if (!Exited_With(listing, kRcloneDirectoryNotFound)) {
    *error = Last_Error(listing.err);
    return false;
  }
  const ProgramOutput dry_run = Run_Program_Collecting(
      with_patience(Build_Dry_Run_Arguments(settings, local_path, files, form)), deadline_ms);
  if (dry_run.timed_out) {
    *error = kPreviewNoAnswerMessage;
    return false;
  }
  // No exit code is excused here, unlike for the listing. *preview is written only after both
  // programs succeeded, so it holds no result when false is returned.
  if (!Program_Succeeded(dry_run)) {
    *error = Last_Error(dry_run.err);
    return false;
  }
  *preview = Combine_Preview(held, Parse_Dry_Run_Log(dry_run.err));
  return true;
}
