// Scheduled-run times: the moments a task's schedule names, in the
// appliance's local time (the system time zone; TZ when set).  Pure
// computations over the schedule and a given "now".
#ifndef SFY_ENGINE_SCHEDULE_H_
#define SFY_ENGINE_SCHEDULE_H_

#include <json-c/json.h>

#include <cstdint>
#include <string>
#include <vector>

enum class ScheduleFrequency { kOnce, kDaily, kWeekly, kMonthly };

// A schedule that names real moments: every field within its range.
struct Schedule {
  ScheduleFrequency frequency = ScheduleFrequency::kDaily;
  int year = 0;           // Once
  int month = 0;          // Once, 1..12
  int day = 0;            // Once, 1..31 (the first day of the day list)
  std::vector<int> days;  // Monthly: days of the month, each 1..31
  unsigned weekdays = 0;  // Weekly: bit d set for weekday d, 0 = Sunday
  int hour = 0;           // 0..23
  int minute = 0;         // 0..59
  int repeat_hours = 0;   // Daily: runs again every this many hours (1..12); 0: once
};

// Reads a stored day list (plain JSON array of day numbers; a single number
// is taken as a list of one).  Elements that are not integers become 0.  0
// and *days on success; non-zero when the text is neither.
int Parse_Day_List(const char* text, std::vector<int>* days);

// Reads a stored week list (plain JSON array of "Monday" .. "Sunday"; a bare
// name is taken as a list of one) into weekday bits (0 = Sunday).  Names
// that are not weekdays (exact case) are dropped.  0 and *weekdays (possibly
// 0) on success; non-zero when the text is not a list.
int Parse_Week_List(const char* text, unsigned* weekdays);

// Reads the schedule members of a scheduling view (schedule_frequency,
// schedule_year, schedule_month, schedule_day, schedule_week, schedule_hour,
// schedule_minute, and for Daily the optional schedule_repeat_hours, taken
// only within kRepeatHoursMin..kRepeatHoursMax).  0 and *out when they name at least one real
// moment; non-zero when they cannot: unknown frequency, a missing or out-of-range member, a day or
// week list that gives nothing, a Once date that does not exist (31 February, 29 February of a
// common year).
int Schedule_From_View(json_object* view, Schedule* out);

// The moment (seconds since 1970) of local time year-month-day hour:minute.
// A minute skipped by a change of daylight saving time gives the first
// moment after the skip; a minute that occurs twice gives its first
// occurrence.  -1 when the date does not exist.
int64_t Local_Minute_Epoch(int year, int month, int day, int hour, int minute);

// The year of the local calendar at moment t (at a year's turn the local
// year can differ from the UTC one).
int Local_Year(int64_t t);

// The hours of the day at which the schedule runs, ascending: its hour, and
// for a Daily schedule with repeat_hours N also every N hours after it up to
// 23 (a set time of 02:30 every 6 hours gives 2, 8, 14, 20).
std::vector<int> Schedule_Run_Hours(const Schedule& schedule);

// The first moment the schedule names that lies strictly after now; 0 when
// there is none (a Once moment that has passed).  Each run hour is a reading
// of the local clock, as in a crontab line: on the day the clocks go forward
// a reading in the skipped hour runs at the moment of the jump, on the day
// they go back a reading that occurs twice runs at its first occurrence.
int64_t Next_Schedule_Time(const Schedule& schedule, int64_t now);

// Up to count moments of the schedule strictly after now, earliest first,
// each once (two readings that fall on the moment of a jump give one run).
std::vector<int64_t> Next_Schedule_Times(const Schedule& schedule, int64_t now, int count);

// The five crontab time fields that name the same readings ("30 2,8,14,20 *
// * *" for Daily 02:30 every 6 hours, "0 8 1,15 * *" for Monthly on 1 and 15,
// "30 2 * * 1,5" for Weekly on Monday and Friday; cron has no year field, so
// a Once schedule's line names its day every year).
std::string Cron_Fields_Of_Schedule(const Schedule& schedule);

// The local reading of moment t as "YYYY-MM-DD HH:MM".
std::string Local_Minute_Text(int64_t t);

// Offset of the local time from UTC at moment t, in seconds (east positive).
int64_t Local_Utc_Offset(int64_t t);

// The name of the appliance's time zone: the zone named by TZ (":Europe/Berlin"
// and a path below a zoneinfo folder give "Europe/Berlin"; another TZ text is
// given as it is), else the zone that /etc/localtime links to, else the
// abbreviation of the local time now ("UTC").
std::string Local_Zone_Name();

#endif  // SFY_ENGINE_SCHEDULE_H_
