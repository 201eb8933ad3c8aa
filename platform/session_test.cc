/*
 * Drives the session store through creation, use, expiry and revocation. Each test sets up a
 * Sandbox before it creates a session, as the store keeps its files under the rooted path. Tests
 * of expiry step a TestClock forward in place of sleeping.
 */
#include "platform/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/timing.h"
#include "testsupport/sandbox.h"
#include "testsupport/test_environment.h"

namespace {

TEST(SessionTest, AFixedSessionIsNeverRenewed) {
  Sandbox box;
  TestClock clock;
  std::string token;
  ASSERT_EQ(Create_Session("admin", 5, &token), 0);
  std::string user;
  int64_t expiry = 0;
  ASSERT_EQ(Use_Session(token, &user, &expiry), 0);
  EXPECT_EQ(user, "admin");
  const int64_t first = expiry;
  clock.Advance(1);
  ASSERT_EQ(Use_Session(token, &user, &expiry), 0);
  // A fixed session is stored with idle 0, and Use_Session renews only when idle is above 0.
  EXPECT_EQ(expiry, first);
  clock.Pass(first);
  EXPECT_EQ(Use_Session(token, &user, &expiry), kSessionExpired);
}

TEST(SessionTest, ARenewedSessionMovesOnWhileUsedUpToItsLimit) {
  Sandbox box;
  TestClock clock;
  std::string token;
  // Renewed to 6 s after each use, at most 10 s after its creation; the
  // bounds leave a second of slack for a creation that crosses a second.
  const int64_t created = Clock_Seconds();
  ASSERT_EQ(Create_Renewed_Session("admin", 6, 10, &token), 0);
  int64_t expiry = 0;
  ASSERT_EQ(Use_Session(token, nullptr, &expiry), 0);
  EXPECT_LE(expiry, created + 7);
  clock.Advance(3);
  // Created at T, the session expires at T+6, with a renewal step of min(60, 6 / 4) = 1. At T+3
  // the new expiry T+9 is above T+7, so it is written.
  ASSERT_EQ(Use_Session(token, nullptr, &expiry), 0);
  EXPECT_GE(expiry, created + 8) << "used after 3 s, it was not renewed";
  clock.Advance(4);
  // Unused for 4 s but renewed before: still valid, now up to its limit.
  std::string user;
  ASSERT_EQ(Use_Session(token, &user, &expiry), 0);
  EXPECT_EQ(user, "admin");
  // At T+7 the renewal to T+13 is cut to the limit T+10. That is not above T+9 + 1, so T+9 may
  // stand, and only an upper bound is checked.
  EXPECT_LE(expiry, created + 11);
  clock.Pass(expiry);
  EXPECT_EQ(Use_Session(token, nullptr, &expiry), kSessionExpired);
}

TEST(SessionTest, ARevokedSessionStaysEnded) {
  Sandbox box;
  std::string token;
  ASSERT_EQ(Create_Renewed_Session("admin", 600, 3600, &token), 0);
  EXPECT_EQ(Check_Session(token, nullptr), 0);
  EXPECT_EQ(Revoke_Session(token), 0);
  // The session's file is gone, so the token counts as unknown (-1), not as expired.
  EXPECT_EQ(Use_Session(token, nullptr, nullptr), -1);
  EXPECT_EQ(Revoke_Session(token), -1);
  // The store holds hashes only, readable by the owner.
  for (const auto& entry :
       std::filesystem::directory_iterator(box.Path("/usr/local/Modbay/skyFerry/etc/sessions"))) {
    EXPECT_EQ(entry.path().filename().string().find(token), std::string::npos);
  }
  struct stat info;
  ASSERT_EQ(stat(box.Path("/usr/local/Modbay/skyFerry/etc/sessions").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SessionTest, BadArgumentsMakeNoSession) {
  Sandbox box;
  std::string token;
  EXPECT_NE(Create_Renewed_Session("admin", 0, 10, &token), 0);
  EXPECT_NE(Create_Renewed_Session("admin", 10, 5, &token), 0);
  // The record is read line by line, so a newline in the name would shift the fields after it.
  EXPECT_NE(Create_Renewed_Session("ad\nmin", 10, 50, &token), 0);
  EXPECT_NE(Create_Session("", 10, &token), 0);
  EXPECT_EQ(Check_Session("not a token", nullptr), -1);
}

}  // namespace
