// Runs against a stand-in rclone (engine/run_test_fixture.h) in a private
// root: each test starts runs in this process and waits for every process
// they leave behind.
#include "engine/backup_run.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/baidu_run.h"
#include "engine/pending_outcome.h"
#include "engine/run_end.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "eventlog/run_history.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Block_160;
using run_fixture::Rows;
using run_fixture::Task_Key;

using Strings = std::vector<std::string>;

// Compares whole elements, so an option counts only when it was passed exactly as written: looking
// for "--transfers=2" does not match "--transfers=20".
bool Contains(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A folder that cannot be opened gives an empty list, so a "nothing left behind" check also holds
// when the folder was never created. The names come in readdir order, which is not sorted: compare
// the result with an empty list or by size only.
Strings Files_In(const std::string& dir) {
  Strings names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// GoogleTest builds a new fixture object for each test, so each one works in a Sandbox of its own.
// Tasks, logs, rows and recorded calls of one test cannot show up in another.
class BackupRunTest : public ::testing::Test {
 protected:
  // Done once, before any test forks a run. The processes of a run are not all children of this
  // process (the run process forks the transfer, and a detached one finishes the end), yet
  // Wait_For_All_Runs has to wait for them too.
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    run_fixture::Install_Scenario_Rclone(box_);
    Spit(box_.Make_Share("/Src") + "/a.txt", "a");
    // A value inherited from the caller's environment would change the bound on parallel
    // transfers, so the variable is cleared before each test and again after it.
    unsetenv("SFY_PHYSICAL_MEMORY_MB");
  }

  // Runs even when a test was left early by a failed ASSERT. box_ is destroyed only after this, so
  // waiting here keeps a run from going on in a sandbox that is being taken down.
  void TearDown() override {
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30)) << "a run was still going at the end";
    unsetenv("SFY_PHYSICAL_MEMORY_MB");
  }

  // Starts without an answer, so nothing is printed and every result has to be read from the
  // report. It returns right after the fork: `started` tells that the run goes on, not how it
  // ends.
  RunStartReport Start(const std::string& id, RunVariant variant = RunVariant::kGeneral) {
    RunStartReport report;
    Start_Backup_Run(id.c_str(), false, variant, false, &report);
    return report;
  }

  // Starts the run and waits for it and everything it started.
  void Run_To_End(const std::string& id, RunVariant variant = RunVariant::kGeneral) {
    RunStartReport report = Start(id, variant);
    // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
    // checks still run and fail after it.
    ASSERT_TRUE(report.started) << report.error_code << " " << report.error_msg;
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));
  }

  std::string Config_Calls() { return Slurp(box_.root() + "/fake-config-calls"); }
  std::string Log_Of(const std::string& id) { return Slurp(Transfer_Log_Path(id)); }
  // Looks at the whole temporary folder of the sandbox, not at the files of one task, so an empty
  // result is expected only once every run has ended.
  Strings Temp_Files() { return Files_In(Rooted(kTmpDir)); }

  Sandbox box_;
};

TEST_F(BackupRunTest, UploadPublishesProgressAndEndsFinishWithNothingLeftBehind) {
  const std::string id = Add_Run_Task();
  run_fixture::Set_Block(box_, "half",
                         Block_160("5 MiB / 10 MiB, 50%, 5 MiB/s, ETA 1s", "0 / 1, 0%", "1.0s",
                                   " *   a.txt: 50% /10Mi, 5Mi/s, 1s"));
  run_fixture::Set_Block(
      box_, "done", Block_160("10 MiB / 10 MiB, 100%, 5 MiB/s, ETA 0s", "1 / 1, 100%", "2.0s"));
  // The 1.6 s pause keeps the 50 % block the latest one long enough for the polling below to find
  // it in the progress record. The run lasts at least 1.8 s, so the checks made "while it runs" do
  // not race with its end.
  run_fixture::Set_Scenario(box_, id, "block half; sleep 1.6; block done; sleep 0.2\n");

  RunStartReport report = Start(id);
  ASSERT_TRUE(report.started);
  // Needs no waiting: the starting process itself marks the task before it forks, so the status is
  // in place when Start returns.
  EXPECT_EQ(Task_Key(id, "task_status"), "Executing");
  // While it runs: the progress record with the block's figures.
  std::string record_text;
  // The text is kept outside the lambda so that a failure shows the last record that was read.
  EXPECT_TRUE(run_fixture::Eventually([&] {
    record_text = Slurp(Progress_Record_Path(id));
    return record_text.find("\"total_percentage\":50") != std::string::npos;
  })) << record_text;
  // The record above already shows output of the transfer, so this check comes after the fork of
  // the transfer process and cannot meet a run that has not got that far.
  EXPECT_NE(Task_Key(id, "task_pid"), "-1");
  EXPECT_TRUE(run_fixture::Remote_Defined(id))
      << "the remote is in rclone.conf while the run goes on";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));

  // From here on everything depends on the wait above. A detached process may still be removing
  // the remote after the run has recorded its end, so a status of "Finish" alone would not mean
  // that the remote is gone.
  EXPECT_EQ(Task_Key(id, "task_status"), "Finish");
  EXPECT_EQ(Task_Key(id, "task_pid"), "-1");
  EXPECT_EQ(Task_Key(id, "task_monitor_pid"), "-1");
  EXPECT_EQ(Task_Key(id, "share_memory_buffer_size"), "559104");
  EXPECT_NE(Task_Key(id, "last_action"), "0");
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id),
            (Strings{"BACKUPING [JDcloud] Backup job " + name + " started.",
                     "SUCCESS [JDcloud] Backup job " + name + " finished successfully."}));

  auto calls = run_fixture::Recorded_Arguments(box_, id);
  ASSERT_EQ(calls.size(), 1u);
  const Strings& args = calls[0];
  ASSERT_GE(args.size(), 5u);
  // The order matters to rclone's command line: program, subcommand, source, destination, then the
  // options. The remote bears the task id as its name, so the target is the id, a colon and the
  // task's destination path.
  EXPECT_EQ(args[0], Rooted(kRclonePath));
  EXPECT_EQ(args[1], "sync");
  EXPECT_EQ(args[2], box_.Path("/volume1/Src"));
  EXPECT_EQ(args[3], id + ":bkt/dst");
  EXPECT_EQ(args[4], "-P");
  EXPECT_TRUE(Contains(args, "--transfers=2"));

  EXPECT_FALSE(run_fixture::Remote_Defined(id));
  EXPECT_EQ(Config_Calls(), "") << "rclone never sees the keys on its command line";
  EXPECT_EQ(Log_Of(id), "");
  EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
  EXPECT_EQ(Temp_Files(), Strings{});
}

TEST_F(BackupRunTest, AnyErrorOutputOfRcloneEndsError) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // The line is only a NOTICE, and echo ends with status 0. Neither the severity nor the exit
  // status can fail this run; the text in the error log has to do it.
  run_fixture::Set_Scenario(box_, id, "echo 'NOTICE: a.txt: retrying after error' >&2\n");
  Run_To_End(id);
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Task_Key(id, "task_pid"), "-1");
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "FAIL [BackBlaze] Backup job " + name + " exception occurred."}));
  EXPECT_EQ(Log_Of(id), "NOTICE: a.txt: retrying after error\n");
  EXPECT_EQ(Temp_Files(), Strings{});
}

// The limit is measured by the elapsed time in rclone's progress block, not by a clock, which lets
// a one-minute limit be tried in seconds. With max_transfer_time 1, "1m0.0s" is 60 seconds and
// passes, while "1m1.0s" is 61 and aborts.
TEST_F(BackupRunTest, TimeLimitAbortsAtSixtyOneSecondsAndStillStartsWaitingTasks) {
  // Nothing in the test starts this task itself. It can reach "Finish" only through the
  // schedule_task_list of the aborted run.
  const std::string follower = Add_Run_Task();
  // Both runs start from this process and so share temporary file names:
  // BackBlaze tasks keep no command file.
  const std::string at60 = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                         {"mission_time_limite_enable", "true"},
                                         {"max_transfer_time", "1"}});
  const std::string at61 = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                         {"mission_time_limite_enable", "true"},
                                         {"max_transfer_time", "1"},
                                         {"schedule_task_list", "[\"" + follower + "\"]"}});
  run_fixture::Set_Block(box_, "b60",
                         Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1m0.0s"));
  run_fixture::Set_Block(box_, "b61",
                         Block_160("2 MiB / 9 MiB, 22%, 1 MiB/s, ETA 7s", "0 / 1, 0%", "1m1.0s"));
  // The pause after the block gives the monitor time to read the 60 second figure while the
  // transfer still lives; "Finish" then means that the figure was accepted, not that it was
  // missed.
  run_fixture::Set_Scenario(box_, at60, "block b60; sleep 1.2\n");
  // exec puts sleep in the place of the shell. As a child of the shell it could outlive the end of
  // the transfer process and keep the final wait busy for its 20 seconds.
  run_fixture::Set_Scenario(box_, at61, "block b61; exec sleep 20\n");
  ASSERT_TRUE(Start(at60).started);
  ASSERT_TRUE(Start(at61).started);
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));

  EXPECT_EQ(Task_Key(at60, "task_status"), "Finish");
  EXPECT_EQ(Task_Key(at61, "task_status"), "Abort");
  EXPECT_EQ(Task_Key(at61, "task_pid"), "-1");
  const std::string name = Task_Key(at61, "task_name");
  EXPECT_EQ(Rows(at61), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                                 "ABORT [BackBlaze] Backup job " + name + " was suspended."}));
  EXPECT_EQ(Task_Key(follower, "task_status"), "Finish") << "the waiting task ran after the abort";
  EXPECT_FALSE(run_fixture::Remote_Defined(at61));
  EXPECT_FALSE(Probe_File(Progress_Record_Path(at61).c_str()));
  EXPECT_EQ(Temp_Files(), Strings{});
}

TEST_F(BackupRunTest, TimeLimitStrikesDuringAnErrorBurst) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                       {"mission_time_limite_enable", "true"},
                                       {"max_transfer_time", "1"}});
  // Every chunk begins with rclone's log lines, as during a burst of errors.
  const std::string burst =
      "2026/12/21 03:40:00 ERROR : f.bin: Failed to copy: 500 Internal Server Error\n";
  // At 59.0 seconds this block is still below the one-minute limit, so the abort has to come from
  // the second block. Both start with log lines, so the figures have to be found behind text that
  // is not progress.
  run_fixture::Set_Block(box_, "e59",
                         burst + burst +
                             Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 3, 0%", "59.0s",
                                       "", "Errors:                 2 (retrying may help)\n"));
  run_fixture::Set_Block(box_, "e61",
                         Slurp(Source_Path("engine/testdata/error-burst-block-160.stdout")));
  run_fixture::Set_Scenario(box_, id, "block e59; sleep 0.3; block e61; exec sleep 20\n");
  Run_To_End(id);
  // The output is full of ERROR lines, yet the verdict is "Abort": the time limit decides here,
  // and the closing row says "suspended" instead of "exception occurred".
  EXPECT_EQ(Task_Key(id, "task_status"), "Abort");
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "ABORT [BackBlaze] Backup job " + name + " was suspended."}));
  EXPECT_FALSE(run_fixture::Remote_Defined(id));
  EXPECT_EQ(Temp_Files(), Strings{});
}

TEST_F(BackupRunTest, ProgressGoesOnAfterAHundredPercentBlock) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // A block of 100 % only means that all files known so far are done. The total can still grow: 9
  // of 9 MiB becomes 9 of 19 MiB in the next block, which is 47 %, and 3 of 3 files becomes 3 of
  // 5.
  run_fixture::Set_Block(box_, "full",
                         Block_160("9 MiB / 9 MiB, 100%, 1 MiB/s, ETA 0s", "3 / 3, 100%", "2.0s"));
  run_fixture::Set_Block(box_, "more",
                         Block_160("9 MiB / 19 MiB, 47%, 1 MiB/s, ETA 10s", "3 / 5, 60%", "3.0s"));
  // The error comes last, well after the 100 % block. A monitor that took that block for the end
  // of the transfer would miss both the 47 % record and this error, and would report a success.
  run_fixture::Set_Scenario(box_, id,
                            "block full; sleep 1.6; block more; sleep 1.6\n"
                            "echo 'ERROR : big.bin: Failed to copy' >&2\n");
  ASSERT_TRUE(Start(id).started);
  EXPECT_TRUE(run_fixture::Eventually([&] {
    return Slurp(Progress_Record_Path(id)).find("\"total_percentage\":47") != std::string::npos;
  })) << "no record after the 100 % block";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Log_Of(id), "ERROR : big.bin: Failed to copy\n");
}

TEST_F(BackupRunTest, TransferKilledBySignalIsAFailure) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // $$ is the process id of the shell itself, so the transfer ends without an exit status and
  // without a word in its log. The reason found in the log afterwards has to be written by the
  // run, not by rclone.
  run_fixture::Set_Scenario(box_, id, "kill -9 $$\n");
  Run_To_End(id);
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_NE(Log_Of(id).find("signal 9"), std::string::npos) << Log_Of(id);
}

TEST_F(BackupRunTest, RcloneThatCannotBeStartedIsAFailure) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // Without the execute bit the exec fails with EACCES, whose text is "Permission denied". That
  // happens in the transfer process, after the fork, so the start itself still reports success and
  // Run_To_End passes its first check.
  chmod(Rooted(kRclonePath).c_str(), 0644);
  Run_To_End(id);
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Log_Of(id), "rclone cannot be started: Permission denied\n");
  const std::string name = Task_Key(id, "task_name");
  // Three rows, where a start that fails before the fork leaves two: the run process was already
  // going, so its verdict adds the "exception occurred" row to the one about the failed start.
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "FAIL [BackBlaze] " + name + " failed to start backup.",
                               "FAIL [BackBlaze] Backup job " + name + " exception occurred."}));
}

TEST_F(BackupRunTest, JdCloudDryRunWithTwoLostFilesEndsError) {
  const std::string id = Add_Run_Task();
  Spit(box_.root() + "/dryrun-" + id,
       "echo '2026/12/20 23:18:47 NOTICE: b.txt: Skipped copy as --dry-run is set (size 2)' >&2\n"
       "echo '2026/12/20 23:18:47 NOTICE: c.txt: Skipped copy as --dry-run is set (size 2)' >&2\n");
  Run_To_End(id);
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  // The notices are not passed on word for word. Time and file name stay, while "Skipped copy as
  // --dry-run is set (size 2)" becomes "Not copying", and a heading goes before them.
  EXPECT_EQ(Log_Of(id), std::string(kLostFilesHeading) +
                            "\n2026/12/20 23:18:47 NOTICE: b.txt: Not copying\n"
                            "2026/12/20 23:18:47 NOTICE: c.txt: Not copying\n");
  EXPECT_EQ(Temp_Files(), Strings{}) << "command file and lost list removed";
}

TEST_F(BackupRunTest, ParallelTransferBoundFollowsTheMemorySize) {
  struct Case {
    const char* memory;
    const char* transfers;
    bool accepted;
  };
  // Both sides of each border are tried: 2047 MB allows 4 transfers and refuses 5, 2048 MB allows
  // 16 and refuses 17. Zero is refused whatever the memory size.
  const Case cases[] = {{"2047", "4", true},
                        {"2047", "5", false},
                        {"2048", "16", true},
                        {"2048", "17", false},
                        {"2048", "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.memory) + " MB, " + c.transfers + " transfers");
    // Must be set before Start, since the bound is checked in this process, before the fork.
    setenv("SFY_PHYSICAL_MEMORY_MB", c.memory, 1);
    // A task of its own for each case, so that the rows compared below hold one start only.
    const std::string id = Add_Run_Task({{"simultaneous_transfer_quantity", c.transfers}});
    RunStartReport report = Start(id);
    EXPECT_EQ(report.started, c.accepted);
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));
    const std::string name = Task_Key(id, "task_name");
    if (c.accepted) {
      EXPECT_EQ(Task_Key(id, "task_status"), "Finish");
    } else {
      // 5302 stands with the name of the offending setting as its message, which tells the user
      // which field to correct.
      EXPECT_EQ(report.error_code, 5302);
      EXPECT_EQ(report.error_msg, "simultaneous_transfer_quantity");
      EXPECT_EQ(Task_Key(id, "task_status"), "Error") << "a failed start leaves no task Executing";
      EXPECT_EQ(Rows(id), (Strings{"BACKUPING [JDcloud] Backup job " + name + " started.",
                                   "FAIL [JDcloud] " + name + " failed to start backup."}));
    }
    EXPECT_EQ(Temp_Files(), Strings{});
  }
}

TEST_F(BackupRunTest, StartsThatFailBeforeTheFork) {
  // status_after shows how far a start got. A start that fails after the task was marked
  // "Executing" leaves "Error" and a log line. One that fails earlier leaves the task as it was,
  // here "Stand_by", and writes no log.
  struct Case {
    const char* name;
    std::string id;
    int code;
    std::string message;
    std::string status_after;
    // The error log of a task left "Error" says why ("": no log).
    std::string log;
  };
  const std::string amazon = Add_Run_Task({{"cloud_server_type", "Amazon_S3"}});
  const std::string bad_flag = Add_Run_Task({{"bandwidth_limite_enable", "yes"}});
  const std::string no_access_key = Add_Run_Task({{"access_key", "not sealed"}});
  const std::string baidu_only = Add_Run_Task();
  const Case cases[] = {
      {"cloud type without a remote", amazon, 5302, "cloud_server_type", "Error",
       "The run could not start: cloud_server_type.\n"},
      {"unsealable access key", no_access_key, 5302, "access_key", "Error",
       "The run could not start: access_key.\n"},
      {"record whose backup view fails", bad_flag, 5052, "Configure file error.Task info is NULL.",
       "Stand_by", ""},
      {"no such task", run_fixture::New_Task_Id(), 5052, "Configure file error.Task list is NULL.",
       "<no task>", ""},
      {"not a task id", "../../x", 5052, "Configure file error.Task list is NULL.", "<no task>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunStartReport report = Start(c.id);
    EXPECT_FALSE(report.started);
    EXPECT_EQ(report.error_code, c.code);
    EXPECT_EQ(report.error_msg, c.message);
    EXPECT_EQ(Task_Key(c.id, "task_status"), c.status_after);
    // Log_Of builds a file path from the id, so it is asked only for ids of the valid form;
    // "../../x" is left out of it.
    if (Is_Valid_Task_Id(c.id.c_str())) {
      EXPECT_EQ(Log_Of(c.id), c.log);
    }
  }
  // A task of another type started through the Baidu Cloud variant ends
  // "Error" with its reason in the log, and no row stands alone.
  EXPECT_FALSE(Start(baidu_only, RunVariant::kBaiduCloud).started);
  EXPECT_EQ(Task_Key(baidu_only, "task_status"), "Error");
  EXPECT_EQ(Log_Of(baidu_only), "The run could not start: cloud_server_type.\n");
  EXPECT_TRUE(Rows(baidu_only).empty());
  // The start of this task fails only after its "started" row was written, so a failure row has to
  // close it. The start through the other variant above fails before that row and therefore leaves
  // none at all.
  const std::string name = Task_Key(amazon, "task_name");
  EXPECT_EQ(Rows(amazon), (Strings{"BACKUPING [Amazon_S3] Backup job " + name + " started.",
                                   "FAIL [Amazon_S3] " + name + " failed to start backup."}));
  EXPECT_EQ(Temp_Files(), Strings{});
}

// A request gets one answer even when the task cannot be marked "Executing":
// with no file growing past one byte, the record cannot be rewritten.
TEST_F(BackupRunTest, StatusChangeThatFailsStillAnswersTheRequest) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The file size limit and the redirected output would spoil the rest of the test program, so
  // both are set in a child process. The parent reads the answer through the pipe as a web server
  // would.
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with EFBIG instead, and the start can see the error and answer it.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit one_byte = {1, 1};
    // The limit holds for regular files, not for pipes, so the task record cannot be rewritten
    // while the answer still gets through to the parent.
    setrlimit(RLIMIT_FSIZE, &one_byte);
    Backup_Task(id.c_str(), false);
    // _exit does not flush stdio, so an answer still in the buffer would be lost without this.
    // _exit is used all the same, to keep the copied test program from running its exit handlers a
    // second time.
    std::fflush(nullptr);
    _exit(0);
  }
  // The parent has to give up its own copy of the write end: as long as one is open, read never
  // reports the end of the data and the loop below would not finish.
  close(out[1]);
  std::string answer;
  char buffer[512];
  while (true) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  // Compared in full, so a second answer or any other output would fail the check as well. The
  // short form carries no error_msg.
  EXPECT_EQ(answer, "{ \"success\": false, \"error_code\": 5052 }\n");
  EXPECT_EQ(Task_Key(id, "task_status"), "Stand_by");
  EXPECT_TRUE(Rows(id).empty());
  EXPECT_EQ(Config_Calls(), "");
}

// The start leaves a request's answer in its report, and the adapter prints
// exactly that; only a started run's success is printed before the fork.
TEST_F(BackupRunTest, ReportCarriesTheAnswerThatTheRequestPrints) {
  const std::string amazon = Add_Run_Task({{"cloud_server_type", "Amazon_S3"}});
  const std::string running = Add_Run_Task({{"task_status", "Executing"}, {"task_pid", "77"}});
  // Stays in scope to the end of the test, so each start of `running` meets a run that counts as
  // alive.
  run_fixture::LiveRunStandIn live(running);
  ASSERT_TRUE(live.held());
  const std::string missing = run_fixture::New_Task_Id();
  struct Row {
    const char* what;
    std::string id;
    StartAnswer answer;
    std::string printed;
  };
  // Note the last row: a task that is already running is answered like a success, with its id as
  // msg, although `started` stays false.
  const Row rows[] = {
      {"no such task", missing, StartAnswer::kError,
       "{ \"success\": false, \"error_code\": 5052, \"error_msg\": \"Configure file error.Task "
       "list is NULL.\" }\n"},
      {"cloud type without a remote", amazon, StartAnswer::kError,
       "{ \"success\": false, \"error_code\": 5302, \"error_msg\": \"cloud_server_type\" }\n"},
      {"already running", running, StartAnswer::kSuccess,
       "{ \"success\": true, \"msg\": \"" + running + "\" }\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Output is captured twice for each row, first around the start and then around the printing,
    // to tell which of the two wrote the answer.
    testing::internal::CaptureStdout();
    RunStartReport report;
    Start_Backup_Run(row.id.c_str(), false, RunVariant::kGeneral, true, &report);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "nothing printed by the start";
    EXPECT_FALSE(report.started);
    EXPECT_EQ(row.answer, report.answer);
    testing::internal::CaptureStdout();
    Print_Start_Answer(row.id.c_str(), report);
    EXPECT_EQ(row.printed, testing::internal::GetCapturedStdout());
  }
  // None of the starts above ends in the short form, so this report is filled by hand. The task id
  // passed along does not appear in the output.
  RunStartReport short_form;
  short_form.error_code = 5052;
  short_form.answer = StartAnswer::kErrorCode;
  testing::internal::CaptureStdout();
  Print_Start_Answer(amazon.c_str(), short_form);
  EXPECT_EQ("{ \"success\": false, \"error_code\": 5052 }\n",
            testing::internal::GetCapturedStdout());

  const std::string id = Add_Run_Task();
  // The same task is started twice, so the wait at the end of each round is needed: otherwise the
  // second start would find the first run still going and start nothing.
  for (const bool scheduled : {false, true}) {
    SCOPED_TRACE(scheduled ? "scheduled start" : "request start");
    testing::internal::CaptureStdout();
    RunStartReport report;
    Start_Backup_Run(id.c_str(), scheduled, RunVariant::kGeneral, true, &report);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(report.started) << report.error_code << " " << report.error_msg;
    // Only a request gets the success envelope. A scheduled start prints nothing even with
    // `answer` set, since nobody reads its output.
    EXPECT_EQ(scheduled ? "" : "{ \"success\": true, \"msg\": \"" + id + "\" }\n", printed);
    EXPECT_EQ(StartAnswer::kNone, report.answer) << "nothing is left to print";
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));
  }
}

TEST_F(BackupRunTest, MissingLocalPathEndsErrorWithOneLogLine) {
  struct Case {
    const char* mode;
    const char* source;
    const char* destination;
    const char* line;
  };
  // Which side is local depends on the mode: the source of an upload, the destination of a
  // download. No share "/Gone" exists in the sandbox, so each case misses just its local side.
  const Case cases[] = {
      {"NAStoCloud", "[\"/Gone\"]", "bkt/dst", "Source path is losed.\n"},
      {"CloudtoNAS", "[\"bkt/dst\"]", "/Gone/restore", "Destination path is losed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                         {"backup_mode", c.mode},
                                         {"source_folder_path", c.source},
                                         {"destination_path", c.destination}});
    // The start succeeds here, because the paths are looked at by the run process. The failure
    // therefore shows in the log and the rows, not in the report.
    Run_To_End(id);
    EXPECT_EQ(Task_Key(id, "task_status"), "Error");
    EXPECT_EQ(Log_Of(id), c.line);
    const std::string name = Task_Key(id, "task_name");
    EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                                 "FAIL [BackBlaze] " + name + " failed to start backup.",
                                 "FAIL [BackBlaze] Backup job " + name + " exception occurred."}));
    EXPECT_TRUE(run_fixture::Recorded_Arguments(box_, id).empty()) << "rclone was not started";
  }
}

TEST_F(BackupRunTest, SecondStartWhileExecutingStartsNothing) {
  const std::string id = Add_Run_Task({{"task_status", "Executing"}, {"task_pid", "77"}});
  run_fixture::LiveRunStandIn live(id);
  ASSERT_TRUE(live.held());
  // Written before the second start on purpose: a start clears the previous log of its task, and
  // it may do so only once it knows that no run is still writing to it.
  Spit(Transfer_Log_Path(id), "ERROR : written by the run that goes on\n");
  RunStartReport report = Start(id);
  EXPECT_EQ(Log_Of(id), "ERROR : written by the run that goes on\n")
      << "the running run's log stays";
  EXPECT_FALSE(report.started);
  EXPECT_TRUE(report.already_running);
  EXPECT_EQ(Task_Key(id, "task_status"), "Executing");
  EXPECT_EQ(Task_Key(id, "task_pid"), "77");
  EXPECT_TRUE(Rows(id).empty());
  EXPECT_EQ(Config_Calls(), "");
}

TEST_F(BackupRunTest, PreviousTransferLogIsGoneEvenWhenTheStartFails) {
  const std::string id = Add_Run_Task({{"simultaneous_transfer_quantity", "0"}});
  Spit(Transfer_Log_Path(id), "old failure\n");
  // Zero transfers is refused before the fork, so no transfer process exists that could have
  // replaced the old log.
  EXPECT_FALSE(Start(id).started);
  // Only the new start's own reason is left in it.
  EXPECT_EQ(Log_Of(id), "The run could not start: simultaneous_transfer_quantity.\n");
}

TEST_F(BackupRunTest, WaitingTasksStartAfterAFailureAndRunningOnesAreLeftAlone) {
  const std::string first = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  const std::string second = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  const std::string running = Add_Run_Task({{"task_status", "Executing"}});
  run_fixture::LiveRunStandIn live(running);
  // The running task stands between the two others, so `second` is reached only if skipping a
  // running task does not end the walk through the list.
  const std::string awaited = Add_Run_Task(
      {{"cloud_server_type", "BackBlaze"},
       {"schedule_task_list", "[\"" + first + "\",\"" + running + "\",\"" + second + "\"]"}});
  run_fixture::Set_Scenario(box_, awaited, "echo 'ERROR : failed' >&2\n");
  Run_To_End(awaited);
  EXPECT_EQ(Task_Key(awaited, "task_status"), "Error");
  EXPECT_EQ(Task_Key(first, "task_status"), "Finish");
  EXPECT_EQ(Task_Key(second, "task_status"), "Finish");
  EXPECT_EQ(Task_Key(running, "task_status"), "Executing");
  EXPECT_TRUE(run_fixture::Recorded_Arguments(box_, running).empty());
  // One start row and one end row: the waiting task was run once, not twice.
  EXPECT_EQ(Rows(first).size(), 2u);
}

TEST_F(BackupRunTest, SfyAdminRunStartsTheTaskAndReturns) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // Keeps the run alive for a second, so that "Executing" can still be read after sfy-admin has
  // returned.
  run_fixture::Set_Scenario(box_, id, "sleep 1\n");
  ProgramResult started = Run_Program({Program_Path("sfy-admin"), "run", id}, box_.Env(), "", 10);
  EXPECT_EQ(started.exit_status, 0) << started.err;
  EXPECT_EQ(started.out, "");
  EXPECT_EQ(Task_Key(id, "task_status"), "Executing") << "returned while the run goes on";
  // The program that started the run has already exited, so the run is not a child of this
  // process, and the wait has to reach it all the same.
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(30));
  EXPECT_EQ(Task_Key(id, "task_status"), "Finish");

  ProgramResult missing = Run_Program(
      {Program_Path("sfy-admin"), "run", run_fixture::New_Task_Id()}, box_.Env(), "", 10);
  EXPECT_NE(missing.exit_status, 0);
  // Counts line ends: exactly one means a single, complete line of error text.
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

TEST_F(BackupRunTest, BaiduVariantRunsOnlyTheFirstFolderWithFastList) {
  // Its type is chosen to tell the two procedures apart: the general run would end this task
  // "Finish", while the variant refuses it and leaves "Error".
  const std::string other = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  box_.Make_Share("/Second");
  // Two source folders and folder sync switched off, both against what the variant does. It still
  // makes a single call for the first folder, and the "false" has no effect.
  const std::string id = Add_Run_Task({{"cloud_server_type", "Baidu_Cloud"},
                                       {"Baidu_cloud_server", "http://127.0.0.1:9"},
                                       {"Baidu_cloud_storage_category", "COLD"},
                                       {"folder_sync_enable", "false"},
                                       {"source_folder_path", "[\"/Src\",\"/Second\"]"},
                                       {"schedule_task_list", "[\"" + other + "\"]"}});
  Run_To_End(id, RunVariant::kBaiduCloud);
  EXPECT_EQ(Task_Key(id, "task_status"), "Finish");
  auto calls = run_fixture::Recorded_Arguments(box_, id);
  ASSERT_EQ(calls.size(), 1u);
  const Strings& args = calls[0];
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(args[1], "sync");
  // The option stands right after the subcommand, so source and destination are one place further
  // back than in the general run.
  EXPECT_EQ(args[2], "--fast-list");
  EXPECT_EQ(args[3], box_.Path("/volume1/Src"));
  EXPECT_EQ(args[4], id + ":bkt/dst");
  EXPECT_FALSE(Contains(args, "--filter-from"));
  EXPECT_TRUE(Contains(args, "--s3-upload-cutoff"));
  EXPECT_EQ(Temp_Files(), Strings{});
  // The follow-up went through the variant, which runs Baidu Cloud tasks only.
  EXPECT_EQ(Task_Key(other, "task_status"), "Error");
  EXPECT_TRUE(run_fixture::Recorded_Arguments(box_, other).empty());
}

TEST_F(BackupRunTest, BaiduVariantRefusesOtherCloudTypesSilently) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  testing::internal::CaptureStdout();
  Backup_Task_For_Baidu_Cloud(id.c_str(), false);
  // The refused request gets no answer, not even an error; the status of the task is what tells of
  // it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Task_Key(id, "task_status"), "Error") << "not left Executing";
  EXPECT_TRUE(Rows(id).empty());
  EXPECT_EQ(Config_Calls(), "");
}

// Needs no sandbox and no fixture: it only builds the argument list and starts no process.
TEST(BaiduTransferArgumentsTest, DownloadGetsNoServiceOptions) {
  TransferSettings settings;
  settings.task_id = "0b5c3a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
  settings.cloud_server_type = "Baidu_Cloud";
  settings.upload = false;
  settings.source_folder_path = {"bkt/a", "bkt/b"};
  settings.destination_path = "/Restore";
  settings.simultaneous_transfer_quantity = 2;
  // A storage class is set on purpose, so that the missing "--s3-storage-class" below is due to
  // the direction of the transfer and not to an empty setting.
  settings.baidu_cloud_storage_category = "STANDARD";
  TransferFiles files = Transfer_File_Names(1);
  Strings args = Baidu_Transfer_Arguments(settings, "/real/Restore", files);
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(args[2], "--fast-list");
  // Only the first of the two cloud folders is used, as for uploads. The local side is the
  // resolved path handed to the function, not the share path in destination_path.
  EXPECT_EQ(args[3], settings.task_id + ":bkt/a");
  EXPECT_EQ(args[4], "/real/Restore");
  EXPECT_FALSE(Contains(args, "--s3-upload-cutoff"));
  EXPECT_FALSE(Contains(args, "--s3-storage-class"));
  EXPECT_FALSE(Contains(args, "--filter-from"));
}

// A start whose remote cannot be defined in time (rclone.conf's lock held
// elsewhere) still ends its start row with the failure row, and the error
// log says why.
TEST_F(BackupRunTest, AStartThatCannotTakeTheConfigurationLockEndsWithItsRow) {
  // Shortens the wait for locks, so that the start gives up soon while this test holds the lock
  // for the whole attempt.
  setenv(kTestLockTimeoutVar, "100", 1);
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // The root is fresh, so the folder of the lock file may not exist yet, and the lock could not be
  // taken without it.
  ASSERT_EQ(Ensure_Parent_Dir(Rooted(kLockRcloneConf)), 0);
  {
    // Held only within this block. It is let go before the checks that follow, which read the
    // task's records again.
    ScopedLock held(Rooted(kLockRcloneConf).c_str(), 1000);
    ASSERT_TRUE(held.ok());
    RunStartReport report = Start(id);
    EXPECT_FALSE(report.started);
    EXPECT_EQ(report.error_code, 5052);
    EXPECT_EQ(report.error_msg, "Lock rclone.conf file error.");
  }
  unsetenv(kTestLockTimeoutVar);
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "FAIL [BackBlaze] " + name + " failed to start backup."}));
  EXPECT_EQ(Log_Of(id), "The run could not start: Lock rclone.conf file error.\n");
  // The run that never started is in the history too, as a failure.
  std::vector<RunRecord> records;
  int64_t total = 0;
  ASSERT_EQ(Read_Run_Records(id, 0, 10, &records, &total), 0);
  ASSERT_EQ(total, 1);
  EXPECT_EQ(records[0].outcome, kRunOutcomeError);
  EXPECT_LE(records[0].start_time, records[0].end_time);
  EXPECT_FALSE(records[0].cause_text.empty());
  // The outcome row was written at once, so nothing may be left waiting for a later scheduler
  // pass.
  EXPECT_EQ(Files_In(Pending_Outcome_Folder()), Strings{});
  EXPECT_EQ(Temp_Files(), Strings{});
}

// A transfer or a verification succeeds only when its process exited 0 and
// the log says nothing wrong; the log then says why it did not.
TEST_F(BackupRunTest, TheOutcomeFollowsTheExitStatusOfTransferAndVerification) {
  // The run adds a line of its own only when the log would otherwise not explain the failure: exit
  // 1 with an empty log gets "rclone ended with exit status 1.", while exit 3 with an ERROR line
  // keeps just that line. A failed verification counts as a failure even after a transfer that
  // went well.
  struct Case {
    const char* name;
    const char* type;
    const char* scenario;  // the transfer
    const char* dry_run;   // the JD Cloud verification (nullptr: none)
    bool log_is_a_folder;  // the transfer log cannot be written
    const char* status;
    const char* log;  // the error log ("*": not looked at)
  } cases[] = {
      {"exit 0, empty log", "BackBlaze", "exit 0\n", nullptr, false, "Finish", ""},
      {"exit 1 with an empty log (the disk was full)", "BackBlaze", "exit 1\n", nullptr, false,
       "Error", "rclone ended with exit status 1.\n"},
      {"exit 3 with its own errors", "BackBlaze", "echo 'ERROR : x: Failed' >&2; exit 3\n", nullptr,
       false, "Error", "ERROR : x: Failed\n"},
      {"the log cannot be written", "BackBlaze", "exit 0\n", nullptr, true, "Error", "*"},
      {"verification killed by a signal", "JDcloud", "exit 0\n", "kill -9 $$\n", false, "Error",
       "The verification of the transfer was ended by signal 9: the files were not verified.\n"},
      {"verification that fails", "JDcloud", "exit 0\n", "exit 2\n", false, "Error",
       "The verification of the transfer ended with exit status 2: the files were not "
       "verified.\n"},
      {"verification that finds nothing", "JDcloud", "exit 0\n", "exit 0\n", false, "Finish", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = Add_Run_Task({{"cloud_server_type", c.type}});
    run_fixture::Set_Scenario(box_, id, c.scenario);
    if (c.dry_run != nullptr) Spit(box_.root() + "/dryrun-" + id, c.dry_run);
    if (c.log_is_a_folder) {
      // A folder in the place of the log cannot be opened for writing, whatever the user's rights.
      // The scenario exits 0, so only the unwritable log can turn this run into an "Error".
      std::filesystem::create_directories(Transfer_Log_Path(id));
    }
    Run_To_End(id);
    EXPECT_EQ(Task_Key(id, "task_status"), c.status);
    if (std::string(c.log) != "*") {
      EXPECT_EQ(Log_Of(id), c.log);
    }
    const std::string name = Task_Key(id, "task_name");
    const std::string end =
        std::string(c.status) == "Finish"
            ? "SUCCESS [" + std::string(c.type) + "] Backup job " + name + " finished successfully."
            : "FAIL [" + std::string(c.type) + "] Backup job " + name + " exception occurred.";
    EXPECT_EQ(
        Rows(id),
        (Strings{"BACKUPING [" + std::string(c.type) + "] Backup job " + name + " started.", end}));
    if (c.log_is_a_folder) std::filesystem::remove_all(Transfer_Log_Path(id));
  }
  EXPECT_EQ(Files_In(Pending_Outcome_Folder()), Strings{}) << "every reserve went";
}

// An outcome row that cannot be written when the run ends is kept and
// written by the next scheduler pass, with the time of the run's end.
TEST_F(BackupRunTest, AnOutcomeRowThatCannotBeWrittenIsWrittenByTheNextPass) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  const std::string db = Rooted(kEventDatabasePath);
  // The transfer makes the event database unusable: the outcome row fails.
  run_fixture::Set_Scenario(box_, id,
                            "mv '" + db + "' '" + db + ".away'; mkdir '" + db + "'; exit 1\n");
  Run_To_End(id);
  // The status is kept in the task's record, not in the event database, so it is right even while
  // the row is still missing.
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  ASSERT_EQ(Files_In(Pending_Outcome_Folder()).size(), 1u);

  // Still unusable: the record stays.
  ASSERT_EQ(Run_Program({Program_Path("porterd")}, box_.Env(), "", 30).exit_status, 0);
  ASSERT_EQ(Files_In(Pending_Outcome_Folder()).size(), 1u);

  // remove deletes a folder only when it is empty, which the one made by the scenario is. The
  // original database, with the start row in it, then goes back to its place.
  std::filesystem::remove(db);
  std::filesystem::rename(db + ".away", db);
  ASSERT_EQ(Run_Program({Program_Path("porterd")}, box_.Env(), "", 30).exit_status, 0);
  const std::string name = Task_Key(id, "task_name");
  // The end row appears once, although two passes tried to write it, and the file that kept it is
  // gone.
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "FAIL [BackBlaze] Backup job " + name + " exception occurred."}));
  EXPECT_EQ(Files_In(Pending_Outcome_Folder()), Strings{});
  EXPECT_EQ(Log_Of(id), "rclone ended with exit status 1.\n");
}

// The stamps of a run's rows, oldest first.
std::vector<int64_t> Row_Stamps(const std::string& id) {
  std::vector<int64_t> stamps;
  ScopedSqlite db;
  // An error gives an empty or short list instead of a failure here; the caller's check for
  // exactly two stamps catches it.
  if (SFY_Sql_Open_Datebase(db.out()) != 0) return stamps;
  ScopedSqliteStmt stmt;
  // Sorted by rowid, the order in which the rows were inserted. Sorting by the stamp would put a
  // wrongly stamped end row first and hide the very thing that is looked for.
  const char* sql =
      "SELECT timestamp_of_log FROM sky_ferry_sql_database WHERE task_id = ? ORDER BY rowid;";
  if (sqlite3_prepare_v2(db.get(), sql, -1, stmt.out(), nullptr) != SQLITE_OK) return stamps;
  sqlite3_bind_text(stmt.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(stmt.get()) == SQLITE_ROW)
    stamps.push_back(sqlite3_column_int64(stmt.get(), 0));
  return stamps;
}

// The clock is set back an hour while the transfer runs: the end row is
// still stamped no earlier than the start row.
TEST_F(BackupRunTest, AnEndRowIsNeverStampedBeforeItsStart) {
  const std::string shift = box_.root() + "/clock-shift";
  Spit(shift, "0\n");
  // The shift is read from a file because the scenario runs in another process: it can rewrite the
  // file during the run, but it could not change the environment of the monitor.
  setenv(kTestClockShiftFileVar, shift.c_str(), 1);
  struct Case {
    const char* name;
    const char* scenario;
  } cases[] = {
      {"success", "echo -3600 > '%s'; exit 0\n"},
      {"failure", "echo -3600 > '%s'; echo 'ERROR : x' >&2; exit 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left -3600 in the file, so the shift goes back to 0 before the next start
    // row is stamped.
    Spit(shift, "0\n");
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    std::string scenario = c.scenario;
    scenario.replace(scenario.find("%s"), 2, shift);
    run_fixture::Set_Scenario(box_, id, scenario);
    Run_To_End(id);
    const std::vector<int64_t> stamps = Row_Stamps(id);
    ASSERT_EQ(stamps.size(), 2u);
    // Taken straight from the shifted clock, the end stamp would lie about 3600 seconds before the
    // start. Equal stamps are fine.
    EXPECT_GE(stamps[1], stamps[0]) << "the end row is stamped before the start row";
  }
  unsetenv(kTestClockShiftFileVar);
}

}  // namespace
