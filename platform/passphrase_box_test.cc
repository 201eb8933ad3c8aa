/*
 * Boxes one secret, opens it, then tries copies of the box that differ from the good case in one
 * point each, and ends with the round trip of an empty text.
 */
#include "platform/passphrase_box.h"

#include <gtest/gtest.h>

#include <string>

// A box opens with its passphrase only; a change anywhere in it, or
// parameters that would make opening cost without bound, are refused.
TEST(PassphraseBox, OpensWithItsPassphraseOnly) {
  const std::string secret = "{\"access_key\":\"AK\",\"secret_key\":\"s\\u00e9cret\"}";
  PassphraseBox box;
  ASSERT_EQ(Box_With_Passphrase(secret, "correct horse", &box), 0);
  EXPECT_EQ(box.data.find("AK"), std::string::npos);
  std::string plain = "untouched";
  ASSERT_EQ(Open_Passphrase_Box(box, "correct horse", &plain), 0);
  EXPECT_EQ(plain, secret);

  // The same text and passphrase again: a new salt gives a new key, so the data differs too.
  PassphraseBox again;
  ASSERT_EQ(Box_With_Passphrase(secret, "correct horse", &again), 0);
  EXPECT_NE(again.salt, box.salt) << "fresh salt";
  EXPECT_NE(again.data, box.data);

  // Swaps the first base64 character for another valid one, so the text still decodes to the same
  // length and the refusal has to come from the tag check.
  auto flip = [](std::string text) {
    text[0] = text[0] == 'A' ? 'B' : 'A';
    return text;
  };
  struct Case {
    const char* what;
    PassphraseBox box;
    std::string passphrase;
  };
  std::vector<Case> refused = {{"wrong passphrase", box, "correct horsE"},
                               {"empty passphrase", box, ""}};
  Case changed{"changed data", box, "correct horse"};
  changed.box.data = flip(box.data);
  refused.push_back(changed);
  Case tag{"changed tag", box, "correct horse"};
  tag.box.tag = flip(box.tag);
  refused.push_back(tag);
  Case salt{"changed salt", box, "correct horse"};
  salt.box.salt = flip(box.salt);
  refused.push_back(salt);
  Case costly{"cost out of bounds", box, "correct horse"};
  // Still a power of two, so only the upper bound can refuse it.
  costly.box.n = kBoxScryptMaxN * 2;
  refused.push_back(costly);
  Case odd{"cost not a power of two", box, "correct horse"};
  // Within the range, so only the power-of-two test can refuse it.
  odd.box.n = 3000;
  refused.push_back(odd);
  Case cipher{"unknown cipher", box, "correct horse"};
  cipher.box.cipher = "aes-128-cbc";
  refused.push_back(cipher);
  for (const Case& c : refused) {
    std::string out = "untouched";
    EXPECT_EQ(Open_Passphrase_Box(c.box, c.passphrase, &out), -1) << c.what;
    EXPECT_EQ(out, "untouched") << c.what;
  }

  // Covers the path where data is the empty text and no base64 is decoded for it.
  PassphraseBox empty;
  ASSERT_EQ(Box_With_Passphrase("", "p", &empty), 0);
  std::string out = "x";
  ASSERT_EQ(Open_Passphrase_Box(empty, "p", &out), 0);
  EXPECT_EQ(out, "");
}
