#include "platform/json.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The member getters read only a member of their own type; any other
// member, an absent one and a view that is no object give the absent form.
TEST(Json, MemberGettersReadOnlyTheirOwnType) {
  ScopedJson view(Json_Parse_Text(
      "{\"text\": \"a b\", \"empty\": \"\", \"number\": 42, \"negative\": -7, \"flag\": true,"
      " \"off\": false, \"numeral\": \"42\", \"flag_word\": \"true\", \"list\": [\"x\"]}"));
  ASSERT_TRUE(view);
  ScopedJson not_object(Json_Parse_Text("[\"text\"]"));
  struct Case {
    const char* name;
    json_object* obj;
    const char* key;
    const char* text;  // Json_Find_Text; nullptr when absent
    std::optional<int> number;
    bool flag;
  } cases[] = {
      {"text", view.get(), "text", "a b", std::nullopt, false},
      {"empty text", view.get(), "empty", "", std::nullopt, false},
      {"number", view.get(), "number", nullptr, 42, false},
      {"negative", view.get(), "negative", nullptr, -7, false},
      {"true", view.get(), "flag", nullptr, std::nullopt, true},
      {"false", view.get(), "off", nullptr, std::nullopt, false},
      {"numeral is text", view.get(), "numeral", "42", std::nullopt, false},
      {"flag word is text", view.get(), "flag_word", "true", std::nullopt, false},
      {"list", view.get(), "list", nullptr, std::nullopt, false},
      {"absent", view.get(), "missing", nullptr, std::nullopt, false},
      {"null key", view.get(), nullptr, nullptr, std::nullopt, false},
      {"array", not_object.get(), "text", nullptr, std::nullopt, false},
      {"null view", nullptr, "text", nullptr, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const char* found = Json_Find_Text(c.obj, c.key);
    EXPECT_EQ(found == nullptr ? "(absent)" : std::string(found),
              c.text == nullptr ? "(absent)" : std::string(c.text))
        << c.name;
    EXPECT_EQ(Json_Text(c.obj, c.key), c.text == nullptr ? "" : c.text) << c.name;
    EXPECT_EQ(Json_Find_Int(c.obj, c.key), c.number) << c.name;
    EXPECT_EQ(Json_Int(c.obj, c.key), c.number.value_or(0)) << c.name;
    EXPECT_EQ(Json_Bool(c.obj, c.key), c.flag) << c.name;
  }
}

// A stored list is a text member holding a JSON list; anything else reads
// as the empty list, and elements that are not strings are left out.
TEST(Json, TextListReadsAStoredList) {
  struct Case {
    const char* name;
    const char* view;
    std::vector<std::string> items;
  } cases[] = {
      {"two paths", R"({"k": "[\"\\/a b\",\"q\\\"x\"]"})", {"/a b", "q\"x"}},
      {"empty list", R"({"k": "[]"})", {}},
      {"numbers left out", R"({"k": "[1,\"a\",null]"})", {"a"}},
      {"not a list", R"({"k": "{\"a\":\"b\"}"})", {}},
      {"plain text", R"({"k": "a,b"})", {}},
      {"unparsable", R"({"k": "[\"a\""})", {}},
      {"array member", R"({"k": ["a"]})", {}},
      {"absent", R"({"j": "[\"a\"]"})", {}},
  };
  for (const auto& c : cases) {
    ScopedJson view(Json_Parse_Text(c.view));
    ASSERT_TRUE(view) << c.name;
    EXPECT_EQ(Json_Text_List(view.get(), "k"), c.items) << c.name;
  }
}

// Lists are stored in json-c's plain form, which escapes the slash too.
TEST(Json, PlainListsAreJsonCsPlainForm) {
  EXPECT_EQ(Json_Plain_String_List({}), "[]");
  EXPECT_EQ(Json_Plain_String_List({"/a b", "q\"x"}), "[\"\\/a b\",\"q\\\"x\"]");
  EXPECT_EQ(Json_Plain_Int_List({}), "[]");
  EXPECT_EQ(Json_Plain_Int_List({1, 31}), "[1,31]");
  // What is written reads back as the same list.
  ScopedJson view(Json_New_Object());
  const std::vector<std::string> paths = {"/share/a", "b\\c", "line\nbreak"};
  Json_Add_String(view.get(), "k", Json_Plain_String_List(paths).c_str());
  EXPECT_EQ(Json_Text_List(view.get(), "k"), paths);
}
