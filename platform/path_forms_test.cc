/*
 * Checks bare, rooted and many-slashed paths, and the empty one.
 */
#include "platform/path_forms.h"

#include "gtest/gtest.h"

TEST(PathForms, PathFormsGivesOneLeadingSlash) {
  EXPECT_EQ(PathForms("a/b"), "/a/b");
  EXPECT_EQ(PathForms("/a/b"), "/a/b");
  EXPECT_EQ(PathForms("///a"), "/a");
  EXPECT_EQ(PathForms(""), "/");
}
