// Valid UTF-8 from any bytes.
#ifndef SFY_PLATFORM_UTF8_H_
#define SFY_PLATFORM_UTF8_H_

#include <string>

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string Valid_Utf8(const std::string& text);

#endif  // SFY_PLATFORM_UTF8_H_
