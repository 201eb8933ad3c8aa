/*
 * Closes descriptors without disturbing errno, and streams with a report of success.
 */
#include "platform/scoped.h"

#include <cerrno>

void ScopedFd::reset(int fd) {
  if (fd_ >= 0) {
    int saved = errno;
    close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool ScopedFile::Close() {
  if (f_ == nullptr) return false;
  bool ok = std::fflush(f_) == 0 && std::ferror(f_) == 0;
  // Runs even after a failed flush, so the stream is still released.
  if (std::fclose(f_) != 0) ok = false;
  f_ = nullptr;
  return ok;
}
