// Fuzz target: the JSON text parser.  The input is copied into a buffer of
// exactly its length plus the terminating NUL, so a read past the text is
// caught by AddressSanitizer.  A parsed value prints as a text that parses
// again, and printing becomes stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  ScopedJson value(Json_Parse_Text(text.get()));
  if (!value) return 0;
  const std::string printed = Json_To_String_Plain(value.get());
  ScopedJson again(Json_Parse_Text(printed.c_str()));
  if (!again) std::abort();
  // json-c keeps a lenient number's own spelling ("02e") in the first print,
  // so the text is stable from the second print on.
  const std::string second = Json_To_String_Plain(again.get());
  ScopedJson third(Json_Parse_Text(second.c_str()));
  if (!third || second != Json_To_String_Plain(third.get())) std::abort();
  return 0;
}
