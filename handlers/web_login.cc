/*
 * Answers the four login requests by checking credentials or a token, changing sessions and
 * writing a CGI reply to stdout. Login passes through cheap checks, the failed-login limits, PAM
 * and the group check before a session is made, and each way out before that ends in Refuse.
 * Adoption instead trades one valid session for a new one, logout revokes the current one, and
 * whoami only reports it. Where a cookie changes, it is set before the header is emitted, and the
 * header always precedes the JSON body.
 */
#include "handlers/web_login.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "handlers/login_throttle.h"
#include "platform/json.h"
#include "platform/pam_login.h"
#include "platform/response.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/system_event_log.h"
#include "platform/timing.h"

namespace {

constexpr const char kEventPrefix[] = "[Sky Ferry]";
// Longer user names are refused without asking PAM.
constexpr size_t kMaxUserName = 64;

// A name as it may stand in an event line: letters, digits and ".-_@$:"
// are kept, every other byte becomes '?', at most kMaxUserName bytes.
std::string Loggable_Name(const std::string& name) {
  // Works on bytes, so "bob smith\n" becomes "bob?smith?" and cannot break the event line, while a
  // two-byte UTF-8 letter gives two question marks. An empty name or address is shown as "-".
  std::string out;
  for (char c : name.substr(0, kMaxUserName)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_' || c == '@' || c == '$' || c == ':';
    out.push_back(plain ? c : '?');
  }
  return out.empty() ? "-" : out;
}

bool Is_Acceptable_Name(const std::string& name) {
  if (name.empty() || name.size() > kMaxUserName) return false;
  // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative,
  // fall below 0x20 and be refused. The length limit also counts bytes, not letters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ':' || c == '/') return false;
  }
  return true;
}

// Splits the time into seconds and nanoseconds, so 1500 ms becomes 1 s and 500000000 ns. When a
// signal interrupts the sleep, nanosleep stores the remainder in left, and the loop sleeps just
// that rest.
void Pause_Ms(unsigned ms) {
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The reason goes only into the event line; the client gets the same code after the same pause for
// every cause. The event is written before the pause, so it does not wait for the reply.
void Refuse(CgiHeader& header, const std::string& name, const std::string& address,
            const char* why) {
  Post_System_Event(1, Loggable_Name(name).c_str(), "%s Refused a login from %s (%s).",
                    kEventPrefix, Loggable_Name(address).c_str(), why);
  Pause_Ms(static_cast<unsigned>(Test_Shortened_Wait_Ms(kTestRefusalPauseVar, kRefusalPauseMs)));
  header.Emit();
  Print_Error_Code(kCodeLoginRefused);
}

// The caller must have emitted the header already, since this writes the body at once.
void Print_Session(const std::string& user, int64_t expiry) {
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "user", user.c_str());
  Json_Add_Int64(answer.get(), "expires", expiry);
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

void SFY_Web_Login(AppRequestAgent& agent, CgiHeader& header) {
  const char* user_param = agent.Param("user");
  const char* password_param = agent.Param("password");
  // A missing parameter becomes an empty name, which Is_Acceptable_Name refuses below.
  const std::string name = user_param == nullptr ? "" : user_param;
  const std::string address = agent.Remote_Address();
  const std::string user_key = "user:" + name;
  const std::string address_key = "address:" + address;
  const int64_t now = Clock_Seconds();

  if (password_param == nullptr || *password_param == '\0' || !Is_Acceptable_Name(name)) {
    Refuse(header, name, address, "no acceptable user name and password");
    return;
  }
  // A password in the query string would stay in histories and logs.
  if (agent.In_Query("password") || !agent.Is_Post()) {
    Refuse(header, name, address, "the password was not sent in a form body");
    return;
  }
  // The attempt counts as a failure from here on until it succeeds.
  if (!Begin_Login_Attempt(user_key, address_key, now)) {
    Refuse(header, name, address, "too many failed logins, try again later");
    return;
  }
  // PAM is asked for every name, so that unknown users and users outside
  // the group take the same way as a wrong password.
  const bool password_ok = Pam_Check_Password(name, password_param);
  const std::string group = Get_Setting_Or(kAdminGroupKey, kDefaultAdminGroup);
  // The group is looked up only after the password proved right, and both failures share one
  // reason.
  if (!password_ok || !Is_In_Admin_Group(name, group)) {
    Refuse(header, name, address, "wrong user name or password, or not an administrator");
    return;
  }
  std::string token;
  if (Create_Renewed_Session(name, kLoginSessionIdleSeconds, kLoginSessionMaxSeconds, &token) !=
      0) {
    Refuse(header, name, address, "the session could not be made");
    return;
  }
  // Done only once the session exists, so a login that fails while making it still counts as a
  // failed attempt.
  Clear_Login_Failures(user_key, address_key);
  Post_System_Event(1, Loggable_Name(name).c_str(), "%s Login from %s.", kEventPrefix,
                    Loggable_Name(address).c_str());
  header.Set_Session_Cookie(token, agent.Over_Https());
  header.Emit();
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "user", name.c_str());
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void SFY_Web_Logout(AppRequestAgent& agent, CgiHeader& header) {
  Revoke_Session(agent.Session_Token());
  Post_System_Event(1, Loggable_Name(agent.User_Name()).c_str(), "%s Logout.", kEventPrefix);
  header.Set_Session_Cookie("", agent.Over_Https());
  header.Emit();
  Print_Plain_Success();
}

void SFY_Web_Whoami(AppRequestAgent& agent, CgiHeader& header) {
  header.Emit();
  Print_Session(agent.User_Name(), agent.Session_Expiry());
}

void SFY_Web_Adopt(AppRequestAgent& agent, CgiHeader& header) {
  const char* token_param = agent.Param("token");
  std::string user;
  if (token_param == nullptr || Check_Session(token_param, &user) != 0) {
    // No user is established at this point, so the event carries "-" as its name.
    Post_System_Event(1, "-", "%s Refused a one-time login link from %s.", kEventPrefix,
                      Loggable_Name(agent.Remote_Address()).c_str());
    header.Emit();
    Print_Error_Code(kCodeLoginRefused);
    return;
  }
  std::string token;
  // Filled by Use_Session, the last step of the chain below. The steps run left to right and stop
  // at the first failure, so the link is already spent if making the new session fails.
  int64_t expiry = 0;
  // The link's session ends; only the one just made (its token never shown)
  // remains, so the link cannot be used twice.
  if (Revoke_Session(token_param) != 0 ||
      Create_Renewed_Session(user, kLoginSessionIdleSeconds, kLoginSessionMaxSeconds, &token) !=
          0 ||
      Use_Session(token, nullptr, &expiry) != 0) {
    header.Emit();
    Print_Error_Code(kCodeLoginRefused);
    return;
  }
  Post_System_Event(1, Loggable_Name(user).c_str(), "%s Login through a one-time link from %s.",
                    kEventPrefix, Loggable_Name(agent.Remote_Address()).c_str());
  header.Set_Session_Cookie(token, agent.Over_Https());
  header.Emit();
  Print_Session(user, expiry);
}
