// sfy-webdev: the CGI front end bound to the development handler set.
#include "frontend/dispatcher.h"
#include "frontend/webdev_handlers.h"

int main() { return Run_Front_End(kWebdevActions, 18, nullptr); }
