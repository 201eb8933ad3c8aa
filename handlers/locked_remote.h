// A request's temporary rclone remote ("TMP_TASK_<pid>"), defined and held
// together with the rclone configuration lock for the request's duration:
// whoever holds the lock finds only such sections that a killed request
// left behind.
#ifndef SFY_HANDLERS_LOCKED_REMOTE_H_
#define SFY_HANDLERS_LOCKED_REMOTE_H_

#include <optional>
#include <string>

#include "platform/lock_file.h"
#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"

// The name of this request's temporary remote: "TMP_TASK_" and the process id.
std::string Temporary_Remote_Name();

// The temporary remote and the configuration lock, held from its definition
// until it is gone: the remote (declared last) goes first.
struct LockedRemote {
  std::optional<ScopedLock> lock;
  DefinedRemote held;
};

// Takes the configuration lock and defines the remote for the account under
// it, both held by *remote.  Prints the failure (5052 "Lock rclone.conf
// file error." or 5052 "Rclone config add error.") and returns false;
// *remote then removes whatever may have been written for the remote.
bool Lock_And_Define(const std::string& name, const RemoteAccount& account, LockedRemote* remote);

#endif  // SFY_HANDLERS_LOCKED_REMOTE_H_
