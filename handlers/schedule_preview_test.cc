// schedule_preview through the real sfy-web in Berlin time: the runs of a
// wizard's schedule and of a stored task, the same moment porterd writes as
// the task's next run, and the zone and agent facts of "about".
#include "handlers/schedule_preview.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/agent_heartbeat.h"
#include "platform/json.h"
#include "testsupport/sandbox.h"
#include "testsupport/utc_time.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own sandbox and a session made in it before the body runs. Web sends requests
// as that session with Berlin time, so the expected local times do not depend on the zone of the
// machine that runs the tests.
class SchedulePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { session_ = box_.New_Session(); }

  CgiAnswer Web(const std::string& act, Params params) {
    params.insert(params.begin(), {"act", act});
    return box_.Cgi("sfy-web", params, session_, true, {{"TZ", "Europe/Berlin"}});
  }

  // The (time, local) pairs of an answer's runs.
  static std::vector<std::pair<int64_t, std::string>> Runs(const CgiAnswer& answer) {
    // Pairing the epoch time with its local text lets one comparison catch both a wrong moment and
    // a right moment shown in the wrong zone.
    std::vector<std::pair<int64_t, std::string>> runs;
    json_object* list = Json_Get_Member(answer.json.get(), "runs");
    for (size_t i = 0; i < Json_Array_Size(list); ++i) {
      json_object* run = Json_Array_Get(list, i);
      int64_t time = 0;
      Json_Get_Int64(run, "time", &time);
      runs.emplace_back(time, Json_Text(run, "local"));
    }
    return runs;
  }

  Sandbox box_;
  std::string session_;
};

TEST_F(SchedulePreviewTest, RunsOfTheWizardsScheduleInTheAppliancesZone) {
  // 02:30 repeated every 6 hours gives 02:30, 08:30, 14:30 and 20:30, the hours that the expected
  // crontab lists as 2,8,14,20.
  const Params daily = {{"schedule_frequency", "Daily"},
                        {"schedule_hour", "2"},
                        {"schedule_minute", "30"},
                        {"schedule_repeat_hours", "6"}};
  struct Case {
    const char* name;
    Params params;
    std::vector<std::pair<int64_t, std::string>> runs;
    const char* crontab;
  };
  // On 29 March 2026 Berlin's clocks go from 02:00 to 03:00, so 02:30 does not exist and its run
  // is expected at 03:00, which is 01:00 UTC; the later runs keep their wall clock time. On 25
  // October 02:30 comes twice, and only the first, 00:30 UTC, is expected; the next week's run is
  // at 01:30 UTC, 169 hours later. The one-time case still has a crontab, since its values make a
  // valid schedule that has merely passed.
  const Case cases[] = {
      {"every 6 hours over the spring change",
       [&] {
         Params p = daily;
         p.push_back({"after", std::to_string(Utc(2026, 3, 28, 19, 0))});
         p.push_back({"count", "4"});
         return p;
       }(),
       {{Utc(2026, 3, 28, 19, 30), "2026-03-28 20:30"},
        {Utc(2026, 3, 29, 1, 0), "2026-03-29 03:00"},
        {Utc(2026, 3, 29, 6, 30), "2026-03-29 08:30"},
        {Utc(2026, 3, 29, 12, 30), "2026-03-29 14:30"}},
       "30 2,8,14,20 * * *"},
      {"weekly over the autumn change",
       {{"schedule_frequency", "Weekly"},
        {"schedule_week", "Sunday"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"},
        {"after", std::to_string(Utc(2026, 10, 20, 0, 0))},
        {"count", "2"}},
       {{Utc(2026, 10, 25, 0, 30), "2026-10-25 02:30"},
        {Utc(2026, 11, 1, 1, 30), "2026-11-01 02:30"}},
       "30 2 * * 0"},
      {"a passed one-time run: none",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2026"},
        {"schedule_month", "6"},
        {"schedule_day", "10"},
        {"schedule_hour", "12"},
        {"schedule_minute", "0"},
        {"after", std::to_string(Utc(2026, 7, 1, 0, 0))}},
       {},
       "0 12 10 6 *"},
      {"hour 24 names no moment",
       {{"schedule_frequency", "Daily"}, {"schedule_hour", "24"}, {"schedule_minute", "0"}},
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgiAnswer answer = Web("schedule_preview", c.params);
    ASSERT_TRUE(answer.success()) << answer.body;
    EXPECT_EQ(answer.str("time_zone"), "Europe/Berlin");
    EXPECT_EQ(Runs(answer), c.runs) << answer.body;
    if (c.crontab != nullptr) {
      EXPECT_EQ(answer.str("crontab"), c.crontab);
    } else {
      // A null crontab in the table demands that the member is absent, not that it is empty: hour
      // 24 passes the parameter rules but makes no schedule.
      EXPECT_EQ(Json_Get_Member(answer.json.get(), "crontab"), nullptr) << answer.body;
    }
  }
}

TEST_F(SchedulePreviewTest, RefusesWhatAddRefusesAndBadCounts) {
  struct Case {
    const char* name;
    Params params;
    int code;
    const char* message;
  };
  // The message of a refused parameter is its bare name, whereas the unknown task gets a whole
  // sentence. The count and after cases also lack schedule parameters, so they show that these two
  // are checked before the schedule. A weekday in lower case is answered like a missing one, with
  // 5303, while an unknown frequency gets 5302.
  const Case cases[] = {
      {"no frequency",
       {{"schedule_hour", "2"}, {"schedule_minute", "0"}},
       5303,
       "schedule_frequency"},
      {"frequency not one of the four",
       {{"schedule_frequency", "Hourly"}},
       5302,
       "schedule_frequency"},
      {"repeat hours 13",
       {{"schedule_frequency", "Daily"},
        {"schedule_hour", "2"},
        {"schedule_minute", "0"},
        {"schedule_repeat_hours", "13"}},
       5302,
       "schedule_repeat_hours"},
      {"weekday in lower case",
       {{"schedule_frequency", "Weekly"},
        {"schedule_week", "monday"},
        {"schedule_hour", "2"},
        {"schedule_minute", "0"}},
       5303,
       "schedule_week"},
      {"daily without minute",
       {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}},
       5303,
       "schedule_minute"},
      {"count 0", {{"count", "0"}, {"schedule_frequency", "Daily"}}, 5302, "count"},
      {"count 21", {{"count", "21"}}, 5302, "count"},
      {"after not a number", {{"after", "soon"}}, 5302, "after"},
      {"unknown task",
       {{"task_id", "00000000-0000-0000-0000-000000000000"}},
       5052,
       "Configure file error.Task info is NULL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgiAnswer answer = Web("schedule_preview", c.params);
    EXPECT_EQ(answer.error_code(), c.code) << answer.body;
    EXPECT_EQ(answer.error_msg(), c.message) << answer.body;
  }
  // Web would add the session, so this calls the sandbox directly with an empty one. The request
  // also lacks the hour and minute, yet the answer is 5000, so the session is checked before the
  // parameters.
  CgiAnswer no_session =
      box_.Cgi("sfy-web", {{"act", "schedule_preview"}, {"schedule_frequency", "Daily"}}, "", true);
  EXPECT_EQ(no_session.error_code(), 5000) << no_session.body;
}

// The preview of a stored task is the moment porterd then writes as its next
// run, and about tells the zone and whether the agent ran.
TEST_F(SchedulePreviewTest, AStoredTasksPreviewIsPorterdsNextRun) {
  // The first question comes before porterd has run in this sandbox, so the agent counts as not
  // running; the same question after the pass below must give the opposite.
  CgiAnswer about = Web("about", {});
  ASSERT_TRUE(about.success()) << about.body;
  EXPECT_EQ(about.str("time_zone"), "Europe/Berlin");
  EXPECT_FALSE(Json_Bool(about.json.get(), "agent_running")) << about.body;

  box_.Make_Share("/Share/docs");
  CgiAnswer added = box_.Cgi("sfy-cgi",
                             {{"act", "add"},
                              {"task_name", "Hourly-ish"},
                              {"folder_sync_enable", "true"},
                              {"backup_mode", "NAStoCloud"},
                              {"cloud_server_type", "BackBlaze"},
                              {"access_key", "AKID"},
                              {"secret_key", "secret"},
                              {"encrypted_connection_enable", "true"},
                              {"source_folder_path", "/Share/docs"},
                              {"destination_path", "bucket/backup"},
                              {"backup_scheduling_enable", "true"},
                              {"schedule_frequency", "Daily"},
                              {"schedule_hour", "1"},
                              {"schedule_minute", "15"},
                              {"schedule_repeat_hours", "5"},
                              {"waiting_other_task_enable", "false"},
                              {"bandwidth_limite_enable", "false"},
                              {"bandwidth_qouta", "0"},
                              {"simultaneous_transfer_quantity", "4"},
                              {"mission_mode_enable", "false"},
                              {"mission_time_limite_enable", "false"},
                              {"file_included_enable", "false"},
                              {"file_excluded_enable", "false"},
                              {"maximum_size_filter_enable", "false"},
                              {"minimum_size_filter_enable", "false"}},
                             session_, true);
  ASSERT_TRUE(added.success()) << added.body;
  const std::string id = added.str("task_id");

  // 29 March 2026, 00:00 CET: the runs of the day are 01:15, 06:15 (after
  // the jump to summer time), 11:15, 16:15, 21:15.
  const int64_t now = Utc(2026, 3, 28, 23, 0);
  CgiAnswer preview =
      Web("schedule_preview", {{"task_id", id}, {"after", std::to_string(now)}, {"count", "3"}});
  ASSERT_TRUE(preview.success()) << preview.body;
  const auto runs = Runs(preview);
  ASSERT_EQ(runs.size(), 3u) << preview.body;
  EXPECT_EQ(runs[0].second, "2026-03-29 01:15");
  EXPECT_EQ(runs[1].second, "2026-03-29 06:15");
  // 06:15 is already summer time, two hours ahead of UTC, so this run comes 4 hours after the
  // 01:15 one (00:15 UTC) although the clock shows 5.
  EXPECT_EQ(runs[1].first, Utc(2026, 3, 29, 4, 15));

  // porterd is started directly, not through Web, so it needs the Berlin zone given here, and
  // --now gets the same moment as `after` above; with another zone or moment its next run could
  // differ from the preview.
  const auto env = box_.Env({{"TZ", "Europe/Berlin"}});
  ProgramResult pass = Run_Program({Program_Path("porterd"), "--now", std::to_string(now)}, env);
  ASSERT_EQ(pass.exit_status, 0) << pass.err;
  CgiAnswer list =
      box_.Cgi("sfy-cgi", {{"act", "list_task"}, {"task_type", "All"}}, session_, true);
  json_object* task = Json_Array_Get(Json_Get_Member(list.json.get(), "task_list"), 0);
  int64_t next_action = 0;
  ASSERT_EQ(Json_Get_Int64(task, "next_action", &next_action), 0) << list.body;
  EXPECT_EQ(next_action, runs[0].first);

  about = Web("about", {});
  EXPECT_TRUE(Json_Bool(about.json.get(), "agent_running")) << about.body;
  int64_t last_run = 0;
  EXPECT_EQ(Json_Get_Int64(about.json.get(), "agent_last_run", &last_run), 0);
  // The last run is compared with the real clock, not with the moment given by --now, and the 60
  // seconds leave room for a slow test run.
  EXPECT_NEAR(static_cast<double>(last_run), static_cast<double>(std::time(nullptr)), 60.0);

  // Without `after` the preview starts at the current time, so the moment cannot be known
  // beforehand, but a daily schedule has a next run whatever the date.
  CgiAnswer from_now = Web("schedule_preview", {{"task_id", id}, {"count", "1"}});
  EXPECT_EQ(Runs(from_now).size(), 1u) << from_now.body;
}

}  // namespace
