/*
 * Checks that Wipe clears the bytes where they lie, by reading the buffer again afterwards, and
 * that a SecretText leaves the text it was filled from alone.
 */
#include "platform/secret_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wipe, OverwritesEveryByteInPlaceAndEmptiesTheText) {
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"short text in the string's own buffer", "sk-1"},
      {"text on the heap", "a secret key that is far longer than any small-string buffer"},
      {"text with a NUL inside", std::string("ab\0cd", 5)},
      {"empty text", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = row.text;
    // Pointer and size are taken before the call, because Wipe sets the size to 0.
    const char* bytes = text.data();
    const size_t size = text.size();
    Wipe(&text);
    EXPECT_TRUE(text.empty());
    // clear() keeps the buffer, so the old bytes can still be looked at.
    ASSERT_EQ(bytes, text.data());
    EXPECT_EQ(std::string(size, '\0'), std::string(bytes, size));
  }
  // Passes by returning at all: a null text must be ignored.
  Wipe(nullptr);
}

TEST(SecretText, HolderWipesOnlyItsOwnText) {
  std::string outside = "kept";
  {
    SecretText secret;
    secret.text = outside;
    secret.text += " and more, long enough to live on the heap";
  }
  // The holder had its own copy, wiped at the inner closing brace.
  EXPECT_EQ("kept", outside);
}

}  // namespace
