#include "handlers/request_helpers.h"

#include <climits>
#include <cstring>

bool Is_Parameter_Boolean_String(const char* text) {
  return text != nullptr && (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0);
}

bool Is_Enable(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }

int Convert_Str_To_Integer(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  // The white space an input stream skips (the C locale's isspace set).
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = (*p == '-');
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  // Accumulate the magnitude, saturating once it passes the int range.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
  }
  if (magnitude > limit) return negative ? INT_MIN : INT_MAX;
  return static_cast<int>(negative ? -magnitude : magnitude);
}
