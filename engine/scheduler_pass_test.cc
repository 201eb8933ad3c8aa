#include "engine/scheduler_pass.h"

#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/agent_heartbeat.h"
#include "eventlog/log_database.h"
#include "gtest/gtest.h"
#include "platform/paths.h"
#include "store/task_store.h"
#include "testsupport/alert_test_fixture.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/utc_time.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Every pass below runs in Berlin time.  2026: CET (UTC+1) until 29 March
// 02:00, which becomes 03:00 CEST (UTC+2); 25 October 03:00 CEST becomes
// 02:00 CET again.  15 January 2026 is a Thursday.
constexpr const char kZone[] = "Europe/Berlin";

// Holds TZ for the in-process computations of one test.
class ZoneHolder {
 public:
  // The old value is copied into saved_ before setenv, because the pointer from getenv may no
  // longer be valid once the environment changes. TZ is process-wide, so two holders may nest but
  // must not overlap in any other way.
  explicit ZoneHolder(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ now; localtime_r is not required to look at the
    // variable again by itself.
    tzset();
  }
  ~ZoneHolder() {
    // An unset TZ and an empty one mean different things to the C library, so had_ decides between
    // restoring the old text and removing the variable.
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

// Builds a record in memory, without the task store, so that keys can be left out or hold values
// at will. The pairs keep their order, and the section name is a fixed id.
ConfSection Section(const std::vector<std::pair<std::string, std::string>>& pairs) {
  ConfSection s;
  s.name = "0b1c2d3e-0000-4000-8000-000000000001";
  for (const auto& kv : pairs) s.pairs.push_back({kv.first, kv.second});
  return s;
}

TEST(DecideSchedule, TellsWhatOnePassDoesWithOneRecord) {
  ZoneHolder zone(kZone);
  // The moment is exactly the scheduled minute of the daily cases, which puts the edge of "due"
  // (next_action <= now) under test: equal to now starts, now + 1 does not.
  const int64_t now = Utc(2026, 1, 15, 1, 30);  // Thursday 02:30 in Berlin
  const std::string at_now = std::to_string(now);
  // Exactly 86400 seconds after now, as no clock change lies between the two nights. It is the
  // expected result wherever the following moment must be strictly later than now.
  const std::string tomorrow = std::to_string(Utc(2026, 1, 16, 1, 30));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Pairs daily = {{"backup_scheduling_enable", "true"},
                       {"schedule_frequency", "Daily"},
                       {"schedule_hour", "2"},
                       {"schedule_minute", "30"}};
  // Takes the first list by value, so that adding a case's keys leaves the shared daily list as it
  // was.
  auto with = [](Pairs pairs, const Pairs& more) {
    pairs.insert(pairs.end(), more.begin(), more.end());
    return pairs;
  };
  // next_action and lock are compared only when write is true; cases without a write leave them
  // empty.
  struct Case {
    const char* name;
    Pairs pairs;
    bool write, start;
    std::string next_action, lock;
  };
  // The first group varies next_action and the lock around one daily schedule. With the lock
  // uncomputed or absent, even the task's own minute only yields tomorrow's moment; with it
  // computed, next_action decides. A run missed five days ago starts once and goes straight to
  // tomorrow, not to the day after the missed one. The later cases hold schedules without a real
  // moment: hour 25, an unknown weekday, and a year written with the letter O in place of a zero.
  // These must not start even when next_action is due.
  const Case cases[] = {
      {"new task at its own minute: computed, not started",
       with(daily, {{"next_action", "0"}, {"schedule_task_lock", kScheduleUncomputed}}), true,
       false, tomorrow, kScheduleComputed},
      {"record without the lock key is computed", with(daily, {{"next_action", "0"}}), true, false,
       tomorrow, kScheduleComputed},
      {"due now", with(daily, {{"next_action", at_now}, {"schedule_task_lock", kScheduleComputed}}),
       true, true, tomorrow, kScheduleComputed},
      {"due a second from now: not yet",
       with(daily,
            {{"next_action", std::to_string(now + 1)}, {"schedule_task_lock", kScheduleComputed}}),
       false, false, "", ""},
      {"missed days ago: runs once, next after now",
       with(daily, {{"next_action", std::to_string(now - 5 * 86400)},
                    {"schedule_task_lock", kScheduleComputed}}),
       true, true, tomorrow, kScheduleComputed},
      {"no next run",
       with(daily, {{"next_action", "0"}, {"schedule_task_lock", kScheduleComputed}}), false, false,
       "", ""},
      {"scheduling off",
       {{"backup_scheduling_enable", "false"},
        {"next_action", at_now},
        {"schedule_task_lock", kScheduleComputed}},
       false,
       false,
       "",
       ""},
      {"scheduling off, never computed",
       {{"backup_scheduling_enable", "false"},
        {"next_action", "0"},
        {"schedule_task_lock", kScheduleUncomputed}},
       false,
       false,
       "",
       ""},
      {"once, due",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Once"},
        {"schedule_year", "2026"},
        {"schedule_month", "1"},
        {"schedule_day", "[15]"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"},
        {"next_action", at_now},
        {"schedule_task_lock", kScheduleComputed}},
       true,
       true,
       "0",
       kScheduleOnceDone},
      {"hour 25 names no moment",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Daily"},
        {"schedule_hour", "25"},
        {"schedule_minute", "0"},
        {"next_action", "0"},
        {"schedule_task_lock", kScheduleUncomputed}},
       true,
       false,
       "0",
       kScheduleComputed},
      {"due but naming no moment: not started",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Weekly"},
        {"schedule_week", "[\"Funday\"]"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"},
        {"next_action", at_now},
        {"schedule_task_lock", kScheduleComputed}},
       true,
       false,
       "0",
       kScheduleComputed},
      {"year not a number",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Once"},
        {"schedule_year", "2O26"},
        {"schedule_month", "1"},
        {"schedule_day", "[15]"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"},
        {"next_action", "0"},
        {"schedule_task_lock", kScheduleUncomputed}},
       true,
       false,
       "0",
       kScheduleComputed},
      {"year not a number, due: not started",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Once"},
        {"schedule_year", "2O26"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"},
        {"next_action", at_now},
        {"schedule_task_lock", kScheduleComputed}},
       true,
       false,
       "0",
       kScheduleComputed},
      {"year not a number, settled",
       {{"backup_scheduling_enable", "true"},
        {"schedule_year", "2O26"},
        {"next_action", "0"},
        {"schedule_task_lock", kScheduleComputed}},
       false,
       false,
       "",
       ""},
  };
  for (const Case& c : cases) {
    ScheduleDecision d = Decide_Schedule(Section(c.pairs), now);
    EXPECT_EQ(d.write, c.write) << c.name;
    EXPECT_EQ(d.start, c.start) << c.name;
    // Without a write the other two fields carry no decision, so they are not checked.
    if (c.write) {
      EXPECT_EQ(d.next_action, c.next_action) << c.name;
      EXPECT_EQ(d.lock, c.lock) << c.name;
    }
  }
}

// A crontab line of a Once schedule comes round every year; only in the
// schedule's own local year may it start the task.
TEST(NamedStart, OnceScheduleIsDueOnlyInItsOwnLocalYear) {
  // The year is compared in local time, so the results around new year depend on this zone.
  ZoneHolder zone(kZone);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The moment in the schedule is 5 June at 02:30 in Berlin, which is summer time and therefore
  // 00:30 UTC, the time used in most cases below.
  auto once = [](const char* year) {
    return Pairs{{"backup_scheduling_enable", "true"},
                 {"schedule_frequency", "Once"},
                 {"schedule_year", year},
                 {"schedule_month", "6"},
                 {"schedule_day", "[5]"},
                 {"schedule_hour", "2"},
                 {"schedule_minute", "30"}};
  };
  struct Case {
    const char* name;
    Pairs pairs;
    int64_t now;
    bool due;
  };
  // Only the year counts, not the month or day: 31 December 2030 at 23:30 UTC is already 00:30 on
  // 1 January 2031 in Berlin, so a schedule for June 2031 passes. An hour that is still 2031 in
  // UTC fails the same way one year later. An unreadable year passes, and the daily case shows
  // that a schedule_year left in the record has no effect unless the frequency is Once.
  const Case cases[] = {
      {"once, its own year", once("2031"), Utc(2031, 6, 5, 0, 30), true},
      {"once, the year before", once("2031"), Utc(2030, 6, 5, 0, 30), false},
      {"once, the year after", once("2031"), Utc(2032, 6, 5, 0, 30), false},
      {"once, local new year's day, still the year before in UTC", once("2031"),
       Utc(2030, 12, 31, 23, 30), true},
      {"once, local new year's day after its year", once("2031"), Utc(2031, 12, 31, 23, 30), false},
      {"year not a number", once("2O31"), Utc(2030, 6, 5, 0, 30), true},
      {"no schedule keys", {{"backup_scheduling_enable", "false"}}, Utc(2030, 6, 5, 0, 30), true},
      {"daily, any year",
       {{"backup_scheduling_enable", "true"},
        {"schedule_frequency", "Daily"},
        {"schedule_year", "2031"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       Utc(2030, 6, 5, 0, 30),
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Named_Start_Is_Due(Section(c.pairs), c.now), c.due) << c.name;
}

// End-to-end: tasks made through sfy-cgi, passes of the real porterd with
// --now, runs against a stand-in rclone that records every sync.
class PorterdTest : public ::testing::Test {
 protected:
  // The subreaper setting has to come before any program is started. Without it an orphaned run
  // would go to another process, and waitpid in Wait_For_Runs would report nothing left while the
  // run was still working.
  void SetUp() override {
    // Runs outlive the porterd that started them; adopting them lets the
    // test wait for each to end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    session_ = sandbox_.New_Session("alice");
    sandbox_.Make_Share("/Share/docs");
    // On "sync" the script appends its third argument, the destination, to the log, which gives
    // one line for each transfer. Other subcommands succeed and leave no line, so they do not
    // disturb the counts. The log path stands between single quotes in the script and must not
    // contain one itself.
    sandbox_.Install_Fake_Rclone("#!/bin/sh\nif [ \"$1\" = sync ]; then echo \"$3\" >> '" +
                                 Sync_Log() + "'; fi\nexit 0\n");
  }

  // Runs are collected before the subreaper setting is given up and before sandbox_ is destroyed,
  // so that none is still working on the sandbox's files or slips into the next test.
  void TearDown() override {
    Wait_For_Runs();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  std::string Sync_Log() const { return sandbox_.Path("/sync_calls"); }

  // Reaps every process the tests started until none is left.
  static void Wait_For_Runs() {
    // A limit on the whole wait, so that a hanging run becomes a test failure and not a test that
    // never ends. It uses the steady clock, which changes to the system time do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (true) {
      // Takes any child, the adopted runs included; 0 means that children exist but none has ended
      // yet. Call this only after Run_Program has returned in every thread, or it could take the
      // exit status that Run_Program is waiting for.
      pid_t pid = waitpid(-1, nullptr, WNOHANG);
      if (pid > 0) continue;
      if (pid < 0 && errno == EINTR) continue;
      if (pid < 0) return;  // ECHILD: nothing left
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "runs did not end";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The zone goes into the environment of the child and not of the test process, so these tests
  // need no ZoneHolder.
  ProgramResult Porterd(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Program_Path("porterd")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run_Program(argv, sandbox_.Env({{"TZ", kZone}}));
  }

  // One pass at `now`; waits for the runs it started to end.
  void Pass(int64_t now) {
    // Demands a silent, successful pass, so a test that expects a failure calls Porterd directly.
    // Since it waits for the runs at the end, sync counts and task_status are final when it
    // returns.
    ProgramResult r = Porterd({"--now", std::to_string(now)});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Wait_For_Runs();
  }

  // Puts "act" first and sends the request in the session opened by SetUp.
  CgiAnswer Request(const std::string& act, const Params& params) {
    Params all = {{"act", act}};
    all.insert(all.end(), params.begin(), params.end());
    return sandbox_.Cgi("sfy-cgi", all, session_, true);
  }

  // A complete set of settings for "add", so that a test names just its schedule. An empty
  // schedule switches scheduling off; any other switches it on and is appended as given, including
  // values that name no real moment.
  static Params Add_Params(const std::string& name, const Params& schedule) {
    Params p = {
        {"task_name", name},
        {"folder_sync_enable", "true"},
        {"backup_mode", "NAStoCloud"},
        {"cloud_server_type", "BackBlaze"},
        {"access_key", "AKID-1"},
        {"secret_key", "s3cr3t"},
        {"encrypted_connection_enable", "true"},
        {"source_folder_path", "/Share/docs"},
        {"destination_path", "bucket/backup"},
        {"waiting_other_task_enable", "false"},
        {"bandwidth_limite_enable", "false"},
        {"bandwidth_qouta", "0"},
        {"simultaneous_transfer_quantity", "4"},
        {"mission_mode_enable", "false"},
        {"mission_time_limite_enable", "false"},
        {"file_included_enable", "false"},
        {"file_excluded_enable", "false"},
        {"maximum_size_filter_enable", "false"},
        {"minimum_size_filter_enable", "false"},
    };
    if (schedule.empty()) {
      p.emplace_back("backup_scheduling_enable", "false");
    } else {
      p.emplace_back("backup_scheduling_enable", "true");
      p.insert(p.end(), schedule.begin(), schedule.end());
    }
    return p;
  }

  // Creates a task through "add"; its id.
  std::string Add(const std::string& name, const Params& schedule) {
    // A failure is recorded with EXPECT because the fatal ASSERT forms need a function returning
    // void. The test then goes on with whatever id the answer holds.
    CgiAnswer answer = Request("add", Add_Params(name, schedule));
    EXPECT_TRUE(answer.success()) << answer.body;
    return answer.str("task_id");
  }

  // Reads the record straight from the store, past sfy-cgi and porterd. The two bracketed texts
  // keep a missing task and a missing key apart from an empty value, and show up readably in a
  // failed comparison.
  static std::string Value(const std::string& id, const char* key) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) return "<no task>";
    const char* v = section.Find(key);
    return v == nullptr ? "<absent>" : v;
  }

  static int64_t Next(const std::string& id) {
    int64_t v = -1;
    std::istringstream(Value(id, "next_action")) >> v;
    return v;
  }

  // Writes keys directly into the record, for states that the test wants without going through a
  // request. The list holds bare pointers into changes, which must live until the call returns,
  // and ends with a pair of nulls. A failed ASSERT here leaves this function but not the test that
  // called it.
  static void Set(const std::string& id, const Params& changes) {
    std::vector<T_SFY_TASK_SETTING> list;
    for (const auto& kv : changes) list.push_back({kv.first.c_str(), kv.second.c_str()});
    list.push_back({nullptr, nullptr});
    ASSERT_EQ(SFY_Edit_Task(id.c_str(), nullptr, list.data()), 0);
  }

  // Transfers of the task so far.
  int Syncs(const std::string& id) const {
    // The destination in the log begins with the task id and a colon. Searching with rfind from
    // position 0 matches at the start of the line only, and the colon keeps an id from matching a
    // longer one that begins with it.
    std::istringstream in(Slurp(Sync_Log()));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind(id + ":", 0) == 0 ? 1 : 0;
    return n;
  }

  // Counts transfers of all tasks, deleted ones included, which lets a test prove that nothing
  // else ran.
  int All_Syncs() const {
    std::istringstream in(Slurp(Sync_Log()));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) ++n;
    return n;
  }

  Sandbox sandbox_;
  std::string session_;
};

// Four tasks share one store, so each pass also shows that the other three stay quiet. The cases
// must remain in the order of their minutes: a pass at a later minute would also start an earlier
// task that is still waiting, and the running total would be wrong.
TEST_F(PorterdTest, EachFrequencyStartsAtItsMinuteAndNotTheMinuteBefore) {
  struct Case {
    const char* name;
    Params schedule;
    int64_t minute;     // the scheduled minute
    int64_t following;  // next_action after the run
  };
  // All on Thursday 15 January 2026, in the order of their minutes.
  const Case cases[] = {
      {"daily",
       {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}},
       Utc(2026, 1, 15, 1, 30),
       Utc(2026, 1, 16, 1, 30)},
      {"weekly",
       {{"schedule_frequency", "Weekly"},
        {"schedule_week", "Thursday,Saturday"},
        {"schedule_hour", "4"},
        {"schedule_minute", "0"}},
       Utc(2026, 1, 15, 3, 0),
       Utc(2026, 1, 17, 3, 0)},
      {"monthly",
       {{"schedule_frequency", "Monthly"},
        {"schedule_day", "15,20"},
        {"schedule_hour", "6"},
        {"schedule_minute", "15"}},
       Utc(2026, 1, 15, 5, 15),
       Utc(2026, 1, 20, 5, 15)},
      {"once",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2026"},
        {"schedule_month", "1"},
        {"schedule_day", "15"},
        {"schedule_hour", "8"},
        {"schedule_minute", "45"}},
       Utc(2026, 1, 15, 7, 45),
       0},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(Add(c.name, c.schedule));
  // Has to lie before the earliest minute. A first pass after 02:30 would give the daily task 16
  // January as its next run, and its pass on the 15th would start nothing.
  Pass(Utc(2026, 1, 14, 23, 0));  // local midnight: computes every next run
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Next(ids[i]), cases[i].minute) << cases[i].name;
  EXPECT_EQ(All_Syncs(), 0);

  // For the weekly task, for example, 04:00 in Berlin is 03:00 UTC: the pass at 02:59:59 UTC
  // leaves it at 0 syncs, the pass at 03:00:00 brings it to 1 and the total to 2, and its next run
  // becomes Saturday the 17th.
  for (size_t i = 0; i < ids.size(); ++i) {
    const Case& c = cases[i];
    Pass(c.minute - 1);
    EXPECT_EQ(Syncs(ids[i]), 0) << c.name << ": a second before its minute";
    Pass(c.minute);
    EXPECT_EQ(Syncs(ids[i]), 1) << c.name << ": at its minute";
    EXPECT_EQ(All_Syncs(), static_cast<int>(i) + 1) << c.name << ": no other task ran";
    EXPECT_EQ(Next(ids[i]), c.following) << c.name;
    EXPECT_EQ(Value(ids[i], "task_status"), kStatusFinish) << c.name;
  }
  // A next_action of 0 alone would also fit a schedule without any moment; the lock shows that
  // this Once task has had its run.
  EXPECT_EQ(Value(ids[3], "schedule_task_lock"), kScheduleOnceDone);

  // list_task shows the next run of each task.
  CgiAnswer list = Request("list_task", {{"task_type", "All"}});
  ASSERT_TRUE(list.success()) << list.body;
  // The answer carries the value as a bare JSON number, without quotes, although the record stores
  // text.
  EXPECT_NE(list.body.find("\"next_action\": " + std::to_string(cases[0].following)),
            std::string::npos)
      << list.body;
}

// Both halves run a pass at exactly the scheduled minute, where computing and starting could be
// confused. The lock must make the pass compute only, so the moment found is the one a day later.
TEST_F(PorterdTest, FirstPassAfterAddOrEditComputesWithoutStarting) {
  const int64_t thursday_0230 = Utc(2026, 1, 15, 1, 30);
  const std::string id =
      Add("nightly",
          {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}});
  Pass(thursday_0230);  // its own minute, but the first pass after the add
  EXPECT_EQ(Syncs(id), 0);
  EXPECT_EQ(Next(id), Utc(2026, 1, 16, 1, 30));
  EXPECT_EQ(Value(id, "schedule_task_lock"), kScheduleComputed);

  // Moves the schedule from 02:30 to 03:00. The record may still hold a next run from the old
  // schedule, so the edit has to set the lock back to uncomputed for the next pass to replace it.
  CgiAnswer edit = Request("edit", {{"task_id", id},
                                    {"folder_sync_enable", "true"},
                                    {"backup_mode", "NAStoCloud"},
                                    {"task_name", "nightly"},
                                    {"cloud_server_type", "BackBlaze"},
                                    {"source_folder_path", "/Share/docs"},
                                    {"backup_scheduling_enable", "true"},
                                    {"schedule_frequency", "Daily"},
                                    {"schedule_hour", "3"},
                                    {"schedule_minute", "0"}});
  ASSERT_TRUE(edit.success()) << edit.body;
  EXPECT_EQ(Value(id, "schedule_task_lock"), kScheduleUncomputed);
  const int64_t thursday_0300 = Utc(2026, 1, 15, 2, 0);
  Pass(thursday_0300);  // the edited minute, first pass after the edit
  EXPECT_EQ(Syncs(id), 0);
  EXPECT_EQ(Next(id), Utc(2026, 1, 16, 2, 0));
  // The first pass that finds the edited schedule computed and due, hence the first sync of the
  // whole test.
  Pass(Utc(2026, 1, 16, 2, 0));
  EXPECT_EQ(Syncs(id), 1);
}

// What prevents double starts is the order inside a pass: the following moment is written first,
// and the run starts after that. Any later pass then finds next_action in the future.
TEST_F(PorterdTest, MissedOccurrencesRunOnceAndOneMomentStartsOnce) {
  const std::string id =
      Add("nightly",
          {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}});
  Pass(Utc(2026, 1, 14, 23, 0));
  ASSERT_EQ(Next(id), Utc(2026, 1, 15, 1, 30));

  // Off for three days and a half: one run, next run tomorrow night.
  const int64_t back = Utc(2026, 1, 18, 11, 0);
  // Four nights at 02:30 were missed, from the 15th to the 18th, yet one run makes up for them
  // all, because the next moment is counted from now and not from the missed one.
  Pass(back);
  EXPECT_EQ(Syncs(id), 1);
  EXPECT_EQ(Next(id), Utc(2026, 1, 19, 1, 30));
  Pass(back);
  EXPECT_EQ(Syncs(id), 1) << "a second pass at the same moment";

  // Two agents at the same moment, at the same time.
  const int64_t due = Next(id);
  // Each thread writes its own element, and the elements are read after both joins, so no lock is
  // needed.
  ProgramResult results[2];
  std::thread first([&] { results[0] = Porterd({"--now", std::to_string(due)}); });
  std::thread second([&] { results[1] = Porterd({"--now", std::to_string(due)}); });
  first.join();
  second.join();
  // Must come after the joins, because it reaps any child and could otherwise take a porterd that
  // one of the threads is still waiting for.
  Wait_For_Runs();
  EXPECT_EQ(results[0].exit_status, 0) << results[0].err;
  EXPECT_EQ(results[1].exit_status, 0) << results[1].err;
  // One run from the catch-up above and one from this pair. The agent that takes the global lock
  // first writes 20 January; the other then reads that value and finds nothing due.
  EXPECT_EQ(Syncs(id), 2);
  EXPECT_EQ(Next(id), Utc(2026, 1, 20, 1, 30));
}

TEST_F(PorterdTest, OnceRunsOnce) {
  const std::string id = Add("once", {{"schedule_frequency", "Once"},
                                      {"schedule_year", "2026"},
                                      {"schedule_month", "6"},
                                      {"schedule_day", "10"},
                                      {"schedule_hour", "12"},
                                      {"schedule_minute", "0"}});
  Pass(Utc(2026, 6, 1, 0, 0));
  ASSERT_EQ(Next(id), Utc(2026, 6, 10, 10, 0));
  // Half a minute late still counts as due, since the test is next_action <= now and not equality
  // with the minute.
  Pass(Utc(2026, 6, 10, 10, 0) + 30);
  EXPECT_EQ(Syncs(id), 1);
  EXPECT_EQ(Value(id, "next_action"), "0");
  EXPECT_EQ(Value(id, "schedule_task_lock"), kScheduleOnceDone);
  // A minute, a day and a year after the run. The last would catch a schedule whose year is
  // ignored when the next moment is sought.
  for (int64_t later : {Utc(2026, 6, 10, 10, 1), Utc(2026, 6, 11, 10, 0), Utc(2027, 6, 10, 10, 0)})
    Pass(later);
  EXPECT_EQ(Syncs(id), 1);

  // A Once moment already past when the task is made never runs.
  const std::string late = Add("late", {{"schedule_frequency", "Once"},
                                        {"schedule_year", "2026"},
                                        {"schedule_month", "6"},
                                        {"schedule_day", "1"},
                                        {"schedule_hour", "0"},
                                        {"schedule_minute", "0"}});
  // The moment, 1 June at 00:00, lies eleven days back, so no moment after now exists and "0" is
  // stored. The pass a day later shows that "0" is not taken for a due time.
  Pass(Utc(2026, 6, 12, 0, 0));
  EXPECT_EQ(Value(late, "next_action"), "0");
  Pass(Utc(2026, 6, 13, 0, 0));
  EXPECT_EQ(Syncs(late), 0);
}

// Looks at the stored moment alone: each pass is the first one for its task, so it computes and
// starts nothing.
TEST_F(PorterdTest, StoredNextRunFollowsTheCalendarAndTheClock) {
  struct Case {
    const char* name;
    Params schedule;
    int64_t now;
    int64_t expected;
  };
  // The UTC hour shows which offset applies: 08:00 is 06:00 UTC in summer but 07:00 UTC on 29
  // February. In the spring gap 02:30 does not exist, and the result is the instant of the jump,
  // 01:00 UTC, which reads 03:00. On 25 October 02:30 comes twice, at 00:30 and 01:30 UTC, and the
  // first is chosen.
  const Case cases[] = {
      {"31st skips a 30-day month",
       {{"schedule_frequency", "Monthly"},
        {"schedule_day", "31"},
        {"schedule_hour", "8"},
        {"schedule_minute", "0"}},
       Utc(2026, 4, 1, 0, 0),
       Utc(2026, 5, 31, 6, 0)},
      {"month end of February: 30th and 31st skip it",
       {{"schedule_frequency", "Monthly"},
        {"schedule_day", "30,31"},
        {"schedule_hour", "8"},
        {"schedule_minute", "0"}},
       Utc(2026, 2, 1, 0, 0),
       Utc(2026, 3, 30, 6, 0)},
      {"29th in a leap February",
       {{"schedule_frequency", "Monthly"},
        {"schedule_day", "29"},
        {"schedule_hour", "8"},
        {"schedule_minute", "0"}},
       Utc(2028, 2, 1, 0, 0),
       Utc(2028, 2, 29, 7, 0)},
      {"29th skips a common February",
       {{"schedule_frequency", "Monthly"},
        {"schedule_day", "29"},
        {"schedule_hour", "8"},
        {"schedule_minute", "0"}},
       Utc(2027, 2, 1, 0, 0),
       Utc(2027, 3, 29, 6, 0)},
      {"once on a leap day",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2028"},
        {"schedule_month", "2"},
        {"schedule_day", "29"},
        {"schedule_hour", "12"},
        {"schedule_minute", "0"}},
       Utc(2028, 1, 1, 0, 0),
       Utc(2028, 2, 29, 11, 0)},
      {"minute in the spring gap runs at 03:00",
       {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}},
       Utc(2026, 3, 28, 12, 0),
       Utc(2026, 3, 29, 1, 0)},
      {"weekly over the autumn change",
       {{"schedule_frequency", "Weekly"},
        {"schedule_week", "Sunday"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       Utc(2026, 10, 20, 12, 0),
       Utc(2026, 10, 25, 0, 30)},
  };
  for (const Case& c : cases) {
    const std::string id = Add(c.name, c.schedule);
    // The moments do not rise from case to case; each pass depends on its own --now and on the
    // records present.
    Pass(c.now);
    EXPECT_EQ(Next(id), c.expected) << c.name;
    // Out of the way of the next case's pass.
    ASSERT_EQ(SFY_Delete_Task(id.c_str()), 0);
  }
  EXPECT_EQ(All_Syncs(), 0);
}

// The two readings of 02:30 are an hour apart, at 00:30 and 01:30 UTC. After the first run the
// stored moment must already be 26 October, or the pass at the second reading would start the task
// again.
TEST_F(PorterdTest, MinuteThatOccursTwiceRunsOnce) {
  const std::string id =
      Add("nightly",
          {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}});
  Pass(Utc(2026, 10, 24, 12, 0));
  ASSERT_EQ(Next(id), Utc(2026, 10, 25, 0, 30));  // 02:30 CEST
  Pass(Utc(2026, 10, 25, 0, 30));
  EXPECT_EQ(Syncs(id), 1);
  Pass(Utc(2026, 10, 25, 1, 30));  // 02:30 CET, the same reading again
  EXPECT_EQ(Syncs(id), 1);
  EXPECT_EQ(Next(id), Utc(2026, 10, 26, 1, 30));
}

// Daily at 00:30 every 2 hours on 29 March 2026, when 02:00 CET becomes
// 03:00 CEST: the 02:30 reading runs at the jump, the others at their
// readings, and the next day starts again at 00:30.  The heartbeat records
// each pass.
TEST_F(PorterdTest, EveryFewHoursRunsAtEachReadingAcrossTheSpringChange) {
  const std::string id = Add("every two hours", {{"schedule_frequency", "Daily"},
                                                 {"schedule_hour", "0"},
                                                 {"schedule_minute", "30"},
                                                 {"schedule_repeat_hours", "2"}});
  Pass(Utc(2026, 3, 28, 22, 0));  // 23:00 CET: computes the first run
  // In UTC the gaps are 1.5, 1.5 and 2 hours. The reading at 02:30 is pulled back to the jump at
  // 01:00 UTC, while 04:30 keeps its clock time at 02:30 UTC, so the moments cannot be found by
  // adding two hours to the previous one.
  const int64_t runs[] = {
      Utc(2026, 3, 28, 23, 30),  // 00:30 CET
      Utc(2026, 3, 29, 1, 0),    // 02:30 does not exist: the jump to 03:00 CEST
      Utc(2026, 3, 29, 2, 30),   // 04:30 CEST
      Utc(2026, 3, 29, 4, 30),   // 06:30 CEST
  };
  ASSERT_EQ(Next(id), runs[0]);
  for (size_t i = 0; i < std::size(runs); ++i) {
    // Half a minute early must leave the count at i; the pass at the moment itself raises it to i
    // + 1.
    Pass(runs[i] - 30);
    EXPECT_EQ(Syncs(id), static_cast<int>(i)) << "before run " << i;
    Pass(runs[i]);
    EXPECT_EQ(Syncs(id), static_cast<int>(i) + 1) << "at run " << i;
    // The last entry has no successor in the table, so its next run is not compared.
    if (i + 1 < std::size(runs)) {
      EXPECT_EQ(Next(id), runs[i + 1]) << "after run " << i;
    }
  }
  // After the run at 06:30 the eight readings from 08:30 to 22:30 have passed without a pass. They
  // yield one run, so the total goes from 4 to 5.
  Pass(Utc(2026, 3, 29, 20, 30));  // 22:30 CEST, the last reading of the day
  EXPECT_EQ(Syncs(id), 5) << "missed runs of the day run once";
  EXPECT_EQ(Next(id), Utc(2026, 3, 29, 22, 30)) << "00:30 CEST the next day";
  // Recorded by the passes above, which were started without a job name.
  EXPECT_GT(Read_Agent_Heartbeat(), 0);
}

// Four schedules that name no moment must settle at "0", and a task with scheduling off must be
// left untouched even though its stored next run is due.
TEST_F(PorterdTest, ImpossibleSchedulesAndSchedulingOffNeverStart) {
  struct Case {
    const char* name;
    Params schedule;   // through "add"
    Params overwrite;  // then written into the record as they would stand there
  };
  const Case cases[] = {
      {"year not a number",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2O26"},
        {"schedule_month", "1"},
        {"schedule_day", "20"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       {}},
      {"31 February",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2026"},
        {"schedule_month", "2"},
        {"schedule_day", "31"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       {}},
      {"month 13",
       {{"schedule_frequency", "Once"},
        {"schedule_year", "2026"},
        {"schedule_month", "13"},
        {"schedule_day", "1"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       {}},
      {"weekday list of nothing",
       {{"schedule_frequency", "Weekly"},
        {"schedule_week", "Monday"},
        {"schedule_hour", "2"},
        {"schedule_minute", "30"}},
       {{"schedule_week", "[\"Funday\",\"monday\"]"}}},
      {"scheduling off with a stale next run",
       {},
       {{"next_action", std::to_string(Utc(2026, 1, 15, 0, 0))},
        {"schedule_task_lock", kScheduleComputed}}},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    ids.push_back(Add(c.name, c.schedule));
    // Written after the add, so that the record holds exactly this text whatever the request would
    // have made of it. The lower-case "monday" is expected to count as no weekday, just like the
    // invented name.
    if (!c.overwrite.empty()) Set(ids.back(), c.overwrite);
  }
  // The moments lie where a lenient calendar would put the impossible dates. 31 February 2026
  // carried over is 3 March, the time of the fourth pass; month 13 of 2026 carried over is January
  // 2027, which is past by the fifth.
  for (int64_t now : {Utc(2026, 1, 14, 23, 0), Utc(2026, 1, 15, 1, 30), Utc(2026, 2, 1, 1, 30),
                      Utc(2026, 3, 3, 1, 30), Utc(2027, 1, 20, 1, 30)}) {
    Pass(now);
  }
  // Stops before the last task: its scheduling is off, so its old next_action must survive all
  // five passes and is checked separately.
  for (size_t i = 0; i + 1 < ids.size(); ++i) {
    EXPECT_EQ(Value(ids[i], "next_action"), "0") << cases[i].name;
  }
  EXPECT_EQ(Value(ids.back(), "next_action"), std::to_string(Utc(2026, 1, 15, 0, 0)));
  EXPECT_EQ(All_Syncs(), 0);
}

TEST_F(PorterdTest, ExecutingTaskIsNotStartedTwice) {
  const std::string id =
      Add("nightly",
          {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}});
  Pass(Utc(2026, 1, 14, 23, 0));
  // Set after the first pass, which has already stored the next run, so that the pass below finds
  // the task both due and Executing.
  Set(id, {{"task_status", kStatusExecuting}});
  {
    // Must stay in scope during the pass. An Executing record with no live run behind it is
    // treated as a dead run and ends in Error, as the alert tests show, and this test would then
    // check something else.
    run_fixture::LiveRunStandIn live(id);
    ASSERT_TRUE(live.held());
    Pass(Utc(2026, 1, 15, 1, 30));
    EXPECT_EQ(Syncs(id), 0);
    EXPECT_EQ(Value(id, "task_status"), kStatusExecuting);
    // The next run moves on although nothing was started: the occurrence of the 15th is dropped
    // and not kept for when the running one ends.
    EXPECT_EQ(Next(id), Utc(2026, 1, 16, 1, 30));
  }

  // No real run was there to write the final status, so it is set by hand before the next night's
  // pass.
  Set(id, {{"task_status", kStatusFinish}});
  Pass(Utc(2026, 1, 16, 1, 30));
  EXPECT_EQ(Syncs(id), 1);
}

TEST_F(PorterdTest, JobNameStartsTheTaskOfThatExactName) {
  // Added without a schedule, which shows that a start by name does not need scheduling to be on.
  const std::string id = Add("nightly", {});
  // Differs in the first letter only; names are compared exactly, so this must fail and say so on
  // standard error.
  ProgramResult other_case = Porterd({"Nightly"});
  EXPECT_EQ(other_case.exit_status, 1);
  EXPECT_EQ(other_case.err, "porterd: no task is named \"Nightly\"\n");
  ProgramResult started = Porterd({"--now", "1768440600", "nightly"});
  EXPECT_EQ(started.exit_status, 0) << started.err;
  Wait_For_Runs();
  EXPECT_EQ(Syncs(id), 1);
  EXPECT_EQ(Value(id, "task_status"), kStatusFinish);
}

// "porterd NAME" from the crontab line of a Once schedule, which cron
// runs every year: the task starts in the schedule's year only.
TEST_F(PorterdTest, JobNameStartsAOnceTaskOnlyInItsYear) {
  // No pass is made in this test, so next_action is never computed; a start by name looks at the
  // schedule's year and not at the stored next run.
  const std::string id = Add("once", {{"schedule_frequency", "Once"},
                                      {"schedule_year", "2031"},
                                      {"schedule_month", "6"},
                                      {"schedule_day", "5"},
                                      {"schedule_hour", "2"},
                                      {"schedule_minute", "30"}});
  struct Case {
    const char* name;
    int64_t now;
    bool starts;
  };
  const Case cases[] = {
      {"the year before", Utc(2030, 6, 5, 0, 30), false},
      {"its own year", Utc(2031, 6, 5, 0, 30), true},
      {"the year after", Utc(2032, 6, 5, 0, 30), false},
      {"local new year's day of its year, the year before in UTC", Utc(2030, 12, 31, 23, 30), true},
  };
  int expected = 0;
  // The expected count is carried through the cases as 0, 1, 1, 2. A start that is not due ends
  // with status 0 and no output, just as a successful one does, so the sync count is what tells
  // them apart.
  for (const Case& c : cases) {
    ProgramResult r = Porterd({"--now", std::to_string(c.now), "once"});
    EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    Wait_For_Runs();
    expected += c.starts ? 1 : 0;
    EXPECT_EQ(Syncs(id), expected) << c.name;
  }
  EXPECT_EQ(Value(id, "task_status"), kStatusFinish);
}

// Event rows as "status|message", in insertion order.
std::vector<std::string> Event_Rows() {
  std::vector<std::string> rows;
  std::string path = Rooted(kEventDatabasePath);
  // sqlite3_open would create a missing database, so the path is tested first and a missing log
  // simply gives no rows.
  if (access(path.c_str(), F_OK) != 0) return rows;
  ScopedSqlite db;
  if (sqlite3_open(path.c_str(), db.out()) != SQLITE_OK) return rows;
  ScopedSqliteStmt stmt;
  if (sqlite3_prepare_v2(
          db.get(), "SELECT status_of_log, name_of_log FROM sky_ferry_sql_database ORDER BY ID", -1,
          stmt.out(), nullptr) != SQLITE_OK) {
    return rows;
  }
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    auto col = [&](int i) {
      const unsigned char* t = sqlite3_column_text(stmt.get(), i);
      // SQLite returns a null pointer for a NULL column, from which a string must not be built.
      // The text is copied at once, as the pointer holds only until the next step.
      return std::string(t == nullptr ? "" : reinterpret_cast<const char*>(t));
    };
    rows.push_back(col(0) + "|" + col(1));
  }
  return rows;
}

TEST_F(PorterdTest, JobNameOfTransferredLegacyCrontabLine) {
  // A scheduled job of the built-in S3 backup, its crontab line handed over
  // to this system's agent.
  Spit(sandbox_.Path("/usr/builtin/var/db/amazons3/amzs3"),
       "[photos]\nbackup way = upload\nserver_type = amazon\naccess key = AKIAUPLOAD\nsecret key = "
       "x\n"
       "sync = true\nlocal dir = Share/docs\nremote dir = bucket/photos\nenable_scheduled = "
       "enabled\n"
       "scheduling = D-x-07:45\n");
  const std::string crontab = sandbox_.Path("/var/spool/cron/crontabs/root");
  Spit(crontab, "45 7 * * * " + sandbox_.Path("/usr/builtin/sbin/porterd") + " photos\n");
  ProgramResult transfer =
      Run_Program({Program_Path("sfy-admin"), "transfer-crontab"}, sandbox_.Env());
  ASSERT_EQ(transfer.exit_status, 0) << transfer.err;
  const std::string line = Slurp(crontab);
  const std::string agent = sandbox_.Path(kAgentPath);
  ASSERT_NE(line.find(agent + " photos"), std::string::npos) << line;
  // The crontab has a single line that ends in the job name and a newline. The part after the last
  // space is taken, less that newline: for "x photos\n" the length is 9 - 1 - 2 = 6, which is
  // "photos".
  const std::string job = line.substr(line.rfind(' ') + 1, line.size() - line.rfind(' ') - 2);
  ASSERT_EQ(job, "photos");

  // Before the import no task has the job's name.
  ProgramResult before = Porterd({job});
  EXPECT_EQ(before.exit_status, 1);
  EXPECT_EQ(before.err, "porterd: no task is named \"photos\"\n");

  // After it the job's task is started by its name; an Amazon S3 task
  // cannot run, which the start reports.
  ProgramResult import = Run_Program({Program_Path("sfy-admin"), "import-legacy"}, sandbox_.Env());
  ASSERT_EQ(import.exit_status, 0) << import.err;
  ProgramResult after = Porterd({job});
  Wait_For_Runs();
  EXPECT_EQ(after.exit_status, 1);
  EXPECT_NE(after.err.find("5302 cloud_server_type"), std::string::npos) << after.err;
  const std::vector<std::string> rows = Event_Rows();
  // Guards the index below: with fewer than two rows the unsigned size() - 2 would wrap round to a
  // huge number.
  ASSERT_GE(rows.size(), 2u);
  // Only the last two rows are compared, so earlier events do not matter. A start that fails still
  // logs its beginning first and the failure after it.
  EXPECT_EQ(rows[rows.size() - 2], "BACKUPING|[Amazon_S3] Backup job photos started.");
  EXPECT_EQ(rows.back(), "FAIL|[Amazon_S3] photos failed to start backup.");
  EXPECT_EQ(All_Syncs(), 0);
}

TEST_F(PorterdTest, BadUsageIsRefused) {
  // A missing value, a text, a negative number and a second job name. Zero is not among them: the
  // install test passes it as a valid moment.
  const std::vector<std::vector<std::string>> cases = {
      {"--now"}, {"--now", "soon"}, {"--now", "-5"}, {"one", "two"}};
  for (const auto& args : cases) {
    ProgramResult r = Porterd(args);
    EXPECT_EQ(r.exit_status, 2) << args[0];
    EXPECT_EQ(r.err, "porterd: usage: porterd [--now EPOCH_SECONDS] [JOB_NAME]\n") << args[0];
  }
}

}  // namespace

// The script must take out the agent's own line without a job name, whatever its timing, and leave
// lines with a job name and foreign lines in place and in order.
TEST_F(PorterdTest, InstallScriptLinksTheAgentAndKeepsOneCrontabLine) {
  const std::string crontab = sandbox_.Path("/var/spool/cron/crontabs/root");
  const std::string agent = sandbox_.Path(kAgentPath);
  const std::string job_line = "45 7 * * * " + agent + " photos\n";
  const std::string other_line = "0 1 * * * /usr/bin/true\n";
  Spit(crontab, job_line + "*/5 * * * * " + agent + "\n" + other_line);
  // The second round starts from the result of the first and must give the same text, so running
  // the script again adds no second line.
  for (int round = 0; round < 2; ++round) {
    ProgramResult r = Run_Program({"/bin/sh", Source_Path("scripts/install-agent.sh")},
                                  sandbox_.Env({{"SFY_AGENT_BINARY", Program_Path("porterd")}}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(Slurp(crontab), job_line + other_line + "* * * * * " + agent + "\n")
        << "round " << round;
  }
  std::error_code ec;
  // The error_code form does not throw; if the link is missing the path is empty and the
  // comparison fails.
  EXPECT_EQ(std::filesystem::read_symlink(agent, ec).string(), Program_Path("porterd"));
  // The line's command works through the link.
  ProgramResult linked = Run_Program({agent, "--now", "0"}, sandbox_.Env());
  EXPECT_EQ(linked.exit_status, 0) << linked.err;

  // With no binary at the given path the script has to fail, not report success.
  ProgramResult missing =
      Run_Program({"/bin/sh", Source_Path("scripts/install-agent.sh")},
                  sandbox_.Env({{"SFY_AGENT_BINARY", sandbox_.Path("/nowhere/porterd")}}));
  EXPECT_NE(missing.exit_status, 0);
}

// The alerts of the agent's pass: a recovered dead run, and a task overdue
// for its alert window.
namespace {

using alert_fixture::AlertRunsTest;
using run_fixture::Add_Run_Task;
using run_fixture::Task_Key;

TEST_F(AlertRunsTest, ARecoveredDeadRunAlertsOnceOnTheAgentsPass) {
  // A run whose processes are gone: the recorded ids belong to this test
  // process, alive but not the run.
  const std::string me = std::to_string(getpid());
  const std::string id =
      Add_Run_Task({{"task_status", "Executing"}, {"task_pid", me}, {"task_monitor_pid", me}});
  EXPECT_EQ(Porterd_At(time(nullptr)).exit_status, 0);
  // The first pass has already turned the record to Error; the second must find nothing to
  // recover, which keeps the web hook and the mail at one each.
  EXPECT_EQ(Porterd_At(time(nullptr) + 60).exit_status, 0);
  ASSERT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"recovered"}));
  ASSERT_EQ(smtp_->Records().size(), 1u);
  const std::string data = Mail_Data(smtp_->Records()[0]);
  EXPECT_TRUE(Contains(data, "was recovered after its run died\r\n")) << data;
  EXPECT_TRUE(Contains(data, "The run ended without finishing.")) << data;
}

TEST_F(AlertRunsTest, AnOverdueTaskAlertsOnceUntilItSucceedsAndMissesItsWindowAgain) {
  // The task has never succeeded, so its window of 2 hours is counted from create_time and is
  // first missed just after 1700000000 + 7200.
  const std::string id = Add_Run_Task({{"alert_window_hours", "2"}, {"create_time", "1700000000"}});
  const std::string quiet = Add_Run_Task({{"create_time", "1700000000"}});  // no window
  // Counts "overdue" posts alone, so that other events sent to the same hook do not change the
  // figure.
  auto overdue_count = [&] {
    const std::vector<std::string> events = Posted_Events(*hook_);
    return std::count(events.begin(), events.end(), "overdue");
  };
  EXPECT_EQ(Porterd_At(1700000000 + 2 * 3600).exit_status, 0);
  EXPECT_EQ(overdue_count(), 0) << "still within the window";
  // A minute beyond the window; the pass before it, at exactly 2 hours, still counts as within.
  EXPECT_EQ(Porterd_At(1700000000 + 2 * 3600 + 60).exit_status, 0);
  ASSERT_EQ(overdue_count(), 1);
  ScopedJson body = Posted_Body(hook_->Records().back());
  EXPECT_EQ(Json_Text(body.get(), "task_id"), id);
  EXPECT_TRUE(
      Contains(Json_Text(body.get(), "message"), "no successful run for more than 2 hours"));
  EXPECT_TRUE(
      Contains(Mail_Data(smtp_->Records().back()), "has not succeeded within its alert window"));
  // Both passes are well past the same missed window, by 3 and by 48 hours, and must stay silent.
  Porterd_At(1700000000 + 5 * 3600);
  Porterd_At(1700000000 + 50 * 3600);
  EXPECT_EQ(overdue_count(), 1) << "one alert per missed window";

  // A success opens a new window; a failure does not.
  Run_To_End(id);
  // The run ended in real time, so the passes below are set relative to this moment and no longer
  // to create_time.
  const int64_t success = time(nullptr);
  // Makes the next run of this task print an error and exit with 1, so that a failed run follows
  // the success.
  run_fixture::Set_Scenario(box_, id, "echo 'ERROR : boom' >&2\nexit 1\n");
  Run_To_End(id);
  // One hour after the success is inside the new window of 2 hours. Three hours is outside and
  // gives the second alert, and four hours belongs to that same missed window and adds none.
  Porterd_At(success + 3600);
  EXPECT_EQ(overdue_count(), 1);
  Porterd_At(success + 3 * 3600);
  EXPECT_EQ(overdue_count(), 2);
  Porterd_At(success + 4 * 3600);
  EXPECT_EQ(overdue_count(), 2);
  // The task without alert_window_hours was just as long without a success in every pass, yet no
  // post may carry its id.
  for (const std::string& record : hook_->Records()) {
    EXPECT_NE(Json_Text(Posted_Body(record).get(), "task_id"), quiet);
  }
}

}  // namespace
