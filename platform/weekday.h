// The weekday names that task records and requests spell out.
#ifndef SFY_PLATFORM_WEEKDAY_H_
#define SFY_PLATFORM_WEEKDAY_H_

// The names, indexed as struct tm's tm_wday and as crontab's weekday field
// (0 = Sunday).
inline constexpr const char* kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

// The number (0 = Sunday) of a name spelled exactly as in kWeekdayNames; -1
// for any other text and for null.
int Weekday_Number(const char* name);

#endif  // SFY_PLATFORM_WEEKDAY_H_
