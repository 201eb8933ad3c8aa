/*
 * Checks the digest function in two ways: against fixed digests, and against OpenSSL for inputs of
 * many lengths. Both compare hexadecimal text, so that a failure prints readable digests.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

std::string Hex(const std::array<uint8_t, kSha256Size>& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    // High half first: byte 0xe3 becomes "e3".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The million-character input takes the digest through many blocks; the empty one consists of
// padding alone.
TEST(Sha256, KnownDigests) {
  struct Case {
    const char* what;
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks (448 bits)", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Sha256(c.input)), c.digest) << c.what;
  }
}

// Session files made before are named by OpenSSL's digest; every length
// around the block and padding edges gives the same bytes.
TEST(Sha256, SameAsTheCryptoLibraryAtEveryLength) {
  // A fixed seed gives the same inputs in each run, so a failing length can be repeated.
  std::mt19937 random(7);
  // Blocks have 64 bytes and the padding needs at least 9, so 55 bytes still fit one block while
  // 56 need a second; 300 passes several such edges.
  for (size_t length = 0; length <= 300; ++length) {
    std::string input(length, '\0');
    for (char& c : input) c = static_cast<char>(random());
    std::array<uint8_t, kSha256Size> expected{};
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(input.data(), input.size(), expected.data(), &size, EVP_sha256(), nullptr),
              1);
    ASSERT_EQ(size, kSha256Size);
    EXPECT_EQ(Hex(Sha256(input)), Hex(expected)) << "length " << length;
  }
}

}  // namespace
