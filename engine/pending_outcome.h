// Pending outcome records: the outcome row of a run that could not be
// written when the run ended (a full disk, an unusable event database) waits
// in a small file of its own and is written by the next scheduler pass once
// it can be.  Every run reserves its record's room when it starts, while
// there is space, so that the end can fill it in place without new space.
#ifndef SFY_ENGINE_PENDING_OUTCOME_H_
#define SFY_ENGINE_PENDING_OUTCOME_H_

#include <cstddef>
#include <cstdint>
#include <string>

// One outcome row as the event database takes it.
struct PendingOutcome {
  std::string cloud_server_type;
  std::string task_id;
  std::string status;
  std::string event;
  std::string message;
  int64_t stamp = 0;  // the time the row carries
};

// Bytes reserved for one record: room for the longest row with its names.
inline constexpr size_t kPendingReserveBytes = 4096;

// The record's text: one JSON object (cloud_server_type, task_id, status,
// event, message, stamp) and a line end.  Pure.
std::string Pending_Outcome_Text(const PendingOutcome& outcome);

// Reads a record's text up to its first NUL byte (the rest of the reserve).
// False for a text that holds no record: an unfilled reserve, or a text
// that is not a complete record.  Pure.
bool Parse_Pending_Outcome(const std::string& text, PendingOutcome* outcome);

// Reserves the record of the run of the task started by process pid: the
// file Pending_Outcome_Path filled with kPendingReserveBytes NUL bytes and
// synced, so that its blocks exist.  The path, or "" when it cannot be made.
std::string Reserve_Pending_Outcome(const std::string& task_id, int pid);

// Keeps an outcome row that could not be written: its record is written into
// the reserve at `path` in place (an empty path, a missing reserve or one
// that holds a record already: a new record file of this process).  0, or
// negative when it cannot be kept.
int Keep_Pending_Outcome(const std::string& path, const PendingOutcome& outcome);

// Removes the reserve at `path` when it holds no record (nothing for an
// empty path): the run's outcome was written.
void Drop_Pending_Reserve(const std::string& path);

// Writes every kept record as its row, stamped with the record's own time,
// and removes it; a record that still cannot be written stays.  A "FAIL" row
// whose task's transfer log is empty also gets kPendingOutcomeLogLine in
// that log.  Unfilled reserves of tasks without a live run (their run lock
// free) go.  One caller at a time (the lock SFY_task_pending.lock; a
// second caller returns at once).  The number of rows written.
int Write_Pending_Outcomes();

// The transfer-log line of a failed run whose errors could not be written
// when it ended.
inline constexpr const char kPendingOutcomeLogLine[] =
    "The run failed while its outcome could not be recorded (no space or no event database); "
    "its errors were lost.";

#endif  // SFY_ENGINE_PENDING_OUTCOME_H_
