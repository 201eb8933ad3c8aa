/*
 * Decides from the CGI variables whether a request may be served. Request_Source_From_Environment
 * collects them, Own_Origin and Normal_Origin_Header bring the server's origin and the browser's
 * Origin header into one spelling, and Judge_Request_Source walks a table of rules over the
 * result. The normalizing functions return "" for whatever they cannot parse, and the comparison
 * treats that as foreign.
 */
#include "platform/request_source.h"

#include <strings.h>

#include <cstdlib>

namespace {

// Keeps an absent header apart from an empty one, because the rules ask for presence: an empty
// Referer already marks a browser's request.
std::optional<std::string> Header(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string Env_Or_Empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

bool Is_Name_Char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || Is_Digit(c) || c == '-' || c == '.' ||
         c == '_';
}

bool Is_Address6_Char(char c) {
  return Is_Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The port's value for 1..5 digits within 1..65535; -1 otherwise.
int Port_Value(const std::string& digits) {
  // Five digits reach at most 99999, so the sum below cannot overflow an int. Leading zeros count
  // as digits: "08080" gives 8080, "008080" is refused.
  if (digits.empty() || digits.size() > 5) return -1;
  int value = 0;
  for (char c : digits) {
    if (!Is_Digit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

// A browser header of any kind: a program calling the CGI programs sends
// none of them.
bool No_Browser_Header(const RequestSource& s) { return !s.origin && !s.fetch_site && !s.referer; }

// The comparison is exact, so "same-site", "Same-Origin" and an empty value are all refused. An
// absent header passes on to the later rules.
bool Fetch_Site_Elsewhere(const RequestSource& s) {
  return s.fetch_site && *s.fetch_site != "same-origin" && *s.fetch_site != "none";
}

bool Origin_Foreign(const RequestSource& s) {
  if (!s.origin) return false;
  const std::string own = Own_Origin(s);
  // An unknown own origin must be tested first: "null" also normalizes to "", and two empty texts
  // would otherwise count as equal.
  return own.empty() || Normal_Origin_Header(*s.origin) != own;
}

bool Proof_Missing(const RequestSource& s) {
  return !s.requested_by || *s.requested_by != kRequestProofValue;
}

bool Not_Post(const RequestSource& s) { return s.method != "POST"; }

// Closes the table, so that a request no earlier rule has caught still gets a verdict.
bool Always(const RequestSource&) { return true; }

struct SourceRule {
  const char* name;
  bool (*applies)(const RequestSource&);
  bool allowed;
};

// In order: the first rule that applies decides.
constexpr SourceRule kSourceRules[] = {
    {"no browser header", No_Browser_Header, true},
    {"Sec-Fetch-Site names another origin", Fetch_Site_Elsewhere, false},
    {"Origin is not the server's own", Origin_Foreign, false},
    {"no X-Requested-By of the web interface", Proof_Missing, false},
    {"a browser's request that is not a POST", Not_Post, false},
    {"the web interface's own request", Always, true},
};

}  // namespace

RequestSource Request_Source_From_Environment() {
  RequestSource source;
  source.method = Env_Or_Empty("REQUEST_METHOD");
  source.origin = Header("HTTP_ORIGIN");
  source.fetch_site = Header("HTTP_SEC_FETCH_SITE");
  source.referer = Header("HTTP_REFERER");
  source.requested_by = Header("HTTP_X_REQUESTED_BY");
  source.host = Env_Or_Empty("HTTP_HOST");
  source.server_name = Env_Or_Empty("SERVER_NAME");
  source.server_port = Env_Or_Empty("SERVER_PORT");
  source.https = strcasecmp(Env_Or_Empty("HTTPS").c_str(), "on") == 0;
  return source;
}

std::string Normal_Origin(const std::string& scheme, const std::string& authority) {
  int default_port = 0;
  if (scheme == "http") {
    default_port = 80;
  } else if (scheme == "https") {
    default_port = 443;
  } else {
    return "";
  }
  std::string host;
  std::string rest;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    // A bracket closing at index 1 means "[]", an address with nothing in it.
    if (close == std::string::npos || close == 1) return "";
    for (size_t i = 1; i < close; ++i) {
      if (!Is_Address6_Char(authority[i])) return "";
    }
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string::npos ? "" : authority.substr(colon);
    if (host.empty()) return "";
    for (char c : host) {
      if (!Is_Name_Char(c)) return "";
    }
  }
  int port = default_port;
  if (!rest.empty()) {
    // Only a bracketed host can fail here, as in "[::1]x"; for other hosts the rest begins at the
    // colon that was found.
    if (rest[0] != ':') return "";
    port = Port_Value(rest.substr(1));
    if (port < 0) return "";
  }
  std::string origin = scheme + "://" + Lower(host);
  // Compares numbers, not text, so ":80" and ":080" both vanish under http, while "https" with
  // port 80 keeps it.
  if (port != default_port) origin += ":" + std::to_string(port);
  return origin;
}

std::string Normal_Origin_Header(const std::string& value) {
  const size_t mark = value.find("://");
  if (mark == std::string::npos) return "";
  // Whatever follows "://" goes on as the authority, so a trailing slash or path ends up in the
  // host or port and is refused there.
  return Normal_Origin(Lower(value.substr(0, mark)), value.substr(mark + 3));
}

std::string Own_Origin(const RequestSource& source) {
  const std::string scheme = source.https ? "https" : "http";
  // A Host header that does not parse gives "" at once; SERVER_NAME is consulted only when Host is
  // empty.
  if (!source.host.empty()) return Normal_Origin(scheme, source.host);
  if (source.server_name.empty()) return "";
  std::string authority = source.server_name;
  if (!source.server_port.empty()) authority += ":" + source.server_port;
  return Normal_Origin(scheme, authority);
}

SourceVerdict Judge_Request_Source(const RequestSource& source) {
  for (const SourceRule& rule : kSourceRules) {
    if (rule.applies(source)) return {rule.allowed, rule.name};
  }
  return {false, "no rule"};
}
