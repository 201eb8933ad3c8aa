// The run history end to end: real runs of the installed rclone against
// s3rver on loopback, each leaving one record that "run_history" (sfy-web)
// answers with the right outcome, cause and figures; and the check after a
// backup finding an object changed behind skyFerry's back.
#include "handlers/run_history_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_cause.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Task_Key;

// rclone's retries made quick: one low-level try, no sleep between attempts.
struct QuickRetries {
  QuickRetries() { setenv("RCLONE_LOW_LEVEL_RETRIES", "1", 1); }
  ~QuickRetries() { unsetenv("RCLONE_LOW_LEVEL_RETRIES"); }
};

class RunHistoryTest : public RealCloudTest {
 public:
  // The table's cases reach these through a pointer to the fixture.
  using RealCloudTest::box_;
  using RealCloudTest::keep_;
  using RealCloudTest::server_;

  void SetUp() override {
    RealCloudTest::SetUp();
    src_ = box_.Make_Share("/Src");
    Spit(src_ + "/a.txt", "a");
    Spit(src_ + "/sub/b.bin", std::string(3000, 'b'));
  }

  // The fixture's JD Cloud task with quick retries, without a pause before
  // the retry.
  std::map<std::string, std::string> Jd_Task(const std::string& mode, const std::string& source,
                                             const std::string& destination) {
    std::map<std::string, std::string> keys = Quick_Retry_Jd_Task(mode, source, destination);
    keys["reconnection_interval"] = "0";
    return keys;
  }

  CgiAnswer Cgi(const char* act, const std::string& id) {
    return box_.Cgi("sfy-cgi", {{"act", act}, {"task_id", id}}, session_);
  }

  CgiAnswer History(const std::string& id, const std::string& start = "",
                    const std::string& limit = "") {
    std::vector<std::pair<std::string, std::string>> params = {{"act", "run_history"},
                                                               {"task_id", id}};
    if (!start.empty()) params.emplace_back("start", start);
    if (!limit.empty()) params.emplace_back("limit", limit);
    return box_.Cgi("sfy-web", params, session_);
  }

  // Runs the task through backup_now and waits for its end; the one record.
  json_object* Run_And_Record(const std::string& id, CgiAnswer* history,
                              const std::function<void()>& during = nullptr) {
    EXPECT_TRUE(Cgi("backup_now", id).success());
    if (during) during();
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    *history = History(id);
    EXPECT_TRUE(history->success()) << history->body;
    if (!history->json) return nullptr;
    EXPECT_EQ(Json_Int(history->json.get(), "total"), 1) << history->body;
    json_object* runs = json_object_object_get(history->json.get(), "runs");
    return Json_Array_Size(runs) == 1 ? Json_Array_Get(runs, 0) : nullptr;
  }

  std::string src_;
};

TEST_F(RunHistoryTest, EachWayARunEndsLeavesOneRecordWithItsOutcomeCauseAndFigures) {
  QuickRetries quick;
  struct Case {
    const char* name;
    std::function<std::map<std::string, std::string>(RunHistoryTest*)> task;
    const char* outcome;
    const char* cause;
    int64_t files;
    int64_t bytes;
    const char* verify;  // JD Cloud's dry run checks what a clean transfer did
  };
  const Case cases[] = {
      {"success", [](RunHistoryTest* t) { return t->Jd_Task("NAStoCloud", "/Src", "bkt/ok"); },
       "Finish", "none", 2, 3001, "ok"},
      {"wrong access key",
       [](RunHistoryTest* t) {
         auto keys = t->Jd_Task("NAStoCloud", "/Src", "bkt/auth");
         keys["access_key"] = run_fixture::Sealed("WRONGKEY");
         return keys;
       },
       "Error", "auth", 0, 0, "none"},
      {"missing bucket",
       [](RunHistoryTest* t) {
         std::filesystem::create_directories(t->box_.Make_Share("/Restore") + "/into");
         return t->Jd_Task("CloudtoNAS", "nobucket/x", "/Restore/into");
       },
       "Error", "no_bucket", 0, 0, "none"},
      {"stopped server",
       [](RunHistoryTest* t) {
         t->server_->Stop();
         t->keep_.clear();
         return t->Jd_Task("NAStoCloud", "/Src", "bkt/down");
       },
       "Error", "unreachable", 0, 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = Add_Run_Task(c.task(this));
    ASSERT_FALSE(id.empty());
    const int64_t before = static_cast<int64_t>(time(nullptr));
    CgiAnswer history;
    json_object* run = Run_And_Record(id, &history);
    ASSERT_NE(run, nullptr) << history.body;
    EXPECT_EQ(Task_Key(id, "task_status"), c.outcome);
    EXPECT_EQ(Json_Text(run, "outcome"), c.outcome);
    EXPECT_EQ(Json_Text(run, "cause"), c.cause) << Slurp(Transfer_Log_Path(id));
    EXPECT_FALSE(Json_Text(run, "cause_text").empty());
    EXPECT_EQ(Json_Text(run, "verify"), c.verify);
    EXPECT_EQ(json_object_get_int64(json_object_object_get(run, "files_transferred")), c.files);
    EXPECT_EQ(json_object_get_int64(json_object_object_get(run, "bytes_transferred")), c.bytes);
    const int64_t start = json_object_get_int64(json_object_object_get(run, "start_time"));
    const int64_t end = json_object_get_int64(json_object_object_get(run, "end_time"));
    EXPECT_GE(start, before);
    EXPECT_GE(end, start);
    EXPECT_LE(end, static_cast<int64_t>(time(nullptr)));
    if (std::string(c.outcome) == "Error") {
      EXPECT_GE(json_object_get_int64(json_object_object_get(run, "errors")), 1);
    }
  }
}

TEST_F(RunHistoryTest, AnAbortAndTheTimeLimitLeaveAbortRecords) {
  // 2 MB at 100 KiB/s takes about twenty seconds: long enough to be stopped.
  Spit(src_ + "/big.bin", std::string(2 * 1024 * 1024, 'x'));
  auto slow = Jd_Task("NAStoCloud", "/Src", "bkt/slow");
  slow["bandwidth_limite_enable"] = "true";
  slow["bandwidth_qouta"] = "100";

  const std::string aborted = Add_Run_Task(slow);
  CgiAnswer history;
  json_object* run = Run_And_Record(aborted, &history, [&] {
    ASSERT_TRUE(run_fixture::Eventually(
        [&] { return Probe_File(Progress_Record_Path(aborted).c_str()) != 0; }, 20000));
    EXPECT_TRUE(Cgi("abort", aborted).success());
  });
  ASSERT_NE(run, nullptr) << history.body;
  EXPECT_EQ(Json_Text(run, "outcome"), "Abort");
  EXPECT_EQ(Json_Text(run, "cause"), "aborted");

  // A limit of 0 minutes strikes at the first block that shows elapsed time.
  auto limited = slow;
  limited["mission_time_limite_enable"] = "true";
  limited["max_transfer_time"] = "0";
  const std::string timed = Add_Run_Task(limited);
  run = Run_And_Record(timed, &history);
  ASSERT_NE(run, nullptr) << history.body;
  EXPECT_EQ(Task_Key(timed, "task_status"), "Abort");
  EXPECT_EQ(Json_Text(run, "outcome"), "Abort");
  EXPECT_EQ(Json_Text(run, "cause"), "time_limit");
  EXPECT_EQ(Json_Text(run, "cause_text"), Run_Cause_Text(RunCause::kTimeLimit));
}

TEST_F(RunHistoryTest, TheCheckAfterABackupFindsAnObjectChangedBehindItsBack) {
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/checked");
  keys["verify_enable"] = "true";
  const std::string id = Add_Run_Task(keys);
  CgiAnswer history;
  json_object* run = Run_And_Record(id, &history);
  ASSERT_NE(run, nullptr) << history.body;
  EXPECT_EQ(Json_Text(run, "outcome"), "Finish") << Slurp(Transfer_Log_Path(id));
  EXPECT_EQ(Json_Text(run, "verify"), "ok");

  // Same size, same modification time, other content (and its MD5): a sync
  // sees nothing to do, the check compares the hashes.
  const std::string object = server_->data_dir() + "/bkt/checked/sub/b.bin._S3rver_object";
  ASSERT_TRUE(Probe_File(object.c_str())) << "s3rver keeps objects elsewhere";
  const std::string changed(3000, 'c');
  Spit(object, changed);
  ProgramResult md5 = Run_Program({"/usr/bin/md5sum", object}, {});
  ASSERT_EQ(md5.exit_status, 0);
  Spit(object + ".md5", md5.out.substr(0, 32));

  ASSERT_TRUE(Cgi("backup_now", id).success());
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
  history = History(id);
  ASSERT_TRUE(history.json) << history.body;
  EXPECT_EQ(Json_Int(history.json.get(), "total"), 2);
  run = Json_Array_Get(json_object_object_get(history.json.get(), "runs"), 0);
  EXPECT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Json_Text(run, "outcome"), "Error");
  EXPECT_EQ(Json_Text(run, "cause"), "verify_mismatch");
  EXPECT_EQ(Json_Text(run, "verify"), "mismatch");
  const std::string log = Cgi("error", id).str("msg");
  EXPECT_NE(log.find("b.bin"), std::string::npos) << log;
  const std::vector<std::string> rows = run_fixture::Rows(id);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().compare(0, 5, "FAIL "), 0) << rows.back();
}

TEST_F(RunHistoryTest, RequestAnswers) {
  const std::string id = Add_Run_Task();
  CgiAnswer empty = History(id);
  EXPECT_EQ(empty.body, "{ \"success\": true, \"total\": 0, \"runs\": [ ] }");
  EXPECT_EQ(History("").error_code(), 5052);
  EXPECT_EQ(box_.Cgi("sfy-web", {{"act", "run_history"}}, session_).error_code(), 5303);
  EXPECT_EQ(History(id, "-1").error_code(), 5302);
  // As in every request, a number that is not one counts as missing.
  EXPECT_EQ(History(id, "0", "x").error_code(), 5303);
  EXPECT_EQ(History(run_fixture::New_Task_Id()).error_code(), 5052);
  EXPECT_EQ(History("../x").error_code(), 5052);
  // Without a session nothing is told.
  EXPECT_EQ(box_.Cgi("sfy-web", {{"act", "run_history"}, {"task_id", id}}, "").error_code(), 5000);
  // The service front end answers it too, as it answers the task's other
  // requests, with the same text.
  EXPECT_EQ(box_.Cgi("sfy-cgi", {{"act", "run_history"}, {"task_id", id}}, session_).body,
            empty.body);
  EXPECT_EQ(box_.Cgi("sfy-cgi", {{"act", "run_history"}, {"task_id", id}}, "").error_code(), 5000);
}

}  // namespace
