/*
 * Replaces the leading slashes by one; empty or all-slash paths give "/".
 */
#include "platform/path_forms.h"

std::string PathForms(const std::string& path) {
  size_t first = path.find_first_not_of('/');
  if (first == std::string::npos) return "/";
  return "/" + path.substr(first);
}
