// rclone remotes: one per task (named after the task id) while a run or a
// browse request needs it.  The section goes straight into the owner-only
// rclone.conf under the rclone configuration lock, in the form "rclone config
// create" writes, so that no key ever stands on a command line.
#ifndef SFY_REMOTE_RCLONE_REMOTE_H_
#define SFY_REMOTE_RCLONE_REMOTE_H_

#include <json-c/json.h>

#include <map>
#include <string>

#include "platform/lock_file.h"
#include "remote/crypt_layer.h"

// Names of the remotes that browse requests define for their own duration
// ("TMP_TASK_" and the request's process id).  A browse request holds the
// configuration lock only while it defines and while it removes its remote;
// a section whose process no longer lives was left by a killed request, and
// goes whenever rclone.conf is rewritten.
inline constexpr const char kTemporaryRemotePrefix[] = "TMP_TASK_";

// The account of a remote with the keys in the clear (memory only).
struct RemoteAccount {
  std::string cloud_server_type;
  std::string access_key;
  std::string secret_key;
  // The values of the service's endpoint and region keys (platform/services.h)
  // as the user entered them; empty for a service without one.
  std::string endpoint;
  std::string region;
  // The values of the service's settings, by record key (platform/services.h).
  std::map<std::string, std::string> settings;
  // The crypt layer of an encrypted task (enabled false: a plain remote).
  CryptSettings crypt;
  // Overwrites the keys before the memory is given back.
  ~RemoteAccount();
};

// Why defining a remote failed; each has its response and event row.
enum class RemoteFailure {
  kNone = 0,
  kAccessKey,      // 5302 "access_key": the access key cannot be opened
  kSecretKey,      // 5302 "secret_key": the secret key cannot be opened
  kEscape,         // 5052 "Can't get the escaped string for verify code."
  kCloudType,      // 5302 "cloud_server_type": no remote form for the type
  kLock,           // 5052 "Lock rclone.conf file error." (no event row)
  kConfigAdd,      // 5401 "Rclone config add error."
  kCryptPassword,  // 5302 "encryption_password": a crypt password cannot be opened
};

// The response of a failure and whether the run writes the "failed to start
// backup." event row for it.  For kNone: code 0, empty message, no row.
struct RemoteFailureReport {
  int error_code;
  const char* error_msg;
  bool writes_fail_row;
};
RemoteFailureReport Describe_Remote_Failure(RemoteFailure failure);

// Fills the service values and cloud type of *account from a view (backup,
// list-server or folder-creation view) and opens its sealed access_key and
// secret_key with the credential sealing key.  kNone on success; kAccessKey /
// kSecretKey when a key is missing or cannot be opened (the access key is
// tried first); kEscape when the opened access key holds a line break
// (checked before the secret key is opened, as the escaping comes first).
// For a view with encryption_enable, also its crypt settings
// (Open_Crypt_Settings): kCryptPassword when they cannot be opened.
[[nodiscard]] RemoteFailure Open_Remote_Account(json_object* view, RemoteAccount* account);

// The rclone.conf section of the remote `remote_name` exactly as "rclone
// config create" writes it: "[name]", "type = ...", the backend's pairs
// ("key = value"), an empty line.  With the account's crypt layer on, the
// storage section is named remote_name + kCryptStorageSuffix and the crypt
// and combine sections follow (Build_Crypt_Sections).  0 and *text; -5052 (text untouched) with
// *failure kEscape when a value or the name holds a line break (or the name
// is empty or holds a bracket), kCloudType for a type without a remote form.
[[nodiscard]] int Build_Remote_Section(const std::string& remote_name, const RemoteAccount& account,
                                       std::string* text, RemoteFailure* failure);

// The rclone.conf text without the section named remote_name (its header
// line up to the next header); every other byte as it was.  Pure.  The
// sections of a crypt layer are separate names (Remote_Section_Names).
std::string Without_Remote_Section(const std::string& text, const std::string& remote_name);

// For a caller that holds the configuration lock: puts the remote's section
// into rclone.conf (an old section of the name is replaced, the new one goes
// at the end; sections of temporary remotes left by killed requests go, Is_Stale_Temporary_Remote),
// rewriting the file owner-only (0600) through a temporary file. The keys go nowhere else: no
// process is started.  0 on success; -5052 with *failure as Build_Remote_Section; -1 when the file
// cannot be read or written.
int Write_Remote_Section_Locked(const std::string& remote_name, const RemoteAccount& account,
                                RemoteFailure* failure);

// True for the name of a temporary remote whose request process no longer
// lives ("TMP_TASK_<pid>" with no process <pid>, also with the suffix of a
// crypt layer or storage remote; any other tail counts as stale too).  A
// live request's remote is never taken away from it.
bool Is_Stale_Temporary_Remote(const std::string& name);

// For a caller that holds the configuration lock: removes the remote's
// sections (Remote_Section_Names) from rclone.conf, and those of temporary
// remotes left by killed requests.  0 (also when there was none) or -1.
int Remove_Remote_Section_Locked(const std::string& remote_name);

// Defines the remote: takes the configuration lock (waiting at most
// lock_timeout_ms) and writes its section (Write_Remote_Section_Locked).
// kNone on success, otherwise the failure to report (kCloudType, kEscape,
// kLock, kConfigAdd for a file that cannot be written); nothing is printed
// or logged here.  The caller prints Describe_Remote_Failure and writes the
// event row it asks for.
[[nodiscard]] RemoteFailure Define_Remote(const std::string& remote_name,
                                          const RemoteAccount& account,
                                          int lock_timeout_ms = Lock_Timeout_Ms());

// Opens the task's account from its backup view and defines the remote named
// after the task: Open_Remote_Account then Define_Remote.
[[nodiscard]] RemoteFailure Define_Task_Remote(const char* task_id, json_object* backup_view);

// Removes the remote: takes the configuration lock and, only when it was
// obtained, removes its section; the result is ignored, nothing is printed.
void Remove_Remote(const std::string& remote_name, int lock_timeout_ms = Lock_Timeout_Ms());

// Removes the remote with "rclone config delete" through the shell, for a
// caller that holds the configuration lock.  rclone's messages go to standard
// error, never into the answer on standard output.  The sections of a
// crypt layer then go too (Remove_Remote_Section_Locked).  The wait status
// of the delete (0 success), or -1 when the shell cannot be started.
int Run_Remote_Delete_Locked(const std::string& remote_name);

// Writes one Google Cloud Storage remote section named pszTask_Name as the
// whole content of pszConfigure_Path (mode 0600): type, project_number,
// client_id and client_secret (the gcs_client_id / gcs_client_secret
// settings) and token.  0 on success; -1 when the file cannot be opened; the
// first negative result of building or writing the section otherwise.
int Create_Rclone_Task_For_Google_Cloud_Storage(const char* pszConfigure_Path,
                                                const char* pszTask_Name, const char* pszProject_ID,
                                                const char* pszToken);

#endif  // SFY_REMOTE_RCLONE_REMOTE_H_
