// Fuzz target: the form decoder and the cookie reader.  Every decoded name
// and value must be valid UTF-8 (the decoder promises it, so each can go into
// a JSON answer) and free of NUL bytes; a cookie value never ends in a blank
// and never holds a ';'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/request_agent.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& [name, value] : Parse_Form_Text(text)) {
    if (Valid_Utf8(name) != name || Valid_Utf8(value) != value) std::abort();
    // No value is cut short by a NUL when it is read as a C string.
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) std::abort();
  }
  const std::string cookie = Cookie_Value(text, "sfy_session");
  if (!cookie.empty() && cookie.back() == ' ') std::abort();
  if (cookie.find(';') != std::string::npos) std::abort();
  return 0;
}
