/*
 * Gathers cookie lines in memory and writes them with the content type as one block, after which a
 * flag turns later additions and prints into no-ops.
 */
#include "handlers/cgi_header.h"

#include <cstdio>

void CgiHeader::Set_Session_Cookie(const std::string& token, bool secure) {
  if (emitted_) return;
  std::string line = std::string("Set-Cookie: ") + kSessionCookie + "=" + token +
                     "; HttpOnly; SameSite=Strict; Path=/";
  if (token.empty()) line += "; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT";
  if (secure) line += "; Secure";
  lines_.push_back(line);
}

std::string CgiHeader::Text() const {
  std::string text = "Content-Type: application/json\n";
  for (const std::string& line : lines_) text += line + "\n";
  // The last header line already ends in a newline, so this one forms the empty line.
  return text + "\n";
}

void CgiHeader::Emit() {
  if (emitted_) return;
  emitted_ = true;
  const std::string text = Text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
