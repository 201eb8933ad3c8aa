/*
 * Takes an exclusive flock() by polling: the try itself never blocks, and a 10 ms sleep separates
 * tries until a monotonic deadline passes.
 */
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"
#include "platform/timing.h"

namespace {

long Now_Ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

int Lock_Timeout_Ms() { return Test_Shortened_Wait_Ms(kTestLockTimeoutVar, kLockTimeoutMs); }

int Acquire_Lock_File(const char* path, int timeout_ms, int* fd) {
  if (path == nullptr || fd == nullptr) return -1;
  Ensure_Parent_Dir(path);
  int lock_fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return -1;
  // A zero or negative timeout puts the deadline at now, so the lock is tried once and then given
  // up.
  const long deadline = Now_Ms() + (timeout_ms < 0 ? 0 : timeout_ms);
  while (true) {
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      *fd = lock_fd;
      return 0;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (Now_Ms() >= deadline) break;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // close() may overwrite errno, so the cause, such as EWOULDBLOCK after a time-out, is put back
  // for the caller.
  int saved = errno;
  close(lock_fd);
  errno = saved;
  return -1;
}

void Release_Lock_File(int* fd) {
  if (fd == nullptr || *fd < 0) return;
  int saved = errno;
  flock(*fd, LOCK_UN);
  close(*fd);
  *fd = -1;
  errno = saved;
}
