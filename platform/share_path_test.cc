#include "platform/share_path.h"

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/settings.h"
#include "testsupport/sandbox.h"

TEST(SharePath, ResolveSharePathMapsOnlyExistingSharesWithoutDotComponents) {
  Sandbox box;
  box.Make_Share("/Public/photos");
  std::string out;
  ASSERT_EQ(Resolve_Share_Path("/Public/photos", &out), 0);
  EXPECT_EQ(out, box.root() + "/volume1/Public/photos");
  // The path has no leading '/', yet it resolves like one that has it.
  ASSERT_EQ(Resolve_Share_Path("Public/new", &out), 0) << "the sub folder need not exist";
  EXPECT_EQ(out, box.root() + "/volume1/Public/new");
  // "" and "/" name no share at all.
  for (const char* bad : {"", "/", "/Missing/x", "/Public/../etc", "/Public/./x", "/.."}) {
    EXPECT_NE(Resolve_Share_Path(bad, &out), 0) << "path '" << bad << "'";
  }
}

// Real links in a private root: a path counts only when its real path lies
// inside the real share root, whatever links it passes through.
TEST(SharePath, ResolveSharePathRefusesPathsThatALinkLeadsOutOfTheShares) {
  Sandbox box;
  box.Make_Share("/Docs/sub");
  const std::string root = box.Path("/volume1");
  const std::string outside = box.Path("/outside");
  std::filesystem::create_directories(outside + "/deep");
  box.Make_Share("/Other/inner");
  std::filesystem::create_directory_symlink(outside, root + "/LinkShare");
  std::filesystem::create_directory_symlink(outside, root + "/Docs/out");
  std::filesystem::create_directory_symlink("../../outside", root + "/Docs/relative_out");
  std::filesystem::create_directory_symlink(root + "/Other/inner", root + "/Docs/in");
  std::filesystem::create_directory_symlink(root + "/Docs/out", root + "/Docs/chain");
  std::filesystem::create_symlink(outside + "/not-yet", root + "/Docs/dangling");
  std::filesystem::create_symlink(outside + "/deep", root + "/Other/to_deep");
  struct Case {
    const char* path;
    int result;
    std::string real;  // for 0
  };
  const Case cases[] = {
      {"/Docs/sub", 0, root + "/Docs/sub"},
      {"/Docs/new/folder", 0, root + "/Docs/new/folder"},
      {"/Docs/in", 0, root + "/Other/inner"},
      {"/Docs/in/later", 0, root + "/Other/inner/later"},
      {"/LinkShare", kSharePathOutside, ""},
      {"/LinkShare/deep", kSharePathOutside, ""},
      {"/Docs/out", kSharePathOutside, ""},
      {"/Docs/out/new", kSharePathOutside, ""},
      {"/Docs/relative_out", kSharePathOutside, ""},
      {"/Docs/chain/deep", kSharePathOutside, ""},
      {"/Docs/dangling", kSharePathOutside, ""},
      {"/Other/to_deep/x", kSharePathOutside, ""},
      {"/Docs/../LinkShare", kSharePathRefused, ""},
      {"/Missing", kSharePathRefused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "untouched";
    std::string real = "untouched";
    EXPECT_EQ(Resolve_Share_Path(c.path, &out, &real), c.result);
    if (c.result == 0) {
      EXPECT_EQ(out, root + c.path);
      EXPECT_EQ(real, c.real);
    } else {
      EXPECT_EQ(real, "untouched");
    }
  }
}

// A share root reached through a link is the real folder it leads to: its
// shares count, and their real paths lie below that folder.
TEST(SharePath, AShareRootBehindALinkKeepsItsShares) {
  Sandbox box;
  const std::string disk = box.Path("/disk1");
  std::filesystem::create_directories(disk + "/Docs");
  std::filesystem::create_directory_symlink(disk, box.Path("/volume2"));
  ASSERT_EQ(Put_Setting("share_root", "/volume2"), 0);
  EXPECT_EQ(Real_Share_Root(), disk);
  std::string out, real;
  ASSERT_EQ(Resolve_Share_Path("/Docs/x", &out, &real), 0);
  EXPECT_EQ(out, box.Path("/volume2/Docs/x"));
  EXPECT_EQ(real, disk + "/Docs/x");
}

// The links below a folder that a writer would follow out of the shares.
TEST(SharePath, LinkOutOfSharesBelowFindsTheLinkAWriterWouldFollowOut) {
  Sandbox box;
  const std::string root = box.Path("/volume1");
  const std::string outside = box.Path("/outside");
  std::filesystem::create_directories(outside + "/dir");
  Spit(outside + "/file", "x");
  Spit(box.Make_Share("/Other/dir") + "/f", "f");
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // link below /R, its target
    std::string found;
  };
  const Case cases[] = {
      {"no link", {}, ""},
      {"links within the shares",
       {{"a/to_other", root + "/Other"}, {"b", root + "/Other/dir/f"}},
       ""},
      {"dangling link into the shares", {{"new", root + "/Other/not-yet"}}, ""},
      {"relative link to a sibling", {{"a/up", "../c"}}, ""},
      {"linked folder out", {{"a/b/out", outside + "/dir"}}, "/R/a/b/out"},
      {"linked file out", {{"file", outside + "/file"}}, "/R/file"},
      {"relative link out", {{"a/rel", "../../../outside/dir"}}, "/R/a/rel"},
      {"dangling link out", {{"gone", outside + "/not-yet"}}, "/R/gone"},
      {"dangling link into a missing folder", {{"gone", box.Path("/missing/x")}}, "/R/gone"},
      {"link out behind a link into the shares",
       {{"in", root + "/Other"}, {"../Other/out", outside}},
       "/R/in/out"},
      {"ring of links", {{"ring", root + "/R"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(root + "/R");
    std::filesystem::remove(root + "/Other/out");
    box.Make_Share("/R/c");
    for (const auto& [link, target] : c.links) {
      std::filesystem::create_directories(std::filesystem::path(root + "/R/" + link).parent_path());
      std::filesystem::create_symlink(target, root + "/R/" + link);
    }
    EXPECT_EQ(Link_Out_Of_Shares_Below("/R"), c.found);
  }
  EXPECT_EQ(Link_Out_Of_Shares_Below("/Missing"), "");
}
