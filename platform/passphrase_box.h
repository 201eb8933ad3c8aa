// Secrets protected by a passphrase, for files that leave the appliance (the
// task export): a key derived with scrypt (memory-hard, OpenSSL's
// EVP_PBE_scrypt) from the passphrase and a random salt, and AES-256-GCM,
// whose tag tells a wrong passphrase or a changed file from the right one.
#ifndef SFY_PLATFORM_PASSPHRASE_BOX_H_
#define SFY_PLATFORM_PASSPHRASE_BOX_H_

#include <cstdint>
#include <string>

// A boxed text with what opening it needs besides the passphrase; the
// binary members are base64 texts.
struct PassphraseBox {
  std::string kdf = "scrypt";
  uint64_t n = 0;  // scrypt's cost (a power of two)
  uint64_t r = 0;
  uint64_t p = 0;
  std::string salt;
  std::string cipher = "aes-256-gcm";
  std::string iv;
  std::string tag;
  std::string data;
};

// The scrypt cost of new boxes (2^15, r 8, p 1: about 32 MB and a tenth of a
// second), and the most an opened box may ask for.
inline constexpr uint64_t kBoxScryptN = 1u << 15;
inline constexpr uint64_t kBoxScryptMaxN = 1u << 20;

// Boxes `plain` with `passphrase` (fresh salt and iv).  0, or -1 when the
// library fails.
[[nodiscard]] int Box_With_Passphrase(const std::string& plain, const std::string& passphrase,
                                      PassphraseBox* box);

// Opens the box: 0 and *plain; -1 for a wrong passphrase, a changed box,
// an unknown kdf or cipher, or scrypt parameters out of bounds.  *plain is
// untouched on failure.
[[nodiscard]] int Open_Passphrase_Box(const PassphraseBox& box, const std::string& passphrase,
                                      std::string* plain);

#endif  // SFY_PLATFORM_PASSPHRASE_BOX_H_
