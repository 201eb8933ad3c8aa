/*
 * Checks share paths that resolve and ones that are refused, in a sandbox with one share.
 */
#include "platform/share_path.h"

#include <string>

#include "gtest/gtest.h"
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
