// Login sessions.  A token is 32 hexadecimal characters (128 random bits);
// only its SHA-256 is stored, one file per session, readable by the owner.
// Times are those of Clock_Seconds() (platform/timing.h).
#ifndef SFY_PLATFORM_SESSION_H_
#define SFY_PLATFORM_SESSION_H_

#include <cstdint>
#include <string>

inline constexpr int kSessionExpired = -256;
inline constexpr int kSessionTooLong = -34;

// A session made by a login lasts this long after its last use...
inline constexpr long kLoginSessionIdleSeconds = 30 * 60;
// ...but never longer than this after the login.
inline constexpr long kLoginSessionMaxSeconds = 12 * 60 * 60;

// Creates a session for `user` lasting `seconds`, never renewed.  0 and the
// token; kSessionTooLong (nothing written) when the expiry would pass the
// largest time; another negative value on other failures (bad user name,
// file error).
int Create_Session(const std::string& user, long seconds, std::string* token);

// Creates a session for `user` that each use renews to `idle_seconds` from
// then on, up to `max_seconds` after its creation.  0 and the token;
// kSessionTooLong when the latest expiry would pass the largest time;
// negative on other failures.
int Create_Renewed_Session(const std::string& user, long idle_seconds, long max_seconds,
                           std::string* token);

// Ends a session.  0 when it existed and was removed; -1 otherwise.
int Revoke_Session(const std::string& token);

// 0 and *user for a known, unexpired token; -256 for a known expired token;
// -1 for a missing, malformed, unknown or revoked token.
int Check_Session(const std::string& token, std::string* user);

// Check_Session for a session in use: a renewed session's expiry moves on
// (within its limit).  0 gives *user and the (new) expiry in epoch seconds.
int Use_Session(const std::string& token, std::string* user, int64_t* expiry);

#endif  // SFY_PLATFORM_SESSION_H_
