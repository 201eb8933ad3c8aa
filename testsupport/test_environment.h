// Test support: environment variables set for one scope, among them the
// test settings of platform/timing.h (shorter waits, a moved clock).
#ifndef SFY_TESTSUPPORT_TEST_ENVIRONMENT_H_
#define SFY_TESTSUPPORT_TEST_ENVIRONMENT_H_

#include <cstdint>
#include <string>

// Sets one variable of this process (and so of the programs it starts) and
// gives it back its earlier value, or unsets it, at destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Sets a new value; the one given back at destruction stays the first.
  void Set(const std::string& value);

 private:
  std::string name_;
  std::string saved_;
  bool had_ = false;
};

// A clock of Clock_Seconds() that a test moves on instead of sleeping:
// starts at the real time and is moved back there at destruction.
class TestClock {
 public:
  TestClock();
  // Moves the clock on by `seconds`.
  void Advance(int64_t seconds);
  // Moves the clock on until it shows `epoch` plus one second when it shows
  // less (the first second at which something that ends at `epoch` has
  // ended).
  void Pass(int64_t epoch);

 private:
  int64_t offset_ = 0;
  ScopedEnv env_;
};

#endif  // SFY_TESTSUPPORT_TEST_ENVIRONMENT_H_
