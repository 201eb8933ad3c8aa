/*
 * Encrypts a text under a 16-byte key and prints the result as base64, and reverses this only when
 * the authentication tag matches. Both directions share one byte layout: 12 bytes of nonce, then
 * cipher text as long as the plain text, then 16 bytes of tag. *out is written as the last step,
 * so a failed call leaves it as it was.
 */
#include "platform/seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "platform/base64.h"
#include "platform/cipher_context.h"
#include "platform/crypto_library.h"

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 16;

}  // namespace

int Seal_Text(const std::string& text, std::string* out, const std::string& key) {
  if (out == nullptr || key.size() != kKeySize) return -1;
  // GCM adds no padding, so the size is exact: a 4-byte text gives 12 + 4 + 16 = 32 bytes before
  // base64.
  std::vector<unsigned char> sealed(kNonceSize + text.size() + kTagSize);
  if (!Start_Crypto_Library() || RAND_bytes(sealed.data(), kNonceSize) != 1) return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return -1;
  const unsigned char* k = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, k, sealed.data()) != 1) return -1;
  int len = 0;
  if (!text.empty() && EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonceSize, &len,
                                         reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size())) != 1) {
    return -1;
  }
  int final_len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonceSize + len, &final_len) != 1) return -1;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          sealed.data() + kNonceSize + text.size()) != 1) {
    return -1;
  }
  *out = Base64_Encode(sealed);
  return 0;
}

int Unseal_Text(const std::string& sealed, std::string* out, const std::string& key) {
  if (out == nullptr || key.size() != kKeySize) return -1;
  std::vector<unsigned char> data;
  // The length is checked before the unsigned subtraction below: 27 bytes would wrap to a huge
  // body, while 28 is a sealed empty text.
  if (!Base64_Decode(sealed, &data) || data.size() < kNonceSize + kTagSize) return -1;
  const size_t body = data.size() - kNonceSize - kTagSize;
  if (!Start_Crypto_Library()) return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return -1;
  const unsigned char* k = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, k, data.data()) != 1) return -1;
  std::string plain(body, '\0');
  int len = 0;
  if (body > 0 && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                    data.data() + kNonceSize, static_cast<int>(body)) != 1) {
    return -1;
  }
  // The stored tag must be set before the final call, which compares it and fails on a wrong key
  // or changed bytes; until then the decrypted text is unverified.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          data.data() + kNonceSize + body) != 1) {
    return -1;
  }
  int final_len = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                          &final_len) != 1) {
    return -1;
  }
  *out = plain;
  return 0;
}
