#include "engine/run_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/run_test_fixture.h"
#include "eventlog/log_database.h"
#include "platform/json.h"
#include "platform/shell_escape.h"
#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace {

TEST(LostFilesLogTextTest, TurnsDryRunNoticesIntoLostFileLines) {
  const std::string heading = std::string(kLostFilesHeading) + "\n";
  struct Case {
    const char* name;
    std::string errors;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing to copy", "", ""},
      {"1.60 summary only",
       "2026/12/20 23:18:47 NOTICE: \nTransferred:   \t  4 B / 4 B, 100%, 0 B/s, ETA -\n", ""},
      {"1.60 two lost files",
       "2026/12/20 23:18:47 NOTICE: b.txt: Skipped copy as --dry-run is set (size 2)\n"
       "2026/12/20 23:18:47 NOTICE: dir/c d.txt: Skipped copy as --dry-run is set (size 2)\n"
       "2026/12/20 23:18:47 NOTICE: old.txt: Skipped delete as --dry-run is set (size 2)\n",
       heading + "2026/12/20 23:18:47 NOTICE: b.txt: Not copying\n" +
           "2026/12/20 23:18:47 NOTICE: dir/c d.txt: Not copying\n"},
      {"1.50 notice loses its tail",
       "2019/11/02 10:00:00 NOTICE: a.bin: Not copying as --dry-run\n",
       heading + "2019/11/02 10:00:00 NOTICE: a.bin: Not copying\n"},
      {"last line without line end", "NOTICE: x: Skipped copy as --dry-run is set (size 1)",
       heading + "NOTICE: x: Not copying\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lost_Files_Log_Text(c.errors), c.expected) << c.name;
  }
}

TEST(RunRowMessageTest, FillsCloudTypeThenTaskName) {
  RunIdentity run{"id", "JDcloud", "Nightly %s 100%", "UPLOAD"};
  EXPECT_EQ(Run_Row_Message(kRowStarted, run), "[JDcloud] Backup job Nightly %s 100% started.");
  EXPECT_EQ(Run_Row_Message(kRowFailedToStart, run),
            "[JDcloud] Nightly %s 100% failed to start backup.");

  // A name longer than any fixed buffer reaches the row whole.
  const std::string long_name(3000, 'n');
  RunIdentity long_run{"id", "Alibaba", long_name, "UPLOAD"};
  EXPECT_EQ(Run_Row_Message(kRowFinished, long_run),
            "[Alibaba] Backup job " + long_name + " finished successfully.");
}

class RecordRunOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = {"0b5c3a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a", "JDcloud", "Docs", "UPLOAD"};
    const T_SFY_TASK_SETTING keys[] = {
        {"task_name", "Docs"}, {"cloud_server_type", "JDcloud"}, {"task_status", "Executing"},
        {"task_pid", "123"},   {"task_monitor_pid", "122"},      {nullptr, nullptr}};
    ASSERT_EQ(SFY_Add_Task(run_.task_id.c_str(), "Docs", keys), 0);
    inputs_.transfer_log = Transfer_Log_Path(run_.task_id);
    inputs_.command_file = box_.Path("/usr/local/tmp/sfy_excute_cmd_1");
    inputs_.lost_list = box_.Path("/usr/local/tmp/sfy_jd_lost_list_1");
  }

  std::string Key(const char* key) { return run_fixture::Task_Key(run_.task_id, key); }
  std::vector<std::string> Rows() { return run_fixture::Rows(run_.task_id); }

  Sandbox box_;
  RunIdentity run_;
  VerdictInputs inputs_;
};

TEST_F(RecordRunOutcomeTest, AbsentOrEmptyLogIsSuccess) {
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Finish");
  EXPECT_EQ(Key("task_pid"), "-1");
  EXPECT_EQ(Key("task_monitor_pid"), "-1");
  EXPECT_EQ(Rows(),
            std::vector<std::string>{"SUCCESS [JDcloud] Backup job Docs finished successfully."});
}

TEST_F(RecordRunOutcomeTest, AnyErrorOutputIsFailureAndStaysInTheLog) {
  Spit(inputs_.transfer_log, "2026/12/20 NOTICE: retrying\n");
  EXPECT_FALSE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Error");
  EXPECT_EQ(Key("task_pid"), "-1");
  EXPECT_EQ(Rows(), std::vector<std::string>{"FAIL [JDcloud] Backup job Docs exception occurred."});
  EXPECT_EQ(Slurp(inputs_.transfer_log), "2026/12/20 NOTICE: retrying\n");
}

TEST_F(RecordRunOutcomeTest, DryRunWithTwoLostFilesFailsWithThreeLogLines) {
  // The command file's first line stands for the transfer; with --dry-run
  // it reports two files as a real run of rclone 1.60 would.
  const std::string fake = box_.Path("/fake dry run");
  Spit(fake,
       "#!/bin/sh\n"
       "[ \"$2\" = --dry-run ] || exit 3\n"
       "echo \"N: $1/a.txt: Skipped copy as --dry-run is set (size 2)\" >&2\n"
       "echo 'N: b.txt: Not copying as --dry-run' >&2\n"
       "echo 'N: c.txt: Skipped delete as --dry-run is set (size 2)' >&2\n");
  chmod(fake.c_str(), 0755);
  Spit(inputs_.command_file, Shell_Word(fake) + " " + Shell_Word("it's $HOME") + " \n");
  EXPECT_FALSE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Slurp(inputs_.transfer_log), std::string(kLostFilesHeading) +
                                             "\nN: it's $HOME/a.txt: Not copying\n"
                                             "N: b.txt: Not copying\n");
  EXPECT_EQ(Key("task_status"), "Error");
  EXPECT_EQ(Rows(), std::vector<std::string>{"FAIL [JDcloud] Backup job Docs exception occurred."});
}

TEST_F(RecordRunOutcomeTest, DryRunThatFindsNothingLeavesAnEmptyLog) {
  Spit(inputs_.command_file, "true \n");
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Slurp(inputs_.transfer_log), "");
  EXPECT_EQ(Key("task_status"), "Finish");
}

TEST_F(RecordRunOutcomeTest, OtherCloudTypesAreNotVerified) {
  run_.cloud_server_type = "BackBlaze";
  Spit(inputs_.command_file, "echo 'x: Skipped copy as --dry-run is set' >&2 \n");
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Finish");
}

}  // namespace
