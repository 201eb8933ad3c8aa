/*
 * Turns the arguments of four administrative commands into calls on the alert sender and the alert
 * settings. Each command checks its argument count first, then does its work through one of those
 * calls, and ends either by returning 0 or by handing a message to the shared failure helper,
 * whose result of 1 becomes the command's own.
 */
#include "alerts/alert_commands.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "alerts/alert_sender.h"
#include "alerts/alert_settings.h"
#include "platform/json.h"
#include "platform/parse_value.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "sfy-admin: %s\n", message.c_str());
  return 1;
}

}  // namespace

int Admin_Send_Alerts(int argc, char** argv) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The clock's value stays in place unless --now replaces it. A lone --now has an argc of 1, so
  // it falls through to the second usage message.
  if (argc == 2 && std::strcmp(argv[0], "--now") == 0) {
    if (Parse_Int64(argv[1], &now) != 0 || now < 0)
      return Fail("usage: send-alerts [--now EPOCH_SECONDS]");
  } else if (argc != 0) {
    return Fail("usage: send-alerts [--now EPOCH_SECONDS]");
  }
  SendReport report;
  if (Send_Alerts(now, &report) != 0) return Fail("send-alerts: the alerts cannot be sent now");
  std::printf("%d sent, %d failed, %d given up\n", report.messages_sent, report.messages_failed,
              report.alerts_dropped);
  return 0;
}

int Admin_Set_Alert_Setting(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Fail("usage: alert-set KEY [VALUE]");
  const std::string key = argv[0];
  std::string value;
  if (argc == 2) {
    if (Is_Secret_Alert_Key(key)) {
      return Fail("alert-set: give " + key + " on standard input, not on the command line");
    }
    value = argv[1];
  } else {
    std::getline(std::cin, value);
    // getline removes only the '\n', so a line ending in CRLF would otherwise leave a '\r' at the
    // end of the stored value.
    if (!value.empty() && value.back() == '\r') value.pop_back();
  }
  std::string error;
  if (Set_Alert_Setting(key, value, &error) != 0) return Fail("alert-set: " + error);
  return 0;
}

int Admin_Show_Alert_Settings(int argc, char** /*argv*/) {
  if (argc != 0) return Fail("usage: alert-show");
  ScopedJson view(Alert_Settings_View());
  std::printf("%s\n", Json_To_String_Spaced(view.get()));
  return 0;
}

int Admin_Test_Alert(int argc, char** argv) {
  if (argc != 1) return Fail("usage: alert-test mail|webhook");
  std::string outcome;
  const bool ok = Send_Test_Alert(argv[0], &outcome);
  if (!ok) return Fail("alert-test: " + outcome);
  std::printf("%s\n", outcome.c_str());
  return 0;
}
