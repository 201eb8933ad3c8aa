// The run-control requests through sfy-cgi: against a stand-in rclone for
// the request edge cases, and against the real rclone with a local S3 server
// for real backups and restores.
#include "handlers/run_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/run_end.h"
#include "engine/run_lock.h"
#include "engine/transfer_monitor.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_state_testing.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Rows;
using run_fixture::Task_Key;
using Strings = std::vector<std::string>;

// Compared with whole bodies, so the inner spaces and the final newline count.
constexpr const char kPlainSuccess[] = "{ \"success\": true }\n";

// The monotonic clock keeps a change of the system time out of the measured durations.
double Now_Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The request cases run against a stand-in rclone, so the cloud is left
// out here; RealTransferTest starts it.
class RunControlTest : public RealCloudTest {
 protected:
  // Takes the place of the base class's SetUp without calling it, so the session and the share are
  // made here. Tests further down rely on /Src/a.txt holding exactly "a".
  void SetUp() override {
    session_ = box_.New_Session();
    Spit(box_.Make_Share("/Src") + "/a.txt", "a");
  }

  // Sends just act and task_id within the session. Tests that need other fields, or want task_id
  // left out, call box_.Cgi themselves.
  CgiAnswer Request(const char* act, const std::string& task_id) {
    return box_.Cgi("sfy-cgi", {{"act", act}, {"task_id", task_id}}, session_);
  }
};

// The four handlers read task_id through a rule table. A required parameter that is absent gives
// 5303, and the message is the parameter's name because the rule sets no message of its own.
TEST_F(RunControlTest, EveryRequestNeedsTheTaskId) {
  for (const char* act : {"backup_now", "abort", "progress", "error"}) {
    CgiAnswer answer = box_.Cgi("sfy-cgi", {{"act", act}}, session_);
    EXPECT_FALSE(answer.success()) << act;
    EXPECT_EQ(answer.error_code(), 5303) << act;
    EXPECT_EQ(answer.error_msg(), "task_id") << act;
  }
}

TEST_F(RunControlTest, BackupNowAnswersAtOnceAndASecondOneStartsNothing) {
  run_fixture::Install_Scenario_Rclone(box_);
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  run_fixture::Set_Scenario(box_, id, "sleep 4\necho 'ERROR : a.txt: upload failed' >&2\n");

  // The limit of 3 seconds has to stay below the scenario's sleep of 4; otherwise a request that
  // waited for the run to end would pass too.
  const double before = Now_Seconds();
  CgiAnswer first = Request("backup_now", id);
  EXPECT_LT(Now_Seconds() - before, 3.0) << "the request waited for the run";
  EXPECT_EQ(first.body, "{ \"success\": true, \"msg\": \"" + id + "\" }\n");
  EXPECT_EQ(Task_Key(id, "task_status"), "Executing");

  CgiAnswer second = Request("backup_now", id);
  EXPECT_EQ(second.body, first.body);
  ASSERT_TRUE(Wait_Runs());
  EXPECT_EQ(run_fixture::Recorded_Arguments(box_, id).size(), 1u);
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");

  // The error request reads back what rclone wrote.
  CgiAnswer error = Request("error", id);
  EXPECT_TRUE(error.success());
  EXPECT_EQ(error.str("msg"), "ERROR : a.txt: upload failed\n");
}

// A transfer quantity of 0 is stored with the task without complaint and fails when the run
// starts. The request is still waiting at that point, so the code and the parameter's name reach
// the caller, and the task is left in "Error".
TEST_F(RunControlTest, BackupNowOfAFailingStartAnswersTheError) {
  const std::string id = Add_Run_Task({{"simultaneous_transfer_quantity", "0"}});
  CgiAnswer answer = Request("backup_now", id);
  EXPECT_EQ(answer.error_code(), 5302);
  EXPECT_EQ(answer.error_msg(), "simultaneous_transfer_quantity");
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
}

TEST_F(RunControlTest, AbortOfARunningTaskEndsItsProcesses) {
  run_fixture::Install_Scenario_Rclone(box_);
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // Prepares the progress output that the scenario below prints by the name b, so that the monitor
  // has something to make a record from.
  run_fixture::Set_Block(
      box_, "b",
      run_fixture::Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s"));
  // With exec the sleep replaces the shell instead of becoming its child, so ending that one
  // process leaves no sleep behind.
  run_fixture::Set_Scenario(box_, id, "block b\nexec sleep 30\n");
  ASSERT_TRUE(Request("backup_now", id).success());
  // The answer to backup_now comes before the run has got far. The existing record shows that the
  // monitor has read output, so the abort meets a transfer in progress and not one still starting.
  ASSERT_TRUE(
      run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }));
  // "-1" stands for no process. Without this check the same value after the abort would prove
  // nothing, since it might have been there from the start.
  ASSERT_NE(Task_Key(id, "task_pid"), "-1");

  CgiAnswer answer = Request("abort", id);
  // From here to the missing record the checks do not poll: the status, both process numbers and
  // the record must be settled when the abort has answered.
  EXPECT_EQ(answer.body, kPlainSuccess);
  EXPECT_EQ(Task_Key(id, "task_status"), "Abort");
  EXPECT_EQ(Task_Key(id, "task_pid"), "-1");
  EXPECT_EQ(Task_Key(id, "task_monitor_pid"), "-1");
  EXPECT_FALSE(Probe_File(Progress_Record_Path(id).c_str()));
  // The wait must stay shorter than the scenario's sleep 30, or a process that simply ran out
  // would count as stopped.
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(5)) << "rclone and the monitor ended at once";
  EXPECT_FALSE(run_fixture::Remote_Defined(id))
      << "the remote with the keys does not outlive the run";
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id), (Strings{"BACKUPING [BackBlaze] Backup job " + name + " started.",
                               "ABORT [BackBlaze] Backup job " + name + " was suspended."}));
  // The task is no longer "Executing", so the progress request answers before it looks for a
  // record.
  EXPECT_EQ(Request("progress", id).body, kPlainSuccess);
}

// A run started an hour "later" than the clock now shows (the clock was set
// back during the run): its abort row is not stamped before its start row.
TEST_F(RunControlTest, AnAbortRowIsNeverStampedBeforeTheStartRow) {
  const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // With the clock at T the start row gets T + 3600. An abort row stamped with the present time
  // would get about T and fail the last check, so the handler has to take the start row's time
  // into account.
  const int64_t started = static_cast<int64_t>(time(nullptr)) + 3600;
  {
    // The block closes this handle before the request, which runs in a process of its own, opens
    // the same database.
    ScopedSqlite db;
    ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
    ASSERT_EQ(SFY_Sql_Log_Create_Table(db.get()), 0);
    // The start row is written by hand and no run exists. The abort handler looks up the time of
    // the last start row, so this row is enough to play a run that began in the future.
    ASSERT_EQ(SFY_Sql_Log_Insert_Data_At(db.get(), "BackBlaze", id.c_str(), kLogStatusBackuping,
                                         kLogEventUpload, kLogTypeBackup, "started", started),
              0);
  }
  EXPECT_EQ(Request("abort", id).body, kPlainSuccess);
  ScopedSqlite db;
  ASSERT_EQ(SFY_Sql_Open_Datebase(db.out()), 0);
  int64_t abort_time = 0;
  ASSERT_EQ(
      SFY_Sql_Last_Row_Time(db.get(), id.c_str(), kLogStatusAbort, kLogTypeBackup, &abort_time), 0);
  EXPECT_GE(abort_time, started);
}

// Aborting a task that is not running is no error: the status still changes and an event row is
// written, here without a start row before it. The row says "Backup job" for a restore task as
// well.
TEST_F(RunControlTest, AbortOfAStandByTaskAndOfNoTask) {
  const std::string id =
      Add_Run_Task({{"cloud_server_type", "BackBlaze"}, {"backup_mode", "CloudtoNAS"}});
  EXPECT_EQ(Request("abort", id).body, kPlainSuccess);
  EXPECT_EQ(Task_Key(id, "task_status"), "Abort");
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id), Strings{"ABORT [BackBlaze] Backup job " + name + " was suspended."});

  // The two ids fail at different points. The new id has the right form, but no task can be read
  // for it; "../x" is turned down by TaskId::From_Text before any task is looked up. The caller
  // cannot tell them apart by the answer.
  for (const std::string& missing : {run_fixture::New_Task_Id(), std::string("../x")}) {
    CgiAnswer answer = Request("abort", missing);
    EXPECT_EQ(answer.error_code(), 5052) << missing;
    EXPECT_EQ(answer.error_msg(), "Configure file error.Task info is NULL.") << missing;
  }
}

// The short form carries a code and no message, because the handler prints it with
// Print_Error_Code. The event database's code takes the place of whatever code the stop itself
// gave.
TEST_F(RunControlTest, AbortWithAnEventDatabaseThatFailsAnswersTheShortForm) {
  const std::string database = box_.Path(kEventDatabasePath);
  struct Case {
    const char* what;
    bool folder;  // a folder where the file belongs: it cannot be opened
  };
  // SQLite does not read a file's content when it opens it, so a file of x characters can get
  // through the open and fail when the table is touched, while a folder fails at the open. The
  // handler sets the same code at both points.
  for (const Case& c : {Case{"not a database", false}, Case{"cannot be opened", true}}) {
    SCOPED_TRACE(c.what);
    // Clears what the round before left, be it a file or a folder, since the next round needs the
    // other kind at the same path.
    std::filesystem::remove_all(database);
    if (c.folder) {
      std::filesystem::create_directories(database);
    } else {
      Spit(database, std::string(4096, 'x'));
    }
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    EXPECT_EQ(Request("abort", id).body, "{ \"success\": false, \"error_code\": 5623 }\n");
    // The handler stops the run before it opens the database, so a database failure comes too late
    // to keep the old status.
    EXPECT_EQ(Task_Key(id, "task_status"), "Abort") << "the task changes whatever the database";
  }
  std::filesystem::remove_all(database);
}

TEST_F(RunControlTest, ProgressAnswers) {
  const std::string finished = Add_Run_Task({{"task_status", "Finish"}});
  const std::string running = Add_Run_Task({{"task_status", "Executing"}});
  const std::string broken = Add_Run_Task({{"task_status", "Executing"}});
  // A task marked "Executing" without a live run would be taken for dead, and the progress request
  // would end it. These objects keep both tasks counted as running while the test reads their
  // records.
  run_fixture::LiveRunStandIn live_running(running), live_broken(broken);
  // The finished task has a readable record, so its plain answer below shows that the status is
  // looked at before the record.
  Spit(Progress_Record_Path(finished), "{\"total_percentage\":5}");
  // Text cut off in the middle of a name does not parse, which the handler treats like a record
  // that is not there.
  Spit(Progress_Record_Path(broken), "{\"total_perc");

  EXPECT_EQ(Request("progress", finished).body, kPlainSuccess) << "not running";
  EXPECT_EQ(Request("progress", running).body, kPlainSuccess) << "no record yet";
  EXPECT_EQ(Request("progress", broken).body, kPlainSuccess) << "record being replaced";

  Spit(Progress_Record_Path(running),
       "{\"total_percentage\":23,\"elapsed_time_total_second\":61,\"eta_total_second\":2,"
       "\"total_size\":87890.9,\"speed\":512.0,\"backuping_file\":[{\"file_name\":\"f1.bin\","
       "\"backup_percentage\":29}]}");
  CgiAnswer answer = Request("progress", running);
  ASSERT_TRUE(answer.json) << answer.body;
  EXPECT_TRUE(answer.success());
  json_object* files = Json_Get_Member(answer.json.get(), "backuping_file");
  // The nested list has to come through whole, as the handler adds one member to the parsed record
  // and prints the same object.
  ASSERT_EQ(Json_Array_Size(files), 1u);
  // success stands after the record's own members.
  EXPECT_LT(answer.body.find("\"backuping_file\""), answer.body.find("\"success\""));
  // An answer printed from an object ends without a line break, unlike the fixed text in
  // kPlainSuccess.
  EXPECT_NE(answer.body.back(), '\n');

  CgiAnswer none = Request("progress", run_fixture::New_Task_Id());
  EXPECT_EQ(none.error_code(), 5052);
  EXPECT_EQ(none.error_msg(), "Configure file error.Task info is NULL.");
}

// A code of 0 in the table stands for a successful answer whose msg is compared; the other codes
// are compared together with their error message. The text with the NUL needs its length of 4
// given, because a plain literal would end after the "a".
TEST_F(RunControlTest, ErrorAnswers) {
  struct Case {
    const char* name;
    std::optional<std::string> log;  // none: no log file
    int code;
    std::string msg;
  };
  const Case cases[] = {
      {"lost source", "Source path is losed.\n", 0, "Source path is losed.\n"},
      {"last line without line end", "one\ntwo", 0, "one\ntwo\n"},
      {"NUL characters removed", std::string("a\0b\n", 4), 0, "ab\n"},
      {"empty log", "", 5005, "No error log for the specified task."},
      {"no log", std::nullopt, 5028, "Specified task is not existed or not failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = Add_Run_Task();
    // An empty text still creates the file and leads to 5005, while no text creates none and leads
    // to 5028.
    if (c.log) Spit(Transfer_Log_Path(id), *c.log);
    CgiAnswer answer = Request("error", id);
    ASSERT_TRUE(answer.json) << answer.body;
    if (c.code == 0) {
      EXPECT_TRUE(answer.success());
      EXPECT_EQ(answer.str("msg"), c.msg);
    } else {
      EXPECT_EQ(answer.error_code(), c.code);
      EXPECT_EQ(answer.error_msg(), c.msg);
    }
  }
  // An id that is not a task id names no file.
  Spit(box_.Path(std::string(kDatabaseDir) + "/secret"), "do not show\n");
  // The handler leaves the log path empty for a text that is not a task id, so the answer is the
  // one for a task without a log, not the content of the file just written.
  EXPECT_EQ(Request("error", "../secret").error_code(), 5028);
}

// Real transfers: the installed rclone against s3rver on loopback.
class RealTransferTest : public RunControlTest {
 protected:
  // The base part comes first because it makes the session and the /Src share; the cloud server is
  // what this class adds to them.
  void SetUp() override {
    RunControlTest::SetUp();
    Start_Cloud();
  }

  // The fixture's JD Cloud task with quick retries.
  std::map<std::string, std::string> Jd_Task(const std::string& mode, const std::string& source,
                                             const std::string& destination) {
    return Quick_Retry_Jd_Task(mode, source, destination);
  }
};

// Reads the argument list of every process of this sandbox (its environment
// names the sandbox root; other programs on the machine are not ours) again
// and again while it lives, counting the rounds and the lists that hold the
// secret.
class ProcessListSampler {
 public:
  // Entries in a process's environ end with a NUL, and so does the text searched for here. Without
  // it the root /tmp/box1 would also match a process of the sandbox /tmp/box10.
  explicit ProcessListSampler(std::string secret)
      : secret_(std::move(secret)),
        root_entry_("SFY_ROOT=" + Root_Prefix() + std::string(1, '\0')) {
    // Started in the constructor's body, when the members that the loop uses have been
    // initialized.
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
          const std::string name = entry.path().filename().string();
          // Process folders in /proc have purely numeric names; the other entries there are not
          // processes.
          if (name.find_first_not_of("0123456789") != std::string::npos) continue;
          std::string args, environment;
          // A process can end between the listing and this read, so a failed read means skipping
          // it and is no error.
          if (Read_Whole_File(entry.path().string() + "/cmdline", &args) != 0) continue;
          // Looking for the secret first means that the environment is read just for lists that
          // hold it, which keeps a round short and lets short-lived processes be caught more
          // often.
          if (args.find(secret_) == std::string::npos) continue;
          if (Read_Whole_File(entry.path().string() + "/environ", &environment) != 0) continue;
          if (environment.find(root_entry_) != std::string::npos) {
            // The arguments in cmdline are separated by NULs; spaces make the list readable in a
            // failure message. A process that lives through several rounds is recorded once per
            // round.
            for (char& c : args) c = c == '\0' ? ' ' : c;
            hits_.push_back(args);
          }
        }
        ++rounds_;
      }
    });
  }
  // Destroying a std::thread that is still joinable ends the program, so the thread is joined here
  // even when a failed ASSERT leaves the test early.
  ~ProcessListSampler() { Stop(); }
  // May be called again, as the destructor does after an explicit call: joinable() is false once
  // the thread has been joined.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int rounds() const { return rounds_; }
  // The list has no lock, so read it after Stop, when the thread has been joined. The round
  // counter is atomic and can be read at any time.
  const std::vector<std::string>& hits() const { return hits_; }

 private:
  std::string secret_;
  std::string root_entry_;
  std::atomic<bool> stop_{false};
  std::atomic<int> rounds_{0};
  std::vector<std::string> hits_;
  std::thread thread_;
};

// Three parts: a control that proves the sampler can find the secret, then a whole run, then three
// browse requests. Without the control an empty list of hits would mean nothing, since a sampler
// that sees no process at all gives the same result.
TEST_F(RealTransferTest, NoKeyInAnyProcessListDuringARunOrABrowseRequest) {
  // s3rver takes the keys "S3RVER"; the account keys are the secret looked for.
  const std::string src = box_.Make_Share("/Src");
  for (int i = 0; i < 20; ++i)
    Spit(src + "/many/f" + std::to_string(i), std::string(64 * 1024, 'x'));
  const std::string id = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt/sampled"));
  {
    // The sampler does see a secret on a command line.
    ProcessListSampler control("S3RVER");
    // After the -c text, sh takes the next word as $0 and S3RVER as $1. The secret therefore
    // stands in the argument list without changing what the command does.
    EXPECT_EQ(Run_Program({"/bin/sh", "-c", "sleep 0.3", "sh", "S3RVER"}, {}, "", 10).exit_status,
              0);
    control.Stop();
    EXPECT_FALSE(control.hits().empty());
  }
  {
    ProcessListSampler sampler("S3RVER");
    ASSERT_TRUE(Request("backup_now", id).success());
    // The permissions are checked once the task's remote is in rclone.conf, which is while the
    // file holds the keys; the remote is removed again when the run ends.
    EXPECT_TRUE(run_fixture::Eventually([&] { return run_fixture::Remote_Defined(id); }));
    struct stat st {};
    EXPECT_EQ(stat(box_.Path(kRcloneConfPath).c_str(), &st), 0);
    // The mask drops the file type bits, so that 0600 is compared with the permission bits alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "rclone.conf holds the keys: owner only";
    ASSERT_TRUE(Wait_Runs());
    sampler.Stop();
    EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
    // An empty list of hits counts for something only if the sampler completed some rounds during
    // the run.
    EXPECT_GT(sampler.rounds(), 2);
    // The text after << is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(sampler.hits().empty()) << sampler.hits().front();
  }
  const std::vector<std::pair<std::string, std::string>> account = {
      {"cloud_server_type", "JDcloud"},
      {"JDcloud_server", server_->endpoint()},
      {"access_key", "S3RVER"},
      {"secret_key", "S3RVER"}};
  struct Browse {
    const char* what;
    std::vector<std::pair<std::string, std::string>> params;
  };
  std::vector<Browse> requests = {
      {"check_and_list_server", account},
      {"list_server", {{"task_id", id}}},
      {"create_server_dir", account},
  };
  // Two of the requests are copies of the same account fields, so act is added to each copy
  // afterwards instead of to the shared list.
  requests[0].params.emplace_back("act", "check_and_list_server");
  requests[1].params.emplace_back("act", "list_server");
  requests[2].params.emplace_back("act", "create_server_dir");
  requests[2].params.emplace_back("directory_name", "made-while-sampled");
  for (const Browse& request : requests) {
    SCOPED_TRACE(request.what);
    ProcessListSampler sampler("S3RVER");
    CgiAnswer answer = box_.Cgi("sfy-cgi", request.params, session_, true);
    // Joins the thread before the hits are read.
    sampler.Stop();
    EXPECT_TRUE(answer.success()) << answer.body;
    EXPECT_GT(sampler.rounds(), 0);
    EXPECT_TRUE(sampler.hits().empty()) << sampler.hits().front();
    EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos)
        << "the temporary remote is gone";
  }
}

// One request sets off both directions: the upload names the download in its schedule_task_list,
// so the restore starts after the upload has filled the bucket it reads from.
TEST_F(RealTransferTest, UploadThenRestoreThroughSfyCgi) {
  const std::string src = box_.Make_Share("/Src");
  Spit(src + "/sub/b.txt", std::string(300 * 1024, 'b'));
  const std::string restore = box_.Make_Share("/Restore");
  const std::string upload = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt/backup"));
  auto download_keys = Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/copy");
  std::filesystem::create_directories(restore + "/copy");
  const std::string download = Add_Run_Task(download_keys);
  // The list needs the download's id, which exists only after that task has been added, so the key
  // is set on the upload afterwards.
  run_fixture::Set_Task_Key(upload, "schedule_task_list", "[\"" + download + "\"]");

  CgiAnswer answer = Request("backup_now", upload);
  EXPECT_EQ(answer.str("msg"), upload);
  ASSERT_TRUE(Wait_Runs());

  EXPECT_EQ(Task_Key(upload, "task_status"), "Finish") << Slurp(Transfer_Log_Path(upload));
  EXPECT_EQ(Task_Key(download, "task_status"), "Finish") << Slurp(Transfer_Log_Path(download));
  EXPECT_EQ(Slurp(restore + "/copy/a.txt"), "a");
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB of text twice.
  EXPECT_TRUE(Slurp(restore + "/copy/sub/b.txt") == std::string(300 * 1024, 'b'));
  for (const std::string& id : {upload, download}) {
    const std::string name = Task_Key(id, "task_name");
    EXPECT_EQ(Rows(id),
              (Strings{"BACKUPING [JDcloud] Backup job " + name + " started.",
                       "SUCCESS [JDcloud] Backup job " + name + " finished successfully."}));
    EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("[" + id + "]"), std::string::npos)
        << "remote left in rclone.conf";
  }
  // A run without errors leaves an empty log file, so the answer is 5005 and not the 5028 of a
  // task without a log.
  EXPECT_EQ(Request("error", upload).error_code(), 5005);
}

// Without folder sync the root is the source and the filter rule file picks
// the chosen folders; the verification's dry run must find nothing to copy.
TEST_F(RealTransferTest, SeveralFoldersWithoutFolderSyncEndFinishAndLandBelowTheirPhysicalPaths) {
  const std::string a = box_.Make_Share("/A");
  const std::string b = box_.Make_Share("/B");
  Spit(a + "/one.txt", "one");
  Spit(a + "/deep/two.txt", std::string(200 * 1024, '2'));
  Spit(b + "/three.txt", "three");
  // A third share beside the chosen ones gives the filter something to leave out, which the last
  // check of this test looks for.
  Spit(box_.Make_Share("/Other") + "/not-chosen.txt", "no");
  auto keys = Jd_Task("NAStoCloud", "/A", "bkt/backup");
  keys["folder_sync_enable"] = "false";
  // The value is a JSON list in a string and replaces the single folder that the task was built
  // with.
  keys["source_folder_path"] = "[\"/A\",\"/B\"]";
  const std::string id = Add_Run_Task(keys);
  // s3rver answers a listing with a delimiter only with the folders that hold
  // an object of their own, where S3 names every common prefix; without this
  // rclone's second look (the dry run) would miss the copied files.  A bare
  // object file at each level from the destination down to the shares'
  // parent gives that level its prefix; it has no metadata, so no listing
  // shows it as an object and the filter never sees it.
  const std::string stored = server_->data_dir() + "/bkt/backup";
  const std::string shares_parent = box_.Path("/volume1");
  // For a parent of /tmp/box/volume1 the rounds write below /tmp, then /tmp/box, then the whole
  // path. In the last round find returns npos, for which substr gives the full text; the break
  // therefore has to come after the write, or the deepest level would be missed.
  for (size_t at = shares_parent.find('/', 1);; at = shares_parent.find('/', at + 1)) {
    Spit(stored + shares_parent.substr(0, at) + "/level._S3rver_object", "");
    if (at == std::string::npos) break;
  }

  ASSERT_TRUE(Request("backup_now", id).success());
  ASSERT_TRUE(Wait_Runs());

  EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
  EXPECT_EQ(Slurp(Transfer_Log_Path(id)), "");
  const std::string name = Task_Key(id, "task_name");
  EXPECT_EQ(Rows(id),
            (Strings{"BACKUPING [JDcloud] Backup job " + name + " started.",
                     "SUCCESS [JDcloud] Backup job " + name + " finished successfully."}));
  EXPECT_EQ(Request("error", id).error_code(), 5005);
  // The objects sit below the destination at the folders' full physical paths.
  EXPECT_TRUE(Probe_File((stored + a + "/one.txt._S3rver_object").c_str()));
  // The share's path is absolute and brings its own leading slash, so it is appended to the
  // destination as it is. The server's file for an object has the object's name plus a suffix.
  EXPECT_TRUE(Probe_File((stored + a + "/deep/two.txt._S3rver_object").c_str()));
  EXPECT_TRUE(Probe_File((stored + b + "/three.txt._S3rver_object").c_str()));
  EXPECT_FALSE(Probe_File((stored + box_.Path("/volume1/Other")).c_str()));
}

// The names of the files below `dir`, at any depth.
Strings Names_Below(const std::string& dir) {
  Strings names;
  std::error_code ec;
  // A folder that does not exist sets ec and gives an empty list instead of an exception. Folders
  // are listed by name as well as files, and links to folders are not entered.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Looks for a part of a name because the server adds a suffix to the names of its files:
// "in-share.txt" is found in "in-share.txt._S3rver_object".
bool Holds_Name_With(const Strings& names, const std::string& part) {
  for (const std::string& name : names) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

// Real links, made after the tasks were saved: a run whose local side a link
// leads out of the shares ends "Error" before rclone starts, so that a backup
// uploads nothing from outside and a restore deletes nothing there.  Within
// the shares a link counts as the folder it leads to.
TEST_F(RealTransferTest, ARunWhoseLocalSideALinkLeadsOutOfTheSharesTouchesNothingOutside) {
  const std::string root = box_.Path("/volume1");
  const std::string outside = box_.Path("/outside");
  Spit(outside + "/secret-outside.txt", "not for the cloud");
  std::filesystem::create_directories(outside + "/nested");
  Spit(outside + "/nested/victim-outside.txt", "must stay");
  Spit(box_.Make_Share("/Src/deep") + "/in-share.txt", "shared");
  Spit(root + "/Src/deep/sub/below.txt", "below");
  box_.Make_Share("/Restore");
  // Three of these links lead outside: a whole share, a folder in the source and a folder in the
  // restore share. The fourth leads from one share to another and belongs to the one case that has
  // to finish.
  std::filesystem::create_directory_symlink(outside, root + "/LinkShare");
  std::filesystem::create_directory_symlink(outside, root + "/Src/out");
  std::filesystem::create_directory_symlink(outside, root + "/Restore/out");
  std::filesystem::create_directory_symlink(root + "/Src/deep", root + "/Restore/in");
  // Restore folders that hold a link out where a restored file or folder goes.
  box_.Make_Share("/Restore/file_link");
  std::filesystem::create_symlink(outside + "/secret-outside.txt",
                                  root + "/Restore/file_link/in-share.txt");
  box_.Make_Share("/Restore/folder_link");
  std::filesystem::create_directory_symlink(outside + "/nested", root + "/Restore/folder_link/sub");
  box_.Make_Share("/Kept/copy");
  // The versions folder lies beside the destination /Kept/copy and not in it, so this link matters
  // just for a restore that keeps versions.
  std::filesystem::create_directory_symlink(outside + "/nested", root + "/Kept/.skyferry-versions");
  box_.Make_Share("/Restore/dangling_link");
  // The link's target does not exist. Writing through the link would create it, and
  // made-outside.txt would then show up in the final listing of the outside folder.
  std::filesystem::create_symlink(outside + "/made-outside.txt",
                                  root + "/Restore/dangling_link/in-share.txt");
  // What the restores would sync: one file in the bucket.
  const std::string upload = Add_Run_Task(Jd_Task("NAStoCloud", "/Src/deep", "bkt/backup"));
  // Puts in-share.txt and sub/below.txt into the bucket. These are the names under which the
  // prepared restore folders hold their links, so the restores below would have to write through
  // them.
  ASSERT_TRUE(Request("backup_now", upload).success());
  ASSERT_TRUE(Wait_Runs());
  ASSERT_EQ(Task_Key(upload, "task_status"), "Finish") << Slurp(Transfer_Log_Path(upload));

  struct Case {
    const char* label;
    std::map<std::string, std::string> task;
    std::string line;  // the transfer log's line; "" for a run that goes ahead
  };
  // Builds a task with single files in place of folders. The raw string passes the backslashes on
  // to the JSON text, where "\/" means "/", so the expected log line shows plain slashes.
  auto without_sync = [this](const std::string& files) {
    auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/files");
    keys["folder_sync_enable"] = "false";
    keys.erase("source_folder_path");
    keys["source_folder_path"] = "[]";
    keys["source_file_path"] = files;
    return keys;
  };
  const Case cases[] = {
      {"backup of a share that is a link", Jd_Task("NAStoCloud", "/LinkShare", "bkt/linkshare"),
       "Source path leads out of the shared folders through a link: /LinkShare\n"},
      {"backup of a linked sub folder", Jd_Task("NAStoCloud", "/Src/out", "bkt/linked"),
       "Source path leads out of the shared folders through a link: /Src/out\n"},
      {"backup of a file behind a link, without folder sync",
       without_sync(R"(["\/Src\/a.txt","\/Src\/out\/secret-outside.txt"])"),
       "Source path leads out of the shared folders through a link: "
       "/Src/out/secret-outside.txt\n"},
      {"restore into a linked sub folder", Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/out"),
       "Destination path leads out of the shared folders through a link: /Restore/out\n"},
      {"restore into a share that is a link",
       Jd_Task("CloudtoNAS", "bkt/backup", "/LinkShare/nested"),
       "Destination path leads out of the shared folders through a link: /LinkShare/nested\n"},
      {"restore over a linked file", Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/file_link"),
       "Destination path leads out of the shared folders through a link: "
       "/Restore/file_link/in-share.txt\n"},
      {"restore into a linked folder below",
       Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/folder_link"),
       "Destination path leads out of the shared folders through a link: "
       "/Restore/folder_link/sub\n"},
      {"restore over a dangling link",
       Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/dangling_link"),
       "Destination path leads out of the shared folders through a link: "
       "/Restore/dangling_link/in-share.txt\n"},
      {"restore whose versions folder is a link",
       [this] {
         // The lambda is called on the spot, because this case needs two more keys than Jd_Task
         // sets.
         auto keys = Jd_Task("CloudtoNAS", "bkt/backup", "/Kept/copy");
         keys["version_keep_enable"] = "true";
         keys["version_keep_days"] = "30";
         return keys;
       }(),
       "Destination path leads out of the shared folders through a link: "
       "/Kept/.skyferry-versions/{id}\n"},
      {"restore into a link to another share", Jd_Task("CloudtoNAS", "bkt/backup", "/Restore/in"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = Add_Run_Task(c.task);
    // The request succeeds for a run that is about to be refused as well; the refusal shows later
    // in the status, the log and the event rows.
    ASSERT_TRUE(Request("backup_now", id).success());
    ASSERT_TRUE(Wait_Runs());
    const std::string name = Task_Key(id, "task_name");
    if (c.line.empty()) {
      EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
      continue;
    }
    std::string line = c.line;
    // The versions folder is named after the task, whose id is not known when the table is built,
    // so {id} is filled in here. Lines without the mark stay as they are.
    if (const size_t at = line.find("{id}"); at != std::string::npos) line.replace(at, 4, id);
    EXPECT_EQ(Task_Key(id, "task_status"), "Error");
    EXPECT_EQ(Slurp(Transfer_Log_Path(id)), line);
    EXPECT_EQ(Request("error", id).str("msg"), line);
    // A refused run leaves three rows: its start, the failure to start the backup and the closing
    // failure of the job.
    EXPECT_EQ(Rows(id), (Strings{"BACKUPING [JDcloud] Backup job " + name + " started.",
                                 "FAIL [JDcloud] " + name + " failed to start backup.",
                                 "FAIL [JDcloud] Backup job " + name + " exception occurred."}));
  }
  // Searched once after the last case and over the whole data folder of the server, so a file sent
  // by any of the cases would be found, whichever bucket it went to.
  const Strings stored = Names_Below(server_->data_dir());
  EXPECT_TRUE(Holds_Name_With(stored, "in-share.txt")) << "the control upload landed";
  EXPECT_FALSE(Holds_Name_With(stored, "secret-outside.txt")) << "a file from outside was sent";
  EXPECT_FALSE(Holds_Name_With(stored, "victim-outside.txt")) << "a file from outside was sent";
  EXPECT_EQ(Slurp(outside + "/secret-outside.txt"), "not for the cloud");
  EXPECT_EQ(Slurp(outside + "/nested/victim-outside.txt"), "must stay");
  // Nothing was made outside either (no restored file, no partial file).
  Strings left = Names_Below(outside);
  // Directory order is not defined, so the names are sorted before they are compared. "nested" is
  // the folder itself.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Strings{"nested", "secret-outside.txt", "victim-outside.txt"}));
  // The restore into /Restore/in writes through its link into /Src/deep, the very folder the
  // bucket was filled from, so the file must still have its old content.
  EXPECT_EQ(Slurp(root + "/Src/deep/in-share.txt"), "shared");
}

TEST_F(RealTransferTest, StoppedServerEndsErrorWithRclonesTextAndStillStartsWaitingTasks) {
  const std::string waiting = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt/other"));
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/backup");
  keys["schedule_task_list"] = "[\"" + waiting + "\"]";
  const std::string id = Add_Run_Task(keys);
  // Both tasks are saved with the server's address before it stops. Their runs then meet a port
  // where nothing listens, which is where "connection refused" in the log comes from.
  server_->Stop();
  keep_.clear();
  // rclone would retry each refused connection ten times with back-off.
  struct ScopedEnv {
    // rclone takes RCLONE_LOW_LEVEL_RETRIES as its option of that name. The destructor removes the
    // variable even when a failed ASSERT leaves the test early, so later tests do not inherit it.
    ScopedEnv() { setenv("RCLONE_LOW_LEVEL_RETRIES", "1", 1); }
    ~ScopedEnv() { unsetenv("RCLONE_LOW_LEVEL_RETRIES"); }
  } few_retries;

  ASSERT_TRUE(Request("backup_now", id).success());
  ASSERT_TRUE(Wait_Runs());
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  CgiAnswer error = Request("error", id);
  EXPECT_TRUE(error.success());
  EXPECT_NE(error.str("msg").find("connection refused"), std::string::npos) << error.str("msg");
  // The waiting task uses the same stopped server, so it too can only fail. "Error" is the sign
  // that it was started, as a task left waiting would have kept its first status.
  EXPECT_EQ(Task_Key(waiting, "task_status"), "Error") << "the waiting task ran after the failure";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("[" + id + "]"), std::string::npos);
}

}  // namespace

// Requests of the run that race other requests or meet a run, through
// sfy-cgi: no answered change is undone, no removed task comes back, and a
// dead run is ended once by whichever look comes first.
namespace task_testing {
namespace {

TEST_F(RunStateTest, AbortRacingDeleteNeverBringsTheTaskBack) {
  // Which request wins depends on timing, so the race is repeated with a new task each round.
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    // The results come back in the order of the two requests. The abort may find the task already
    // deleted and fail, so its answer goes into the failure text but is not checked; the delete
    // has to succeed in either order.
    auto [aborted, deleted] =
        Race({{"act", "abort"}, {"task_id", id}}, {{"act", "delete"}, {"task_id", id}});
    EXPECT_TRUE(deleted);
    if (deleted) {
      EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), nullptr), kTaskFileMissing)
          << "abort answered " << aborted;
    }
  }
}

// Unlike the race with a delete, both requests must succeed here, since the task exists
// throughout. An abort that wrote back the whole task as it had read it earlier would restore the
// old name.
TEST_F(RunStateTest, AbortRacingEditNeverUndoesTheEdit) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    const std::string name = "Renamed " + std::to_string(round);
    Params edit = Edit_Of(id, name);
    edit.insert(edit.begin(), {"act", "edit"});
    auto [edited, aborted] = Race(edit, {{"act", "abort"}, {"task_id", id}});
    EXPECT_TRUE(edited);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), name);
    // A second edited field, compared as the stored text, in which the JSON writer has put a
    // backslash before the slash.
    EXPECT_EQ(run_fixture::Task_Key(id, "source_folder_path"), "[\"\\/Src\"]");
  }
}

TEST_F(RunStateTest, AbortAnswersWithoutWaitingForTheConfigurationLock) {
  const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  // A browse request holds the configuration lock for its whole listing.
  Ensure_Parent_Dir(Rooted(kLockRcloneConf));
  ScopedLock held(Rooted(kLockRcloneConf).c_str(), 1000);
  ASSERT_TRUE(held.ok());
  // Sent while this test holds the lock. Neither the answer nor the end of the transfer, checked
  // next, may depend on getting it.
  CgiAnswer abort = Request("abort", {{"task_id", id}});
  EXPECT_TRUE(abort.success()) << abort.body;
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Abort")
      << "answered with the status changed";
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000));
  // Must come before the wait: the monitor needs this lock to remove the task's remote, so its run
  // could not end properly while the test still held it.
  held.Release();
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
  EXPECT_FALSE(run_fixture::Remote_Defined(id)) << "the monitor removed the remote once it could";
}

// The task claims to be "Executing" under process numbers that stand for processes no longer
// there. Each look has to end that run as a failure first and then do its own work: abort goes on
// to "Abort", while backup_now and sfy-admin start a new run that finishes.
TEST_F(RunStateTest, EveryLookAtADeadRunEndsItOnce) {
  struct Look {
    const char* what;
    Params params;       // the request ("act" first); empty: sfy-admin run
    const char* status;  // the task's status afterwards
    int runs;            // transfers started by the look
  };
  // Every look gets a task of its own, so the table holds this mark, which is replaced by the real
  // id just before the request.
  const std::string id_mark = "<id>";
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
    // The leftover record of the dead run; progress must not report it as if the transfer were
    // going on.
    Spit(Progress_Record_Path(id), "{\"total_percentage\":5}");
    if (look.params.empty()) {
      ProgramResult r = Run_Program({Program_Path("sfy-admin"), "run", id}, sandbox_.Env(), "", 20);
      EXPECT_EQ(r.exit_status, 0) << r.err;
    } else {
      Params params = look.params;
      for (auto& param : params) {
        if (param.second == id_mark) param.second = id;
      }
      // The first parameter gives the act, which Request takes separately, and the rest is passed
      // on without it.
      CgiAnswer answer = Request(params.front().second, Params(params.begin() + 1, params.end()));
      EXPECT_TRUE(answer.success()) << answer.body;
    }
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), look.status);
    EXPECT_EQ(run_fixture::Recorded_Arguments(sandbox_, id).size(), static_cast<size_t>(look.runs));
    const Strings rows = run_fixture::Rows(id);
    const std::string name = run_fixture::Task_Key(id, "task_name");
    ASSERT_FALSE(rows.empty());
    // The dead run's failure has to be the first row, before rows that the look adds itself, such
    // as those of a new run. The count after it makes sure that the failure was recorded a single
    // time.
    EXPECT_EQ(rows.front(), "FAIL [BackBlaze] Backup job " + name + " exception occurred.");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows.front()), 1);
  }
}

}  // namespace
}  // namespace task_testing

namespace {

// The real rclone in a slow upload whose monitor is killed; the next
// list_task notices the dead run, ends it and leaves none of its temporary
// files behind.
TEST_F(RealTransferTest, AKilledMonitorNoticedByListTaskLeavesNoTemporaryFile) {
  const std::string src = box_.Make_Share("/Src");
  Spit(src + "/big.bin", std::string(4 * 1024 * 1024, 'z'));
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/slow");
  // The bandwidth limit stretches the upload of the 4 MiB file, so that the transfer is still
  // going when its monitor is found and killed.
  keys["bandwidth_limite_enable"] = "true";
  keys["bandwidth_qouta"] = "256";
  const std::string id = Add_Run_Task(keys);
  ASSERT_TRUE(Request("backup_now", id).success());
  ASSERT_TRUE(
      run_fixture::Eventually([&] { return Probe_File(Progress_Record_Path(id).c_str()); }, 20000));
  const pid_t monitor =
      static_cast<pid_t>(Parse_Leading_Int(Task_Key(id, "task_monitor_pid").c_str()));
  // Guards the kill below: to kill, 0 means the caller's own process group and -1 every process it
  // may signal, and "-1" is what the task holds when no monitor runs.
  ASSERT_GT(monitor, 0);
  // SIGKILL cannot be caught, so the monitor gets no chance to tidy up and the files are left to
  // whoever notices the dead run.
  kill(monitor, SIGKILL);
  // While the run's lock is taken, the run still counts as alive. The test's own lock object ends
  // with each try, so list_task does not find the lock held by this test.
  ASSERT_TRUE(run_fixture::Eventually([&] {
    RunLock lock(id);
    return lock.Try();
  }));
  CgiAnswer list = box_.Cgi("sfy-cgi", {{"act", "list_task"}, {"task_type", "All"}}, session_);
  ASSERT_TRUE(list.success()) << list.body;
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  ASSERT_TRUE(Wait_Runs());
  const std::string tmp = box_.Path(kTmpDir);
  // A missing folder is as good as an empty one, and iterating over it would throw.
  if (std::filesystem::exists(tmp)) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      // Adds a failure per entry and goes on, so that the output names everything left behind and
      // not just the first file.
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }
}

}  // namespace
