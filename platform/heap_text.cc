/*
 * Copies the text before freeing the old one, so text may alias *target.
 */
#include "platform/heap_text.h"

#include <cstdlib>
#include <cstring>

int Dup_String(const char* text, char** target) {
  if (text == nullptr || target == nullptr) return -1;
  char* copy = strdup(text);
  if (copy == nullptr) return -1;
  std::free(*target);
  *target = copy;
  return 0;
}
