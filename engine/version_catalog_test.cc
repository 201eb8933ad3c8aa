/*
 * Checks how a cloud listing becomes restore choices and folder views. Parse_Rclone_Listing turns
 * JSON into entries and Kept_Versions picks from them the copies that lie under stamp folders.
 * Choose_Restore_Copies and Folder_Entries then combine such copies with a current listing; their
 * tests build both inputs by hand, so they do not depend on the parser. Time parsing, copy naming
 * and request paths are checked apart, through tables whose failure messages carry the case name
 * or the input text.
 */
#include "engine/version_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One instant written four ways must give one epoch: 11:30:00.5+01:00 less its hour is 10:30:00
// UTC, and the fraction is dropped because the result is in whole seconds.
TEST(VersionCatalog, Rfc3339Times) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    int64_t epoch;
  };
  const std::vector<Case> cases = {
      {"UTC", "2026-01-15T10:30:00Z", true, 1768473000},
      {"nanoseconds", "2026-01-15T10:30:00.123456789Z", true, 1768473000},
      {"local offset", "2026-01-15T11:30:00.5+01:00", true, 1768473000},
      {"negative offset", "2026-01-15T05:30:00-05:00", true, 1768473000},
      {"no zone", "2026-01-15T10:30:00", false, 0},
      {"empty fraction", "2026-01-15T10:30:00.Z", false, 0},
      {"month 13", "2026-13-15T10:30:00Z", false, 0},
      {"trailing text", "2026-01-15T10:30:00Zx", false, 0},
      {"blank for T", "2026-01-15 10:30:00Z", false, 0},
  };
  for (const Case& c : cases) {
    int64_t epoch = 0;
    EXPECT_EQ(Parse_Rfc3339_Time(c.text, &epoch), c.ok) << c.name;
    // A refused text has only to return false; what it leaves in epoch is not pinned down.
    if (c.ok) {
      EXPECT_EQ(epoch, c.epoch) << c.name;
    }
  }
}

TEST(VersionCatalog, ListingsAndKeptCopies) {
  // Valid JSON is not enough: the top level must be an array, so an object is refused like text
  // that is no JSON.
  EXPECT_FALSE(Parse_Rclone_Listing("{}"));
  EXPECT_FALSE(Parse_Rclone_Listing("not json"));
  // Five elements go in and four come out: the one without a Path is skipped and does not fail the
  // whole listing. The order is kept, so index 1 below is the folder.
  const auto listing = Parse_Rclone_Listing(
      R"([{"Path":"20260115T103000Z/a/b.txt","Size":5,"ModTime":"2026-01-01T00:00:00Z","IsDir":false},
          {"Path":"20260115T103000Z/a","Size":-1,"ModTime":"2026-01-01T00:00:00Z","IsDir":true},
          {"Path":"notes/x.txt","Size":1,"ModTime":"2026-01-01T00:00:00Z","IsDir":false},
          {"Size":1},
          {"Path":"20260116T000000Z","Size":3,"ModTime":"2026-01-01T00:00:00Z","IsDir":false}])");
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 4u);
  EXPECT_EQ((*listing)[1].size, 0) << "a folder's -1 reads as 0";
  // Three of the four entries drop out here: the folder, the file under notes, whose first
  // component is no stamp, and the file that is itself named like a stamp and so has no path below
  // one.
  const std::vector<KeptVersion> kept = Kept_Versions(*listing);
  ASSERT_EQ(kept.size(), 1u) << "only files below a stamp folder";
  EXPECT_EQ(kept[0].stamp_text, "20260115T103000Z");
  EXPECT_EQ(kept[0].stamp, 1768473000);
  EXPECT_EQ(kept[0].path, "a/b.txt");
  EXPECT_EQ(kept[0].size, 5);
}

// Fills KeptVersion by position, so it follows the order of the fields. The size is fixed at 1
// because the choice tests look only at stamps, paths and modification times.
KeptVersion Kept(const std::string& stamp_text, int64_t stamp, const std::string& path,
                 int64_t mtime) {
  return {stamp_text, stamp, path, 1, mtime};
}

TEST(VersionCatalog, TheCopyOfEachFileAtAMoment) {
  // Runs at 100, 200 and 300.  f changed before 200 and before 300; g was
  // deleted before 300; h added before 300; k never changed; n added before
  // 200 and changed before 300.
  const std::vector<KeptVersion> kept = {
      Kept("S200", 200, "f", 10),
      Kept("S300", 300, "f", 150),
      Kept("S300", 300, "g", 20),
      Kept("S300", 300, "d/n", 150),
  };
  const std::vector<ListedEntry> current = {
      {"f", false, 1, 250}, {"h", false, 1, 250}, {"k", false, 1, 5}, {"d/n", false, 1, 250}};
  using Choices = std::vector<std::pair<std::string, std::string>>;
  // Reduces each choice to its path and stamp text, which is enough to tell which copy was taken
  // and lets a whole result be compared at once.
  auto choose = [&](int64_t as_of, const std::vector<std::string>& chosen) {
    Choices out;
    for (const RestoreChoice& c : Choose_Restore_Copies(current, kept, as_of, chosen))
      out.emplace_back(c.path, c.stamp_text);
    return out;
  };
  struct Case {
    const char* name;
    int64_t as_of;
    std::vector<std::string> chosen;
    Choices expected;
  };
  // A kept copy is what a file was until the run of its stamp, so the earliest stamp after as_of
  // decides, provided the copy's mtime is not later than as_of. At 100, f comes from S200, while
  // d/n is left out: its S300 copy dates from 150. At 300 no stamp is later, so the current files
  // count and the deleted g is gone.
  const std::vector<Case> cases = {
      {"after run 1", 100, {}, {{"f", "S200"}, {"g", "S300"}, {"k", ""}}},
      {"after run 2", 200, {}, {{"d/n", "S300"}, {"f", "S300"}, {"g", "S300"}, {"k", ""}}},
      {"after run 3", 300, {}, {{"d/n", ""}, {"f", ""}, {"h", ""}, {"k", ""}}},
      {"one file", 100, {"f"}, {{"f", "S200"}}},
      {"a folder", 200, {"d"}, {{"d/n", "S300"}}},
      {"a name that only starts like a folder", 200, {"d/"}, {{"d/n", "S300"}}},
      {"before everything", 1, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.as_of, c.chosen), c.expected) << c.name;
}

// Object names are chosen by whoever can write the bucket: a name that is no
// plain relative path would lead the restore out of its target folder, so
// it is never chosen, as a kept copy or as a current one.
TEST(VersionCatalog, NamesThatLeadOutOfTheTargetAreNeverChosen) {
  // Stamp 200 and mtime 10 would make both copies eligible at 100, as mtime 5 does for the current
  // entries below, so only the name can keep one out.
  const std::vector<KeptVersion> kept = {Kept("S200", 200, "../kept-out", 10),
                                         Kept("S200", 200, "ok", 10)};
  const std::vector<ListedEntry> current = {{"a/../../out", false, 1, 5},
                                            {"./dot", false, 1, 5},
                                            {"two//slashes", false, 1, 5},
                                            {"line\nbreak", false, 1, 5},
                                            {"fine/x", false, 1, 5}};
  std::vector<std::string> paths;
  for (const RestoreChoice& c : Choose_Restore_Copies(current, kept, 100, {}))
    paths.push_back(c.path);
  // The result is ordered by path across both sources: fine/x is a current file, ok a kept copy.
  EXPECT_EQ(paths, (std::vector<std::string>{"fine/x", "ok"}));
}

// The suffix goes before the last dot of the last component. A dot in a folder name (dir.x/b) or
// at the start of the file name (.bashrc) does not begin an extension, so there the suffix goes at
// the end.
TEST(VersionCatalog, RenamedCopies) {
  struct Case {
    const char* path;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"a.txt", "a (restored 2026-01-15 10-30).txt"},
           {"dir.x/b", "dir.x/b (restored 2026-01-15 10-30)"},
           {"dir/.bashrc", "dir/.bashrc (restored 2026-01-15 10-30)"},
           {"dir/archive.tar.gz", "dir/archive.tar (restored 2026-01-15 10-30).gz"},
       }) {
    EXPECT_EQ(Restored_Copy_Name(c.path, "2026-01-15 10-30"), c.expected) << c.path;
  }
}

TEST(VersionCatalog, RequestPaths) {
  struct Case {
    const char* text;
    bool ok;
    const char* plain;
  };
  for (const Case& c : std::vector<Case>{{"", true, ""},
                                         {"/", true, ""},
                                         {"a//b/", true, "a/b"},
                                         {"/a/b", true, "a/b"},
                                         {"a/../b", false, ""},
                                         {".", false, ""},
                                         {"a\nb", false, ""}}) {
    // Filled beforehand so that the root cases prove something: for "/" the function must clear
    // the string, and a success that left it alone would fail the comparison.
    std::string plain = "untouched";
    EXPECT_EQ(Plain_Relative_Path(c.text, &plain), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(plain, c.plain) << c.text;
    }
  }
}

TEST(VersionCatalog, FolderEntriesJoinTheFolderAndItsKeptCopies) {
  const std::vector<ListedEntry> listing = {
      {"a.txt", false, 3, 50},
      {"sub", true, 0, 60},
      {"sub/deep.txt", false, 9, 60},  // below: not an entry of the folder
      {".skyferry-versions", true, 0, 0},
  };
  // The sizes all differ, so a sum below shows which copies went into it.
  const std::vector<KeptVersion> kept = {
      {"S1", 100, "a.txt", 2, 40},       {"S2", 200, "a.txt", 1, 45},
      {"S2", 200, "gone.txt", 4, 30},    {"S1", 100, "sub/x", 5, 10},
      {"S1", 100, "sub/y/z", 6, 10},     {"S2", 200, "old/q", 7, 10},
      {"S1", 100, "other/a.txt", 8, 10},
  };
  // The last argument names the folder to leave out, which is why .skyferry-versions is in the
  // listing but not among the expected names.
  const std::vector<FolderEntry> top = Folder_Entries("", listing, kept, ".skyferry-versions");
  std::vector<std::string> names;
  for (const FolderEntry& e : top) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "gone.txt", "old", "other", "sub"}));
  EXPECT_TRUE(top[0].current.has_value());
  ASSERT_EQ(top[0].versions.size(), 2u);
  EXPECT_EQ(top[0].versions[0].stamp, 200) << "newest first";
  EXPECT_FALSE(top[1].current.has_value());
  EXPECT_FALSE(top[1].is_dir);
  EXPECT_TRUE(top[2].is_dir) << "a folder known only from its kept copies";
  ASSERT_EQ(top[4].versions.size(), 1u);
  // sub/x (5) and sub/y/z (6) both lie in S1, so they make one version of 11, however deep they
  // are.
  EXPECT_EQ(top[4].versions[0].size, 11) << "a folder's copies are summed per version folder";

  // With an empty listing the entries come from the kept copies alone: x is a file directly in
  // sub, and y is a folder only because y/z lies below it.
  const std::vector<FolderEntry> sub = Folder_Entries("sub", {}, kept, "");
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[0].name, "x");
  EXPECT_EQ(sub[1].name, "y");
  EXPECT_TRUE(sub[1].is_dir);

  // Totals per run over the whole tree, newest first: S2 holds a.txt, gone.txt and old/q, which is
  // 1 + 4 + 7 = 12.
  const std::vector<VersionFolderSummary> folders = Version_Folder_Summaries(kept);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].stamp_text, "S2");
  EXPECT_EQ(folders[0].files, 3);
  EXPECT_EQ(folders[0].size, 12);
  EXPECT_EQ(folders[1].files, 4);
}

}  // namespace
