// The recovery kit of an encrypted task: an rclone configuration file with
// which plain rclone, on any computer, reads the task's current files
// without skyFerry ("rclone --config KIT copy NAME: DIR").
#ifndef SFY_ENGINE_RECOVERY_KIT_H_
#define SFY_ENGINE_RECOVERY_KIT_H_

#include <string>

#include "remote/rclone_remote.h"

// The kit's remote name for a task name: every run of bytes other than
// ASCII letters, digits, '-' and '_' becomes one '_'; a name that is then
// empty or starts with '-' (which rclone refuses) gets "task" in front.  Pure.
std::string Recovery_Kit_Name(const std::string& task_name);

// The kit text: the storage section "NAME-storage" with the account's
// service, endpoint and keys, then the crypt section "NAME" over
// "NAME-storage:BUCKET/ENCRYPTED" (encrypted_folder: the task's folder below
// the bucket in its encrypted form, "" for the whole bucket) with the
// passwords obscured.  False when the account has no crypt layer or a value
// would not stay one line.
[[nodiscard]] bool Build_Recovery_Kit(const std::string& name, const RemoteAccount& account,
                                      const std::string& encrypted_folder, std::string* kit);

// Why a kit could not be made.
enum class KitFailure {
  kNone = 0,
  kNoTask,        // no readable task of that id
  kNotEncrypted,  // the task does not encrypt
  kAccount,       // its keys or passwords cannot be opened
  kRemote,        // its remote cannot be defined or rclone fails on the names
};

// The kit of the task: opens its account and crypt settings, defines a
// temporary remote for the request's process (under the configuration lock,
// never on an argument list) to learn the encrypted name of the task's
// folder from rclone ("cryptdecode --reverse"), removes it and builds the
// kit.  kNone and *kit on success.
KitFailure Make_Recovery_Kit(const char* task_id, std::string* kit);

// A sentence for the owner for each failure ("" for kNone).
const char* Describe_Kit_Failure(KitFailure failure);

#endif  // SFY_ENGINE_RECOVERY_KIT_H_
