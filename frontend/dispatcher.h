// The CGI front end: header, session check, action dispatch.
#ifndef SFY_FRONTEND_DISPATCHER_H_
#define SFY_FRONTEND_DISPATCHER_H_

#include "platform/request_agent.h"

using PlainHandler = void (*)(AppRequestAgent& agent);
using PresetHandler = void (*)(AppRequestAgent& agent, const char* preset_cloud_server_type);

// One row of the action table: the action name and its handler, which takes
// the preset cloud server type or not.  A row without any handler is
// skipped (the action is unknown to that front end).
struct ActionBinding {
  const char* action;
  PlainHandler plain;
  PresetHandler preset;
};

// The 18 action names in table order.
extern const char* const kActionNames[18];

// Runs one request: creates the agent, prints the header, refuses (5000) a
// request that a browser marks as coming from a foreign page, checks the
// session, reads "act" and calls the first row whose action equals it
// exactly.  Always returns 0 (the exit status of every front end).
int Run_Front_End(const ActionBinding* table, int rows, const char* preset_cloud_server_type);

#endif  // SFY_FRONTEND_DISPATCHER_H_
