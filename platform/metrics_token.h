// The bearer token of the metrics page: one at a time, made by
// `sfy-admin metrics-token`, kept only as its SHA-256 digest in an
// owner-only file.
#ifndef SFY_PLATFORM_METRICS_TOKEN_H_
#define SFY_PLATFORM_METRICS_TOKEN_H_

#include <string>

// The digest file (appliance layout; callers map it with Rooted()).
inline constexpr const char kMetricsTokenPath[] = "/usr/local/Modbay/skyFerry/etc/metrics_token";

// Makes a new token (32 hexadecimal characters, 128 random bits) and stores
// its digest in place of the previous one, which stops working.  0 and
// *token, or -1 when no random bytes or no file could be had.
int New_Metrics_Token(std::string* token);

// True when `presented` is the current token (compared by digest, in time
// independent of where they differ).  False when no token was ever made.
bool Metrics_Token_Accepted(const std::string& presented);

// The token of an Authorization header value "Bearer TOKEN" (scheme in any
// case, blanks around the token allowed); "" for any other value.  Pure.
std::string Bearer_Token(const char* authorization);

#endif  // SFY_PLATFORM_METRICS_TOKEN_H_
