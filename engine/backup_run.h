// One backup run of a task from its start to its recorded end.  The starting
// process checks the task, marks it "Executing", writes the rule files,
// defines the task's rclone remote, answers and forks.  The run process
// leaves the request behind (its standard descriptors go to /dev/null, it
// gets a session of its own), forks the transfer process that becomes
// "rclone sync", and monitors it: progress record, time limit, verdict,
// removal of its temporary files, follow-up runs of the waiting tasks, and
// removal of the remote.
#ifndef SFY_ENGINE_BACKUP_RUN_H_
#define SFY_ENGINE_BACKUP_RUN_H_

#include <sys/types.h>

#include <string>

#include "platform/conf_section.h"

// The two run procedures: the general one, and the Baidu Cloud variant
// (folder sync always on, "--fast-list", no verification, follow-ups run
// through the variant too).
enum class RunVariant { kGeneral, kBaiduCloud };

// What a request that started a run is still to be told.
enum class StartAnswer {
  kNone,       // nothing (answered before the fork, or a start that answers nobody)
  kSuccess,    // the success envelope with the task id as msg
  kError,      // the error envelope of error_code and error_msg
  kErrorCode,  // the short error form of error_code alone
};

// What became of a start, for the caller of Start_Backup_Run.
struct RunStartReport {
  bool started = false;          // the run process was forked (run_pid)
  bool already_running = false;  // the task was "Executing": nothing started
  int error_code = 0;            // the error of a failed start (0: none)
  std::string error_msg;
  pid_t run_pid = -1;
  StartAnswer answer = StartAnswer::kNone;
};

// Starts a run of the task in three steps: claims it (global lock, check,
// "Executing"), prepares the run (settings, rule files, start row, remote,
// undone by their holders on failure) and forks.  Returns only in the
// starting process, with *report telling whether the run goes on and what
// the request is still to be told (Print_Start_Answer); the run's own
// processes end with exit status 0 and never return.  With `answer` and
// bSchedule_Backup false the success envelope is printed (and flushed) right
// before the fork.  A task that cannot be marked "Executing" is answered with
// the short error form 5052.  A start that fails after the task was marked
// "Executing" sets the task to "Error", so that no task stays "Executing"
// without a run.  The parallel-transfer bound is 4 on devices with at most
// 2047 MB of memory, 16 otherwise.  With confirm_deletions the run skips the
// task's deletion guard (this run only).
void Start_Backup_Run(const char* pszTask_ID, bool bSchedule_Backup, RunVariant variant,
                      bool answer, RunStartReport* report, bool confirm_deletions = false);

// Prints report.answer as a request expects it (nothing for kNone).
void Print_Start_Answer(const char* pszTask_ID, const RunStartReport& report);

// Start_Backup_Run of the variant with answers, then Print_Start_Answer;
// when the run goes on, the starting process ends with exit status 0 (ending
// the CGI request).
// Returns only when the run does not go on.
void Run_Backup_Variant(const char* pszTask_ID, bool bSchedule_Backup, RunVariant variant,
                        bool confirm_deletions = false);

// The whole run as a request or a follow-up starts it: Run_Backup_Variant
// of the general run (confirm_deletions: this run skips the deletion guard).
void Backup_Task(const char* pszTask_ID, bool bSchedule_Backup, bool confirm_deletions = false);

// Finishes the end of a run from a detached process (its standard
// descriptors on /dev/null, every descriptor but run_lock_fd closed) and
// returns at once: when remove_remote is set, the task's remote is removed
// while the process still holds the run lock (run_lock_fd, inherited), so
// that no new run of the task defines its remote meanwhile; then the lock
// is let go and a run of every task in the record's schedule_task_list is
// started, as after a failed run.
void Finish_Run_End_Detached(const ConfSection& finished_record, int run_lock_fd,
                             bool remove_remote);

// SIGCHLD handler of a monitor that starts follow-up runs: reaps every ended
// child at once (waitpid with WNOHANG while it returns a process), keeping errno.
void Kill_Backup_Process_Child(int signal_number);

// sfy-admin's run commands (argv: the arguments after `command`): starts a
// run of the variant as a follow-up run does, without an answer, and returns
// once it has been started.  0 when started (or already running); 1 with one
// line on standard error otherwise.
int Admin_Start_Run(int argc, char** argv, RunVariant variant, const char* command);

// sfy-admin "run TASK_ID": Admin_Start_Run of the general run.
int Admin_Run_Task(int argc, char** argv);

#endif  // SFY_ENGINE_BACKUP_RUN_H_
