// The holder of a remote defined in rclone.conf: whoever defines a remote for
// the duration of a run or a request gets one, and the remote goes with it
// on every path unless the holder hands it on first.
#ifndef SFY_REMOTE_DEFINED_REMOTE_H_
#define SFY_REMOTE_DEFINED_REMOTE_H_

#include <json-c/json.h>

#include <string>

#include "remote/rclone_remote.h"

// How a held remote is removed.
enum class RemoteRemoval {
  // "rclone config delete" (Run_Remote_Delete_Locked): the holder's owner
  // holds the configuration lock for the holder's whole life.
  kConfigDelete,
  // Its section is removed under the configuration lock, taken for the
  // removal (Remove_Remote).
  kTakeLock,
  // "rclone config delete" under the configuration lock, taken for the
  // removal (15 s; not obtained: -1): a browse request, which lets the lock
  // go while it asks the cloud.
  kConfigDeleteTakeLock,
};

// Owns one remote: removes it when the holder goes, unless Remove() or
// Release() came first.  Moveable, not copyable; an empty holder (made
// empty, moved from, removed or released) removes nothing.
class DefinedRemote {
 public:
  DefinedRemote() = default;
  // Takes over the remote `name`, defined (or being defined) by the caller.
  DefinedRemote(std::string name, RemoteRemoval removal);
  ~DefinedRemote();
  DefinedRemote(DefinedRemote&& other) noexcept;
  // Removes the remote held so far, then takes over the other's.
  DefinedRemote& operator=(DefinedRemote&& other) noexcept;
  DefinedRemote(const DefinedRemote&) = delete;
  DefinedRemote& operator=(const DefinedRemote&) = delete;

  bool held() const { return held_; }
  const std::string& name() const { return name_; }

  // Removes the remote now and empties the holder.  The wait status of
  // "config delete" (0 success) for kConfigDelete; 0 for kTakeLock (whose
  // result is not used) and for an empty holder.
  int Remove();

  // Empties the holder without removing the remote: from here on someone
  // else removes it (a run process, a listing that takes it over).
  void Release();

 private:
  std::string name_;
  RemoteRemoval removal_ = RemoteRemoval::kTakeLock;
  bool held_ = false;
};

// For a caller that holds the configuration lock for the holder's whole
// life: *held takes over the remote (kConfigDelete), then its section is
// written (Write_Remote_Section_Locked).  *held removes the remote even when
// the write failed, so that nothing written for it stays.  0, or the write's
// negative result with *failure as Write_Remote_Section_Locked sets it.
[[nodiscard]] int Define_Held_Remote_Locked(const std::string& remote_name,
                                            const RemoteAccount& account, DefinedRemote* held,
                                            RemoteFailure* failure);

// Define_Task_Remote; on success *held takes over the task's remote
// (kTakeLock), and on failure it is left empty.
[[nodiscard]] RemoteFailure Define_Held_Task_Remote(const char* task_id, json_object* backup_view,
                                                    DefinedRemote* held);

#endif  // SFY_REMOTE_DEFINED_REMOTE_H_
