// scripts/install.sh and scripts/uninstall.sh in a private root: what they
// put where, an upgrade that keeps the data, the installed site answering
// through lighttpd, and an uninstall that keeps the data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "testsupport/sandbox.h"
#include "testsupport/web_client.h"

namespace {

// Gives each test its own sandbox as the root for the scripts and the installed programs. Script
// runs a deployment script there, App names a path in the installed tree, and Installed_Cgi talks
// to the installed front end rather than the one in the build folder.
class InstallTest : public ::testing::Test {
 protected:
  // The map is taken by value, so the two folder settings are added to a copy; they replace
  // entries of the same name that a caller passed.
  ProgramResult Script(const std::string& name, std::map<std::string, std::string> extra = {}) {
    extra["SFY_BIN_DIR"] = SFY_BIN_DIR;
    extra["SFY_WEB_DIR"] = std::string(SFY_BIN_DIR) + "/../web";
    return Run_Program({Source_Path("scripts/" + name)}, box_.Env(extra), "", 120);
  }
  std::string App(const std::string& rest) {
    return box_.Path("/usr/local/Modbay/skyFerry" + rest);
  }
  // The preset supplies the cloud type, which is why the list_task requests below carry no
  // task_type.
  CgiAnswer Installed_Cgi(const std::vector<std::pair<std::string, std::string>>& params,
                          const std::string& token) {
    return box_.Cgi(App("/bin/sfy-cgi"), params, token, true,
                    {{"SFY_PRESET_CLOUD_TYPE", "JDcloud"}});
  }
  static bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
  // Counts exact copies of the agent's every-minute crontab line, including its line break, so an
  // altered line does not count. The tests expect 1 after one or two installations and 0 after
  // removal.
  size_t Agent_Lines() {
    const std::string crontab = Slurp(box_.Path("/var/spool/cron/crontabs/root"));
    const std::string line = "* * * * * " + App("/bin/porterd") + "\n";
    size_t count = 0;
    for (size_t at = crontab.find(line); at != std::string::npos; at = crontab.find(line, at + 1))
      ++count;
    return count;
  }

  Sandbox box_;
};

// One long sequence on the same root: install, create data, install again, uninstall, install once
// more. The steps build on each other, because the token, task and settings made after the first
// installation are what the later checks look for.
TEST_F(InstallTest, InstallTwiceKeepsTheDataAndUninstallKeepsItToo) {
  // A foreign cron job is there before the first installation, so each later edit of the crontab
  // has to leave it alone.
  Spit(box_.Path("/var/spool/cron/crontabs/root"), "0 3 * * * /usr/bin/other-job\n");
  ProgramResult first = Script("install.sh");
  ASSERT_EQ(first.exit_status, 0) << first.err;
  for (const char* prog : {"sfy-cgi", "sfy-web", "sfy-admin", "porterd", "rclone"}) {
    EXPECT_TRUE(Executable(App("/bin/") + prog)) << prog;
  }
  // rclone is linked, not copied. The access check above follows links, so it also needs the
  // link's target to exist.
  EXPECT_TRUE(std::filesystem::is_symlink(App("/bin/rclone")));
  EXPECT_EQ(Slurp(App("/web/adopt.html")), Slurp(Source_Path("web/adopt.html")));
  EXPECT_EQ(Slurp(box_.Path("/etc/pam.d/skyferry")), Slurp(Source_Path("deploy/pam.d/skyferry")));
  EXPECT_TRUE(Executable(App("/site/cgi-bin/skyferry-Baidu_Cloud.cgi")));
  EXPECT_EQ(Agent_Lines(), 1u);

  // Data made with the installed programs: a task, a setting, a session.
  box_.Make_Share("/Docs");
  ProgramResult session =
      Run_Program({App("/bin/sfy-admin"), "session-new", "admin", "3600"}, box_.Env());
  ASSERT_EQ(session.exit_status, 0) << session.err;
  // Only the first 32 characters of the output are the token; whatever follows, such as the line
  // end, is cut off.
  const std::string token = session.out.substr(0, 32);
  // The task only has to be stored and listed again; the test never starts it.
  CgiAnswer added = Installed_Cgi({{"act", "add"},
                                   {"task_name", "Kept"},
                                   {"backup_mode", "NAStoCloud"},
                                   {"source_folder_path", "/Docs"},
                                   {"destination_path", "bkt/docs"},
                                   {"access_key", "AK"},
                                   {"secret_key", "SK"},
                                   {"JDcloud_server", "http://127.0.0.1:9"},
                                   {"JDcloud_storage_category", "STANDARD"},
                                   {"upload_concurrency", "4"},
                                   {"folder_sync_enable", "true"},
                                   {"encrypted_connection_enable", "false"},
                                   {"backup_scheduling_enable", "false"},
                                   {"bandwidth_limite_enable", "false"},
                                   {"bandwidth_qouta", "0"},
                                   {"simultaneous_transfer_quantity", "2"},
                                   {"mission_mode_enable", "false"},
                                   {"mission_time_limite_enable", "false"},
                                   {"file_included_enable", "false"},
                                   {"file_excluded_enable", "false"},
                                   {"maximum_size_filter_enable", "false"},
                                   {"minimum_size_filter_enable", "false"},
                                   {"waiting_other_task_enable", "false"}},
                                  token);
  ASSERT_TRUE(added.success()) << added.body;
  const std::string settings_before = Slurp(box_.Path(kEtcDir) + "/settings.conf");
  // With an empty snapshot the comparisons after the upgrade and the removal would say nothing
  // about kept settings.
  ASSERT_FALSE(settings_before.empty());
  Spit(box_.Path("/var/log/system-events.log"), "an older event line\n");

  ProgramResult second = Script("install.sh");
  ASSERT_EQ(second.exit_status, 0) << second.err;
  // The second run must find its earlier line instead of adding another.
  EXPECT_EQ(Agent_Lines(), 1u);
  EXPECT_NE(Slurp(box_.Path("/var/spool/cron/crontabs/root")).find("/usr/bin/other-job"),
            std::string::npos);
  EXPECT_EQ(Slurp(box_.Path(kEtcDir) + "/settings.conf"), settings_before);
  // rfind with position 0 tests for a prefix: the old line must still come first, while new lines
  // may follow it.
  EXPECT_EQ(Slurp(box_.Path("/var/log/system-events.log")).rfind("an older event line\n", 0), 0u);
  // The token dates from before the upgrade, so this answer shows that the session survived as
  // well as the task.
  CgiAnswer listed = Installed_Cgi({{"act", "list_task"}}, token);
  EXPECT_TRUE(listed.success()) << listed.body;
  EXPECT_NE(listed.body.find("\"Kept\""), std::string::npos) << listed.body;

  // The installed site, run by lighttpd as the service unit runs it.
  const std::string unit = Slurp(box_.Path("/etc/systemd/system/skyferry-web.service"));
  // -D keeps lighttpd in the foreground, where the service manager can supervise it, and the path
  // must be that of the installed configuration.
  EXPECT_NE(unit.find("-D -f " + App("/site/lighttpd.conf")), std::string::npos) << unit;

  ProgramResult removed = Script("uninstall.sh");
  ASSERT_EQ(removed.exit_status, 0) << removed.err;
  for (const char* gone :
       {"/bin/sfy-cgi", "/bin/sfy-web", "/bin/porterd", "/bin/rclone", "/web", "/site"}) {
    EXPECT_FALSE(std::filesystem::exists(App(gone))) << gone;
  }
  EXPECT_FALSE(std::filesystem::exists(box_.Path("/etc/pam.d/skyferry")));
  EXPECT_EQ(Agent_Lines(), 0u);
  // Full equality: after the removal the crontab has exactly the bytes it had before the first
  // installation.
  EXPECT_EQ(Slurp(box_.Path("/var/spool/cron/crontabs/root")), "0 3 * * * /usr/bin/other-job\n");
  EXPECT_EQ(Slurp(box_.Path(kEtcDir) + "/settings.conf"), settings_before);
  EXPECT_TRUE(
      std::filesystem::exists(box_.Path("/usr/local/Modbay/skyFerry/database/SFY_task_configure")));
  // The session files stay too, which lets the old token work again after the last installation
  // below.
  EXPECT_FALSE(std::filesystem::is_empty(box_.Path(kEtcDir) + "/sessions"));

  // Installing again brings the same data back into service.
  ASSERT_EQ(Script("install.sh").exit_status, 0);
  EXPECT_NE(Installed_Cgi({{"act", "list_task"}}, token).body.find("\"Kept\""), std::string::npos);
}

TEST_F(InstallTest, TheInstalledSiteAnswersThroughLighttpd) {
  // The port is picked before installing, because the installer is told the port and has to name
  // it in the address it prints.
  const int port = Free_Loopback_Port();
  ASSERT_GT(port, 0);
  ProgramResult installed = Script("install.sh", {{"SFY_HTTP_PORT", std::to_string(port)}});
  ASSERT_EQ(installed.exit_status, 0) << installed.err;
  EXPECT_NE(installed.out.find("http://127.0.0.1:" + std::to_string(port) + "/"),
            std::string::npos);
  const std::string token = box_.New_Session();
  pid_t pid = fork();
  if (pid == 0) {
    // The child becomes lighttpd. If that fails, _exit ends it at once, so that a second copy of
    // the test program does not carry on from here.
    execl("/usr/sbin/lighttpd", "lighttpd", "-D", "-f", App("/site/lighttpd.conf").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  HttpAnswer answer;
  // Polls until the server answers, at most 100 times with 50 ms between tries, so about 5 seconds
  // of waiting. Status 0 stands for no answer yet; any other status ends the loop, even an error.
  for (int i = 0; i < 100 && answer.status == 0; ++i) {
    usleep(50 * 1000);
    answer = Http_Request(port, "GET", "/cgi-bin/sfy-web.cgi?act=whoami", "",
                          {"Cookie: sfy_session=" + token});
  }
  // From the fork on, the checks are EXPECT and not ASSERT: an early return would skip the kill
  // below and leave lighttpd running.
  EXPECT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.str("user"), "admin");
  EXPECT_EQ(Http_Request(port, "GET", "/adopt.html").status, 200);
  kill(pid, SIGTERM);
  int status = 0;
  // Collects the child so that no zombie remains; the wait is repeated only when a signal
  // interrupted it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace
