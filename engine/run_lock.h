// The run lock of a task: an flock on a file of its own that the processes of
// a live run hold from the moment the start takes it until the monitor ends.
// The lock dies with the last of them, so a free lock on an "Executing" task
// proves that its run is dead, whatever process now has its old ids.  The
// file also lists the run's temporary files, so that whoever ends a dead run
// can remove them.
#ifndef SFY_ENGINE_RUN_LOCK_H_
#define SFY_ENGINE_RUN_LOCK_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/conf_section.h"
#include "store/task_files.h"  // Run_Lock_Path

// The run lock of one task: once taken, one open descriptor of its file
// (Acquire_Lock_File: close-on-exec, so rclone and every other program a run
// starts never hold it).  Closing it never unlocks for the other holders: a
// forked process keeps the lock.
class RunLock {
 public:
  // The lock of a valid task id; for another text one that is never taken.
  explicit RunLock(const std::string& task_id);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock without waiting.  False when another process holds it.
  [[nodiscard]] bool Try();
  // Takes the lock (opening, and creating, its file), waiting at most
  // timeout_ms.  False on time-out or when the file cannot be opened.
  [[nodiscard]] bool Acquire(int timeout_ms);
  bool held() const { return held_; }
  int fd() const { return fd_; }
  // Closes this descriptor only (a forked holder keeps the lock).
  void Close();

  // Replaces the list of the run's temporary files.  0 or negative (also
  // while the lock is not held).
  int Record_Files(const std::vector<std::string>& paths);
  // The listed files ("" lines skipped); none while the lock is not held.
  std::vector<std::string> Recorded_Files() const;

 private:
  std::string path_;  // empty for an invalid task id
  int fd_ = -1;
  bool held_ = false;
};

// Replaces the list of a run's temporary files in the run lock file open as
// fd (a run process that inherited the lock).  0 or negative.
int Record_Run_Files(int fd, const std::vector<std::string>& paths);

// True when the process pid lives and belongs to the process group of the
// run process run_pid (every process of a run does; no other process can
// while that group exists).  Used before signalling a recorded pid.
bool Is_Process_Of_Run(pid_t pid, pid_t run_pid);

// Signals (SIGTERM) the transfer process recorded in `before` (task_pid of a
// task record as it was before its run state was cleared), when it is still
// a process of that run (Is_Process_Of_Run with task_monitor_pid): a
// recorded id may belong to another program by now.  True when it was
// signalled.
bool Stop_Recorded_Transfer(const ConfSection& before);

#endif  // SFY_ENGINE_RUN_LOCK_H_
