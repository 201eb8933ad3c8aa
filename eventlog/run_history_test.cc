// The run history file: records written once, read newest first in pages,
// the oldest dropped past the kept number, the summaries of the metrics.
#include "eventlog/run_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "testsupport/sandbox.h"

namespace {

// The start time is the record's mark: other values follow from it, so start 5 gives end 15 and
// 500 bytes, and a test can tell which run it got back.
RunRecord Record(const std::string& task, int64_t start, const char* outcome) {
  RunRecord record;
  record.task_id = task;
  record.start_time = start;
  record.end_time = start + 10;
  record.outcome = outcome;
  record.cause = std::string(outcome) == kRunOutcomeFinish ? "none" : "unknown";
  record.cause_text = "text";
  record.bytes_transferred = start * 100;
  record.files_transferred = 2;
  return record;
}

TEST(RunHistoryTest, AnEmptyHistoryReadsAsNoRecords) {
  Sandbox box;
  std::vector<RunRecord> records;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int64_t total = -1;
  EXPECT_EQ(Read_Run_Records("t", 0, 20, &records, &total), 0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(total, 0);
  std::vector<RunSummary> summaries;
  EXPECT_EQ(Read_Run_Summaries({"t"}, &summaries), 0);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_FALSE(summaries[0].has_last);
}

TEST(RunHistoryTest, PagesNewestFirstPerTaskAndKeepsTheFileOwnerOnly) {
  Sandbox box;
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(Append_Run_Record(Record("a", i, kRunOutcomeFinish)), 0);
  ASSERT_EQ(Append_Run_Record(Record("b", 100, kRunOutcomeError)), 0);
  std::vector<RunRecord> records;
  int64_t total = 0;
  // Runs 7 to 1, newest first with two skipped, put 5, 4 and 3 on the page; task b's later run
  // must not show.
  ASSERT_EQ(Read_Run_Records("a", 2, 3, &records, &total), 0);
  EXPECT_EQ(total, 7);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].start_time, 5);
  EXPECT_EQ(records[2].start_time, 3);
  EXPECT_EQ(records[0].bytes_transferred, 500);
  EXPECT_EQ(records[0].task_id, "a");
  // Skipping as many as there are gives an empty page, not an error, and the vector must lose the
  // three records of the previous page.
  ASSERT_EQ(Read_Run_Records("a", 7, 3, &records, &total), 0);
  EXPECT_TRUE(records.empty());
  // The page is capped.
  ASSERT_EQ(Read_Run_Records("a", 0, 100000, &records, &total), 0);
  EXPECT_EQ(records.size(), 7u);
  struct stat st;
  ASSERT_EQ(stat(Rooted(kRunHistoryPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(RunHistoryTest, DropsTheOldestPastTheKeptNumberButCountsEveryRun) {
  Sandbox box;
  const int runs = kRunHistoryKeptPerTask + 5;
  for (int i = 1; i <= runs; ++i) {
    ASSERT_EQ(Append_Run_Record(Record("a", i, i % 2 ? kRunOutcomeFinish : kRunOutcomeAbort)), 0);
  }
  std::vector<RunRecord> records;
  int64_t total = 0;
  // Of the 2000 kept records 1999 are skipped, so just the oldest kept one remains although ten
  // are asked for. With 2005 runs that is run 6.
  ASSERT_EQ(Read_Run_Records("a", kRunHistoryKeptPerTask - 1, 10, &records, &total), 0);
  EXPECT_EQ(total, kRunHistoryKeptPerTask);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].start_time, 6) << "the five oldest are gone";
  std::vector<RunSummary> summaries;
  ASSERT_EQ(Read_Run_Summaries({"a", "none"}, &summaries), 0);
  EXPECT_TRUE(summaries[0].has_last);
  EXPECT_EQ(summaries[0].last.start_time, runs);
  EXPECT_EQ(summaries[0].finished + summaries[0].aborted, runs);
  // Odd runs finish: 1003 of 2005, with dropped records still counted. The last run is odd as
  // well, so it is also the newest success and ends at 2015.
  EXPECT_EQ(summaries[0].finished, (runs + 1) / 2);
  EXPECT_EQ(summaries[0].last_success_end, runs + 10);
  EXPECT_FALSE(summaries[1].has_last);
}

}  // namespace
