/*
 * Runs the lister on small trees built in a sandbox and compares the whole text it writes, so
 * order, missing paths and extra paths are all checked.
 */
#include "browse/local_listing.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

namespace {

std::string Listing(const std::string& current, const std::string& top, bool files, bool folders) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Dir_Recursive_Output_Result_List(current.c_str(), top.c_str(), out, files, folders);
  // The stream has to be closed before buffer and size are read, since open_memstream brings them
  // up to date only on a flush or close. The buffer then belongs to the caller, hence the free
  // below.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

TEST(LocalListing, WritesFilesAndFoldersInReverseOrderBelowTheTop) {
  Sandbox sandbox;
  const std::string top = sandbox.Path("/t");
  Spit(top + "/a.txt", "1");
  Spit(top + "/b/c.txt", "2");
  Spit(top + "/b/d/e.txt", "3");
  std::filesystem::create_directories(top + "/z");
  // Each folder comes before its own entries, and siblings run backwards: z, b, a.txt at the top,
  // then d before c.txt inside b. The top itself is absent.
  EXPECT_EQ(Listing(top, top, true, true), top + "/z\n" + top + "/b\n" + top + "/b/d\n" + top +
                                               "/b/d/e.txt\n" + top + "/b/c.txt\n" + top +
                                               "/a.txt\n");
  // With folders switched off they are still entered, so the files inside b and b/d appear.
  EXPECT_EQ(Listing(top, top, true, false),
            top + "/b/d/e.txt\n" + top + "/b/c.txt\n" + top + "/a.txt\n");
  EXPECT_EQ(Listing(top, top, false, true), top + "/z\n" + top + "/b\n" + top + "/b/d\n");
  // A top that is a file, and a path that does not exist.
  EXPECT_EQ(Listing(top + "/a.txt", top, true, true), top + "/a.txt\n");
  EXPECT_EQ(Listing(top + "/missing", top, true, true), "");
}

TEST(LocalListing, LinkLoopIsNotEntered) {
  Sandbox sandbox;
  const std::string top = sandbox.Path("/t");
  Spit(top + "/f", "1");
  ASSERT_EQ(symlink(top.c_str(), (top + "/loop").c_str()), 0);
  // The link points back at the top. It is written once as a folder; entering it would produce
  // /loop/f, /loop/loop and so on.
  EXPECT_EQ(Listing(top, top, true, true), top + "/loop\n" + top + "/f\n");
}
