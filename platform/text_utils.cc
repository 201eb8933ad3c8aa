/*
 * Small helpers for text: strict and lenient number parsing, copying, escaping, path and UTF-8
 * clean-up. The strict parsers take the whole text or fail, leaving the result untouched; the
 * lenient ones read a leading number and stop at the first other character. Both int versions
 * build on a 64-bit one and narrow its result.
 */
#include "platform/text_utils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

int Parse_Bool(const char* text, bool* value) {
  if (text == nullptr || value == nullptr) return -1;
  if (std::strcmp(text, "true") == 0) {
    *value = true;
    return 0;
  }
  if (std::strcmp(text, "false") == 0) {
    *value = false;
    return 0;
  }
  return -1;
}

int Parse_Int64(const char* text, int64_t* value) {
  if (text == nullptr || value == nullptr) return -1;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (*p == '\0') return -1;
  // strtoll alone would accept leading blanks, so the digits are checked first: "+5" and "-5"
  // pass, while " 5", "-" and "5x" fail.
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q < '0' || *q > '9') return -1;
  }
  // strtoll reports overflow through errno and does not clear it, so an old ERANGE would otherwise
  // look like a failure here.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == nullptr || *end != '\0') return -1;
  *value = static_cast<int64_t>(parsed);
  return 0;
}

int Parse_Int(const char* text, int* value) {
  if (value == nullptr) return -1;
  int64_t wide = 0;
  if (Parse_Int64(text, &wide) != 0) return -1;
  // Checked while still 64 bits wide, because the cast below would change a larger value.
  if (wide < INT_MIN || wide > INT_MAX) return -1;
  *value = static_cast<int>(wide);
  return 0;
}

int Dup_String(const char* text, char** target) {
  if (text == nullptr || target == nullptr) return -1;
  char* copy = strdup(text);
  if (copy == nullptr) return -1;
  // The old text is freed after the copy succeeded, so a failure keeps it and text may even be
  // *target itself. *target must be null or come from malloc.
  std::free(*target);
  *target = copy;
  return 0;
}

int Escape_Chars(int mode, const char* text, const char* chars, std::string* out) {
  if (mode != 0 || text == nullptr || chars == nullptr || out == nullptr) return -1;
  if (std::strpbrk(text, chars) == nullptr) return kEscapeNothingToDo;
  std::string escaped;
  for (const char* p = text; *p != '\0'; ++p) {
    if (std::strchr(chars, *p) != nullptr) escaped.push_back('\\');
    escaped.push_back(*p);
  }
  *out = escaped;
  return 0;
}

std::string Shell_Word(const std::string& text) {
  std::string word = "\"";
  for (char c : text) {
    if (std::strchr(kShellSpecialChars, c) != nullptr && c != '\0') word.push_back('\\');
    word.push_back(c);
  }
  word.push_back('"');
  return word;
}

// Gives the path exactly one leading '/': "a/b" and "//a/b" both become "/a/b", and "" becomes
// "/". Slashes further on stay as they are.
std::string PathForms(const std::string& path) {
  size_t first = path.find_first_not_of('/');
  if (first == std::string::npos) return "/";
  return "/" + path.substr(first);
}

// Copies well-formed sequences and puts U+FFFD in place of each byte that starts none.
std::string Valid_Utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    size_t len = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The first byte gives the length and the smallest code point that needs it. 0xC0 and 0xC1
    // could start only overlong forms, so they are left out and len stays 0.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    uint32_t cp = 0;
    if (ok) {
      // Keeps the payload bits of the first byte, four for a length of 3. E2 82 AC gives 2, then
      // 0x82, then 0x20AC.
      cp = c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    // Refuses overlong forms, values past the last code point and surrogates: E0 80 80 decodes to
    // 0, below 0x800, and ED A0 80 to 0xD800.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so a good character after a broken sequence survives: E2 82 41
      // gives two replacements and "A".
      ++i;
    }
  }
  return out;
}

namespace {

// Leading number with saturation at [low, high].
int64_t Leading_Number(const char* text, int64_t low, int64_t high) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return 0;
  // Accumulate towards the limit of the sign so that the lowest value fits.
  const int64_t limit = negative ? low : high;
  int64_t value = 0;
  bool saturated = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)) != 0; ++p) {
    const int digit = *p - '0';
    // Once at the limit, the remaining digits are passed over.
    if (saturated) continue;
    if (negative) {
      // Tests before multiplying, so nothing overflows. With the limit -2147483648 and the value
      // -214748364, the digit 8 still fits, while 9 compares with -214748363 and saturates.
      if (value < (limit + digit) / 10) {
        saturated = true;
        value = limit;
        continue;
      }
      value = value * 10 - digit;
    } else {
      if (value > (limit - digit) / 10) {
        saturated = true;
        value = limit;
        continue;
      }
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace

int Parse_Leading_Int(const char* text) {
  // The limits are those of int, so the cast loses nothing: " -7x" gives -7, and null or "x" gives
  // 0.
  return static_cast<int>(Leading_Number(text, INT_MIN, INT_MAX));
}

int64_t Parse_Leading_Int64(const char* text) { return Leading_Number(text, INT64_MIN, INT64_MAX); }
