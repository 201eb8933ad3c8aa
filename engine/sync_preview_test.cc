/*
 * Checks the log and listing parsers, the counting and the argument builders without starting
 * rclone. The parsers get a recorded log or short texts, Combine_Preview gets lists built in the
 * test, and the argument test compares the preview's two command lines with the transfer's own.
 * That last test also fixes the place of the first entries, which the builders rely on.
 */
#include "engine/sync_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_utils.h"
#include "platform/paths.h"
#include "testsupport/sandbox.h"

namespace {

using Paths = std::vector<std::string>;

// Both texts go in unescaped, so they must hold no quote or backslash, or the line is no longer
// the JSON it should be.
std::string Json_Line(const std::string& skipped, const std::string& object) {
  return "{\"level\":\"warning\",\"msg\":\"Skipped " + skipped +
         " as --dry-run is set\",\"object\":\"" + object + "\",\"skipped\":\"" + skipped + "\"}";
}

TEST(DryRunLog, RecordedRcloneLogGivesItsCopiesAndDeletionsWithoutTheVersionsFolder) {
  // rclone 1.60, local to local: one deletion in the destination, one below
  // the versions folder, three folder removals, four copies, the closing
  // statistics line.
  const DryRunPlan plan =
      Parse_Dry_Run_Log(Slurp(Source_Path("engine/testdata/dry-run-json-log.stderr")));
  // The order counts: the parser keeps the order of the log, and sorting comes later, in
  // Combine_Preview.
  EXPECT_EQ(plan.copies, (Paths{"f3", "f2", "sub/s.txt", "f1"}));
  EXPECT_EQ(plan.deletions, (Paths{"gone"}));
}

TEST(DryRunLog, LinesThatNameNoFileChangeAreSkipped) {
  struct Row {
    const char* what;
    std::string line;
    Paths copies, deletions;
  };
  const Row rows[] = {
      {"a copy", Json_Line("copy", "a/b.txt"), {"a/b.txt"}, {}},
      {"a deletion", Json_Line("delete", "old.txt"), {}, {"old.txt"}},
      {"a deletion that keeps a version",
       Json_Line("move into backup dir", "old.txt"),
       {},
       {"old.txt"}},
      {"the version of a replaced file", Json_Line("move", "changed.txt"), {}, {}},
      {"a folder removal", Json_Line("remove directory", "dir"), {}, {}},
      {"a modification time", Json_Line("set modification time", "t.txt"), {}, {}},
      {"below the versions folder", Json_Line("delete", ".skyferry-versions/id/x"), {}, {}},
      {"a folder named like it",
       Json_Line("delete", "a/.skyferry-versions/x"),
       {},
       {"a/.skyferry-versions/x"}},
      {"no object", "{\"skipped\":\"delete\"}", {}, {}},
      {"an empty object", Json_Line("delete", ""), {}, {}},
      {"a text line", "2027/01/01 NOTICE: gone: Skipped delete as --dry-run is set", {}, {}},
      {"broken JSON", "{\"skipped\":\"delete\",\"object\":", {}, {}},
      {"a JSON array", "[1,2]", {}, {}},
      {"an object that is a number", "{\"skipped\":\"copy\",\"object\":7}", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row is parsed as a log of its own, and both lists are compared, so a deletion read as a
    // copy cannot go unnoticed.
    const DryRunPlan plan = Parse_Dry_Run_Log(row.line + "\n");
    EXPECT_EQ(plan.copies, row.copies);
    EXPECT_EQ(plan.deletions, row.deletions);
  }
}

TEST(FileListing, LinesArePathsButEmptyOnesAndVersions) {
  // The last path has no line end and must still be read; the space in "sub/b c.txt" belongs to
  // the name.
  EXPECT_EQ(Parse_File_Listing("a.txt\nsub/b c.txt\n\n.skyferry-versions/t/x\nlast"),
            (Paths{"a.txt", "sub/b c.txt", "last"}));
  EXPECT_TRUE(Parse_File_Listing("").empty());
}

TEST(CombinedPreview, CopiesOfHeldPathsAreUpdatesAndTheSampleIsSortedAndBounded) {
  DryRunPlan plan;
  plan.copies = {"new.txt", "held.txt", "sub/new2.txt", "new.txt"};
  Paths held = {"held.txt", "same.txt"};
  // Counts down so that the deletions arrive in reverse and the sample has to be sorted. Starting
  // at 1000 gives every number four digits, so text order equals number order and the 100 paths
  // kept run from del/1000 to del/1099.
  for (int i = 149; i >= 0; --i) {
    const std::string path = "del/" + std::to_string(1000 + i);
    plan.deletions.push_back(path);
    held.push_back(path);
  }
  const SyncPreview preview = Combine_Preview(held, plan);
  // "new.txt" is planned twice but counts once; "sub/new2.txt" is the second copy.
  EXPECT_EQ(preview.to_copy, 2);
  EXPECT_EQ(preview.to_update, 1);
  EXPECT_EQ(preview.to_delete, 150);
  EXPECT_EQ(preview.destination_files, 152);
  ASSERT_EQ(preview.delete_sample.size(), kPreviewSampleSize);
  EXPECT_EQ(preview.delete_sample.front(), "del/1000");
  EXPECT_EQ(preview.delete_sample.back(), "del/1099");
  // The four files this leaves are held.txt, same.txt, new.txt and sub/new2.txt.
  EXPECT_EQ(preview.Source_Files(), 152 - 150 + 2);
}

TransferSettings Upload() {
  // With folder sync on, no filter rule file is named in the arguments; the exclusion switch is
  // what brings in "--exclude-from", which the argument test looks for.
  TransferSettings s;
  s.task_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  s.cloud_server_type = "JDcloud";
  s.upload = true;
  s.folder_sync_enable = true;
  s.source_folder_path = {"/Share/docs"};
  s.destination_path = "bkt/backup";
  s.simultaneous_transfer_quantity = 2;
  s.file_excluded_enable = true;
  s.file_excluded = {".tmp"};
  return s;
}

// The dry run is the transfer itself; the listing keeps every option that
// picks files or reaches the service, and the form's "--fast-list".
TEST(PreviewArguments, DryRunAndListingAreBuiltFromTheTransfer) {
  const TransferFiles files = Transfer_File_Names(11);
  for (const TransferForm& form : {kGeneralTransferForm, kBaiduCloudTransferForm}) {
    SCOPED_TRACE(form.fast_list ? "Baidu Cloud form" : "general form");
    std::vector<std::string> transfer = Build_Transfer_Arguments(Upload(), "/local", files, form);
    std::vector<std::string> dry = transfer;
    std::erase(dry, "-P");
    dry.insert(dry.end(), {"--dry-run", "--use-json-log"});
    EXPECT_EQ(Build_Dry_Run_Arguments(Upload(), "/local", files, form), dry);

    const std::vector<std::string> listing =
        Build_Destination_Listing_Arguments(Upload(), "/local", files, form);
    Paths head = {Rooted(kRclonePath), "lsf", "-R", "--files-only"};
    if (form.fast_list) head.push_back("--fast-list");
    head.push_back("0f8fad5b-d9cb-469f-a165-70867728950e:bkt/backup");
    ASSERT_GE(listing.size(), head.size());
    EXPECT_EQ(Paths(listing.begin(), listing.begin() + head.size()), head);
    // Skips the program, "sync", the source and the destination, and also "--fast-list" when the
    // form has put it at index 2.
    Paths options(transfer.begin() + (form.fast_list ? 5 : 4), transfer.end());
    std::erase(options, "-P");
    std::erase(options, "--create-empty-src-dirs");
    EXPECT_EQ(Paths(listing.begin() + head.size(), listing.end()), options);
    // The comparison above would also hold if both lists lacked the filter, so its presence is
    // checked separately.
    EXPECT_NE(std::find(options.begin(), options.end(), "--exclude-from"), options.end());
  }
}

}  // namespace
