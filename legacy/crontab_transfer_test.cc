#include "legacy/crontab_transfer.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "legacy/legacy_import.h"
#include "platform/device.h"
#include "testsupport/sandbox.h"

namespace {

class CrontabTransferRun : public ::testing::Test {
 protected:
  ProgramResult Transfer() { return Run_Program({Program_Path("sfy-admin"), "transfer-crontab"}, sandbox_.Env()); }
  std::string Legacy() const { return sandbox_.Path(kLegacyConfPath); }
  std::string Marker() const { return sandbox_.Path(kTransferMarkerPath); }
  std::string Crontab() const { return sandbox_.Path("/var/spool/cron/crontabs/root"); }
  // A crontab line for the agent (built-in or ours) as Edit_Cron_Job writes it.
  std::string Line(bool builtin, const std::string& job, const std::string& schedule) const {
    std::string fields;
    EXPECT_EQ(Cron_Fields_From_Schedule(schedule, &fields), 0) << schedule;
    const char* agent = builtin ? "/usr/builtin/sbin/porterd" : "/usr/local/Modbay/skyFerry/bin/porterd";
    return fields + " " + sandbox_.Path(agent) + " " + job + "\n";
  }
  Sandbox sandbox_;
};

std::string Scheduled(const std::string& name, const std::string& enable, const std::string& schedule) {
  return "[" + name + "]\nbackup way = upload\nenable_scheduled = " + enable + "\nscheduling = " + schedule + "\n";
}

}  // namespace

TEST_F(CrontabTransferRun, MovesScheduledJobsToOurAgent) {
  const std::string legacy = Scheduled("first", "enabled", "D-x-07:45") +
                             Scheduled("second", "enabled", "W-1,3-02:30") +  // no built-in line to remove
                             Scheduled("third", "enabled", "M-1,15-10:05") +
                             Scheduled("capital", "Enabled", "D-x-01:00") +
                             Scheduled("off", "disabled", "D-x-02:00") +
                             Scheduled("empty", "enabled", "");
  Spit(Legacy(), legacy);
  const std::string untouched = Line(true, "capital", "D-x-01:00") + Line(true, "off", "D-x-02:00") +
                                Line(true, "empty", "D-x-03:00");
  Spit(Crontab(), Line(true, "first", "D-x-07:45") + untouched + Line(true, "third", "M-1,15-10:05"));

  const ProgramResult run = Transfer();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Slurp(Crontab()), untouched + Line(false, "first", "D-x-07:45") + Line(false, "third", "M-1,15-10:05"));
  EXPECT_EQ(Slurp(Legacy()), legacy);
  EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
  EXPECT_EQ(Slurp(Marker()), "");

  // A second run does nothing, even for a newly scheduled job.
  const std::string crontab = Slurp(Crontab()) + Line(true, "later", "D-x-04:00");
  Spit(Crontab(), crontab);
  Spit(Legacy(), Scheduled("later", "enabled", "D-x-04:00"));
  ASSERT_EQ(Transfer().exit_status, 0);
  EXPECT_EQ(Slurp(Crontab()), crontab);
}

TEST_F(CrontabTransferRun, MissingLegacyFileIsCreatedEmpty) {
  const ProgramResult run = Transfer();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(Legacy()));
  EXPECT_EQ(Slurp(Legacy()), "");
  EXPECT_FALSE(std::filesystem::exists(Crontab()));
}

TEST_F(CrontabTransferRun, UnreadableConfigurationIsReported) {
  std::filesystem::create_directories(Legacy());
  const std::string crontab = Line(true, "job", "D-x-07:45");
  Spit(Crontab(), crontab);
  const ProgramResult run = Transfer();
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err, "");
  EXPECT_EQ(run.out, "{ \"success\": false, \"error_code\": 5006, \"error_msg\": \"Can't read the configuration\" }\n");
  EXPECT_EQ(Slurp(Crontab()), crontab);
  // The marker was made first, so the transfer is not tried again.
  EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
  std::filesystem::remove(Legacy());
  Spit(Legacy(), Scheduled("job", "enabled", "D-x-07:45"));
  const ProgramResult again = Transfer();
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(Slurp(Crontab()), crontab);
}
