/*
 * Checks the line splitter on its own, then the temporary files with real shell commands inside a
 * sandbox. The file tests follow the life of one object: create, run, read back, run again, and
 * removal by the destructor. The last test covers a command ended by a signal and outputs sent to
 * descriptors chosen by the caller.
 */
#include "browse/listing_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(ListingFiles, SplitsLinesDroppingOnlyTheLineEnd) {
  // An empty text gives no lines at all, while an empty line between two others is kept as "".
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a/\n", {"a/"}},
      {"a/\nb\n", {"a/", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"last without end", {"last without end"}},
      {"x\ny", {"x", "y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split_Listing_Lines(c.text), c.lines) << "text: " << c.text;
  }
}

TEST(ListingFiles, CommandOutputsLandInFreshOwnerOnlyFilesThatAreRemoved) {
  Sandbox sandbox;
  std::string output, error;
  {
    ListingFiles files;
    output = files.output_path();
    error = files.error_path();
    EXPECT_EQ(output, sandbox.Path("/usr/local/tmp/sky_ferry_") + std::to_string(getpid()));
    EXPECT_EQ(error, output + "_error");
    ASSERT_EQ(files.Create(), 0);
    struct stat st;
    ASSERT_EQ(lstat(output.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so an
    // extra bit of those would fail the test too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A wait status carries the exit code in its second byte, so exit 3 is expected as 3 << 8,
    // which is 768.
    EXPECT_EQ(files.Run("printf 'one\\ntwo\\n'; echo oops >&2; exit 3"), 3 << 8);
    std::vector<std::string> lines;
    ASSERT_EQ(files.Read_Lines(&lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Slurp(error), "oops\n");
    // A second run starts from empty files.
    EXPECT_EQ(files.Run("echo three"), 0);
    ASSERT_EQ(files.Read_Lines(&lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"three"}));
    EXPECT_EQ(Slurp(error), "");
  }
  // The object went out of scope with the block above, so its destructor must have removed both
  // names by now.
  EXPECT_NE(access(output.c_str(), F_OK), 0);
  EXPECT_NE(access(error.c_str(), F_OK), 0);
}

TEST(ListingFiles, RunnerReportsSignalsAndRoutesOutputs) {
  Sandbox sandbox;
  ListingFiles files;
  ASSERT_EQ(files.Create(), 0);
  // $$ is the shell's own process id, so the shell itself dies by the signal and the status holds
  // no exit code.
  int status = files.Run("kill -s INT $$");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // Standard output sent to standard error: nothing reaches our standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run_Shell_Command_With_Outputs("echo to-stdout", STDERR_FILENO, STDERR_FILENO), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
