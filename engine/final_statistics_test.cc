// The figures of a run read from rclone's last statistics block.
#include "engine/final_statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Block_160;

// Runs whole outputs through the reader and compares all five figures, including the defaults
// expected when there is no block.
TEST(FinalStatisticsTest, TheLastBlockGivesTheFigures) {
  struct Case {
    const char* name;
    std::string output;
    bool found;
    int64_t bytes, files, deleted, errors;
  };
  // In the glued row the second block wins, with 97.656 KiB rounded to 100000 bytes and "3
  // (files), 1 (dirs)" read as 3. The log line holding "ERROR :" adds nothing, since a count line
  // has to begin with "Errors:". In the 1.50 row the second "Transferred:" line has a slash right
  // after its number, so it sets the file count to 2 and leaves the 1048576 bytes and 2 errors of
  // its block in place.
  const Case cases[] = {
      {"one 1.60 block", Block_160("3 B / 3 B, 100%, 0 B/s, ETA -", "1 / 1, 100%", "0.1s"), true, 3,
       1, 0, 0},
      {"glued blocks: the last wins",
       Block_160("1.000 KiB / 2 KiB, 50%, 1 KiB/s, ETA 1s", "0 / 2, 0%", "1.0s") +
           Block_160("97.656 KiB / 97.656 KiB, 100%, 50 KiB/s, ETA 0s", "2 / 2, 100%", "2.0s", "",
                     "Checks:                 4 / 4, 100%\n"
                     "Deleted:                3 (files), 1 (dirs)\n"),
       true, 100000, 2, 3, 0},
      {"errors and a log line between blocks",
       Block_160("26.867 MiB / 26.867 MiB, 100%, 6.716 MiB/s, ETA 0s", "", "4.7s") +
           "\n2026-12-20 22:35:04 ERROR : S3 bucket bkt path err: not deleting files\n" +
           Block_160("26.867 MiB / 26.867 MiB, 100%, 6.716 MiB/s, ETA 0s", "", "4.7s", "",
                     "Errors:                 1 (retrying may help)\n"),
       true, 28172091, 0, 0, 1},
      {"1.50 form",
       "Transferred:   1.000M / 10.000 MBytes, 10%, 512.000 kBytes/s, ETA 18s\n"
       "Errors:                 2\nChecks:                 3 / 3, 100%\n"
       "Transferred:            2 / 5, 40%\nElapsed time:        2.5s\n",
       true, 1048576, 2, 0, 2},
      {"no block", "2026/12/20 Failed to sync: directory not found\n", false, 0, 0, 0, 0},
      {"empty", "", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, as the expectations below are shared by all rows.
    SCOPED_TRACE(c.name);
    const RunFigures figures = Final_Statistics(c.output);
    EXPECT_EQ(figures.found, c.found);
    EXPECT_EQ(figures.bytes_transferred, c.bytes);
    EXPECT_EQ(figures.files_transferred, c.files);
    EXPECT_EQ(figures.files_deleted, c.deleted);
    EXPECT_EQ(figures.errors, c.errors);
  }
}

// Reads output recorded in a file, so the reader is also checked against text not assembled by
// this test.
TEST(FinalStatisticsTest, RecordedOutputs) {
  // A sync of one new file after a full sync: checks and one transfer.
  const RunFigures one =
      Final_Statistics(Slurp(Source_Path("engine/testdata/sync-checks-one-new-file.stdout")));
  EXPECT_TRUE(one.found);
  EXPECT_EQ(one.files_transferred, 1);
  EXPECT_EQ(one.bytes_transferred, 3);
}

TEST(FinalStatisticsTest, AmountsInBytes) {
  EXPECT_EQ(Amount_In_Bytes("3", "B"), 3);
  EXPECT_EQ(Amount_In_Bytes("1.500", "KiB"), 1536);
  EXPECT_EQ(Amount_In_Bytes("2", "MiB"), 2097152);
  EXPECT_EQ(Amount_In_Bytes("1", "GiB"), 1073741824);
  // The decimal-looking prefix still counts in 1024s: 512 × 1024 is 524288, not 512000.
  EXPECT_EQ(Amount_In_Bytes("512.000", "kBytes"), 524288);
  // An unknown or empty unit gives 0 whatever the number says.
  EXPECT_EQ(Amount_In_Bytes("7", "x"), 0);
  EXPECT_EQ(Amount_In_Bytes("7", ""), 0);
}

}  // namespace
