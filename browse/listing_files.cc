#include "browse/listing_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/shell.h"

ListingFiles::ListingFiles() {
  const std::string tmp = Rooted(kTmpDir);
  const int pid = static_cast<int>(getpid());
  Print_String_From_Format(&output_path_, "%s/sky_ferry_%d", tmp.c_str(), pid);
  Print_String_From_Format(&error_path_, "%s/sky_ferry_%d_error", tmp.c_str(), pid);
}

ListingFiles::~ListingFiles() { Remove(); }

void ListingFiles::Remove() {
  // The clean-up calls can change errno, so the caller's value is kept and put back. A path is
  // unlinked only while its descriptor is valid, which makes a repeated call harmless.
  int saved = errno;
  if (output_.valid()) {
    output_.reset(-1);
    unlink(output_path_.c_str());
  }
  if (error_.valid()) {
    error_.reset(-1);
    unlink(error_path_.c_str());
  }
  errno = saved;
}

namespace {

// A new owner-only file at path: whatever had the name (a stale file of an
// earlier process with this id, a link) is removed first, and the name is
// then taken exclusively, so the descriptor is always a fresh regular file.
int Create_Fresh_File(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
  // If the name reappears between the unlink and this call, O_EXCL makes the open fail with EEXIST
  // instead of using the other file.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd >= 0 ? fd : -errno;
}

}  // namespace

int ListingFiles::Create() {
  Remove();
  int rc = Ensure_Parent_Dir(output_path_);
  if (rc != 0) return rc;
  int out = Create_Fresh_File(output_path_);
  if (out < 0) return out;
  output_.reset(out);
  int err = Create_Fresh_File(error_path_);
  if (err < 0) {
    // The output file already exists at this point; removing it keeps a failed Create from leaving
    // half a pair.
    Remove();
    return err;
  }
  error_.reset(err);
  return 0;
}

namespace {

// Empties both files for the next command.  False when they are not open or
// cannot be emptied.
bool Empty_Files(const ScopedFd& output, const ScopedFd& error) {
  if (!output.valid() || !error.valid()) return false;
  for (int fd : {output.get(), error.get()}) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  }
  return true;
}

}  // namespace

int ListingFiles::Run(const std::string& command) {
  if (!Empty_Files(output_, error_)) return -1;
  return Run_Shell_Command_With_Outputs(command, output_.get(), error_.get());
}

int ListingFiles::Run_Within(const std::string& command, long timeout_ms, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  if (!Empty_Files(output_, error_)) return -1;
  return Run_Shell_Command_Within(command, output_.get(), error_.get(), timeout_ms, timed_out);
}

int ListingFiles::Read_Lines(std::vector<std::string>* lines) const {
  if (!output_.valid()) return -EBADF;
  std::string text;
  char buffer[65536];
  off_t offset = 0;
  while (true) {
    // An explicit offset is needed because the command shares this descriptor's position and
    // leaves it at the end of what it wrote.
    ssize_t n = pread(output_.get(), buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  *lines = Split_Listing_Lines(text);
  return 0;
}

std::vector<std::string> Split_Listing_Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // For "a\n\nb\n" start goes 0, 2, 3, 5; at 5 it equals the size, so the loop ends without
    // adding an empty line.
    start = end + 1;
  }
  return lines;
}
