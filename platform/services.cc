#include "platform/services.h"

#include <cstring>

const ServiceChoice* Find_Service_Choice(const ServiceChoice (&choices)[kMaxServiceChoices],
                                         const char* value) {
  if (value == nullptr) return nullptr;
  for (const ServiceChoice& choice : choices) {
    if (choice.value != nullptr && std::strcmp(choice.value, value) == 0) return &choice;
  }
  return nullptr;
}
