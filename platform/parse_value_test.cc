/*
 * Checks that the readers take whole texts only: blanks, trailing characters, hexadecimal,
 * fractions and other spellings of the truth values are refused.
 */
#include "platform/parse_value.h"

#include <climits>
#include <cstdint>

#include "gtest/gtest.h"

TEST(ParseValue, ParseIntAcceptsOnlyWholeDecimalTexts) {
  struct Case {
    const char* text;
    int rc;
    int value;
  } cases[] = {
      {"0", 0, 0},
      {"42", 0, 42},
      {"-7", 0, -7},
      {"+3", 0, 3},
      {"2147483647", 0, 2147483647},
      {"2147483648", -1, 0},
      {"", -1, 0},
      {" 1", -1, 0},
      {"1 ", -1, 0},
      {"1a", -1, 0},
      {"0x10", -1, 0},
      {"-", -1, 0},
      {"1.5", -1, 0},
  };
  for (const auto& c : cases) {
    int value = 0;
    // Any non-zero result counts as a refusal, so the table does not depend on the exact code.
    EXPECT_EQ(Parse_Int(c.text, &value) == 0 ? 0 : -1, c.rc) << "text '" << c.text << "'";
    // The value is compared only on success, as a refusal gives none.
    if (c.rc == 0) {
      EXPECT_EQ(value, c.value) << "text '" << c.text << "'";
    }
  }
  int64_t big = 0;
  EXPECT_EQ(Parse_Int64("9000000000", &big), 0);
  // This number lies beyond int and so shows that the wide reader does not narrow.
  EXPECT_EQ(big, 9000000000LL);
  EXPECT_NE(Parse_Int64("99999999999999999999", &big), 0);
}

TEST(ParseValue, ParseBoolIsExactAndLowerCase) {
  bool value = false;
  EXPECT_EQ(Parse_Bool("true", &value), 0);
  EXPECT_TRUE(value);
  EXPECT_EQ(Parse_Bool("false", &value), 0);
  EXPECT_FALSE(value);
  for (const char* bad : {"True", "TRUE", "1", "", "yes", "true "}) {
    EXPECT_NE(Parse_Bool(bad, &value), 0) << bad;
  }
}
