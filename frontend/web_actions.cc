#include "frontend/web_actions.h"

#include <cstring>

#include "handlers/about_request.h"
#include "handlers/alert_requests.h"
#include "handlers/local_folders.h"
#include "handlers/recovery_kit_request.h"
#include "handlers/run_history_request.h"
#include "handlers/schedule_preview.h"
#include "handlers/tasks_file_requests.h"
#include "handlers/web_login.h"
#include "platform/error_codes.h"
#include "platform/response.h"
#include "platform/session.h"

const WebActionBinding kWebActions[] = {
    {"login", false, SFY_Web_Login},
    {"adopt", false, SFY_Web_Adopt},
    {"logout", true, SFY_Web_Logout},
    {"whoami", true, SFY_Web_Whoami},
    {"list_local", true, SFY_Web_List_Local},
    {"about", true, SFY_Web_About},
    {"get_alerts", true, SFY_Web_Get_Alerts},
    {"set_alerts", true, SFY_Web_Set_Alerts},
    {"test_alert", true, SFY_Web_Test_Alert},
    {"run_history", true, SFY_Web_Run_History},
    {"recovery_kit", true, SFY_Web_Recovery_Kit},
    {"schedule_preview", true, SFY_Web_Schedule_Preview},
    {"export_tasks", true, SFY_Web_Export_Tasks},
    {"import_tasks", true, SFY_Web_Import_Tasks},
};
const int kWebActionCount = static_cast<int>(sizeof kWebActions / sizeof kWebActions[0]);

int Run_Web_Front_End(const WebActionBinding* table, int rows) {
  AppRequestAgent agent(0);
  CgiHeader header;
  // A foreign page's request is refused before anything else, login and
  // adoption included: it sets no cookie and ends no session.
  if (!agent.From_Allowed_Source()) {
    header.Emit();
    Print_Error_Code(kCodeLoginRefused);
    return 0;
  }
  const char* act = agent.Param("act");
  // A NUL byte would cut a text short: such a request is answered as
  // malformed, never acted upon in its shortened form.
  const char* nul_param = agent.First_Param_With_Nul();
  const WebActionBinding* row = nullptr;
  for (int i = 0;
       act != nullptr && i < rows && !(nul_param != nullptr && std::strcmp(nul_param, "act") == 0);
       ++i) {
    if (std::strcmp(table[i].action, act) == 0) {
      row = &table[i];
      break;
    }
  }
  // As in sfy-cgi, the session is checked before the action is looked at,
  // except for the two actions that make a session.
  if (row == nullptr || row->needs_session) {
    const int session = agent.Resume_Session(0, "skyFerry");
    if (session != 0) {
      header.Emit();
      Print_Error_Code(session == kSessionExpired ? kCodeSessionExpired : kCodeLoginRefused);
      return 0;
    }
  }
  if (act == nullptr) {
    header.Emit();
    Print_Error_With_Message(kCodeParamMissing, "act");
    return 0;
  }
  if (row == nullptr) {
    header.Emit();
    Print_Error_With_Message(kCodeUnknownAction, act);
    return 0;
  }
  if (nul_param != nullptr) {
    header.Emit();
    // A login or adoption is refused the same way for every cause.
    if (!row->needs_session) {
      Print_Error_Code(kCodeLoginRefused);
    } else {
      Print_Error_With_Message(kCodeParamBad, nul_param);
    }
    return 0;
  }
  row->handler(agent, header);
  if (!header.emitted()) {
    header.Emit();
    Print_Error_Code(kCodeOperationFailed);
  }
  return 0;
}
