// The safety of deletions through sfy-cgi, with the installed rclone against
// s3rver on loopback (and local folders for restores): the preview, the
// deletion guard of folder-sync runs in both directions, and the run that
// the owner confirms.
#include "handlers/run_preview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alerts/alert_settings.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "store/task_files.h"
#include "testsupport/alert_receivers.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/silent_server.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Rows;
using run_fixture::Task_Key;
using Names = std::set<std::string>;

// Objects() counts a file in the server's store as an object only if its name ends so, and cuts
// this ending off.
constexpr const char kObjectSuffix[] = "._S3rver_object";

// Each test drives real runs and previews through sfy-cgi and then judges them from outside: by
// the files in the server's store or the local folder, the stored task status and the alerts that
// reached a webhook.
class DeletionSafetyTest : public RealCloudTest {
 protected:
  void SetUp() override {
    RealCloudTest::SetUp();
    src_ = box_.Make_Share("/Src");
    hook_ = std::make_unique<LoopbackReceiver>(LoopbackReceiver::Http(box_.root() + "/hook"));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // webhook.
    ASSERT_TRUE(hook_->ok());
    keep_.push_back(hook_->pid());
    std::string error;
    ASSERT_EQ(
        Set_Alert_Setting("webhook_url",
                          "http://127.0.0.1:" + std::to_string(hook_->port()) + "/hook", &error),
        0)
        << error;
    // With no grouping wait and no minimum interval an alert does not have to sit out a delay,
    // which a test would otherwise have to wait for.
    ASSERT_EQ(Set_Alert_Setting("group_wait_seconds", "0", &error), 0) << error;
    ASSERT_EQ(Set_Alert_Setting("min_interval_seconds", "0", &error), 0) << error;
  }

  // The extra parameters are taken by value because the action and the task id are appended to
  // them.
  CgiAnswer Request(const char* act, const std::string& task_id,
                    std::vector<std::pair<std::string, std::string>> more = {}) {
    more.emplace_back("act", act);
    more.emplace_back("task_id", task_id);
    return box_.Cgi("sfy-cgi", more, session_);
  }

  // Starts a run through backup_now and waits for its end; its final status.
  std::string Run(const std::string& id, bool confirm = false) {
    std::vector<std::pair<std::string, std::string>> more;
    if (confirm) more.emplace_back("confirm_deletions", "true");
    CgiAnswer answer = Request("backup_now", id, more);
    // An ASSERT cannot be used in a function that returns a value, so a refused start is recorded
    // and the status is still read. A run stopped by the guard passes here: its start succeeds,
    // and the stop shows only in the final status.
    EXPECT_TRUE(answer.success()) << answer.body;
    EXPECT_TRUE(Wait_Runs());
    return Task_Key(id, "task_status");
  }

  // The names of the objects below bkt/<prefix> in the server's store.
  Names Objects(const std::string& prefix) {
    Names names;
    const std::filesystem::path top = server_->data_dir() + "/bkt/" + prefix;
    // The iterator would throw on a missing folder. An empty set lets a test ask for a prefix to
    // which nothing has been written yet.
    if (!std::filesystem::exists(top)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      std::string path = std::filesystem::relative(entry.path(), top).string();
      const size_t suffix = path.rfind(kObjectSuffix);
      // The ending has to stand at the very end of the name, and sizeof counts the closing zero,
      // hence the minus one. For "a.txt._S3rver_object" the ending is found at 5, and 5 + 16 - 1
      // is 20, the length of the path, so "a.txt" is kept.
      if (suffix != std::string::npos && suffix + sizeof kObjectSuffix - 1 == path.size()) {
        names.insert(path.substr(0, suffix));
      }
    }
    return names;
  }

  // Names are relative to the folder, as in "mine/also.txt", so they compare directly with the
  // preview's sample. Folders are left out, so an empty one left behind goes unnoticed.
  static Names Local_Files(const std::string& dir) {
    Names names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file())
        names.insert(std::filesystem::relative(entry.path(), dir).string());
    }
    return names;
  }

  // The event words of the alerts the webhook received, in order.
  std::vector<std::string> Alert_Events() {
    std::vector<std::string> events;
    for (const std::string& record : hook_->Records()) {
      // A record is JSON that carries the request body as text, so the body is parsed a second
      // time.
      ScopedJson outer(Json_Parse_Text(record.c_str()));
      ScopedJson body(Json_Parse_Text(Json_Text(outer.get(), "body").c_str()));
      json_object* list = Json_Get_Member(body.get(), "alerts");
      for (size_t i = 0; list != nullptr && i < Json_Array_Size(list); ++i) {
        events.push_back(Json_Text(Json_Array_Get(list, i), "event"));
      }
      // A body without an "alerts" list is taken as a single alert with its event at the top
      // level.
      if (list == nullptr) events.push_back(Json_Text(body.get(), "event"));
    }
    return events;
  }

  static int Int(const CgiAnswer& answer, const char* key) {
    // No count is negative, so a key missing from the answer fails a comparison with 0 instead of
    // passing for it.
    int value = -1;
    Json_Get_Int(answer.json.get(), key, &value);
    return value;
  }

  // A set, because the tests care which paths are listed and not in which order. An answer without
  // the list gives an empty set.
  static Names Sample(const CgiAnswer& answer) {
    Names names;
    json_object* list = Json_Get_Member(answer.json.get(), "delete_sample");
    for (size_t i = 0; list != nullptr && i < Json_Array_Size(list); ++i) {
      names.insert(json_object_get_string(Json_Array_Get(list, i)));
    }
    return names;
  }

  std::string src_;
  std::unique_ptr<LoopbackReceiver> hook_;
};

TEST_F(DeletionSafetyTest, HalfGuardStopsEightOfTenDeletionsUntilTheOwnerConfirms) {
  Names all;
  for (int i = 0; i < 10; ++i) {
    Spit(src_ + "/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    all.insert("f" + std::to_string(i) + ".txt");
  }
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/guarded");
  keys["deletion_guard_percent"] = "50";
  const std::string id = Add_Run_Task(keys);
  // The destination starts empty, so this run has nothing to delete and the guard lets it through.
  // It also sets up the ten objects that the later counts rest on.
  ASSERT_EQ(Run(id), "Finish") << Slurp(Transfer_Log_Path(id));
  ASSERT_EQ(Objects("guarded"), all);

  Names deleted;
  // Only f0 and f1 stay: 8 of 10 files are to go, which is 80 percent and above the guard's 50.
  for (int i = 2; i < 10; ++i) {
    unlink((src_ + "/f" + std::to_string(i) + ".txt").c_str());
    deleted.insert("f" + std::to_string(i) + ".txt");
  }
  // The guard does not stop a preview: it succeeds and shows the same 8 of 10 that the next run is
  // stopped for.
  CgiAnswer preview = Request("preview", id);
  ASSERT_TRUE(preview.success()) << preview.body;
  EXPECT_EQ(Int(preview, "to_delete"), 8);
  EXPECT_EQ(Int(preview, "destination_files"), 10);
  EXPECT_EQ(Int(preview, "to_copy"), 0);
  EXPECT_EQ(Int(preview, "to_update"), 0);
  EXPECT_EQ(Sample(preview), deleted);

  EXPECT_EQ(Run(id), "Error");
  // The guard stops the run as a whole. It does not delete up to the limit and halt there, which
  // would have left five files.
  EXPECT_EQ(Objects("guarded"), all) << "nothing was deleted";
  CgiAnswer error = Request("error", id);
  EXPECT_EQ(error.str("msg"),
            "Stopped before deleting 8 of the 10 files in the destination (more than 50%). "
            "Nothing was deleted.\n");
  const std::string name = Task_Key(id, "task_name");
  const std::vector<std::string> rows = Rows(id);
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "FAIL [JDcloud] Backup job " + name + " exception occurred."),
            rows.end());
  // Polled, since the webhook may get the alert only after the run's final status can be read.
  EXPECT_TRUE(run_fixture::Eventually([&] {
    for (const std::string& event : Alert_Events()) {
      if (event == "failed") return true;
    }
    return false;
  })) << hook_->Records().size()
      << " calls";

  EXPECT_EQ(Run(id, true), "Finish") << Slurp(Transfer_Log_Path(id));
  EXPECT_EQ(Objects("guarded"), (Names{"f0.txt", "f1.txt"}));
  // The confirmation held for that run only: the guard is still there.
  EXPECT_EQ(Task_Key(id, "deletion_guard_percent"), "50");
}

// With versions kept, a deletion is a move into the versions folder: the
// guard counts it all the same, and the confirmed run keeps the versions.
TEST_F(DeletionSafetyTest, GuardCountsDeletionsThatKeepVersions) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) Spit(src_ + "/" + name, name);
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/kept");
  keys["deletion_guard_percent"] = "50";
  keys["version_keep_enable"] = "true";
  keys["version_keep_days"] = "30";
  const std::string id = Add_Run_Task(keys);
  ASSERT_EQ(Run(id), "Finish") << Slurp(Transfer_Log_Path(id));
  // Three of the four files go, 75 percent against a guard of 50.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) unlink((src_ + "/" + name).c_str());
  CgiAnswer preview = Request("preview", id);
  ASSERT_TRUE(preview.success()) << preview.body;
  EXPECT_EQ(Int(preview, "to_delete"), 3);
  EXPECT_EQ(Int(preview, "destination_files"), 4);
  EXPECT_EQ(Run(id), "Error");
  EXPECT_EQ(Objects("kept"), (Names{"a.txt", "b.txt", "c.txt", "d.txt"}));
  // The folder need not exist at this point, as Objects() answers an empty set for a missing one.
  EXPECT_TRUE(Objects(".skyferry-versions").empty()) << "nothing was moved either";
  EXPECT_EQ(Run(id, true), "Finish") << Slurp(Transfer_Log_Path(id));
  EXPECT_EQ(Objects("kept"), (Names{"d.txt"}));
  // Only the number is compared: the path of a kept version contains a folder named after a time,
  // which the test cannot know beforehand.
  EXPECT_EQ(Objects(".skyferry-versions").size(), 3u);
}

TEST_F(DeletionSafetyTest, EmptySourceWithAGuardDeletesNothingAndNoGuardKeepsTheMirror) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Spit(src_ + "/" + name, name);
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/emptied");
  // Even the highest percentage is no way round the guard when the source is empty: 3 of 3 files
  // is 100 percent, and the run is still stopped.
  keys["deletion_guard_percent"] = "100";
  const std::string guarded = Add_Run_Task(keys);
  // Both tasks read the same source but write below different prefixes, so emptying the folder
  // once puts the guarded and the unguarded task in the same position.
  const std::string plain = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt/plain"));
  ASSERT_EQ(Run(guarded), "Finish");
  ASSERT_EQ(Run(plain), "Finish");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) unlink((src_ + "/" + name).c_str());

  EXPECT_EQ(Run(guarded), "Error");
  EXPECT_EQ(Objects("emptied"), (Names{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(Request("error", guarded).str("msg"),
            "Stopped before deleting 3 of the 3 files in the destination (more than 100%). "
            "Nothing was deleted.\n");

  // Without the key the run mirrors the source as before.
  EXPECT_EQ(Task_Key(plain, "deletion_guard_percent"), "<absent>");
  EXPECT_EQ(Run(plain), "Finish");
  EXPECT_TRUE(Objects("plain").empty());
}

// The restore waits for a backup, so the guard holds for a follow-up run too.
TEST_F(DeletionSafetyTest, GuardedRestoreStartedAfterABackupDeletesNoLocalFile) {
  Spit(src_ + "/from-cloud.txt", "cloud");
  const std::string restore_dir = box_.Make_Share("/Restore");
  // None of these exists in the cloud, so a mirroring restore would delete all three and copy the
  // one file backed up.
  for (const char* name : {"keep-me.txt", "mine/also.txt", "third.txt"}) {
    Spit(restore_dir + "/" + name, name);
  }
  auto restore_keys = Jd_Task("CloudtoNAS", "bkt/for-restore", "/Restore");
  restore_keys["deletion_guard_percent"] = "50";
  const std::string restore = Add_Run_Task(restore_keys);
  auto backup_keys = Jd_Task("NAStoCloud", "/Src", "bkt/for-restore");
  // The list is a JSON array of task ids held as text. The restore therefore has to be added
  // first, as its id is needed here.
  backup_keys["schedule_task_list"] = "[\"" + restore + "\"]";
  const std::string backup = Add_Run_Task(backup_keys);

  EXPECT_EQ(Run(backup), "Finish");
  // Run() waits until no run is left, not just the backup's, so the status of the restore is final
  // by now.
  EXPECT_EQ(Task_Key(restore, "task_status"), "Error");
  // The set is exact, so it also shows that from-cloud.txt was not copied: the guard stops the run
  // before any transfer.
  EXPECT_EQ(Local_Files(restore_dir), (Names{"keep-me.txt", "mine/also.txt", "third.txt"}));
  EXPECT_EQ(Request("error", restore).str("msg"),
            "Stopped before deleting 3 of the 3 files in the destination (more than 50%). "
            "Nothing was deleted.\n");

  CgiAnswer preview = Request("preview", restore);
  ASSERT_TRUE(preview.success()) << preview.body;
  // The copy is from-cloud.txt, which the backup put into the cloud before the restore was
  // stopped.
  EXPECT_EQ(Int(preview, "to_copy"), 1);
  EXPECT_EQ(Int(preview, "to_delete"), 3);
  EXPECT_EQ(Sample(preview), (Names{"keep-me.txt", "mine/also.txt", "third.txt"}));
}

// What the preview announces is what the next run then does, in both
// directions, and the versions folder is neither counted nor touched.
TEST_F(DeletionSafetyTest, PreviewCountsMatchWhatTheFollowingRunDid) {
  for (const char* name : {"same.txt", "changed.txt", "gone1.txt", "gone2.txt", "sub/s.txt"}) {
    Spit(src_ + "/" + name, name);
  }
  // The destination is the whole bucket, so the versions folder lies inside it and the run has to
  // leave it out by itself.
  const std::string backup = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt"));
  ASSERT_EQ(Run(backup), "Finish");
  // A version kept at the top of the bucket by an earlier run.
  Spit(server_->data_dir() + "/bkt/.skyferry-versions/" + backup + "/20270101T000000Z/old.txt" +
           kObjectSuffix,
       "");
  // The new text differs in length from the old one, so the change does not depend on the file's
  // time alone.
  Spit(src_ + "/changed.txt", "changed to a longer text");
  unlink((src_ + "/gone1.txt").c_str());
  unlink((src_ + "/gone2.txt").c_str());
  for (const char* name : {"new1.txt", "new2.txt", "sub/new3.txt"}) Spit(src_ + "/" + name, name);
  // Taken from the top of the bucket, so it includes the old version and the two files about to
  // go.
  const Names before = Objects("");

  CgiAnswer preview = Request("preview", backup);
  ASSERT_TRUE(preview.success()) << preview.body;
  const Names after_expected = {"same.txt",
                                "changed.txt",
                                "sub/s.txt",
                                "new1.txt",
                                "new2.txt",
                                "sub/new3.txt",
                                ".skyferry-versions/" + backup + "/20270101T000000Z/old.txt"};
  // The five are same, changed, gone1, gone2 and sub/s; the file below .skyferry-versions would
  // have made it six. The three new files are the copies, and changed.txt is the update.
  EXPECT_EQ(Int(preview, "destination_files"), 5);
  EXPECT_EQ(Int(preview, "to_copy"), 3);
  EXPECT_EQ(Int(preview, "to_update"), 1);
  EXPECT_EQ(Int(preview, "to_delete"), 2);
  EXPECT_EQ(Sample(preview), (Names{"gone1.txt", "gone2.txt"}));
  EXPECT_EQ(Objects(""), before) << "the preview changed nothing";

  ASSERT_EQ(Run(backup), "Finish") << Slurp(Transfer_Log_Path(backup));
  const Names after = Objects("");
  EXPECT_EQ(after, after_expected);
  // Copies add names and deletions remove them, so the two differences can be held against the
  // preview. An update keeps its name and appears in neither.
  Names added, removed;
  for (const std::string& name : after)
    if (before.count(name) == 0) added.insert(name);
  for (const std::string& name : before)
    if (after.count(name) == 0) removed.insert(name);
  EXPECT_EQ(static_cast<int>(added.size()), Int(preview, "to_copy"));
  EXPECT_EQ(static_cast<int>(removed.size()), Int(preview, "to_delete"));

  // The restore side: a local folder with one file of its own and one stale copy.
  const std::string restore_dir = box_.Make_Share("/Back");
  Spit(restore_dir + "/own.txt", "own");
  // Same name but other content and length than the cloud's copy, so it has to count as an update
  // and not as a copy.
  Spit(restore_dir + "/same.txt", "stale and longer");
  const std::string restore = Add_Run_Task(Jd_Task("CloudtoNAS", "bkt", "/Back"));
  CgiAnswer back = Request("preview", restore);
  ASSERT_TRUE(back.success()) << back.body;
  EXPECT_EQ(Int(back, "destination_files"), 2);
  // The cloud now holds six files outside the versions folder. One of them, same.txt, exists here
  // already, which leaves five to copy, while own.txt is the one deletion.
  EXPECT_EQ(Int(back, "to_copy"), 5);
  EXPECT_EQ(Int(back, "to_update"), 1);
  EXPECT_EQ(Int(back, "to_delete"), 1);
  ASSERT_EQ(Run(restore), "Finish") << Slurp(Transfer_Log_Path(restore));
  EXPECT_EQ(Local_Files(restore_dir), (Names{"same.txt", "changed.txt", "sub/s.txt", "new1.txt",
                                             "new2.txt", "sub/new3.txt"}));
  // The files were written with their own names as content, so the stale text has been replaced by
  // the cloud's.
  EXPECT_EQ(Slurp(restore_dir + "/same.txt"), "same.txt");
}

TEST_F(DeletionSafetyTest, PreviewRefusesARunningTaskAndBadRequests) {
  const std::string id = Add_Run_Task(Jd_Task("NAStoCloud", "/Src", "bkt/x"));
  // The status alone would not do: a task marked as executing with no live run behind it is
  // recovered by the preview, which then goes on.
  run_fixture::LiveRunStandIn live(id);
  ASSERT_TRUE(live.held());
  run_fixture::Set_Task_Key(id, "task_status", "Executing");
  CgiAnswer running = Request("preview", id);
  EXPECT_EQ(running.error_code(), 5052);
  EXPECT_EQ(running.error_msg(), "The task is running.");
  // The codes tell the cases apart: 5303 for a missing parameter, 5302 for a value that is not
  // allowed, 5052 for a task that cannot be used.
  EXPECT_EQ(box_.Cgi("sfy-cgi", {{"act", "preview"}}, session_).error_code(), 5303);
  EXPECT_EQ(Request("preview", "../x").error_code(), 5052);
  // The task still counts as running here, yet the answer is 5302, so the value is checked before
  // the state of the task.
  EXPECT_EQ(Request("backup_now", id, {{"confirm_deletions", "yes"}}).error_code(), 5302);
  // A service that does not answer is given up at once: rclone's usual ten
  // tries of each connection would keep the request for minutes.
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/x");
  keys["JDcloud_server"] = "http://127.0.0.1:9";
  CgiAnswer unreachable = Request("preview", Add_Run_Task(keys));
  EXPECT_EQ(unreachable.error_code(), 5052);
  // A search from the back limited to position 0 finds the text only at the start of the message.
  // What follows it is rclone's own error, checked below.
  EXPECT_EQ(unreachable.error_msg().rfind("rclone could not make the preview: ", 0), 0u)
      << unreachable.body;
  EXPECT_NE(unreachable.error_msg().find("connection refused"), std::string::npos)
      << unreachable.body;
  // Temporary remotes have TMP_TASK_ in their names, so this shows that a failed preview leaves
  // none in the rclone configuration.
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos);
}

// A cloud that takes the connection and never answers: the preview request
// ends at its deadline (shortened here) and says so, and its temporary
// remote is gone.
TEST_F(DeletionSafetyTest, PreviewOfACloudThatNeverAnswersEndsAtItsDeadline) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  auto keys = Jd_Task("NAStoCloud", "/Src", "bkt/x");
  keys["JDcloud_server"] = "http://127.0.0.1:" + std::to_string(silent.port());
  const std::string id = Add_Run_Task(keys);
  // The last argument sets an environment variable for this one request, so the shorter deadline
  // does not carry over to other tests.
  CgiAnswer answer = box_.Cgi("sfy-cgi", {{"act", "preview"}, {"task_id", id}}, session_, false,
                              {{kTestBrowseDeadlineVar, "1000"}});
  EXPECT_EQ(answer.error_code(), 5052) << answer.body;
  EXPECT_EQ(answer.error_msg(),
            "rclone could not make the preview: the cloud did not answer in time")
      << answer.body;
  // Without this the test could pass on a request that failed before it ever got to the cloud.
  EXPECT_GT(silent.Accepted(), 0u) << "rclone reached the silent cloud";
  EXPECT_TRUE(silent.All_Closed_By_Client()) << "the killed rclone left no connection open";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos);
}

}  // namespace
