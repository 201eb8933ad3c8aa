/*
 * Cuts a text at its '\n' characters in one pass from front to back.
 */
#include "platform/text_lines.h"

std::vector<std::string> Text_Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    // For "a\n" this gives 2, the size, so the loop ends without an empty last line.
    pos = end + 1;
  }
  return lines;
}
