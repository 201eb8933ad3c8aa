/*
 * Puts backslashes before chosen characters, either from the caller's set or from the fixed set of
 * a double-quoted shell word.
 */
#include "platform/shell_escape.h"

#include <cstring>

int Escape_Chars(int mode, const char* text, const char* chars, std::string* out) {
  if (mode != 0 || text == nullptr || chars == nullptr || out == nullptr) return -1;
  if (std::strpbrk(text, chars) == nullptr) return kEscapeNothingToDo;
  std::string escaped;
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::strchr(chars, *p) != nullptr) escaped.push_back('\\');
    escaped.push_back(*p);
  }
  *out = escaped;
  return 0;
}

std::string Shell_Word(const std::string& text) {
  std::string word = "\"";
  for (char c : text) {
    // strchr also finds the terminating NUL of the set, so a NUL in the text has to be excluded by
    // hand.
    if (std::strchr(kShellSpecialChars, c) != nullptr && c != '\0') word.push_back('\\');
    word.push_back(c);
  }
  word.push_back('"');
  return word;
}
