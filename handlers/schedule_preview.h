// The "schedule_preview" request of sfy-web: the coming runs of a schedule,
// computed by the scheduling agent's own code in the appliance's time zone.
#ifndef SFY_HANDLERS_SCHEDULE_PREVIEW_H_
#define SFY_HANDLERS_SCHEDULE_PREVIEW_H_

#include <cstdint>

#include "engine/schedule.h"
#include "handlers/cgi_header.h"
#include "platform/json.h"
#include "platform/request_agent.h"

// The answer for a schedule that names moments (or not, when schedule is
// null): { "success": true, "time_zone": Z, "utc_offset": seconds at
// `after`, "runs": [ { "time": epoch, "local": "YYYY-MM-DD HH:MM",
// "utc_offset": seconds } ] with up to count moments strictly after
// `after`, and "crontab": the crontab time fields of the schedule }.
json_object* Schedule_Preview_Json(const Schedule* schedule, int64_t after, int count);

// Parameters: either task_id (the stored schedule of that task; one without
// a schedule has no runs; 5052 for a task that does not exist), or the
// schedule parameters of "add" (schedule_frequency, schedule_year,
// schedule_month, schedule_day, schedule_week, schedule_hour,
// schedule_minute, schedule_repeat_hours; checked by the same rules, with
// the same answers); "count" (1..20, default 3) and "after" (epoch seconds,
// default now), each 5302 when not a number in range.  A schedule whose
// values name no real moment (31 February, hour 24) has no runs, as the
// agent gives it no next run.
void SFY_Web_Schedule_Preview(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_SCHEDULE_PREVIEW_H_
