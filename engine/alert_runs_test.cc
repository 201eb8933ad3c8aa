// Alerts of real runs (stand-in rclone, engine/run_test_fixture.h) and of
// the real porterd, delivered to a real SMTP server (aiosmtpd) and a real
// HTTP receiver on loopback.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_settings.h"
#include "engine/backup_run.h"
#include "engine/run_test_fixture.h"
#include "platform/json.h"
#include "testsupport/alert_receivers.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Block_160;
using run_fixture::Task_Key;

// A received webhook call: the parsed body.
ScopedJson Posted_Body(const std::string& record) {
  // The receiver's record is JSON whose "body" member holds the request body as text, so it takes
  // two parses to reach the members of the webhook message.
  ScopedJson outer(Json_Parse_Text(record.c_str()));
  return ScopedJson(Json_Parse_Text(Json_Text(outer.get(), "body").c_str()));
}

// The event words of every alert carried by the webhook calls, in order.
std::vector<std::string> Posted_Events(const LoopbackReceiver& hook) {
  std::vector<std::string> events;
  for (const std::string& record : hook.Records()) {
    ScopedJson body = Posted_Body(record);
    json_object* list = Json_Get_Member(body.get(), "alerts");
    // One call can carry several alerts, so the result may be longer than Records(). A body
    // without an "alerts" list adds nothing.
    for (size_t i = 0; list != nullptr && i < Json_Array_Size(list); ++i) {
      events.push_back(Json_Text(Json_Array_Get(list, i), "event"));
    }
  }
  return events;
}

// The message as the SMTP receiver got it, headers and text together, with CRLF line ends; the
// tests search it for "\r\n" around a line to match that line whole.
std::string Mail_Data(const std::string& record) {
  ScopedJson parsed(Json_Parse_Text(record.c_str()));
  return Json_Text(parsed.get(), "data");
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gives a test its own sandbox, a mail and a web receiver on loopback, and alert settings that
// point at both. Runs and senders work in other processes, so a test must wait for them before it
// reads Records().
class AlertRunsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    run_fixture::Install_Scenario_Rclone(box_);
    Spit(box_.Make_Share("/Src") + "/a.txt", "a");
    // Smtp_Env() is called here and not in a constructor, because only after construction does the
    // virtual call reach a derived fixture's override.
    smtp_ = std::make_unique<LoopbackReceiver>(
        LoopbackReceiver::Smtp(box_.root() + "/smtp", 0, Smtp_Env()));
    hook_ = std::make_unique<LoopbackReceiver>(LoopbackReceiver::Http(box_.root() + "/hook"));
    // A fatal failure here skips the test body, but TearDown still runs and asks both receivers
    // for their pids. Both pointers must therefore be set before this check.
    ASSERT_TRUE(smtp_->ok() && hook_->ok());
    Set("mail_url", "smtp://127.0.0.1:" + std::to_string(smtp_->port()));
    Set("mail_from", "skyFerry <nas@example.org>");
    Set("mail_to", "owner@example.org, second@example.org");
    // {exit} is filled in when the call is made: the tests see /ping/1 after a failed run and
    // /ping/0 after a successful one.
    Set("webhook_url", "http://127.0.0.1:" + std::to_string(hook_->port()) + "/ping/{exit}");
    // With both waits at zero an alert is not held back to be grouped with others. The folding
    // test sets its own values.
    Set("group_wait_seconds", "0");
    Set("min_interval_seconds", "0");
  }

  void TearDown() override {
    EXPECT_TRUE(Wait()) << "a run or a sender was still going at the end";
  }

  virtual std::map<std::string, std::string> Smtp_Env() { return {}; }

  void Set(const std::string& key, const std::string& value) {
    std::string error;
    // A fatal assertion in a helper returns from the helper only. The test is marked as failed,
    // but the caller goes on with its next line.
    ASSERT_EQ(Set_Alert_Setting(key, value, &error), 0) << key << ": " << error;
  }

  // Waits for every run and sender, but not for the receivers.
  bool Wait(int seconds = 60) {
    // The receivers run until the fixture is destroyed, so their pids are passed along to be left
    // out of the wait.
    return run_fixture::Wait_For_All_Runs(seconds, {smtp_->pid(), hook_->pid()});
  }

  // Starting a run only launches it; the wait then covers the run and its alert senders, so the
  // caller can read the task status and the receivers' records straight away.
  void Run_To_End(const std::string& id) {
    RunStartReport report;
    Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
    ASSERT_TRUE(report.started) << report.error_code << " " << report.error_msg;
    ASSERT_TRUE(Wait());
  }

  // Runs porterd once with the given time as its clock, which lets a test step over hours at once.
  // Senders it started are waited for before the result is returned. The check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  ProgramResult Porterd_At(int64_t now) {
    ProgramResult r =
        Run_Program({Program_Path("porterd"), "--now", std::to_string(now)}, box_.Env());
    EXPECT_TRUE(Wait());
    return r;
  }

  // Declared before the receivers so that it is destroyed after them: members go in reverse order,
  // and the receivers were given directories below its root.
  Sandbox box_;
  std::unique_ptr<LoopbackReceiver> smtp_;
  std::unique_ptr<LoopbackReceiver> hook_;
};

TEST_F(AlertRunsTest, AFailingRunSendsOneMailAndOneWebhookCallWithItsStoryInThem) {
  const std::string id = Add_Run_Task();
  const std::string name = Task_Key(id, "task_name");
  run_fixture::Set_Scenario(box_, id,
                            "echo 'ERROR : a.txt: Failed to copy: 403 AccessDenied' >&2\n"
                            "echo 'ERROR : Attempt 3/3 failed with 1 errors' >&2\nexit 1\n");
  // The two clock readings enclose the run, so the alert's time must lie between them, ends
  // included.
  const int64_t before = time(nullptr);
  Run_To_End(id);
  const int64_t after = time(nullptr);
  ASSERT_EQ(Task_Key(id, "task_status"), "Error");

  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson posted(Json_Parse_Text(hook_->Records()[0].c_str()));
  EXPECT_EQ(Json_Text(posted.get(), "path"), "/ping/1") << "a failure is a non-zero exit status";
  EXPECT_EQ(Json_Text(posted.get(), "content_type"), "application/json");
  ScopedJson body = Posted_Body(hook_->Records()[0]);
  ASSERT_TRUE(body);
  EXPECT_EQ(Json_Text(body.get(), "event"), "failed");
  EXPECT_EQ(Json_Text(body.get(), "task_id"), id);
  EXPECT_EQ(Json_Text(body.get(), "task_name"), name);
  EXPECT_EQ(Json_Text(body.get(), "cloud_server_type"), "JDcloud");
  int64_t at = 0;
  ASSERT_EQ(Json_Get_Int64(body.get(), "time", &at), 0);
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  const std::string message = Json_Text(body.get(), "message");
  EXPECT_TRUE(Contains(message, "Backup job " + name + " failed.")) << message;
  EXPECT_TRUE(Contains(message, "Started: ")) << message;
  EXPECT_TRUE(Contains(message, "Ended: ")) << message;
  // In the webhook message the two error lines are joined by a bare newline; the mail below
  // carries the same text with CRLF.
  EXPECT_TRUE(Contains(
      message, "ERROR : a.txt: Failed to copy: 403 AccessDenied\nERROR : Attempt 3/3 failed"))
      << message;

  ASSERT_EQ(smtp_->Records().size(), 1u);
  ScopedJson mail(Json_Parse_Text(smtp_->Records()[0].c_str()));
  // The envelope sender is the bare address, without the display name that mail_from was set with.
  EXPECT_EQ(Json_Text(mail.get(), "mail_from"), "nas@example.org");
  json_object* rcpts = Json_Get_Member(mail.get(), "rcpt_tos");
  // The single mail_to setting is split at its comma into two recipients, and the space after the
  // comma is dropped.
  ASSERT_EQ(Json_Array_Size(rcpts), 2u);
  EXPECT_STREQ(Json_String_Value(Json_Array_Get(rcpts, 0)), "owner@example.org");
  EXPECT_STREQ(Json_String_Value(Json_Array_Get(rcpts, 1)), "second@example.org");
  const std::string data = Mail_Data(smtp_->Records()[0]);
  EXPECT_TRUE(Contains(data, "\r\nSubject: skyFerry: backup job \"" + name + "\" failed\r\n"))
      << data;
  EXPECT_TRUE(Contains(data, "\r\nService: JDcloud\r\n")) << data;
  EXPECT_TRUE(Contains(data, "\r\nERROR : a.txt: Failed to copy: 403 AccessDenied\r\n")) << data;

  const std::vector<std::string> rows = run_fixture::Rows(id);
  // The two delivery rows checked below are among the four. The exact total also catches an extra
  // row that those two checks would not notice.
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_TRUE(std::count(rows.begin(), rows.end(),
                         "SUCCESS [JDcloud] Alert \"failed\" for backup job " + name +
                             " was sent by e-mail.") == 1);
  EXPECT_TRUE(std::count(rows.begin(), rows.end(),
                         "SUCCESS [JDcloud] Alert \"failed\" for backup job " + name +
                             " was sent by webhook.") == 1);
}

TEST_F(AlertRunsTest, TheTimeLimitAndAStartThatFailsAlert) {
  const std::string limited = Add_Run_Task({{"cloud_server_type", "BackBlaze"},
                                            {"mission_time_limite_enable", "true"},
                                            {"max_transfer_time", "1"}});
  // The block reports 1m1.0s of elapsed time against a max_transfer_time of 1, so the limit is hit
  // through the reported figure while the script itself sleeps for 20 seconds at most.
  run_fixture::Set_Block(box_, "b61",
                         Block_160("2 MiB / 9 MiB, 22%, 1 MiB/s, ETA 7s", "0 / 1, 0%", "1m1.0s"));
  run_fixture::Set_Scenario(box_, limited, "block b61; exec sleep 20\n");
  Run_To_End(limited);
  ASSERT_EQ(Task_Key(limited, "task_status"), "Abort");
  ASSERT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"time_limit"}));
  EXPECT_TRUE(Contains(Mail_Data(smtp_->Records().at(0)), "was stopped by its time limit"));

  // No share /Gone was made. The start itself is still reported as started, which Run_To_End
  // asserts; the missing folder shows up later, as a not_started alert.
  const std::string gone = Add_Run_Task({{"source_folder_path", "[\"/Gone\"]"}});
  Run_To_End(gone);
  const std::vector<std::string> events = Posted_Events(*hook_);
  // Counted and not compared as a whole list, because the time_limit alert of the first run is
  // still among the records.
  EXPECT_EQ(std::count(events.begin(), events.end(), "not_started"), 1)
      << testing::PrintToString(events);
}

TEST_F(AlertRunsTest, ARecoveredDeadRunAlertsOnceOnTheAgentsPass) {
  // A run whose processes are gone: the recorded ids belong to this test
  // process, alive but not the run.
  const std::string me = std::to_string(getpid());
  const std::string id =
      Add_Run_Task({{"task_status", "Executing"}, {"task_pid", me}, {"task_monitor_pid", me}});
  // The first pass finds the dead run and closes it as Error; the second, a minute later, must add
  // no alert. The one-element list below proves both.
  EXPECT_EQ(Porterd_At(time(nullptr)).exit_status, 0);
  EXPECT_EQ(Porterd_At(time(nullptr) + 60).exit_status, 0);
  ASSERT_EQ(Task_Key(id, "task_status"), "Error");
  EXPECT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"recovered"}));
  ASSERT_EQ(smtp_->Records().size(), 1u);
  const std::string data = Mail_Data(smtp_->Records()[0]);
  EXPECT_TRUE(Contains(data, "was recovered after its run died\r\n")) << data;
  EXPECT_TRUE(Contains(data, "The run ended without finishing.")) << data;
}

TEST_F(AlertRunsTest, ASuccessPingGoesOnlyWhenItIsOn) {
  const std::string id = Add_Run_Task();
  Run_To_End(id);
  ASSERT_EQ(Task_Key(id, "task_status"), "Finish");
  EXPECT_TRUE(hook_->Records().empty());
  EXPECT_TRUE(smtp_->Records().empty());

  // On for the webhook only, as a dead man's switch wants it.
  Set("notify_success", "true");
  Set("mail_notify_success", "false");
  Run_To_End(id);
  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson posted(Json_Parse_Text(hook_->Records()[0].c_str()));
  EXPECT_EQ(Json_Text(posted.get(), "path"), "/ping/0");
  // One event only, although two runs succeeded: the first one is not reported afterwards when the
  // setting is turned on.
  EXPECT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"succeeded"}));
  EXPECT_TRUE(smtp_->Records().empty());
}

TEST_F(AlertRunsTest, AnOverdueTaskAlertsOnceUntilItSucceedsAndMissesItsWindowAgain) {
  // This task has never succeeded, so its window counts from create_time. With 2 hours, 1700007200
  // is still inside and 1700007260 is overdue.
  const std::string id = Add_Run_Task({{"alert_window_hours", "2"}, {"create_time", "1700000000"}});
  const std::string quiet = Add_Run_Task({{"create_time", "1700000000"}});  // no window
  // Only overdue events are counted, since the failing run further down puts a "failed" alert on
  // the same receiver.
  auto overdue_count = [&] {
    const std::vector<std::string> events = Posted_Events(*hook_);
    return std::count(events.begin(), events.end(), "overdue");
  };
  EXPECT_EQ(Porterd_At(1700000000 + 2 * 3600).exit_status, 0);
  EXPECT_EQ(overdue_count(), 0) << "still within the window";
  EXPECT_EQ(Porterd_At(1700000000 + 2 * 3600 + 60).exit_status, 0);
  ASSERT_EQ(overdue_count(), 1);
  ScopedJson body = Posted_Body(hook_->Records().back());
  EXPECT_EQ(Json_Text(body.get(), "task_id"), id);
  EXPECT_TRUE(
      Contains(Json_Text(body.get(), "message"), "no successful run for more than 2 hours"));
  EXPECT_TRUE(
      Contains(Mail_Data(smtp_->Records().back()), "has not succeeded within its alert window"));
  Porterd_At(1700000000 + 5 * 3600);
  Porterd_At(1700000000 + 50 * 3600);
  EXPECT_EQ(overdue_count(), 1) << "one alert per missed window";

  // A success opens a new window; a failure does not.
  Run_To_End(id);
  // Runs use the real clock, so the new window is measured from now and not from create_time. One
  // hour later is inside the 2 hours, three hours later is outside, and four hours later must not
  // repeat the alert: the count goes 1, 2, 2.
  const int64_t success = time(nullptr);
  run_fixture::Set_Scenario(box_, id, "echo 'ERROR : boom' >&2\nexit 1\n");
  Run_To_End(id);
  Porterd_At(success + 3600);
  EXPECT_EQ(overdue_count(), 1);
  Porterd_At(success + 3 * 3600);
  EXPECT_EQ(overdue_count(), 2);
  Porterd_At(success + 4 * 3600);
  EXPECT_EQ(overdue_count(), 2);
  for (const std::string& record : hook_->Records()) {
    EXPECT_NE(Json_Text(Posted_Body(record).get(), "task_id"), quiet);
  }
}

TEST_F(AlertRunsTest, TwentyFailuresTogetherComeAsOneFoldedMessage) {
  // Failures that arrive within the 3 second group wait are folded into one message, and the 60
  // second interval keeps a second message from following at once.
  Set("group_wait_seconds", "3");
  Set("min_interval_seconds", "60");
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    const std::string id = Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    // Every run waits for the same signal, so that they fail together.
    run_fixture::Set_Scenario(box_, id,
                              "while [ ! -f \"$root/go\" ]; do sleep 0.05; done\n"
                              "echo 'ERROR : bucket unreachable' >&2\nexit 1\n");
    ids.push_back(id);
  }
  for (const std::string& id : ids) {
    RunStartReport report;
    // Run_To_End cannot be used here: it waits for the run to end, and none of these ends before
    // the file "go" exists.
    Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
    ASSERT_TRUE(report.started) << report.error_msg;
  }
  // Written only after the last start, so that no run can fail while others are still being
  // launched.
  Spit(box_.root() + "/go", "");
  ASSERT_TRUE(Wait(90));
  for (const std::string& id : ids) ASSERT_EQ(Task_Key(id, "task_status"), "Error");

  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson body = Posted_Body(hook_->Records()[0]);
  int count = 0;
  ASSERT_EQ(Json_Get_Int(body.get(), "count", &count), 0);
  // One call with a count of 20 means that no failure was dropped and none went out in a message
  // of its own.
  EXPECT_EQ(count, 20);
  ASSERT_EQ(smtp_->Records().size(), 1u);
  const std::string data = Mail_Data(smtp_->Records()[0]);
  EXPECT_TRUE(Contains(data, "\r\nSubject: skyFerry: 20 alerts: ")) << data.substr(0, 400);
  for (const std::string& id : ids) {
    EXPECT_TRUE(Contains(data, "Task: " + Task_Key(id, "task_name") + "\r\n")) << id;
  }
}

// Every file below dir whose content holds the text.
std::vector<std::string> Files_Holding(const std::string& dir, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Directories are walked but not read, and special files such as pipes are left out because
    // reading one could block.
    if (!entry.is_regular_file()) continue;
    if (Contains(Slurp(entry.path().string()), text)) found.push_back(entry.path().string());
  }
  return found;
}

// The command lines of every process that hold the text.
std::vector<std::string> Command_Lines_Holding(const std::string& text) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  for (dirent* entry = readdir(proc); entry != nullptr; entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    // Entries of /proc with a purely numeric name are processes; others, such as "self" or
    // "meminfo", are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = Slurp("/proc/" + pid + "/cmdline");
    // The kernel separates the arguments in cmdline with NUL bytes. Spaces make the line readable
    // in a failure message and let a text that spans arguments match.
    for (char& c : line) {
      if (c == '\0') c = ' ';
    }
    if (Contains(line, text)) found.push_back(pid + ": " + line);
  }
  closedir(proc);
  return found;
}

// The same fixture, but with an SMTP receiver that is given a user name and a password, so that
// deliveries have to log in.
class AlertLoginTest : public AlertRunsTest {
 protected:
  std::map<std::string, std::string> Smtp_Env() override {
    return {{"SINK_USER", "nas-mailer"}, {"SINK_PASSWORD", kPassword}};
  }
  static constexpr const char kPassword[] = "Pw-7f3Kq9-zX";
};

TEST_F(AlertLoginTest, TheSmtpPasswordIsInNoFileLogOrProcessList) {
  const std::string password = kPassword;
  ProgramResult on_argv =
      Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password", "guess"}, box_.Env());
  EXPECT_NE(on_argv.exit_status, 0) << "a secret on the command line is refused";
  // The password goes in through standard input, where it does not appear in a process's command
  // line.
  ProgramResult set = Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password"},
                                  box_.Env(), password + "\n");
  ASSERT_EQ(set.exit_status, 0) << set.err;
  Set("mail_user", "nas-mailer");

  // The process list is watched for the whole run and delivery.
  std::atomic<bool> stop{false};
  std::vector<std::string> seen;
  // The watcher alone writes to seen, and the test reads it only after join(), so it needs no
  // lock; stop is atomic because both threads use it at once. Up to the join, use EXPECT and not
  // ASSERT: an early return would destroy a joinable thread, which ends the whole program.
  std::thread watcher([&] {
    while (!stop) {
      for (const std::string& line : Command_Lines_Holding(password)) seen.push_back(line);
      usleep(5 * 1000);
    }
  });
  const std::string id = Add_Run_Task();
  // The short sleep keeps the run alive for a while, so that the watcher, which looks about every
  // 5 ms, gets to see its processes.
  run_fixture::Set_Scenario(box_, id, "echo 'ERROR : boom' >&2\nsleep 0.3\nexit 1\n");
  RunStartReport report;
  Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
  ProgramResult test = Run_Program({Program_Path("sfy-admin"), "alert-test", "mail"}, box_.Env());
  EXPECT_EQ(test.exit_status, 0) << test.err;
  EXPECT_TRUE(Wait());
  stop = true;
  watcher.join();
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen);

  // Both messages went in with the login.
  ASSERT_EQ(smtp_->Records().size(), 2u);
  for (const std::string& record : smtp_->Records()) {
    ScopedJson parsed(Json_Parse_Text(record.c_str()));
    EXPECT_EQ(Json_Text(parsed.get(), "login"), "nas-mailer");
  }
  // The search covers the whole sandbox, including the directory given to the SMTP receiver.
  EXPECT_EQ(Files_Holding(box_.root(), password), std::vector<std::string>{});
  ProgramResult shown = Run_Program({Program_Path("sfy-admin"), "alert-show"}, box_.Env());
  EXPECT_FALSE(Contains(shown.out + shown.err, password));
  EXPECT_TRUE(Contains(shown.out, "\"mail_password_set\": true")) << shown.out;

  // A wrong password is reported without the password in the row.
  ProgramResult wrong = Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password"},
                                    box_.Env(), "not-" + password + "\n");
  ASSERT_EQ(wrong.exit_status, 0);
  ProgramResult refused =
      Run_Program({Program_Path("sfy-admin"), "alert-test", "mail"}, box_.Env());
  EXPECT_NE(refused.exit_status, 0);
  EXPECT_TRUE(Contains(refused.err, "The test e-mail was not sent")) << refused.err;
  EXPECT_FALSE(Contains(refused.err, password));
  EXPECT_EQ(Files_Holding(box_.root(), password), std::vector<std::string>{});
}

}  // namespace
