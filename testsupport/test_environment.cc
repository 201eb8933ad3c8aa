/*
 * Sets environment variables for one scope and restores them, and builds on that a clock offset
 * kept as decimal text.
 */
#include "testsupport/test_environment.h"

#include <cstdlib>

#include "platform/timing.h"

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) saved_ = old;
  Set(value);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), saved_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void ScopedEnv::Set(const std::string& value) { setenv(name_.c_str(), value.c_str(), 1); }

TestClock::TestClock() : env_(kTestClockOffsetVar, "0") {}

void TestClock::Advance(int64_t seconds) {
  offset_ += seconds;
  env_.Set(std::to_string(offset_));
}

void TestClock::Pass(int64_t epoch) {
  const int64_t now = Clock_Seconds();
  // With the clock at 100 and epoch 105 this advances by 6, to 106; at 106 nothing changes.
  if (now <= epoch) Advance(epoch - now + 1);
}
