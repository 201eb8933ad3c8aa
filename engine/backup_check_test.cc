// The check after a backup: its command line and the reading of its result.
#include "engine/backup_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "testsupport/sandbox.h"

namespace {

using Strings = std::vector<std::string>;

// The expected vectors are compared element by element, so each case fixes the order of the kept
// arguments as well as which ones survive. The check must look at the same files through the same
// remote as the transfer did, hence the filter, size, connection and configuration options stay,
// while pacing, progress and deletion options go.
TEST(BackupCheckTest, ArgumentsKeepSidesFiltersAndConfigurationOnly) {
  const Strings transfer = {"/r/rclone",
                            "sync",
                            "/volume1/Src",
                            "id:bkt/dst",
                            "-P",
                            "--buffer-size",
                            "4M",
                            "--create-empty-src-dirs",
                            "--no-check-certificate=true",
                            "--bwlimit",
                            "100",
                            "--transfers=2",
                            "--timeout=1m",
                            "--retries-sleep=1s",
                            "--retries",
                            "3",
                            "--s3-upload-cutoff",
                            "5G",
                            "--contimeout=30m",
                            "--stats",
                            "1s",
                            "--config=/r/rclone.conf",
                            "--delete-before",
                            "--user-agent",
                            "ua",
                            "--max-size",
                            "10M",
                            "--filter-from",
                            "/r/tmp/f",
                            "--exclude-from",
                            "/r/tmp/e"};
  // An option written as two words has to leave with its value: "--bwlimit" takes "100" along and
  // "--retries" takes "3", as a value left behind would stand as an extra path. "--timeout=1m" is
  // one word and stays whole. "--one-way" is appended last.
  EXPECT_EQ(
      Check_Arguments(transfer, false),
      (Strings{"/r/rclone", "check", "/volume1/Src", "id:bkt/dst", "--no-check-certificate=true",
               "--timeout=1m", "--s3-upload-cutoff", "5G", "--contimeout=30m",
               "--config=/r/rclone.conf", "--user-agent", "ua", "--max-size", "10M",
               "--filter-from", "/r/tmp/f", "--exclude-from", "/r/tmp/e", "--one-way"}));
  // The Baidu Cloud form lists fast; an encrypted task's objects are
  // crypt's, read on the task's crypt layer below the bucket.
  EXPECT_EQ(Check_Arguments({"/r/rclone", "sync", "--fast-list", "/s", "id:b"}, true),
            (Strings{"/r/rclone", "cryptcheck", "--fast-list", "/s", "id-crypt:", "--one-way"}));
  // The bucket name drops out and the rest of the path stays: "id:bkt/dst/sub" becomes
  // "id-crypt:dst/sub", where the bare "id:b" above leaves nothing after the colon.
  EXPECT_EQ(
      Check_Arguments({"/r/rclone", "sync", "/s", "id:bkt/dst/sub", "--config=/r/c"}, true),
      (Strings{"/r/rclone", "cryptcheck", "/s", "id-crypt:dst/sub", "--config=/r/c", "--one-way"}));
  // An empty command stays empty, without even a lone "--one-way".
  EXPECT_TRUE(Check_Arguments({}, false).empty());
}

TEST(BackupCheckTest, ResultFromStatusAndOutput) {
  const std::string recorded =
      Slurp(Source_Path("engine/testdata/rclone-1.60-errors/check-size-differs.stderr"));
  // An empty recording ends the test here, before the table takes it as input.
  ASSERT_FALSE(recorded.empty());
  const int ok = 0;
  // A wait status, not an exit code: the code sits in the second byte, so 256 reads back as
  // WEXITSTATUS 1.
  const int failed = 1 << 8;  // exit status 1
  struct Case {
    const char* name;
    int status;
    std::string output;
    CheckResult result;
  };
  // A failed status alone does not tell a mismatch from an error; the output decides. "10
  // differences found" contains the text "0 differences found", so the count must be read as a
  // whole number.
  const Case cases[] = {
      {"exit 0", ok, "NOTICE: S3 bucket b: 0 differences found\n", CheckResult::kOk},
      {"recorded size difference", failed, recorded, CheckResult::kMismatch},
      {"missing file", failed, "ERROR : a.txt: File not in S3 bucket b\n", CheckResult::kMismatch},
      {"ten differences", failed, "NOTICE: x: 10 differences found\n", CheckResult::kMismatch},
      {"failure without differences", failed,
       "Failed to create file system: dial tcp 127.0.0.1:9: connect: connection refused\n",
       CheckResult::kError},
      {"zero differences but failed", failed, "NOTICE: x: 0 differences found\n",
       CheckResult::kError},
      {"not started", -1, "", CheckResult::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check_Result_From(c.status, c.output), c.result);
  }
}

}  // namespace
