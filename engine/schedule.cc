/*
 * Reads a task's stored schedule, computes its next run times in local time, and writes it as cron
 * fields. Schedule_From_View checks the JSON and fills a Schedule, which the other functions take
 * as valid. Next_Schedule_Time walks local dates as day numbers and asks Local_Minute_Epoch for
 * the real moment of each wall-clock reading, so clock changes are dealt with in that one place.
 * Nothing is cached: results depend on the arguments and the process's time zone.
 */
#include "engine/schedule.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/weekday.h"
#include "store/task_states.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t Days_From_Civil(int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division in C++ rounds toward zero, so negative years are shifted first to get a floor. An era
  // is 400 years, or 146097 days, after which the calendar repeats.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * month + 2) / 5 gives the days before a month counted from March = 0: 0 for March, 31
  // for April, 306 for January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 gives
  // 584388 and doe is 135080, so the result is 0.
  return era * 146097 + doe - 719468;
}

// The date of a day number (inverse of Days_From_Civil).
void Civil_From_Days(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term matters on the final day of an
  // era: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The month counted from March: doy 306 gives 1532 / 153 = 10, which is January.
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

bool Is_Leap_Year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Days_In_Month(int64_t y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && Is_Leap_Year(y)) return 29;
  return kDays[m - 1];
}

bool Is_Real_Date(int64_t y, int m, int d) {
  // The month is tested before Days_In_Month runs, since that function indexes its table with m -
  // 1 unchecked.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= Days_In_Month(y, m);
}

// Weekday of a day number, 0 = Sunday (1970-01-01 was a Thursday).
int Weekday_Of_Day(int64_t days) {
  int64_t w = (days + 4) % 7;
  // The remainder of a negative number is negative: day -5 gives -1, which becomes 6, a Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

// The local wall-clock reading of moment t, as seconds on a clock that has no
// time zone (days since 1970 * 86400 + time of day).
int64_t Local_Seconds(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  // When the moment cannot be converted, it is read as if local time were UTC.
  if (localtime_r(&tt, &tm) == nullptr) return t;
  return Days_From_Civil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * kSecondsPerDay +
         tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// Offset of local time from UTC at moment t, in seconds.
int64_t Utc_Offset(int64_t t) { return Local_Seconds(t) - t; }

}  // namespace

int Parse_Day_List(const char* text, std::vector<int>* days) {
  // The list may be one bare number or an array. *days is written only on success, so a failed
  // call leaves the caller's list as it was.
  if (text == nullptr || days == nullptr) return -1;
  ScopedJson parsed(Json_Parse_Text(text));
  if (!parsed) return -1;
  std::vector<int> result;
  if (json_object_is_type(parsed.get(), json_type_int)) {
    result.push_back(json_object_get_int(parsed.get()));
  } else if (Json_Is_Array(parsed.get())) {
    const size_t n = Json_Array_Size(parsed.get());
    for (size_t i = 0; i < n; ++i) {
      json_object* element = Json_Array_Get(parsed.get(), i);
      int value = 0;
      if (json_object_is_type(element, json_type_int)) {
        value = json_object_get_int(element);
      } else if (json_object_is_type(element, json_type_string)) {
        // A day kept as text ("15") counts as its number.
        if (Parse_Int(json_object_get_string(element), &value) != 0) value = 0;
      }
      // An unusable element is kept as 0 instead of being dropped, so positions hold. For a Once
      // schedule, ["x", 5] has 0 as its first day and is refused; it does not quietly become day
      // 5.
      result.push_back(value);
    }
  } else {
    return -1;
  }
  *days = std::move(result);
  return 0;
}

int Parse_Week_List(const char* text, unsigned* weekdays) {
  if (text == nullptr || weekdays == nullptr) return -1;
  // An unknown name adds no bit and is no error, so a result of 0 with an empty set is possible;
  // Schedule_From_View refuses that set. Days 1 and 3 give 2 | 8 = 10, and a repeated name changes
  // nothing.
  auto bit_of = [](const char* name) -> unsigned {
    const int day = Weekday_Number(name);
    return day < 0 ? 0 : 1u << day;
  };
  ScopedJson parsed(Json_Parse_Text(text));
  if (!parsed) {
    // A record of the first format keeps a single bare name.
    *weekdays = bit_of(text);
    return 0;
  }
  if (!Json_Is_Array(parsed.get())) return -1;
  unsigned bits = 0;
  const size_t n = Json_Array_Size(parsed.get());
  for (size_t i = 0; i < n; ++i) {
    bits |= bit_of(Json_String_Value(Json_Array_Get(parsed.get(), i)));
  }
  *weekdays = bits;
  return 0;
}

int Schedule_From_View(json_object* view, Schedule* out) {
  if (view == nullptr || out == nullptr) return -1;
  // Everything is gathered in s and moved to *out at the end, so a refused view leaves the
  // caller's schedule untouched.
  Schedule s;
  const char* frequency = Json_Find_Text(view, "schedule_frequency");
  if (frequency == nullptr) return -1;
  if (std::strcmp(frequency, "Once") == 0) {
    s.frequency = ScheduleFrequency::kOnce;
  } else if (std::strcmp(frequency, "Daily") == 0) {
    s.frequency = ScheduleFrequency::kDaily;
  } else if (std::strcmp(frequency, "Weekly") == 0) {
    s.frequency = ScheduleFrequency::kWeekly;
  } else if (std::strcmp(frequency, "Monthly") == 0) {
    s.frequency = ScheduleFrequency::kMonthly;
  } else {
    return -1;
  }
  std::optional<int> hour = Json_Find_Int(view, "schedule_hour");
  std::optional<int> minute = Json_Find_Int(view, "schedule_minute");
  if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return -1;
  s.hour = *hour;
  s.minute = *minute;

  switch (s.frequency) {
    case ScheduleFrequency::kOnce: {
      std::optional<int> year = Json_Find_Int(view, "schedule_year");
      std::optional<int> month = Json_Find_Int(view, "schedule_month");
      std::vector<int> days;
      if (!year || !month || Parse_Day_List(Json_Find_Text(view, "schedule_day"), &days) != 0 ||
          days.empty()) {
        return -1;
      }
      // Only the first listed day counts for a Once schedule, and it must exist in that month: 31
      // April is refused.
      if (!Is_Real_Date(*year, *month, days[0])) return -1;
      s.year = *year;
      s.month = *month;
      s.day = days[0];
      break;
    }
    case ScheduleFrequency::kDaily: {
      // A stored interval outside the range the requests accept (a record
      // changed by hand) is not used: the task then runs once a day.
      std::optional<int> repeat = Json_Find_Int(view, kScheduleRepeatKey);
      if (repeat && *repeat >= kRepeatHoursMin && *repeat <= kRepeatHoursMax)
        s.repeat_hours = *repeat;
      break;
    }
    case ScheduleFrequency::kWeekly:
      if (Parse_Week_List(Json_Find_Text(view, "schedule_week"), &s.weekdays) != 0 ||
          s.weekdays == 0)
        return -1;
      break;
    case ScheduleFrequency::kMonthly: {
      std::vector<int> days;
      if (Parse_Day_List(Json_Find_Text(view, "schedule_day"), &days) != 0) return -1;
      for (int d : days) {
        // Days no month has are dropped, not refused: [0, 15, 40] keeps 15, and the schedule fails
        // only if nothing is left.
        if (d >= 1 && d <= 31) s.days.push_back(d);
      }
      if (s.days.empty()) return -1;
      break;
    }
  }
  *out = std::move(s);
  return 0;
}

int64_t Local_Minute_Epoch(int year, int month, int day, int hour, int minute) {
  if (!Is_Real_Date(year, month, day)) return -1;
  const int64_t wall =
      Days_From_Civil(year, month, day) * kSecondsPerDay + hour * 3600LL + minute * 60LL;
  // The offsets a day before and a day after cover every offset in force at
  // this wall-clock reading (a zone changes its offset at most once a day).
  const int64_t offset_a = Utc_Offset(wall - kSecondsPerDay);
  const int64_t offset_b = Utc_Offset(wall + kSecondsPerDay);
  int64_t best = -1;
  for (int64_t offset : {offset_a, offset_b}) {
    const int64_t candidate = wall - offset;
    // An offset counts only if its moment reads back as the wanted time. When clocks go back from
    // +2 h to +1 h, 02:30 occurs twice and both candidates pass; the earlier one wins.
    if (Local_Seconds(candidate) == wall && (best < 0 || candidate < best)) best = candidate;
  }
  if (best >= 0 || offset_a == offset_b) return best;
  // The reading falls into a gap: the clock jumps over it.  The first moment
  // whose reading is at or after it is the moment of the jump.
  int64_t lo = wall - (offset_a > offset_b ? offset_a : offset_b);  // reads before the gap
  int64_t hi = wall - (offset_a < offset_b ? offset_a : offset_b);  // reads after it
  // Halving keeps one rule: lo reads before the wanted time, hi at or after it. If 02:00 jumps to
  // 03:00 (+1 h to +2 h), 02:30 starts with lo reading 01:30 and hi reading 03:30, and ends at the
  // jump, which reads 03:00.
  while (lo + 1 < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (Local_Seconds(mid) >= wall) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

int Local_Year(int64_t t) {
  int64_t seconds = Local_Seconds(t);
  // Rounds down for readings before 1970: -1 second gives 0 - 1 = day -1, so the year is 1969.
  int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  int64_t year = 0;
  int month = 0;
  int day = 0;
  Civil_From_Days(days, &year, &month, &day);
  return static_cast<int>(year);
}

int64_t Next_Schedule_Time(const Schedule& s, int64_t now) {
  if (s.frequency == ScheduleFrequency::kOnce) {
    const int64_t moment = Local_Minute_Epoch(s.year, s.month, s.day, s.hour, s.minute);
    // The moment must lie strictly after now; 0 means there is no further run, and a past Once
    // schedule ends here.
    return moment > now ? moment : 0;
  }
  // Walk the local dates from the day before today's; the longest wait is a
  // Monthly day 31 seen from the start of a run of 30-day months (62 days).
  const std::vector<int> hours = Schedule_Run_Hours(s);
  int64_t today = Local_Seconds(now);
  today = (today >= 0 ? today : today - (kSecondsPerDay - 1)) / kSecondsPerDay;
  for (int64_t day = today - 1; day <= today + 400; ++day) {
    int64_t y = 0;
    int m = 0;
    int d = 0;
    Civil_From_Days(day, &y, &m, &d);
    bool wanted = false;
    switch (s.frequency) {
      case ScheduleFrequency::kDaily: wanted = true; break;
      case ScheduleFrequency::kWeekly:
        wanted = (s.weekdays & (1u << Weekday_Of_Day(day))) != 0;
        break;
      case ScheduleFrequency::kMonthly:
        // A day the month lacks never matches: day 31 skips a 30-day month and is not moved to the
        // 30th.
        for (int listed : s.days) wanted = wanted || listed == d;
        break;
      case ScheduleFrequency::kOnce: break;
    }
    if (!wanted) continue;
    // The hours are in rising order, so the first moment past now is the next run of that day.
    for (int hour : hours) {
      const int64_t moment = Local_Minute_Epoch(static_cast<int>(y), m, d, hour, s.minute);
      if (moment > now) return moment;
    }
  }
  return 0;
}

std::vector<int64_t> Next_Schedule_Times(const Schedule& s, int64_t now, int count) {
  std::vector<int64_t> moments;
  int64_t after = now;
  while (static_cast<int>(moments.size()) < count) {
    const int64_t next = Next_Schedule_Time(s, after);
    if (next <= 0) break;
    moments.push_back(next);
    // Each search starts from the last result and accepts only later moments, so no moment is
    // listed twice. Runs at 02:00 and 03:00 fall together when the clock jumps from 02:00 to
    // 03:00, and that moment appears once.
    after = next;
  }
  return moments;
}

std::vector<int> Schedule_Run_Hours(const Schedule& s) {
  std::vector<int> hours = {s.hour};
  // A step of 0 would never end the loop, hence the check. Repeats stop at midnight: hour 9 with a
  // step of 4 gives 9, 13, 17 and 21, and the next day starts at 9 again.
  if (s.frequency == ScheduleFrequency::kDaily && s.repeat_hours > 0) {
    for (int h = s.hour + s.repeat_hours; h <= 23; h += s.repeat_hours) hours.push_back(h);
  }
  return hours;
}

std::string Cron_Fields_Of_Schedule(const Schedule& s) {
  auto join = [](const std::vector<int>& values) {
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
  };
  // At most one of day and weekday is narrowed, because cron runs a line when either matches if
  // both are set. Weekly at 06:30 on days 1 and 3 gives "30 6 * * 1,3". The fields have no place
  // for s.year, so a Once schedule loses its year here.
  std::string day = "*";
  std::string month = "*";
  std::string weekday = "*";
  switch (s.frequency) {
    case ScheduleFrequency::kOnce:
      day = std::to_string(s.day);
      month = std::to_string(s.month);
      break;
    case ScheduleFrequency::kDaily: break;
    case ScheduleFrequency::kWeekly: {
      std::vector<int> days;
      for (int d = 0; d < 7; ++d) {
        if ((s.weekdays & (1u << d)) != 0) days.push_back(d);
      }
      weekday = join(days);
      break;
    }
    case ScheduleFrequency::kMonthly: day = join(s.days); break;
  }
  return std::to_string(s.minute) + " " + join(Schedule_Run_Hours(s)) + " " + day + " " + month +
         " " + weekday;
}

std::string Local_Minute_Text(int64_t t) {
  const int64_t seconds = Local_Seconds(t);
  const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
  // Since days was rounded down, this stays within 0 to 86399. A value of 37259 prints as 10:20,
  // with the 59 seconds dropped.
  const int64_t in_day = seconds - days * kSecondsPerDay;
  int64_t y = 0;
  int m = 0;
  int d = 0;
  Civil_From_Days(days, &y, &m, &d);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(y), m, d,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day % 3600 / 60));
  return text;
}

int64_t Local_Utc_Offset(int64_t t) { return Utc_Offset(t); }

std::string Local_Zone_Name() {
  // Keeps what follows the last "zoneinfo/", so "/usr/share/zoneinfo/Europe/Berlin" gives
  // "Europe/Berlin"; a path without it gives an empty string, and the search goes on.
  auto below_zoneinfo = [](const std::string& path) -> std::string {
    const std::string marker = "zoneinfo/";
    const size_t at = path.rfind(marker);
    return at == std::string::npos ? "" : path.substr(at + marker.size());
  };
  const char* tz = std::getenv("TZ");
  // TZ comes first because the C library's local time follows it before the system setting. Its
  // optional leading colon is not part of the name.
  if (tz != nullptr && *tz != '\0') {
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    const std::string zone = below_zoneinfo(name);
    if (!zone.empty()) return zone;
    if (!name.empty()) return name;
  }
  char link[512];
  const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) {
    // readlink adds no terminating zero, so the length it returned sets the end of the text. It
    // fails when the path is a plain file, and the zone's abbreviation, such as "CET", is used
    // next.
    const std::string zone = below_zoneinfo(std::string(link, static_cast<size_t>(n)));
    if (!zone.empty()) return zone;
  }
  time_t now = std::time(nullptr);
  struct tm tm;
  if (localtime_r(&now, &tm) != nullptr && tm.tm_zone != nullptr) return tm.tm_zone;
  return "UTC";
}
