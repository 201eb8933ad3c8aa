#include "platform/request_agent.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

TEST(RequestAgent, FormDecoding) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> params;
  } cases[] = {
      {"a=1&b=two+words", {{"a", "1"}, {"b", "two words"}}},
      {"x=%41%2b%3D", {{"x", "A+="}}},
      {"bad=%G1%4&lone", {{"bad", "%G1%4"}, {"lone", ""}}},
      {"&&a=&=v", {{"a", ""}, {"", "v"}}},
      // A NUL byte becomes a line break, which every stored text and every
      // task id refuses, instead of cutting the value short.
      {"bin=%FF%00z", {{"bin", "\xEF\xBF\xBD\nz"}}},
      {"task_name=ab%00cd", {{"task_name", "ab\ncd"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse_Form_Text(c.text), c.params) << "form '" << c.text << "'";
  }
  AppRequestAgent agent({{"n", "12"}, {"n", "13"}, {"s", "x"}, {"big", "99999999999"}}, "u");
  int value = 0;
  EXPECT_EQ(agent.Int_Param("n", &value), 0);
  EXPECT_EQ(value, 12) << "the first occurrence counts";
  EXPECT_NE(agent.Int_Param("s", &value), 0);
  EXPECT_NE(agent.Int_Param("big", &value), 0);
  EXPECT_NE(agent.Int_Param("missing", &value), 0);
  EXPECT_EQ(agent.Param("missing"), nullptr);
}
