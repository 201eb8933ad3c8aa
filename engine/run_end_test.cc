/*
 * Tests the end of a run at three depths: the functions that only build text, the verdict with the
 * task and row changes it causes, and whole runs whose alerts reach a recording mail server and
 * webhook. The verdict tests prepare the files named in inputs_, call Record_Run_Outcome and read
 * back the task's keys, its rows and the transfer log. The alert tests first set the alert
 * settings and a scenario script that plays the transfer, then let the run end and look at what
 * the two receivers recorded. Those records add up within a test, so a later check may still see
 * the messages of an earlier run.
 */
#include "engine/run_end.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/run_cause.h"
#include "eventlog/log_database.h"
#include "platform/json.h"
#include "platform/shell_escape.h"
#include "store/task_store.h"
#include "testsupport/alert_test_fixture.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

TEST(LostFilesLogTextTest, TurnsDryRunNoticesIntoLostFileLines) {
  // The constant ends in a blank and has no line end, so the line end is added here as
  // Lost_Files_Log_Text does.
  const std::string heading = std::string(kLostFilesHeading) + "\n";
  struct Case {
    const char* name;
    std::string errors;
    std::string expected;
  };
  // A line counts as a lost file when it holds one of the two copy notices, so the summary and the
  // "Skipped delete" line leave no trace. With no such line the heading is left out too, and the
  // empty text is what lets a verification pass. In the 1.50 row the last character found is the
  // final "n" of "--dry-run"; cutting 12 characters before it lands on the blank in front of "as",
  // which leaves "a.bin: Not copying".
  const Case cases[] = {
      {"nothing to copy", "", ""},
      {"1.60 summary only",
       "2026/12/20 23:18:47 NOTICE: \nTransferred:   \t  4 B / 4 B, 100%, 0 B/s, ETA -\n", ""},
      {"1.60 two lost files",
       "2026/12/20 23:18:47 NOTICE: b.txt: Skipped copy as --dry-run is set (size 2)\n"
       "2026/12/20 23:18:47 NOTICE: dir/c d.txt: Skipped copy as --dry-run is set (size 2)\n"
       "2026/12/20 23:18:47 NOTICE: old.txt: Skipped delete as --dry-run is set (size 2)\n",
       heading + "2026/12/20 23:18:47 NOTICE: b.txt: Not copying\n" +
           "2026/12/20 23:18:47 NOTICE: dir/c d.txt: Not copying\n"},
      {"1.50 notice loses its tail",
       "2019/11/02 10:00:00 NOTICE: a.bin: Not copying as --dry-run\n",
       heading + "2019/11/02 10:00:00 NOTICE: a.bin: Not copying\n"},
      {"last line without line end", "NOTICE: x: Skipped copy as --dry-run is set (size 1)",
       heading + "NOTICE: x: Not copying\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lost_Files_Log_Text(c.errors), c.expected) << c.name;
  }
}

TEST(RunRowMessageTest, FillsCloudTypeThenTaskName) {
  // The name holds "%s" and "%" on purpose: it is passed as an argument and not as part of the
  // format, so it must come out unchanged.
  RunIdentity run{"id", "JDcloud", "Nightly %s 100%", "UPLOAD", 0, ""};
  EXPECT_EQ(Run_Row_Message(kRowStarted, run), "[JDcloud] Backup job Nightly %s 100% started.");
  EXPECT_EQ(Run_Row_Message(kRowFailedToStart, run),
            "[JDcloud] Nightly %s 100% failed to start backup.");

  // A name longer than any fixed buffer reaches the row whole.
  const std::string long_name(3000, 'n');
  RunIdentity long_run{"id", "Alibaba", long_name, "UPLOAD", 0, ""};
  EXPECT_EQ(Run_Row_Message(kRowFinished, long_run),
            "[Alibaba] Backup job " + long_name + " finished successfully.");
}

// Gives each test a JDcloud task in the middle of a run whose transfer exited with status 0, so
// the outcome depends on the log and the verification alone.
class RecordRunOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = {"0b5c3a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a", "JDcloud", "Docs", "UPLOAD", 0, ""};
    // The status has to be "Executing", because Record_Run_End changes a task only while it is in
    // that state and otherwise writes no row. The pair of null pointers ends the list.
    const T_SFY_TASK_SETTING keys[] = {
        {"task_name", "Docs"}, {"cloud_server_type", "JDcloud"}, {"task_status", "Executing"},
        {"task_pid", "123"},   {"task_monitor_pid", "122"},      {nullptr, nullptr}};
    ASSERT_EQ(SFY_Add_Task(run_.task_id.c_str(), "Docs", keys), 0);
    // The three values are known, exited and exit_code. A default TransferExitStatus is unknown,
    // which is a failure before the log is even looked at.
    inputs_.transfer_exit = {true, true, 0};
    inputs_.transfer_log = Transfer_Log_Path(run_.task_id);
    // This only names the command file. Until a test writes it, Transfer_Succeeded skips the dry
    // run although the type is JDcloud.
    inputs_.command_file = box_.Path("/usr/local/tmp/sfy_excute_cmd_1");
    inputs_.lost_list = box_.Path("/usr/local/tmp/sfy_jd_lost_list_1");
  }

  std::string Key(const char* key) { return run_fixture::Task_Key(run_.task_id, key); }
  std::vector<std::string> Rows() { return run_fixture::Rows(run_.task_id); }

  // Declared first, so the sandbox exists before the other members and before SetUp asks it for
  // paths, and it is destroyed after them.
  Sandbox box_;
  RunIdentity run_;
  VerdictInputs inputs_;
};

TEST_F(RecordRunOutcomeTest, AbsentOrEmptyLogIsSuccess) {
  // Neither the log nor the command file has been written here: an absent log counts as empty, and
  // with no command to repeat there is nothing to verify.
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Finish");
  // Both process ids, 123 and 122 before, go to -1 along with the new status, so the ended task
  // names no process.
  EXPECT_EQ(Key("task_pid"), "-1");
  EXPECT_EQ(Key("task_monitor_pid"), "-1");
  EXPECT_EQ(Rows(),
            std::vector<std::string>{"SUCCESS [JDcloud] Backup job Docs finished successfully."});
}

TEST_F(RecordRunOutcomeTest, AnyErrorOutputIsFailureAndStaysInTheLog) {
  // A mere notice is enough for a failure even though the exit status is 0, since success needs an
  // empty log. The text must survive, because the log is rewritten only by a verification, which a
  // log with content does not reach.
  Spit(inputs_.transfer_log, "2026/12/20 NOTICE: retrying\n");
  EXPECT_FALSE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Error");
  EXPECT_EQ(Key("task_pid"), "-1");
  EXPECT_EQ(Rows(), std::vector<std::string>{"FAIL [JDcloud] Backup job Docs exception occurred."});
  EXPECT_EQ(Slurp(inputs_.transfer_log), "2026/12/20 NOTICE: retrying\n");
}

TEST_F(RecordRunOutcomeTest, DryRunWithTwoLostFilesFailsWithThreeLogLines) {
  // The command file's first line stands for the transfer; with --dry-run
  // it reports two files as a real run of rclone 1.60 would.
  const std::string fake = box_.Path("/fake dry run");
  // The script exits with 3 unless "--dry-run" arrives as its second argument, which would add a
  // line about the exit status to the log. Otherwise it ends with status 0 and prints one notice
  // in the 1.60 form, one in the 1.50 form and one about a deletion, which is not a lost file. Two
  // lost files and the heading make the three lines.
  Spit(fake,
       "#!/bin/sh\n"
       "[ \"$2\" = --dry-run ] || exit 3\n"
       "echo \"N: $1/a.txt: Skipped copy as --dry-run is set (size 2)\" >&2\n"
       "echo 'N: b.txt: Not copying as --dry-run' >&2\n"
       "echo 'N: c.txt: Skipped delete as --dry-run is set (size 2)' >&2\n");
  chmod(fake.c_str(), 0755);
  // The blanks in the program's path, the quote and "$HOME" must all reach the script literally,
  // which is why both words go through Shell_Word. The line ends in a blank and a line end: the
  // line end is dropped when the first line is read, and the extra blank before "--dry-run" does
  // not matter to the shell.
  Spit(inputs_.command_file, Shell_Word(fake) + " " + Shell_Word("it's $HOME") + " \n");
  EXPECT_FALSE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Slurp(inputs_.transfer_log), std::string(kLostFilesHeading) +
                                             "\nN: it's $HOME/a.txt: Not copying\n"
                                             "N: b.txt: Not copying\n");
  EXPECT_EQ(Key("task_status"), "Error");
  EXPECT_EQ(Rows(), std::vector<std::string>{"FAIL [JDcloud] Backup job Docs exception occurred."});
}

TEST_F(RecordRunOutcomeTest, DryRunThatFindsNothingLeavesAnEmptyLog) {
  // "true --dry-run" prints nothing and exits with 0, so the verification finds no text to write
  // and leaves the log empty.
  Spit(inputs_.command_file, "true \n");
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Slurp(inputs_.transfer_log), "");
  EXPECT_EQ(Key("task_status"), "Finish");
}

TEST_F(RecordRunOutcomeTest, OtherCloudTypesAreNotVerified) {
  // The task's record still says JDcloud, but the verdict reads the type from the RunIdentity, so
  // changing it here is enough to leave the verification out.
  run_.cloud_server_type = "BackBlaze";
  Spit(inputs_.command_file, "echo 'x: Skipped copy as --dry-run is set' >&2 \n");
  EXPECT_TRUE(Record_Run_Outcome(run_, inputs_));
  EXPECT_EQ(Key("task_status"), "Finish");
}

}  // namespace

// The alerts of a run's end (failure, time limit, failed start, success
// ping, many at once), delivered by mail and webhook, and the mail password
// kept out of every file, log and process list.
namespace {

using alert_fixture::AlertRunsTest;
using run_fixture::Add_Run_Task;
using run_fixture::Block_160;
using run_fixture::Task_Key;

TEST_F(AlertRunsTest, AFailingRunSendsOneMailAndOneWebhookCallWithItsStoryInThem) {
  const std::string id = Add_Run_Task();
  const std::string name = Task_Key(id, "task_name");
  // The script stands for the transfer: two lines on standard error, then exit status 1. The first
  // line holds the AccessDenied text from which the cause in the message is drawn.
  run_fixture::Set_Scenario(box_, id,
                            "echo 'ERROR : a.txt: Failed to copy: 403 AccessDenied' >&2\n"
                            "echo 'ERROR : Attempt 3/3 failed with 1 errors' >&2\nexit 1\n");
  // The two clock readings enclose the run, so the time in the webhook body must lie between them.
  // They are whole seconds, so equal values are allowed.
  const int64_t before = time(nullptr);
  Run_To_End(id);
  const int64_t after = time(nullptr);
  ASSERT_EQ(Task_Key(id, "task_status"), "Error");

  // This has to stop the test on a mismatch, because the first record is read right after it.
  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson posted(Json_Parse_Text(hook_->Records()[0].c_str()));
  // The last part of the path is the run's result: 1 here, and 0 in the success test below.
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
  // The message must carry the run's last log lines in their order as well as the cause. The
  // expected cause is taken from Run_Cause_Text, so rewording that sentence does not break this
  // test.
  const std::string message = Json_Text(body.get(), "message");
  EXPECT_TRUE(Contains(message, "Backup job " + name + " failed.")) << message;
  EXPECT_TRUE(Contains(message, "Started: ")) << message;
  EXPECT_TRUE(Contains(message, "Ended: ")) << message;
  EXPECT_TRUE(Contains(
      message, "ERROR : a.txt: Failed to copy: 403 AccessDenied\nERROR : Attempt 3/3 failed"))
      << message;
  // The cause in the owner's words, as the card and the history say it.
  EXPECT_TRUE(
      Contains(message, std::string("Cause: ") + Run_Cause_Text(RunCause::kPermission) + "\n"))
      << message;

  ASSERT_EQ(smtp_->Records().size(), 1u);
  ScopedJson mail(Json_Parse_Text(smtp_->Records()[0].c_str()));
  EXPECT_EQ(Json_Text(mail.get(), "mail_from"), "nas@example.org");
  json_object* rcpts = Json_Get_Member(mail.get(), "rcpt_tos");
  // Two recipients share one mail; they do not get a mail each.
  ASSERT_EQ(Json_Array_Size(rcpts), 2u);
  EXPECT_STREQ(Json_String_Value(Json_Array_Get(rcpts, 0)), "owner@example.org");
  EXPECT_STREQ(Json_String_Value(Json_Array_Get(rcpts, 1)), "second@example.org");
  const std::string data = Mail_Data(smtp_->Records()[0]);
  // Mail lines end in CR LF. Searching with the line ends on both sides proves that the text fills
  // a whole line and is not part of a longer one.
  EXPECT_TRUE(Contains(data, "\r\nSubject: skyFerry: backup job \"" + name + "\" failed\r\n"))
      << data;
  EXPECT_TRUE(Contains(data, "\r\nService: JDcloud\r\n")) << data;
  EXPECT_TRUE(Contains(data, "\r\nERROR : a.txt: Failed to copy: 403 AccessDenied\r\n")) << data;

  const std::vector<std::string> rows = run_fixture::Rows(id);
  // Two of the four rows are the delivery rows counted below, one for each channel. They have the
  // status SUCCESS although the run failed, because they tell how the alert fared.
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
  // The block reports an elapsed time of 1m1.0s, just past one minute, while the script itself
  // sleeps for no more than 20 seconds.
  run_fixture::Set_Block(box_, "b61",
                         Block_160("2 MiB / 9 MiB, 22%, 1 MiB/s, ETA 7s", "0 / 1, 0%", "1m1.0s"));
  // With exec the sleep takes the place of the shell, so a signal sent to that process ends the
  // sleep itself and leaves no child behind.
  run_fixture::Set_Scenario(box_, limited, "block b61; exec sleep 20\n");
  Run_To_End(limited);
  // A run stopped by its time limit ends as "Abort", not as "Error".
  ASSERT_EQ(Task_Key(limited, "task_status"), "Abort");
  ASSERT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"time_limit"}));
  EXPECT_TRUE(Contains(Mail_Data(smtp_->Records().at(0)), "was stopped by its time limit"));
  EXPECT_TRUE(Contains(Mail_Data(smtp_->Records().at(0)),
                       std::string("Cause: ") + Run_Cause_Text(RunCause::kTimeLimit)));

  // The source folder does not exist, so this run fails at its start and no transfer takes place.
  const std::string gone = Add_Run_Task({{"source_folder_path", "[\"/Gone\"]"}});
  Run_To_End(gone);
  const std::vector<std::string> events = Posted_Events(*hook_);
  // Counted rather than compared with a whole list, since the time_limit event of the first run
  // can still be among the records.
  EXPECT_EQ(std::count(events.begin(), events.end(), "not_started"), 1)
      << testing::PrintToString(events);
}

TEST_F(AlertRunsTest, ASuccessPingGoesOnlyWhenItIsOn) {
  const std::string id = Add_Run_Task();
  // The first run uses the settings as the fixture leaves them, and a success then sends nothing
  // on either channel.
  Run_To_End(id);
  ASSERT_EQ(Task_Key(id, "task_status"), "Finish");
  EXPECT_TRUE(hook_->Records().empty());
  EXPECT_TRUE(smtp_->Records().empty());

  // On for the webhook only, as a dead man's switch wants it.
  Set("notify_success", "true");
  // The mail has a setting of its own, which keeps it silent while notify_success is on for the
  // webhook.
  Set("mail_notify_success", "false");
  Run_To_End(id);
  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson posted(Json_Parse_Text(hook_->Records()[0].c_str()));
  EXPECT_EQ(Json_Text(posted.get(), "path"), "/ping/0");
  EXPECT_EQ(Posted_Events(*hook_), (std::vector<std::string>{"succeeded"}));
  EXPECT_TRUE(smtp_->Records().empty());
}

TEST_F(AlertRunsTest, TwentyFailuresTogetherComeAsOneFoldedMessage) {
  // Alerts that arrive within the three seconds of waiting are gathered into one message, so the
  // runs below have to fail close together.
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
    // The start returns while the run still goes on, held by its script until the file "go"
    // appears, so all 20 runs can be under way at once.
    Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
    ASSERT_TRUE(report.started) << report.error_msg;
  }
  // Creating this file releases the runs. It must come after the loop above, or the first runs
  // could fail before the last ones have started.
  Spit(box_.root() + "/go", "");
  ASSERT_TRUE(Wait(90));
  for (const std::string& id : ids) ASSERT_EQ(Task_Key(id, "task_status"), "Error");

  ASSERT_EQ(hook_->Records().size(), 1u);
  ScopedJson body = Posted_Body(hook_->Records()[0]);
  int count = 0;
  ASSERT_EQ(Json_Get_Int(body.get(), "count", &count), 0);
  EXPECT_EQ(count, 20);
  ASSERT_EQ(smtp_->Records().size(), 1u);
  const std::string data = Mail_Data(smtp_->Records()[0]);
  EXPECT_TRUE(Contains(data, "\r\nSubject: skyFerry: 20 alerts: ")) << data.substr(0, 400);
  // The count alone would not show a task left out or named twice, so each name is looked for in
  // the mail.
  for (const std::string& id : ids) {
    EXPECT_TRUE(Contains(data, "Task: " + Task_Key(id, "task_name") + "\r\n")) << id;
  }
}

// Adds a login to the mail server of the alert tests, and two searches that show where a text can
// be found: in files and in the command lines of processes.
class AlertLoginTest : public AlertRunsTest {
 protected:
  // Every file below dir whose content holds the text.
  static std::vector<std::string> Files_Holding(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      // Directories, sockets and pipes are passed over; reading a pipe could block the test.
      if (!entry.is_regular_file()) continue;
      if (Contains(Slurp(entry.path().string()), text)) found.push_back(entry.path().string());
    }
    return found;
  }

  // The command lines of every process that hold the text.
  static std::vector<std::string> Command_Lines_Holding(const std::string& text) {
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    for (dirent* entry = readdir(proc); entry != nullptr; entry = readdir(proc)) {
      const std::string pid = entry->d_name;
      // In /proc the directories named by digits alone are the processes; other entries are
      // skipped.
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string line = Slurp("/proc/" + pid + "/cmdline");
      // The kernel separates the arguments in cmdline with null bytes. Blanks in their place make
      // the line readable in a failure message.
      for (char& c : line) {
        if (c == '\0') c = ' ';
      }
      if (Contains(line, text)) found.push_back(pid + ": " + line);
    }
    closedir(proc);
    return found;
  }

  std::map<std::string, std::string> Smtp_Env() override {
    return {{"SINK_USER", "nas-mailer"}, {"SINK_PASSWORD", kPassword}};
  }
  static constexpr const char kPassword[] = "Pw-7f3Kq9-zX";
};

TEST_F(AlertLoginTest, TheSmtpPasswordIsInNoFileLogOrProcessList) {
  const std::string password = kPassword;
  // The value here is a dummy, so this attempt does not itself put the real password into the
  // process list that is watched below.
  ProgramResult on_argv =
      Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password", "guess"}, box_.Env());
  EXPECT_NE(on_argv.exit_status, 0) << "a secret on the command line is refused";
  // The password goes in through standard input, ended by a line end, and so appears in no
  // argument.
  ProgramResult set = Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password"},
                                  box_.Env(), password + "\n");
  ASSERT_EQ(set.exit_status, 0) << set.err;
  Set("mail_user", "nas-mailer");

  // The process list is watched for the whole run and delivery.
  std::atomic<bool> stop{false};
  // Written by the watcher thread alone and read only after join, so it needs no lock; the stop
  // flag is atomic because both threads use it at the same time.
  std::vector<std::string> seen;
  std::thread watcher([&] {
    while (!stop) {
      for (const std::string& line : Command_Lines_Holding(password)) seen.push_back(line);
      usleep(5 * 1000);
    }
  });
  const std::string id = Add_Run_Task();
  // The short sleep keeps the run alive across many looks at the process list, which come about 5
  // ms apart.
  run_fixture::Set_Scenario(box_, id, "echo 'ERROR : boom' >&2\nsleep 0.3\nexit 1\n");
  RunStartReport report;
  Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
  // The test mail is sent while the watcher is running, so this second way of sending is observed
  // as well as the run's own alert.
  ProgramResult test = Run_Program({Program_Path("sfy-admin"), "alert-test", "mail"}, box_.Env());
  EXPECT_EQ(test.exit_status, 0) << test.err;
  EXPECT_TRUE(Wait());
  // The watcher may stop only after Wait, or the end of the run and its delivery would go
  // unobserved.
  stop = true;
  watcher.join();
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen);

  // Both messages went in with the login.
  ASSERT_EQ(smtp_->Records().size(), 2u);
  // One message is the alert of the failed run, the other the test mail.
  for (const std::string& record : smtp_->Records()) {
    ScopedJson parsed(Json_Parse_Text(record.c_str()));
    EXPECT_EQ(Json_Text(parsed.get(), "login"), "nas-mailer");
  }
  // The whole sandbox is searched, settings and logs included, so the password may not lie in
  // plain text even where it is stored.
  EXPECT_EQ(Files_Holding(box_.root(), password), std::vector<std::string>{});
  ProgramResult shown = Run_Program({Program_Path("sfy-admin"), "alert-show"}, box_.Env());
  EXPECT_FALSE(Contains(shown.out + shown.err, password));
  EXPECT_TRUE(Contains(shown.out, "\"mail_password_set\": true")) << shown.out;

  // A wrong password is reported without the password in the row.
  ProgramResult wrong = Run_Program({Program_Path("sfy-admin"), "alert-set", "mail_password"},
                                    box_.Env(), "not-" + password + "\n");
  // Storing a password does not try it out: the wrong one is accepted here and fails only when the
  // test mail is sent.
  ASSERT_EQ(wrong.exit_status, 0);
  ProgramResult refused =
      Run_Program({Program_Path("sfy-admin"), "alert-test", "mail"}, box_.Env());
  EXPECT_NE(refused.exit_status, 0);
  EXPECT_TRUE(Contains(refused.err, "The test e-mail was not sent")) << refused.err;
  // The wrong password contains the right one after "not-", so one search finds either of them in
  // the error text and, below, in the files.
  EXPECT_FALSE(Contains(refused.err, password));
  EXPECT_EQ(Files_Holding(box_.root(), password), std::vector<std::string>{});
}

}  // namespace
