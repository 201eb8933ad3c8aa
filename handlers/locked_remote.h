// A request's temporary rclone remote ("TMP_TASK_<pid>"): written into
// rclone.conf under the configuration lock, which is let go again before the
// request talks to the cloud, and removed under the lock when its holder
// goes.  A section whose request process is gone was left by a killed
// request and is swept by the next writer.
#ifndef SFY_HANDLERS_LOCKED_REMOTE_H_
#define SFY_HANDLERS_LOCKED_REMOTE_H_

#include <string>

#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"

// The name of this request's temporary remote: "TMP_TASK_" and the process id.
std::string Temporary_Remote_Name();

// Defines the request's temporary remote for the account under the
// configuration lock and lets the lock go again: the cloud is asked without
// it, so that no run waits for a cloud that does not answer.  *held then
// removes the remote, taking the lock for that ("rclone config delete").
// Prints the failure (5052 "Lock rclone.conf file error." or 5052 "Rclone
// config add error.") and returns false; whatever was written for the remote
// is gone by then.
bool Define_Unlocked(const std::string& name, const RemoteAccount& account, DefinedRemote* held);

#endif  // SFY_HANDLERS_LOCKED_REMOTE_H_
