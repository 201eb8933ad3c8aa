/*
 * Checks stamp names, the spacing of run starts, the retention window and the place of the
 * versions folder. The first three work on plain values around 1768473000, which is 2026-01-15
 * 10:30:00 UTC. The last one needs real folders and links in a Sandbox, because restore
 * destinations are resolved on the file system.
 */
#include "engine/version_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/sandbox.h"

namespace {

TEST(VersionStamps, TextAndBack) {
  EXPECT_EQ(Version_Stamp_Text(0), "19700101T000000Z");
  EXPECT_EQ(Version_Stamp_Text(1768473000), "20260115T103000Z");
  int64_t epoch = 0;
  EXPECT_TRUE(Parse_Version_Stamp("20260115T103000Z", &epoch));
  EXPECT_EQ(epoch, 1768473000);
  struct Bad {
    const char* name;
    const char* text;
  };
  // The cases stop at different checks: a wrong length, a wrong closing letter, a character that
  // is no digit, and dates that are all digits but do not survive the round trip.
  for (const Bad& b : std::vector<Bad>{{"no Z", "20260115T103000"},
                                       {"lower z", "20260115T103000z"},
                                       {"month 13", "20261315T103000Z"},
                                       {"31 February", "20260231T103000Z"},
                                       {"a letter", "2026011xT103000Z"},
                                       {"a folder of notes", "notes"},
                                       {"a trailing slash", "20260115T103000Z/"}}) {
    EXPECT_FALSE(Parse_Version_Stamp(b.text, &epoch)) << b.name;
  }
}

// The second argument is the start given to the previous run, 0 for none. Only a clock that has
// not passed it makes the result differ from now.
TEST(VersionStamps, TwoRunsNeverShareAFolder) {
  EXPECT_EQ(Next_Version_Stamp(1000, 0), 1000);
  EXPECT_EQ(Next_Version_Stamp(1000, 999), 1000);
  EXPECT_EQ(Next_Version_Stamp(1000, 1000), 1001) << "a run in the same second";
  EXPECT_EQ(Next_Version_Stamp(1000, 1005), 1006) << "a clock set back";
}

TEST(VersionRetention, OnlyStampsOlderThanTheWindowExpire) {
  // Thirty days are 2592000 seconds, so the limit is 1765881000, 2025-12-16 10:30:00 UTC. The
  // first two names lie on it and one second before it.
  const int64_t now = 1768473000;  // 2026-01-15 10:30:00 UTC
  const std::vector<std::string> names = {
      "20251216T103000Z/",  // exactly 30 days old: kept
      "20251216T102959Z/",  // one second more: expires
      "20250101T000000Z",   // without the slash, old
      "notes/",             // not a version folder
      "20251216T10300Z/",   // too short
      "20260115T103000Z/",  // today's
  };
  // Expired names come back in input order and without the slash.
  EXPECT_EQ(Expired_Version_Folders(names, now, 30),
            (std::vector<std::string>{"20251216T102959Z", "20250101T000000Z"}));
  // So long a window puts the limit before 1970, and it also needs the product of days and seconds
  // to be computed in 64 bits.
  EXPECT_TRUE(Expired_Version_Folders(names, now, 36500).empty());
}

TEST(VersionPlaces, BucketOrSharedFolderTop) {
  Sandbox box;
  const std::string share = box.Make_Share("/Docs");
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    const char* name;
    bool upload;
    const char* destination;
    bool ok;
    std::string root;
    bool top;
  };
  // A root is expected to hang from the first component alone, however deep the destination is,
  // and slashes at either end change nothing. The top flag is true only when that component is the
  // whole destination.
  const std::vector<Case> cases = {
      {"folder in a bucket", true, "bkt/dst/deep", true, "R:bkt/.skyferry-versions/" + id, false},
      {"slashed folder", true, "/bkt/dst/", true, "R:bkt/.skyferry-versions/" + id, false},
      {"whole bucket", true, "bkt", true, "R:bkt/.skyferry-versions/" + id, true},
      {"whole bucket, slashed", true, "/bkt/", true, "R:bkt/.skyferry-versions/" + id, true},
      {"no bucket", true, "/", false, "", false},
      {"folder of a share", false, "/Docs/sub", true, share + "/.skyferry-versions/" + id, false},
      {"whole share", false, "/Docs", true, share + "/.skyferry-versions/" + id, true},
      {"missing share", false, "/Nowhere/sub", false, "", false},
      {"versions folder that a link leads out of the shares", false, "/Linked/sub", false, "",
       false},
      {"versions folder of a share reached by a link", false, "/Alias/sub", true,
       share + "/.skyferry-versions/" + id, false},
  };
  const std::string outside = box.Path("/outside");
  std::filesystem::create_directories(outside);
  // Here the share is real but its versions folder is a link to a folder outside, so the place
  // must be refused.
  std::filesystem::create_directory_symlink(outside,
                                            box.Make_Share("/Linked") + "/.skyferry-versions");
  // The opposite case: the share name itself is a link, but its target is another share. The place
  // is accepted, and the root is the real path under Docs, not the one through Alias.
  std::filesystem::create_directory_symlink(share, box.Path("/volume1/Alias"));
  // Runs after the folders and links exist, since Versions_Place resolves them during the call.
  for (const Case& c : cases) {
    const VersionsPlace place = Versions_Place(c.upload, "R", id, c.destination);
    EXPECT_EQ(place.ok, c.ok) << c.name;
    // A refused place promises no root or top flag, so neither is compared.
    if (!c.ok) continue;
    EXPECT_EQ(place.root, c.root) << c.name;
    EXPECT_EQ(place.destination_is_top, c.top) << c.name;
  }
}

}  // namespace
