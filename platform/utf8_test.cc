/*
 * Checks that valid UTF-8 passes unchanged and that stray, cut-off and surrogate bytes each turn
 * into U+FFFD.
 */
#include "platform/utf8.h"

#include "gtest/gtest.h"

TEST(Utf8, ValidUtf8ReplacesBrokenSequences) {
  EXPECT_EQ(Valid_Utf8("h\xC3\xA9llo"), "h\xC3\xA9llo");
  EXPECT_EQ(Valid_Utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Valid_Utf8("\xC3"), "\xEF\xBF\xBD");
  EXPECT_EQ(Valid_Utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}
