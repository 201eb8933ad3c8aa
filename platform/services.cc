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

std::vector<const char*> Service_Record_Keys(const ServiceFacts& service) {
  std::vector<const char*> keys;
  for (const char* key : {service.region_key, service.endpoint_key, service.storage_class_key}) {
    if (key != nullptr) keys.push_back(key);
  }
  return keys;
}
