/*
 * Tests paths and reads, writes and copies whole files through POSIX descriptors. ScopedFd closes
 * the descriptor on early returns, while the writers release it and call close themselves, so that
 * an error reported only there still reaches the caller. All three writers send their data through
 * Write_All; Write_File_Atomic replaces the target by a rename, the other two write into it
 * directly.
 */
#include "platform/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/scoped.h"

int Probe_File(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 ? 1 : 0;
}

int Is_Plain_File(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int Is_Directory(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

namespace {

// A write may take only part of the data: if 4 of 10 bytes go out, the next round sends the
// remaining 6.
int Write_All(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int Read_Whole_File(const std::string& path, std::string* content) {
  ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -errno;
  // Collected locally, so *content stays untouched when a read fails halfway.
  std::string data;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  *content = std::move(data);
  return 0;
}

int Write_File_Atomic(const std::string& path, const std::string& content, unsigned mode) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The same folder means the same file system, which rename needs. For "/a", dir is empty and the
  // template "/.a.tmpXXXXXX" is still right.
  std::string temp = dir + "/." + base + ".tmpXXXXXX";
  int raw = Create_Temp_File(&temp);
  if (raw < 0) return raw;
  ScopedFd fd(raw);
  int rc = Write_All(fd.get(), content.data(), content.size());
  // Each step runs only while rc is 0, so the target is replaced only after a complete, synced
  // write.
  if (rc == 0 && fchmod(fd.get(), mode) != 0) rc = -errno;
  if (rc == 0 && fsync(fd.get()) != 0) rc = -errno;
  if (rc == 0 && close(fd.release()) != 0) rc = -errno;
  if (rc == 0 && rename(temp.c_str(), path.c_str()) != 0) rc = -errno;
  if (rc != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
  }
  return rc;
}

int Create_Temp_File(std::string* name_template) {
  // mkostemp overwrites the X characters in place and needs a terminated, writable buffer.
  std::vector<char> name(name_template->begin(), name_template->end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -errno;
  *name_template = name.data();
  return fd;
}

int Copy_Plain_File(const char* source, const char* target, const void*, const void*) {
  if (source == nullptr || target == nullptr || !Is_Plain_File(source)) return -1;
  std::string content;
  int rc = Read_Whole_File(source, &content);
  if (rc != 0) return rc;
  ScopedFd out(open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.valid()) return -errno;
  rc = Write_All(out.get(), content.data(), content.size());
  if (rc != 0) return rc;
  if (close(out.release()) != 0) return -errno;
  return 0;
}

int Write_Private_File(const std::string& path, const std::string& text, bool append) {
  Ensure_Parent_Dir(path);
  const int mode_flag = append ? O_APPEND : O_TRUNC;
  ScopedFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | mode_flag, 0600));
  if (!fd.valid()) return -errno;
  // The mode passed to open counts only for a new file; this tightens an existing one before any
  // text is written.
  if (fchmod(fd.get(), 0600) != 0) return -errno;
  int rc = Write_All(fd.get(), text.data(), text.size());
  if (rc != 0) return rc;
  if (close(fd.release()) != 0) return -errno;
  return 0;
}
