#include "platform/session.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/crypto_library.h"
#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "platform/text_utils.h"

namespace {

constexpr size_t kTokenBytes = 16;

std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

bool Is_Token(const std::string& token) {
  if (token.size() != 2 * kTokenBytes) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Sessions_Dir() { return Rooted(kEtcDir) + "/sessions"; }

// Sessions are stored under the SHA-256 of their token, so the files do not
// reveal any usable token.
std::string Session_File(const std::string& token) {
  const std::array<uint8_t, kSha256Size> digest = Sha256(token);
  return Sessions_Dir() + "/" + Hex(digest.data(), digest.size());
}

}  // namespace

int Create_Session(const std::string& user, long seconds, std::string* token) {
  if (token == nullptr || user.empty() || user.size() > 127 || seconds <= 0) return -1;
  for (char c : user) {
    if (c == '\n' || c == '\r' || c == '\0') return -1;
  }
  unsigned char random[kTokenBytes];
  if (!Start_Crypto_Library() || RAND_bytes(random, sizeof random) != 1) return -1;
  std::string new_token = Hex(random, sizeof random);
  if (Make_Dirs(Rooted(kSkyFerryDir), 0755) != 0 || Make_Dirs(Sessions_Dir(), 0700) != 0) return -1;
  const long expiry = static_cast<long>(time(nullptr)) + seconds;
  std::string content = user + "\n" + std::to_string(expiry) + "\n";
  if (Write_File_Atomic(Session_File(new_token), content, 0600) != 0) return -1;
  *token = new_token;
  return 0;
}

int Revoke_Session(const std::string& token) {
  if (!Is_Token(token)) return -1;
  return unlink(Session_File(token).c_str()) == 0 ? 0 : -1;
}

int Check_Session(const std::string& token, std::string* user) {
  if (!Is_Token(token)) return -1;
  std::string content;
  if (Read_Whole_File(Session_File(token), &content) != 0) return -1;
  size_t newline = content.find('\n');
  if (newline == std::string::npos || newline == 0) return -1;
  std::string name = content.substr(0, newline);
  std::string rest = content.substr(newline + 1);
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  int64_t expiry = 0;
  if (Parse_Int64(rest.c_str(), &expiry) != 0) return -1;
  if (static_cast<int64_t>(time(nullptr)) >= expiry) return kSessionExpired;
  if (user != nullptr) *user = name;
  return 0;
}
