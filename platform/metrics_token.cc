/*
 * Makes a random token and checks presented ones by hashing them the same way and comparing hex
 * digests with the stored file. Bearer_Token is the step before such a check, cutting the token
 * out of a header value.
 */
#include "platform/metrics_token.h"

#include <openssl/rand.h>
#include <strings.h>

#include <array>
#include <cstdint>

#include "platform/crypto_library.h"
#include "platform/file_utils.h"
#include "platform/hex_text.h"
#include "platform/paths.h"
#include "platform/sha256.h"

namespace {

constexpr size_t kTokenBytes = 16;

std::string Digest_Hex(const std::string& token) {
  const std::array<uint8_t, kSha256Size> digest = Sha256(token);
  return Hex_Text(digest.data(), digest.size());
}

}  // namespace

int New_Metrics_Token(std::string* token) {
  unsigned char random[kTokenBytes];
  if (!Start_Crypto_Library() || RAND_bytes(random, sizeof random) != 1) return -1;
  const std::string made = Hex_Text(random, sizeof random);
  const std::string path = Rooted(kMetricsTokenPath);
  Ensure_Parent_Dir(path);
  // The digest is stored before the caller gets the token, so a failed write hands out nothing.
  if (Write_File_Atomic(path, Digest_Hex(made) + "\n", 0600) != 0) return -1;
  *token = made;
  return 0;
}

bool Metrics_Token_Accepted(const std::string& presented) {
  // Two hex digits per byte: 16 bytes make 32 characters, and another length is refused before the
  // file is read.
  if (presented.size() != 2 * kTokenBytes) return false;
  std::string stored;
  if (Read_Whole_File(Rooted(kMetricsTokenPath), &stored) != 0) return false;
  if (!stored.empty() && stored.back() == '\n') stored.pop_back();
  const std::string digest = Digest_Hex(presented);
  if (stored.size() != digest.size()) return false;
  unsigned char difference = 0;
  // No early exit: one differing character leaves a bit set in difference.
  for (size_t i = 0; i < digest.size(); ++i) {
    difference |= static_cast<unsigned char>(digest[i] ^ stored[i]);
  }
  return difference == 0;
}

std::string Bearer_Token(const char* authorization) {
  if (authorization == nullptr) return "";
  const std::string value(authorization);
  size_t at = value.find_first_not_of(' ');
  if (at == std::string::npos || value.size() - at < 7 ||
      strncasecmp(value.c_str() + at, "Bearer ", 7) != 0) {
    return "";
  }
  // For "Bearer  abc " at becomes 8 and end is 10, which gives "abc"; "Bearer a b" keeps an inner
  // blank and gives "".
  at = value.find_first_not_of(' ', at + 7);
  if (at == std::string::npos) return "";
  size_t end = value.find_last_not_of(' ');
  const std::string token = value.substr(at, end - at + 1);
  return token.find(' ') == std::string::npos ? token : "";
}
