// Small owners of C handles: each releases its handle on every path.
#ifndef SFY_PLATFORM_SCOPED_H_
#define SFY_PLATFORM_SCOPED_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Owns one C handle (a pointer to T) and gives it to Free on every path
// unless it is released; an empty holder frees nothing.
template <typename T, auto Free>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(T* handle) : handle_(handle) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& o) noexcept : handle_(o.release()) {}
  ScopedHandle& operator=(ScopedHandle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  T* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Address for out-arguments; frees any handle held before.
  T** out() {
    reset();
    return &handle_;
  }
  // Gives up the handle without freeing it; the caller owns it.
  T* release() {
    T* h = handle_;
    handle_ = nullptr;
    return h;
  }
  // Frees the handle held (if any) and holds `handle` instead.
  void reset(T* handle = nullptr) {
    if (handle_ != nullptr) Free(handle_);
    handle_ = handle;
  }

 private:
  T* handle_ = nullptr;
};

inline void Free_Heap_Text(char* text) { std::free(text); }

// Owns one heap text from malloc/strdup and frees it.
using ScopedCString = ScopedHandle<char, Free_Heap_Text>;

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

// Owns one directory stream from opendir and closes it.
using ScopedDir = ScopedHandle<DIR, closedir>;

#endif  // SFY_PLATFORM_SCOPED_H_
