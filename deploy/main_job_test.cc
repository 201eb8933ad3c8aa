// The main job (scripts/demo.sh) without a terminal: it installs into a
// private root, does its backup and restore through lighttpd, prints a
// one-time login link, stops on its own and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/sandbox.h"

namespace {

TEST(MainJobTest, RunsTheBackupAndRestoreThroughHttpAndStopsWithoutATerminal) {
  ProgramResult r = Run_Program({Source_Path("scripts/demo.sh")},
                                {{"SFY_BIN_DIR", SFY_BIN_DIR},
                                 {"SFY_WEB_DIR", std::string(SFY_BIN_DIR) + "/../web"},
                                 {"SFY_ROOT", ""}},
                                "", 600);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  for (const char* line :
       {"== log in with a one-time link", "\"user\": \"admin\"", "status: Finish",
        "identical: 4 files", "standard input is not a terminal: stopping now"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  std::smatch link;
  const std::regex link_form("http://127\\.0\\.0\\.1:([0-9]+)/adopt\\.html#token=[0-9a-f]{32}\n");
  ASSERT_TRUE(std::regex_search(r.out, link, link_form)) << r.out;
  // Every request went to the web server: its URLs are named, the CGI
  // environment never set by hand.
  EXPECT_NE(r.out.find("/cgi-bin/skyferry-JDcloud.cgi"), std::string::npos);
  // The private root is gone.
  std::smatch root;
  ASSERT_TRUE(std::regex_search(r.out, root,
                                std::regex("private root (/tmp/skyferry-demo\\.[A-Za-z0-9]+)")));
  EXPECT_FALSE(std::filesystem::exists(root[1].str()));
}

}  // namespace
