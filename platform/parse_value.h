// Readers of a whole text as one value: a truth value or a decimal integer.
#ifndef SFY_PLATFORM_PARSE_VALUE_H_
#define SFY_PLATFORM_PARSE_VALUE_H_

#include <cstdint>

// 0 and the value for exactly "true" or "false"; non-zero otherwise.
[[nodiscard]] int Parse_Bool(const char* text, bool* value);
// 0 and the value for a whole decimal integer text (optional sign, no
// blanks) within range; non-zero, value untouched, otherwise.
[[nodiscard]] int Parse_Int(const char* text, int* value);
[[nodiscard]] int Parse_Int64(const char* text, int64_t* value);

#endif  // SFY_PLATFORM_PARSE_VALUE_H_
