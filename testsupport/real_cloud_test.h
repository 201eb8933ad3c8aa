// The fixture of end-to-end tests against a real cloud: a sandbox with a
// session, the installed rclone linked into it, and s3rver on loopback with
// the bucket "bkt", which the test also reaches through rclone configuration
// of its own.
#ifndef SFY_TESTSUPPORT_REAL_CLOUD_TEST_H_
#define SFY_TESTSUPPORT_REAL_CLOUD_TEST_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

class RealCloudTest : public ::testing::Test {
 protected:
  // Makes this process the reaper of the runs' orphans and clears
  // AWS_CA_BUNDLE, with which rclone 1.60 refuses every S3 endpoint.
  static void SetUpTestSuite();

  // Opens a session and starts the cloud (Start_Cloud).
  void SetUp() override;

  // Expects every run to have ended (processes in keep_ aside), then stops
  // the server, if one was started.
  void TearDown() override;

  // Links the installed rclone into the sandbox, starts s3rver (its pid kept
  // in keep_) and writes test_config_, whose remote "t" is that server.
  void Start_Cloud();

  // Waits up to `seconds` until every process but those in keep_ has ended;
  // false, after killing them, on a time-out.
  bool Wait_Runs(int seconds = 60);

  // The keys of a JD Cloud task from `source` to `destination` with the
  // server's endpoint and keys, for run_fixture::Add_Run_Task.
  std::map<std::string, std::string> Jd_Task(const std::string& mode, const std::string& source,
                                             const std::string& destination);
  // Jd_Task with mission mode on, one second for the connection time-out
  // and for the interval, and one retry, so that a failing run ends soon.
  std::map<std::string, std::string> Quick_Retry_Jd_Task(const std::string& mode,
                                                         const std::string& source,
                                                         const std::string& destination);

  // Runs the installed rclone with the configuration file `config` and
  // `args`, expecting it to succeed; its standard output.
  std::string Rclone(const std::vector<std::string>& args, const std::string& config);
  // The same with the test's own configuration (test_config_).
  std::string Rclone(const std::vector<std::string>& args);

  Sandbox box_;
  std::string session_;      // the token of the session SetUp opened
  std::vector<pid_t> keep_;  // processes of the test itself (the server, say)
  std::unique_ptr<run_fixture::TestS3Server> server_;  // null until Start_Cloud
  std::string test_config_;                            // path of the test's rclone configuration
};

#endif  // SFY_TESTSUPPORT_REAL_CLOUD_TEST_H_
