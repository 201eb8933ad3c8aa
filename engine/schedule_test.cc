/*
 * Checks the schedule computations from both ends: JSON text parsed into a Schedule, and a
 * Schedule turned into moments, crontab fields and local readings. Most tests walk a table of
 * cases and stream the case's name or input into the failure message. Moments are written in UTC
 * through Utc(), while the tests whose results hang on local time run in the BerlinTime fixture,
 * which sets TZ for the test and puts it back afterwards. The builders Daily, Weekly, Monthly,
 * Once and Every fill a Schedule directly, so the time tests do not pass through
 * Schedule_From_View, which has its own tests.
 */
#include "engine/schedule.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "gtest/gtest.h"
#include "platform/json.h"
#include "testsupport/utc_time.h"

namespace {

// Runs each test under a fixed zone with daylight saving time.  In 2026
// Berlin moves from 02:00 CET to 03:00 CEST on 29 March and from 03:00 CEST
// back to 02:00 CET on 25 October.
class BerlinTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_tz_ before setenv runs, because the pointer from getenv
    // refers to the environment that setenv changes.
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (had_tz_) saved_tz_ = old;
    setenv("TZ", "Europe/Berlin", 1);
    // The C library takes up the new TZ here; localtime_r, unlike localtime, need not look at TZ
    // by itself.
    tzset();
  }
  // GoogleTest calls this even when an assertion has ended the test early, so a zone set inside a
  // test body is undone as well.
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Without this second call the library could go on using the test's zone although the variable
    // is already restored.
    tzset();
  }

 private:
  // Tells an unset TZ from one set to empty text. The two can mean different zones, so TearDown
  // must unset the variable in the first case and not set it to an empty string.
  bool had_tz_ = false;
  std::string saved_tz_;
};

// Berlin is UTC+1 in winter and UTC+2 in summer, so 02:30 is 01:30 UTC in January and 00:30 UTC in
// July. The table also covers both edges of each special case, since an error of one minute or one
// hour shows up there first.
TEST_F(BerlinTime, LocalMinuteEpochFollowsTheZone) {
  struct Case {
    const char* name;
    int y, mo, d, h, mi;
    int64_t expected;
  };
  // On 29 March the readings 02:00 and 02:30 both give 01:00 UTC, the moment of the jump, while
  // 01:59 (00:59 UTC) and 03:01 (01:01 UTC) convert normally. On 25 October 02:30 occurs at 00:30
  // and 01:30 UTC, and the earlier one is expected. Impossible dates must give -1 and not roll
  // over as mktime would, which turns 31 April into 1 May.
  const Case cases[] = {
      {"winter time", 2026, 1, 15, 2, 30, Utc(2026, 1, 15, 1, 30)},
      {"summer time", 2026, 7, 15, 2, 30, Utc(2026, 7, 15, 0, 30)},
      {"minute in the spring gap", 2026, 3, 29, 2, 30, Utc(2026, 3, 29, 1, 0)},
      {"first minute of the gap", 2026, 3, 29, 2, 0, Utc(2026, 3, 29, 1, 0)},
      {"minute before the gap", 2026, 3, 29, 1, 59, Utc(2026, 3, 29, 0, 59)},
      {"minute after the gap", 2026, 3, 29, 3, 1, Utc(2026, 3, 29, 1, 1)},
      {"twice-occurring minute: first one", 2026, 10, 25, 2, 30, Utc(2026, 10, 25, 0, 30)},
      {"leap day", 2028, 2, 29, 0, 0, Utc(2028, 2, 28, 23, 0)},
      {"29 February of a common year", 2026, 2, 29, 0, 0, -1},
      {"31 April", 2026, 4, 31, 12, 0, -1},
      {"month 13", 2026, 13, 1, 12, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Local_Minute_Epoch(c.y, c.mo, c.d, c.h, c.mi), c.expected) << c.name;
  }
}

// Also the base of the other builders, which overwrite the frequency and add their own fields;
// everything not set keeps the defaults of Schedule.
Schedule Daily(int h, int mi) {
  Schedule s;
  s.frequency = ScheduleFrequency::kDaily;
  s.hour = h;
  s.minute = mi;
  return s;
}

Schedule Weekly(unsigned bits, int h, int mi) {
  Schedule s = Daily(h, mi);
  s.frequency = ScheduleFrequency::kWeekly;
  s.weekdays = bits;
  return s;
}

// The list is stored as given, neither sorted nor checked against 1..31, so a caller must pass
// valid days.
Schedule Monthly(std::vector<int> days, int h, int mi) {
  Schedule s = Daily(h, mi);
  s.frequency = ScheduleFrequency::kMonthly;
  s.days = std::move(days);
  return s;
}

// Fills the single day field and leaves the days list empty, as that list belongs to Monthly
// schedules.
Schedule Once(int y, int mo, int d, int h, int mi) {
  Schedule s = Daily(h, mi);
  s.frequency = ScheduleFrequency::kOnce;
  s.year = y;
  s.month = mo;
  s.day = d;
  return s;
}

// Bits count from Sunday = 0, so Monday is bit 1 (value 2), Friday is bit 5 (value 32), and the
// two together are 34.
constexpr unsigned kMonday = 1u << 1;
constexpr unsigned kFriday = 1u << 5;

// The year turns at local midnight, an hour before it turns in UTC.
TEST_F(BerlinTime, LocalYearTurnsAtLocalMidnight) {
  // The last two rows go the same way: 23:30 UTC on 31 December 2031 is already 00:30 on 1 January
  // 2032 in Berlin, and moment 0 is 01:00 on 1 January 1970.
  struct Case {
    int64_t t;
    int year;
  } cases[] = {
      {Utc(2030, 12, 31, 22, 59), 2030},  // 23:59 CET
      {Utc(2030, 12, 31, 23, 0), 2031},   // 00:00 CET, still 2030 in UTC
      {Utc(2031, 6, 5, 0, 30), 2031},    {Utc(2031, 12, 31, 23, 30), 2032}, {0, 1970},  // 01:00 CET
  };
  for (const auto& c : cases) EXPECT_EQ(Local_Year(c.t), c.year) << c.t;
}

// The boundary is exclusive: with now exactly on a run the answer is the following run. A
// scheduler that asks again at the moment of a run therefore does not get the same moment twice.
TEST_F(BerlinTime, NextScheduleTimeIsTheFirstMomentStrictlyAfterNow) {
  struct Case {
    const char* name;
    Schedule schedule;
    int64_t now;
    // 0 stands for no further moment, which in this table happens just for Once schedules at or
    // past their minute.
    int64_t expected;
  };
  // Three rows need care. With now at the spring jump (01:00 UTC), the skipped 02:30 has just had
  // its run, so the next is 00:30 UTC on 30 March. Five seconds after the first 02:30 of 25
  // October, the second 02:30 at 01:30 UTC is passed over and the next run is on the 26th. From 20
  // December, day 1 at 00:00 means 1 January 2027, which is 23:00 UTC on 31 December.
  const Case cases[] = {
      {"daily, a minute before", Daily(2, 30), Utc(2026, 1, 15, 1, 29), Utc(2026, 1, 15, 1, 30)},
      {"daily, at the minute: tomorrow", Daily(2, 30), Utc(2026, 1, 15, 1, 30),
       Utc(2026, 1, 16, 1, 30)},
      {"daily, just after", Daily(2, 30), Utc(2026, 1, 15, 1, 30) + 1, Utc(2026, 1, 16, 1, 30)},
      {"daily, long missed", Daily(2, 30), Utc(2026, 1, 20, 12, 0), Utc(2026, 1, 21, 1, 30)},
      {"daily into the spring gap", Daily(2, 30), Utc(2026, 3, 28, 12, 0), Utc(2026, 3, 29, 1, 0)},
      {"daily, day after the gap", Daily(2, 30), Utc(2026, 3, 29, 1, 0), Utc(2026, 3, 30, 0, 30)},
      {"daily into the autumn overlap", Daily(2, 30), Utc(2026, 10, 24, 12, 0),
       Utc(2026, 10, 25, 0, 30)},
      {"daily, the repeated minute does not come again", Daily(2, 30), Utc(2026, 10, 25, 0, 30) + 5,
       Utc(2026, 10, 26, 1, 30)},
      {"weekly Monday/Friday from Sunday", Weekly(kMonday | kFriday, 2, 30),
       Utc(2026, 1, 18, 12, 0), Utc(2026, 1, 19, 1, 30)},
      {"weekly Monday/Friday from Monday's minute", Weekly(kMonday | kFriday, 2, 30),
       Utc(2026, 1, 19, 1, 30), Utc(2026, 1, 23, 1, 30)},
      {"weekly Friday from Friday after the minute", Weekly(kFriday, 2, 30), Utc(2026, 1, 23, 2, 0),
       Utc(2026, 1, 30, 1, 30)},
      {"monthly 31st skips April", Monthly({31}, 8, 0), Utc(2026, 4, 1, 0, 0),
       Utc(2026, 5, 31, 6, 0)},
      {"monthly 30th skips February", Monthly({30}, 8, 0), Utc(2026, 2, 1, 0, 0),
       Utc(2026, 3, 30, 6, 0)},
      {"monthly 29th in a common year", Monthly({29}, 8, 0), Utc(2027, 2, 1, 0, 0),
       Utc(2027, 3, 29, 6, 0)},
      {"monthly 29th in a leap year", Monthly({29}, 8, 0), Utc(2028, 2, 1, 0, 0),
       Utc(2028, 2, 29, 7, 0)},
      {"monthly over the year end", Monthly({1, 15}, 0, 0), Utc(2026, 12, 20, 0, 0),
       Utc(2026, 12, 31, 23, 0)},
      {"monthly, second day of the list", Monthly({1, 15}, 0, 0), Utc(2026, 6, 2, 0, 0),
       Utc(2026, 6, 14, 22, 0)},
      {"once, ahead", Once(2026, 6, 10, 12, 0), Utc(2026, 6, 1, 0, 0), Utc(2026, 6, 10, 10, 0)},
      {"once, at its minute", Once(2026, 6, 10, 12, 0), Utc(2026, 6, 10, 10, 0), 0},
      {"once, passed", Once(2026, 6, 10, 12, 0), Utc(2026, 7, 1, 0, 0), 0},
      {"once in the spring gap", Once(2026, 3, 29, 2, 30), Utc(2026, 3, 1, 0, 0),
       Utc(2026, 3, 29, 1, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Next_Schedule_Time(c.schedule, c.now), c.expected) << c.name;
  }
}

TEST(ScheduleLists, DayAndWeekListsParse) {
  struct DayCase {
    const char* text;
    // Only zero against non-zero is compared, so -1 here means any failure code.
    int result;
    std::vector<int> days;
  };
  // A string holding a number counts as that number, while "x" becomes 0 and keeps its place in
  // the list. An empty array is a success with no days; refusing it is left to Schedule_From_View.
  const DayCase day_cases[] = {
      {"[1,15,31]", 0, {1, 15, 31}}, {"15", 0, {15}},
      {"[\"7\",\"x\"]", 0, {7, 0}},  {"[]", 0, {}},
      {"{\"a\":1}", -1, {}},         {"not json", -1, {}},
  };
  for (const DayCase& c : day_cases) {
    // Starts with a stray element so that a parser that appends, or leaves the list alone for
    // "[]", fails the comparison.
    std::vector<int> days = {99};
    int rc = Parse_Day_List(c.text, &days);
    EXPECT_EQ(rc == 0, c.result == 0) << c.text;
    if (rc == 0) {
      EXPECT_EQ(days, c.days) << c.text;
    }
  }
  // A null text has to be refused before the list pointer, null here too, is written through.
  EXPECT_NE(Parse_Day_List(nullptr, nullptr), 0);

  struct WeekCase {
    const char* text;
    int result;
    unsigned bits;
  };
  // A repeated name sets its bit once, so Sunday twice gives 1. Names in the wrong case are
  // dropped without an error, so "friday" succeeds with no bits, whereas an object is a failure.
  const WeekCase week_cases[] = {
      {"[\"Monday\",\"Friday\"]", 0, kMonday | kFriday},
      {"[\"Sunday\",\"Sunday\"]", 0, 1u},
      {"[\"monday\",\"Fri\"]", 0, 0u},
      {"Friday", 0, kFriday},
      {"friday", 0, 0u},
      {"{}", -1, 0u},
  };
  for (const WeekCase& c : week_cases) {
    // Non-zero at the start, so the rows that expect 0 prove that the parser wrote its result.
    unsigned bits = 0xFFFF;
    int rc = Parse_Week_List(c.text, &bits);
    EXPECT_EQ(rc == 0, c.result == 0) << c.text;
    if (rc == 0) {
      EXPECT_EQ(bits, c.bits) << c.text;
    }
  }
}

TEST(ScheduleFromView, AcceptsRealSchedulesAndRefusesImpossibleOnes) {
  struct Case {
    const char* name;
    // The day and week lists are strings that themselves hold JSON, which is why their inner
    // quotes are escaped.
    const char* view;
    bool ok;
  };
  // The Once row with days [30,1] in February must fail: only the first listed day counts, and the
  // valid 1 after it does not rescue the schedule. The Monthly row [0,32] fails because no day in
  // range remains.
  const Case cases[] = {
      {"daily", R"({"schedule_frequency":"Daily","schedule_hour":2,"schedule_minute":30})", true},
      {"daily hour 24", R"({"schedule_frequency":"Daily","schedule_hour":24,"schedule_minute":0})",
       false},
      {"daily minute 60",
       R"({"schedule_frequency":"Daily","schedule_hour":1,"schedule_minute":60})", false},
      {"daily negative minute",
       R"({"schedule_frequency":"Daily","schedule_hour":1,"schedule_minute":-1})", false},
      {"daily without minute", R"({"schedule_frequency":"Daily","schedule_hour":1})", false},
      {"unknown frequency",
       R"({"schedule_frequency":"Hourly","schedule_hour":1,"schedule_minute":0})", false},
      {"lower-case frequency",
       R"({"schedule_frequency":"daily","schedule_hour":1,"schedule_minute":0})", false},
      {"no frequency", R"({"schedule_hour":1,"schedule_minute":0})", false},
      {"weekly",
       R"({"schedule_frequency":"Weekly","schedule_week":"[\"Monday\"]","schedule_hour":1,"schedule_minute":0})",
       true},
      {"weekly list of nothing",
       R"({"schedule_frequency":"Weekly","schedule_week":"[\"monday\"]","schedule_hour":1,"schedule_minute":0})",
       false},
      {"weekly without list",
       R"({"schedule_frequency":"Weekly","schedule_hour":1,"schedule_minute":0})", false},
      {"monthly",
       R"({"schedule_frequency":"Monthly","schedule_day":"[1,31]","schedule_hour":1,"schedule_minute":0})",
       true},
      {"monthly days out of range",
       R"({"schedule_frequency":"Monthly","schedule_day":"[0,32]","schedule_hour":1,"schedule_minute":0})",
       false},
      {"once",
       R"({"schedule_frequency":"Once","schedule_year":2026,"schedule_month":6,"schedule_day":"[10]",
                  "schedule_hour":12,"schedule_minute":0})",
       true},
      {"once on 31 February",
       R"({"schedule_frequency":"Once","schedule_year":2026,"schedule_month":2,
                  "schedule_day":"[31]","schedule_hour":12,"schedule_minute":0})",
       false},
      {"once on 29 February of a leap year", R"({"schedule_frequency":"Once","schedule_year":2028,
                  "schedule_month":2,"schedule_day":"[29]","schedule_hour":12,"schedule_minute":0})",
       true},
      {"once on 29 February of a common year", R"({"schedule_frequency":"Once","schedule_year":2027,
                  "schedule_month":2,"schedule_day":"[29]","schedule_hour":12,"schedule_minute":0})",
       false},
      {"once uses the first listed day",
       R"({"schedule_frequency":"Once","schedule_year":2026,"schedule_month":2,
                  "schedule_day":"[30,1]","schedule_hour":12,"schedule_minute":0})",
       false},
      {"once without year",
       R"({"schedule_frequency":"Once","schedule_month":6,"schedule_day":"[10]",
                  "schedule_hour":12,"schedule_minute":0})",
       false},
      {"once in month 0", R"({"schedule_frequency":"Once","schedule_year":2026,"schedule_month":0,
                  "schedule_day":"[10]","schedule_hour":12,"schedule_minute":0})",
       false},
  };
  for (const Case& c : cases) {
    ScopedJson view(Json_Parse_Text(c.view));
    // Without this check a typing error in a row's JSON could pass for the refusal that the row
    // expects.
    ASSERT_TRUE(view) << c.name;
    Schedule s;
    EXPECT_EQ(Schedule_From_View(view.get(), &s) == 0, c.ok) << c.name;
  }
}

// The weekly view also carries a schedule_day, which must not reach days.
TEST(ScheduleFromView, KeepsTheFieldsOfItsFrequency) {
  ScopedJson weekly(Json_Parse_Text(
      R"({"schedule_frequency":"Weekly","schedule_week":"[\"Monday\",\"Friday\"]","schedule_day":"[3]",
          "schedule_hour":2,"schedule_minute":30})"));
  // One object takes all three reads, so the later ones start from a Schedule that already holds
  // values.
  Schedule s;
  ASSERT_EQ(Schedule_From_View(weekly.get(), &s), 0);
  EXPECT_EQ(s.frequency, ScheduleFrequency::kWeekly);
  EXPECT_EQ(s.weekdays, kMonday | kFriday);
  EXPECT_TRUE(s.days.empty());
  EXPECT_EQ(s.hour, 2);
  EXPECT_EQ(s.minute, 30);

  ScopedJson monthly(Json_Parse_Text(
      R"({"schedule_frequency":"Monthly","schedule_day":"[40,15,1]","schedule_hour":0,"schedule_minute":5})"));
  ASSERT_EQ(Schedule_From_View(monthly.get(), &s), 0);
  // 40 is dropped without failing the view, and the remaining days keep their listed order; they
  // are not sorted.
  EXPECT_EQ(s.days, (std::vector<int>{15, 1}));

  ScopedJson once(
      Json_Parse_Text(R"({"schedule_frequency":"Once","schedule_year":2026,"schedule_month":6,
      "schedule_day":"[10,20]","schedule_hour":12,"schedule_minute":0})"));
  ASSERT_EQ(Schedule_From_View(once.get(), &s), 0);
  EXPECT_EQ(s.year, 2026);
  EXPECT_EQ(s.month, 6);
  EXPECT_EQ(s.day, 10);
}

}  // namespace

namespace {

// Stays a Daily schedule, the one frequency for which repeat_hours has an effect.
Schedule Every(int hours, int h, int mi) {
  Schedule s = Daily(h, mi);
  s.repeat_hours = hours;
  return s;
}

}  // namespace

// A Daily schedule every N hours runs at its set time and every N hours of
// the local clock after it until the end of the day, as the hour list of a
// crontab line does, also on the days the clocks change.
TEST_F(BerlinTime, RepeatHoursRunEveryFewHoursUntilTheEndOfTheDay) {
  struct Case {
    const char* name;
    Schedule schedule;
    int64_t now;
    // Its length is also the count asked for, and it must not be empty because the loop reads its
    // front.
    std::vector<int64_t> expected;  // the next moments, earliest first
  };
  // The hours start afresh each day: every 7 hours from 02:00 gives 2, 9, 16 and 23, then 2 again,
  // only three hours later. Every 12 hours from 13:00 would next reach 25, past 23, so it runs
  // once a day. In the hourly autumn row the runs at 00:30 and 02:30 UTC lie two hours apart,
  // because the second 02:30 (01:30 UTC) gets no run.
  const Case cases[] = {
      {"every 6 hours from 02:30", Every(6, 2, 30), Utc(2026, 1, 15, 0, 0),
       {Utc(2026, 1, 15, 1, 30), Utc(2026, 1, 15, 7, 30), Utc(2026, 1, 15, 13, 30),
        Utc(2026, 1, 15, 19, 30), Utc(2026, 1, 16, 1, 30)}},
      {"from between two runs", Every(6, 2, 30), Utc(2026, 1, 15, 10, 0),
       {Utc(2026, 1, 15, 13, 30), Utc(2026, 1, 15, 19, 30), Utc(2026, 1, 16, 1, 30)}},
      {"at a run's moment: the one after it", Every(6, 2, 30), Utc(2026, 1, 15, 7, 30),
       {Utc(2026, 1, 15, 13, 30)}},
      {"every 12 hours from 13:00 runs once a day", Every(12, 13, 0), Utc(2026, 1, 15, 0, 0),
       {Utc(2026, 1, 15, 12, 0), Utc(2026, 1, 16, 12, 0)}},
      {"every hour from 22:15", Every(1, 22, 15), Utc(2026, 1, 15, 0, 0),
       {Utc(2026, 1, 15, 21, 15), Utc(2026, 1, 15, 22, 15), Utc(2026, 1, 16, 21, 15)}},
      {"the last run of the day ends at 23:xx", Every(7, 2, 0), Utc(2026, 1, 15, 0, 0),
       {Utc(2026, 1, 15, 1, 0), Utc(2026, 1, 15, 8, 0), Utc(2026, 1, 15, 15, 0),
        Utc(2026, 1, 15, 22, 0), Utc(2026, 1, 16, 1, 0)}},
      // 29 March 2026: 02:00 CET becomes 03:00 CEST.  The 02:30 reading does
      // not exist and runs at the jump; the readings after it are summer time.
      {"spring change: the skipped reading runs at the jump", Every(4, 2, 30),
       Utc(2026, 3, 28, 22, 0),
       {Utc(2026, 3, 29, 1, 0), Utc(2026, 3, 29, 4, 30), Utc(2026, 3, 29, 8, 30),
        Utc(2026, 3, 29, 12, 30), Utc(2026, 3, 29, 16, 30), Utc(2026, 3, 29, 20, 30),
        Utc(2026, 3, 30, 0, 30)}},
      {"spring change: 02:00 and 03:00 meet at the jump and run once", Every(1, 2, 0),
       Utc(2026, 3, 29, 0, 30), {Utc(2026, 3, 29, 1, 0), Utc(2026, 3, 29, 2, 0)}},
      // 25 October 2026: 03:00 CEST becomes 02:00 CET.  The 02:30 reading
      // occurs twice and runs at its first occurrence only.
      {"autumn change: the doubled reading runs once", Every(1, 1, 30), Utc(2026, 10, 24, 22, 0),
       {Utc(2026, 10, 24, 23, 30), Utc(2026, 10, 25, 0, 30), Utc(2026, 10, 25, 2, 30),
        Utc(2026, 10, 25, 3, 30)}},
      {"autumn change: every 6 hours keeps the clock's readings", Every(6, 2, 30),
       Utc(2026, 10, 24, 22, 0),
       {Utc(2026, 10, 25, 0, 30), Utc(2026, 10, 25, 7, 30), Utc(2026, 10, 25, 13, 30),
        Utc(2026, 10, 25, 19, 30), Utc(2026, 10, 26, 1, 30)}},
      {"repeat hours of a weekly schedule are not used",
       [] {
         // Weekly() leaves repeat_hours at 0, so it is set by hand. Were it used, the second
         // moment would be 08:30 on the same Monday (07:30 UTC) and not the next Monday.
         Schedule s = Weekly(kMonday, 2, 30);
         s.repeat_hours = 6;
         return s;
       }(),
       Utc(2026, 1, 18, 12, 0), {Utc(2026, 1, 19, 1, 30), Utc(2026, 1, 26, 1, 30)}},
  };
  for (const Case& c : cases) {
    const int count = static_cast<int>(c.expected.size());
    EXPECT_EQ(Next_Schedule_Times(c.schedule, c.now, count), c.expected) << c.name;
    // The single-moment function has to agree with the first entry of the list.
    EXPECT_EQ(Next_Schedule_Time(c.schedule, c.now), c.expected.front()) << c.name;
  }
  // A Once schedule yields fewer moments than asked for: none after it has passed, one before.
  EXPECT_TRUE(Next_Schedule_Times(Once(2026, 6, 10, 12, 0), Utc(2026, 7, 1, 0, 0), 3).empty());
  EXPECT_EQ(Next_Schedule_Times(Once(2026, 6, 10, 12, 0), Utc(2026, 6, 1, 0, 0), 3),
            (std::vector<int64_t>{Utc(2026, 6, 10, 10, 0)}));
}

// An interval outside the range does not make the view invalid: 13 leaves a schedule that runs
// once a day, unlike an hour or minute out of range, which is refused.
TEST(ScheduleFromView, ReadsTheRepeatIntervalOfADailyScheduleWithinItsRange) {
  struct Case {
    const char* name;
    const char* view;
    int repeat_hours;
  };
  const Case cases[] = {
      {"none", R"({"schedule_frequency":"Daily","schedule_hour":2,"schedule_minute":30})", 0},
      {"every 6 hours", R"({"schedule_frequency":"Daily","schedule_hour":2,"schedule_minute":30,
                            "schedule_repeat_hours":6})",
       6},
      {"every 12 hours", R"({"schedule_frequency":"Daily","schedule_hour":2,"schedule_minute":30,
                             "schedule_repeat_hours":12})",
       12},
      {"13 is out of range: once a day", R"({"schedule_frequency":"Daily","schedule_hour":2,
                             "schedule_minute":30,"schedule_repeat_hours":13})",
       0},
      {"0 is none", R"({"schedule_frequency":"Daily","schedule_hour":2,"schedule_minute":30,
                        "schedule_repeat_hours":0})",
       0},
      {"weekly ignores it",
       R"({"schedule_frequency":"Weekly","schedule_week":"[\"Monday\"]","schedule_hour":1,
           "schedule_minute":0,"schedule_repeat_hours":6})",
       0},
  };
  for (const Case& c : cases) {
    ScopedJson view(Json_Parse_Text(c.view));
    ASSERT_TRUE(view) << c.name;
    Schedule s;
    ASSERT_EQ(Schedule_From_View(view.get(), &s), 0) << c.name;
    EXPECT_EQ(s.repeat_hours, c.repeat_hours) << c.name;
  }
}

// Needs no fixed zone, since the fields hold clock readings and not moments.
TEST(ScheduleCrontab, FieldsNameTheSameReadings) {
  struct Case {
    Schedule schedule;
    const char* fields;
  };
  // The Once row reads minute 0, hour 12, day 10, month 6; the year 2026 has no place in the line.
  const Case cases[] = {
      {Daily(2, 30), "30 2 * * *"},
      {Every(6, 2, 30), "30 2,8,14,20 * * *"},
      {Every(12, 13, 5), "5 13 * * *"},
      {Every(1, 20, 0), "0 20,21,22,23 * * *"},
      {Weekly(kMonday | kFriday, 2, 30), "30 2 * * 1,5"},
      {Monthly({1, 15}, 8, 0), "0 8 1,15 * *"},
      {Once(2026, 6, 10, 12, 0), "0 12 10 6 *"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cron_Fields_Of_Schedule(c.schedule), c.fields);
}

TEST_F(BerlinTime, LocalReadingsAndOffsetsOfMoments) {
  EXPECT_EQ(Local_Minute_Text(Utc(2026, 1, 15, 1, 30)), "2026-01-15 02:30");
  // At the jump the clock already reads 03:00; 02:00 is not shown on that day.
  EXPECT_EQ(Local_Minute_Text(Utc(2026, 3, 29, 1, 0)), "2026-03-29 03:00");
  EXPECT_EQ(Local_Minute_Text(Utc(2026, 12, 31, 23, 0)), "2027-01-01 00:00");
  EXPECT_EQ(Local_Utc_Offset(Utc(2026, 1, 15, 0, 0)), 3600);
  EXPECT_EQ(Local_Utc_Offset(Utc(2026, 7, 15, 0, 0)), 7200);
  EXPECT_EQ(Local_Zone_Name(), "Europe/Berlin");
  // Replaces the fixture's zone within the test. The leading colon and the zoneinfo folder must
  // both be cut from the name.
  setenv("TZ", ":/usr/share/zoneinfo/America/New_York", 1);
  tzset();
  EXPECT_EQ(Local_Zone_Name(), "America/New_York");
  // New York is on standard time in January, five hours behind UTC, so the offset is -18000; this
  // covers the negative sign.
  EXPECT_EQ(Local_Utc_Offset(Utc(2026, 1, 15, 0, 0)), -5 * 3600);
}
