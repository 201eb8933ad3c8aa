/*
 * Checks the request text readers against tables of inputs and expected results, null included.
 * The boolean cases run both predicates on the same text, which differ only for "false".
 */
#include "handlers/request_helpers.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RequestHelpers, BooleanStringAcceptsOnlyTheTwoLowerCaseTexts) {
  struct Case {
    const char* text;
    bool boolean;
    bool enabled;
  };
  const Case cases[] = {
      {"true", true, true},    {"false", true, false}, {"True", false, false},
      {"FALSE", false, false}, {"", false, false},     {"true ", false, false},
      {" true", false, false}, {"yes", false, false},  {"1", false, false},
      {nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    EXPECT_EQ(Is_Parameter_Boolean_String(c.text), c.boolean);
    EXPECT_EQ(Is_Enable(c.text), c.enabled);
  }
}

TEST(RequestHelpers, ConvertStrToIntegerReadsLikeAStream) {
  struct Case {
    const char* text;
    int expected;
  };
  // Digits must follow the sign directly, so "- 5" gives 0, while "7th" stops at the letter and
  // gives 7. The limits are tested in pairs: 2147483647 is read exactly, and 2147483648, one more,
  // is held at INT_MAX.
  const Case cases[] = {
      {"15", 15},
      {"  7", 7},
      {"\t\n-3", -3},
      {"+42", 42},
      {"7th", 7},
      {"31,", 31},
      {"0", 0},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"x12", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    EXPECT_EQ(Convert_Str_To_Integer(c.text), c.expected);
  }
}
