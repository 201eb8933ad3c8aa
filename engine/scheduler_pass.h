// The scheduling agent (porterd): one pass over every task that starts the
// tasks whose scheduled minute has come, and the start of a task by its name
// for crontab lines that name a job.
//
// A task's next run lives in its record: `next_action` (seconds since 1970,
// "0" for none) and `schedule_task_lock`, which tells whether next_action was
// computed for the task's current schedule.
#ifndef SFY_ENGINE_SCHEDULER_PASS_H_
#define SFY_ENGINE_SCHEDULER_PASS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/conf_section.h"
#include "store/task_states.h"

// What one pass does with one task.
struct ScheduleDecision {
  bool write = false;       // write next_action and schedule_task_lock
  std::string next_action;  // decimal seconds, "0" for none
  std::string lock;         // the new schedule_task_lock
  bool start = false;       // start a run (after the write succeeded)
};

// Pure decision for one task record at moment now, from its scheduling view.
// Scheduling off: nothing.  Schedule not yet computed: write the first
// scheduled moment strictly after now (no start).  next_action due (> 0 and
// <= now): start, and write the following moment after now ("0" and
// kScheduleOnceDone for Once).  A schedule that names no real moment, or a
// record whose scheduling view cannot be built, gets next_action "0".
ScheduleDecision Decide_Schedule(const ConfSection& section, int64_t now);

// Outcome of one pass.
struct PassReport {
  std::vector<std::string> started;  // task ids whose runs were started
  std::vector<std::string> errors;   // one line per task that could not be handled
};

// One scheduler pass at moment now.  Under the global lock it reads every
// task and writes each decision (next_action and the lock in one
// SFY_Edit_Task); after releasing it, it starts the due tasks as follow-up
// runs (a task already "Executing" is left alone).  A task whose write failed
// is not started, so no pass can start it twice.  0 when the pass ran
// (report filled); non-zero when the global lock could not be taken.
int Run_Scheduler_Pass(int64_t now, PassReport* report);

// Whether a crontab line naming this task's job may start it at moment now.
// Cron has no year field, so the line of a Once schedule comes round every
// year: false when the record's schedule is Once in another year than now's
// local year; true otherwise, also when the schedule cannot be read.
bool Named_Start_Is_Due(const ConfSection& section, int64_t now);

// Starts the task whose task_name equals name exactly, as a follow-up run,
// when Named_Start_Is_Due at now.  0 when a run was started or the task is
// already running; 1 when no task has the name; 2 when the start failed; 3
// when the task is not due this year.  *message gets a one-line reason for
// every result but 0.
int Start_Task_By_Name(const std::string& name, int64_t now, std::string* message);

// The program: "porterd [--now EPOCH_SECONDS] [JOB_NAME]".  Without a job
// name it records its heartbeat (engine/agent_heartbeat.h), then makes one
// scheduler pass, then the retention of versions, then the alert pass (overdue check and
// sending, at the same moment), with one the start of that task (none,
// silently, when it is not due this year, as for a pass with nothing due).  Failures are
// written one line each on standard error; exit status 0 on success, 1 on a
// failure, 2 on bad usage.
int Porterd_Main(int argc, char** argv);

#endif  // SFY_ENGINE_SCHEDULER_PASS_H_
