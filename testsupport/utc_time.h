// Moments of the tests' schedules, written as UTC readings.
#ifndef SFY_TESTSUPPORT_UTC_TIME_H_
#define SFY_TESTSUPPORT_UTC_TIME_H_

#include <cstdint>
#include <ctime>

// Seconds since 1970 of the UTC reading y-mo-d h:mi.
inline int64_t Utc(int y, int mo, int d, int h, int mi) {
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<int64_t>(timegm(&tm));
}

#endif  // SFY_TESTSUPPORT_UTC_TIME_H_
