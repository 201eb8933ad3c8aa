/*
 * Converts a password to rclone's obscured text and back. Rclone_Obscure only draws the IV and
 * leaves the rest to Rclone_Obscure_With_Iv, which encrypts and encodes IV and cipher text as one
 * string. Rclone_Reveal decodes, takes the first 16 bytes as the IV and runs the remainder through
 * the same Ctr_Crypt.
 */
#include "platform/rclone_obscure.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/cipher_context.h"
#include "platform/crypto_library.h"
#include "platform/secret_text.h"

namespace {

// rclone's published key of the obscured form (fs/config/obscure).
constexpr unsigned char kObscureKey[32] = {
    0x9c, 0x93, 0x5b, 0x48, 0x73, 0x0a, 0x55, 0x4d, 0x6b, 0xfd, 0x7c, 0x63, 0xc8, 0x86, 0xa9, 0x2b,
    0xd3, 0x90, 0x19, 0x8e, 0xb8, 0x12, 0x8a, 0xfb, 0xf4, 0xde, 0x16, 0x2b, 0x8b, 0x95, 0xf6, 0x38,
};
constexpr size_t kIvSize = 16;
// A character's index is its six-bit value; Base64_Url_Digit is the inverse and must stay in step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// AES-256-CTR of `in` under the fixed key and `iv` (the same both ways).
bool Ctr_Crypt(const std::string& in, const unsigned char* iv, std::string* out) {
  if (!Start_Crypto_Library()) return false;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, kObscureKey, iv) != 1) {
    return false;
  }
  // CTR is a stream mode: the output is as long as the input, with no padding, so no final call
  // has to add bytes.
  out->assign(in.size(), '\0');
  int len = 0;
  if (!in.empty() && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out->data()),
                                       &len, reinterpret_cast<const unsigned char*>(in.data()),
                                       static_cast<int>(in.size())) != 1) {
    Wipe(out);
    return false;
  }
  return true;
}

// Unpadded URL-safe base64 (RFC 4648 section 5, Go's RawURLEncoding).
std::string Base64_Url(const std::string& data) {
  std::string out;
  size_t i = 0;
  // Three bytes become four digits: "Man" is 0x4d616e, split into 19, 22, 5 and 46, which gives
  // "TWFu".
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  // One byte left over needs two digits and two bytes need three, the missing low bits being zero:
  // "M" gives "TQ" and "Ma" gives "TWE".
  const size_t rest = data.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

int Base64_Url_Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// False for a character outside the alphabet or a length no encoding gives.
bool From_Base64_Url(const std::string& text, std::string* data) {
  // A lone last character carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const int digit = Base64_Url_Digit(c);
    if (digit < 0) return false;
    // Only the low `bits` bits are still pending; older ones were written out and may shift off
    // the top. For "TWE", W brings 12 bits and yields 0x4d, E brings the count to 10 and yields
    // 0x61, and the last 2 bits are dropped.
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  data->swap(out);
  return true;
}

}  // namespace

int Rclone_Obscure_With_Iv(const std::string& text, const std::string& iv, std::string* out) {
  // Ctr_Crypt gets a bare pointer and the cipher reads 16 bytes from it, so the length must be
  // checked here.
  if (iv.size() != kIvSize || out == nullptr) return -1;
  SecretText cipher;
  if (!Ctr_Crypt(text, reinterpret_cast<const unsigned char*>(iv.data()), &cipher.text)) return -1;
  *out = Base64_Url(iv + cipher.text);
  return 0;
}

int Rclone_Obscure(const std::string& text, std::string* out) {
  std::string iv(kIvSize, '\0');
  if (!Start_Crypto_Library() ||
      RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(kIvSize)) != 1) {
    return -1;
  }
  return Rclone_Obscure_With_Iv(text, iv, out);
}

int Rclone_Reveal(const std::string& obscured, std::string* out) {
  SecretText data;
  // Exactly 16 bytes, or 22 characters, is accepted: it is the form of an empty password.
  if (out == nullptr || !From_Base64_Url(obscured, &data.text) || data.text.size() < kIvSize) {
    return -1;
  }
  SecretText plain;
  if (!Ctr_Crypt(data.text.substr(kIvSize),
                 reinterpret_cast<const unsigned char*>(data.text.data()), &plain.text)) {
    return -1;
  }
  // Reached only after decoding and decryption have succeeded, so a failure leaves *out as it was.
  out->swap(plain.text);
  return 0;
}
