/*
 * Checks that sealed texts open to what went in, and that a changed text, another key or malformed
 * input is refused with the output left alone.
 */
#include "platform/seal.h"

#include <string>

#include "gtest/gtest.h"

TEST(Seal, RoundTripsAndRefusesTamperedOrForeignTexts) {
  const std::string key = "0123456789abcdef";
  const std::string secrets[] = {"AKIAEXAMPLEKEY", "", "with \"quotes\" and $dollars\\",
                                 std::string(500, 'x')};
  for (const std::string& secret : secrets) {
    std::string sealed, opened;
    ASSERT_EQ(Seal_Text(secret, &sealed, key), 0);
    EXPECT_EQ(sealed.find('\n'), std::string::npos);
    // Searching for an empty string succeeds at position 0, so the check would fail for the empty
    // secret.
    if (!secret.empty()) {
      EXPECT_EQ(sealed.find(secret), std::string::npos);
    }
    ASSERT_EQ(Unseal_Text(sealed, &opened, key), 0);
    EXPECT_EQ(opened, secret);
  }
  std::string a, b;
  ASSERT_EQ(Seal_Text("same", &a, key), 0);
  ASSERT_EQ(Seal_Text("same", &b, key), 0);
  EXPECT_NE(a, b) << "every seal takes a fresh nonce";

  std::string opened = "untouched";
  std::string tampered = a;
  // The replacement always differs from the character it replaces, so the text really changes.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_NE(Unseal_Text(tampered, &opened, key), 0);
  EXPECT_NE(Unseal_Text(a, &opened, "fedcba9876543210"), 0);
  EXPECT_NE(Unseal_Text("plain-text-key", &opened, key), 0);
  EXPECT_NE(Unseal_Text("", &opened, key), 0);
  EXPECT_EQ(opened, "untouched");
  EXPECT_NE(Seal_Text("x", &a, "short"), 0);
}
