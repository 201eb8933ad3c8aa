#include "platform/response.h"

#include <cstdio>
#include <string>

#include "platform/json.h"
#include "platform/utf8.h"

namespace {

std::string Quoted(const char* text, QuoteSlash slash = QuoteSlash::kEscape) {
  return Json_Quote(Valid_Utf8(text == nullptr ? "" : text), slash);
}

void Put(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void Print_Error_With_Message(int code, const char* message) {
  Put("{ \"success\": false, \"error_code\": " + std::to_string(code) +
      ", \"error_msg\": " + Quoted(message, QuoteSlash::kKeep) + " }\n");
}

void Print_Error_Code(int code) {
  Put("{ \"success\": false, \"error_code\": " + std::to_string(code) + " }\n");
}

void Print_Plain_Success() { Put("{ \"success\": true }\n"); }

void Print_Success_With_Message(const char* message) {
  Put("{ \"success\": true, \"msg\": " + Quoted(message) + " }\n");
}

void Print_Success_Object(json_object* obj) {
  const char* text = Json_To_String_Spaced(obj);
  if (text == nullptr) return;
  // Bytes that are not UTF-8 (a file name from the cloud side, say) can only
  // stand inside strings; replacing them keeps the answer parseable.
  Put(Valid_Utf8(text));
}
