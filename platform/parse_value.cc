/*
 * Accepts a text only as a whole, and writes the output only after every check has passed. The int
 * reader goes through the 64-bit one and then narrows the range.
 */
#include "platform/parse_value.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int Parse_Bool(const char* text, bool* value) {
  if (text == nullptr || value == nullptr) return -1;
  if (std::strcmp(text, "true") == 0) {
    *value = true;
    return 0;
  }
  if (std::strcmp(text, "false") == 0) {
    *value = false;
    return 0;
  }
  return -1;
}

int Parse_Int64(const char* text, int64_t* value) {
  if (text == nullptr || value == nullptr) return -1;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (*p == '\0') return -1;
  // strtoll() would skip leading blanks by itself, so they are refused here first.
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q < '0' || *q > '9') return -1;
  }
  // strtoll() leaves errno alone on success, so an old ERANGE would look like an overflow.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == nullptr || *end != '\0') return -1;
  *value = static_cast<int64_t>(parsed);
  return 0;
}

int Parse_Int(const char* text, int* value) {
  if (value == nullptr) return -1;
  int64_t wide = 0;
  if (Parse_Int64(text, &wide) != 0) return -1;
  if (wide < INT_MIN || wide > INT_MAX) return -1;
  *value = static_cast<int>(wide);
  return 0;
}
