// The number at the start of a text, read as an input stream reads it.
#ifndef SFY_PLATFORM_LEADING_NUMBER_H_
#define SFY_PLATFORM_LEADING_NUMBER_H_

#include <cstdint>

// The number at the start of the text, read the way an input string stream
// reads it: leading white space skipped, an optional sign, decimal digits up
// to the first other character.  0 when the text does not begin with a
// number (or is null); beyond the range, the nearest limit.
int Parse_Leading_Int(const char* text);
int64_t Parse_Leading_Int64(const char* text);

#endif  // SFY_PLATFORM_LEADING_NUMBER_H_
