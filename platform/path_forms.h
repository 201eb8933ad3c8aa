// The leading-slash form of a path.
#ifndef SFY_PLATFORM_PATH_FORMS_H_
#define SFY_PLATFORM_PATH_FORMS_H_

#include <string>

// The path with exactly one leading slash ("a/b" and "//a/b" give "/a/b").
std::string PathForms(const std::string& path);

#endif  // SFY_PLATFORM_PATH_FORMS_H_
