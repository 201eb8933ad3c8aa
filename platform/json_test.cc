#include "platform/json.h"

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace {

// Parses a copy of exactly the text and its NUL, so that a read past the
// text is caught under AddressSanitizer.
std::string Parsed(const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  ScopedJson value(Json_Parse_Text(copy.get()));
  return value ? Json_To_String_Plain(value.get()) : "(refused)";
}

}  // namespace

// The parser takes one whole value followed only by blanks; a text that ends
// inside a comment (where json-c reports a parse end beyond the text) is
// refused without reading past it.
TEST(Json, ParseTextTakesOneWholeValue) {
  struct Case {
    const char* text;
    const char* parsed;
  } cases[] = {
      {"58", "58"},
      {" [1, 2] \n", "[1,2]"},
      {"{\"a\":\"b\"}", "{\"a\":\"b\"}"},
      {"[\"2023/archive\"]", "[\"2023\\/archive\"]"},
      {"[1] /* closed */", "[1]"},
      {"2023//archive", "(refused)"},
      {"[\"a\"]/* open", "(refused)"},
      {"[\"2023/*archive", "(refused)"},
      {"[1] // to the end", "(refused)"},
      {"/* only a comment", "(refused)"},
      {"[1] x", "(refused)"},
      {"", "(refused)"},
      {"[", "(refused)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.parsed) << "text '" << c.text << "'";
  EXPECT_EQ(Json_Parse_Text(nullptr), nullptr);
}

// Json_Quote writes "/" as json-c does unless asked to keep it.
TEST(Json, QuoteEscapesTheSlashOnlyWhenAsked) {
  struct Case {
    const char* text;
    const char* escaped;
    const char* kept;
  } cases[] = {
      {"a/b", "\"a\\/b\"", "\"a/b\""},
      {"q\"\\", "\"q\\\"\\\\\"", "\"q\\\"\\\\\""},
      {"line\n", "\"line\\n\"", "\"line\\n\""},
      {"", "\"\"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Json_Quote(c.text), c.escaped) << c.text;
    EXPECT_EQ(Json_Quote(c.text, QuoteSlash::kKeep), c.kept) << c.text;
  }
}
