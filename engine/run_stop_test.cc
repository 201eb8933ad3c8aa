#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/run_lock.h"
#include "platform/file_utils.h"
#include "store/progress_record.h"
#include "store/task_files.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Task_Key;

// A stand-in transfer: a child that leads a process group of its own, as a
// run's processes do, until it is signalled (or killed at the end).
class TransferStandIn {
 public:
  TransferStandIn() {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~TransferStandIn() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  // The signal that ended it, waiting for its end (0 when it exited).
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// What a stop changes, by its scope and the record's state: only the run's
// own transfer is signalled, and a delete's stop leaves a task that does not
// run alone.
TEST(RunStop, EachScopeStopsWhatItShould) {
  Sandbox sandbox;
  struct Case {
    const char* what;
    StopScope scope;
    bool executing;
    bool pid_of_the_run;  // the recorded transfer id is the run's
    bool changed;
    bool signalled;
  };
  const Case cases[] = {
      {"delete of a running task", StopScope::kWhileExecuting, true, true, true, true},
      {"delete of a task at rest", StopScope::kWhileExecuting, false, true, false, false},
      {"abort of a running task", StopScope::kAnyRecord, true, true, true, true},
      {"abort of a task at rest", StopScope::kAnyRecord, false, true, true, false},
      {"abort whose recorded id is another program's", StopScope::kAnyRecord, true, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferStandIn transfer;
    const std::string pid = std::to_string(c.pid_of_the_run ? transfer.pid() : getpid());
    const std::string id =
        Add_Run_Task({{"task_status", c.executing ? "Executing" : "Stand_by"},
                      {"task_pid", c.executing ? pid : "-1"},
                      {"task_monitor_pid", c.executing ? std::to_string(transfer.pid()) : "-1"}});
    ASSERT_FALSE(id.empty());
    Spit(Progress_Record_Path(id), "{\"total_percentage\":5}");

    const RunStop stop = Stop_Run(*TaskId::From_Text(id.c_str()), c.scope);
    EXPECT_EQ(stop.change_result == 0, c.changed) << stop.change_result;
    EXPECT_EQ(stop.progress_removed, c.changed);
    EXPECT_EQ(Probe_File(Progress_Record_Path(id).c_str()) != 0, !c.changed);
    EXPECT_EQ(stop.transfer_signalled, c.signalled);
    EXPECT_EQ(Task_Key(id, "task_status"),
              c.changed ? "Abort" : (c.executing ? "Executing" : "Stand_by"));
    EXPECT_STREQ(stop.before.Find("task_status"), c.executing ? "Executing" : "Stand_by");
    if (c.changed) {
      EXPECT_EQ(Task_Key(id, "task_pid"), "-1");
    }
    if (c.signalled) {
      EXPECT_EQ(transfer.Wait(), SIGTERM);
    } else {
      EXPECT_EQ(kill(transfer.pid(), 0), 0) << "a process not signalled still runs";
    }
  }
}

// The clean-up removes a run's recorded temporary files only when no
// process of the run holds its lock; a live run removes its own.
TEST(RunStop, CleanUpOnlyAfterTheLastProcessOfTheRun) {
  Sandbox sandbox;
  const std::string id = Add_Run_Task();
  ASSERT_FALSE(id.empty());
  const std::string leftover = sandbox.Path("/usr/local/tmp/sfy_filter_from_rule_4242");
  Spit(leftover, "- *.tmp\n");
  {
    RunLock lock(id);
    ASSERT_TRUE(lock.Acquire(1000));
    ASSERT_EQ(lock.Record_Files({leftover}), 0);
  }
  const TaskId task = *TaskId::From_Text(id.c_str());
  {
    run_fixture::LiveRunStandIn live(id);
    ASSERT_TRUE(live.held());
    EXPECT_FALSE(Clean_Up_Stopped_Run(task));
    EXPECT_TRUE(Probe_File(leftover.c_str())) << "the live run's monitor removes its own files";
  }
  EXPECT_TRUE(Clean_Up_Stopped_Run(task));
  EXPECT_FALSE(Probe_File(leftover.c_str()));
  EXPECT_TRUE(Probe_File(Run_Lock_Path(id).c_str())) << "a kept task keeps its run lock file";
  EXPECT_TRUE(Clean_Up_Stopped_Run(task, StoppedTask::kRemoved));
  EXPECT_FALSE(Probe_File(Run_Lock_Path(id).c_str())) << "the lock file goes with its task";
}

}  // namespace
