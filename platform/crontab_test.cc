#include "platform/crontab.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "gtest/gtest.h"
#include "platform/lock_file.h"
#include "platform/timing.h"
#include "testsupport/sandbox.h"
#include "testsupport/test_environment.h"

TEST(Crontab, CronFieldsFromLegacySchedules) {
  struct Case {
    const char* schedule;
    int rc;
    const char* fields;
  } cases[] = {
      {"O-2025-3-14-2:30", 0, "30 2 14 3 *"},
      {"M-1,15-23:05", 0, "05 23 1,15 * *"},
      {"W-1,5-2:30", 0, "30 2 * * 1,5"},
      {"W-0-0:0", 0, "0 0 * * 0"},
      {"D-x-4:45", 0, "45 4 * * *"},
      {"W-7-2:30", -1, ""},
      {"W-1,3,9-02:30", 0, "30 02 * * 1,3"},
      {"M-0,15,31-10:05", 0, "05 10 15,31 * *"},
      {"M-0,32-10:05", -1, ""},
      {"O-2020-12-31-23:59", 0, "59 23 31 12 *"},
      {"O-2020-13-1-1:00", -1, ""},
      {"D-x-2,8,14,20:30", 0, "30 2,8,14,20 * * *"},
      {"D-x-2,25:30", 0, "30 2 * * *"},
      {"D-x-24:00", -1, ""},
      {"D-x-7:60", -1, ""},
      {"X-1-2:3", -1, ""},
      {"D-x-4:45; rm -rf /", -1, ""},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    std::string fields;
    EXPECT_EQ(Cron_Fields_From_Schedule(c.schedule, &fields) == 0 ? 0 : -1, c.rc) << c.schedule;
    if (c.rc == 0) {
      EXPECT_EQ(fields, c.fields) << c.schedule;
    }
  }
}

TEST(Crontab, EditCronJobAddsAndRemovesTheLinesOfOneJob) {
  Sandbox box;
  const std::string crontab = box.Path("/var/spool/cron/crontabs/root");
  Spit(crontab, "# keep me\n0 1 * * * /bin/other job1\n");
  ASSERT_EQ(Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", "job1", "root", "D-x-4:45"), 0);
  ASSERT_EQ(Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", "job1", "root", "W-1-2:30"), 0);
  ASSERT_EQ(Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", "job2", "root", "D-x-1:00"), 0);
  const std::string agent = box.Path("/usr/builtin/sbin/porterd");
  EXPECT_EQ(Slurp(crontab), "# keep me\n0 1 * * * /bin/other job1\n45 4 * * * " + agent +
                                " job1\n30 2 * * 1 " + agent + " job1\n00 1 * * * " + agent +
                                " job2\n");
  // Removal ignores the schedule: D-x-4:45 also takes out job1's W-1-2:30 line. The /bin/other
  // line stays although its argument is job1 too, because the program differs.
  EXPECT_EQ(Edit_Cron_Job(1, 1, "/usr/builtin/sbin/porterd", "job1", "root", "D-x-4:45"), 0);
  EXPECT_EQ(Slurp(crontab),
            "# keep me\n0 1 * * * /bin/other job1\n00 1 * * * " + agent + " job2\n");
  EXPECT_NE(Edit_Cron_Job(1, 1, "/usr/builtin/sbin/porterd", "job1", "root", "D-x-4:45"), 0)
      << "nothing left to remove is no change";
  EXPECT_NE(Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", "job3", "root", "bogus"), 0);
  // The argument must stay one plain field of the line, so blanks, shell characters, an empty text
  // and %, which cron turns into a newline, are all refused.
  for (const char* hostile :
       {"two words", "a;reboot", "$(id)", "`id`", "x%y", "a|b", "a&b", "q'uote", "", "a\\b"}) {
    EXPECT_NE(Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", hostile, "root", "D-x-1:00"), 0)
        << hostile;
  }
  EXPECT_EQ(
      Edit_Cron_Job(1, 0, "/usr/builtin/sbin/porterd", "Nightly_backup-2.0", "root", "D-x-1:00"),
      0);
}

// Every added line is the five time fields, the rooted program and the job
// argument, nothing between them: also for a Once schedule, whose year
// cron cannot carry.  Removal finds each line by its last two fields.
TEST(Crontab, AddedLinesAreTimeFieldsProgramAndArgument) {
  // Cron puts the day before the month, so O-2031-6-5 becomes "5 6".
  struct Case {
    const char* schedule;
    const char* fields;
  } cases[] = {
      {"O-2031-6-5-2:30", "30 2 5 6 *"},
      {"D-x-1:00", "00 1 * * *"},
      {"W-1,5-2:30", "30 2 * * 1,5"},
      {"M-1,15-3:15", "15 3 1,15 * *"},
  };
  for (const auto& c : cases) {
    // A fresh Sandbox for each case keeps earlier lines out of the exact comparison.
    Sandbox box;
    const std::string crontab = box.Path("/var/spool/cron/crontabs/root");
    ASSERT_EQ(Edit_Cron_Job(1, 0, "/bin/porterd", "job", "root", c.schedule), 0) << c.schedule;
    EXPECT_EQ(Slurp(crontab), std::string(c.fields) + " " + box.Path("/bin/porterd") + " job\n")
        << c.schedule;
    EXPECT_EQ(Edit_Cron_Job(1, 1, "/bin/porterd", "job", "root", c.schedule), 0)
        << c.schedule << ": the line is found";
    EXPECT_EQ(Slurp(crontab), "") << c.schedule;
  }
}

// Whether this system's agent can take a job's schedule, and why not.
TEST(Crontab, CronJobRefusalNamesTheReason) {
  struct Case {
    const char* argument;
    const char* schedule;
    bool refused;
  } cases[] = {
      {"daily", "D-x-1:00", false},       {"daily(1)", "D-x-1:00", true},
      {"two words", "W-1-2:30", true},    {"weekly", "W--02:00", true},
      {"weekly", "W-7,9-02:00", true},    {"monthly", "M-0,32-3:15", true},
      {"once", "O-2031-6-5-2:30", false}, {"bogus", "X-1", true},
  };
  for (const auto& c : cases) {
    const char* reason = Cron_Job_Refusal(c.argument, c.schedule);
    EXPECT_EQ(reason != nullptr, c.refused) << c.argument << " " << c.schedule;
    Sandbox box;
    // The edit runs on the same pair, so a rule changed in one function but not in the other shows
    // up here.
    EXPECT_EQ(Edit_Cron_Job(1, 0, "/bin/porterd", c.argument, "root", c.schedule) == 0, !c.refused)
        << c.argument << " " << c.schedule << ": the refusal and the edit disagree";
  }
}

// A crontab edit waits for the crontab's lock no longer than for any other.
TEST(Crontab, EditCronJobGivesUpWhenTheLockStaysTaken) {
  Sandbox box;
  const std::string crontab = box.Path("/var/spool/cron/crontabs/root");
  Spit(crontab, "");
  ScopedLock held((crontab + ".lock").c_str());
  ASSERT_TRUE(held.ok());
  // The edit gives up after the lock time-out, here shortened to 200 ms.
  ScopedEnv short_wait(kTestLockTimeoutVar, "200");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock is per open file: the child's own open must wait for it.
    _exit(Edit_Cron_Job(1, 0, "/bin/porterd", "job", "root", "D-x-1:00") == 0 ? 0 : 3);
  }
  int status = 0;
  bool done = false;
  for (int waited = 0; waited < 6000 && !done; ++waited) {
    usleep(10 * 1000);
    done = waitpid(child, &status, WNOHANG) == child;
  }
  if (!done) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(done) << "the edit still waited after a minute";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the edit must fail";
  EXPECT_EQ(Slurp(crontab), "");
}
