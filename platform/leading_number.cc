/*
 * Skips white space, takes an optional sign and adds up decimal digits in 64 bits, stopping at a
 * limit instead of overflowing. Both public readers share this loop and differ only in the limits
 * they pass, so the cast to int cannot lose bits.
 */
#include "platform/leading_number.h"

#include <cctype>
#include <climits>

namespace {

// Leading number with saturation at [low, high].
int64_t Leading_Number(const char* text, int64_t low, int64_t high) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return 0;
  // Accumulate towards the limit of the sign so that the lowest value fits.
  const int64_t limit = negative ? low : high;
  int64_t value = 0;
  bool saturated = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
    const int digit = *p - '0';
    if (saturated) continue;
    if (negative) {
      // Tested before the multiplication so that it cannot overflow. With INT_MIN, -214748364
      // still takes an 8, but a 9 moves the bound to -214748363 and saturates.
      if (value < (limit + digit) / 10) {
        saturated = true;
        value = limit;
        continue;
      }
      value = value * 10 - digit;
    } else {
      if (value > (limit - digit) / 10) {
        saturated = true;
        value = limit;
        continue;
      }
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace

int Parse_Leading_Int(const char* text) {
  return static_cast<int>(Leading_Number(text, INT_MIN, INT_MAX));
}

int64_t Parse_Leading_Int64(const char* text) { return Leading_Number(text, INT64_MIN, INT64_MAX); }
