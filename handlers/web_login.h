// The login requests of sfy-web: login, logout, whoami and adopt.
#ifndef SFY_HANDLERS_WEB_LOGIN_H_
#define SFY_HANDLERS_WEB_LOGIN_H_

#include "handlers/cgi_header.h"
#include "platform/error_codes.h"  // kCodeLoginRefused answers every refused login or adoption
#include "platform/request_agent.h"

// The settings key naming the administrators' group, and its default.
inline constexpr const char kAdminGroupKey[] = "admin_group";
inline constexpr const char kDefaultAdminGroup[] = "sudo";
// Every refused login is answered after this pause, whatever its cause (a
// test may shorten it with SFY_TEST_REFUSAL_PAUSE_MS).
inline constexpr unsigned kRefusalPauseMs = 1000;

// POST user and password (never from the query string): checked with PAM,
// allowed for root and members of the administrators' group, within the
// failed-login limits.  Success makes a renewed session, sets the cookie and
// answers { success, user }; every refusal answers 5000 alike.  Each attempt
// writes one system event line (never the password).
void SFY_Web_Login(AppRequestAgent& agent, CgiHeader& header);

// Ends the request's session and clears the cookie; plain success.  The
// session was checked by the front end.
void SFY_Web_Logout(AppRequestAgent& agent, CgiHeader& header);

// { success, user, expires } of the request's (checked) session.
void SFY_Web_Whoami(AppRequestAgent& agent, CgiHeader& header);

// The token of a one-time link: a valid session is replaced by a new renewed
// session of the same user (so the link works once), whose cookie is set;
// answers like whoami, or 5000 for an invalid or expired token.
void SFY_Web_Adopt(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_WEB_LOGIN_H_
