// Base64 (RFC 4648, with padding, no line breaks) of binary data.
#ifndef SFY_PLATFORM_BASE64_H_
#define SFY_PLATFORM_BASE64_H_

#include <string>
#include <vector>

// The base64 text of the bytes.
std::string Base64_Encode(const std::vector<unsigned char>& data);

// True and the bytes in *data for a base64 text (non-empty, length a multiple
// of four, only the alphabet and padding); false otherwise, *data untouched.
bool Base64_Decode(const std::string& text, std::vector<unsigned char>* data);

#endif  // SFY_PLATFORM_BASE64_H_
