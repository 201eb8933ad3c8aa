/*
 * Runs a table of texts through the splitter and compares the whole list of lines for each.
 */
#include "platform/text_lines.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

TEST(TextLines, SplitsAtLineBreaksOnly) {
  // The texts are std::string, so that the NUL case can give its length; a plain literal would end
  // at the NUL.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"one unended", "a", {"a"}},
      {"one ended", "a\n", {"a"}},
      {"lone break", "\n", {""}},
      {"empty line kept", "a\n\nb", {"a", "", "b"}},
      {"two breaks at the end", "a\n\n", {"a", ""}},
      {"carriage return stays", "a\r\nb\r", {"a\r", "b\r"}},
      {"blank lines", " \n\t\n", {" ", "\t"}},
      {"NUL inside", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Text_Lines(c.text), c.lines) << c.name;
}
