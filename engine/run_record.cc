/*
 * Turns the facts known at a run's end into one history record and appends it. The ending alone
 * picks the outcome word, while the cause also depends on the error text.
 */
#include "engine/run_record.h"

const char* Run_Outcome_Word(RunEnding ending) {
  switch (ending) {
    case RunEnding::kSuccess: return kRunOutcomeFinish;
    case RunEnding::kTimeLimit:
    case RunEnding::kAborted: return kRunOutcomeAbort;
    case RunEnding::kFailure:
    case RunEnding::kDeadRun:
    case RunEnding::kVerifyMismatch: break;
  }
  return kRunOutcomeError;
}

RunRecord Build_Run_Record(const std::string& task_id, const RunEndFacts& facts) {
  const RunCause cause = Classify_Run(facts.ending, facts.error_text);
  RunRecord record;
  record.task_id = task_id;
  record.start_time = facts.start_time;
  // A clock set back during the run must not give a negative duration: start 1000 and end 990 are
  // recorded as 1000 and 1000.
  record.end_time = facts.end_time < facts.start_time ? facts.start_time : facts.end_time;
  record.outcome = Run_Outcome_Word(facts.ending);
  record.cause = Run_Cause_Code(cause);
  record.cause_text = Run_Cause_Text(cause);
  record.files_transferred = facts.figures.files_transferred;
  record.bytes_transferred = facts.figures.bytes_transferred;
  record.files_deleted = facts.figures.files_deleted;
  record.errors = facts.figures.errors;
  // A failed run never shows zero errors, even when its figures counted none.
  if (facts.ending == RunEnding::kFailure && record.errors == 0) record.errors = 1;
  record.verify = facts.verify;
  return record;
}

void Write_Run_Record(const std::string& task_id, const RunEndFacts& facts) {
  Append_Run_Record(Build_Run_Record(task_id, facts));
}
