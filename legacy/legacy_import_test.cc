/*
 * Checks the take-over of legacy jobs at two levels. The record tests call Fill_Legacy_Task_Record
 * in the test process and read the result through the record's getters. The run tests write a
 * legacy configuration, a crontab and logs into a sandbox, start sfy-admin with import-legacy, and
 * then look at the task store, the crontab, the marker file and the CGI answers. Jobs are written
 * as lists of key and value pairs, which helpers turn into a section in memory or into
 * configuration text. The input files must be in place before the first run in a sandbox, because
 * that run leaves the marker which stops later ones.
 */
#include "legacy/legacy_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/scoped.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "platform/text_lines.h"
#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in their order and keeps repeated keys, which the test of the first occurrence
// depends on.
ConfSection Job(const std::string& name, const Pairs& pairs) {
  ConfSection job;
  job.name = name;
  for (const auto& kv : pairs) job.pairs.push_back({kv.first, kv.second});
  return job;
}

// The pairs with some values replaced (an empty replacement removes the key).
Pairs With(Pairs pairs, const std::map<std::string, std::string>& changes) {
  // The list is taken by value, so the shared base job stays as it is for the next case. A
  // std::map is walked in key order, so keys that the base lacks are appended in that order, not
  // in the order the case writes them.
  for (const auto& change : changes) {
    bool found = false;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      if (it->first != change.first) continue;
      found = true;
      if (change.second.empty()) {
        // Erasing invalidates the iterator, so the break below must leave the loop before it is
        // advanced. It also means that only the first occurrence of a key is changed or removed.
        pairs.erase(it);
      } else {
        it->second = change.second;
      }
      break;
    }
    // Removing a key that is not there does nothing: {"status", ""} on the upload job gives a job
    // without a status key, not one with an empty status.
    if (!found && !change.second.empty()) pairs.push_back(change);
  }
  return pairs;
}

// Keeps an unset key apart from an empty value: nullptr gives (absent) and "" gives <>. The angle
// brackets also stop a stored text "(absent)" from passing for an unset key, and the result
// compares as text where two pointers would compare as addresses.
std::string Show(const char* text) {
  return text == nullptr ? "(absent)" : "<" + std::string(text) + ">";
}

// Writes one section per job in list order, for example "[photos]" followed by "sync = true". Two
// jobs with the same name give two sections, which the duplicate case needs.
std::string Legacy_Text(const std::vector<std::pair<std::string, Pairs>>& jobs) {
  std::string text;
  for (const auto& job : jobs) {
    text += "[" + job.first + "]\n";
    for (const auto& kv : job.second) text += kv.first + " = " + kv.second + "\n";
  }
  return text;
}

// A scheduled upload of one folder that every test below varies.
const Pairs kUploadJob = {
    {"backup way", "upload"},
    {"server_type", "amazon"},
    {"access key", "AKIAUPLOAD"},
    {"secret key", "upload/secret"},
    {"sync", "true"},
    {"local dir", "Public/photos"},
    {"remote dir", "bucket/photos"},
    {"enable_scheduled", "enabled"},
    {"scheduling", "D-x-07:45"},
};

// Turns a stored section into standard pairs that gtest can compare and print. The order is kept,
// so a comparison with an expected list also checks the order in which the keys were stored.
std::vector<std::pair<std::string, std::string>> Task_Pairs(const ConfSection& section) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const ConfPair& pair : section.pairs) pairs.emplace_back(pair.key, pair.value);
  return pairs;
}

// The tasks of the store by name.
std::map<std::string, ConfSection> Tasks_By_Name() {
  std::map<std::string, ConfSection> tasks;
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    // A task that cannot be read is left out, so the callers notice it as a missing name or a
    // smaller count.
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
    const char* name = section.Find("task_name");
    // Tasks with the same name share one entry and the last one read wins, so the size of the map
    // counts names, not tasks. The section's own name is the task id, which the log file checks
    // use later.
    tasks[name == nullptr ? "" : name] = section;
  }
  return tasks;
}

// Gives the plain text of a stored key. The order of the conditions matters: the null check comes
// first, and the sealing key must be loaded before it is used. A failure gives a fixed text that
// differs from the expected keys, so the caller's comparison fails and no null pointer is read.
std::string Unsealed(const char* sealed) {
  std::string key, plain;
  if (sealed == nullptr || Get_Sealing_Key(&key) != 0 || Unseal_Text(sealed, &plain, key) != 0)
    return "(unsealable)";
  return plain;
}

// Gives each record test a sandbox of its own with the folders that the job tables name. They must
// exist before a record is filled, since a job with a missing local folder is abandoned.
class LegacyRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Make_Share("/Public/photos");
    sandbox_.Make_Share("/Public/restore");
    // A plain file beside the two folders. It serves both as a valid source of an unsynced upload
    // and as a wrong choice where a job needs a folder. The jobs name it without the volume, as
    // Public/notes.txt.
    Spit(sandbox_.Path("/volume1/Public/notes.txt"), "notes\n");
  }
  Sandbox sandbox_;
};

}  // namespace

// Each case changes the upload job just enough to make it unusable. Since the unchanged job is
// accepted at the end of the test, a refusal comes from the change and not from the base.
TEST_F(LegacyRecordTest, AbandonedJobs) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> changes;
  };
  // An unsynced "local dir" is a list parted by three slashes. "Public/a///Public/b" has two
  // pieces that are both missing, while "Public/photos//////Public/notes.txt" has an empty piece
  // between two existing ones and is refused for that alone. Flags must be exactly "true" or
  // "false", so "yes" and "True" are refused. The retry flag is required in mission modes 1 and 3.
  const Case cases[] = {
      {"no backup way", {{"backup way", ""}}},
      {"no server type", {{"server_type", ""}}},
      {"custom server", {{"server_type", "custom"}}},
      {"server type in capitals", {{"server_type", "Amazon"}}},
      {"no access key", {{"access key", ""}}},
      {"no secret key", {{"secret key", ""}}},
      {"sync not a flag", {{"sync", "yes"}}},
      {"no local dir", {{"local dir", ""}}},
      {"synced source folder missing", {{"local dir", "Public/missing"}}},
      {"synced source is a file", {{"local dir", "Public/notes.txt"}}},
      {"synced source outside the shares", {{"local dir", "Public/../../etc"}}},
      {"no remote dir", {{"remote dir", ""}}},
      {"unsynced sources all missing", {{"sync", "false"}, {"local dir", "Public/a///Public/b"}}},
      {"unsynced source list with an empty piece",
       {{"sync", "false"}, {"local dir", "Public/photos//////Public/notes.txt"}}},
      {"download target missing", {{"backup way", "download"}, {"local dir", "Public/missing"}}},
      {"download target is a file",
       {{"backup way", "download"}, {"local dir", "Public/notes.txt"}}},
      {"no enable_scheduled", {{"enable_scheduled", ""}}},
      {"unknown schedule letter", {{"scheduling", "X-1-02:30"}}},
      {"once day out of range", {{"scheduling", "O-2020-5-32-1:00"}}},
      {"monthly day list empty piece", {{"scheduling", "M-1,,2-10:05"}}},
      {"retry flag missing", {{"mission_mode", "1"}}},
      {"retry flag not a flag", {{"mission_mode", "3"}, {"always_retry", "True"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new record for each case, because a refused job may leave its record partly filled and
    // those values would carry over into the next case.
    Amazon_S3_Backup_Task record;
    EXPECT_NE(Fill_Legacy_Task_Record(Job("job", With(kUploadJob, c.changes)), &record), 0);
  }
  // The base job itself is imported.
  Amazon_S3_Backup_Task record;
  EXPECT_EQ(Fill_Legacy_Task_Record(Job("job", kUploadJob), &record), 0);
}

// Checks how the two path keys swap roles: an upload reads its sources from "local dir" and its
// destination from "remote dir", a download the other way round. Paths come out with exactly one
// leading slash, so "bucket/photos" becomes "/bucket/photos" and "//bucket" becomes "/bucket".
TEST_F(LegacyRecordTest, SourcesAndDestinations) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> changes;
    const char* mode;
    const char* sync;
    const char* folders;
    const char* files;
    const char* destination;
  };
  // A synced job has one source folder and leaves the file list unset (nullptr), which is not the
  // same as the empty list "[]". Local pieces are sorted by what exists on disk, so "Public/gone"
  // is dropped while the other two remain. A remote piece cannot be looked up that way: the
  // trailing slash makes "bucket/docs/" a folder, and "bucket/a.txt" without one is a file. A
  // missing sync key stays unset, and its source is still read as an unsynced list.
  const Case cases[] = {
      {"synced upload",
       {},
       "NAStoCloud",
       "true",
       "[\"\\/Public\\/photos\"]",
       nullptr,
       "/bucket/photos"},
      {"unsynced upload of a folder and a file",
       {{"sync", "false"}, {"local dir", "Public/photos///Public/notes.txt///Public/gone"}},
       "NAStoCloud",
       "false",
       "[\"\\/Public\\/photos\"]",
       "[\"\\/Public\\/notes.txt\"]",
       "/bucket/photos"},
      {"upload without sync key, file only",
       {{"sync", ""}, {"local dir", "/Public/notes.txt"}, {"remote dir", "//bucket"}},
       "NAStoCloud",
       nullptr,
       "[]",
       "[\"\\/Public\\/notes.txt\"]",
       "/bucket"},
      {"synced download",
       {{"backup way", "download"},
        {"local dir", "Public/restore"},
        {"remote dir", "bucket/docs/"}},
       "CloudtoNAS",
       "true",
       "[\"\\/bucket\\/docs\\/\"]",
       nullptr,
       "/Public/restore"},
      {"unsynced download of a folder and a file",
       {{"backup way", "download"},
        {"sync", "false"},
        {"local dir", "Public/restore"},
        {"remote dir", "bucket/docs/////bucket/a.txt"}},
       "CloudtoNAS",
       "false",
       "[\"\\/bucket\\/docs\\/\"]",
       "[\"\\/bucket\\/a.txt\"]",
       "/Public/restore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Amazon_S3_Backup_Task record;
    // Stops the test on a refused job, since the getters of a partly filled record would only add
    // misleading failures.
    ASSERT_EQ(Fill_Legacy_Task_Record(Job("job", With(kUploadJob, c.changes)), &record), 0);
    EXPECT_EQ(Show(record.Get_Backup_Mode()), Show(c.mode));
    EXPECT_EQ(Show(record.Get_Folder_Sync_Enable()), Show(c.sync));
    EXPECT_EQ(Show(record.Get_Source_Folder_Path()), Show(c.folders));
    EXPECT_EQ(Show(record.Get_Source_File_Path()), Show(c.files));
    EXPECT_EQ(Show(record.Get_Destination_Path()), Show(c.destination));
    // Storage category and upload concurrency belong to uploads only. For a download both must
    // stay unset, not merely empty.
    const bool upload = std::string(c.mode) == "NAStoCloud";
    EXPECT_EQ(Show(record.Get_Amazon_S3_Storage_Category()), Show(upload ? "STANDARD" : nullptr));
    EXPECT_EQ(Show(record.Get_Upload_Concurrency()), Show(upload ? "4" : nullptr));
  }
}

// Covers the optional settings, each case naming only the getters it cares about. Numbers that
// name no day are dropped from a list: "W-1,3,9-02:30" keeps Monday and Wednesday, and
// "M-0,15,31-10:05" keeps [15,31]. Hour and minute stay text with their leading zero. A schedule
// text out of form, such as "D-0745", still gives a task with scheduling on but no schedule keys,
// whereas an unknown letter abandons the job. With scheduling off the text is not read at all.
TEST_F(LegacyRecordTest, ScheduleBandwidthAndMissionSettings) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> changes;
    // Getter name and expected value, "(absent)" for an unset key.
    std::vector<std::pair<const char* (Amazon_S3_Backup_Task::*)() const, const char*>> expect;
  };
  using T = Amazon_S3_Backup_Task;
  // The quota is the legacy rate divided by 1024 without the remainder: 2048 gives 2 and 500 gives
  // 0, while -1 switches the limit off. Mission mode 1 sets the retry part, 2 the time limit and 3
  // both. It is matched as a whole value and not as bits, so 7 switches both off. Mode 2 ignores a
  // bad retry flag, and "always retry" leaves the retry count unset. Without a mode neither switch
  // is stored.
  const Case cases[] = {
      {"weekly",
       {{"scheduling", "W-1,3,9-02:30"}},
       {{&T::Get_Backup_Scheduling_Enable, "true"},
        {&T::Get_Schedule_Frequency, "Weekly"},
        {&T::Get_Schedule_Week, "[\"Monday\",\"Wednesday\"]"},
        {&T::Get_Schedule_Day, nullptr},
        {&T::Get_Schedule_Hour, "02"},
        {&T::Get_Schedule_Minute, "30"}}},
      {"monthly",
       {{"scheduling", "M-0,15,31-10:05"}},
       {{&T::Get_Schedule_Frequency, "Monthly"},
        {&T::Get_Schedule_Day, "[15,31]"},
        {&T::Get_Schedule_Hour, "10"}}},
      {"once",
       {{"scheduling", "O-2020-5-17-1:00"}},
       {{&T::Get_Schedule_Frequency, "Once"},
        {&T::Get_Schedule_Year, "2020"},
        {&T::Get_Schedule_Month, "5"},
        {&T::Get_Schedule_Day, "[17]"},
        {&T::Get_Schedule_Minute, "00"}}},
      {"daily",
       {},
       {{&T::Get_Schedule_Frequency, "Daily"},
        {&T::Get_Schedule_Hour, "07"},
        {&T::Get_Schedule_Minute, "45"}}},
      {"schedule text out of form: scheduled without schedule",
       {{"scheduling", "D-0745"}},
       {{&T::Get_Backup_Scheduling_Enable, "true"},
        {&T::Get_Schedule_Frequency, nullptr},
        {&T::Get_Schedule_Hour, nullptr}}},
      {"enabled without schedule text",
       {{"scheduling", ""}},
       {{&T::Get_Backup_Scheduling_Enable, "true"}, {&T::Get_Schedule_Frequency, nullptr}}},
      {"not scheduled: the expression is not read",
       {{"enable_scheduled", "Enabled"}, {"scheduling", "X-bad"}},
       {{&T::Get_Backup_Scheduling_Enable, "false"}, {&T::Get_Schedule_Frequency, nullptr}}},
      {"rate 2048",
       {{"max_transmit_rate", "2048"}},
       {{&T::Get_Bandwidth_Limite_Enable, "true"}, {&T::Get_Bandwidth_Qouta, "2"}}},
      {"rate unlimited",
       {{"max_transmit_rate", "-1"}},
       {{&T::Get_Bandwidth_Limite_Enable, "false"}, {&T::Get_Bandwidth_Qouta, "0"}}},
      {"rate 0",
       {{"max_transmit_rate", "0"}},
       {{&T::Get_Bandwidth_Limite_Enable, "true"}, {&T::Get_Bandwidth_Qouta, "0"}}},
      {"rate 500",
       {{"max_transmit_rate", "500"}},
       {{&T::Get_Bandwidth_Limite_Enable, "true"}, {&T::Get_Bandwidth_Qouta, "0"}}},
      {"no rate",
       {},
       {{&T::Get_Bandwidth_Limite_Enable, nullptr},
        {&T::Get_Bandwidth_Qouta, nullptr},
        {&T::Get_Simultaneous_Transfer_Quantity, "1"}}},
      {"delete extra with sync",
       {{"del extra files", "yes"}},
       {{&T::Get_Delete_Extra_Files_Enable, "false"}}},
      {"delete extra true with sync",
       {{"del extra files", "true"}},
       {{&T::Get_Delete_Extra_Files_Enable, "true"}}},
      {"delete extra without sync",
       {{"sync", "false"}, {"local dir", "Public/photos"}, {"del extra files", "true"}},
       {{&T::Get_Delete_Extra_Files_Enable, nullptr}}},
      {"last date", {{"last date", "1577836800"}}, {{&T::Get_Last_Action, "1577836800"}}},
      {"last date in another notation",
       {{"last date", "2020-01-01 10:00"}},
       {{&T::Get_Last_Action, nullptr}}},
      {"retry mode, bounded",
       {{"mission_mode", "1"},
        {"timeout", "30"},
        {"reconnect_interval", "5"},
        {"always_retry", "false"},
        {"retry_mode_value", "3"},
        {"period_mode_value", "60"}},
       {{&T::Get_Mission_Mode_Enable, "true"},
        {&T::Get_Connection_Timeout, "30"},
        {&T::Get_Reconnection_Interval, "5"},
        {&T::Get_Reconnection_Always_Enable, "false"},
        {&T::Get_Reconnection_Time, "3"},
        {&T::Get_Mission_Time_Limite_Enable, "false"},
        {&T::Get_Max_Transfer_Time, nullptr}}},
      {"retry mode, always",
       {{"mission_mode", "1"}, {"always_retry", "true"}, {"retry_mode_value", "3"}},
       {{&T::Get_Mission_Mode_Enable, "true"},
        {&T::Get_Connection_Timeout, nullptr},
        {&T::Get_Reconnection_Always_Enable, "true"},
        {&T::Get_Reconnection_Time, nullptr},
        {&T::Get_Mission_Time_Limite_Enable, "false"}}},
      {"time-limit mode",
       {{"mission_mode", "2"}, {"period_mode_value", "120"}, {"always_retry", "bad"}},
       {{&T::Get_Mission_Mode_Enable, "false"},
        {&T::Get_Mission_Time_Limite_Enable, "true"},
        {&T::Get_Max_Transfer_Time, "120"},
        {&T::Get_Reconnection_Always_Enable, nullptr}}},
      {"both modes",
       {{"mission_mode", "3"},
        {"timeout", "30"},
        {"always_retry", "false"},
        {"retry_mode_value", "4"},
        {"period_mode_value", "90"}},
       {{&T::Get_Mission_Mode_Enable, "true"},
        {&T::Get_Reconnection_Time, "4"},
        {&T::Get_Mission_Time_Limite_Enable, "true"},
        {&T::Get_Max_Transfer_Time, "90"}}},
      {"unknown mode",
       {{"mission_mode", "7"}, {"period_mode_value", "90"}},
       {{&T::Get_Mission_Mode_Enable, "false"},
        {&T::Get_Mission_Time_Limite_Enable, "false"},
        {&T::Get_Max_Transfer_Time, nullptr}}},
      {"no mode",
       {},
       {{&T::Get_Mission_Mode_Enable, nullptr}, {&T::Get_Mission_Time_Limite_Enable, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Amazon_S3_Backup_Task record;
    ASSERT_EQ(Fill_Legacy_Task_Record(Job("job", With(kUploadJob, c.changes)), &record), 0);
    for (size_t i = 0; i < c.expect.size(); ++i) {
      // A pointer to a member function has no readable form in a failure message, so the position
      // in the case's list tells which getter failed.
      SCOPED_TRACE(i);
      // The parentheses around the member access are required, because a call binds tighter than
      // the .* operator.
      EXPECT_EQ(Show((record.*c.expect[i].first)()), Show(c.expect[i].second));
    }
  }
}

// Gives the job three server types: "amazon_china" in front, "amazon" from the base job and
// "custom" at the end. The outcome tells which one was read: the first gives Amazon_S3_China, the
// second would give Amazon_S3, and the last would abandon the job.
TEST_F(LegacyRecordTest, FirstOccurrenceOfAKeyCounts) {
  Pairs pairs = kUploadJob;
  pairs.insert(pairs.begin(), {"server_type", "amazon_china"});
  pairs.push_back({"server_type", "custom"});
  Amazon_S3_Backup_Task record;
  ASSERT_EQ(Fill_Legacy_Task_Record(Job("first", pairs), &record), 0);
  EXPECT_STREQ(record.Get_Amazon_S3_Server(), "Amazon_S3_China");
  EXPECT_STREQ(record.Get_Task_Name(), "first");
  EXPECT_STREQ(record.Get_Cloud_Server_Type(), "Amazon_S3");
  // The record holds the secret sealed and this getter returns a plain copy. The scoped holder
  // takes that copy at once, so it is released even when the assertion below leaves the test.
  ScopedCString secret(record.Get_And_Decrypt_Secret_Key());
  ASSERT_NE(secret.get(), nullptr);
  EXPECT_STREQ(secret.get(), "upload/secret");
}

namespace {

// Runs the import as a separate process, as the command line does, and gives the tests the sandbox
// paths of what it reads and writes. The tests then check files and the store, not return values
// of the import function.
class LegacyImportRun : public ::testing::Test {
 protected:
  // The sandbox environment is what points the program at the sandbox's files. A second call in
  // the same test finds the marker of the first.
  ProgramResult Import() {
    return Run_Program({Program_Path("sfy-admin"), "import-legacy"}, sandbox_.Env());
  }
  std::string Legacy() const { return sandbox_.Path(kLegacyConfPath); }
  std::string Marker() const { return sandbox_.Path(kImportMarkerPath); }
  std::string Crontab() const { return sandbox_.Path("/var/spool/cron/crontabs/root"); }
  // The two agents share a file name and differ only in their folder, so the crontab checks need
  // the full paths. The sandbox root is part of them, both in the lines the tests write and in the
  // lines they expect back.
  std::string Builtin_Agent() const { return sandbox_.Path("/usr/builtin/sbin/porterd"); }
  std::string Our_Agent() const { return sandbox_.Path("/usr/local/Modbay/skyFerry/bin/porterd"); }
  Sandbox sandbox_;
};

}  // namespace

// Takes five jobs through one run and checks what it leaves behind: the exact task records, the
// copied log, the crontab, the progress log and the CGI answers. Three of the jobs become tasks.
TEST_F(LegacyImportRun, ImportsEveryJobOnce) {
  sandbox_.Make_Share("/Public/photos");
  sandbox_.Make_Share("/Public/restore");
  // The first two jobs differ in most settings: a scheduled, synced upload with retries and a time
  // limit, and an unscheduled, unsynced download that failed. "custom-job" has an unsupported
  // server and is abandoned. The log name of "escape" climbs five folders, which from
  // /usr/builtin/var/log/amazons3 is exactly up to the root, and then names a file elsewhere. The
  // second "photos" has its own access key, so the key of the stored task shows which of the two
  // was kept.
  const std::vector<std::pair<std::string, Pairs>> jobs = {
      {"photos",
       {{"backup way", "upload"},
        {"server_type", "amazon"},
        {"access key", "AKIAPHOTOS"},
        {"secret key", "photos/secret+key"},
        {"sync", "true"},
        {"local dir", "Public/photos"},
        {"remote dir", "bucket/photos"},
        {"enable_scheduled", "enabled"},
        {"scheduling", "W-1,3,9-02:30"},
        {"max_transmit_rate", "2048"},
        {"del extra files", "true"},
        {"last date", "1577836800"},
        {"mission_mode", "3"},
        {"timeout", "30"},
        {"reconnect_interval", "5"},
        {"always_retry", "false"},
        {"retry_mode_value", "3"},
        {"period_mode_value", "60"},
        {"status", "Finish"}}},
      {"restore",
       {{"backup way", "download"},
        {"server_type", "amazon_china"},
        {"access key", "AKIARESTORE"},
        {"secret key", "restore-secret"},
        {"sync", "false"},
        {"local dir", "/Public/restore"},
        {"remote dir", "bucket/docs/////bucket/a.txt"},
        {"enable_scheduled", "disabled"},
        {"mission_mode", "2"},
        {"period_mode_value", "120"},
        {"status", "Last run: Error 3"},
        {"log_file", "job.log"}}},
      {"custom-job",
       {{"backup way", "upload"},
        {"server_type", "custom"},
        {"access key", "AKIACUSTOM"},
        {"secret key", "x"},
        {"sync", "true"},
        {"local dir", "Public/photos"},
        {"remote dir", "b"},
        {"enable_scheduled", "enabled"},
        {"scheduling", "D-x-07:45"}}},
      {"escape",
       {{"backup way", "upload"},
        {"server_type", "amazon"},
        {"access key", "AKIAESCAPE"},
        {"secret key", "y"},
        {"sync", "true"},
        {"local dir", "Public/photos"},
        {"remote dir", "b"},
        {"enable_scheduled", "no"},
        {"status", "Error"},
        {"log_file", "../../../../../usr/local/Modbay/skyFerry/etc/settings.conf"}}},
      // A second job of the same name cannot become a task.
      {"photos",
       {{"backup way", "upload"},
        {"server_type", "amazon"},
        {"access key", "AKIADUP"},
        {"secret key", "z"},
        {"sync", "true"},
        {"local dir", "Public/photos"},
        {"remote dir", "b"},
        {"enable_scheduled", "no"}}},
  };
  Spit(Legacy(), Legacy_Text(jobs));
  Spit(sandbox_.Path("/usr/builtin/var/log/amazons3/job.log"), "ERROR : a.txt: Failed to copy\n");
  // Both agents have a line for "photos", and the abandoned job has one of the built-in agent. The
  // last line runs another program with the argument "photos": it must stay, so a line may not be
  // chosen by the job name alone.
  Spit(Crontab(), "30 2 * * 1,3 " + Builtin_Agent() + " photos\n" + "30 2 * * 1,3 " + Our_Agent() +
                      " photos\n" + "45 7 * * * " + Builtin_Agent() + " custom-job\n" +
                      "0 1 * * * /usr/bin/true photos\n");

  const ProgramResult run = Import();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");

  std::map<std::string, ConfSection> tasks = Tasks_By_Name();
  ASSERT_EQ(tasks.size(), 3u);
  // The names are checked before operator[] is used, which would otherwise add an empty section
  // for a missing task and let the number parsing below read a null pointer.
  ASSERT_EQ(tasks.count("photos"), 1u);
  ASSERT_EQ(tasks.count("restore"), 1u);
  ASSERT_EQ(tasks.count("escape"), 1u);
  const ConfSection& photos = tasks["photos"];
  const ConfSection& restore = tasks["restore"];
  const ConfSection& escape = tasks["escape"];

  // The keys are sealed: compare their plain texts, then the rest exactly.
  EXPECT_EQ(Unsealed(photos.Find("access_key")), "AKIAPHOTOS");
  EXPECT_EQ(Unsealed(photos.Find("secret_key")), "photos/secret+key");
  EXPECT_EQ(Unsealed(restore.Find("access_key")), "AKIARESTORE");
  EXPECT_EQ(Unsealed(restore.Find("secret_key")), "restore-secret");
  // The creation time grows with the job's place in the file as well as with the clock, so tasks
  // made within the same second still differ. The gap here is 1 for the place plus the seconds
  // that passed, which leaves the run two seconds before the upper bound of 3 is broken.
  const long photos_created = std::strtol(photos.Find("create_time"), nullptr, 10);
  const long restore_created = std::strtol(restore.Find("create_time"), nullptr, 10);
  EXPECT_GE(restore_created - photos_created, 1);  // offsets 0 and 1 in file order
  EXPECT_LE(restore_created - photos_created, 3);

  // Puts the stored value itself into the expected list for keys whose exact text cannot be
  // written down beforehand. The comparison then checks only that such a key is present and in its
  // place; its content is checked above. A missing key gives "" here and still fails, because the
  // stored list lacks the pair.
  auto sealed = [](const ConfSection& s, const char* key) {
    return std::string(s.Find(key) ? s.Find(key) : "");
  };
  // The complete record in stored order, so an extra, lost or moved key fails. Traced from the
  // job: rate 2048 gives quota 2, weekday 9 is dropped, and mode 3 with "always_retry" false fills
  // both the retry count 3 and the time limit 60. No schedule_day appears in a weekly schedule.
  const std::vector<std::pair<std::string, std::string>> photos_expected = {
      {"backup_mode", "NAStoCloud"},
      {"Amazon_s3_server", "Amazon_S3"},
      {"Amazon_s3_storage_category", "STANDARD"},
      {"access_key", sealed(photos, "access_key")},
      {"secret_key", sealed(photos, "secret_key")},
      {"encrypted_connection_enable", "true"},
      {"folder_sync_enable", "true"},
      {"source_folder_path", "[\"\\/Public\\/photos\"]"},
      {"destination_path", "/bucket/photos"},
      {"file_included_enable", "false"},
      {"file_included", "[]"},
      {"custom_included", "[]"},
      {"file_excluded_enable", "false"},
      {"file_excluded", "[]"},
      {"custom_excluded", "[]"},
      {"maximum_size_filter_enable", "false"},
      {"minimum_size_filter_enable", "false"},
      {"task_name", "photos"},
      {"cloud_server_type", "Amazon_S3"},
      {"backup_scheduling_enable", "true"},
      {"schedule_frequency", "Weekly"},
      {"schedule_week", "[\"Monday\",\"Wednesday\"]"},
      {"schedule_hour", "02"},
      {"schedule_minute", "30"},
      {"waiting_other_task_enable", "false"},
      {"bandwidth_limite_enable", "true"},
      {"bandwidth_qouta", "2"},
      {"simultaneous_transfer_quantity", "1"},
      {"delete_extra_files_enable", "true"},
      {"mission_mode_enable", "true"},
      {"connection_timeout", "30"},
      {"reconnection_interval", "5"},
      {"reconnection_time", "3"},
      {"reconnection_always_enable", "false"},
      {"mission_time_limite_enable", "true"},
      {"max_transfer_time", "60"},
      {"upload_concurrency", "4"},
      {"task_pid", "-1"},
      {"task_status", "Finish"},
      {"last_action", "1577836800"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_lock", "uninitial_next_action_time"},
      {"schedule_task_list", "[]"},
      {"configure_version", "1"},
      {"create_time", sealed(photos, "create_time")},
  };
  EXPECT_EQ(Task_Pairs(photos), photos_expected);
  // What is absent matters as much here: a download has no storage category and no upload
  // concurrency, a job that is not scheduled has no frequency or time, and a job without a rate
  // has no bandwidth keys. Mode 2 gives only the time limit of 120. "Last run: Error 3" becomes
  // "Error", and without a "last date" the last action is 0.
  const std::vector<std::pair<std::string, std::string>> restore_expected = {
      {"backup_mode", "CloudtoNAS"},
      {"Amazon_s3_server", "Amazon_S3_China"},
      {"access_key", sealed(restore, "access_key")},
      {"secret_key", sealed(restore, "secret_key")},
      {"encrypted_connection_enable", "true"},
      {"folder_sync_enable", "false"},
      {"source_folder_path", "[\"\\/bucket\\/docs\\/\"]"},
      {"source_file_path", "[\"\\/bucket\\/a.txt\"]"},
      {"destination_path", "/Public/restore"},
      {"file_included_enable", "false"},
      {"file_included", "[]"},
      {"custom_included", "[]"},
      {"file_excluded_enable", "false"},
      {"file_excluded", "[]"},
      {"custom_excluded", "[]"},
      {"maximum_size_filter_enable", "false"},
      {"minimum_size_filter_enable", "false"},
      {"task_name", "restore"},
      {"cloud_server_type", "Amazon_S3"},
      {"backup_scheduling_enable", "false"},
      {"waiting_other_task_enable", "false"},
      {"simultaneous_transfer_quantity", "1"},
      {"mission_mode_enable", "false"},
      {"mission_time_limite_enable", "true"},
      {"max_transfer_time", "120"},
      {"task_pid", "-1"},
      {"task_status", "Error"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_lock", "uninitial_next_action_time"},
      {"schedule_task_list", "[]"},
      {"configure_version", "1"},
      {"create_time", sealed(restore, "create_time")},
  };
  EXPECT_EQ(Task_Pairs(restore), restore_expected);
  // The status shows that this job counts as failed, so the missing log checked below comes from
  // its log name and not from its status.
  EXPECT_STREQ(escape.Find("task_status"), "Error");

  // The error log of the failed job, and nothing for a log name outside the log folder.
  const std::string log_dir = sandbox_.Path("/usr/local/Modbay/skyFerry/database/SFY_task_log");
  // The log is stored under the task id, which is the name of the stored section, and not under
  // the job's name.
  EXPECT_EQ(Slurp(log_dir + "/log_" + restore.name), "ERROR : a.txt: Failed to copy\n");
  EXPECT_FALSE(std::filesystem::exists(log_dir + "/log_" + escape.name));
  EXPECT_FALSE(std::filesystem::exists(log_dir + "/log_" + photos.name));

  // Both agents' lines of every job whose task carries the schedule are gone;
  // the abandoned job keeps its line (it would lose its schedule otherwise),
  // and other lines stay.
  EXPECT_EQ(Slurp(Crontab()),
            "45 7 * * * " + Builtin_Agent() + " custom-job\n0 1 * * * /usr/bin/true photos\n");

  // The progress log, line by line; the duplicate is reported as failed.
  const std::string sep(40, '=');
  std::vector<std::string> lines = Text_Lines(Slurp(Marker()));
  // The order of the lines shows how far each job got. The abandoned job still logs "Insert data
  // finish", then the reason for keeping its schedule, and never reaches the step that creates a
  // task. The duplicate reaches that step and fails there.
  const std::vector<std::string> expected_lines = {
      sep,
      "[photos]",
      "Insert data finish ... ",
      "Create_A_New_Configure_File ... ",
      "Import " + photos.name + " Finish ... ",
      sep,
      "[restore]",
      "Insert data finish ... ",
      "Create_A_New_Configure_File ... ",
      "Import " + restore.name + " Finish ... ",
      sep,
      "[custom-job]",
      "Insert data finish ... ",
      "Keep the crontab schedule of [custom-job]: the job cannot be taken over ... ",
      sep,
      "[escape]",
      "Insert data finish ... ",
      "Create_A_New_Configure_File ... ",
      "Import " + escape.name + " Finish ... ",
      sep,
      "[photos]",
      "Insert data finish ... ",
      "Create_A_New_Configure_File ... ",
      "(failed import of the duplicate)",
      sep,
      "Remove old s3 configuration file."};
  // Must come before the access by index below: the list has 26 lines, and the failed import of
  // the duplicate is the one at index 23.
  ASSERT_EQ(lines.size(), expected_lines.size()) << Slurp(Marker());
  // The id of the task that was not created is random: check the line's form.
  EXPECT_TRUE(
      std::regex_match(lines[23], std::regex("Import [0-9a-f-]{36} failed \\(-5044\\) \\.\\.\\. ")))
      << lines[23];
  // Once its form is checked, the line with the random id is replaced by the placeholder of the
  // expected list, so that the whole log can be compared in one step.
  lines[23] = "(failed import of the duplicate)";
  EXPECT_EQ(lines, expected_lines);

  // The imported tasks answer the query requests like created ones.
  const std::string session = sandbox_.New_Session();
  for (const ConfSection* task : {&photos, &restore}) {
    SCOPED_TRACE(task->Find("task_name"));
    CgiAnswer detail =
        sandbox_.Cgi("sfy-cgi", {{"act", "detail"}, {"task_id", task->name}}, session);
    ASSERT_TRUE(detail.success()) << detail.body;
    EXPECT_EQ(detail.str("task_name"), task->Find("task_name"));
    EXPECT_EQ(detail.str("cloud_server_type"), "Amazon_S3");
    // The answer carries the access key in plain text while the store holds it sealed, so the
    // expected side is unsealed first.
    EXPECT_EQ(detail.str("access_key"), Unsealed(task->Find("access_key")));
  }
  CgiAnswer list = sandbox_.Cgi("sfy-cgi", {{"act", "list_task"}, {"task_type", "All"}}, session);
  ASSERT_TRUE(list.success()) << list.body;
  json_object* task_list = Json_Get_Member(list.json.get(), "task_list");
  // This counts tasks, not names: a second "photos" task would show up here, while the map by name
  // would merge it with the first. The loop below also relies on there being three entries.
  ASSERT_EQ(Json_Array_Size(task_list), 3u) << list.body;
  std::vector<std::string> listed;
  for (size_t i = 0; i < 3; ++i) {
    const char* name = "";
    Json_Get_String(Json_Array_Get(task_list, i), "task_name", &name);
    listed.push_back(name);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"photos", "restore", "escape"}));
  // The legacy configuration is removed although two of its jobs did not become tasks.
  EXPECT_FALSE(std::filesystem::exists(Legacy()));
}

// The marker alone decides whether a run does anything. The first run deletes the legacy file, so
// the test writes a new one with another job and expects it to be ignored.
TEST_F(LegacyImportRun, SecondRunDoesNothing) {
  sandbox_.Make_Share("/Public/photos");
  Spit(Legacy(), Legacy_Text({{"first", kUploadJob}}));
  ASSERT_EQ(Import().exit_status, 0);
  ASSERT_EQ(Tasks_By_Name().size(), 1u);
  const std::string log = Slurp(Marker());

  // New legacy jobs after the first run stay untouched.
  Spit(Legacy(), Legacy_Text({{"second", kUploadJob}}));
  // A converted job would lose this line, so finding it unchanged shows that the second run
  // stopped before touching the crontab.
  Spit(Crontab(), "45 7 * * * " + Builtin_Agent() + " second\n");
  const ProgramResult again = Import();
  // An import that was already done counts as success for the command line, unlike a configuration
  // that cannot be read.
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(Tasks_By_Name().size(), 1u);
  EXPECT_EQ(Slurp(Marker()), log);
  EXPECT_TRUE(std::filesystem::exists(Legacy()));
  EXPECT_EQ(Slurp(Crontab()), "45 7 * * * " + Builtin_Agent() + " second\n");
}

TEST_F(LegacyImportRun, MissingLegacyFileImportsNothing) {
  const ProgramResult run = Import();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // A missing configuration is handled as an empty one: it is created, yields no jobs and is
  // deleted again. The log therefore has just the closing separator and the removal line, and the
  // file is absent afterwards.
  EXPECT_EQ(Slurp(Marker()), std::string(40, '=') + "\nRemove old s3 configuration file.\n");
  EXPECT_FALSE(std::filesystem::exists(Legacy()));
  EXPECT_TRUE(Tasks_By_Name().empty());
}

TEST_F(LegacyImportRun, UnreadableLegacyFileIsKept) {
  // A folder in place of the file cannot be read.
  std::filesystem::create_directories(Legacy());
  const ProgramResult run = Import();
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err, "");
  EXPECT_TRUE(std::filesystem::is_directory(Legacy()));
  EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
  // The marker is opened before the configuration is read, so it exists here but holds no lines,
  // not even the separator.
  EXPECT_EQ(Slurp(Marker()), "");
  EXPECT_TRUE(Tasks_By_Name().empty());
}

// The legacy status is free text that is searched for known words, and their order of precedence
// matters: "Finish with Error" counts as Finish, and "Error: Abort" counts as Abort. Other text,
// or no status at all, gives Stand_by.
TEST_F(LegacyImportRun, StatusWordsAndLogCopy) {
  sandbox_.Make_Share("/Public/photos");
  struct Case {
    const char* job;
    const char* status;  // legacy "status"
    const char* task_status;
    bool log_copied;
  };
  const Case cases[] = {
      {"finished", "Finish with Error", "Finish", false},
      {"aborted", "Error: Abort", "Abort", false},
      {"failed", "Backup Error", "Error", true},
      {"running", "Running", "Stand_by", false},
      {"never", "", "Stand_by", false},
  };
  std::vector<std::pair<std::string, Pairs>> jobs;
  for (const Case& c : cases) {
    // Each job names the same existing log file, so whether a log is copied depends on the status
    // alone. The empty status of "never" removes the key.
    jobs.push_back({c.job, With(kUploadJob, {{"status", c.status}, {"log_file", "last.log"}})});
  }
  Spit(Legacy(), Legacy_Text(jobs));
  Spit(sandbox_.Path("/usr/builtin/var/log/amazons3/last.log"), "ERROR : last run\n");
  ASSERT_EQ(Import().exit_status, 0);
  std::map<std::string, ConfSection> tasks = Tasks_By_Name();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_EQ(tasks.count(c.job), 1u);
    const ConfSection& task = tasks[c.job];
    EXPECT_EQ(Show(task.Find("task_status")), Show(c.task_status));
    const std::string log =
        sandbox_.Path("/usr/local/Modbay/skyFerry/database/SFY_task_log/log_" + task.name);
    // Only the task with status Error gets a log. "Finish with Error" gets none, although the word
    // occurs in its text.
    EXPECT_EQ(std::filesystem::exists(log), c.log_copied);
  }
}

namespace {

// A scheduled upload job of one share folder, with changes.
Pairs Upload_Job(const Pairs& changes) {
  // The base has its schedule switched off, and cases that need one turn it on. Unlike With, this
  // helper takes the changes in list order and stores an empty value as it is, without removing
  // the key.
  Pairs pairs = {{"backup way", "upload"}, {"server_type", "amazon"},
                 {"access key", "AKIA"},   {"secret key", "s"},
                 {"sync", "true"},         {"local dir", "Public/photos"},
                 {"remote dir", "bucket"}, {"enable_scheduled", "no"}};
  for (const auto& change : changes) {
    bool replaced = false;
    for (auto& pair : pairs) {
      if (pair.first == change.first) {
        pair.second = change.second;
        replaced = true;
      }
    }
    if (!replaced) pairs.push_back(change);
  }
  return pairs;
}

}  // namespace

// Legacy numbers become task values only when they read as integers in
// range, so every imported task can be shown, listed and run; no remote
// entry names the remote root.
TEST_F(LegacyImportRun, BadLegacyNumbersNeverBreakATask) {
  sandbox_.Make_Share("/Public/photos");
  struct Case {
    const char* job;
    Pairs changes;
    const char* key;    // a record key to check
    const char* value;  // nullptr: absent
  };
  // A value that is not an integer in range leaves its key unset, and the task is made all the
  // same. "30s" fails on its trailing letter. Rate 8796093022208 divided by 1024 is 8589934592,
  // which is beyond a 32-bit int, so no quota is stored. The last action may be larger:
  // 1700000000000 is kept. For "a////" the empty rest after "a" would name the remote root, so it
  // is dropped and only the file "/a" remains.
  const Case cases[] = {
      {"no-timeout",
       {{"mission_mode", "1"}, {"always_retry", "true"}},
       "connection_timeout",
       nullptr},
      {"timeout-30s",
       {{"mission_mode", "1"}, {"timeout", "30s"}, {"always_retry", "true"}},
       "connection_timeout",
       nullptr},
      {"timeout-30",
       {{"mission_mode", "1"}, {"timeout", "30"}, {"always_retry", "true"}},
       "connection_timeout",
       "30"},
      {"interval-big",
       {{"mission_mode", "1"}, {"reconnect_interval", "99999999999"}, {"always_retry", "true"}},
       "reconnection_interval",
       nullptr},
      {"retry-word",
       {{"mission_mode", "1"}, {"always_retry", "false"}, {"retry_mode_value", "three"}},
       "reconnection_time",
       nullptr},
      {"period-negative",
       {{"mission_mode", "2"}, {"period_mode_value", "-5"}},
       "max_transfer_time",
       nullptr},
      {"quota-beyond-int", {{"max_transmit_rate", "8796093022208"}}, "bandwidth_qouta", nullptr},
      {"quota-in-range", {{"max_transmit_rate", "2048"}}, "bandwidth_qouta", "2"},
      {"last-date-ms", {{"last date", "1700000000000"}}, "last_action", "1700000000000"},
      {"remote-root",
       {{"backup way", "download"},
        {"sync", "false"},
        {"local dir", "/Public/photos"},
        {"remote dir", "a////"}},
       "source_folder_path",
       "[]"},
  };
  std::vector<std::pair<std::string, Pairs>> jobs;
  for (const Case& c : cases) jobs.emplace_back(c.job, Upload_Job(c.changes));
  Spit(Legacy(), Legacy_Text(jobs));
  const ProgramResult run = Import();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  std::map<std::string, ConfSection> tasks = Tasks_By_Name();
  const std::string session = sandbox_.New_Session("admin");
  for (const Case& c : cases) {
    // Also guards the line below, where operator[] would quietly make an empty section for a
    // missing task.
    ASSERT_EQ(tasks.count(c.job), 1u) << c.job << ": no task";
    const ConfSection& task = tasks[c.job];
    const char* stored = task.Find(c.key);
    EXPECT_EQ(stored == nullptr ? std::string("(absent)") : std::string(stored),
              c.value == nullptr ? std::string("(absent)") : std::string(c.value))
        << c.job << ": " << c.key;
    // Asks for both views of each task, since a value that was stored badly or left out may only
    // show when a request reads it back.
    for (const char* act : {"detail", "progress"}) {
      CgiAnswer answer =
          sandbox_.Cgi("sfy-cgi", {{"act", act}, {"task_id", task.name}}, session, true);
      EXPECT_TRUE(answer.success()) << c.job << ": " << act << " " << answer.body;
    }
  }
  EXPECT_STREQ(tasks["remote-root"].Find("source_file_path"), "[\"\\/a\"]");
  CgiAnswer list =
      sandbox_.Cgi("sfy-cgi", {{"act", "list_task"}, {"task_type", "All"}}, session, true);
  ASSERT_TRUE(list.success()) << list.body;
  // The list covers all tasks in one answer, so a single task with an unusable value could spoil
  // it for the others. The count must equal the number of cases.
  EXPECT_EQ(Json_Array_Size(Json_Get_Member(list.json.get(), "task_list")), std::size(cases));
}

// A job's crontab lines go only once its task carries the schedule; a job
// whose schedule names no moment keeps them, an abandoned job keeps the
// built-in agent's line only, and the progress log says why.  Both marker files are owner-only.
TEST_F(LegacyImportRun, NoScheduleIsLostByTheImport) {
  // Gives each job a line of both agents, so that each case shows separately what happens to the
  // built-in agent's line and to ours.
  sandbox_.Make_Share("/Public/photos");
  struct Case {
    const char* job;
    Pairs changes;
    bool task;   // a task is made
    bool moved;  // the crontab lines are removed
    // Our agent's line goes although the schedule stays with the built-in
    // agent: it would name a task that does not exist.
    bool ours_removed = false;
  };
  // "W-7,9" and "M-0,32" are well formed but hold no valid day, and "D-0745" is out of form. These
  // three become tasks without a schedule, so both crontab lines stay. "W--02:00" has an empty day
  // list, which abandons the job just as the unsupported server does, and only the built-in
  // agent's line stays.
  const Case cases[] = {
      {"weekly", {{"enable_scheduled", "enabled"}, {"scheduling", "W-1-02:00"}}, true, true},
      {"no-weekday", {{"enable_scheduled", "enabled"}, {"scheduling", "W-7,9-02:00"}}, true, false},
      {"no-day", {{"enable_scheduled", "enabled"}, {"scheduling", "M-0,32-03:15"}}, true, false},
      {"no-form", {{"enable_scheduled", "enabled"}, {"scheduling", "D-0745"}}, true, false},
      {"abandoned",
       {{"enable_scheduled", "enabled"}, {"scheduling", "D-x-07:45"}, {"server_type", "other"}},
       false,
       false,
       true},
      {"empty-week",
       {{"enable_scheduled", "enabled"}, {"scheduling", "W--02:00"}},
       false,
       false,
       true},
  };
  std::vector<std::pair<std::string, Pairs>> jobs;
  std::string crontab;
  for (const Case& c : cases) {
    jobs.emplace_back(c.job, Upload_Job(c.changes));
    crontab += "0 1 * * * " + Builtin_Agent() + " " + c.job + "\n";
    crontab += "0 1 * * * " + Our_Agent() + " " + c.job + "\n";
  }
  Spit(Legacy(), Legacy_Text(jobs));
  Spit(Crontab(), crontab);
  const ProgramResult run = Import();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  std::map<std::string, ConfSection> tasks = Tasks_By_Name();
  const std::string after = Slurp(Crontab());
  const std::string log = Slurp(Marker());
  for (const Case& c : cases) {
    EXPECT_EQ(tasks.count(c.job), c.task ? 1u : 0u) << c.job;
    for (const std::string& agent : {Builtin_Agent(), Our_Agent()}) {
      // Traced through the cases: "weekly" is moved, so neither line is kept. "no-day" is not
      // moved and keeps both. "abandoned" is not moved either but has ours_removed set, so it
      // keeps only the built-in agent's line.
      const bool kept = !c.moved && !(c.ours_removed && agent == Our_Agent());
      // Searches for the whole line up to its line break, so a job whose name merely begins the
      // same way cannot match.
      EXPECT_EQ(after.find("0 1 * * * " + agent + " " + c.job + "\n") != std::string::npos, kept)
          << c.job << ": line of " << agent << "\n"
          << after;
    }
    // The note must be there exactly when the schedule was not taken over, so this also fails when
    // a moved job is reported as kept.
    EXPECT_EQ(
        log.find("Keep the crontab schedule of [" + std::string(c.job) + "]") != std::string::npos,
        !c.moved)
        << c.job << ": the progress log\n"
        << log;
  }
  // A schedule without a valid day sets no schedule keys.
  EXPECT_EQ(tasks["no-day"].Find("schedule_frequency"), nullptr);
  // A missing task would pass this check as well, since operator[] makes an empty section in which
  // nothing is found. The count in the loop above is what proves that the task exists.
  EXPECT_EQ(tasks["no-weekday"].Find("schedule_week"), nullptr);
  EXPECT_STREQ(tasks["weekly"].Find("schedule_week"), "[\"Monday\"]");

  struct stat st;
  // The mode is only meaningful after a successful stat, so a failure ends the test here.
  ASSERT_EQ(stat(Marker().c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the import's marker";
}
