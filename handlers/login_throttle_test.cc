/*
 * Checks the throttle in two layers. The wait, permission and counting rules are tried with fixed
 * times and no files, mostly right at their limits. The stored counts are then tried in a sandbox,
 * first in one process and then with many processes competing for the same user name.
 */
#include "handlers/login_throttle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "testsupport/sandbox.h"

namespace {

TEST(LoginThrottleTest, WaitGrowsAfterTheFreeFailuresUpToTheLockout) {
  struct Case {
    int failures;
    int64_t wait;
  };
  // The wait doubles from 5 at three failures to 320 at nine, then jumps to the full window of 900
  // and stays there, however large the count.
  const Case cases[] = {{0, 0},  {1, 0},   {2, 0},    {3, 5},    {4, 10},
                        {5, 20}, {9, 320}, {10, 900}, {500, 900}};
  for (const Case& c : cases) EXPECT_EQ(Login_Wait_Seconds(c.failures), c.wait) << c.failures;
}

TEST(LoginThrottleTest, AttemptsAreAllowedAfterTheWaitOrTheWindow) {
  const int64_t t = 1800000000;
  struct Case {
    const char* name;
    FailureCount count;
    int64_t now;
    bool allowed;
  };
  // Each limit is tried from both sides: three failures refuse at 4 seconds and allow at 5, a
  // lockout refuses at 899 and allows at 900.
  const Case cases[] = {
      {"no failures", {0, 0}, t, true},
      {"two failures", {2, t}, t, true},
      {"third failure, at once", {3, t}, t + 4, false},
      {"third failure, waited", {3, t}, t + 5, true},
      {"fourth failure, too soon", {4, t}, t + 9, false},
      {"locked out", {10, t}, t + 899, false},
      {"lockout over", {10, t}, t + 900, true},
      {"old failures", {7, t}, t + 901, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Login_Attempt_Allowed(c.count, c.now), c.allowed) << c.name;
}

TEST(LoginThrottleTest, FailuresCountWithinTheWindowOnly) {
  const int64_t t = 1800000000;
  EXPECT_EQ(After_Failure({0, 0}, t).failures, 1);
  EXPECT_EQ(After_Failure({4, t}, t + 100).failures, 5);
  EXPECT_EQ(After_Failure({4, t}, t + 100).last_failure, t + 100);
  // Exactly 900 seconds later the nine failures have lapsed, so the count is 1 and not 10.
  EXPECT_EQ(After_Failure({9, t}, t + 900).failures, 1);
}

TEST(LoginThrottleTest, StoredCountsArePerKeyAndClearedBySuccess) {
  Sandbox box;
  // The real time is needed here, because writing the file drops entries by their age on the
  // system clock.
  const int64_t now = static_cast<int64_t>(time(nullptr));
  ASSERT_TRUE(Begin_Login_Attempt("user:alice", "address:192.0.2.1", now));
  ASSERT_TRUE(Begin_Login_Attempt("user:bob", "address:192.0.2.1", now));
  EXPECT_EQ(Load_Failure_Count("user:alice").failures, 1);
  EXPECT_EQ(Load_Failure_Count("user:bob").failures, 1);
  // Both users came from this address, so it counts 2 while each name counts 1.
  EXPECT_EQ(Load_Failure_Count("address:192.0.2.1").failures, 2);
  EXPECT_EQ(Load_Failure_Count("user:carol").failures, 0);
  // The file holds neither name nor address.
  const std::string text = Slurp(box.Path("/usr/local/Modbay/skyFerry/etc/login_failures"));
  EXPECT_EQ(text.find("alice"), std::string::npos);
  EXPECT_EQ(text.find("192.0.2.1"), std::string::npos);
  ASSERT_EQ(Clear_Login_Failures("user:alice", "address:192.0.2.1"), 0);
  EXPECT_EQ(Load_Failure_Count("user:alice").failures, 0);
  EXPECT_EQ(Load_Failure_Count("address:192.0.2.1").failures, 0);
  EXPECT_EQ(Load_Failure_Count("user:bob").failures, 1);
  // Entries older than the window are dropped at the next write.
  ASSERT_TRUE(
      Begin_Login_Attempt("user:dave", "address:192.0.2.9", now - kFailureWindowSeconds - 10));
  ASSERT_TRUE(Begin_Login_Attempt("user:erin", "address:192.0.2.8", now));
  EXPECT_EQ(Load_Failure_Count("user:dave").failures, 0);
  EXPECT_EQ(Load_Failure_Count("user:bob").failures, 1);
}

TEST(LoginThrottleTest, AttemptsSentSideBySidePassTheCheckOnlyAsOftenAsInTurn) {
  Sandbox box;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // Twelve processes start an attempt for one user at the same moment: only
  // the free attempts may go on to the password check.
  int ready[2];
  // The pipe is a starting gate: each child blocks in read until the parent writes.
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 12; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      // With the write end closed in the children, read returns 0 instead of blocking forever
      // should the parent go away; the child then exits with 2.
      close(ready[1]);
      char go;
      if (read(ready[0], &go, 1) != 1) _exit(2);
      // Each child has its own address, so only the shared user name can cause a refusal.
      _exit(Begin_Login_Attempt("user:mallory", "address:192.0.2." + std::to_string(i), now) ? 0
                                                                                             : 1);
    }
    children.push_back(pid);
  }
  close(ready[0]);
  // One byte per child, as each reads exactly one.
  const std::string go(children.size(), 'g');
  ASSERT_EQ(write(ready[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  close(ready[1]);
  int allowed = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) ++allowed;
  }
  // All attempts carry the same `now`. After the third is counted the next must wait until now +
  // 5, so the other nine are refused in whatever order they get the lock.
  EXPECT_EQ(allowed, kFreeFailures);
  EXPECT_EQ(Load_Failure_Count("user:mallory").failures, kFreeFailures);
  // A refused attempt changes nothing; a later one after the wait goes on.
  EXPECT_FALSE(
      Begin_Login_Attempt("user:mallory", "address:198.51.100.1", now + kFirstWaitSeconds - 1));
  // The address itself was free to try, yet the refusal through the user name left it uncounted.
  EXPECT_EQ(Load_Failure_Count("address:198.51.100.1").failures, 0);
  EXPECT_TRUE(Begin_Login_Attempt("user:mallory", "address:198.51.100.1", now + kFirstWaitSeconds));
}

}  // namespace
