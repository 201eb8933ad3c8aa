// The real-cloud fixture: the installed rclone and s3rver in a sandbox.
#include "testsupport/real_cloud_test.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"

// Surrounds each test with a real rclone and an s3rver process of its own. SetUp opens the session
// and starts the server, the task builders then put the running server's endpoint into the keys,
// and TearDown waits for the runs before it stops the server. The waits share keep_, which holds
// the server's pid so that they do not wait for the server itself.
void RealCloudTest::SetUpTestSuite() {
  run_fixture::Adopt_Orphans();
  // rclone 1.60 refuses every S3 endpoint while this is set.
  unsetenv("AWS_CA_BUNDLE");
}

void RealCloudTest::SetUp() {
  session_ = box_.New_Session();
  Start_Cloud();
}

void RealCloudTest::TearDown() {
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30, keep_)) << "a run was still going at the end";
  server_.reset();
}

void RealCloudTest::Start_Cloud() {
  const std::string rclone = box_.Path(kRclonePath);
  Spit(rclone, "");
  // symlink fails with EEXIST when the name is taken, so the file just written has to go first.
  unlink(rclone.c_str());
  ASSERT_EQ(symlink("/usr/bin/rclone", rclone.c_str()), 0);
  server_ = std::make_unique<run_fixture::TestS3Server>(box_.Path("/s3"), "bkt");
  // A failed ASSERT leaves only this function; gtest then skips the test body but still runs
  // TearDown, where resetting a null server_ does nothing.
  ASSERT_TRUE(server_->ok()) << "s3rver did not start (npm ci installs it): "
                             << Slurp(box_.Path("/s3/s3rver.out"));
  keep_.push_back(server_->pid());
  test_config_ = box_.Path("/test-rclone.conf");
  Spit(test_config_,
       "[t]\ntype = s3\nprovider = Other\naccess_key_id = S3RVER\nsecret_access_key = S3RVER\n"
       "endpoint = " +
           server_->endpoint() + "\n");
}

bool RealCloudTest::Wait_Runs(int seconds) {
  return run_fixture::Wait_For_All_Runs(seconds, keep_);
}

std::map<std::string, std::string> RealCloudTest::Jd_Task(const std::string& mode,
                                                          const std::string& source,
                                                          const std::string& destination) {
  // Needs a started server_. The source goes unescaped into a one-element JSON list, /Src becoming
  // ["/Src"], so it must hold no quote or backslash.
  return {{"cloud_server_type", "JDcloud"},
          {"access_key", run_fixture::Sealed("S3RVER")},
          {"secret_key", run_fixture::Sealed("S3RVER")},
          {"JDcloud_server", server_->endpoint()},
          {"backup_mode", mode},
          {"source_folder_path", "[\"" + source + "\"]"},
          {"destination_path", destination}};
}

std::map<std::string, std::string> RealCloudTest::Quick_Retry_Jd_Task(
    const std::string& mode, const std::string& source, const std::string& destination) {
  std::map<std::string, std::string> keys = Jd_Task(mode, source, destination);
  keys["mission_mode_enable"] = "true";
  keys["connection_timeout"] = "1";
  keys["reconnection_interval"] = "1";
  keys["reconnection_time"] = "1";
  return keys;
}

std::string RealCloudTest::Rclone(const std::vector<std::string>& args, const std::string& config) {
  std::vector<std::string> argv = {"/usr/bin/rclone", "--config", config};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult result = Run_Program(argv, {}, "", 60);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the output
  // is returned even after a failure.
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

std::string RealCloudTest::Rclone(const std::vector<std::string>& args) {
  return Rclone(args, test_config_);
}
