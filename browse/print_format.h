// The text formatter that builds every command and file name of the remote
// listing.
#ifndef SFY_BROWSE_PRINT_FORMAT_H_
#define SFY_BROWSE_PRINT_FORMAT_H_

#include <string>

// Formats the values with the printf-style format into *target (replacing
// its content).  Returns the formatted length plus one; 0 with *target
// unchanged when the formatted text is empty; -1 with *target unchanged for a
// null argument or a format that cannot be formatted.
int Print_String_From_Format(std::string* target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif  // SFY_BROWSE_PRINT_FORMAT_H_
