/*
 * Turns a stored task view into sections of rclone.conf and edits that file by whole sections.
 * Open_Remote_Account unseals the keys, Build_Remote_Section checks and renders them, and
 * Write_Remote_Section_Locked splices the text into the file; Define_Remote and Remove_Remote wrap
 * such edits in the configuration lock. The functions ending in _Locked take no lock themselves:
 * they read the whole file and replace it, so without the caller's lock two edits could undo each
 * other. The last function stands apart and writes one section to a path of the caller's.
 */
#include "remote/rclone_remote.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/conf_section.h"
#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/secret_text.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"

namespace {

// True when the text reaches rclone's configuration file as one value: a
// line break would end the value and start a key or section of its own.
bool Is_One_Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

// The program path and the configuration option, as literal shell words.
std::string Rclone_Config_Prefix(const char* subcommand) {
  // The closing "--" ends the options, so a remote name that starts with '-' is still read as a
  // name. The subcommand goes in unquoted and must be a fixed word.
  return Shell_Word(Rooted(kRclonePath)) + " config " + subcommand + " " +
         Shell_Word("--config=" + Rooted(kRcloneConfPath)) + " --";
}

// A value as rclone 1.60's configuration writer puts it after "key = ": as
// it is, except that a value holding a backquote is quoted, first in double
// quotes when it holds none, then in three double quotes.
std::string Rclone_Conf_Value(const std::string& value) {
  // The value a`b holds no double quote and becomes """"a`b"""", four quotes on each side; a`"b
  // holds one and becomes """a`"b""".
  if (value.find('`') == std::string::npos) return value;
  std::string quoted = value.find('"') == std::string::npos ? "\"" + value + "\"" : value;
  return "\"\"\"" + quoted + "\"\"\"";
}

// Called before the lock is taken, because the lock file needs its directory to exist.
int Ensure_Database_Dir() { return Ensure_Parent_Dir(Rooted(kLockRcloneConf)); }

}  // namespace

// The crypt passwords are not listed here, since CryptSettings wipes its own.
RemoteAccount::~RemoteAccount() {
  Wipe(&access_key);
  Wipe(&secret_key);
}

// For a bad parameter the text is the name of the view's key at fault, otherwise a message. The
// return after the switch serves a value outside the enumeration.
RemoteFailureReport Describe_Remote_Failure(RemoteFailure failure) {
  switch (failure) {
    case RemoteFailure::kNone: return {0, "", false};
    case RemoteFailure::kAccessKey: return {kCodeParamBad, "access_key", true};
    case RemoteFailure::kSecretKey: return {kCodeParamBad, "secret_key", true};
    case RemoteFailure::kEscape:
      return {kCodeOperationFailed, "Can't get the escaped string for verify code.", true};
    case RemoteFailure::kCloudType: return {kCodeParamBad, "cloud_server_type", true};
    case RemoteFailure::kLock: return {kCodeOperationFailed, "Lock rclone.conf file error.", false};
    case RemoteFailure::kConfigAdd: return {kCodeRcloneFailed, "Rclone config add error.", true};
    case RemoteFailure::kCryptPassword: return {kCodeParamBad, kEncryptionPasswordKey, true};
  }
  return {kCodeOperationFailed, "System unexpected error.", true};
}

// The order of the steps decides which failure is reported when several values are bad: access
// key, secret key, then encryption. An unknown cloud type passes here and is refused by
// Build_Remote_Section as kCloudType.
RemoteFailure Open_Remote_Account(json_object* view, RemoteAccount* account) {
  if (view == nullptr || account == nullptr) return RemoteFailure::kAccessKey;
  account->cloud_server_type = Json_Text(view, "cloud_server_type");
  if (const ServiceFacts* service = Find_Service(account->cloud_server_type.c_str())) {
    if (service->endpoint_key != nullptr)
      account->endpoint = Json_Text(view, service->endpoint_key);
    if (service->region_key != nullptr) account->region = Json_Text(view, service->region_key);
    // A setting the record lacks takes its fallback, as a new task would.
    for (const ServiceSetting& setting : service->settings) {
      if (setting.key == nullptr) continue;
      const char* stored = nullptr;
      account->settings[setting.key] =
          Json_Get_String(view, setting.key, &stored) == 0 && stored != nullptr ? stored
                                                                                : setting.fallback;
    }
  }

  std::string sealing_key;
  // Without a sealing key nothing can be opened, which is reported as a failure of the first value
  // that needs it, the access key.
  bool have_key = Get_Sealing_Key(&sealing_key) == 0;
  const char* sealed = nullptr;
  if (!have_key || Json_Get_String(view, "access_key", &sealed) != 0 || sealed == nullptr ||
      Unseal_Text(sealed, &account->access_key, sealing_key) < 0) {
    // The sealing key is held in a plain string, so each way out from here on wipes it by hand.
    Wipe(&sealing_key);
    return RemoteFailure::kAccessKey;
  }
  // The access key is prepared before the secret key is opened.
  if (!Is_One_Line(account->access_key)) {
    Wipe(&sealing_key);
    return RemoteFailure::kEscape;
  }
  sealed = nullptr;
  if (Json_Get_String(view, "secret_key", &sealed) != 0 || sealed == nullptr ||
      Unseal_Text(sealed, &account->secret_key, sealing_key) < 0) {
    Wipe(&sealing_key);
    return RemoteFailure::kSecretKey;
  }
  Wipe(&sealing_key);
  // Open_Crypt_Settings fetches the sealing key itself, so the copy above can go first. A view
  // without encryption gives kOk; both of its failures, a password that does not open and a path
  // without a bucket, become kCryptPassword.
  if (Open_Crypt_Settings(view, &account->crypt) != CryptOpenResult::kOk) {
    return RemoteFailure::kCryptPassword;
  }
  return RemoteFailure::kNone;
}

// Works on text alone and touches no file. On failure *text stays as it was, *failure names the
// reason and the result is negative; a caller without interest in the reason may pass a null
// failure.
int Build_Remote_Section(const std::string& remote_name, const RemoteAccount& account,
                         std::string* text, RemoteFailure* failure) {
  RemoteFailure ignored = RemoteFailure::kNone;
  if (failure == nullptr) failure = &ignored;
  *failure = RemoteFailure::kNone;
  if (!Is_One_Line(account.access_key) || !Is_One_Line(account.secret_key)) {
    *failure = RemoteFailure::kEscape;
    return -kCodeOperationFailed;
  }
  const ServiceFacts* service = Find_Service(account.cloud_server_type.c_str());
  // The pairs in the order "rclone config create" writes them; none for a
  // type without a remote form.
  std::vector<std::pair<const char*, const std::string*>> pairs;
  // The values of the service's settings, by rclone key.
  std::map<std::string, std::string> setting_values;
  if (service != nullptr) {
    for (const ServiceSetting& setting : service->settings) {
      if (setting.key == nullptr) continue;
      auto stored = account.settings.find(setting.key);
      // Keyed by rclone's name for the setting and kept in a sorted map, so the extra lines come
      // out in alphabetical order whatever the order of the service's table.
      setting_values[setting.rclone_key] =
          stored != account.settings.end() ? stored->second : setting.fallback;
    }
  }
  // The pairs hold pointers, so the keys are not copied again; these strings, the provider and the
  // settings map must therefore outlive the loop that writes the section.
  const std::string b2_type = "b2", azure_type = "azureblob", s3_type = "s3", swift_type = "swift";
  std::string provider;
  // An unknown service is sent to the kS3 case, which leaves at once with no pairs and so ends as
  // kCloudType.
  switch (service != nullptr ? service->backend : RcloneBackend::kS3) {
    case RcloneBackend::kB2:
      pairs = {{"type", &b2_type}, {"account", &account.access_key}, {"key", &account.secret_key}};
      break;
    case RcloneBackend::kAzureBlob:
      pairs = {
          {"type", &azure_type}, {"account", &account.access_key}, {"key", &account.secret_key}};
      break;
    case RcloneBackend::kS3: {
      if (service == nullptr) break;
      // A service with a region key takes the provider of the stored region.
      const char* name = service->s3_provider;
      // Each later source overrides the one before: the service's own provider, then a "provider"
      // setting, then the provider of the region. A region that is not in the service's list
      // clears the name, and the type is refused.
      if (setting_values.count("provider") != 0) name = setting_values["provider"].c_str();
      if (service->region_key != nullptr) {
        const ServiceChoice* region = Find_Service_Choice(service->regions, account.region.c_str());
        name = region != nullptr ? region->s3_provider : nullptr;
      }
      if (name == nullptr) break;
      provider = name;
      pairs = {{"type", &s3_type},
               {"provider", &provider},
               {"access_key_id", &account.access_key},
               {"secret_access_key", &account.secret_key},
               {"endpoint", &account.endpoint}};
      for (const auto& [key, value] : setting_values) {
        // The provider already has its place as the second pair and must not appear twice.
        // Pointers into the map stay valid because nothing is inserted after this point.
        if (key != "provider") pairs.emplace_back(key.c_str(), &value);
      }
      break;
    }
    case RcloneBackend::kSwift:
      pairs = {{"type", &swift_type},
               {"user", &account.access_key},
               {"key", &account.secret_key},
               {"auth", &account.endpoint}};
      break;
  }
  if (pairs.empty()) {
    *failure = RemoteFailure::kCloudType;
    return -kCodeOperationFailed;
  }
  // A bracket in the name would blur where the header ends, and later edits find a section by that
  // header.
  bool one_line = Is_One_Line(remote_name) && !remote_name.empty() &&
                  remote_name.find_first_of("[]") == std::string::npos;
  // Covers the values not checked so far, such as the endpoint and the service's settings, which
  // come straight from the view.
  for (const auto& pair : pairs) one_line = one_line && Is_One_Line(*pair.second);
  if (!one_line) {
    *failure = RemoteFailure::kEscape;
    return -kCodeOperationFailed;
  }
  SecretText section;
  const bool crypt = account.crypt.enabled;
  // For the name "id" a plain account gives [id] alone. An encrypted one gives [id-storage] here,
  // and the layer text adds [id-crypt] and [id], so callers keep using "id".
  section.text = "[" + remote_name + (crypt ? kCryptStorageSuffix : "") + "]\n";
  for (const auto& [key, value] : pairs) {
    section.text += std::string(key) + " = " + Rclone_Conf_Value(*value) + "\n";
  }
  section.text += "\n";
  if (crypt) {
    SecretText layer;
    // Whatever the builder refuses, a bad bucket or an unknown mode included, is reported as
    // kEscape.
    if (!Build_Crypt_Sections(remote_name, account.crypt, &layer.text)) {
      *failure = RemoteFailure::kEscape;
      return -kCodeOperationFailed;
    }
    section.text += layer.text;
  }
  text->swap(section.text);
  return 0;
}

namespace {

// True when the line is a section header "[...]" (blanks around allowed).
bool Is_Section_Header(const std::string& line, std::string* name) {
  // A trailing '\r' is passed over, so " [id]\r" from a file with Windows line ends still gives
  // "id".
  size_t first = line.find_first_not_of(" \t");
  size_t last = line.find_last_not_of(" \t\r");
  if (first == std::string::npos || line[first] != '[' || line[last] != ']' || last <= first) {
    return false;
  }
  *name = line.substr(first + 1, last - first - 1);
  return true;
}

}  // namespace

// Copies the text line by line and leaves out each section of that name, duplicates included. A
// section reaches to the next header, so its blank lines and comments go with it. Lines before the
// first header stay, and what is kept is copied byte for byte.
std::string Without_Remote_Section(const std::string& text, const std::string& remote_name) {
  std::string out;
  out.reserve(text.size());
  bool dropping = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text, which also ends the loop.
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    const std::string line =
        text.substr(start, (end == std::string::npos ? text.size() : end) - start);
    std::string name;
    // Only a header changes the state: the wanted name starts the dropping, any other name stops
    // it.
    if (Is_Section_Header(line, &name)) dropping = name == remote_name;
    if (!dropping) out.append(text, start, next - start);
    start = next;
  }
  return out;
}

bool Is_Stale_Temporary_Remote(const std::string& name) {
  // The suffix goes first, so "TMP_TASK_12-crypt" is judged by process 12 like the remote it
  // belongs to.
  const std::string owner = Owning_Remote_Name(name);
  if (owner.rfind(kTemporaryRemotePrefix, 0) != 0) return false;
  int64_t pid = 0;
  const std::string tail = owner.substr(std::strlen(kTemporaryRemotePrefix));
  // A tail that is no number from 1 to INT32_MAX can name no live process, so the remote counts as
  // stale. The range also matters for the call below: kill() takes 0 and negative values as
  // process groups, and a larger number would not fit pid_t.
  if (Parse_Int64(tail.c_str(), &pid) != 0 || pid <= 0 || pid > INT32_MAX) return true;
  // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it does,
  // under another user, so ESRCH alone counts as gone.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

// The text without the sections of temporary remotes other than keep.
std::string Without_Stale_Temporary_Remotes(const std::string& text, const std::string& keep) {
  std::string out = text;
  // The names come from the unedited text, so cutting sections out of the copy does not disturb
  // the loop.
  for (const ConfSection& section : Parse_Conf_Text(text)) {
    if (section.name != keep && Is_Stale_Temporary_Remote(section.name)) {
      out = Without_Remote_Section(out, section.name);
    }
  }
  return out;
}

// The text without any section of the remote remote_name.
std::string Without_Remote_Sections(const std::string& text, const std::string& remote_name) {
  std::string out = text;
  // All three names are tried even for a plain remote; a name without a section changes nothing. A
  // remote that was encrypted before and is now plain thus leaves no old layer behind.
  for (const std::string& name : Remote_Section_Names(remote_name)) {
    out = Without_Remote_Section(out, name);
  }
  return out;
}

// Replaces rclone.conf by `text`, owner-only, through a temporary file.
int Store_Rclone_Conf(const std::string& text) {
  Ensure_Database_Dir();
  return Write_File_Atomic(Rooted(kRcloneConfPath), text, 0600);
}

// The current rclone.conf; "" when it does not exist.  False when it cannot be read.
bool Load_Rclone_Conf(std::string* text) {
  const std::string path = Rooted(kRcloneConfPath);
  if (access(path.c_str(), F_OK) != 0) {
    text->clear();
    return true;
  }
  // A file that exists but cannot be read must fail and not count as empty: the writer would
  // otherwise replace every other remote by its one new section.
  return Read_Whole_File(path, text) == 0;
}

}  // namespace

// The caller must hold the configuration lock. A refused account sets *failure; a file that cannot
// be read or stored gives -1 with *failure still kNone, and Define_Remote tells the two apart by
// that.
int Write_Remote_Section_Locked(const std::string& remote_name, const RemoteAccount& account,
                                RemoteFailure* failure) {
  SecretText section;
  int result = Build_Remote_Section(remote_name, account, &section.text, failure);
  // The section is built before the file is read, so a refused account changes nothing.
  if (result != 0) return result;
  SecretText conf;
  if (!Load_Rclone_Conf(&conf.text)) return -1;
  // As "config create" does: an old section of the name goes, the new one is
  // appended at the end.
  SecretText changed;
  changed.text =
      Without_Stale_Temporary_Remotes(Without_Remote_Sections(conf.text, remote_name), "");
  // Without a line break at the end the new header would join the last line, as in "type =
  // b2[id]", and the section would be lost.
  if (!changed.text.empty() && changed.text.back() != '\n') changed.text += "\n";
  changed.text += section.text;
  return Store_Rclone_Conf(changed.text) == 0 ? 0 : -1;
}

int Remove_Remote_Section_Locked(const std::string& remote_name) {
  SecretText conf;
  if (!Load_Rclone_Conf(&conf.text)) return -1;
  SecretText changed;
  changed.text =
      Without_Stale_Temporary_Remotes(Without_Remote_Sections(conf.text, remote_name), "");
  // Edits here only take text away, so an equal size means that nothing was dropped and the file
  // need not be rewritten.
  if (changed.text.size() == conf.text.size()) return 0;
  return Store_Rclone_Conf(changed.text) == 0 ? 0 : -1;
}

RemoteFailure Define_Remote(const std::string& remote_name, const RemoteAccount& account,
                            int lock_timeout_ms) {
  std::string probe;
  RemoteFailure failure = RemoteFailure::kNone;
  // A trial run whose text is thrown away: a bad account fails with its own reason before any wait
  // for the lock. The section is built again under the lock.
  if (Build_Remote_Section(remote_name, account, &probe, &failure) != 0) return failure;
  Wipe(&probe);
  Ensure_Database_Dir();
  ScopedLock lock(Rooted(kLockRcloneConf).c_str(), lock_timeout_ms);
  if (!lock.ok()) return RemoteFailure::kLock;
  if (Write_Remote_Section_Locked(remote_name, account, &failure) != 0) {
    // With the account already accepted, a failure without a reason comes from the file and
    // becomes kConfigAdd.
    return failure != RemoteFailure::kNone ? failure : RemoteFailure::kConfigAdd;
  }
  return RemoteFailure::kNone;
}

// The task id itself becomes the remote's name.
RemoteFailure Define_Task_Remote(const char* task_id, json_object* backup_view) {
  if (task_id == nullptr) return RemoteFailure::kCloudType;
  RemoteAccount account;
  RemoteFailure failure = Open_Remote_Account(backup_view, &account);
  if (failure != RemoteFailure::kNone) return failure;
  return Define_Remote(task_id, account);
}

void Remove_Remote(const std::string& remote_name, int lock_timeout_ms) {
  Ensure_Database_Dir();
  ScopedLock lock(Rooted(kLockRcloneConf).c_str(), lock_timeout_ms);
  // When the lock is not obtained in time the file is left alone and the section stays.
  if (!lock.ok()) return;
  Remove_Remote_Section_Locked(remote_name);
}

int Run_Remote_Delete_Locked(const std::string& remote_name) {
  // Whatever rclone prints goes to standard error: in a request, standard
  // output holds the one JSON answer.
  const int status = Run_Shell_Command_With_Outputs(
      Rclone_Config_Prefix("delete") + " " + Shell_Word(remote_name), STDERR_FILENO, STDERR_FILENO);
  // "config delete" knows one section; a crypt layer's other two go here.
  if (Remove_Remote_Section_Locked(remote_name) != 0) return status == 0 ? -1 : status;
  return status;
}

// Writes a file of its own and not rclone.conf, so the configuration lock plays no part. It
// returns 0 on success and a negative value on failure.
int Create_Rclone_Task_For_Google_Cloud_Storage(const char* pszConfigure_Path,
                                                const char* pszTask_Name, const char* pszProject_ID,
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
  const std::pair<const char*, const char*> pairs[] = {
      {"type", "google cloud storage"},
      {"project_number", pszProject_ID},
      {"client_id", client_id.c_str()},
      {"client_secret", client_secret.text.c_str()},
      {"token", pszToken},
  };
  // All pairs are in place before the file is opened, because opening empties it: a refused value
  // leaves an existing file as it was.
  for (const auto& [key, value] : pairs) {
    result = Put_Conf_Pair(&section.pairs, key, value);
    if (result < 0) return result;
  }
  // The file holds credentials: created (or emptied) with mode 0600.
  int fd = open(pszConfigure_Path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The mode given to open() applies only to a file it creates; this narrows an existing one
  // before any credential is written.
  if (fchmod(fd, 0600) != 0) {
    close(fd);
    return -1;
  }
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    // Until fdopen() succeeds the descriptor must be closed by hand; afterwards it belongs to the
    // stream and fclose() closes it.
    close(fd);
    return -1;
  }
  result = Emit_Conf_Section(file, section);
  // Buffered text may reach the disk only on closing, so a failure there counts as a failed write.
  // An earlier error keeps its own value.
  if (std::fclose(file) != 0 && result > 0) result = -1;
  for (ConfPair& pair : section.pairs) Wipe(&pair.value);
  return result > 0 ? 0 : result;
}
