#include "engine/run_end.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "alerts/alert_events.h"
#include "engine/pending_outcome.h"
#include "engine/rclone_output.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "platform/timing.h"
#include "store/task_store.h"

namespace {

constexpr const char kNotCopyingNotice[] = ": Not copying as --dry-run";
constexpr const char kSkippedCopyNotice[] = ": Skipped copy as --dry-run";
constexpr const char kNotCopying[] = ": Not copying";

// rclone 1.50's notice loses its tail: from 12 characters before the last
// character that belongs to " as --dry-run" to the end of the line.
std::string Cut_Not_Copying_Line(const std::string& line) {
  // find_last_of matches any single character of the set, so for a line that ends in the notice it
  // finds the final n. In "x: Not copying as --dry-run" that is index 26, and 26 - 12 = 14 cuts
  // right after "copying".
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

int64_t Run_Row_Stamp(const RunIdentity& run) {
  const int64_t now = Wall_Clock_Now();
  return now < run.start_time ? run.start_time : now;
}

int64_t Last_Start_Row_Time(const std::string& task_id) {
  ScopedSqlite db;
  int64_t time = 0;
  if (SFY_Sql_Open_Datebase(db.out()) != 0) return 0;
  if (SFY_Sql_Last_Row_Time(db.get(), task_id.c_str(), kLogStatusBackuping, kLogTypeBackup,
                            &time) != 0) {
    return 0;
  }
  return time;
}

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

// Writes the run's "BACKUP" row, stamped now but never before the run's
// start.  An outcome row that cannot be written is kept as a pending record;
// another row that cannot be written is lost: the run goes on.
void Insert_Run_Row(const RunIdentity& run, const char* status, const char* format, bool outcome) {
  const std::string message = Run_Row_Message(format, run);
  const int64_t stamp = Run_Row_Stamp(run);
  const EventRowStep step =
      SFY_Sql_Insert_Event_Row_At(run.cloud_server_type.c_str(), run.task_id.c_str(), status,
                                  run.event.c_str(), kLogTypeBackup, message.c_str(), stamp);
  if (!outcome || step == EventRowStep::kDone) return;
  PendingOutcome pending;
  pending.cloud_server_type = run.cloud_server_type;
  pending.task_id = run.task_id;
  pending.status = status;
  pending.event = run.event;
  pending.message = message;
  pending.stamp = stamp;
  Keep_Pending_Outcome(run.pending_path, pending);
}

}  // namespace

void Write_Run_Row(const RunIdentity& run, const char* status, const char* format, AlertEvent event,
                   const std::string& cause_text) {
  Insert_Run_Row(run, status, format, true);
  Raise_Run_Alert(event, {run.task_id, run.cloud_server_type, run.task_name, cause_text},
                  Transfer_Log_Path(run.task_id));
}

void Write_Run_Row(const RunIdentity& run, const char* status, const char* format,
                   const std::string& cause_text) {
  for (const RowAlert& row : kRowAlerts) {
    if (row.format == format) return Write_Run_Row(run, status, format, row.event, cause_text);
  }
  Insert_Run_Row(run, status, format, false);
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
    // The heading appears only with the first lost file, so an empty result means that no lost
    // file was named; Verify_Transfer_By_Dry_Run relies on this.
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
  const int status =
      Run_Shell_Command(command + " --dry-run >/dev/null 2>" + Shell_Word(lost_list));
  std::string errors;
  // A lost list that cannot be read lists nothing.
  if (Read_Whole_File(lost_list, &errors) != 0) errors.clear();
  std::string text = Lost_Files_Log_Text(errors);
  // A dry run that did not end by itself with status 0 verified nothing.
  const std::string unverified = Dry_Run_Failure_Log_Line(status);
  if (!unverified.empty()) text += unverified + "\n";
  Write_Private_File(transfer_log, text, false);
  return !text.empty();
}

std::string Dry_Run_Failure_Log_Line(int status) {
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string how;
  if (status == -1) {
    how = "could not be started";
  } else if (WIFSIGNALED(status)) {
    how = "was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) > 128) {
    // The shell reports a program killed by a signal as 128 + the signal.
    how = "was ended by signal " + std::to_string(WEXITSTATUS(status) - 128);
  } else {
    how = "ended with exit status " + std::to_string(WEXITSTATUS(status));
  }
  return "The verification of the transfer " + how + ": the files were not verified.";
}

std::string Transfer_Status_Log_Line(const TransferExitStatus& exit) {
  if (!exit.known) return "The transfer's exit status could not be learned.";
  if (exit.exited && exit.exit_code == 0) return "";
  if (exit.exited) return "rclone ended with exit status " + std::to_string(exit.exit_code) + ".";
  return "";  // ended by a signal: the monitor's own line says so
}

bool Transfer_Succeeded(const RunIdentity& run, const VerdictInputs& inputs) {
  if (!inputs.transfer_exit.known || !inputs.transfer_exit.exited ||
      inputs.transfer_exit.exit_code != 0) {
    // Whatever the log holds: an unknown or failed exit is no success, and
    // the log says why when rclone could write nothing.
    const std::string line = Transfer_Status_Log_Line(inputs.transfer_exit);
    if (!line.empty() && Is_File_Empty(inputs.transfer_log.c_str())) {
      Write_Private_File(inputs.transfer_log, line + "\n", true);
    }
    return false;
  }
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
  // Whether the end was recorded is not passed on; the caller gets the verdict even for a run
  // aborted meanwhile.
  Record_Run_End(run, success);
  return success;
}
