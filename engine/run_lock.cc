/*
 * Takes a task's lock file, keeps a list of paths in it, and checks through /proc whether a
 * recorded process may be signalled. Acquire puts the open descriptor in fd_, and both list
 * methods work through it, so the lock must be taken first. Record_Files hands that descriptor to
 * Record_Run_Files, which needs no RunLock object.
 */
#include "engine/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/file_utils.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "store/task_store.h"

RunLock::RunLock(const std::string& task_id) {
  if (Is_Valid_Task_Id(task_id.c_str())) path_ = Run_Lock_Path(task_id);
}

RunLock::~RunLock() { Close(); }

void RunLock::Close() {
  // Only this descriptor goes: no LOCK_UN, which would free the lock for the
  // forked processes that share it.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  held_ = false;
}

bool RunLock::Try() { return Acquire(0); }

bool RunLock::Acquire(int timeout_ms) {
  // A second call keeps the descriptor it has; opening another would overwrite fd_ and leave the
  // first one open.
  if (held_) return true;
  if (path_.empty()) return false;
  int fd = -1;
  if (Acquire_Lock_File(path_.c_str(), timeout_ms, &fd) != 0) return false;
  fd_ = fd;
  held_ = true;
  return true;
}

int RunLock::Record_Files(const std::vector<std::string>& paths) {
  return Record_Run_Files(fd_, paths);
}

int Record_Run_Files(int fd_, const std::vector<std::string>& paths) {
  if (fd_ < 0) return -1;
  std::string text;
  for (const std::string& path : paths) {
    if (!path.empty()) text += path + "\n";
  }
  // The old list is cut first because pwrite never shortens a file: 10 new bytes over 30 old ones
  // would leave 20 stale bytes to be read back as paths.
  if (ftruncate(fd_, 0) != 0) return -errno;
  size_t done = 0;
  while (done < text.size()) {
    // Forked processes share this descriptor's file offset, so the position is given explicitly;
    // after a short write the loop goes on at done.
    ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::vector<std::string> RunLock::Recorded_Files() const {
  std::vector<std::string> paths;
  if (fd_ < 0) return paths;
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  while (true) {
    ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts: "a\n\nb" gives "a", skips the blank line, then
    // gives "b".
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

bool Is_Process_Of_Run(pid_t pid, pid_t run_pid) {
  // This also protects the kill in Stop_Recorded_Transfer, where a pid of 0 or below would address
  // whole groups of processes instead of one.
  if (pid <= 0 || run_pid <= 0) return false;
  // The file reports no size: it is read until its end.
  std::string stat;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stat.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // "pid (comm) state ppid pgrp ...": the command may hold blanks and ")".
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return false;
  // After the command: the state, the parent id, then the process group.
  std::istringstream fields(stat.substr(close_paren + 1));
  std::string state, parent, group;
  if (!(fields >> state >> parent >> group)) return false;
  if (state == "Z" || state == "X") return false;  // ended, not yet reaped
  int64_t value = 0;
  return Parse_Int64(group.c_str(), &value) == 0 && value == run_pid;
}

bool Stop_Recorded_Transfer(const ConfSection& before) {
  const int64_t transfer_pid = Parse_Leading_Int64(before.Find("task_pid"));
  const int64_t monitor_pid = Parse_Leading_Int64(before.Find("task_monitor_pid"));
  if (!Is_Process_Of_Run(static_cast<pid_t>(transfer_pid), static_cast<pid_t>(monitor_pid))) {
    return false;
  }
  return kill(static_cast<pid_t>(transfer_pid), SIGTERM) == 0;
}
