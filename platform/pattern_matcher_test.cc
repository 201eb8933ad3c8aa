/*
 * Checks the group texts of a match, a mismatch and a refused expression.
 */
#include "platform/pattern_matcher.h"

#include "gtest/gtest.h"

TEST(PatternMatcher, GivesSubExpressionTexts) {
  PatternMatcher m;
  ASSERT_EQ(m.Compile("O-([^-]*)-([^-]*)-([^-]*)-([^:]*):(.*)"), 0);
  ASSERT_EQ(m.Match("O-2024-2-29-23:05"), 0);
  ASSERT_EQ(m.Group_Count(), 6);
  EXPECT_EQ(m.Group(1), "2024");
  EXPECT_EQ(m.Group(3), "29");
  EXPECT_EQ(m.Group(5), "05");
  EXPECT_NE(m.Match("W-1-2:3"), 0);
  EXPECT_NE(m.Compile("(unclosed"), 0);
  // The failed compile has also dropped the earlier expression, so nothing can match.
  EXPECT_NE(m.Match("anything"), 0);
}
