// The action table of sfy-web, the helper requests of the web interface
// beside the 18 actions, and its front end.
#ifndef SFY_FRONTEND_WEB_ACTIONS_H_
#define SFY_FRONTEND_WEB_ACTIONS_H_

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

using WebHandler = void (*)(AppRequestAgent& agent, CgiHeader& header);

// One row: the action, whether it needs a valid session, and its handler.
struct WebActionBinding {
  const char* action;
  bool needs_session;
  WebHandler handler;
};

extern const WebActionBinding kWebActions[];
extern const int kWebActionCount;

// Runs one sfy-web request: refuses (5000) a request that a browser marks
// as coming from a foreign page, whatever its action; reads "act"; for an
// action that needs one, checks the session (5053 expired, 5000
// otherwise); calls the handler.
// Prints exactly one header and one JSON answer.  Always returns 0.
int Run_Web_Front_End(const WebActionBinding* table, int rows);

#endif  // SFY_FRONTEND_WEB_ACTIONS_H_
