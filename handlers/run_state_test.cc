// Requests that race each other or a run, through sfy-cgi: abort against
// delete and edit, a run's ending against an edit, edits and deletes during
// a run.  No answered change is undone, no removed task comes back, and a
// run is neither stuck nor doubled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run_lock.h"
#include "engine/run_test_fixture.h"
#include "engine/transfer_monitor.h"
#include "handlers/task_request_testing.h"
#include "platform/file_utils.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/paths.h"

namespace task_testing {
namespace {

using Strings = std::vector<std::string>;

// The smallest complete modification of a BackBlaze task without preset.
Params Edit_Of(const std::string& id, const std::string& name) {
  // The act is left out: Request takes it as its own argument, while callers of Race put it in
  // front of the list.
  return {{"task_id", id},     {"folder_sync_enable", "true"},     {"backup_mode", "NAStoCloud"},
          {"task_name", name}, {"cloud_server_type", "BackBlaze"}, {"source_folder_path", "/Src"}};
}

// Looks for the exact spelling with its space, so it fits the bodies sfy-cgi prints and not JSON
// in general.
bool Answered_Success(const std::string& output_path) {
  return Slurp(output_path).find("\"success\": true") != std::string::npos;
}

// Lets requests meet each other and a run in one sandbox, with a scripted rclone in place of real
// transfers. Race covers two requests at once, Start_Running brings a task to a known point in its
// run, and Gone tells whether its transfer has ended.
class RunStateTest : public TaskRequestTest {
 protected:
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    TaskRequestTest::SetUp();
    run_fixture::Install_Scenario_Rclone(sandbox_);
    Spit(sandbox_.Make_Share("/Src") + "/a.txt", "a");
    // Stored under the name b, this progress block is what "block b" prints in the scenarios. It
    // leads to the progress record that Start_Running waits for.
    run_fixture::Set_Block(
        sandbox_, "b",
        run_fixture::Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s"));
  }

  void TearDown() override {
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30)) << "a run was still going at the end";
  }

  // Runs two requests at the same time; whether each answered success.
  std::pair<bool, bool> Race(const Params& first, const Params& second) {
    // Each process writes to its own file, so the two answers cannot mix.
    const std::string out1 = sandbox_.Path("/race-1.out"), out2 = sandbox_.Path("/race-2.out");
    pid_t a = Spawn_Cgi(sandbox_, session_, first, out1);
    // Both are started before either is waited for; waiting in between would turn the race into a
    // fixed order.
    pid_t b = Spawn_Cgi(sandbox_, session_, second, out2);
    EXPECT_TRUE(Wait_Child(a));
    EXPECT_TRUE(Wait_Child(b));
    return {Answered_Success(out1), Answered_Success(out2)};
  }

  // Starts a run through the request and waits until its transfer is going.
  pid_t Start_Running(const std::string& id) {
    // The checks are EXPECT because gtest's ASSERT needs a function that returns void. A failure
    // is reported, but the function goes on and returns whatever pid is recorded.
    EXPECT_TRUE(Request("backup_now", {{"task_id", id}}).success());
    EXPECT_TRUE(
        run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }));
    // Read after the progress record has appeared, when the transfer is running and its pid stands
    // in the task.
    return static_cast<pid_t>(Parse_Leading_Int(run_fixture::Task_Key(id, "task_pid").c_str()));
  }

  // kill with signal 0 sends nothing and fails once the pid is free. It still succeeds for an
  // ended process that nobody has collected, so waitpid collects it when it is a child of the
  // test. WNOHANG keeps a living one from blocking the call.
  static bool Gone(pid_t pid) { return kill(pid, 0) != 0 || waitpid(pid, nullptr, WNOHANG) == pid; }
};

TEST_F(RunStateTest, AbortRacingDeleteNeverBringsTheTaskBack) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    auto [aborted, deleted] =
        Race({{"act", "abort"}, {"task_id", id}}, {{"act", "delete"}, {"task_id", id}});
    EXPECT_TRUE(deleted);
    if (deleted) {
      // The delete must hold whichever request came first. The abort's own answer depends on the
      // order, so it is just printed on failure.
      EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), nullptr), kTaskFileMissing)
          << "abort answered " << aborted;
    }
  }
}

TEST_F(RunStateTest, AbortRacingEditNeverUndoesTheEdit) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    const std::string name = "Renamed " + std::to_string(round);
    Params edit = Edit_Of(id, name);
    // The act goes to the front, in the same place as in the other request lists.
    edit.insert(edit.begin(), {"act", "edit"});
    auto [edited, aborted] = Race(edit, {{"act", "abort"}, {"task_id", id}});
    EXPECT_TRUE(edited);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), name);
    // The edit sent the plain path /Src, and the task stores it as a JSON list with the slash
    // escaped. An abort that wrote back an older copy of the task would lose the new name.
    EXPECT_EQ(run_fixture::Task_Key(id, "source_folder_path"), "[\"\\/Src\"]");
  }
}

TEST_F(RunStateTest, RunEndingRacingEditKeepsTheEditAndEndsTheRun) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    // The pause grows with the round from 0.00 to 0.07 seconds, round 3 giving 0.03, so the run's
    // end falls at different moments of the edit.
    run_fixture::Set_Scenario(sandbox_, id, "block b; sleep 0.0" + std::to_string(round) + "\n");
    const std::string name = "Edited " + std::to_string(round);
    Params edit = Edit_Of(id, name);
    edit.insert(edit.begin(), {"act", "edit"});
    auto [started, edited] = Race({{"act", "backup_now"}, {"task_id", id}}, edit);
    EXPECT_TRUE(started);
    EXPECT_TRUE(edited);
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), name);
    const std::string status = run_fixture::Task_Key(id, "task_status");
    // The edit came before the run, during it (which keeps its state) or after it.
    EXPECT_TRUE(status == "Finish" || status == "Stand_by") << status;
    // Whatever the order was, no pid may be left behind, or the task would still point to a run
    // that has ended.
    EXPECT_EQ(run_fixture::Task_Key(id, "task_pid"), "-1");
  }
}

TEST_F(RunStateTest, EditDuringARunKeepsItThenASecondStartDoesNothingAndAbortEndsIt) {
  const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  // kill takes 0 and -1 for groups of processes, so Gone gives a sensible answer only for a real
  // pid.
  ASSERT_GT(transfer, 0);
  // Kept as text to compare after the edit: the edit rewrites the task while the run owns these
  // keys, and losing them would leave abort without a process to signal.
  const std::string monitor = run_fixture::Task_Key(id, "task_monitor_pid");

  CgiAnswer edit = Request("edit", Edit_Of(id, "Edited while running"));
  ASSERT_TRUE(edit.success()) << edit.body;
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Executing");
  EXPECT_EQ(run_fixture::Task_Key(id, "task_pid"), std::to_string(transfer));
  EXPECT_EQ(run_fixture::Task_Key(id, "task_monitor_pid"), monitor);
  EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), "Edited while running");

  CgiAnswer again = Request("backup_now", {{"task_id", id}});
  EXPECT_EQ(again.str("msg"), id);
  // Gives a second transfer, if one were wrongly started, time to record its arguments before they
  // are counted.
  usleep(200 * 1000);
  EXPECT_EQ(run_fixture::Recorded_Arguments(sandbox_, id).size(), 1u) << "no second transfer";

  CgiAnswer abort = Request("abort", {{"task_id", id}});
  EXPECT_TRUE(abort.success()) << abort.body;
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000))
      << "the transfer really ended";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(10));
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Abort");
  Strings statuses;
  // Keeps the first word of each row, its status, so the order is checked without the texts: a row
  // beginning "ABORT [BackBlaze]" gives "ABORT". The "SUCCESS" in the middle is the edit's row,
  // not the run's.
  for (const std::string& row : run_fixture::Rows(id))
    statuses.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(statuses, (Strings{"BACKUPING", "SUCCESS", "ABORT"}))
      << "started, modified, suspended; no result";
  EXPECT_FALSE(run_fixture::Remote_Defined(id));
}

TEST_F(RunStateTest, DeleteDuringARunStopsItAndTheRunWritesNothingMore) {
  // Listed as the follow-up of the deleted task. A run's end normally starts it, so its untouched
  // status later shows that the stopped run skipped that step.
  const std::string waiting = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  const std::string id = run_fixture::Add_Run_Task(
      {{"cloud_server_type", "BackBlaze"}, {"schedule_task_list", "[\"" + waiting + "\"]"}});
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  ASSERT_GT(transfer, 0);

  CgiAnswer deleted = Request("delete", {{"task_id", id}});
  EXPECT_TRUE(deleted.success()) << deleted.body;
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000))
      << "the transfer really ended";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(10));
  // Checked after the run's processes have ended, because the monitor's last steps could otherwise
  // still write the task file back.
  EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), nullptr), kTaskFileMissing);
  Strings statuses;
  for (const std::string& row : run_fixture::Rows(id))
    statuses.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(statuses, (Strings{"BACKUPING", "SUCCESS"}))
      << "started, removed; no result of the run";
  EXPECT_EQ(run_fixture::Task_Key(waiting, "task_status"), "Stand_by") << "no follow-up run";
  EXPECT_FALSE(run_fixture::Remote_Defined(id));
  EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
  // The run's own files go with the task: its progress record, its lock file and what it kept in
  // the temporary folder, which may itself be absent.
  EXPECT_FALSE(Probe_File(Run_Lock_Path(id).c_str()));
  const std::string tmp = Rooted(kTmpDir);
  EXPECT_TRUE(!std::filesystem::exists(tmp) || std::filesystem::is_empty(tmp));
}

TEST_F(RunStateTest, AbortAnswersWithoutWaitingForTheConfigurationLock) {
  const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  // A browse request holds the configuration lock for its whole listing.
  Ensure_Parent_Dir(Rooted(kLockRcloneConf));
  ScopedLock held(Rooted(kLockRcloneConf).c_str(), 1000);
  ASSERT_TRUE(held.ok());
  CgiAnswer abort = Request("abort", {{"task_id", id}});
  EXPECT_TRUE(abort.success()) << abort.body;
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Abort")
      << "answered with the status changed";
  // The transfer has to end while the lock is still held, so stopping it must not depend on the
  // clean-up of the remote.
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000));
  held.Release();
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
  EXPECT_FALSE(run_fixture::Remote_Defined(id)) << "the monitor removed the remote once it could";
}

TEST_F(RunStateTest, EveryLookAtADeadRunEndsItOnce) {
  struct Look {
    const char* what;
    Params params;       // the request ("act" first); empty: sfy-admin run
    const char* status;  // the task's status afterwards
    int runs;            // transfers started by the look
  };
  const std::string id_mark = "<id>";
  // The list_task row names no task: looking through the whole list is enough to find the dead run
  // and end it. Abort ends it too, but its own status then replaces "Error".
  const Look looks[] = {
      {"progress", {{"act", "progress"}, {"task_id", id_mark}}, "Error", 0},
      {"list_task", {{"act", "list_task"}, {"task_type", "All"}}, "Error", 0},
      {"abort", {{"act", "abort"}, {"task_id", id_mark}}, "Abort", 0},
      {"backup_now", {{"act", "backup_now"}, {"task_id", id_mark}}, "Finish", 1},
      {"sfy-admin run", {}, "Finish", 1},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.what);
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                                      {"task_status", "Executing"},
                                                      {"task_pid", "999999"},
                                                      {"task_monitor_pid", "999998"}});
    // A record left over from the dead run, which a progress request must not report as if the run
    // were alive.
    Spit(Progress_Record_Path(id), "{\"total_percentage\":5}");
    if (look.params.empty()) {
      ProgramResult r = Run_Program({Program_Path("sfy-admin"), "run", id}, sandbox_.Env(), "", 20);
      EXPECT_EQ(r.exit_status, 0) << r.err;
    } else {
      Params params = look.params;
      for (auto& param : params) {
        if (param.second == id_mark) param.second = id;
      }
      // The first pair is the act and goes in as the request's name; the remaining pairs are its
      // parameters.
      CgiAnswer answer = Request(params.front().second, Params(params.begin() + 1, params.end()));
      EXPECT_TRUE(answer.success()) << answer.body;
    }
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), look.status);
    EXPECT_EQ(run_fixture::Recorded_Arguments(sandbox_, id).size(), static_cast<size_t>(look.runs));
    const Strings rows = run_fixture::Rows(id);
    const std::string name = run_fixture::Task_Key(id, "task_name");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "FAIL [BackBlaze] Backup job " + name + " exception occurred.");
    // A second ending of the same dead run, for instance by the new run's start, would write this
    // row twice.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows.front()), 1);
  }
}

}  // namespace
}  // namespace task_testing
