/*
 * Turns a stored cloud account into rclone command lines and runs them to add or remove a remote.
 * Define_Task_Remote opens the sealed keys, then Define_Remote builds the command, takes the
 * configuration lock and runs it. The variants ending in Locked skip the lock for callers that
 * already hold it; taking it is then the caller's duty. Failures travel as RemoteFailure values,
 * which Describe_Remote_Failure maps to a response. The Google Cloud Storage function stands
 * apart: it writes a configuration file directly, without rclone or the lock.
 */
#include "engine/rclone_remote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/conf_section.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/text_utils.h"

namespace {

// Overwrites a text that held a credential before it is released.
void Wipe(std::string* text) {
  // Writing through a volatile pointer keeps the compiler from dropping the stores as dead, since
  // nothing reads the bytes afterwards. The clear() has to come last: it sets the size to 0, and
  // the loop would then have nothing to overwrite.
  volatile char* bytes = text->data();
  for (size_t i = 0; i < text->size(); ++i) bytes[i] = '\0';
  text->clear();
}

// Holds a command line that carries credentials and wipes it at scope end.
struct SecretText {
  std::string text;
  // As a destructor this also covers the early returns of the functions that hold such a text.
  ~SecretText() { Wipe(&text); }
};

// A missing key and a null value both give "", so an account may leave out the values of services
// it does not use.
std::string View_Text(json_object* view, const char* key) {
  const char* value = nullptr;
  if (Json_Get_String(view, key, &value) != 0 || value == nullptr) return "";
  return value;
}

// True when the text reaches rclone's configuration file as one value: a
// line break would end the value and start a key or section of its own.
bool Is_One_Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

// A key as one double-quoted shell word, escaped with Escape_Chars (114:
// nothing to escape, the key is used as it is).  False when it cannot be.
bool Quoted_Key(const std::string& key, std::string* word) {
  // Refused before escaping, because quoting would carry a line break through the shell unharmed
  // and into the configuration file.
  if (!Is_One_Line(key)) return false;
  std::string escaped;
  int result = Escape_Chars(0, key.c_str(), kShellSpecialChars, &escaped);
  if (result < 0) return false;
  // With kEscapeNothingToDo the key itself is the text to quote; `escaped` is used just for the
  // other non-negative results.
  const std::string& used = result == kEscapeNothingToDo ? key : escaped;
  *word = "\"" + used + "\"";
  Wipe(&escaped);
  return true;
}

// The program path and the configuration option, as literal shell words.
std::string Rclone_Config_Prefix(const char* subcommand) {
  // The --config option has to stand before the closing "--", after which rclone reads no options.
  // Callers append the remote name as the next word.
  return Shell_Word(Rooted(kRclonePath)) + " config " + subcommand + " " +
         Shell_Word("--config=" + Rooted(kRcloneConfPath)) + " --";
}

int Ensure_Database_Dir() {
  // Called before the lock is taken, because a lock file cannot be created in a directory that
  // does not exist. The callers ignore the result.
  return Ensure_Parent_Dir(Rooted(kLockRcloneConf));
}

}  // namespace

RemoteAccount::~RemoteAccount() {
  Wipe(&access_key);
  Wipe(&secret_key);
}

RemoteFailureReport Describe_Remote_Failure(RemoteFailure failure) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // new failure without a row. The return after the switch serves values outside the enumeration.
  switch (failure) {
    case RemoteFailure::kNone: return {0, "", false};
    case RemoteFailure::kAccessKey: return {5302, "access_key", true};
    case RemoteFailure::kSecretKey: return {5302, "secret_key", true};
    case RemoteFailure::kEscape: return {5052, "Can't get the escaped string for verify code.", true};
    case RemoteFailure::kCloudType: return {5302, "cloud_server_type", true};
    case RemoteFailure::kLock: return {5052, "Lock rclone.conf file error.", false};
    case RemoteFailure::kConfigAdd: return {5401, "Rclone config add error.", true};
  }
  return {5052, "System unexpected error.", true};
}

RemoteFailure Open_Remote_Account(json_object* view, RemoteAccount* account) {
  // A missing view is reported like a missing access key, the first thing that would be looked for
  // in it.
  if (view == nullptr || account == nullptr) return RemoteFailure::kAccessKey;
  account->cloud_server_type = View_Text(view, "cloud_server_type");
  account->alibaba_server = View_Text(view, "Alibaba_server");
  account->alibaba_server_address = View_Text(view, "Alibaba_server_address");
  account->jdcloud_server = View_Text(view, "JDcloud_server");
  account->baidu_cloud_server = View_Text(view, "Baidu_cloud_server");
  account->ibm_cloud_server = View_Text(view, "IBM_cloud_server");
  account->rackspace_cloud_files_server = View_Text(view, "Rackspace_cloud_files_server");

  std::string sealing_key;
  bool have_key = Get_Sealing_Key(&sealing_key) == 0;
  const char* sealed = nullptr;
  // The order of the conditions matters: Unseal_Text runs only once the sealing key and a non-null
  // sealed text are there. A failure to get the sealing key is also reported as kAccessKey.
  if (!have_key || Json_Get_String(view, "access_key", &sealed) != 0 || sealed == nullptr ||
      Unseal_Text(sealed, &account->access_key, sealing_key) < 0) {
    Wipe(&sealing_key);
    return RemoteFailure::kAccessKey;
  }
  // The access key is prepared before the secret key is opened.
  if (!Is_One_Line(account->access_key)) {
    Wipe(&sealing_key);
    return RemoteFailure::kEscape;
  }
  // Reset so that the null check below judges this lookup and not the pointer left from the access
  // key.
  sealed = nullptr;
  if (Json_Get_String(view, "secret_key", &sealed) != 0 || sealed == nullptr ||
      Unseal_Text(sealed, &account->secret_key, sealing_key) < 0) {
    Wipe(&sealing_key);
    return RemoteFailure::kSecretKey;
  }
  Wipe(&sealing_key);
  // A line break in the secret key is not looked for here; Quoted_Key finds it when the command is
  // built, which gives kEscape as well.
  return RemoteFailure::kNone;
}

int Build_Remote_Create_Command(const std::string& remote_name, const RemoteAccount& account,
                                std::string* command, RemoteFailure* failure) {
  RemoteFailure ignored = RemoteFailure::kNone;
  // Lets callers pass null for the reason; the code below can then write *failure without testing
  // it each time.
  if (failure == nullptr) failure = &ignored;
  *failure = RemoteFailure::kNone;
  SecretText access, secret;
  if (!Quoted_Key(account.access_key, &access.text) || !Quoted_Key(account.secret_key, &secret.text)) {
    *failure = RemoteFailure::kEscape;
    return -5052;
  }
  const std::string& type = account.cloud_server_type;
  // The backend word and its parameters, in rclone's "key value" form.
  auto s3 = [&](const char* provider, const std::string& endpoint) {
    // The keys are already quoted words from Quoted_Key, so they go in as they are, while the
    // endpoint still needs Shell_Word. For type "JDcloud" this gives: s3 provider Other
    // access_key_id "..." secret_access_key "..." endpoint and the jdcloud_server value.
    return std::string("s3 provider ") + provider + " access_key_id " + access.text +
           " secret_access_key " + secret.text + " endpoint " + Shell_Word(endpoint);
  };
  SecretText backend;
  // Stays empty for BackBlaze and MicrosoftAzure, which take no endpoint, and so passes the line
  // break check further down.
  std::string endpoint;
  // The type strings are compared exactly, including case. Alibaba needs a second match on
  // alibaba_server; with any other value there it falls through to the last branch and is reported
  // as kCloudType.
  if (type == "BackBlaze") {
    backend.text = "b2 account " + access.text + " key " + secret.text;
  } else if (type == "MicrosoftAzure") {
    backend.text = "azureblob account " + access.text + " key " + secret.text;
  } else if (type == "Alibaba" && account.alibaba_server == "Alibaba_Cloud_OSS") {
    endpoint = account.alibaba_server_address;
    backend.text = s3("Other", endpoint);
  } else if (type == "Alibaba" && account.alibaba_server == "Alibaba_Cloud_OSS_China") {
    endpoint = account.alibaba_server_address;
    backend.text = s3("Alibaba", endpoint);
  } else if (type == "JDcloud") {
    endpoint = account.jdcloud_server;
    backend.text = s3("Other", endpoint);
  } else if (type == "Baidu_Cloud") {
    endpoint = account.baidu_cloud_server;
    backend.text = s3("Other", endpoint);
  } else if (type == "IBM_Cloud") {
    endpoint = account.ibm_cloud_server;
    backend.text = s3("IBMCOS", endpoint);
  } else if (type == "Rackspace_Cloud_Files") {
    endpoint = account.rackspace_cloud_files_server;
    backend.text = "swift user " + access.text + " key " + secret.text + " auth " + Shell_Word(endpoint);
  } else {
    *failure = RemoteFailure::kCloudType;
    return -5052;
  }
  // Placed after the chain because the chain picks the endpoint. Shell_Word makes one word of a
  // text, but a line break inside it would still reach the configuration file.
  if (!Is_One_Line(endpoint) || !Is_One_Line(remote_name)) {
    *failure = RemoteFailure::kEscape;
    return -5052;
  }
  // "--" ends rclone's options, so a value that starts with "-" stays a value.
  *command = Rclone_Config_Prefix("create") + " " + Shell_Word(remote_name) + " " + backend.text +
             " > /dev/null 2> /dev/null";
  return 0;
}

std::string Build_Remote_Delete_Command(const std::string& remote_name) {
  return Rclone_Config_Prefix("delete") + " " + Shell_Word(remote_name);
}

int Run_Remote_Create_Locked(const std::string& remote_name, const RemoteAccount& account,
                             RemoteFailure* failure) {
  SecretText command;
  int result = Build_Remote_Create_Command(remote_name, account, &command.text, failure);
  // Nothing has been run at this point, and *failure holds the reason for the -5052.
  if (result != 0) return result;
  Ensure_Database_Dir();
  return Run_Shell_Command(command.text);
}

RemoteFailure Define_Remote(const std::string& remote_name, const RemoteAccount& account,
                            int lock_timeout_ms) {
  SecretText command;
  RemoteFailure failure = RemoteFailure::kNone;
  // Built before the lock is requested, so an account that cannot be turned into a command fails
  // at once instead of waiting for the lock.
  if (Build_Remote_Create_Command(remote_name, account, &command.text, &failure) != 0) return failure;
  Ensure_Database_Dir();
  // Held until the function returns, so it covers the whole run of the command that changes the
  // configuration.
  ScopedLock lock(Rooted(kLockRcloneConf).c_str(), lock_timeout_ms);
  if (!lock.ok()) return RemoteFailure::kLock;
  int status = Run_Shell_Command(command.text);
  // Any non-zero status counts as a failed add, whether rclone returned an error or the command
  // could not be run.
  return status == 0 ? RemoteFailure::kNone : RemoteFailure::kConfigAdd;
}

RemoteFailure Define_Task_Remote(const char* task_id, json_object* backup_view) {
  if (task_id == nullptr) return RemoteFailure::kCloudType;
  // Local to this call, so the opened keys are overwritten on return, whether or not the remote
  // was defined.
  RemoteAccount account;
  RemoteFailure failure = Open_Remote_Account(backup_view, &account);
  if (failure != RemoteFailure::kNone) return failure;
  return Define_Remote(task_id, account);
}

void Remove_Remote(const std::string& remote_name, int lock_timeout_ms) {
  Ensure_Database_Dir();
  ScopedLock lock(Rooted(kLockRcloneConf).c_str(), lock_timeout_ms);
  // Without the lock the remote stays in the configuration, and the caller is not told.
  if (!lock.ok()) return;
  Run_Remote_Delete_Locked(remote_name);
}

int Run_Remote_Delete_Locked(const std::string& remote_name) {
  // Whatever rclone prints goes to standard error: in a request, standard
  // output holds the one JSON answer.
  return Run_Shell_Command_With_Outputs(Build_Remote_Delete_Command(remote_name), STDERR_FILENO, -1);
}

int Create_Rclone_Task_For_Google_Cloud_Storage(const char* pszConfigure_Path,
                                                const char* pszTask_Name,
                                                const char* pszProject_ID,
                                                const char* pszToken) {
  if (pszConfigure_Path == nullptr || pszTask_Name == nullptr || pszProject_ID == nullptr ||
      pszToken == nullptr) {
    return -1;
  }
  ConfSection section;
  int result = New_Conf_Section(&section, pszTask_Name);
  if (result < 0) return result;
  SecretText client_secret;
  client_secret.text = Get_Setting_Or("gcs_client_secret", "");
  const std::string client_id = Get_Setting_Or("gcs_client_id", "");
  // The pairs hold plain pointers into client_id and client_secret, so both strings must stay
  // alive and unchanged until the loop below has finished.
  const std::pair<const char*, const char*> pairs[] = {
      {"type", "google cloud storage"},
      {"project_number", pszProject_ID},
      {"client_id", client_id.c_str()},
      {"client_secret", client_secret.text.c_str()},
      {"token", pszToken},
  };
  // The section is completed in memory before the file is opened: O_TRUNC empties an existing
  // file, and a pair that is refused here leaves that file as it was.
  for (const auto& [key, value] : pairs) {
    result = Put_Conf_Pair(&section.pairs, key, value);
    if (result < 0) return result;
  }
  // The file holds credentials: created (or emptied) with mode 0600.
  int fd = open(pszConfigure_Path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The mode given to open applies to a newly created file alone. An existing file keeps its old
  // mode, so it is set here, before any credential is written.
  if (fchmod(fd, 0600) != 0) {
    close(fd);
    return -1;
  }
  // On success the stream owns the descriptor and fclose closes both; a separate close(fd) belongs
  // to the failure path only.
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    return -1;
  }
  result = Emit_Conf_Section(file, section);
  // Buffered data may reach the file as late as fclose, so its failure turns a positive result
  // into -1. A negative result from the writing itself is kept.
  if (std::fclose(file) != 0 && result > 0) result = -1;
  for (ConfPair& pair : section.pairs) Wipe(&pair.value);
  return result > 0 ? 0 : result;
}
