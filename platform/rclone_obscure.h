// rclone's "obscured" form of a password in its configuration file: AES-256
// in CTR mode under the fixed key that rclone publishes, a random 16-byte IV
// in front, all in unpadded URL-safe base64.  It hides a password from a
// glance only (anyone with rclone can reveal it); the file's mode protects it.
#ifndef SFY_PLATFORM_RCLONE_OBSCURE_H_
#define SFY_PLATFORM_RCLONE_OBSCURE_H_

#include <string>

// 0 and *out = the obscured form of `text` with a fresh random IV; negative
// when the random bytes or the cipher fail (*out untouched).
[[nodiscard]] int Rclone_Obscure(const std::string& text, std::string* out);

// The obscured form with the given IV (16 bytes): the deterministic core of
// Rclone_Obscure, for checks against rclone's own output.  Negative for an IV
// of another length or a cipher failure.
[[nodiscard]] int Rclone_Obscure_With_Iv(const std::string& text, const std::string& iv,
                                         std::string* out);

// 0 and *out = the password in an obscured text (rclone reveal); negative for
// a text that is not unpadded URL-safe base64 of at least an IV.
[[nodiscard]] int Rclone_Reveal(const std::string& obscured, std::string* out);

#endif  // SFY_PLATFORM_RCLONE_OBSCURE_H_
