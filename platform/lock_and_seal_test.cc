/*
 * Exercises lock files, text sealing and the stored sealing key, using real child processes where
 * behaviour between processes matters. Pipes carry the children's results back, and the lock test
 * also uses its pipe to order the two sides. Each child leaves through _exit() or a signal, so it
 * runs neither the inherited Sandbox's destructor nor the rest of the tests.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"
#include "platform/lock_file.h"
#include "platform/seal.h"
#include "platform/settings.h"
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
  // With the parent's write end closed, a child that dies early gives end of file below instead of
  // a read that blocks forever.
  close(ready[1]);
  char ok = 0;
  // Blocks until the child has tried the lock, so the caller competes only after it is held.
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
  // The deadline is kept in whole milliseconds, so the measured wait may fall slightly short of
  // 300.
  EXPECT_GE(waited, std::chrono::milliseconds(280));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));

  // A crash of the holder leaves no stale lock.
  kill(holder, SIGKILL);
  // Reaping the child ensures its descriptors are closed, and the lock with them, before the next
  // try.
  waitpid(holder, nullptr, 0);
  ASSERT_EQ(Acquire_Lock_File(path.c_str(), 300, &fd), 0);
  EXPECT_GE(fd, 0);
  Release_Lock_File(&fd);
  EXPECT_EQ(fd, -1);
  ScopedLock again(path.c_str(), 100);
  EXPECT_TRUE(again.ok());
}

TEST(Seal, RoundTripsAndRefusesTamperedOrForeignTexts) {
  const std::string key = "0123456789abcdef";
  const std::string secrets[] = {"AKIAEXAMPLEKEY", "", "with \"quotes\" and $dollars\\",
                                 std::string(500, 'x')};
  for (const std::string& secret : secrets) {
    std::string sealed, opened;
    ASSERT_EQ(Seal_Text(secret, &sealed, key), 0);
    EXPECT_EQ(sealed.find('\n'), std::string::npos);
    // An empty string is found in every text, so the search would fail for the empty secret.
    if (!secret.empty()) {
      EXPECT_EQ(sealed.find(secret), std::string::npos);
    }
    ASSERT_EQ(Unseal_Text(sealed, &opened, key), 0);
    EXPECT_EQ(opened, secret);
  }
  std::string a, b;
  Seal_Text("same", &a, key);
  Seal_Text("same", &b, key);
  EXPECT_NE(a, b) << "every seal takes a fresh nonce";

  std::string opened = "untouched";
  std::string tampered = a;
  // Picks a replacement that always differs from the character there.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_NE(Unseal_Text(tampered, &opened, key), 0);
  EXPECT_NE(Unseal_Text(a, &opened, "fedcba9876543210"), 0);
  EXPECT_NE(Unseal_Text("plain-text-key", &opened, key), 0);
  EXPECT_NE(Unseal_Text("", &opened, key), 0);
  // One check covers all four refusals above, since none of them may write the output.
  EXPECT_EQ(opened, "untouched");
  EXPECT_NE(Seal_Text("x", &a, "short"), 0);
}

TEST(Settings, SealingKeyIsCreatedOnceAndSharedByConcurrentProcesses) {
  Sandbox box;
  constexpr int kProcesses = 6;
  int pipes[kProcesses][2];
  for (int i = 0; i < kProcesses; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    // All children are started before the first pipe is read, so they can race to create the key.
    if (fork() == 0) {
      std::string key;
      // The word has 6 characters, so a failed child is caught by the size check of 16.
      if (Get_Sealing_Key(&key) != 0) key = "failed";
      if (write(pipes[i][1], key.data(), key.size()) < 0) _exit(1);
      _exit(0);
    }
    close(pipes[i][1]);
  }
  std::string first;
  for (int i = 0; i < kProcesses; ++i) {
    char buffer[64] = {};
    ssize_t n = read(pipes[i][0], buffer, sizeof buffer - 1);
    close(pipes[i][0]);
    // A failed read or end of file becomes an empty key, which the size check reports.
    std::string key(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(key.size(), 16u) << key;
    if (i == 0) first = key;
    EXPECT_EQ(key, first);
  }
  while (wait(nullptr) > 0) {
  }
  std::string key;
  ASSERT_EQ(Get_Sealing_Key(&key), 0);
  EXPECT_EQ(key, first);
  EXPECT_NE(Slurp(Settings_Path()).find("credential_sealing_key = " + first), std::string::npos);
}
