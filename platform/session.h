// Login sessions.  A token is 32 hexadecimal characters (128 random bits);
// only its SHA-256 is stored, one file per session, readable by the owner.
#ifndef SFY_PLATFORM_SESSION_H_
#define SFY_PLATFORM_SESSION_H_

#include <string>

inline constexpr int kSessionExpired = -256;
inline constexpr int kSessionTooLong = -34;

// Creates a session for `user` lasting `seconds`.  0 and the token;
// kSessionTooLong (nothing written) when the expiry would pass the largest
// time; another negative value on other failures (bad user name, file error).
int Create_Session(const std::string& user, long seconds, std::string* token);

// Ends a session.  0 when it existed and was removed; -1 otherwise.
int Revoke_Session(const std::string& token);

// 0 and *user for a known, unexpired token; -256 for a known expired token;
// -1 for a missing, malformed, unknown or revoked token.
int Check_Session(const std::string& token, std::string* user);

#endif  // SFY_PLATFORM_SESSION_H_
