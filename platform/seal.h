// Sealing of credentials: AES-128-GCM keyed by the 16-character sealing key,
// a random 96-bit nonce per seal, printed as base64 of nonce, cipher text and
// tag.  The sealed text is printable, one line, and never holds the plain text.
#ifndef SFY_PLATFORM_SEAL_H_
#define SFY_PLATFORM_SEAL_H_

#include <string>

// 0 and the sealed text in *out; negative when the key is not 16 characters
// or the cipher fails.
[[nodiscard]] int Seal_Text(const std::string& text, std::string* out, const std::string& key);

// 0 and the plain text in *out; negative for a text that is not a sealed text,
// was sealed with another key, or was changed.  *out is untouched on failure.
[[nodiscard]] int Unseal_Text(const std::string& sealed, std::string* out, const std::string& key);

#endif  // SFY_PLATFORM_SEAL_H_
