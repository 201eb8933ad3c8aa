/*
 * Turns the environment and stdin of one CGI request into a list of decoded parameters, a session
 * token and a few facts about the connection. The query string is parsed first and the form body
 * appended behind it, so a lookup finds a query value before a body value of the same name, and
 * query_count_ marks the border between them. The user name stays empty until Resume_Session has
 * accepted the cookie.
 */
#include "platform/request_agent.h"

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/parse_value.h"
#include "platform/session.h"
#include "platform/timing.h"
#include "platform/utf8.h"

namespace {

int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works in a single pass, so decoded bytes are not decoded again: "%2b" gives a '+' that stays a
// '+', and "%2541" gives "%41".
std::string Decode_Component(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && Hex_Value(text[i + 1]) >= 0 &&
               Hex_Value(text[i + 2]) >= 0) {
      // For "%41" this is 4 * 16 + 1 = 65, the letter 'A'.
      const char byte = static_cast<char>(Hex_Value(text[i + 1]) * 16 + Hex_Value(text[i + 2]));
      out.push_back(byte == '\0' ? kDecodedNul : byte);
      i += 2;
    } else if (c == '\0') {
      out.push_back(kDecodedNul);
    } else {
      out.push_back(c);
    }
  }
  // UTF-8 is checked after decoding because one character may arrive as several escapes, such as
  // "%C3%A4".
  return Valid_Utf8(out);
}

// True for the form media type, whose name is case-insensitive and may be
// followed by parameters ("application/x-www-form-urlencoded; charset=UTF-8").
bool Is_Form_Content_Type(const std::string& type) {
  // Without parameters `end` is npos, and substr then takes the whole text.
  const size_t end = type.find_first_of("; \t");
  return strcasecmp(type.substr(0, end).c_str(), "application/x-www-form-urlencoded") == 0;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The monotonic clock does not jump when the system time is set, so a deadline built on it keeps
// its length.
int64_t Monotonic_Ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string Read_Body() {
  std::string method = Env("REQUEST_METHOD");
  if (method != "POST") return "";
  if (!Is_Form_Content_Type(Env("CONTENT_TYPE"))) return "";
  int64_t length = 0;
  if (Parse_Int64(Env("CONTENT_LENGTH").c_str(), &length) != 0 || length <= 0) return "";
  // Checked before the resize below, so a huge CONTENT_LENGTH cannot make the program allocate
  // that much; a body of exactly kMaxRequestBody bytes is still read.
  if (length > kMaxRequestBody) return "";
  std::string body;
  body.resize(static_cast<size_t>(length));
  size_t got = 0;
  // One deadline covers the whole body. A client that sends a byte now and then does not extend
  // it, since each round waits only for the time left.
  const int64_t deadline =
      Monotonic_Ms() + Test_Shortened_Wait_Ms(kTestBodyTimeoutVar, kBodyTimeoutMs);
  while (got < body.size()) {
    // A body that does not arrive in time is dropped whole: the request is
    // answered from its query string, never from a part of its form.
    const int64_t left = deadline - Monotonic_Ms();
    // This also keeps a negative timeout from poll, which would wait without limit.
    if (left <= 0) return "";
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return "";
    if (ready < 0) break;
    // A pipe or socket may deliver fewer bytes than asked for, hence the loop; the count never
    // goes past CONTENT_LENGTH, as the server need not close stdin after the body.
    ssize_t n = read(STDIN_FILENO, body.data() + got, body.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  body.resize(got);
  return body;
}

}  // namespace

// Compares whole names, so "xa=1" does not answer for "a". When a name occurs twice, the first one
// counts.
std::string Cookie_Value(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) item.erase(0, first);
    // Only the first '=' splits the item, so a value may contain further ones.
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == name) {
      std::string value = item.substr(eq + 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    }
    pos = end + 1;
  }
  return "";
}

// Splits at '&' and '=' before decoding. An escaped "%26" or "%3D" therefore stays part of its
// name or value instead of acting as a separator.
std::vector<std::pair<std::string, std::string>> Parse_Form_Text(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t pos = 0;
  // The last piece ends at text.size(), which sets pos one past it and ends the loop. An empty
  // text takes one round with an empty piece and yields no pair.
  while (pos <= text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(pos, end - pos);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string::npos) {
        params.emplace_back(Decode_Component(piece), "");
      } else {
        params.emplace_back(Decode_Component(piece.substr(0, eq)),
                            Decode_Component(piece.substr(eq + 1)));
      }
    }
    pos = end + 1;
  }
  return params;
}

AppRequestAgent::AppRequestAgent(int) {
  params_ = Parse_Form_Text(Env("QUERY_STRING"));
  // Must be taken before the body is appended, because In_Query relies on it.
  query_count_ = params_.size();
  post_ = Env("REQUEST_METHOD") == "POST";
  auto body = Parse_Form_Text(Read_Body());
  params_.insert(params_.end(), body.begin(), body.end());
  cookie_ = Cookie_Value(Env("HTTP_COOKIE"), "sfy_session");
  remote_address_ = Valid_Utf8(Env("REMOTE_ADDR"));
  https_ = strcasecmp(Env("HTTPS").c_str(), "on") == 0;
  source_ = Request_Source_From_Environment();
}

// query_count_ stays 0 here, so In_Query is false for all of these parameters; the empty source_
// passes as a request without browser headers.
AppRequestAgent::AppRequestAgent(std::vector<std::pair<std::string, std::string>> params,
                                 std::string user)
    : params_(std::move(params)), user_(std::move(user)) {}

void AppRequestAgent::Emit_Content_Header() {
  std::fputs("Content-Type: application/json\n\n", stdout);
  std::fflush(stdout);
}

// Fills local variables first, so a refused cookie leaves user_ and expiry_ as they were.
int AppRequestAgent::Resume_Session(int, const char*) {
  std::string user;
  int64_t expiry = 0;
  int rc = Use_Session(cookie_, &user, &expiry);
  if (rc == 0) {
    user_ = user;
    expiry_ = expiry;
  }
  return rc;
}

// The pointer refers to the string inside params_, so a change to that list would invalidate it.
const char* AppRequestAgent::Param(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& param : params_) {
    if (param.first == name) return param.second.c_str();
  }
  return nullptr;
}

// Looks at the full std::string, not at its C text. If the name itself holds the NUL, the returned
// text ends there.
const char* AppRequestAgent::First_Param_With_Nul() const {
  for (const auto& param : params_) {
    if (param.first.find('\0') != std::string::npos ||
        param.second.find('\0') != std::string::npos) {
      return param.first.c_str();
    }
  }
  return nullptr;
}

// A name sent in both the query string and the body counts as being in the query.
bool AppRequestAgent::In_Query(const char* name) const {
  if (name == nullptr) return false;
  for (size_t i = 0; i < query_count_ && i < params_.size(); ++i) {
    if (params_[i].first == name) return true;
  }
  return false;
}

int AppRequestAgent::Int_Param(const char* name, int* value) const {
  const char* text = Param(name);
  if (text == nullptr || value == nullptr) return -1;
  return Parse_Int(text, value);
}
