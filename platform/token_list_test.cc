/*
 * Checks TokenList against a table of texts, covering accepted splits as well as refused empty
 * pieces, empty text and null.
 */
#include "platform/token_list.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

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
    // Stops on a wrong count, because the loop below indexes the expected pieces by it;
    // "/a//////b" must give 0, having an empty piece between its two separators.
    ASSERT_EQ(list.Count(), static_cast<int>(c.pieces.size())) << "text '" << c.text << "'";
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Piece(i), c.pieces[i]) << c.text;
  }
  EXPECT_FALSE(TokenList(nullptr, ",").Valid());
}
