/*
 * Runs Rclone_Version_From_Output over a table of outputs: first lines ended by a newline, CRLF or
 * nothing, and texts that must give "", such as a shell error, a number without "v" or a blank
 * first line.
 */
#include "handlers/about_request.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutRequestTest, RcloneVersionIsTheWordAfterRcloneOnTheFirstLine) {
  struct Case {
    const char* output;
    const char* version;
  };
  const Case cases[] = {
      {"rclone v1.60.1-DEV\n- os/version: debian 12.5 (64 bit)\n", "v1.60.1-DEV"},
      {"rclone v1.50.2\n", "v1.50.2"},
      {"rclone v1.66.0", "v1.66.0"},
      {"rclone v1.60.1-DEV\r\n", "v1.60.1-DEV"},
      {"", ""},
      {"sh: 1: rclone: not found\n", ""},
      {"rclone 1.60\n", ""},
      {"rclone v\n", ""},
      {"\nrclone v1.60.1\n", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rclone_Version_From_Output(c.output), c.version) << c.output;
}

}  // namespace
