/*
 * Pins the readers' results for signs, leading zeros, trailing text, null and both ends of the int
 * and int64 ranges.
 */
#include "platform/leading_number.h"

#include <climits>
#include <cstdint>

#include "gtest/gtest.h"

TEST(LeadingNumber, LeadingNumbersReadLikeAStream) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"15", 15},
      {"  7", 7},
      {"-3", -3},
      {"+42", 42},
      {"31,", 31},
      {"07", 7},
      {"x12", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {nullptr, 0},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
  };
  for (const Case& c : cases) {
    // A null text cannot be streamed as a string, so that row gets a label.
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    EXPECT_EQ(Parse_Leading_Int(c.text), c.expected);
  }
  EXPECT_EQ(Parse_Leading_Int64("4294967296000"), 4294967296000LL);
  EXPECT_EQ(Parse_Leading_Int64("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(Parse_Leading_Int64("-99999999999999999999"), INT64_MIN);
  // The lowest value is reached by its own digits here, not by saturation.
  EXPECT_EQ(Parse_Leading_Int64("-9223372036854775808"), INT64_MIN);
}
