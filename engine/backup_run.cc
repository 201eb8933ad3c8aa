#include "engine/backup_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/backup_check.h"
#include "engine/cloud_probe.h"
#include "engine/dead_run.h"
#include "engine/deletion_guard.h"
#include "engine/pending_outcome.h"
#include "engine/point_in_time_restore.h"
#include "engine/rclone_output.h"
#include "engine/run_end.h"
#include "engine/run_lock.h"
#include "engine/run_record.h"
#include "engine/sync_preview.h"
#include "engine/transfer_command.h"
#include "engine/transfer_monitor.h"
#include "engine/version_layout.h"
#include "engine/version_retention.h"
#include "eventlog/log_database.h"
#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/memory_size.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/timing.h"
#include "remote/crypt_layer.h"
#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"
#include "store/progress_record.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr int kTransferWaitSeconds = 300;
// No byte moved for this long: the monitor looks whether the cloud answers.
constexpr long kProbeQuietMs = 10000;
// The log line of a local path that a link leads out of the shares, after
// "Source" or "Destination" and before the path as the task names it.
constexpr const char kLinkOutOfSharesLine[] =
    " path leads out of the shared folders through a link: ";

// The transfer-log line of a run whose transfer process could not be made.
constexpr const char kNoTransferProcessLine[] = "The transfer process cannot be started.";
constexpr long kSmallDeviceMemoryMb = 2047;

// What a run procedure reads of its variant: the form of its transfer, and
// the one cloud type it runs (nullptr: every type).
struct VariantData {
  TransferForm form;
  const char* only_cloud_server_type;
};
constexpr VariantData kVariants[] = {
    {kGeneralTransferForm, nullptr},           // RunVariant::kGeneral
    {kBaiduCloudTransferForm, "Baidu_Cloud"},  // RunVariant::kBaiduCloud
};
const VariantData& Variant_Data(RunVariant variant) { return kVariants[static_cast<int>(variant)]; }

// Everything the processes of one run share, fixed before the first fork.
struct RunPlan {
  RunVariant variant = RunVariant::kGeneral;  // follow-up runs go through it too
  TransferForm form;
  RunIdentity run;
  TransferSettings settings;
  TransferFiles files;
  std::string transfer_log;
  // The run lock descriptor that the run's processes inherit (-1: none).
  int run_lock_fd = -1;
  // The task asks for the check after a successful backup (verify_enable),
  // and its destination is encrypted (the check is then "cryptcheck").
  bool verify_check = false;
  bool encrypted = false;
  // The owner confirmed this run's deletions: the deletion guard stays out.
  bool confirm_deletions = false;
};

// The change rule of the run's own writes: they apply only while the record
// is still "Executing", that is, still this run's.
TaskChangeRule While_Executing() {
  TaskChangeRule rule;
  rule.only_while_executing = true;
  return rule;
}

// Records a failed start in the report, with its answer; false.
bool Fail_Start(int code, const char* message, RunStartReport* report) {
  report->error_code = code;
  report->error_msg = message;
  report->answer = StartAnswer::kError;
  return false;
}

void Remove_File(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}

void Remove_Rule_Files(const TransferFiles& files) {
  Remove_File(files.filter_rule_file);
  Remove_File(files.include_rule_file);
  Remove_File(files.exclude_rule_file);
}

// Ends a process of the run.  The transfer process ends with a non-zero
// status when it could not run rclone, so that the verdict never takes its
// end for a successful transfer.
[[noreturn]] void End_Process(int status = 0) {
  std::fflush(nullptr);
  _exit(status);
}

// The exit status of a transfer process that could not run rclone.
constexpr int kTransferNotRun = 125;

void Reset_Signals() {
  const int kSignals[] = {SIGCHLD, SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE};
  for (int sig : kSignals) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The run process holds nothing of the request that started it: standard
// input, output and error go to /dev/null, every other inherited descriptor
// but keep_fd (the run lock; -1 for none) is closed, and it leads a session
// of its own, so a web server sees the response complete while the backup
// goes on.
void Detach_From_Request(int keep_fd) {
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
  }
  if (keep_fd > 3) close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
  close_range(keep_fd >= 3 ? static_cast<unsigned>(keep_fd) + 1 : 3, ~0U, 0);
  setsid();
  Reset_Signals();
}

void Block_Child_Signal(bool block) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &child, nullptr);
}

// The ids in a record's schedule_task_list (the tasks that wait for it).
std::vector<std::string> Waiting_Task_Ids(const ConfSection& section) {
  ScopedJson view(SFY_Json_From_Task_For_Backup(section));
  return Json_Text_List(view.get(), "schedule_task_list");
}

// True while the task's record is still "Executing" (this run's).
bool Still_Running(const std::string& task_id) {
  ConfSection section;
  if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0) return false;
  const char* status = section.Find("task_status");
  return status != nullptr && std::strcmp(status, kStatusExecuting) == 0;
}

// The deletion guard of a guarded run: counts what the transfer would delete
// (a listing and a dry run of the very transfer).  True when the run may go
// on; false with *stop_line holding the transfer-log line of the refusal.
bool Guard_Allows_Transfer(const RunPlan& plan, const std::string& local_path,
                           std::string* stop_line) {
  const TransferSettings& settings = plan.settings;
  if (!Deletion_Guard_Applies(settings) || plan.confirm_deletions) return true;
  SyncPreview preview;
  std::string reason;
  if (!Preview_Transfer(settings, local_path, plan.files, plan.form, &preview, &reason)) {
    *stop_line = Guard_Count_Failed_Line(reason);
    return false;
  }
  if (!Guard_Stops(settings.deletion_guard_percent, preview)) return true;
  *stop_line = Guard_Stop_Line(settings.deletion_guard_percent, preview);
  return false;
}

// Transfer process: checks the local side, writes the task keys of the
// transfer, lets the deletion guard count, and becomes rclone.  Never returns.
[[noreturn]] void Run_Transfer_Process(const RunPlan& plan, int write_fd) {
  const TransferSettings& settings = plan.settings;
  // A local side that is missing, or that a link leads out of the shares,
  // ends the run before rclone starts: the monitor's verdict reads the log
  // line and ends the run as failed.
  auto refuse_local_side = [&plan, &settings](const std::string& line) {
    if (Still_Running(settings.task_id)) {
      Write_Run_Row(plan.run, kLogStatusFail, kRowFailedToStart);
      Write_Private_File(plan.transfer_log, line, false);
    }
    End_Process();
  };
  // A task without the address of its service reaches nothing: the run
  // ends before rclone starts, with a line that names what is missing.
  if (!settings.missing_endpoint_key.empty()) {
    refuse_local_side("The task has no endpoint (" + settings.missing_endpoint_key +
                      "): edit the task and enter the address of its service.\n");
  }
  const char* side = settings.upload ? "Source" : "Destination";
  const std::string leading_out = Local_Path_Leading_Out(settings);
  if (!leading_out.empty()) {
    refuse_local_side(std::string(side) + kLinkOutOfSharesLine + leading_out + "\n");
  }
  std::string local_path;
  if (Transfer_Local_Path(settings, &local_path) != 0 || !Probe_File(local_path.c_str())) {
    refuse_local_side(std::string(side) + " path is losed.\n");
  }

  std::vector<std::string> arguments =
      Build_Transfer_Arguments(settings, local_path, plan.files, plan.form);
  const bool point_in_time = !settings.restore_of_task.empty();
  // JD Cloud's dry-run verification cannot compare encrypted objects: an
  // encrypted task is verified by cryptcheck instead (Prepare_Run).
  if (plan.form.verify && settings.cloud_server_type == "JDcloud" && !point_in_time &&
      !plan.encrypted) {
    Write_Command_File(plan.files.command_file, arguments);
  }

  const std::string buffer_size = std::to_string(kMonitorBufferSize);
  const std::string own_pid = std::to_string(getpid());
  const std::string monitor_pid = std::to_string(getppid());
  // A run that keeps versions starts at its stamp, so that the next run's
  // stamp (Next_Version_Stamp) comes after it.
  const std::string now =
      std::to_string(settings.version_stamp > 0 ? static_cast<long long>(settings.version_stamp)
                                                : static_cast<long long>(time(nullptr)));
  const T_SFY_TASK_SETTING keys[] = {
      {"share_memory_buffer_size", buffer_size.c_str()},
      {"task_pid", own_pid.c_str()},
      {"task_monitor_pid", monitor_pid.c_str()},
      {"last_action", now.c_str()},
      {nullptr, nullptr},
  };
  // A run that was aborted or removed before its transfer began starts none
  // (and one whose record cannot be written ends as a failure).
  if (SFY_Change_Task(settings.task_id.c_str(), nullptr, keys, While_Executing()) != 0)
    End_Process(kTransferNotRun);

  // A refused run ends here without a transfer; the monitor's verdict reads
  // the line and ends the run as failed, with its row and alert.  (An abort
  // meanwhile signals this process, and the counting programs end with it.)
  std::string stop_line;
  if (!Guard_Allows_Transfer(plan, local_path, &stop_line)) {
    Ensure_Parent_Dir(plan.transfer_log);
    if (Still_Running(settings.task_id))
      Write_Private_File(plan.transfer_log, stop_line + "\n", false);
    End_Process(kTransferNotRun);
  }

  // Without its log a transfer's errors would be lost: it does not run.
  Ensure_Parent_Dir(plan.transfer_log);
  int log_fd = open(plan.transfer_log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log_fd < 0) End_Process(kTransferNotRun);
  dup2(log_fd, STDERR_FILENO);
  close(log_fd);
  dup2(write_fd, STDOUT_FILENO);
  close(write_fd);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }

  if (point_in_time) {
    std::fflush(nullptr);
    _exit(Run_Point_In_Time_Restore(settings, local_path, STDOUT_FILENO));
  }
  std::vector<char*> argv;
  for (std::string& entry : arguments) argv.push_back(entry.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());

  // rclone could not be started: say so in the transfer log, so that the
  // verdict does not take the empty log for a success.
  const int exec_errno = errno;
  Write_Run_Row(plan.run, kLogStatusFail, kRowFailedToStart);
  Write_Private_File(plan.transfer_log,
                     std::string("rclone cannot be started: ") + std::strerror(exec_errno) + "\n",
                     true);
  End_Process(kTransferNotRun);
}

// Starts a run of every task in the finished task's fresh schedule_task_list.
void Start_Follow_Up_Runs(const RunPlan& plan) {
  ConfSection section;
  if (SFY_Get_Task_Info(plan.settings.task_id.c_str(), &section) != 0) return;
  const std::vector<std::string> ids = Waiting_Task_Ids(section);
  if (ids.empty()) return;

  struct sigaction reaper = {};
  reaper.sa_handler = Kill_Backup_Process_Child;
  sigemptyset(&reaper.sa_mask);
  reaper.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &reaper, nullptr);

  for (const std::string& waiting_id : ids) {
    std::fflush(nullptr);
    pid_t starter = fork();
    if (starter != 0) continue;
    // The follow-up run waits for its own children: the reaper stays here.
    // It holds nothing of this run, its lock least of all.
    signal(SIGCHLD, SIG_DFL);
    if (plan.run_lock_fd >= 0) close(plan.run_lock_fd);
    RunStartReport report;
    Start_Backup_Run(waiting_id.c_str(), true, plan.variant, true, &report);
    Print_Start_Answer(waiting_id.c_str(), report);
    End_Process();
  }
}

// The check after a successful backup (the task's verify_enable): runs it
// and tells its verification word.  A mismatch turns *success false and
// puts rclone's findings into the transfer log.
const char* Check_Backup(const RunPlan& plan, bool* success) {
  std::string local_path;
  if (Transfer_Local_Path(plan.settings, &local_path) != 0) return kVerifyError;
  const std::vector<std::string> arguments = Check_Arguments(
      Build_Transfer_Arguments(plan.settings, local_path, plan.files, plan.form), plan.encrypted);
  std::string output;
  switch (Run_Backup_Check(arguments, Verify_Output_Path(getpid()), &output)) {
    case CheckResult::kOk: return kVerifyOk;
    case CheckResult::kMismatch:
      *success = false;
      Write_Private_File(plan.transfer_log,
                         "The check after the backup found differences:\n" + output, true);
      return kVerifyMismatch;
    case CheckResult::kError: break;
  }
  return kVerifyError;
}

// True when the task's record says "Abort": the owner aborted this run
// (no later run can have started while this monitor holds the run lock).
bool Aborted_By_Owner(const std::string& task_id) {
  ConfSection section;
  if (SFY_Get_Task_Info(task_id.c_str(), &section) != 0) return false;
  const char* status = section.Find("task_status");
  return status != nullptr && std::strcmp(status, kStatusAbort) == 0;
}

// Monitor: follows the transfer, decides the outcome, cleans up, starts the
// waiting tasks and removes the remote.  Leaves one history record for the
// run, whichever way it ended.  Never returns.
[[noreturn]] void Run_Monitor(const RunPlan& plan, pid_t transfer_pid, int read_fd) {
  RunEndFacts facts;
  facts.start_time = static_cast<int64_t>(time(nullptr));
  MonitorSettings monitor;
  monitor.run = plan.run;
  monitor.simultaneous_transfer_quantity = plan.settings.simultaneous_transfer_quantity;
  monitor.mission_time_limite_enable = plan.settings.mission_time_limite_enable;
  monitor.max_transfer_time = plan.settings.max_transfer_time;
  TransferWatch watch;
  std::string local_path;
  if (Transfer_Local_Path(plan.settings, &local_path) == 0) {
    watch.Set_Probe(
        Probe_Arguments(Build_Transfer_Arguments(plan.settings, local_path, plan.files, plan.form),
                        plan.settings.task_id),
        Probe_Output_Path(getpid()), kProbeQuietMs);
  }
  const MonitorEnd end = Follow_Transfer(read_fd, transfer_pid, monitor, &watch);
  close(read_fd);

  const TransferExit exit = Wait_For_Transfer(transfer_pid, kTransferWaitSeconds);
  Block_Child_Signal(false);
  const std::string lost_list = Lost_List_Path(getpid());
  // The verdict of a run that is still the record's own: a run aborted or
  // removed meanwhile has nothing to decide (and no dry run to make).
  const bool decide = end != MonitorEnd::kTimeLimit && end != MonitorEnd::kTakenOver &&
                      Still_Running(plan.settings.task_id);
  const bool check = plan.verify_check && plan.settings.upload;
  bool success = false;
  if (decide) {
    const std::string line = Transfer_Exit_Log_Line(exit);
    if (!line.empty()) Write_Private_File(plan.transfer_log, line + "\n", true);
    VerdictInputs inputs;
    inputs.transfer_exit.known = exit.reaped && !exit.terminated_by_us;
    inputs.transfer_exit.exited = exit.reaped && WIFEXITED(exit.status);
    inputs.transfer_exit.exit_code = inputs.transfer_exit.exited ? WEXITSTATUS(exit.status) : 0;
    inputs.transfer_log = plan.transfer_log;
    if (plan.form.verify) {
      inputs.command_file = plan.files.command_file;
      inputs.lost_list = lost_list;
    } else if (!check) {
      // Without a verification nothing reads them: they go before the verdict.
      Remove_Progress_Record(plan.settings.task_id);
      Remove_Rule_Files(plan.files);
    }
    // JD Cloud's own verification (its dry run) runs when the transfer left
    // no error: its finding is the record's verification too.
    const bool jd_verification = plan.form.verify && plan.run.cloud_server_type == "JDcloud" &&
                                 Is_File_Empty(plan.transfer_log.c_str()) &&
                                 Probe_File(plan.files.command_file.c_str());
    success = Transfer_Succeeded(plan.run, inputs);
    if (jd_verification) facts.verify = success ? kVerifyOk : kVerifyMismatch;
    if (success && check) {
      facts.verify = Check_Backup(plan, &success);
      if (!success) facts.ending = RunEnding::kVerifyMismatch;
    }
  }
  Remove_Progress_Record(plan.settings.task_id);
  Remove_Rule_Files(plan.files);
  Remove_File(lost_list);
  Remove_File(plan.files.command_file);
  // Old versions go while the remote is still defined and the transfer is over.
  if (decide) Prune_After_Run(plan.settings, static_cast<int64_t>(time(nullptr)));
  // The remote goes before the task leaves "Executing", so that it never
  // removes the remote of a run started after this one.
  Remove_Remote(plan.settings.task_id);
  Record_Run_Files(plan.run_lock_fd, {});

  std::string log;
  // A log that cannot be read adds nothing.
  if (Read_Whole_File(plan.transfer_log, &log) != 0) log.clear();
  facts.error_text = watch.error_lines() + log;
  facts.figures = Final_Statistics(watch.tail());
  // Each way a run ends is recorded at exactly one place.
  bool recorded = false;
  bool in_history = false;
  switch (end) {
    case MonitorEnd::kTimeLimit:
      recorded = true;  // recorded as "Abort" when the limit struck
      facts.ending = RunEnding::kTimeLimit;
      in_history = true;
      break;
    case MonitorEnd::kTakenOver:
    case MonitorEnd::kOutputEnded:
    case MonitorEnd::kComplete:
      if (decide) {
        if (success) {
          facts.ending = RunEnding::kSuccess;
        } else if (facts.ending != RunEnding::kVerifyMismatch) {
          facts.ending = RunEnding::kFailure;
        }
        const std::string cause_text =
            success ? "" : Run_Cause_Text(Classify_Run(facts.ending, facts.error_text));
        recorded = Record_Run_End(plan.run, success, cause_text);
        in_history = recorded;
      } else if (Aborted_By_Owner(plan.settings.task_id)) {
        facts.ending = RunEnding::kAborted;
        in_history = true;
      }
      break;
  }
  if (in_history) {
    facts.end_time = static_cast<int64_t>(time(nullptr));
    Write_Run_Record(plan.settings.task_id, facts);
  }
  // The outcome row was written (or kept in the reserve) by now.
  Drop_Pending_Reserve(plan.run.pending_path);
  // A run that was aborted, ended as dead or removed starts no follow-ups.
  if (recorded) Start_Follow_Up_Runs(plan);
  End_Process();
}

// Run process: forks the transfer process and becomes the monitor.
[[noreturn]] void Run_Backup_Process(const RunPlan& plan) {
  Detach_From_Request(plan.run_lock_fd);
  // The monitor learns of the transfer's end from SIGCHLD, kept pending from
  // before the fork so that an early end is not missed.
  Block_Child_Signal(true);
  Record_Run_Files(plan.run_lock_fd,
                   {plan.files.filter_rule_file, plan.files.include_rule_file,
                    plan.files.exclude_rule_file, plan.files.command_file, Lost_List_Path(getpid()),
                    Verify_Output_Path(getpid()), Probe_Output_Path(getpid())});
  int fds[2] = {-1, -1};
  pid_t transfer_pid = -1;
  if (pipe2(fds, O_CLOEXEC) == 0) transfer_pid = fork();
  if (transfer_pid < 0) {
    // No transfer: the run ends here, and the task must not stay "Executing".
    Remove_Rule_Files(plan.files);
    Remove_Remote(plan.settings.task_id);
    if (SFY_Change_Task(plan.settings.task_id.c_str(), nullptr, kEndingErrorSettings,
                        While_Executing()) == 0) {
      Write_Private_File(plan.transfer_log, std::string(kNoTransferProcessLine) + "\n", true);
      Write_Run_Row(plan.run, kLogStatusFail, kRowFailedToStart);
    }
    Drop_Pending_Reserve(plan.run.pending_path);
    End_Process();
  }
  if (transfer_pid == 0) {
    Block_Child_Signal(false);
    close(fds[0]);
    Run_Transfer_Process(plan, fds[1]);
  }
  close(fds[1]);
  Run_Monitor(plan, transfer_pid, fds[0]);
}

// The task as its claim leaves it: "Executing", its backup view read, its
// run lock held (for as long as this holder lives), its previous log gone.
struct ClaimedTask {
  ScopedJson view;
  std::optional<RunLock> run_lock;
  std::string transfer_log;
  int64_t previous_start = 0;  // last_action of the run before (0: none)
};

// Claims the task for a run under the global lock: reads it, ends a dead run
// of it, takes its run lock, removes the previous run's log and marks it
// "Executing".  True when claimed; false with *report telling why (a failure,
// or a run that is going already).
bool Claim_Task(const char* task_id, ClaimedTask* claim, RunStartReport* report) {
  // The id becomes part of file names: only a real task id is used for them.
  const bool valid_id = task_id != nullptr && Is_Valid_Task_Id(task_id);
  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) return Fail_Start(kCodeOperationFailed, "Lock all file error.", report);
  ConfSection section;
  if (!valid_id || SFY_Get_Task_Info(task_id, &section) != 0) {
    return Fail_Start(kCodeOperationFailed, "Configure file error.Task list is NULL.", report);
  }
  claim->view.reset(SFY_Json_From_Task_For_Backup(section));
  claim->previous_start = Parse_Leading_Int64(section.Find("last_action"));
  section = ConfSection();
  if (!claim->view)
    return Fail_Start(kCodeOperationFailed, "Configure file error.Task info is NULL.", report);
  const char* status = nullptr;
  if (Json_Get_String(claim->view.get(), "task_status", &status) != 0) {
    return Fail_Start(kCodeOperationFailed, "Configure file error.Task status is NULL.", report);
  }
  // The run lock tells a live run from a dead one: a task "Executing"
  // whose lock is free has lost its run, which ends here as a failure
  // before the new run starts.  A run that is still finishing (after its
  // record left "Executing") is waited for.
  RunLock& run_lock = claim->run_lock.emplace(task_id);
  if (std::strcmp(status, kStatusExecuting) == 0) {
    if (!run_lock.Try()) {
      report->already_running = true;
      report->answer = StartAnswer::kSuccess;
      return false;
    }
    End_Dead_Run(task_id, run_lock, DeadRunRemote::kRemoveHere);
  } else if (!run_lock.Acquire(Lock_Timeout_Ms())) {
    return Fail_Start(kCodeOperationFailed, "Lock all file error.", report);
  }
  // The previous run's log goes when a new run starts.  A run already going
  // keeps its log: removing it would lose the errors its verdict reads.
  claim->transfer_log = Transfer_Log_Path(task_id);
  Remove_File(claim->transfer_log);
  const int edited = SFY_Edit_Task(task_id, nullptr, kRunStartSettings);
  lock.Release();
  if (edited != 0) {
    report->error_code = kCodeOperationFailed;
    report->error_msg = "the task status cannot be changed";
    // A request gets exactly one answer: the short error form.
    report->answer = StartAnswer::kErrorCode;
    return false;
  }
  return true;
}

// The rule files of a start, listed in the run lock: removed and struck from
// the list when the holder goes, unless released to the run process.
class HeldRuleFiles {
 public:
  HeldRuleFiles() = default;
  HeldRuleFiles(const HeldRuleFiles&) = delete;
  HeldRuleFiles& operator=(const HeldRuleFiles&) = delete;
  ~HeldRuleFiles() {
    if (lock_ == nullptr) return;
    Remove_Rule_Files(files_);
    lock_->Record_Files({});
  }
  // Lists the files in the run lock (before they exist, so that whoever ends
  // a start killed half-way finds them) and holds them.
  void Hold(const TransferFiles& files, RunLock* lock) {
    files_ = files;
    lock_ = lock;
    lock_->Record_Files({files_.filter_rule_file, files_.include_rule_file,
                         files_.exclude_rule_file, files_.command_file});
  }
  void Release() { lock_ = nullptr; }

 private:
  TransferFiles files_;
  RunLock* lock_ = nullptr;
};

// What a prepared start has made, undone when the start fails.
struct StartHolders {
  HeldRuleFiles rule_files;
  DefinedRemote remote;
};

// The transfer-log line of a start that failed with this answer message.
std::string Failed_Start_Log_Line(const char* message) {
  std::string line = std::string("The run could not start: ") + message;
  if (line.back() != '.') line += '.';
  return line;
}

// Ends a start that failed after the task was marked "Executing" (when it is
// still this start's): the task becomes "Error" with `settings`, its
// transfer log says why, and, once the start row is written, the failure row
// and the run's history record follow it, so that every start row has its
// outcome.
void End_Failed_Start(const RunPlan& plan, const T_SFY_TASK_SETTING* settings, const char* message,
                      bool start_row_written) {
  if (SFY_Change_Task(plan.run.task_id.c_str(), nullptr, settings, While_Executing()) != 0) return;
  const std::string line = Failed_Start_Log_Line(message);
  Write_Private_File(plan.transfer_log, line + "\n", true);
  if (start_row_written) {
    Write_Run_Row(plan.run, kLogStatusFail, kRowFailedToStart);
    RunEndFacts facts;
    facts.ending = RunEnding::kFailure;
    facts.end_time = Run_Row_Stamp(plan.run);
    facts.start_time = plan.run.start_time != 0 ? plan.run.start_time : facts.end_time;
    facts.error_text = line;
    Write_Run_Record(plan.run.task_id, facts);
  }
  Drop_Pending_Reserve(plan.run.pending_path);
}

// A start that fails once the start row is written: End_Failed_Start, then
// the answer.  The holders remove the files and the remote afterwards.  False.
bool Fail_Prepared_Start(const RunPlan& plan, int code, const char* message,
                         RunStartReport* report) {
  End_Failed_Start(plan, kWriteErrorSettings, message, true);
  return Fail_Start(code, message, report);
}

// Prepares the claimed task's run: its settings, rule files, start row and
// remote, held in *holders.  True when the run can be forked; false with
// *report telling the failure (the task then "Error").
bool Prepare_Run(const char* task_id, ClaimedTask* claim, RunPlan* plan, StartHolders* holders,
                 RunStartReport* report) {
  const VariantData& variant = Variant_Data(plan->variant);
  TransferSettings settings;
  Read_Transfer_Settings(claim->view.get(), task_id, &settings);
  plan->transfer_log = claim->transfer_log;
  plan->run.task_id = task_id;
  if (variant.only_cloud_server_type != nullptr &&
      settings.cloud_server_type != variant.only_cloud_server_type) {
    // The variant runs tasks of its type only; the task must not stay
    // "Executing", and its log says why.  Nothing is answered.
    End_Failed_Start(*plan, kWriteErrorSettings, "cloud_server_type", false);
    report->error_code = kCodeParamBad;
    report->error_msg = "cloud_server_type";
    return false;
  }
  plan->form = variant.form;
  if (settings.version_keep_enable || !settings.restore_of_task.empty()) {
    settings.version_stamp =
        Next_Version_Stamp(static_cast<int64_t>(time(nullptr)), claim->previous_start);
  }
  plan->settings = Settings_For_Form(settings, variant.form);
  plan->run_lock_fd = claim->run_lock->fd();
  plan->run.cloud_server_type = plan->settings.cloud_server_type;
  plan->run.task_name = Json_Text(claim->view.get(), "task_name");
  plan->run.event = plan->settings.upload ? kLogEventUpload : kLogEventDownload;
  plan->encrypted = Json_Bool(claim->view.get(), kEncryptionEnableKey);
  plan->verify_check =
      Json_Bool(claim->view.get(), "verify_enable") ||
      (plan->encrypted && plan->form.verify && plan->settings.cloud_server_type == "JDcloud" &&
       plan->settings.restore_of_task.empty());

  plan->files = Transfer_File_Names(getpid());
  holders->rule_files.Hold(plan->files, &*claim->run_lock);
  Make_Dirs(Rooted(kTmpDir), 0755);
  Write_Rule_Files(plan->settings, plan->files);
  // The outcome's room is reserved while there is space; the start row's
  // stamp is the least that any later row of the run carries.
  plan->run.pending_path = Reserve_Pending_Outcome(task_id, static_cast<int>(getpid()));
  plan->run.start_time = Wall_Clock_Now();
  Write_Run_Row(plan->run, kLogStatusBackuping, kRowStarted);

  const int transfers = plan->settings.simultaneous_transfer_quantity;
  const int transfer_bound = Physical_Memory_Size() <= kSmallDeviceMemoryMb ? 4 : 16;
  if (transfers < 1 || transfers > transfer_bound) {
    return Fail_Prepared_Start(*plan, kCodeParamBad, "simultaneous_transfer_quantity", report);
  }
  const RemoteFailure remote =
      Define_Held_Task_Remote(task_id, claim->view.get(), &holders->remote);
  if (remote != RemoteFailure::kNone) {
    // Every failure ends with its row, the lock time-out too: the start row
    // must not stand alone.
    const RemoteFailureReport failure = Describe_Remote_Failure(remote);
    return Fail_Prepared_Start(*plan, failure.error_code, failure.error_msg, report);
  }
  return true;
}

// Answers (when asked to) and forks the run process, which takes over the
// holders' files and remote.  A failed fork sets the task to "Error"; the
// holders then remove the files and the remote.
void Fork_Run(const RunPlan& plan, bool answer, StartHolders* holders, RunStartReport* report) {
  if (answer) Print_Success_With_Message(plan.run.task_id.c_str());
  std::fflush(nullptr);
  const pid_t run_pid = fork();
  if (run_pid < 0) {
    // Answered already (request runs); the task must not stay "Executing".
    End_Failed_Start(plan, kEndingErrorSettings, "the run process cannot be started", true);
    report->error_code = kCodeOperationFailed;
    report->error_msg = "the run process cannot be started";
    return;
  }
  if (run_pid == 0) Run_Backup_Process(plan);
  holders->rule_files.Release();
  holders->remote.Release();
  report->started = true;
  report->run_pid = run_pid;
}

}  // namespace

void Finish_Run_End_Detached(const ConfSection& finished_record, int run_lock_fd,
                             bool remove_remote) {
  const std::vector<std::string> ids = Waiting_Task_Ids(finished_record);
  if (ids.empty() && !remove_remote) return;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // Nothing of the caller (its answer, its other locks) stays with it.
    Detach_From_Request(run_lock_fd);
    if (fork() != 0) _exit(0);
    if (remove_remote) Remove_Remote(finished_record.name);
    if (run_lock_fd >= 0) close(run_lock_fd);
    for (const std::string& id : ids) {
      RunStartReport report;
      Start_Backup_Run(id.c_str(), true, RunVariant::kGeneral, false, &report);
    }
    End_Process();
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Kill_Backup_Process_Child(int /*signal_number*/) {
  const int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

void Start_Backup_Run(const char* pszTask_ID, bool bSchedule_Backup, RunVariant variant,
                      bool answer, RunStartReport* report, bool confirm_deletions) {
  RunStartReport ignored;
  if (report == nullptr) report = &ignored;
  *report = RunStartReport();
  // Declared first, so that the run lock outlives the holders below.
  ClaimedTask claim;
  if (!Claim_Task(pszTask_ID, &claim, report)) return;
  RunPlan plan;
  plan.variant = variant;
  plan.confirm_deletions = confirm_deletions;
  StartHolders holders;
  if (!Prepare_Run(pszTask_ID, &claim, &plan, &holders, report)) return;
  Fork_Run(plan, answer && !bSchedule_Backup, &holders, report);
}

void Print_Start_Answer(const char* pszTask_ID, const RunStartReport& report) {
  switch (report.answer) {
    case StartAnswer::kNone: return;
    case StartAnswer::kSuccess: return Print_Success_With_Message(pszTask_ID);
    case StartAnswer::kError:
      return Print_Error_With_Message(report.error_code, report.error_msg.c_str());
    case StartAnswer::kErrorCode: return Print_Error_Code(report.error_code);
  }
}

void Run_Backup_Variant(const char* pszTask_ID, bool bSchedule_Backup, RunVariant variant,
                        bool confirm_deletions) {
  RunStartReport report;
  Start_Backup_Run(pszTask_ID, bSchedule_Backup, variant, true, &report, confirm_deletions);
  Print_Start_Answer(pszTask_ID, report);
  if (report.started) {
    std::fflush(nullptr);
    std::exit(0);
  }
}

void Backup_Task(const char* pszTask_ID, bool bSchedule_Backup, bool confirm_deletions) {
  Run_Backup_Variant(pszTask_ID, bSchedule_Backup, RunVariant::kGeneral, confirm_deletions);
}

int Admin_Start_Run(int argc, char** argv, RunVariant variant, const char* command) {
  if (argc != 1) {
    std::fprintf(stderr, "sfy-admin: usage: %s TASK_ID\n", command);
    return 1;
  }
  RunStartReport report;
  Start_Backup_Run(argv[0], true, variant, false, &report);
  if (report.started || report.already_running) return 0;
  std::fprintf(stderr, "sfy-admin: %s: %s (%d)\n", command,
               report.error_msg.empty() ? "the run was not started" : report.error_msg.c_str(),
               report.error_code);
  return 1;
}

int Admin_Run_Task(int argc, char** argv) {
  return Admin_Start_Run(argc, argv, RunVariant::kGeneral, "run");
}
