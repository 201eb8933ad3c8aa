// Scheduled jobs in a user's crontab (below the root prefix), given in the
// legacy schedule notation.
#ifndef SFY_PLATFORM_CRONTAB_H_
#define SFY_PLATFORM_CRONTAB_H_

#include <string>

// Why Edit_Cron_Job would refuse to add a line for this job argument and
// schedule (a static text), or nullptr when it can add one.
const char* Cron_Job_Refusal(const char* argument, const char* schedule);

// Crontab of `user` at $SFY_ROOT/var/spool/cron/crontabs/<user>.  Action 0
// adds one line "<5 time fields> <Rooted(program)> <argument>" (waiting at
// most Lock_Timeout_Ms() for the crontab's lock) for the legacy schedule notation
// (O-year-month-day-hour:minute, M-days-hour:minute, W-weekdays-hour:minute
// with 0 = Sunday, D-x-hours:minute, whose hours may be a list such as
// 2,8,14,20); cron has no year field, so a Once line
// comes round every year and its program decides whether the year is due.
// Action 1 removes every line whose last two fields are that program and
// argument.  0 when the crontab was changed; non-zero when nothing was
// changed or on failure.
int Edit_Cron_Job(int flag, int action, const char* program, const char* argument, const char* user,
                  const char* schedule);

// Crontab time fields ("30 2 * * 1,5") for a legacy schedule expression; list
// pieces outside their field's range are dropped.  0 and *fields, non-zero when
// the expression is not one of the four forms or a field keeps no piece.
int Cron_Fields_From_Schedule(const std::string& schedule, std::string* fields);

#endif  // SFY_PLATFORM_CRONTAB_H_
