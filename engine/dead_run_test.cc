// The end of a dead run: the run's identity read from its task view, and
// faults injected into real runs (a stand-in rclone, real processes): kill -9
// of the starting request, of the monitor, of the transfer and of both at
// several moments, and scheduler passes racing over a dead run.  Afterwards
// no task is "Executing" without a live run, a new start runs, and nothing
// of the killed run is left: no key in rclone.conf, no rule file, no
// unreadable record.
#include "engine/dead_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/backup_run.h"
#include "engine/run_lock.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "eventlog/run_history.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "store/task_store.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Rows;
using run_fixture::Task_Key;
using Strings = std::vector<std::string>;

pid_t Pid_Key(const std::string& id, const char* key) {
  return static_cast<pid_t>(Parse_Leading_Int(Task_Key(id, key).c_str()));
}

class RunFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    run_fixture::Install_Scenario_Rclone(box_);
    Spit(box_.Make_Share("/Src") + "/a.txt", "a");
    run_fixture::Set_Block(
        box_, "b",
        run_fixture::Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s"));
    run_fixture::Set_Block(
        box_, "done",
        run_fixture::Block_160("9 MiB / 9 MiB, 100%, 1 MiB/s, ETA 0s", "1 / 1, 100%", "2.0s"));
  }

  void TearDown() override {
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30)) << "a run was still going at the end";
  }

  // A new start of the task runs to "Finish", and nothing of any run is left.
  void Expect_New_Run_And_Nothing_Left(const std::string& id, size_t runs_before) {
    run_fixture::Set_Scenario(box_, id, "block done\n");
    RunStartReport report;
    Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
    EXPECT_TRUE(report.started) << report.error_code << " " << report.error_msg;
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
    EXPECT_EQ(run_fixture::Recorded_Arguments(box_, id).size(), runs_before + 1)
        << "a real new transfer ran";
    Expect_Nothing_Left(id);
  }

  void Expect_Nothing_Left(const std::string& id) {
    EXPECT_EQ(Slurp(Rooted(kRcloneConfPath)).find("SECRET"), std::string::npos)
        << "a key left in rclone.conf";
    EXPECT_FALSE(run_fixture::Remote_Defined(id));
    EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
    const std::string tmp = Rooted(kTmpDir);
    if (std::filesystem::exists(tmp)) {
      for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        ADD_FAILURE() << "left behind: " << entry.path();
      }
    }
    for (const std::string& task : SFY_Get_All_Task_ID_In_Vector()) {
      EXPECT_EQ(SFY_Get_Task_Info(task.c_str(), nullptr), 0) << task << " does not parse";
    }
    for (const auto& entry : std::filesystem::directory_iterator(Task_Folder_Path())) {
      EXPECT_TRUE(Is_Task_Configure_File_Name(entry.path().filename().c_str())) << entry.path();
    }
  }

  // Every task is either not "Executing" or has a live run.
  static void Expect_No_Stuck_Task() {
    for (const std::string& task : SFY_Get_All_Task_ID_In_Vector()) {
      if (Task_Key(task, "task_status") != kStatusExecuting) continue;
      RunLock lock(task);
      EXPECT_FALSE(lock.Try()) << task << " is \"Executing\" without a run";
    }
  }

  enum class Moment { kBeforeFirstBlock, kMidRun, kFinalWait };
  enum class Target { kMonitor, kTransfer, kBoth };

  void Kill_During_Run(Target target) {
    struct Row {
      const char* what;
      Moment moment;
      const char* scenario;
    };
    const Row rows[] = {
        {"before the first block", Moment::kBeforeFirstBlock, "exec sleep 30\n"},
        {"mid-run", Moment::kMidRun, "block b; exec sleep 30\n"},
        // rclone has closed its output but not yet ended: the monitor waits for it.
        {"during the final wait", Moment::kFinalWait, "block b; exec 1>&-; exec sleep 30\n"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
      run_fixture::Set_Scenario(box_, id, row.scenario);
      RunStartReport report;
      Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
      ASSERT_TRUE(report.started);
      ASSERT_TRUE(run_fixture::Eventually([&] {
        return Pid_Key(id, "task_pid") > 0 && run_fixture::Recorded_Arguments(box_, id).size() == 1;
      }));
      if (row.moment != Moment::kBeforeFirstBlock) {
        ASSERT_TRUE(
            run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }));
      }
      if (row.moment == Moment::kFinalWait) usleep(200 * 1000);
      EXPECT_TRUE(run_fixture::Remote_Defined(id));
      const pid_t transfer = Pid_Key(id, "task_pid");
      const pid_t monitor = Pid_Key(id, "task_monitor_pid");
      ASSERT_GT(monitor, 0);
      if (target != Target::kTransfer) kill(monitor, SIGKILL);
      if (target != Target::kMonitor) kill(transfer, SIGKILL);
      if (target == Target::kTransfer) {
        // The monitor lives and ends the run itself.
        ASSERT_TRUE(run_fixture::Eventually(
            [&] { return Task_Key(id, "task_status") != kStatusExecuting; }));
      } else {
        // Nobody is left to end the run: the next look (a progress or list
        // request, a scheduler pass, a start) does, and stops a transfer
        // that outlived its monitor.
        ASSERT_TRUE(run_fixture::Eventually([&] {
          RunLock lock(id);
          return lock.Try();
        })) << "the run lock died with the monitor";
        EXPECT_EQ(Recover_Dead_Run(id), RunCheck::kRecovered);
        if (target == Target::kMonitor) {
          // It was adopted by this test process, which reaps it.
          EXPECT_TRUE(run_fixture::Eventually([&] {
            return waitpid(transfer, nullptr, WNOHANG) == transfer;
          })) << "the transfer that outlived its monitor was stopped";
        }
      }
      Expect_No_Stuck_Task();
      Expect_New_Run_And_Nothing_Left(id, 1);
      const std::string name = Task_Key(id, "task_name");
      EXPECT_EQ(Rows(id),
                (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                         "FAIL [BackBlaze] Backup job " + name + " exception occurred.",
                         "BACKUPING [BackBlaze] Backup job " + name + " started.",
                         "SUCCESS [BackBlaze] Backup job " + name + " finished successfully."}));
    }
  }

  Sandbox box_;
};

TEST_F(RunFaultsTest, KillOfTheMonitorAtEachMoment) { Kill_During_Run(Target::kMonitor); }
TEST_F(RunFaultsTest, KillOfTheTransferAtEachMoment) { Kill_During_Run(Target::kTransfer); }
TEST_F(RunFaultsTest, KillOfBothAtEachMoment) { Kill_During_Run(Target::kBoth); }

TEST_F(RunFaultsTest, KillOfTheStartingRequestAtSeveralMoments) {
  const int delays_us[] = {0, 2000, 4000, 7000, 10000, 15000, 25000, 40000};
  for (int delay : delays_us) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    run_fixture::Set_Scenario(box_, id, "block b\n");
    std::map<std::string, std::string> env = box_.Env();
    pid_t request = fork();
    ASSERT_GE(request, 0);
    if (request == 0) {
      for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
      const std::string program = Program_Path("sfy-admin");
      execl(program.c_str(), program.c_str(), "run", id.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(static_cast<useconds_t>(delay));
    kill(request, SIGKILL);
    waitpid(request, nullptr, 0);
    // Whatever the request got to do goes on or has died with it.
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    const size_t runs_before = run_fixture::Recorded_Arguments(box_, id).size();
    Expect_New_Run_And_Nothing_Left(id, runs_before);
    Expect_No_Stuck_Task();
    // A start that died after marking the task ended as a failure, once.
    const Strings rows = Rows(id);
    EXPECT_LE(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return r.rfind("FAIL ", 0) == 0; }),
              1);
  }
}

TEST_F(RunFaultsTest, TwoSchedulerPassesOverADeadRunEndItOnce) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A run whose every process is gone (the ids point at nothing of ours).
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                         {"task_status", "Executing"},
                                         {"task_pid", "999999"},
                                         {"task_monitor_pid", "999998"}});
    Spit(Progress_Record_Path(id), "{\"total_percentage\":3}");
    std::vector<std::thread> passes;
    std::vector<ProgramResult> results(2);
    for (int i = 0; i < 2; ++i) {
      passes.emplace_back(
          [&, i] { results[i] = Run_Program({Program_Path("porterd")}, box_.Env(), "", 30); });
    }
    for (std::thread& pass : passes) pass.join();
    for (const ProgramResult& r : results) EXPECT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    const std::string name = Task_Key(id, "task_name");
    EXPECT_EQ(Rows(id), Strings{"FAIL [BackBlaze] Backup job " + name + " exception occurred."});
    EXPECT_EQ(Task_Key(id, "task_status"), "Error");
    EXPECT_EQ(Task_Key(id, "task_pid"), "-1");
    EXPECT_EQ(Task_Key(id, "task_monitor_pid"), "-1");
    EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
    EXPECT_NE(Slurp(Transfer_Log_Path(id)).find(kDeadRunLogLine), std::string::npos);
    // One history record, however many passes noticed the dead run.
    std::vector<RunRecord> records;
    int64_t total = 0;
    ASSERT_EQ(Read_Run_Records(id, 0, 10, &records, &total), 0);
    ASSERT_EQ(total, 1);
    EXPECT_EQ(records[0].outcome, "Error");
    EXPECT_EQ(records[0].cause, "dead_run");
  }
}

TEST_F(RunFaultsTest, DeadRunRecoveryStartsTheWaitingTasksAndIsNotFooledByAReusedPid) {
  const std::string waiting = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // The recorded ids now belong to this test process: alive, but not the run.
  const std::string me = std::to_string(getpid());
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                       {"task_status", "Executing"},
                                       {"task_pid", me},
                                       {"task_monitor_pid", me},
                                       {"schedule_task_list", "[\"" + waiting + "\"]"}});
  EXPECT_EQ(Recover_Dead_Run(id), RunCheck::kRecovered);
  EXPECT_EQ(Recover_Dead_Run(id), RunCheck::kNotExecuting) << "once per dead run";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Task_Key(waiting, "task_status"), "Finish")
      << "the waiting task ran as after a failed run";
  Expect_Nothing_Left(id);

  // A live run is left alone.
  const std::string live = Add_Run_Task({{"task_status", "Executing"}});
  run_fixture::LiveRunStandIn stand_in(live);
  ASSERT_TRUE(stand_in.held());
  EXPECT_EQ(Recover_Dead_Run(live), RunCheck::kAlive);
  EXPECT_EQ(Task_Key(live, "task_status"), "Executing");
}

TEST(RunIdentityFromView, ReadsTypeNameAndDirection) {
  struct Row {
    const char* what;
    const char* view;  // nullptr: no view
    const char* type;
    const char* name;
    const char* event;
  };
  const Row rows[] = {
      {"upload", R"({"cloud_server_type":"BackBlaze","task_name":"n","backup_mode":"NAStoCloud"})",
       "BackBlaze", "n", kLogEventUpload},
      {"download", R"({"cloud_server_type":"JDcloud","task_name":"m","backup_mode":"CloudtoNAS"})",
       "JDcloud", "m", kLogEventDownload},
      {"members absent", "{}", "", "", kLogEventDownload},
      {"members of another type", R"({"cloud_server_type":1,"task_name":false})", "", "",
       kLogEventDownload},
      {"no view", nullptr, "", "", kLogEventDownload},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedJson view(row.view != nullptr ? Json_Parse_Text(row.view) : nullptr);
    const RunIdentity run = Run_Identity_From_View("task-1", view.get());
    EXPECT_EQ("task-1", run.task_id);
    EXPECT_EQ(row.type, run.cloud_server_type);
    EXPECT_EQ(row.name, run.task_name);
    EXPECT_EQ(row.event, run.event);
  }
}

}  // namespace

namespace {

// A monitor killed mid-run whose dead run a list_task request notices: the
// request ends the run and removes every temporary file of it.
TEST_F(RunFaultsTest, DeadRunNoticedByARequestLeavesNoTemporaryFile) {
  const std::string id = Add_Run_Task();
  run_fixture::Set_Scenario(box_, id, "block b; exec sleep 30\n");
  const std::string session = box_.New_Session();
  CgiAnswer started = box_.Cgi("sfy-cgi", {{"act", "backup_now"}, {"task_id", id}}, session);
  ASSERT_TRUE(started.success()) << started.body;
  ASSERT_TRUE(
      run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }));
  const pid_t monitor = Pid_Key(id, "task_monitor_pid");
  ASSERT_GT(monitor, 0);
  kill(monitor, SIGKILL);
  ASSERT_TRUE(run_fixture::Eventually([&] {
    RunLock lock(id);
    return lock.Try();
  }));
  CgiAnswer a = box_.Cgi("sfy-cgi", {{"act", "list_task"}, {"task_type", "All"}}, session);
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
  Expect_Nothing_Left(id);
}

// True when some process holds an flock on the file (as /proc/locks shows),
// looked at without taking the lock.
bool Locked_By_Someone(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (const std::string& line : Text_Lines(Slurp("/proc/locks"))) {
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A recovery that has taken a dead run's lock but not yet ended the run (its
// record write held up here by the record lock) and a start of the task at
// that moment: the start must not take the recovery for a live run and
// answer success with nothing started; it starts the run once the
// recovery is done.
TEST_F(RunFaultsTest, AStartDuringARecoveryStartsTheRun) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                       {"task_status", "Executing"},
                                       {"task_pid", "999999"},
                                       {"task_monitor_pid", "999998"}});
  run_fixture::Set_Scenario(box_, id, "block done\n");
  auto records = std::make_unique<ScopedLock>(Rooted(kLockTaskRecords).c_str(), 1000);
  ASSERT_TRUE(records->ok());
  const pid_t recovery = fork();
  ASSERT_GE(recovery, 0);
  if (recovery == 0) {
    Recover_Dead_Run(id);
    _exit(0);
  }
  ASSERT_TRUE(run_fixture::Eventually([&] { return Locked_By_Someone(Run_Lock_Path(id)); }))
      << "the recovery took the run lock";
  // The record lock goes once the start has answered, or after half a second.
  std::atomic<bool> answered{false};
  std::thread releaser([&] {
    run_fixture::Eventually([&] { return answered.load(); }, 500);
    records.reset();
  });
  RunStartReport report;
  Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
  answered = true;
  releaser.join();
  ASSERT_EQ(waitpid(recovery, nullptr, 0), recovery);
  EXPECT_TRUE(report.started) << "answered " << (report.already_running ? "as running" : "")
                              << report.error_code << " " << report.error_msg;
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
  EXPECT_EQ(Task_Key(id, "task_status"), "Finish");
  EXPECT_EQ(run_fixture::Recorded_Arguments(box_, id).size(), 1u) << "a transfer ran";
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id),
            (Strings{"FAIL [BackBlaze] Backup job " + name + " exception occurred.",
                     "BACKUPING [BackBlaze] Backup job " + name + " started.",
                     "SUCCESS [BackBlaze] Backup job " + name + " finished successfully."}));
}

}  // namespace
