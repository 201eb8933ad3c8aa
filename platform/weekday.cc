/*
 * Finds a weekday's number by exact, case-sensitive comparison with the names table.
 */
#include "platform/weekday.h"

#include <cstring>

int Weekday_Number(const char* name) {
  if (name == nullptr) return -1;
  for (int day = 0; day < 7; ++day) {
    if (std::strcmp(name, kWeekdayNames[day]) == 0) return day;
  }
  return -1;
}
