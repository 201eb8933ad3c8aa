// Splits a text at a separator ("///" or ",").
#ifndef SFY_PLATFORM_TOKEN_LIST_H_
#define SFY_PLATFORM_TOKEN_LIST_H_

#include <string>
#include <vector>

class TokenList {
 public:
  // A list is invalid when the text or separator is null or empty, or when
  // any piece is empty (a leading, trailing or doubled separator).
  TokenList(const char* text, const char* separator);

  bool Valid() const { return valid_; }
  // Number of pieces; 0 when invalid.
  int Count() const { return static_cast<int>(pieces_.size()); }
  // Piece i (0-based), or nullptr when out of range.
  const char* Piece(int i) const;

 private:
  bool valid_ = false;
  std::vector<std::string> pieces_;
};

#endif  // SFY_PLATFORM_TOKEN_LIST_H_
