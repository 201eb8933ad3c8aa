#include "platform/timing.h"

#include <gtest/gtest.h>

#include <ctime>

#include "testsupport/test_environment.h"

namespace {

constexpr const char kVar[] = "SFY_TEST_SETTING_UNDER_TEST";

// A test may shorten a wait and nothing else: a longer, negative or
// malformed value leaves the normal one.
TEST(Timing, OnlyAWholeNumberUpToTheNormalWaitShortensIt) {
  struct Case {
    const char* value;  // nullptr: unset
    int expected;
  } cases[] = {
      {nullptr, 15000}, {"200", 200}, {"0", 0},       {"15000", 15000}, {"15001", 15000},
      {"-1", 15000},    {"", 15000},  {"20x", 15000}, {" 20", 15000},   {"99999999999", 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr) {
      unsetenv(kVar);
      EXPECT_EQ(Test_Shortened_Wait_Ms(kVar, 15000), c.expected);
    } else {
      ScopedEnv env(kVar, c.value);
      EXPECT_EQ(Test_Shortened_Wait_Ms(kVar, 15000), c.expected);
    }
  }
}

TEST(Timing, TheClockMovesByTheOffsetWithinTenYears) {
  struct Case {
    const char* value;
    int64_t offset;
  } cases[] = {
      {"3600", 3600}, {"-60", -60}, {"0", 0}, {"400000000", 0}, {"soon", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv env(kTestClockOffsetVar, c.value);
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const int64_t clock = Clock_Seconds();
    const int64_t after = static_cast<int64_t>(time(nullptr));
    EXPECT_GE(clock, before + c.offset);
    EXPECT_LE(clock, after + c.offset);
  }
  TestClock moved;
  const int64_t start = Clock_Seconds();
  moved.Advance(90);
  EXPECT_GE(Clock_Seconds(), start + 90);
  moved.Pass(start + 1000);
  EXPECT_GE(Clock_Seconds(), start + 1001);
  EXPECT_LE(Clock_Seconds(), start + 1003);
  moved.Pass(start);
  EXPECT_GE(Clock_Seconds(), start + 1001) << "a time already passed moves nothing";
}

}  // namespace
