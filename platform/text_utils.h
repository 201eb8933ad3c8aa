// Text conversions and shell escaping.
#ifndef SFY_PLATFORM_TEXT_UTILS_H_
#define SFY_PLATFORM_TEXT_UTILS_H_

#include <cstdint>
#include <string>

// 0 and the value for exactly "true" or "false"; non-zero otherwise.
int Parse_Bool(const char* text, bool* value);
// 0 and the value for a whole decimal integer text (optional sign, no
// blanks) within range; non-zero, value untouched, otherwise.
int Parse_Int(const char* text, int* value);
int Parse_Int64(const char* text, int64_t* value);

// The number at the start of the text, read the way an input string stream
// reads it: leading white space skipped, an optional sign, decimal digits up
// to the first other character.  0 when the text does not begin with a
// number (or is null); beyond the range, the nearest limit.
int Parse_Leading_Int(const char* text);
int64_t Parse_Leading_Int64(const char* text);

// Replaces *target (freeing it) by a new heap copy of text.  0; non-zero when
// text is null or memory runs out.
int Dup_String(const char* text, char** target);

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

// The path with exactly one leading slash ("a/b" and "//a/b" give "/a/b").
std::string PathForms(const std::string& path);

// Replaces invalid UTF-8 sequences by U+FFFD.
std::string Valid_Utf8(const std::string& text);

#endif  // SFY_PLATFORM_TEXT_UTILS_H_
