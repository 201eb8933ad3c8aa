#include "engine/run_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "alerts/alert_events.h"
#include "engine/rclone_output.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "store/task_store.h"

namespace {

constexpr const char kNotCopyingNotice[] = ": Not copying as --dry-run";
constexpr const char kSkippedCopyNotice[] = ": Skipped copy as --dry-run";
constexpr const char kNotCopying[] = ": Not copying";

// rclone 1.50's notice loses its tail: from 12 characters before the last
// character that belongs to " as --dry-run" to the end of the line.
std::string Cut_Not_Copying_Line(const std::string& line) {
  size_t last = line.find_last_of(" as--dryun");
  if (last == std::string::npos) return line;
  size_t cut = last >= 12 ? last - 12 : 0;
  return line.substr(0, cut);
}

// The alert that each outcome row of a run stands for.
struct RowAlert {
  const char* format;
  AlertEvent event;
};
constexpr RowAlert kRowAlerts[] = {
    {kRowFailedToStart, AlertEvent::kNotStarted},
    {kRowSuspended, AlertEvent::kTimeLimit},
    {kRowFinished, AlertEvent::kSucceeded},
    {kRowException, AlertEvent::kFailed},
};

// The first line of a file, without its line end; "" when unreadable.
std::string First_Line(const std::string& path) {
  std::string content;
  if (Read_Whole_File(path, &content) != 0) return "";
  size_t end = content.find('\n');
  return end == std::string::npos ? content : content.substr(0, end);
}

}  // namespace

std::string Run_Row_Message(const char* format, const RunIdentity& run) {
  std::string message;
  // The formats are this program's constants; the values are plain arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  Print_String_From_Format(&message, format, run.cloud_server_type.c_str(), run.task_name.c_str());
#pragma GCC diagnostic pop
  return message;
}

namespace {

// Writes the run's "BACKUP" row.  A row that cannot be written is lost
// silently: the run goes on.
void Insert_Run_Row(const RunIdentity& run, const char* status, const char* format) {
  const std::string message = Run_Row_Message(format, run);
  SFY_Sql_Insert_Event_Row(run.cloud_server_type.c_str(), run.task_id.c_str(), status,
                           run.event.c_str(), kLogTypeBackup, message.c_str());
}

}  // namespace

void Write_Run_Row(const RunIdentity& run, const char* status, const char* format, AlertEvent event,
                   const std::string& cause_text) {
  Insert_Run_Row(run, status, format);
  Raise_Run_Alert(event, {run.task_id, run.cloud_server_type, run.task_name, cause_text},
                  Transfer_Log_Path(run.task_id));
}

void Write_Run_Row(const RunIdentity& run, const char* status, const char* format,
                   const std::string& cause_text) {
  for (const RowAlert& row : kRowAlerts) {
    if (row.format == format) return Write_Run_Row(run, status, format, row.event, cause_text);
  }
  Insert_Run_Row(run, status, format);
}

std::string Lost_Files_Log_Text(const std::string& dry_run_errors) {
  std::string text;
  size_t start = 0;
  while (start < dry_run_errors.size()) {
    size_t end = dry_run_errors.find('\n', start);
    if (end == std::string::npos) end = dry_run_errors.size();
    std::string line = dry_run_errors.substr(start, end - start);
    start = end + 1;
    std::string lost;
    size_t skipped = line.find(kSkippedCopyNotice);
    if (line.find(kNotCopyingNotice) != std::string::npos) {
      lost = Cut_Not_Copying_Line(line);
    } else if (skipped != std::string::npos) {
      lost = line.substr(0, skipped) + kNotCopying;
    } else {
      continue;
    }
    if (text.empty()) text = std::string(kLostFilesHeading) + "\n";
    text += lost + "\n";
  }
  return text;
}

bool Verify_Transfer_By_Dry_Run(const std::string& command_file, const std::string& lost_list,
                                const std::string& transfer_log) {
  std::string command = First_Line(command_file);
  Ensure_Parent_Dir(lost_list);
  // The command line's entries are shell words already; the lost list is
  // passed as one literal word too.
  Run_Shell_Command(command + " --dry-run >/dev/null 2>" + Shell_Word(lost_list));
  std::string errors;
  Read_Whole_File(lost_list, &errors);
  std::string text = Lost_Files_Log_Text(errors);
  Write_Private_File(transfer_log, text, false);
  return !text.empty();
}

bool Transfer_Succeeded(const RunIdentity& run, const VerdictInputs& inputs) {
  bool success = Is_File_Empty(inputs.transfer_log.c_str());
  if (success && run.cloud_server_type == "JDcloud" && !inputs.command_file.empty() &&
      Probe_File(inputs.command_file.c_str())) {
    success =
        !Verify_Transfer_By_Dry_Run(inputs.command_file, inputs.lost_list, inputs.transfer_log);
  }
  return success;
}

bool Record_Run_End(const RunIdentity& run, bool success, const std::string& cause_text) {
  TaskChangeRule rule;
  rule.only_while_executing = true;
  if (success) {
    if (SFY_Change_Task(run.task_id.c_str(), nullptr, kEndingFinishSettings, rule) != 0)
      return false;
    Write_Run_Row(run, kLogStatusSuccess, kRowFinished);
  } else {
    if (SFY_Change_Task(run.task_id.c_str(), nullptr, kEndingErrorSettings, rule) != 0)
      return false;
    Write_Run_Row(run, kLogStatusFail, kRowException, cause_text);
  }
  return true;
}

bool Record_Run_Outcome(const RunIdentity& run, const VerdictInputs& inputs) {
  const bool success = Transfer_Succeeded(run, inputs);
  Record_Run_End(run, success);
  return success;
}
