// Password checks through Linux-PAM and the administrators' group.
#ifndef SFY_PLATFORM_PAM_LOGIN_H_
#define SFY_PLATFORM_PAM_LOGIN_H_

#include <string>

// The PAM service of the system's logins.
inline constexpr const char kPamService[] = "skyferry";

// Checks user and password with PAM service "skyferry" (authentication and
// account checks).  With a root prefix set, PAM reads its configuration from
// $SFY_ROOT/etc/pam.d.  True only when both checks pass; the password is
// handed to PAM from memory and never stored.
bool Pam_Check_Password(const std::string& user, const std::string& password);

// True when `user` is root or a member (primary or supplementary) of the
// group named `group`; false for an unknown user or group.
bool Is_In_Admin_Group(const std::string& user, const std::string& group);

#endif  // SFY_PLATFORM_PAM_LOGIN_H_
