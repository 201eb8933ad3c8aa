/*
 * Ties a remote in rclone.conf to the life of an object: the destructor, move assignment and
 * explicit calls share one Remove(), and held_ lets it act at most once. The two defining
 * functions differ in when the holder takes over, before the write or after a successful
 * definition.
 */
#include "remote/defined_remote.h"

#include <utility>

#include "platform/lock_file.h"
#include "platform/paths.h"

DefinedRemote::DefinedRemote(std::string name, RemoteRemoval removal)
    : name_(std::move(name)), removal_(removal), held_(true) {}

DefinedRemote::~DefinedRemote() { Remove(); }

DefinedRemote::DefinedRemote(DefinedRemote&& other) noexcept
    : name_(std::move(other.name_)), removal_(other.removal_), held_(other.held_) {
  // Without this both holders would remove the same remote.
  other.held_ = false;
}

DefinedRemote& DefinedRemote::operator=(DefinedRemote&& other) noexcept {
  // Assigning a holder to itself must not remove its own remote.
  if (this != &other) {
    Remove();
    name_ = std::move(other.name_);
    removal_ = other.removal_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

int DefinedRemote::Remove() {
  if (!held_) return 0;
  // Cleared before the attempt, so a failed removal is not tried again by the destructor.
  held_ = false;
  switch (removal_) {
    case RemoteRemoval::kConfigDelete: return Run_Remote_Delete_Locked(name_);
    case RemoteRemoval::kTakeLock: Remove_Remote(name_); return 0;
    case RemoteRemoval::kConfigDeleteTakeLock: {
      Ensure_Parent_Dir(Rooted(kLockRcloneConf));
      ScopedLock lock(Rooted(kLockRcloneConf).c_str(), Lock_Timeout_Ms());
      if (!lock.ok()) return -1;
      return Run_Remote_Delete_Locked(name_);
    }
  }
  return 0;
}

void DefinedRemote::Release() { held_ = false; }

int Define_Held_Remote_Locked(const std::string& remote_name, const RemoteAccount& account,
                              DefinedRemote* held, RemoteFailure* failure) {
  *held = DefinedRemote(remote_name, RemoteRemoval::kConfigDelete);
  return Write_Remote_Section_Locked(remote_name, account, failure);
}

RemoteFailure Define_Held_Task_Remote(const char* task_id, json_object* backup_view,
                                      DefinedRemote* held) {
  *held = DefinedRemote();
  // The holder was emptied first: removing an old remote of the same name after this call would
  // delete the section just defined.
  const RemoteFailure failure = Define_Task_Remote(task_id, backup_view);
  if (failure == RemoteFailure::kNone) *held = DefinedRemote(task_id, RemoteRemoval::kTakeLock);
  return failure;
}
