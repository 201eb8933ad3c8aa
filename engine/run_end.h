// The end of a backup run: the verdict over the transfer log, the dry-run
// verification of JD Cloud transfers, and the event rows a run writes during
// its whole life.
#ifndef SFY_ENGINE_RUN_END_H_
#define SFY_ENGINE_RUN_END_H_

#include <cstdint>
#include <string>

#include "alerts/alert_message.h"
#include "store/task_files.h"

// Event row messages of a run; each takes the cloud type, then the task name.
inline constexpr const char kRowStarted[] = "[%s] Backup job %s started.";
inline constexpr const char kRowFailedToStart[] = "[%s] %s failed to start backup.";
inline constexpr const char kRowSuspended[] = "[%s] Backup job %s was suspended.";
inline constexpr const char kRowFinished[] = "[%s] Backup job %s finished successfully.";
inline constexpr const char kRowException[] = "[%s] Backup job %s exception occurred.";

// The first line the verification writes before the lost files (ends in a blank).
inline constexpr const char kLostFilesHeading[] = "Please retry again, Some files are losed : ";

// Who a run's rows are about.
struct RunIdentity {
  std::string task_id;
  std::string cloud_server_type;
  std::string task_name;
  std::string event;  // "UPLOAD" or "DOWNLOAD"
  // The stamp of the run's start row (0: unknown): no row of the run is
  // stamped earlier, even when the clock is set back meanwhile.
  int64_t start_time = 0;
  // The run's reserved pending outcome record ("": none); an outcome row that
  // cannot be written is kept there (Keep_Pending_Outcome).
  std::string pending_path;
};

// The stamp of a row of the run: now (Wall_Clock_Now), but never before the
// run's start row (run.start_time).
int64_t Run_Row_Stamp(const RunIdentity& run);

// The stamp of the task's newest start row ("BACKUPING", "BACKUP"); 0 when
// there is none or the event database cannot be read.  For whoever ends a
// run in place of its monitor (a dead run, an abort).
int64_t Last_Start_Row_Time(const std::string& task_id);

// A row message: one of the kRow* formats filled with the cloud type and the
// task name, as long as they make it.
std::string Run_Row_Message(const char* format, const RunIdentity& run);

// Writes the row (status, message from `format`) of the run with type "BACKUP",
// stamped no earlier than run.start_time, then raises the alert that an
// outcome row stands for (a failed start, the time limit, a success, a
// failure; with the transfer log's last lines and `cause_text`, the owner's
// sentence of the run's cause, "" for none).  An outcome row that cannot be
// written is kept as a pending outcome record, written later by the
// scheduler pass.
void Write_Run_Row(const RunIdentity& run, const char* status, const char* format,
                   const std::string& cause_text = "");

// Writes the row as above but raises `event` (a recovered dead run writes
// the failure row and alerts "recovered").
void Write_Run_Row(const RunIdentity& run, const char* status, const char* format, AlertEvent event,
                   const std::string& cause_text = "");

// The transfer log text for a dry run's error output: "" when the output
// names no file that a real run would still copy; otherwise the heading line
// and one line per such file.  rclone 1.50's "<file>: Not copying as
// --dry-run" loses " as --dry-run"; rclone 1.60's "<file>: Skipped copy as
// --dry-run is set (size N)" becomes "<file>: Not copying", so the log reads
// the same whichever rclone ran.  Every line ends with a newline.
std::string Lost_Files_Log_Text(const std::string& dry_run_errors);

// Verifies a JD Cloud transfer: runs the first line of the command file with
// "--dry-run" through the shell (output to /dev/null, error output to the
// lost list), then rewrites the transfer log with Lost_Files_Log_Text of the
// lost list, and Dry_Run_Failure_Log_Line when the dry run did not end with
// status 0.  True when the transfer is not verified: lost files were found,
// or the dry run failed, was killed or could not start.
bool Verify_Transfer_By_Dry_Run(const std::string& command_file, const std::string& lost_list,
                                const std::string& transfer_log);

// The transfer-log line of a verification dry run with this wait status
// ("" when it exited with status 0; -1: it could not be started).  Pure.
std::string Dry_Run_Failure_Log_Line(int status);

// How the transfer process ended, as the verdict reads it.
struct TransferExitStatus {
  bool known = false;   // the monitor reaped it
  bool exited = false;  // it exited (rather than being ended by a signal)
  int exit_code = 0;    // its exit status when it exited
};

// The transfer-log line of a transfer that did not succeed by its exit: ""
// for exit status 0 and for a signal (which has a line of its own); the exit
// status otherwise, or that it is not known.  Pure.
std::string Transfer_Status_Log_Line(const TransferExitStatus& exit);

// What the verdict needs besides the run's identity.
struct VerdictInputs {
  // The transfer process's end; the default (unknown) is no success.
  TransferExitStatus transfer_exit;
  std::string transfer_log;
  std::string command_file;  // empty: no verification (Baidu Cloud variant)
  std::string lost_list;
};

// Decides the outcome of a transfer that the time limit did not end, without
// recording it: success when the transfer process exited with status 0, the
// transfer log is absent or empty (and, for JD Cloud with a command file, the
// verification ran to its end and found no lost file).  A transfer that did
// not exit 0 gets Transfer_Status_Log_Line in an empty log.
bool Transfer_Succeeded(const RunIdentity& run, const VerdictInputs& inputs);

// Records the end of a run while its record still is "Executing" (the run's
// own): sets the task to "Finish" (success) or "Error" with no processes and
// then writes the "SUCCESS" or "FAIL" row.  A run that was aborted, ended as
// dead or whose task was removed meanwhile writes nothing.  The alert of a
// failure carries `cause_text`.  True when recorded.
bool Record_Run_End(const RunIdentity& run, bool success, const std::string& cause_text = "");

// Decides and records the outcome of a transfer that the time limit did not
// end (Transfer_Succeeded, then Record_Run_End): success when the transfer log is absent or empty
// (and, for JD Cloud with a command file, the verification finds no lost file), failure otherwise.
// Writes the "SUCCESS" or "FAIL" row and sets the task to "Finish" or "Error" with no processes.
// True for success.
bool Record_Run_Outcome(const RunIdentity& run, const VerdictInputs& inputs);

#endif  // SFY_ENGINE_RUN_END_H_
