// Texts made safe to stand inside a double-quoted shell word.
#ifndef SFY_PLATFORM_SHELL_ESCAPE_H_
#define SFY_PLATFORM_SHELL_ESCAPE_H_

#include <string>

// The characters that must be escaped inside a double-quoted shell word.
inline constexpr const char kShellSpecialChars[] = "`$\"\\";
inline constexpr int kEscapeNothingToDo = 114;

// Mode 0: puts a backslash before every character of `chars` in text.
// 114 when the text holds none of them (*out untouched); 0 and *out
// otherwise; negative for a null argument or an unknown mode.
int Escape_Chars(int mode, const char* text, const char* chars, std::string* out);

// One literal shell word: the text in double quotes with backquote, dollar,
// double quote and backslash escaped.  The shell gives back exactly text.
std::string Shell_Word(const std::string& text);

#endif  // SFY_PLATFORM_SHELL_ESCAPE_H_
