#include "platform/lock_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

namespace {

// Forks a child that takes the lock, reports through a pipe, and then
// sleeps until killed.  Returns its pid.
pid_t Hold_Lock_In_Child(const std::string& path) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    int fd = -1;
    char ok = Acquire_Lock_File(path.c_str(), 1000, &fd) == 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  EXPECT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  close(ready[0]);
  return pid;
}

}  // namespace

TEST(LockFile, HeldLockTimesOutAndIsFreedWhenTheHolderDies) {
  Sandbox box;
  const std::string path = box.Path("/usr/local/Modbay/skyFerry/database/lock_all");
  pid_t holder = Hold_Lock_In_Child(path);

  int fd = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(Acquire_Lock_File(path.c_str(), 300, &fd), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(fd, -1);
  EXPECT_GE(waited, std::chrono::milliseconds(280));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));

  // A crash of the holder leaves no stale lock.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_EQ(Acquire_Lock_File(path.c_str(), 300, &fd), 0);
  EXPECT_GE(fd, 0);
  Release_Lock_File(&fd);
  EXPECT_EQ(fd, -1);
  ScopedLock again(path.c_str(), 100);
  EXPECT_TRUE(again.ok());
}
