// A text taken apart into its lines.
#ifndef SFY_PLATFORM_TEXT_LINES_H_
#define SFY_PLATFORM_TEXT_LINES_H_

#include <string>
#include <vector>

// The lines of text in order, each without its '\n' (a '\r' before it
// stays); a last line without a '\n' counts, and a final '\n' starts no
// further line, so "" has no lines and "\n" one empty line.
std::vector<std::string> Text_Lines(const std::string& text);

#endif  // SFY_PLATFORM_TEXT_LINES_H_
