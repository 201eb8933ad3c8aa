/*
 * Wraps one compiled expression and copies the texts of the last match, so groups stay valid after
 * the matched text is gone. Each new match or compile clears them first.
 */
#include "platform/pattern_matcher.h"

PatternMatcher::~PatternMatcher() {
  if (compiled_) regfree(&regex_);
}

int PatternMatcher::Compile(const char* expression) {
  // The old expression is released once; clearing the flag keeps the destructor from freeing it
  // again if regcomp() fails.
  if (compiled_) {
    regfree(&regex_);
    compiled_ = false;
  }
  groups_.clear();
  if (expression == nullptr) return -1;
  if (regcomp(&regex_, expression, REG_EXTENDED) != 0) return -1;
  compiled_ = true;
  return 0;
}

int PatternMatcher::Match(const char* text) {
  groups_.clear();
  if (!compiled_ || text == nullptr) return -1;
  size_t count = regex_.re_nsub + 1;
  std::vector<regmatch_t> matches(count);
  if (regexec(&regex_, text, count, matches.data(), 0) != 0) return -1;
  for (const regmatch_t& m : matches) {
    // A group that took no part has offset -1; its empty entry keeps later groups at their
    // numbers.
    if (m.rm_so < 0) {
      groups_.emplace_back();
    } else {
      groups_.emplace_back(text + m.rm_so, static_cast<size_t>(m.rm_eo - m.rm_so));
    }
  }
  return 0;
}

const std::string& PatternMatcher::Group(int i) const {
  static const std::string kEmpty;
  if (i < 0 || i >= Group_Count()) return kEmpty;
  return groups_[static_cast<size_t>(i)];
}
