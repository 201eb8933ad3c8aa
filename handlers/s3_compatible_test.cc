// S3-compatible storage, accounts taken from another task and endpoints
// given or corrected after creation, end to end: tasks made through sfy-cgi,
// runs of the real rclone against s3rver on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/task_request_testing.h"

namespace {

using run_fixture::Task_Key;
using task_testing::Params;
using task_testing::With;
using task_testing::Without;

class S3CompatibleTest : public RealCloudTest {
 protected:
  void SetUp() override {
    RealCloudTest::SetUp();
    src_ = box_.Make_Share("/Src");
    Spit(src_ + "/a.txt", "alpha");
    Spit(src_ + "/sub/b.txt", "beta beta");
    restored_ = box_.Make_Share("/Restored");
  }

  CgiAnswer Request(const std::string& act, const Params& params, const std::string& preset) {
    Params all = {{"act", act}};
    all.insert(all.end(), params.begin(), params.end());
    std::map<std::string, std::string> env;
    if (!preset.empty()) env["SFY_PRESET_CLOUD_TYPE"] = preset;
    CgiAnswer answer = box_.Cgi("sfy-cgi", all, session_, true, env);
    EXPECT_EQ(answer.exit_status, 0) << act << ": " << answer.body;
    answers_ += answer.body;
    return answer;
  }

  // A creation request of a task without an account, for the mode's sides.
  Params Task_Params(const std::string& name, const std::string& mode) {
    const bool upload = mode == "NAStoCloud";
    return {{"task_name", name},
            {"folder_sync_enable", "false"},
            {"backup_mode", mode},
            {"encrypted_connection_enable", "false"},
            {"source_folder_path", upload ? "/Src" : "bkt/dst"},
            {"destination_path", upload ? "bkt/dst" : "/Restored"},
            {"backup_scheduling_enable", "false"},
            {"waiting_other_task_enable", "false"},
            {"bandwidth_limite_enable", "false"},
            {"bandwidth_qouta", "0"},
            {"simultaneous_transfer_quantity", "2"},
            {"mission_mode_enable", "true"},
            {"connection_timeout", "1"},
            {"reconnection_interval", "1"},
            {"reconnection_time", "1"},
            {"reconnection_always_enable", "false"},
            {"mission_time_limite_enable", "false"},
            {"file_included_enable", "false"},
            {"file_excluded_enable", "false"},
            {"maximum_size_filter_enable", "false"},
            {"minimum_size_filter_enable", "false"},
            {"version_keep_enable", "false"}};
  }

  Params S3_Account(const std::string& endpoint) {
    return {{"s3_endpoint", endpoint},
            {"s3_provider", "Minio"},
            {"s3_force_path_style", "true"},
            {"access_key", "S3RVER"},
            {"secret_key", "S3RVER"}};
  }

  std::string Add(const Params& params, const std::string& preset) {
    CgiAnswer answer = Request("add", params, preset);
    EXPECT_TRUE(answer.success()) << answer.body;
    return answer.str("task_id");
  }

  // Runs the task through sfy-cgi to its end; its final status.
  std::string Run(const std::string& id, const std::string& preset) {
    CgiAnswer answer = Request("backup_now", {{"task_id", id}}, preset);
    EXPECT_EQ(answer.str("msg"), id) << answer.body;
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    return Task_Key(id, "task_status");
  }

  std::string src_, restored_;
  std::string answers_;  // every answer body of the test
};

// The service runs, lists its buckets and folders and restores what it
// backed up, with provider Minio and path-style addresses; a restore task
// made with the backup's account runs with its keys, which no answer shows.
TEST_F(S3CompatibleTest, BacksUpBrowsesAndRestoresWithAnAccountTypedOnce) {
  const std::string backup =
      Add(With(Task_Params("S3 backup", "NAStoCloud"),
               With(S3_Account(server_->endpoint()), "folder_sync_enable", "true")),
          "S3_Compatible");
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(Task_Key(backup, "s3_provider"), "Minio");
  EXPECT_EQ(Task_Key(backup, "s3_region"), "us-east-1") << "the region's fallback";
  EXPECT_EQ(Task_Key(backup, "s3_force_path_style"), "true");
  ASSERT_EQ(Run(backup, "S3_Compatible"), "Finish") << Slurp(Transfer_Log_Path(backup));

  CgiAnswer buckets = Request("list_server", {{"task_id", backup}}, "");
  ASSERT_TRUE(buckets.success()) << buckets.body;
  EXPECT_NE(buckets.body.find("\"bkt\\/\""), std::string::npos) << buckets.body;
  CgiAnswer folder = Request("list_server", {{"task_id", backup}, {"path", "bkt/dst"}}, "");
  ASSERT_TRUE(folder.success()) << folder.body;
  EXPECT_NE(folder.body.find("sub\\/"), std::string::npos) << folder.body;
  CgiAnswer made = Request("create_server_dir", {{"task_id", backup}, {"directory_name", "bkt2"}},
                           "S3_Compatible");
  EXPECT_TRUE(made.success()) << made.body;

  // The restore names the backup's account instead of typing it.
  const std::string restore =
      Add(With(Task_Params("S3 restore", "CloudtoNAS"), {{"account_from_task", backup}}),
          "S3_Compatible");
  ASSERT_FALSE(restore.empty());
  EXPECT_EQ(Task_Key(restore, "access_key"), Task_Key(backup, "access_key"));
  EXPECT_EQ(Task_Key(restore, "s3_endpoint"), server_->endpoint());
  EXPECT_EQ(Task_Key(restore, "s3_provider"), "Minio");
  ASSERT_EQ(Run(restore, "S3_Compatible"), "Finish") << Slurp(Transfer_Log_Path(restore));
  // A restore outside folder-sync mode keeps the cloud folder's path.
  EXPECT_EQ(Slurp(restored_ + "/bkt/dst/a.txt"), "alpha");
  EXPECT_EQ(Slurp(restored_ + "/bkt/dst/sub/b.txt"), "beta beta");

  Request("detail", {{"task_id", restore}}, "S3_Compatible");
  Request("list_task", {{"task_type", "All"}}, "");
  // A copy of the restore keeps the account's origin, and shows no key either.
  CgiAnswer copy =
      Request("copy", {{"task_id", restore}, {"new_task_name", "S3 restore 2"}}, "S3_Compatible");
  ASSERT_TRUE(copy.success()) << copy.body;
  const std::string copied = copy.str("task_id").empty() ? copy.str("msg") : copy.str("task_id");
  EXPECT_EQ(Task_Key(copied, "account_from_task"), backup);
  Request("detail", {{"task_id", copied}}, "S3_Compatible");
  EXPECT_EQ(answers_.find("S3RVER"), std::string::npos) << "no answer shows a key";
  EXPECT_EQ(answers_.find(Task_Key(backup, "secret_key")), std::string::npos) << "nor a sealed one";

  // An account of another service, or of no task, is refused.
  const Params refused[] = {
      With(Task_Params("Wrong", "CloudtoNAS"), {{"account_from_task", backup}}),
      With(Task_Params("Wrong", "CloudtoNAS"), {{"account_from_task", "no-such-task"}}),
  };
  const char* presets[] = {"JDcloud", "S3_Compatible"};
  for (int i = 0; i < 2; ++i) {
    CgiAnswer answer =
        Request("add", With(refused[i], {{"JDcloud_storage_category", "STANDARD"}}), presets[i]);
    EXPECT_EQ(answer.error_code(), 5302) << answer.body;
    EXPECT_EQ(answer.error_msg(), "account_from_task") << answer.body;
  }
}

// The S3-compatible parameters are checked before anything is stored.
TEST_F(S3CompatibleTest, RefusesBadAddresses) {
  const Params base = With(Task_Params("Bad", "NAStoCloud"), S3_Account(server_->endpoint()));
  const struct {
    const char* label;
    Params params;
    int code;
    const char* message;
  } cases[] = {
      {"no endpoint", Without(base, "s3_endpoint"), 5303, "s3_endpoint"},
      {"not a URL", With(base, "s3_endpoint", "s3.example.com"), 5302, "s3_endpoint"},
      {"line break", With(base, "s3_endpoint", "http://a\nregion = x"), 5302, "s3_endpoint"},
      {"unknown provider", With(base, "s3_provider", "NoSuch"), 5302, "s3_provider"},
      {"bad region", With(base, "s3_region", "us east"), 5302, "s3_region"},
      {"bad path style", With(base, "s3_force_path_style", "yes"), 5302, "s3_force_path_style"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CgiAnswer answer = Request("add", c.params, "S3_Compatible");
    EXPECT_EQ(answer.error_code(), c.code) << answer.body;
    EXPECT_EQ(answer.error_msg(), c.message) << answer.body;
  }
  EXPECT_TRUE(SFY_Get_All_Task_ID_In_Vector().empty());
}

// An IBM Cloud task runs with the endpoint given to add; one made without
// it ends "Error" naming the missing endpoint, and runs once an edit gives it.
TEST_F(S3CompatibleTest, IbmTasksRunWithTheEndpointTheyAreGiven) {
  Params ibm =
      With(Task_Params("IBM", "NAStoCloud"), {{"access_key", "S3RVER"}, {"secret_key", "S3RVER"}});
  const std::string with = Add(With(ibm, "IBM_cloud_server", server_->endpoint()), "IBM_Cloud");
  ASSERT_EQ(Run(with, "IBM_Cloud"), "Finish") << Slurp(Transfer_Log_Path(with));

  const std::string without = Add(With(ibm, "task_name", "IBM without"), "IBM_Cloud");
  EXPECT_EQ(Task_Key(without, "IBM_cloud_server"), "<absent>");
  ASSERT_EQ(Run(without, "IBM_Cloud"), "Error");
  EXPECT_NE(Slurp(Transfer_Log_Path(without)).find("IBM_cloud_server"), std::string::npos)
      << Slurp(Transfer_Log_Path(without));

  CgiAnswer edit = Request("edit",
                           {{"task_id", without},
                            {"task_name", "IBM without"},
                            {"folder_sync_enable", "false"},
                            {"backup_mode", "NAStoCloud"},
                            {"source_folder_path", "/Src"},
                            {"IBM_cloud_server", server_->endpoint()}},
                           "IBM_Cloud");
  ASSERT_TRUE(edit.success()) << edit.body;
  EXPECT_EQ(Run(without, "IBM_Cloud"), "Finish") << Slurp(Transfer_Log_Path(without));
}

// An edit of the endpoint takes effect at the next run, and is refused
// while the task runs.
TEST_F(S3CompatibleTest, AnEditedEndpointServesTheNextRunAndWaitsForARunToEnd) {
  run_fixture::TestS3Server old_server(box_.Path("/old-s3"), "bkt");
  ASSERT_TRUE(old_server.ok());
  keep_.push_back(old_server.pid());
  const std::string id = Add(
      With(Task_Params("Moved", "NAStoCloud"), S3_Account(old_server.endpoint())), "S3_Compatible");
  ASSERT_EQ(Run(id, "S3_Compatible"), "Finish") << Slurp(Transfer_Log_Path(id));
  const std::string new_copy = server_->data_dir() + "/bkt/dst";
  EXPECT_FALSE(Probe_File(new_copy.c_str())) << "the first run went to the old server";
  const Params edit = {{"task_id", id},
                       {"task_name", "Moved"},
                       {"folder_sync_enable", "false"},
                       {"backup_mode", "NAStoCloud"},
                       {"source_folder_path", "/Src"},
                       {"s3_endpoint", server_->endpoint()},
                       {"s3_region", "eu-west-1"}};

  {
    // A run holds the task: its address stays as it is.
    run_fixture::LiveRunStandIn live(id);
    ASSERT_TRUE(live.held());
    run_fixture::Set_Task_Key(id, "task_status", "Executing");
    CgiAnswer refused = Request("edit", edit, "S3_Compatible");
    EXPECT_EQ(refused.error_code(), 5052) << refused.body;
    EXPECT_EQ(refused.error_msg(), "The task is running.");
    EXPECT_EQ(Task_Key(id, "s3_endpoint"), old_server.endpoint());
    // An edit that leaves the address alone still goes through.
    CgiAnswer rename =
        Request("edit", Without(Without(edit, "s3_endpoint"), "s3_region"), "S3_Compatible");
    EXPECT_TRUE(rename.success()) << rename.body;
    run_fixture::Set_Task_Key(id, "task_status", "Error");
  }
  CgiAnswer moved = Request("edit", edit, "S3_Compatible");
  ASSERT_TRUE(moved.success()) << moved.body;
  EXPECT_EQ(Task_Key(id, "s3_endpoint"), server_->endpoint());
  EXPECT_EQ(Task_Key(id, "s3_region"), "eu-west-1");
  EXPECT_EQ(Run(id, "S3_Compatible"), "Finish") << Slurp(Transfer_Log_Path(id));
  EXPECT_TRUE(Probe_File(new_copy.c_str())) << "the next run went to the new server";
}

}  // namespace
