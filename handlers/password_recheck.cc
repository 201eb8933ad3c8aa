/*
 * Asks for the session user's password once more and passes the request through three gates in
 * order: its form, the failed-login limits kept under a user key and an address key, and PAM. A
 * failure at any gate ends in the same refusal, which logs, pauses and answers. Success clears the
 * counts and prints nothing, so the caller still has to emit the header.
 */
#include "handlers/password_recheck.h"

#include <time.h>

#include <cerrno>
#include <string>

#include "handlers/login_throttle.h"
#include "handlers/web_login.h"
#include "platform/error_codes.h"
#include "platform/pam_login.h"
#include "platform/response.h"
#include "platform/system_event_log.h"
#include "platform/timing.h"

namespace {

constexpr const char kEventPrefix[] = "[Sky Ferry]";

void Pause_Ms(unsigned ms) {
  // The nanosecond part of a timespec must stay below one second: 2500 ms become 2 s and 500000000
  // ns.
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal leaves the unslept rest in left, so the wait resumes instead of ending early.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void Refuse_Password(CgiHeader& header, const std::string& user, const char* what,
                     const char* why) {
  Post_System_Event(1, user.c_str(), "%s Refused %s (%s).", kEventPrefix, what, why);
  Pause_Ms(static_cast<unsigned>(Test_Shortened_Wait_Ms(kTestRefusalPauseVar, kRefusalPauseMs)));
  header.Emit();
  Print_Error_With_Message(kCodeParamBad, "password");
}

}  // namespace

bool Recheck_Password(AppRequestAgent& agent, CgiHeader& header, const char* what) {
  const std::string user = agent.User_Name() != nullptr ? agent.User_Name() : "";
  const char* password = agent.Param("password");
  // A password in the query string would stay in histories and logs.
  if (password == nullptr || *password == '\0' || agent.In_Query("password") || !agent.Is_Post() ||
      user.empty()) {
    Refuse_Password(header, user.empty() ? "-" : user, what, "no password in a form body");
    return false;
  }
  const std::string user_key = "user:" + user;
  const std::string address_key = "address:" + agent.Remote_Address();
  // The limits come before PAM, so a throttled request does not reach the password check.
  if (!Begin_Login_Attempt(user_key, address_key, Clock_Seconds())) {
    Refuse_Password(header, user, what, "too many failed passwords, try again later");
    return false;
  }
  if (!Pam_Check_Password(user, password)) {
    Refuse_Password(header, user, what, "wrong password");
    return false;
  }
  if (Clear_Login_Failures(user_key, address_key) < 0) {
    // The request still goes on; only the count could not be cleared.
    Post_System_Event(1, user.c_str(), "%s Failed logins could not be cleared.", kEventPrefix);
  }
  return true;
}
