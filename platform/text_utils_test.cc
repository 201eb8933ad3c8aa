/*
 * Pins down text parsing, shell quoting, path and UTF-8 clean-up, and also exercises TokenList and
 * PatternMatcher. The larger tests walk a local table and name the failing text in the message, so
 * a new case is one more row. Shell quoting is proved by a real /bin/sh that prints the word back.
 */
#include "platform/text_utils.h"

#include <climits>
#include <cstdlib>

#include "gtest/gtest.h"
#include "platform/pattern_matcher.h"
#include "platform/token_list.h"
#include "testsupport/sandbox.h"

TEST(TextUtils, ParseIntAcceptsOnlyWholeDecimalTexts) {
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
    // Failures are folded to -1 because the parser promises just a non-zero result, not a
    // particular code.
    EXPECT_EQ(Parse_Int(c.text, &value) == 0 ? 0 : -1, c.rc) << "text '" << c.text << "'";
    if (c.rc == 0) {
      EXPECT_EQ(value, c.value) << "text '" << c.text << "'";
    }
  }
  int64_t big = 0;
  EXPECT_EQ(Parse_Int64("9000000000", &big), 0);
  EXPECT_EQ(big, 9000000000LL);
  EXPECT_NE(Parse_Int64("99999999999999999999", &big), 0);
}

TEST(TextUtils, ParseBoolIsExactAndLowerCase) {
  bool value = false;
  EXPECT_EQ(Parse_Bool("true", &value), 0);
  EXPECT_TRUE(value);
  EXPECT_EQ(Parse_Bool("false", &value), 0);
  EXPECT_FALSE(value);
  for (const char* bad : {"True", "TRUE", "1", "", "yes", "true "}) {
    EXPECT_NE(Parse_Bool(bad, &value), 0) << bad;
  }
}

TEST(TextUtils, EscapeCharsReports114WhenNothingNeedsEscaping) {
  std::string out = "untouched";
  // Semicolon, pipe, ampersand and single quote have no special meaning inside double quotes, so
  // they are not in the escape set and the text needs no change.
  EXPECT_EQ(Escape_Chars(0, "plain text; | & 'x'", kShellSpecialChars, &out), kEscapeNothingToDo);
  EXPECT_EQ(out, "untouched");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a$b", "a\\$b"},
      {"`id`", "\\`id\\`"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"c:\\x", "c:\\\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escape_Chars(0, c.in, kShellSpecialChars, &out), 0) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  EXPECT_LT(Escape_Chars(0, nullptr, kShellSpecialChars, &out), 0);
}

TEST(TextUtils, ShellWordComesBackUnchangedFromTheShell) {
  const char* values[] = {"plain",    "-rf /",       "a b",         "x;y|z&w", "$HOME `id` $(id)",
                          "q\"uo'te", "back\\slash", "line\nbreak", ""};
  for (const char* v : values) {
    // printf '%s' adds no newline, so the output must equal the value byte for byte; an unescaped
    // dollar or backquote would be expanded before printf saw it.
    const ProgramResult result = Run_Program({"/bin/sh", "-c", "printf '%s' " + Shell_Word(v)}, {});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string& got = result.out;
    EXPECT_EQ(got, v) << "value '" << v << "'";
  }
}

TEST(TextUtils, PathFormsGivesOneLeadingSlash) {
  EXPECT_EQ(PathForms("a/b"), "/a/b");
  EXPECT_EQ(PathForms("/a/b"), "/a/b");
  EXPECT_EQ(PathForms("///a"), "/a");
  EXPECT_EQ(PathForms(""), "/");
}

TEST(TextUtils, ValidUtf8ReplacesBrokenSequences) {
  EXPECT_EQ(Valid_Utf8("h\xC3\xA9llo"), "h\xC3\xA9llo");
  // The literal is split because "b" would otherwise be read as one more hex digit of \xFF.
  EXPECT_EQ(Valid_Utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Valid_Utf8("\xC3"), "\xEF\xBF\xBD");
  // ED A0 80 would decode to U+D800; the lead byte is refused, then A0 and 80 fail as lead bytes
  // in turn, giving three replacements.
  EXPECT_EQ(Valid_Utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(TokenList, SplitsAndRefusesEmptyPieces) {
  struct Case {
    const char* text;
    const char* sep;
    bool valid;
    std::vector<std::string> pieces;
  } cases[] = {
      {"/a///b", "///", true, {"/a", "b"}},
      {"/only", "///", true, {"/only"}},
      {"1,2,3", ",", true, {"1", "2", "3"}},
      {"", ",", false, {}},
      {"1,,2", ",", false, {}},
      {"1,2,", ",", false, {}},
      {",1", ",", false, {}},
      {"/a//////b", "///", false, {}},
  };
  for (const auto& c : cases) {
    TokenList list(c.text, c.sep);
    EXPECT_EQ(list.Valid(), c.valid) << "text '" << c.text << "'";
    // A wrong count must stop the test here, since the loop indexes the expected pieces by the
    // list's own count.
    ASSERT_EQ(list.Count(), static_cast<int>(c.pieces.size())) << "text '" << c.text << "'";
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Piece(i), c.pieces[i]) << c.text;
  }
  EXPECT_FALSE(TokenList(nullptr, ",").Valid());
}

TEST(PatternMatcher, GivesSubExpressionTexts) {
  PatternMatcher m;
  ASSERT_EQ(m.Compile("O-([^-]*)-([^-]*)-([^-]*)-([^:]*):(.*)"), 0);
  ASSERT_EQ(m.Match("O-2024-2-29-23:05"), 0);
  // Five parenthesised parts give a count of 6, and index 1 is the first part, 2024.
  ASSERT_EQ(m.Group_Count(), 6);
  EXPECT_EQ(m.Group(1), "2024");
  EXPECT_EQ(m.Group(3), "29");
  EXPECT_EQ(m.Group(5), "05");
  EXPECT_NE(m.Match("W-1-2:3"), 0);
  EXPECT_NE(m.Compile("(unclosed"), 0);
  // A failed Compile leaves no usable pattern behind, not even the earlier one.
  EXPECT_NE(m.Match("anything"), 0);
}

TEST(TextUtils, LeadingNumbersReadLikeAStream) {
  struct Case {
    const char* text;
    int expected;
  };
  // Unlike Parse_Int, trailing characters are ignored ("31," gives 31); a sign must touch its
  // digits, so "- 5" gives 0.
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
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    EXPECT_EQ(Parse_Leading_Int(c.text), c.expected);
  }
  // 4294967296000 is 1000 times 2 to the 32nd, so a cut to 32 bits would give 0 and be noticed.
  EXPECT_EQ(Parse_Leading_Int64("4294967296000"), 4294967296000LL);
  EXPECT_EQ(Parse_Leading_Int64("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(Parse_Leading_Int64("-99999999999999999999"), INT64_MIN);
  EXPECT_EQ(Parse_Leading_Int64("-9223372036854775808"), INT64_MIN);
}
