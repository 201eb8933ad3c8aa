// The run history: one record per ended run of a task, kept in a SQLite file
// of its own beside the event log.  Each run's end writes its record once;
// requests and the metrics only read.  Values reach SQL only as bound
// parameters.
#ifndef SFY_EVENTLOG_RUN_HISTORY_H_
#define SFY_EVENTLOG_RUN_HISTORY_H_

#include <cstdint>
#include <string>
#include <vector>

// The history file (appliance layout; callers map it with Rooted()).
inline constexpr const char kRunHistoryPath[] =
    "/usr/local/Modbay/skyFerry/database/sky_ferry_run_history.db";

// Records kept per task: the newest this many (at least the last 1000 runs
// are always there; older ones go as new ones come).
inline constexpr int kRunHistoryKeptPerTask = 2000;

// The largest page a reader asks for at once.
inline constexpr int kRunHistoryMaxPage = 200;

// Outcome words of a record (the task status the run ended with).
inline constexpr const char kRunOutcomeFinish[] = "Finish";
inline constexpr const char kRunOutcomeError[] = "Error";
inline constexpr const char kRunOutcomeAbort[] = "Abort";

// Verification words of a record.
inline constexpr const char kVerifyNone[] = "none";
inline constexpr const char kVerifyOk[] = "ok";
inline constexpr const char kVerifyMismatch[] = "mismatch";
inline constexpr const char kVerifyError[] = "error";

// One ended run.
struct RunRecord {
  std::string task_id;
  int64_t start_time = 0;  // epoch seconds
  int64_t end_time = 0;
  std::string outcome;     // kRunOutcome*
  std::string cause;       // a cause code ("none" for a success)
  std::string cause_text;  // the owner's sentence of the cause
  int64_t files_transferred = 0;
  int64_t bytes_transferred = 0;
  int64_t files_deleted = 0;
  int64_t errors = 0;
  std::string verify = kVerifyNone;  // kVerify*
};

// What a task's history says for the metrics: its newest record (when any),
// the end of its newest success (0: none kept) and its run counts per
// outcome since counting began.
struct RunSummary {
  bool has_last = false;
  RunRecord last;
  int64_t last_success_end = 0;
  int64_t finished = 0;
  int64_t failed = 0;
  int64_t aborted = 0;
};

// Appends the record (and counts it) in one transaction, then drops the
// task's records beyond kRunHistoryKeptPerTask.  Opens and closes the file
// itself.  0, or -1 when the file cannot be opened or written.
int Append_Run_Record(const RunRecord& record);

// Up to `limit` records of the task, newest first, after skipping `start`
// (limit capped at kRunHistoryMaxPage), and the number of the task's kept
// records.  0, or -1 when the file exists but cannot be read.  A missing
// file reads as an empty history.
int Read_Run_Records(const std::string& task_id, int start, int limit,
                     std::vector<RunRecord>* records, int64_t* total);

// The summary of each listed task, in the order of `task_ids`.  0, or -1 when
// the file exists but cannot be read (every summary then empty).
int Read_Run_Summaries(const std::vector<std::string>& task_ids,
                       std::vector<RunSummary>* summaries);

#endif  // SFY_EVENTLOG_RUN_HISTORY_H_
