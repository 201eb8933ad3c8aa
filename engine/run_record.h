// The history record a run leaves when it ends: its times, outcome, cause
// and figures, written once by whoever ends the run.
#ifndef SFY_ENGINE_RUN_RECORD_H_
#define SFY_ENGINE_RUN_RECORD_H_

#include <cstdint>
#include <string>

#include "engine/final_statistics.h"
#include "engine/run_cause.h"
#include "eventlog/run_history.h"

// What the end of a run knows.
struct RunEndFacts {
  RunEnding ending = RunEnding::kFailure;
  int64_t start_time = 0;  // epoch seconds
  int64_t end_time = 0;
  std::string error_text;  // rclone's error lines and the transfer log
  RunFigures figures;
  const char* verify = kVerifyNone;
};

// The outcome word of an ending: "Finish" for a success, "Abort" for the
// time limit and an abort, "Error" otherwise.  Pure.
const char* Run_Outcome_Word(RunEnding ending);

// The record of the facts for the task.  Pure.
RunRecord Build_Run_Record(const std::string& task_id, const RunEndFacts& facts);

// Appends the record of the facts to the task's history; a record that
// cannot be written is lost silently (the run's end goes on).
void Write_Run_Record(const std::string& task_id, const RunEndFacts& facts);

#endif  // SFY_ENGINE_RUN_RECORD_H_
