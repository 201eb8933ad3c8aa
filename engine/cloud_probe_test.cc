// The probe of the cloud: its command line, and the real rclone naming a
// stopped server within a second.
#include "engine/cloud_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/run_cause.h"
#include "testsupport/sandbox.h"
#include "testsupport/web_client.h"

namespace {

using Strings = std::vector<std::string>;

// Kept options follow the transfer's own order, while those that only steer the copying
// ("--transfers=2", "--stats 1s", "--filter-from") are dropped.
TEST(CloudProbeTest, ArgumentsListTheRemoteSideAsTheTransferReachesIt) {
  const std::string id = "0b5c3a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
  // An upload of Alibaba (path style off), and a download.
  EXPECT_EQ(
      Probe_Arguments(
          {"/r/rclone", "sync", "/volume1/Src", id + ":bkt/dst", "-P",
           "--no-check-certificate=true", "--transfers=2", "--s3-force-path-style=false", "--stats",
           "1s", "--config=/r/rclone.conf", "--user-agent", "ua", "--filter-from", "/r/f"},
          id),
      (Strings{"/r/rclone", "lsf", id + ":bkt/dst", "--max-depth", "1",
               "--no-check-certificate=true", "--s3-force-path-style=false",
               "--config=/r/rclone.conf", "--user-agent", "ua", "--low-level-retries", "1",
               "--retries", "1", "--contimeout", "5s", "--timeout", "10s"}));
  // Here the remote stands in the source's place, behind an option, and is still found;
  // "--fast-list" is kept as a whole entry.
  EXPECT_EQ(Probe_Arguments({"/r/rclone", "sync", "--fast-list", id + ":/", "/volume1/R"}, id),
            (Strings{"/r/rclone", "lsf", id + ":/", "--max-depth", "1", "--fast-list",
                     "--low-level-retries", "1", "--retries", "1", "--contimeout", "5s",
                     "--timeout", "10s"}));
  // Neither path starts with the task id and a colon, so there is nothing to list and the vector
  // stays empty.
  EXPECT_TRUE(Probe_Arguments({"/r/rclone", "sync", "/a", "/b"}, id).empty());
  EXPECT_TRUE(Probe_Arguments({}, id).empty());
}

TEST(CloudProbeTest, RealRcloneNamesAStoppedServer) {
  // The probe inherits this process's environment, so the variable is removed to keep outside
  // settings from reaching rclone.
  unsetenv("AWS_CA_BUNDLE");
  Sandbox box;
  // The test relies on nothing listening on this port, so that the connection is refused.
  const int port = Free_Loopback_Port();
  ASSERT_GT(port, 0);
  const std::string conf = box.Path("/rclone.conf");
  Spit(conf,
       "[t]\ntype = s3\nprovider = Other\naccess_key_id = S3RVER\n"
       "secret_access_key = S3RVER\nendpoint = http://127.0.0.1:" +
           std::to_string(port) + "\n");
  CloudProbe probe;
  ASSERT_TRUE(probe.Start(
      Probe_Arguments({"/usr/bin/rclone", "sync", "/tmp", "t:bkt/d", "--config=" + conf}, "t"),
      box.Path("/probe-errors")));
  std::string errors;
  bool done = false;
  // At most 600 looks 20 ms apart, about 12 seconds; the loop ends early once Poll has reaped the
  // probe.
  for (int i = 0; i < 600 && !(done = probe.Poll(&errors)); ++i) usleep(20 * 1000);
  ASSERT_TRUE(done) << "rclone's probe did not end";
  EXPECT_TRUE(Says_Cloud_Unreachable(errors)) << errors;
  EXPECT_FALSE(probe.running());
}

TEST(CloudProbeTest, AHolderEndsItsProbe) {
  Sandbox box;
  CloudProbe probe;
  // The sleep far outlasts the test, so Poll must find it running, and only Stop can bring
  // running() back to false.
  ASSERT_TRUE(probe.Start({"/bin/sleep", "30"}, box.Path("/probe-errors")));
  EXPECT_TRUE(probe.running());
  std::string errors;
  EXPECT_FALSE(probe.Poll(&errors));
  probe.Stop();
  EXPECT_FALSE(probe.running());
  // The probe is already stopped at this point, so the refusal comes from the empty vector and not
  // from a running child.
  EXPECT_FALSE(probe.Start({}, box.Path("/probe-errors")));
}

}  // namespace
