// Test fixture for the requests that meet a run (abort, edit, delete,
// backup_now, progress): the task request fixture with the stand-in rclone
// of engine/run_test_fixture.h, two requests raced against each other, and a
// run started through its request.  Header only: used by tests.
#ifndef SFY_TESTSUPPORT_RUN_STATE_TESTING_H_
#define SFY_TESTSUPPORT_RUN_STATE_TESTING_H_

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/transfer_monitor.h"
#include "platform/file_utils.h"
#include "platform/leading_number.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/task_request_testing.h"

namespace task_testing {

using Strings = std::vector<std::string>;

// The smallest complete modification of a BackBlaze task without preset.
inline Params Edit_Of(const std::string& id, const std::string& name) {
  return {{"task_id", id},     {"folder_sync_enable", "true"},     {"backup_mode", "NAStoCloud"},
          {"task_name", name}, {"cloud_server_type", "BackBlaze"}, {"source_folder_path", "/Src"}};
}

inline bool Answered_Success(const std::string& output_path) {
  return Slurp(output_path).find("\"success\": true") != std::string::npos;
}

class RunStateTest : public TaskRequestTest {
 protected:
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    TaskRequestTest::SetUp();
    run_fixture::Install_Scenario_Rclone(sandbox_);
    Spit(sandbox_.Make_Share("/Src") + "/a.txt", "a");
    run_fixture::Set_Block(
        sandbox_, "b",
        run_fixture::Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s"));
  }

  void TearDown() override {
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30)) << "a run was still going at the end";
  }

  // Runs two requests at the same time; whether each answered success.
  std::pair<bool, bool> Race(const Params& first, const Params& second) {
    const std::string out1 = sandbox_.Path("/race-1.out"), out2 = sandbox_.Path("/race-2.out");
    pid_t a = Spawn_Cgi(sandbox_, session_, first, out1);
    pid_t b = Spawn_Cgi(sandbox_, session_, second, out2);
    EXPECT_TRUE(Wait_Child(a));
    EXPECT_TRUE(Wait_Child(b));
    return {Answered_Success(out1), Answered_Success(out2)};
  }

  // Starts a run through the request and waits until its transfer is going.
  pid_t Start_Running(const std::string& id) {
    EXPECT_TRUE(Request("backup_now", {{"task_id", id}}).success());
    EXPECT_TRUE(
        run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }));
    return static_cast<pid_t>(Parse_Leading_Int(run_fixture::Task_Key(id, "task_pid").c_str()));
  }

  static bool Gone(pid_t pid) { return kill(pid, 0) != 0 || waitpid(pid, nullptr, WNOHANG) == pid; }
};

}  // namespace task_testing

#endif  // SFY_TESTSUPPORT_RUN_STATE_TESTING_H_
