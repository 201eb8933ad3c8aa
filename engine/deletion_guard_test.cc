/*
 * Checks the guard's decision around its limits, the settings that switch it on, and the wording
 * of its log lines.
 */
#include "engine/deletion_guard.h"

#include <gtest/gtest.h>

namespace {

SyncPreview Preview(int held, int deleted, int copied) {
  SyncPreview p;
  p.destination_files = held;
  p.to_delete = deleted;
  p.to_copy = copied;
  return p;
}

TEST(DeletionGuard, StopsOverItsShareOrFromAnEmptySource) {
  struct Row {
    const char* what;
    int percent;
    SyncPreview preview;
    bool stops;
  };
  // Rows on both sides of the limit pin the strict comparison. In the two empty-source rows at
  // 100% the share alone cannot stop the run (400 > 400 is false), so the stop has to come from
  // the source count; one copied file turns the same 4 of 4 into a pass.
  const Row rows[] = {
      {"8 of 10 over 50%", 50, Preview(10, 8, 0), true},
      {"5 of 10 is not more than 50%", 50, Preview(10, 5, 0), false},
      {"6 of 10 is more than 50%", 50, Preview(10, 6, 0), true},
      {"1 of 3 over 33%", 33, Preview(3, 1, 0), true},
      {"1 of 3 within 34%", 34, Preview(3, 1, 0), false},
      {"nothing to delete", 1, Preview(10, 0, 5), false},
      {"empty destination", 50, Preview(0, 0, 0), false},
      {"empty source empties the destination", 100, Preview(4, 4, 0), true},
      {"all replaced by new files within 100%", 100, Preview(4, 4, 1), false},
      {"empty source with a small destination", 100, Preview(1, 1, 0), true},
      {"large counts do not overflow", 100, Preview(2000000000, 1999999999, 0), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Guard_Stops(row.percent, row.preview), row.stops) << row.what;
  }
}

TEST(DeletionGuard, AppliesToGuardedFolderSyncOnly) {
  TransferSettings s;
  s.folder_sync_enable = true;
  // Relies on the default percentage not being above 0, so folder sync alone does not switch the
  // guard on.
  EXPECT_FALSE(Deletion_Guard_Applies(s)) << "no guard";
  s.deletion_guard_percent = 50;
  EXPECT_TRUE(Deletion_Guard_Applies(s));
  s.folder_sync_enable = false;
  EXPECT_FALSE(Deletion_Guard_Applies(s));
}

TEST(DeletionGuard, LinesSayWhatWasStoppedInOneLine) {
  EXPECT_EQ(Guard_Stop_Line(50, Preview(10, 8, 0)),
            "Stopped before deleting 8 of the 10 files in the destination (more than 50%). "
            "Nothing was deleted.");
  // The line break inside the reason has to become a space, since the log line must stay a single
  // line.
  const std::string failed = Guard_Count_Failed_Line("directory not found\nsecond line");
  EXPECT_EQ(failed.find('\n'), std::string::npos);
  EXPECT_NE(failed.find("directory not found second line"), std::string::npos);
  EXPECT_NE(failed.find("Nothing was deleted."), std::string::npos);
}

}  // namespace
