// sfy-admin: maintenance commands.  Exit status 0 on success; non-zero with
// one line on standard error on failure or bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "alerts/alert_commands.h"
#include "engine/backup_run.h"
#include "engine/baidu_run.h"
#include "engine/recovery_kit.h"
#include "legacy/legacy_commands.h"
#include "platform/metrics_token.h"
#include "platform/parse_value.h"
#include "platform/secret_text.h"
#include "platform/session.h"
#include "store/data_format_migration.h"

namespace {

using Command = int (*)(int argc, char** argv);

int Fail(const char* message) {
  std::fprintf(stderr, "sfy-admin: %s\n", message);
  return 1;
}

int Cmd_Session_New(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Fail("usage: session-new USER [SECONDS]");
  long seconds = 3600;
  if (argc == 2) {
    int64_t value = 0;
    if (Parse_Int64(argv[1], &value) != 0 || value <= 0)
      return Fail("SECONDS must be a positive number");
    seconds = static_cast<long>(value);
  }
  std::string token;
  const int rc = Create_Session(argv[0], seconds, &token);
  if (rc == kSessionTooLong) return Fail("SECONDS is too large");
  if (rc != 0) return Fail("cannot create the session");
  std::printf("%s\n", token.c_str());
  return 0;
}

int Cmd_Session_Revoke(int argc, char** argv) {
  if (argc != 1) return Fail("usage: session-revoke TOKEN");
  if (Revoke_Session(argv[0]) != 0) return Fail("no such session");
  return 0;
}

int Cmd_Metrics_Token(int argc, char** /*argv*/) {
  if (argc != 0) return Fail("usage: metrics-token");
  std::string token;
  if (New_Metrics_Token(&token) != 0) return Fail("cannot make the metrics token");
  std::printf("%s\n", token.c_str());
  return 0;
}

// Prints the task's recovery kit (an rclone configuration with its keys and
// passwords) on standard output; it goes nowhere else.
int Cmd_Recovery_Kit(int argc, char** argv) {
  if (argc != 1) return Fail("usage: recovery-kit TASK_ID");
  SecretText kit;
  const KitFailure failure = Make_Recovery_Kit(argv[0], &kit.text);
  if (failure != KitFailure::kNone) return Fail(Describe_Kit_Failure(failure));
  if (std::fwrite(kit.text.data(), 1, kit.text.size(), stdout) != kit.text.size() ||
      std::fflush(stdout) != 0) {
    return Fail("cannot write the kit");
  }
  return 0;
}

struct CommandRow {
  const char* name;
  Command run;
};

// One row per command; a command receives the arguments after its name.
const CommandRow kCommands[] = {
    {"session-new", Cmd_Session_New},
    {"session-revoke", Cmd_Session_Revoke},
    {"migrate", SFY_Admin_Migrate},
    {"import-legacy", Legacy_Import_Command},
    {"transfer-crontab", Crontab_Transfer_Command},
    {"run", Admin_Run_Task},
    {"run-baidu", Admin_Run_Baidu_Task},
    {"send-alerts", Admin_Send_Alerts},
    {"alert-set", Admin_Set_Alert_Setting},
    {"alert-show", Admin_Show_Alert_Settings},
    {"alert-test", Admin_Test_Alert},
    {"metrics-token", Cmd_Metrics_Token},
    {"recovery-kit", Cmd_Recovery_Kit},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: sfy-admin COMMAND [ARGS]");
  for (const CommandRow& row : kCommands) {
    if (std::strcmp(row.name, argv[1]) == 0) return row.run(argc - 2, argv + 2);
  }
  return Fail("unknown command");
}
