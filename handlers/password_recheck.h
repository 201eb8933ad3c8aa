// Asking the logged-in user's password again before something that hands
// out secrets (a recovery kit, an export with secrets).
#ifndef SFY_HANDLERS_PASSWORD_RECHECK_H_
#define SFY_HANDLERS_PASSWORD_RECHECK_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// Checks the POST body's `password` (never one from the query string) of the
// session's user with PAM, within the failed-login limits.  True when it is
// right; otherwise writes the system event line "Refused WHAT (why).", waits
// the refusal pause, answers 5302 "password" and returns false.
bool Recheck_Password(AppRequestAgent& agent, CgiHeader& header, const char* what);

#endif  // SFY_HANDLERS_PASSWORD_RECHECK_H_
