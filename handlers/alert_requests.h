// sfy-web's requests of the Alerts page: the channel settings and a test
// alert per channel.  No answer ever holds a secret.
#ifndef SFY_HANDLERS_ALERT_REQUESTS_H_
#define SFY_HANDLERS_ALERT_REQUESTS_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// { success, alerts: { every plain key, mail_password_set, webhook_url_set,
// webhook_host } }.
void SFY_Web_Get_Alerts(AppRequestAgent& agent, CgiHeader& header);

// Sets the keys sent (each key of [alerts] is an optional parameter) and
// empties the keys named in `clear` (joined by ',').  A secret sent empty
// keeps the saved one, so a form that never shows it does not lose it.  Every value is checked
// before any is written: a bad one answers 5302 with the key as error_msg and the reason in words
// as `detail`, and nothing changes.  Success answers like get_alerts; a settings file that cannot
// be written answers 5052.
void SFY_Web_Set_Alerts(AppRequestAgent& agent, CgiHeader& header);

// channel (mail or webhook): sends a test alert now.  { success: true,
// delivered, outcome } with the outcome in words; an unknown channel is 5302.
void SFY_Web_Test_Alert(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_ALERT_REQUESTS_H_
