/*
 * Formats in two passes over the same arguments: the first only measures the text, the second
 * writes it into a buffer of that size, and the target changes only when both agree.
 */
#include "platform/print_format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

int Print_String_From_Format(std::string* target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = Print_String_From_Format_List(target, format, args);
  va_end(args);
  return result;
}

int Print_String_From_Format_List(std::string* target, const char* format, va_list args) {
  if (target == nullptr || format == nullptr) return -1;
  // The measuring pass uses up args, so the writing pass needs a copy taken before it.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  if (length <= 0) {
    va_end(again);
    return length == 0 ? 0 : -1;
  }
  // The measured length leaves out the closing NUL that vsnprintf also writes.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  int written = std::vsnprintf(buffer.data(), buffer.size(), format, again);
  va_end(again);
  if (written != length) return -1;
  target->assign(buffer.data(), static_cast<size_t>(length));
  return length + 1;
}
