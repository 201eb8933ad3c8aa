// sfy-web: the CGI front end of the web interface's helper requests (login,
// logout, whoami, adopt, list_local, about).
#include "frontend/web_actions.h"

int main() { return Run_Web_Front_End(kWebActions, kWebActionCount); }
