// rclone remotes: one per task (named after the task id) while a run or a
// browse request needs it, added with "rclone config create" and removed with
// "rclone config delete" under the rclone configuration lock.
#ifndef SFY_ENGINE_RCLONE_REMOTE_H_
#define SFY_ENGINE_RCLONE_REMOTE_H_

#include <json-c/json.h>

#include <string>

#include "platform/lock_file.h"

// The account of a remote with the keys in the clear (memory only).
struct RemoteAccount {
  std::string cloud_server_type;
  std::string access_key;
  std::string secret_key;
  std::string alibaba_server;          // "Alibaba_Cloud_OSS" / "Alibaba_Cloud_OSS_China"
  std::string alibaba_server_address;  // endpoints as the user entered them
  std::string jdcloud_server;
  std::string baidu_cloud_server;
  std::string ibm_cloud_server;
  std::string rackspace_cloud_files_server;
  // Overwrites the keys before the memory is given back.
  ~RemoteAccount();
};

// Why defining a remote failed; each has its response and event row.
enum class RemoteFailure {
  kNone = 0,
  kAccessKey,     // 5302 "access_key": the access key cannot be opened
  kSecretKey,     // 5302 "secret_key": the secret key cannot be opened
  kEscape,        // 5052 "Can't get the escaped string for verify code."
  kCloudType,     // 5302 "cloud_server_type": no remote form for the type
  kLock,          // 5052 "Lock rclone.conf file error." (no event row)
  kConfigAdd,     // 5401 "Rclone config add error."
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
RemoteFailure Open_Remote_Account(json_object* view, RemoteAccount* account);

// The "config create" command line for the remote `remote_name` (program,
// "config", "create", the options, the backend word and its parameters, both
// outputs to /dev/null): every value one literal shell word.  0 and
// *command; -5052 (command untouched) for a type without a remote form.
// The keys are escaped with Escape_Chars (result 114: used unchanged);
// *failure becomes kEscape when that fails, kCloudType for an unknown type.
int Build_Remote_Create_Command(const std::string& remote_name, const RemoteAccount& account,
                                std::string* command, RemoteFailure* failure);

// The "config delete" command line for the remote (output not redirected).
std::string Build_Remote_Delete_Command(const std::string& remote_name);

// Defines the remote: builds the command, takes the configuration lock
// (waiting at most lock_timeout_ms), runs the command through the shell and
// releases the lock.  kNone on success, otherwise the failure to report
// (kCloudType, kEscape, kLock, kConfigAdd); nothing is printed or logged
// here.  The caller prints Describe_Remote_Failure and writes the event row
// it asks for.
RemoteFailure Define_Remote(const std::string& remote_name, const RemoteAccount& account,
                            int lock_timeout_ms = kLockTimeoutMs);

// Opens the task's account from its backup view and defines the remote named
// after the task: Open_Remote_Account then Define_Remote.
RemoteFailure Define_Task_Remote(const char* task_id, json_object* backup_view);

// The same for a caller that already holds the configuration lock (browse
// requests): no lock is taken.  Returns the shell's wait status (0 success,
// test non-zero with WIFSIGNALED/Ended_By_Interrupt), -1 when the command
// cannot be run, or -5052 with *failure set when the command cannot be built.
int Run_Remote_Create_Locked(const std::string& remote_name, const RemoteAccount& account,
                             RemoteFailure* failure);

// Removes the remote: takes the configuration lock and, only when it was
// obtained, runs "config delete"; the result is ignored, nothing is printed.
void Remove_Remote(const std::string& remote_name, int lock_timeout_ms = kLockTimeoutMs);

// Runs "config delete" for a caller holding the lock; the shell's wait status.
int Run_Remote_Delete_Locked(const std::string& remote_name);

// Writes one Google Cloud Storage remote section named pszTask_Name as the
// whole content of pszConfigure_Path (mode 0600): type, project_number,
// client_id and client_secret (the gcs_client_id / gcs_client_secret
// settings) and token.  0 on success; -1 when the file cannot be opened; the
// first negative result of building or writing the section otherwise.
int Create_Rclone_Task_For_Google_Cloud_Storage(const char* pszConfigure_Path,
                                                const char* pszTask_Name,
                                                const char* pszProject_ID,
                                                const char* pszToken);

#endif  // SFY_ENGINE_RCLONE_REMOTE_H_
