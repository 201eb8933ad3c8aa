/*
 * Runs the transfer-crontab command of the real sfy-admin program inside a sandbox and compares
 * the crontab, the marker file and both output streams with the expected outcome. Input files must
 * be in place before the first run, because that run leaves the marker that stops later ones. The
 * fixture supplies the sandboxed paths and builds crontab lines, while Scheduled builds the
 * matching sections of the legacy configuration. gtest makes a new fixture, and so a new sandbox,
 * for each test, so no marker carries over.
 */
#include "legacy/crontab_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "legacy/legacy_import.h"
#include "platform/crontab.h"
#include "testsupport/sandbox.h"

namespace {

class CrontabTransferRun : public ::testing::Test {
 protected:
  ProgramResult Transfer() {
    return Run_Program({Program_Path("sfy-admin"), "transfer-crontab"}, sandbox_.Env());
  }
  std::string Legacy() const { return sandbox_.Path(kLegacyConfPath); }
  std::string Marker() const { return sandbox_.Path(kTransferMarkerPath); }
  std::string Crontab() const { return sandbox_.Path("/var/spool/cron/crontabs/root"); }
  // A crontab line for the agent (built-in or ours) as Edit_Cron_Job writes it.
  std::string Line(bool builtin, const std::string& job, const std::string& schedule) const {
    std::string fields;
    // The schedule must convert to time fields, so this helper serves only schedules the agent can
    // take; the test with refused schedules writes its lines by hand.
    EXPECT_EQ(Cron_Fields_From_Schedule(schedule, &fields), 0) << schedule;
    const char* agent =
        builtin ? "/usr/builtin/sbin/porterd" : "/usr/local/Modbay/skyFerry/bin/porterd";
    return fields + " " + sandbox_.Path(agent) + " " + job + "\n";
  }
  Sandbox sandbox_;
};

std::string Scheduled(const std::string& name, const std::string& enable,
                      const std::string& schedule) {
  return "[" + name + "]\nbackup way = upload\nenable_scheduled = " + enable +
         "\nscheduling = " + schedule + "\n";
}

}  // namespace

TEST_F(CrontabTransferRun, MovesScheduledJobsToOurAgent) {
  const std::string legacy =
      Scheduled("first", "enabled", "D-x-07:45") +
      Scheduled("second", "enabled", "W-1,3-02:30") +  // no built-in line to remove
      Scheduled("third", "enabled", "M-1,15-10:05") + Scheduled("capital", "Enabled", "D-x-01:00") +
      Scheduled("off", "disabled", "D-x-02:00") + Scheduled("empty", "enabled", "");
  Spit(Legacy(), legacy);
  // Three reasons to leave a line alone: "Enabled" is not exactly "enabled", "off" is disabled,
  // and "empty" has no schedule in the configuration although its crontab line has a time.
  const std::string untouched = Line(true, "capital", "D-x-01:00") +
                                Line(true, "off", "D-x-02:00") + Line(true, "empty", "D-x-03:00");
  Spit(Crontab(),
       Line(true, "first", "D-x-07:45") + untouched + Line(true, "third", "M-1,15-10:05"));

  const ProgramResult run = Transfer();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Kept lines stay in their order and the new ones follow at the end, in job order. "second" gets
  // no line because no built-in line of it was there to remove.
  EXPECT_EQ(Slurp(Crontab()),
            untouched + Line(false, "first", "D-x-07:45") + Line(false, "third", "M-1,15-10:05"));
  EXPECT_EQ(Slurp(Legacy()), legacy);
  EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
  EXPECT_EQ(Slurp(Marker()), "");

  // A second run does nothing, even for a newly scheduled job.
  const std::string crontab = Slurp(Crontab()) + Line(true, "later", "D-x-04:00");
  Spit(Crontab(), crontab);
  Spit(Legacy(), Scheduled("later", "enabled", "D-x-04:00"));
  ASSERT_EQ(Transfer().exit_status, 0);
  // "later" has both an enabled schedule and a built-in line, so without the marker it would have
  // been moved.
  EXPECT_EQ(Slurp(Crontab()), crontab);
}

// A missing configuration counts as one without jobs, not as an unreadable one, so the exit status
// is 0. With no schedule to move, no crontab file appears either.
TEST_F(CrontabTransferRun, MissingLegacyFileIsCreatedEmpty) {
  const ProgramResult run = Transfer();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(Legacy()));
  EXPECT_EQ(Slurp(Legacy()), "");
  EXPECT_FALSE(std::filesystem::exists(Crontab()));
}

TEST_F(CrontabTransferRun, UnreadableConfigurationIsReported) {
  // A folder at the file's path makes the read fail even for root, whom permission bits would not
  // stop.
  std::filesystem::create_directories(Legacy());
  const std::string crontab = Line(true, "job", "D-x-07:45");
  Spit(Crontab(), crontab);
  const ProgramResult run = Transfer();
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err, "");
  EXPECT_EQ(run.out,
            "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't read the "
            "configuration\" }\n");
  EXPECT_EQ(Slurp(Crontab()), crontab);
  // The marker was made first, so the transfer is not tried again.
  EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
  // Puts a readable configuration with a movable job in place, so that only the marker can explain
  // why the next run changes nothing.
  std::filesystem::remove(Legacy());
  Spit(Legacy(), Scheduled("job", "enabled", "D-x-07:45"));
  const ProgramResult again = Transfer();
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(Slurp(Crontab()), crontab);
}

// A built-in line goes only when our agent can take the same schedule; the
// others stay, and standard error says why.  A Once line is the plain
// crontab form too: time fields, program, job name.
TEST_F(CrontabTransferRun, NoScheduleIsLostInTheMove) {
  struct Case {
    const char* job;
    const char* schedule;
    bool moved;
  };
  const Case cases[] = {
      {"daily(1)", "D-x-01:00", false},    // a name a crontab line cannot carry
      {"no-week", "W--02:00", false},      // an empty week list
      {"bad-week", "W-7,9-02:00", false},  // no valid weekday
      {"bad-day", "M-0,32-03:15", false},  // no valid day
      {"plain", "D-x-04:00", true},       {"once", "O-2031-6-5-2:30", true},
  };
  std::string legacy;
  std::string crontab;
  for (const Case& c : cases) {
    legacy += Scheduled(c.job, "enabled", c.schedule);
    // The built-in agent's own line (its time fields do not matter here).
    crontab += "0 1 * * * " + sandbox_.Path("/usr/builtin/sbin/porterd") + " " + c.job + "\n";
  }
  Spit(Legacy(), legacy);
  Spit(Crontab(), crontab);
  const ProgramResult run = Transfer();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string after = Slurp(Crontab());
  for (const Case& c : cases) {
    const std::string builtin =
        "0 1 * * * " + sandbox_.Path("/usr/builtin/sbin/porterd") + " " + c.job + "\n";
    // Each check compares "was found" with the expected flag, so one statement covers both the
    // moved and the kept jobs.
    EXPECT_EQ(after.find(builtin) != std::string::npos, !c.moved)
        << c.job << ": the built-in line\n"
        << after;
    EXPECT_EQ(after.find(sandbox_.Path("/usr/local/Modbay/skyFerry/bin/porterd") + " " + c.job +
                         "\n") != std::string::npos,
              c.moved)
        << c.job << ": our agent's line\n"
        << after;
    EXPECT_EQ(run.err.find("[" + std::string(c.job) + "]") != std::string::npos, !c.moved)
        << c.job << ": the reason on standard error\n"
        << run.err;
  }
  // O-2031-6-5-2:30 becomes minute 30, hour 2, day 5, month 6 and any weekday; the five time
  // fields have no place for the year 2031. The leading newline in the searched text ties the
  // match to the start of a line.
  EXPECT_NE(after.find("\n30 2 5 6 * " + sandbox_.Path("/usr/local/Modbay/skyFerry/bin/porterd") +
                       " once\n"),
            std::string::npos)
      << after;
}

TEST_F(CrontabTransferRun, TheMarkerIsOwnerOnly) {
  ASSERT_EQ(Transfer().exit_status, 0);
  // The mask keeps only the nine permission bits, which must come to 0600.
  EXPECT_EQ(std::filesystem::status(Marker()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
