#include "platform/timing.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/file_utils.h"
#include "platform/parse_value.h"

namespace {

constexpr int64_t kMaxClockOffset = 10LL * 366 * 24 * 60 * 60;

// The variable's value when it is a whole number in [low, high].
bool Setting_In(const char* name, int64_t low, int64_t high, int64_t* value) {
  const char* text = std::getenv(name);
  int64_t parsed = 0;
  if (text == nullptr || Parse_Int64(text, &parsed) != 0) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

}  // namespace

int Test_Shortened_Wait_Ms(const char* name, int normal_ms) {
  int64_t value = 0;
  if (normal_ms > 0 && Setting_In(name, 0, normal_ms, &value)) return static_cast<int>(value);
  return normal_ms;
}

int64_t Clock_Seconds() {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  int64_t offset = 0;
  if (Setting_In(kTestClockOffsetVar, -kMaxClockOffset, kMaxClockOffset, &offset)) {
    return now + offset;
  }
  return now;
}

int64_t Wall_Clock_Now() {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const char* shift_file = std::getenv(kTestClockShiftFileVar);
  std::string text;
  if (shift_file == nullptr || *shift_file == '\0' || Read_Whole_File(shift_file, &text) != 0) {
    return now;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  int64_t shift = 0;
  if (Parse_Int64(text.c_str(), &shift) != 0 || shift < -kMaxClockOffset ||
      shift > kMaxClockOffset) {
    return now;
  }
  return now + shift;
}

long Request_Cloud_Deadline_Ms() {
  return Test_Shortened_Wait_Ms(kTestBrowseDeadlineVar, kRequestCloudDeadlineMs);
}

long Retention_Cloud_Deadline_Ms() {
  return Test_Shortened_Wait_Ms(kTestRetentionDeadlineVar, kRetentionCloudDeadlineMs);
}
