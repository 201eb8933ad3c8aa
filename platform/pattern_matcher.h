// POSIX extended regular expressions with sub-expression texts.
#ifndef SFY_PLATFORM_PATTERN_MATCHER_H_
#define SFY_PLATFORM_PATTERN_MATCHER_H_

#include <regex.h>

#include <string>
#include <vector>

class PatternMatcher {
 public:
  PatternMatcher() = default;
  ~PatternMatcher();
  PatternMatcher(const PatternMatcher&) = delete;
  PatternMatcher& operator=(const PatternMatcher&) = delete;

  // 0 when the expression is accepted; non-zero otherwise.
  int Compile(const char* expression);
  // 0 when the text matches; the sub-expression texts are then Group(1..n)
  // (Group(0) is the whole match; an unmatched group is "").  Non-zero when
  // it does not match or nothing was compiled.
  int Match(const char* text);
  int Group_Count() const { return static_cast<int>(groups_.size()); }
  const std::string& Group(int i) const;

 private:
  regex_t regex_{};
  bool compiled_ = false;
  std::vector<std::string> groups_;
};

#endif  // SFY_PLATFORM_PATTERN_MATCHER_H_
