// Bytes as lower-case hexadecimal text: how tokens and digests are written
// into files and answers.
#ifndef SFY_PLATFORM_HEX_TEXT_H_
#define SFY_PLATFORM_HEX_TEXT_H_

#include <cstddef>
#include <string>

// Two lower-case hexadecimal digits for each of the `size` bytes at `data`,
// the high half first.
std::string Hex_Text(const unsigned char* data, size_t size);

#endif  // SFY_PLATFORM_HEX_TEXT_H_
