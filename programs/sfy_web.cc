// sfy-web: the CGI front end of the web interface's helper requests (login,
// logout, whoami, adopt, list_local, about, and the Alerts page's
// get_alerts, set_alerts, test_alert).
#include "frontend/web_actions.h"

int main() { return Run_Web_Front_End(kWebActions, kWebActionCount); }
