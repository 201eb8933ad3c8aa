// Texts that hold a credential in the clear (an opened key, a configuration
// section or command that carries one): overwritten before their memory is
// given back, so that no copy of the key lingers in freed memory.
#ifndef SFY_PLATFORM_SECRET_TEXT_H_
#define SFY_PLATFORM_SECRET_TEXT_H_

#include <string>

// Overwrites every byte of *text with NUL and empties it.  Nothing when text
// is null.
void Wipe(std::string* text);

// Holds one credential-carrying text and wipes it when the holder goes.  Not
// copyable, so that the text is never duplicated by accident.
struct SecretText {
  std::string text;
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Wipe(&text); }
};

#endif  // SFY_PLATFORM_SECRET_TEXT_H_
