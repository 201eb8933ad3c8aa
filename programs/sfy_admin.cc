// sfy-admin: maintenance commands.  Exit status 0 on success; non-zero with
// one line on standard error on failure or bad usage.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "alerts/alert_commands.h"
#include "engine/backup_run.h"
#include "engine/baidu_run.h"
#include "engine/recovery_kit.h"
#include "eventlog/log_database.h"
#include "handlers/task_archive.h"
#include "legacy/legacy_commands.h"
#include "platform/file_utils.h"
#include "platform/metrics_token.h"
#include "platform/parse_value.h"
#include "platform/secret_text.h"
#include "platform/session.h"
#include "store/data_format_migration.h"

namespace {

using Command = int (*)(int argc, char** argv);

// Returns 1 so that a command can report and end in one statement; main passes that value on as
// the exit status.
int Fail(const char* message) {
  std::fprintf(stderr, "sfy-admin: %s\n", message);
  return 1;
}

// argv[0] is already the user, because main strips the program and command names. Without SECONDS
// the session is asked for 3600 seconds.
int Cmd_Session_New(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Fail("usage: session-new USER [SECONDS]");
  long seconds = 3600;
  if (argc == 2) {
    int64_t value = 0;
    // "0" and "-5" are whole integers and parse well, so the sign needs its own test; "60s"
    // already fails in the parser.
    if (Parse_Int64(argv[1], &value) != 0 || value <= 0)
      return Fail("SECONDS must be a positive number");
    seconds = static_cast<long>(value);
  }
  std::string token;
  const int rc = Create_Session(argv[0], seconds, &token);
  if (rc == kSessionTooLong) return Fail("SECONDS is too large");
  if (rc != 0) return Fail("cannot create the session");
  // The token is all that goes to standard output, so a script can capture it; messages go to
  // standard error.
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

// The passphrase: the first line of standard input, without its line break.
bool Read_Passphrase(SecretText* passphrase) {
  if (!std::getline(std::cin, passphrase->text) && passphrase->text.empty()) return false;
  if (!passphrase->text.empty() && passphrase->text.back() == '\r') passphrase->text.pop_back();
  return !passphrase->text.empty();
}

int Cmd_Export_Tasks(int argc, char** argv) {
  const bool with_secrets = argc == 1 && std::strcmp(argv[0], "--with-secrets") == 0;
  if (argc > 1 || (argc == 1 && !with_secrets)) return Fail("usage: export-tasks [--with-secrets]");
  SecretText passphrase;
  if (with_secrets && !Read_Passphrase(&passphrase))
    return Fail("a passphrase is needed on standard input");
  std::string text, error;
  if (Export_Tasks_Text(with_secrets ? &passphrase.text : nullptr, &text, &error) != 0)
    return Fail(error.c_str());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the export");
}

int Cmd_Import_Tasks(int argc, char** argv) {
  if (argc != 1) return Fail("usage: import-tasks FILE");
  std::string text;
  if (Read_Whole_File(argv[0], &text) != 0) return Fail("cannot read the file");
  SecretText passphrase;
  const bool secrets = Tasks_Text_Has_Secrets(text);
  if (secrets && !Read_Passphrase(&passphrase))
    return Fail("the file holds secrets: a passphrase is needed on standard input");
  std::vector<ImportedTask> report;
  std::string error;
  if (Import_Tasks_Text(text, secrets ? &passphrase.text : nullptr, &report, &error) != 0)
    return Fail(error.c_str());
  size_t failed = 0;
  for (const ImportedTask& task : report) {
    if (task.task_id.empty()) {
      ++failed;
      std::printf("not imported: \"%s\": %s\n", task.file_name.c_str(), task.problem.c_str());
    } else {
      std::printf("imported: \"%s\" as \"%s\" (%s)\n", task.file_name.c_str(), task.name.c_str(),
                  task.task_id.c_str());
    }
  }
  std::fflush(stdout);
  return failed == 0 ? 0 : Fail("some tasks were not imported");
}

// Makes the event log's search structures complete (started detached by the
// first requests on a large log); 0 also when another helper is at it.
int Cmd_Log_Structures(int argc, char** /*argv*/) {
  if (argc != 0) return Fail("usage: log-structures");
  if (SFY_Sql_Log_Make_Structures_Fully() < 0) return Fail("the log's structures are not complete");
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
    {"export-tasks", Cmd_Export_Tasks},
    {"import-tasks", Cmd_Import_Tasks},
    {kStructuresHelperCommand, Cmd_Log_Structures},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: sfy-admin COMMAND [ARGS]");
  for (const CommandRow& row : kCommands) {
    // With "session-new bob 60" the handler gets argc 2 and argv[0] "bob". argc is at least 2
    // here, so the count passed on cannot be negative.
    if (std::strcmp(row.name, argv[1]) == 0) return row.run(argc - 2, argv + 2);
  }
  return Fail("unknown command");
}
