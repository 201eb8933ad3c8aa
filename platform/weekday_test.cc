#include "platform/weekday.h"

#include "gtest/gtest.h"

// Only the exact spelling names a day; the number is struct tm's.
TEST(Weekday, NumberOfAnExactlySpelledName) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"Sunday", 0},   {"Monday", 1},  {"Wednesday", 3}, {"Saturday", 6},
      {"monday", -1},  {"MONDAY", -1}, {"Mon", -1},      {"Monday ", -1},
      {"Mondays", -1}, {"", -1},       {"0", -1},        {nullptr, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Weekday_Number(c.name), c.number) << (c.name == nullptr ? "(null)" : c.name);
  }
  for (int day = 0; day < 7; ++day) EXPECT_EQ(Weekday_Number(kWeekdayNames[day]), day);
}
