// Slowing down and refusing repeated failed logins, counted per user name
// and per client address.  After kFreeFailures failures within the window,
// each further attempt must wait 5, 10, 20, ... seconds after the last
// failure; from kLockoutFailures failures on, attempts are refused until the
// window has passed since the last failure.  A success clears the counts.
#ifndef SFY_HANDLERS_LOGIN_THROTTLE_H_
#define SFY_HANDLERS_LOGIN_THROTTLE_H_

#include <cstdint>
#include <string>

inline constexpr int kFreeFailures = 3;
inline constexpr int kLockoutFailures = 10;
inline constexpr int64_t kFailureWindowSeconds = 15 * 60;
inline constexpr int64_t kFirstWaitSeconds = 5;

// Failures counted for one user name or one address.
struct FailureCount {
  int failures = 0;
  int64_t last_failure = 0;  // epoch seconds
};

// Seconds after the last failure before the next attempt is checked.
int64_t Login_Wait_Seconds(int failures);

// True when an attempt at `now` may be checked.
bool Login_Attempt_Allowed(const FailureCount& count, int64_t now);

// The count after one more failure at `now` (a count older than the window
// starts again at one).
FailureCount After_Failure(const FailureCount& count, int64_t now);

// The stored counts ($SFY_ROOT/usr/local/Modbay/skyFerry/etc/login_failures,
// keyed by a hash of "user:NAME" or "address:ADDR", mode 0600, changed under
// a lock).  A missing or unreadable entry counts as no failures.
FailureCount Load_Failure_Count(const std::string& key);
// Under the lock: when both keys allow an attempt at `now`, counts it as a
// failure at once (a success clears it again) and gives true, so that
// attempts sent side by side cannot pass the check together; otherwise
// changes nothing and gives false.  False on a file error as well.
bool Begin_Login_Attempt(const std::string& user_key, const std::string& address_key, int64_t now);
// Clears the counts of the keys.  0 or negative on a file error.
int Clear_Login_Failures(const std::string& user_key, const std::string& address_key);

#endif  // SFY_HANDLERS_LOGIN_THROTTLE_H_
