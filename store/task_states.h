// The words a task record holds for its run state and its schedule, and the
// fixed changes of them.  Every program that writes or compares one of these
// words takes it from here.
#ifndef SFY_STORE_TASK_STATES_H_
#define SFY_STORE_TASK_STATES_H_

// One change of a task record.  A change list is an array of these ended by
// {nullptr, nullptr}; a pair with a null value leaves that key as stored.
struct T_SFY_TASK_SETTING {
  const char* pszKey;
  const char* pszValue;
};

// Task status values (`task_status`).
inline constexpr const char kStatusStandBy[] = "Stand_by";
inline constexpr const char kStatusExecuting[] = "Executing";
inline constexpr const char kStatusFinish[] = "Finish";
inline constexpr const char kStatusError[] = "Error";
inline constexpr const char kStatusAbort[] = "Abort";

// Values of `schedule_task_lock`, which tells whether `next_action` was
// computed for the task's current schedule.
inline constexpr const char kScheduleUncomputed[] =
    "uninitial_next_action_time";  // new or changed task
inline constexpr const char kScheduleComputed[] =
    "initial_next_action_time";                                        // next_action is current
inline constexpr const char kScheduleOnceDone[] = "once_action_done";  // a Once task has run

// The optional key and parameter of a Daily schedule that runs again every N
// hours after its set time until the end of the day, N in this range.
inline constexpr const char kScheduleRepeatKey[] = "schedule_repeat_hours";
inline constexpr int kRepeatHoursMin = 1;
inline constexpr int kRepeatHoursMax = 12;

// The run-state keys of a record: its status and the two process ids.
inline constexpr const char* kRunStateKeys[] = {"task_status", "task_pid", "task_monitor_pid"};

// The run state of a task that is not running and has no run planned, in
// record order: what a new, copied or edited task stores (not ended by the
// end pair; spliced into longer lists).
inline constexpr T_SFY_TASK_SETTING kIdleRunState[] = {
    {"task_pid", "-1"},
    {"task_status", kStatusStandBy},
    {"last_action", "0"},
    {"next_action", "0"},
    {"last_action_type", "BACKUP"},
    {"next_action_type", "BACKUP"},
    {"schedule_task_lock", kScheduleUncomputed},
};

// The fixed change lists of a run (each ended by {nullptr, nullptr}).
inline constexpr T_SFY_TASK_SETTING kRunStartSettings[] = {  // Executing
    {"task_status", kStatusExecuting},
    {nullptr, nullptr}};
inline constexpr T_SFY_TASK_SETTING kWriteErrorSettings[] = {  // Error
    {"task_status", kStatusError},
    {nullptr, nullptr}};
inline constexpr T_SFY_TASK_SETTING kEndingAbortSettings[] = {  // Abort, no processes
    {"task_status", kStatusAbort},
    {"task_pid", "-1"},
    {"task_monitor_pid", "-1"},
    {nullptr, nullptr}};
inline constexpr T_SFY_TASK_SETTING kEndingFinishSettings[] = {  // Finish, no processes
    {"task_status", kStatusFinish},
    {"task_pid", "-1"},
    {"task_monitor_pid", "-1"},
    {nullptr, nullptr}};
inline constexpr T_SFY_TASK_SETTING kEndingErrorSettings[] = {  // Error, no processes
    {"task_status", kStatusError},
    {"task_pid", "-1"},
    {"task_monitor_pid", "-1"},
    {nullptr, nullptr}};
// An abort request ends the run as the time limit does.
inline constexpr const T_SFY_TASK_SETTING* kAbortRequestSettings = kEndingAbortSettings;

#endif  // SFY_STORE_TASK_STATES_H_
