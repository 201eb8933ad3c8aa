#include "platform/hex_text.h"

#include <gtest/gtest.h>

#include <vector>

TEST(HexText, WritesEachByteAsTwoLowerCaseDigitsHighHalfFirst) {
  struct Case {
    std::vector<unsigned char> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x0f, 0xf0}, "0ff0"},
      {{0xa5, 0x5a, 0xff, 0x10}, "a55aff10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex_Text(c.bytes.data(), c.bytes.size()), c.text);
  }
}
