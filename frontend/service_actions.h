// The service handler set bound to the action table (sfy-cgi).
#ifndef SFY_FRONTEND_SERVICE_ACTIONS_H_
#define SFY_FRONTEND_SERVICE_ACTIONS_H_

#include "frontend/dispatcher.h"

// The action table of the service handler set: the actions of kActionNames
// in their order, each with its handler, then the actions that only the
// service set serves ("preview", "version_list", "version_restore").
extern const ActionBinding kServiceActions[];
// The number of rows of kServiceActions.
extern const int kServiceActionCount;

#endif  // SFY_FRONTEND_SERVICE_ACTIONS_H_
