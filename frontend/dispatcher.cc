/*
 * Answers one CGI request through a chain of early returns, each taken after an error object was
 * printed or one handler was run. The content header goes out first, so whatever follows, a
 * handler's output included, is only the body. The caller's table decides which names are served;
 * kActionNames plays no part in the lookup.
 */
#include "frontend/dispatcher.h"

#include <cstring>

#include "platform/error_codes.h"
#include "platform/response.h"
#include "platform/session.h"

const char* const kActionNames[18] = {
    "add",
    "detail",
    "edit",
    "delete",
    "copy",
    "list_server",
    "check_and_list_server",
    "create_server_dir",
    "check_name",
    "get_default_name",
    "backup_now",
    "abort",
    "progress",
    "list_task",
    "list_log",
    "clear_log",
    "find_log",
    "error",
};

int Run_Front_End(const ActionBinding* table, int rows, const char* preset_cloud_server_type) {
  AppRequestAgent agent(0);
  agent.Emit_Content_Header();
  // Before the session is even looked at: a foreign page's request renews
  // nothing either.
  if (!agent.From_Allowed_Source()) {
    Print_Error_Code(kCodeLoginRefused);
    return 0;
  }
  int session = agent.Resume_Session(0, "skyFerry");
  // Expiry has a code of its own, so it is tested before the catch-all for other nonzero results.
  if (session == kSessionExpired) {
    Print_Error_Code(kCodeSessionExpired);
    return 0;
  }
  if (session != 0) {
    Print_Error_Code(kCodeLoginRefused);
    return 0;
  }
  const char* act = agent.Param("act");
  if (act == nullptr) {
    Print_Error_With_Message(kCodeParamMissing, "act");
    return 0;
  }
  for (int i = 0; i < rows; ++i) {
    const ActionBinding& row = table[i];
    if (row.plain == nullptr && row.preset == nullptr) continue;
    if (std::strcmp(row.action, act) != 0) continue;
    // If a row has both handlers, the preset one wins.
    if (row.preset != nullptr) {
      row.preset(agent, preset_cloud_server_type);
    } else {
      row.plain(agent);
    }
    return 0;
  }
  Print_Error_With_Message(kCodeUnknownAction, act);
  return 0;
}
