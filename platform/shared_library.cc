#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>

void* Library_Function(const char* soname, const char* name) {
  if (soname == nullptr || name == nullptr) return nullptr;
  // One handle a library for the life of the process; a library that could
  // not be loaded is tried again at the next use.
  static std::map<std::string, void*> handles;
  void*& handle = handles[soname];
  if (handle == nullptr) handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) return nullptr;
  return dlsym(handle, name);
}
