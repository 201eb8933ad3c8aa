// The web interface's download of an encrypted task's recovery kit, after
// the logged-in user's password was asked again.
#ifndef SFY_HANDLERS_RECOVERY_KIT_REQUEST_H_
#define SFY_HANDLERS_RECOVERY_KIT_REQUEST_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// POST task_id and password (the password never from the query string):
// the session's user's password is checked again with PAM, within the
// failed-login limits, and only then { success, name: "KITNAME.conf", kit }
// is answered.  A wrong, missing or throttled password answers 5302
// "password" after the refusal pause (the session stays); a task without
// encryption 5302 "task_id"; a kit that cannot be made 5052 with a sentence.
// Each download and refusal writes one system event line (no secret).
void SFY_Web_Recovery_Kit(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_RECOVERY_KIT_REQUEST_H_
