/*
 * Cuts a text at every separator in one pass of the constructor, which sets valid_ only after the
 * last piece, so a refused text leaves an empty, invalid list.
 */
#include "platform/token_list.h"

#include <cstring>

TokenList::TokenList(const char* text, const char* separator) {
  if (text == nullptr || separator == nullptr || *text == '\0' || *separator == '\0') return;
  const std::string whole(text);
  const std::string sep(separator);
  size_t start = 0;
  while (true) {
    size_t at = whole.find(sep, start);
    std::string piece =
        whole.substr(start, at == std::string::npos ? std::string::npos : at - start);
    // "1,,2" gives "1", then an empty piece at offset 2, which drops what was collected.
    if (piece.empty()) {
      pieces_.clear();
      return;
    }
    pieces_.push_back(piece);
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  valid_ = true;
}

const char* TokenList::Piece(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return pieces_[static_cast<size_t>(i)].c_str();
}
