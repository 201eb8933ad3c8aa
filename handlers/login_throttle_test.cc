#include "handlers/login_throttle.h"

#include <gtest/gtest.h>

#include <ctime>

#include "testsupport/sandbox.h"

namespace {

TEST(LoginThrottleTest, WaitGrowsAfterTheFreeFailuresUpToTheLockout) {
  struct Case {
    int failures;
    int64_t wait;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 5}, {4, 10}, {5, 20}, {9, 320}, {10, 900}, {500, 900}};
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
  EXPECT_EQ(After_Failure({9, t}, t + 900).failures, 1);
}

TEST(LoginThrottleTest, StoredCountsArePerKeyAndClearedBySuccess) {
  Sandbox box;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  ASSERT_EQ(Record_Login_Failure("user:alice", "address:192.0.2.1", now), 0);
  ASSERT_EQ(Record_Login_Failure("user:bob", "address:192.0.2.1", now), 0);
  EXPECT_EQ(Load_Failure_Count("user:alice").failures, 1);
  EXPECT_EQ(Load_Failure_Count("user:bob").failures, 1);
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
  ASSERT_EQ(Record_Login_Failure("user:dave", "address:192.0.2.9", now - kFailureWindowSeconds - 10), 0);
  ASSERT_EQ(Record_Login_Failure("user:erin", "address:192.0.2.8", now), 0);
  EXPECT_EQ(Load_Failure_Count("user:dave").failures, 0);
  EXPECT_EQ(Load_Failure_Count("user:bob").failures, 1);
}

}  // namespace
