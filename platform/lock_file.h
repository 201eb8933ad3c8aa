// Exclusive lock files.  The lock is an flock() on an open descriptor, so it
// dies with the process (or the last descriptor) that held it: no stale lock
// survives a crash.
#ifndef SFY_PLATFORM_LOCK_FILE_H_
#define SFY_PLATFORM_LOCK_FILE_H_

// How long a lock is waited for before the caller gives up.
inline constexpr int kLockTimeoutMs = 15000;

// kLockTimeoutMs, or the shorter wait a test sets in SFY_TEST_LOCK_TIMEOUT_MS.
int Lock_Timeout_Ms();

// Opens (creating, mode 0600, close-on-exec) the lock file and takes the
// exclusive lock, waiting at most timeout_ms.  0 and *fd >= 0 on success;
// non-zero with *fd untouched on time-out or error.  Callers start fd at -1
// and call Release_Lock_File only when it is at least 0.
int Acquire_Lock_File(const char* path, int timeout_ms, int* fd);

// Releases the lock and closes the descriptor; sets *fd to -1.
void Release_Lock_File(int* fd);

// Holds one lock file for a scope.  ok() tells whether it was taken.
class ScopedLock {
 public:
  ScopedLock(const char* path, int timeout_ms = Lock_Timeout_Ms()) {
    result_ = Acquire_Lock_File(path, timeout_ms, &fd_);
  }
  ~ScopedLock() { Release(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  bool ok() const { return result_ == 0 && fd_ >= 0; }
  void Release() {
    if (fd_ >= 0) Release_Lock_File(&fd_);
  }

 private:
  int fd_ = -1;
  int result_ = -1;
};

#endif  // SFY_PLATFORM_LOCK_FILE_H_
