/*
 * Writes a request's temporary remote into the rclone configuration and passes it to the caller
 * with the lock free again. Define_Unlocked takes the file lock, defines the remote, and swaps the
 * holder that relies on the lock being held for one that takes it itself.
 */
#include "handlers/locked_remote.h"

#include <unistd.h>

#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/response.h"

namespace {

constexpr const char kLockMessage[] = "Lock rclone.conf file error.";

// The rooted path of the rclone configuration lock, its folder created when
// missing.
std::string Rclone_Lock_Path() {
  const std::string path = Rooted(kLockRcloneConf);
  Ensure_Parent_Dir(path);
  return path;
}

}  // namespace

std::string Temporary_Remote_Name() {
  std::string name;
  Print_String_From_Format(&name, "%s%d", kTemporaryRemotePrefix, static_cast<int>(getpid()));
  return name;
}

bool Define_Unlocked(const std::string& name, const RemoteAccount& account, DefinedRemote* held) {
  // Declared before `written`, so it is destroyed after it.
  ScopedLock lock(Rclone_Lock_Path().c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) {
    Print_Error_With_Message(kCodeOperationFailed, kLockMessage);
    return false;
  }
  RemoteFailure failure = RemoteFailure::kNone;
  DefinedRemote written;
  if (Define_Held_Remote_Locked(name, account, &written, &failure) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, "Rclone config add error.");
    return false;  // `written` removes it while the lock is still held
  }
  // Without this, `written` would remove at scope end the remote that *held now stands for.
  written.Release();
  *held = DefinedRemote(name, RemoteRemoval::kConfigDeleteTakeLock);
  return true;
}
