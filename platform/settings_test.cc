/*
 * Lets several forked processes ask for the sealing key in a fresh sandbox and checks that they
 * all get the one that the settings file keeps.
 */
#include "platform/settings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(Settings, SealingKeyIsCreatedOnceAndSharedByConcurrentProcesses) {
  Sandbox box;
  constexpr int kProcesses = 6;
  int pipes[kProcesses][2];
  for (int i = 0; i < kProcesses; ++i) {
    ASSERT_EQ(pipe(pipes[i]), 0);
    if (fork() == 0) {
      std::string key;
      if (Get_Sealing_Key(&key) != 0) key = "failed";
      if (write(pipes[i][1], key.data(), key.size()) < 0) _exit(1);
      // Leaves without running destructors, so the child does not clean up the sandbox its parent
      // still uses.
      _exit(0);
    }
    // With the parent's write end closed, read returns end of file, not a hang, if a child dies
    // before writing.
    close(pipes[i][1]);
  }
  std::string first;
  for (int i = 0; i < kProcesses; ++i) {
    char buffer[64] = {};
    ssize_t n = read(pipes[i][0], buffer, sizeof buffer - 1);
    close(pipes[i][0]);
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
