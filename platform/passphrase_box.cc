/*
 * Encrypts a text under a passphrase and opens it again, both ways through the same Derive step.
 * Boxing records its scrypt parameters, salt and iv in the box, and opening derives from those
 * recorded values, so boxes made with another cost within the bounds still open. Results are built
 * in locals and handed over only at the end.
 */
#include "platform/passphrase_box.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "platform/base64.h"
#include "platform/cipher_context.h"
#include "platform/crypto_library.h"

namespace {

constexpr size_t kSaltSize = 16;
constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
constexpr uint64_t kScryptR = 8;
constexpr uint64_t kScryptP = 1;

// A derived key, overwritten when it goes.
struct DerivedKey {
  unsigned char bytes[kKeySize] = {};
  ~DerivedKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// True when the parameters are ones this side derives with: n a power of
// two up to kBoxScryptMaxN, r and p small.
bool Scrypt_Bounds_Hold(uint64_t n, uint64_t r, uint64_t p) {
  // n & (n - 1) clears the lowest set bit and is 0 only for a power of two: 32768 & 32767 is 0,
  // 3000 & 2999 is not. The limits also cap the memory Derive allows: 128 * 32 * (2^20 + 4) is
  // about 4 GB.
  return n >= 2 && n <= kBoxScryptMaxN && (n & (n - 1)) == 0 && r >= 1 && r <= 32 && p >= 1 &&
         p <= 4;
}

bool Derive(const std::string& passphrase, const std::vector<unsigned char>& salt, uint64_t n,
            uint64_t r, uint64_t p, DerivedKey* key) {
  // scrypt needs 128 * r * (n + p) bytes and a little more.
  const uint64_t max_mem = 128 * r * (n + p) + (1u << 20);
  // OpenSSL refuses a derivation that needs more than max_mem. For a new box that is 128 * 8 *
  // 32769 plus 1 MB, about 34.6 million bytes.
  return EVP_PBE_scrypt(passphrase.data(), passphrase.size(), salt.data(), salt.size(), n, r, p,
                        max_mem, key->bytes, kKeySize) == 1;
}

}  // namespace

int Box_With_Passphrase(const std::string& plain, const std::string& passphrase,
                        PassphraseBox* box) {
  if (box == nullptr || !Start_Crypto_Library()) return -1;
  std::vector<unsigned char> salt(kSaltSize), iv(kIvSize), tag(kTagSize);
  // GCM must not use one key and iv pair for two texts, so both values are drawn anew for each
  // box.
  if (RAND_bytes(salt.data(), kSaltSize) != 1 || RAND_bytes(iv.data(), kIvSize) != 1) return -1;
  DerivedKey key;
  if (!Derive(passphrase, salt, kBoxScryptN, kScryptR, kScryptP, &key)) return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, iv.data()) != 1)
    return -1;
  std::vector<unsigned char> data(plain.size() + 16);
  int len = 0, total = 0;
  // An empty text skips the update and leaves len at 0; the final call still yields a tag to check
  // on opening.
  if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), data.data(), &len,
                                          reinterpret_cast<const unsigned char*>(plain.data()),
                                          static_cast<int>(plain.size())) != 1)
    return -1;
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), data.data() + total, &len) != 1) return -1;
  total += len;
  // The tag can be read only after the final call has succeeded.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) return -1;
  data.resize(static_cast<size_t>(total));
  PassphraseBox made;
  made.n = kBoxScryptN;
  made.r = kScryptR;
  made.p = kScryptP;
  made.salt = Base64_Encode(salt);
  made.iv = Base64_Encode(iv);
  made.tag = Base64_Encode(tag);
  // An empty text boxes to no bytes, which base64 cannot carry: it is
  // written as the empty text.
  made.data = data.empty() ? "" : Base64_Encode(data);
  *box = std::move(made);
  return 0;
}

int Open_Passphrase_Box(const PassphraseBox& box, const std::string& passphrase,
                        std::string* plain) {
  // These checks come before any derivation, so a box asking for too much cost is refused without
  // paying it.
  if (plain == nullptr || box.kdf != "scrypt" || box.cipher != "aes-256-gcm" ||
      !Scrypt_Bounds_Hold(box.n, box.r, box.p) || !Start_Crypto_Library())
    return -1;
  std::vector<unsigned char> salt, iv, tag, data;
  // The cipher calls read fixed sizes from iv and tag, so those must match exactly; the salt's
  // length is passed along and may vary from 8 bytes up.
  if (!Base64_Decode(box.salt, &salt) || !Base64_Decode(box.iv, &iv) ||
      !Base64_Decode(box.tag, &tag) || (!box.data.empty() && !Base64_Decode(box.data, &data)) ||
      salt.size() < 8 || iv.size() != kIvSize || tag.size() != kTagSize)
    return -1;
  DerivedKey key;
  if (!Derive(passphrase, salt, box.n, box.r, box.p, &key)) return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, iv.data()) != 1)
    return -1;
  std::string out(data.size() + 16, '\0');
  int len = 0, total = 0;
  if (!data.empty() && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()),
                                         &len, data.data(), static_cast<int>(data.size())) != 1) {
    // GCM writes out text before the tag has been checked, so a failure wipes what may already be
    // there.
    OPENSSL_cleanse(out.data(), out.size());
    return -1;
  }
  total = len;
  // The expected tag must be set before the final call, which compares it. A wrong passphrase
  // shows up here, as a key that does not fit the tag.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) !=
          1) {
    OPENSSL_cleanse(out.data(), out.size());
    return -1;
  }
  total += len;
  out.resize(static_cast<size_t>(total));
  plain->swap(out);
  return 0;
}
