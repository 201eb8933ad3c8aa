#include "platform/secret_text.h"

void Wipe(std::string* text) {
  if (text == nullptr) return;
  // Written through a volatile pointer, so that the compiler keeps the
  // stores although the text is released right after.
  volatile char* bytes = text->data();
  for (size_t i = 0; i < text->size(); ++i) bytes[i] = '\0';
  text->clear();
}
