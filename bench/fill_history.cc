// Fills the run history below SFY_ROOT the way months of runs leave it: RUNS
// records of the task, and as many of each of OTHERS further tasks, each
// written as the end of a run writes it (one append per run).
//   sfy-bench-fill-history TASK_ID RUNS OTHERS
// Exit status 0 when every record is in.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "eventlog/run_history.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TASK_ID RUNS OTHERS\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[2], nullptr, 10);
  const long others = std::strtol(argv[3], nullptr, 10);
  for (long task = 0; task <= others; ++task) {
    const std::string id = task == 0 ? argv[1] : "other-task-" + std::to_string(task);
    for (long i = 0; i < runs; ++i) {
      RunRecord record;
      record.task_id = id;
      record.start_time = 1767225600 + i * 3600;
      record.end_time = record.start_time + 60 + i % 300;
      const bool failed = i % 17 == 0;
      record.outcome = failed ? kRunOutcomeError : kRunOutcomeFinish;
      record.cause = failed ? "unreachable" : "none";
      record.cause_text = failed ? "The cloud server could not be reached." : "The run finished.";
      record.files_transferred = i % 50;
      record.bytes_transferred = (i % 50) * 1048576;
      if (Append_Run_Record(record) != 0) {
        std::fprintf(stderr, "record %ld of %s not written\n", i, id.c_str());
        return 1;
      }
    }
  }
  return 0;
}
