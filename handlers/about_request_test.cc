/*
 * Checks how the about request learns rclone's version and when a kept one still counts. The first
 * tests call the parser, the cache reader and the file identity directly; the last sends whole
 * sfy-web requests in a sandbox, where the three work together. Its fake rclone logs each run, so
 * the log's length tells a cached answer from a fresh one.
 */
#include "handlers/about_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testsupport/sandbox.h"

namespace {

TEST(AboutRequestTest, RcloneVersionIsTheWordAfterRcloneOnTheFirstLine) {
  struct Case {
    const char* output;
    const char* version;
  };
  // The word needs a character after the "v", so "rclone v" gives "", and a leading empty line
  // fails because just the first line is read.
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

TEST(AboutRequestTest, ACachedVersionCountsOnlyForItsOwnProgramFile) {
  // Same field order as Program_Identity: device 2049, inode 131, size 27, then the two times.
  // Appending "3" below makes a longer last number, which a mere prefix comparison would accept.
  const std::string id = "2049 131 27 1700000000000000001 1700000000000000002";
  struct Case {
    const char* label;
    std::string text;
    std::string identity;
    const char* version;
  } cases[] = {
      {"kept for this file", Version_Cache_Text(id, "v1.60.1"), id, "v1.60.1"},
      {"kept for another file", Version_Cache_Text(id, "v1.60.1"), id + "3", ""},
      {"no identity known", Version_Cache_Text("", "v1.60.1"), "", ""},
      {"empty cache", "", id, ""},
      {"identity only", id + "\n", id, ""},
      {"an extra line", Version_Cache_Text(id, "v1.60.1") + "x\n", id, ""},
      {"not a version word", Version_Cache_Text(id, "1.60"), id, ""},
      {"two words", Version_Cache_Text(id, "v1.60 x"), id, ""},
      {"a carriage return", id + "\nv1.60.1\r\n", id, ""},
  };
  // For "v1.60 x" the parser gives "v1.60", which differs from the kept line, so the whole entry
  // is dropped rather than shortened.
  for (const Case& c : cases) EXPECT_EQ(Cached_Version(c.text, c.identity), c.version) << c.label;
}

TEST(AboutRequestTest, ProgramIdentityChangesWithTheFileAndNeedsAPlainFile) {
  Sandbox box;
  const std::string path = box.Path("/prog");
  EXPECT_EQ(Program_Identity(path), "");
  EXPECT_EQ(Program_Identity(box.root()), "") << "a folder is no program file";
  Spit(path, "one");
  const std::string first = Program_Identity(path);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(Program_Identity(path), first);
  // Five bytes instead of three: the size differs even if both writes get the same timestamp.
  Spit(path, "three");
  EXPECT_NE(Program_Identity(path), first);
}

// rclone is asked for its version once for each program file: a second
// request reads the kept version, a changed program is asked again, and a
// program that tells no version is asked every time.
TEST(AboutRequestTest, TheRcloneVersionIsAskedOncePerProgramFile) {
  Sandbox box;
  // "about" is a session action; without the token the request is refused before its handler runs.
  const std::string token = box.New_Session();
  const std::string calls = box.Path("/rclone-calls");
  auto fake = [&](const std::string& first_line) {
    box.Install_Fake_Rclone("#!/bin/sh\necho called >> '" + calls + "'\necho '" + first_line +
                            "'\necho '- os/version: test'\n");
  };
  auto about = [&] {
    CgiAnswer a = box.Cgi("sfy-web", {{"act", "about"}}, token);
    EXPECT_TRUE(a.success()) << a.body;
    return a.str("rclone_version");
  };
  auto call_count = [&] {
    const std::string text = Slurp(calls);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  fake("rclone v1.60.1");
  EXPECT_EQ(about(), "v1.60.1");
  EXPECT_EQ(about(), "v1.60.1");
  EXPECT_EQ(call_count(), 1);
  // The first line's new length changes the script's size, and so its identity.
  fake("rclone v1.66.0-beta");
  EXPECT_EQ(about(), "v1.66.0-beta");
  EXPECT_EQ(about(), "v1.66.0-beta");
  EXPECT_EQ(call_count(), 2);
  fake("no version here");
  EXPECT_EQ(about(), "");
  EXPECT_EQ(about(), "");
  // Two more runs on top of 2, because an empty version is never written to the cache.
  EXPECT_EQ(call_count(), 4);
}

}  // namespace
