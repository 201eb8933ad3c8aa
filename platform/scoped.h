// Small owners of C handles: each releases its handle on every path.
#ifndef SFY_PLATFORM_SCOPED_H_
#define SFY_PLATFORM_SCOPED_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Owns one heap text from malloc/strdup and frees it.
class ScopedCString {
 public:
  ScopedCString() = default;
  explicit ScopedCString(char* text) : text_(text) {}
  ~ScopedCString() { std::free(text_); }
  ScopedCString(const ScopedCString&) = delete;
  ScopedCString& operator=(const ScopedCString&) = delete;
  char* get() const { return text_; }
  // Address for out-arguments; frees any text held before.
  char** out() {
    reset(nullptr);
    return &text_;
  }
  void reset(char* text) {
    std::free(text_);
    text_ = text;
  }
  char* release() {
    char* t = text_;
    text_ = nullptr;
    return t;
  }

 private:
  char* text_ = nullptr;
};

// Owns one file descriptor and closes it, keeping errno unchanged.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { reset(-1); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ScopedFd(ScopedFd&& o) noexcept : fd_(o.release()) {}
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd);

 private:
  int fd_ = -1;
};

// Owns one stdio stream and closes it.
class ScopedFile {
 public:
  ScopedFile() = default;
  explicit ScopedFile(FILE* f) : f_(f) {}
  ~ScopedFile() {
    if (f_ != nullptr) std::fclose(f_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  FILE* get() const { return f_; }
  // Closes the stream and reports whether everything written reached the file.
  bool Close();

 private:
  FILE* f_ = nullptr;
};

// Owns one open directory stream (null when the directory cannot be opened)
// and closes it.
class ScopedDir {
 public:
  explicit ScopedDir(const char* path) : dir_(opendir(path)) {}
  explicit ScopedDir(const std::string& path) : ScopedDir(path.c_str()) {}
  ~ScopedDir() {
    if (dir_ != nullptr) closedir(dir_);
  }
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

#endif  // SFY_PLATFORM_SCOPED_H_
