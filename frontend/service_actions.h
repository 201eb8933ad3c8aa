// The service handler set bound to the action table (sfy-cgi).
#ifndef SFY_FRONTEND_SERVICE_ACTIONS_H_
#define SFY_FRONTEND_SERVICE_ACTIONS_H_

#include "frontend/dispatcher.h"

// The action table of the service handler set, in the order of kActionNames:
// every action has its handler.
extern const ActionBinding kServiceActions[18];

#endif  // SFY_FRONTEND_SERVICE_ACTIONS_H_
