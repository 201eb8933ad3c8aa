/*
 * Pins the three kinds of return value (length plus one, 0 and -1) and what happens to the old
 * content of the target in the first two.
 */
#include "platform/print_format.h"

#include <string>

#include "gtest/gtest.h"

TEST(PrintStringFromFormat, FormatsIntoTargetAndReturnsLengthPlusOne) {
  std::string target = "old";
  // 14 characters of folder, 11 of "/sky_ferry_" and 4 digits make 29, and one more is returned.
  EXPECT_EQ(Print_String_From_Format(&target, "%s/sky_ferry_%d", "/usr/local/tmp", 4321), 30);
  EXPECT_EQ(target, "/usr/local/tmp/sky_ferry_4321");
  // A value that holds printf directives is copied, not interpreted.
  EXPECT_EQ(Print_String_From_Format(&target, "%s:\"%s\"", "R", "%s%n"), 9);
  EXPECT_EQ(target, "R:\"%s%n\"");
}

TEST(PrintStringFromFormat, EmptyResultLeavesTargetUnchanged) {
  std::string target = "kept";
  EXPECT_EQ(Print_String_From_Format(&target, "%s", ""), 0);
  EXPECT_EQ(target, "kept");
  EXPECT_EQ(Print_String_From_Format(nullptr, "%d", 1), -1);
}

TEST(PrintStringFromFormat, LongTextsAreNotCut) {
  std::string target;
  const std::string folder(5000, 'f');
  // 5000 letters and two brackets, plus one.
  EXPECT_EQ(Print_String_From_Format(&target, "[%s]", folder.c_str()), 5003);
  EXPECT_EQ(target, "[" + folder + "]");
}
