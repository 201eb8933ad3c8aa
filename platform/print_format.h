// A printf-style formatter into a std::string as long as the text needs, for
// the commands, file names, statements and messages built from values.
#ifndef SFY_PLATFORM_PRINT_FORMAT_H_
#define SFY_PLATFORM_PRINT_FORMAT_H_

#include <cstdarg>
#include <string>

// Formats the values with the printf-style format into *target (replacing
// its content).  Returns the formatted length plus one; 0 with *target
// unchanged when the formatted text is empty; -1 with *target unchanged for a
// null argument or a format that cannot be formatted.
int Print_String_From_Format(std::string* target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The same over a va_list, which it consumes (as vsnprintf does).
int Print_String_From_Format_List(std::string* target, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

#endif  // SFY_PLATFORM_PRINT_FORMAT_H_
