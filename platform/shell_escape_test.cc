/*
 * Checks the escaping as text first, and then by giving quoted words to a real shell and comparing
 * what comes back.
 */
#include "platform/shell_escape.h"

#include <string>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(ShellEscape, EscapeCharsReports114WhenNothingNeedsEscaping) {
  std::string out = "untouched";
  // The other shell characters here, such as ';' and '|', have no special meaning inside double
  // quotes, so they need no backslash.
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

TEST(ShellEscape, ShellWordComesBackUnchangedFromTheShell) {
  const char* values[] = {"plain",    "-rf /",       "a b",         "x;y|z&w", "$HOME `id` $(id)",
                          "q\"uo'te", "back\\slash", "line\nbreak", ""};
  for (const char* v : values) {
    // The '%s' format prints the word without adding a line break or reading it as a format, so
    // the output must equal the value byte for byte, even for the empty one.
    const ProgramResult result = Run_Program({"/bin/sh", "-c", "printf '%s' " + Shell_Word(v)}, {});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string& got = result.out;
    EXPECT_EQ(got, v) << "value '" << v << "'";
  }
}
