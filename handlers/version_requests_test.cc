// Versions end to end: real rclone against s3rver on loopback, runs started
// through sfy-cgi, retention through porterd, and the version requests.
// Files get explicit modification times, so that the moments of the runs
// and of the files' changes are known exactly.
#include "handlers/version_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browse/remote_listing.h"
#include "engine/version_layout.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "store/task_files.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/silent_server.h"

namespace {

using run_fixture::Add_Run_Task;
using run_fixture::Task_Key;
using Files = std::map<std::string, std::string>;  // relative path -> content

// Every file below a local folder with its content, `skip` (a top folder)
// left out.
Files Local_Files(const std::string& root, const std::string& skip = "") {
  Files files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    if (!skip.empty() && relative.compare(0, skip.size() + 1, skip + "/") == 0) continue;
    files[relative] = Slurp(entry.path().string());
  }
  return files;
}

class VersionsTest : public RealCloudTest {
 protected:
  std::map<std::string, std::string> Task_Keys(const std::string& mode, const std::string& source,
                                               const std::string& destination,
                                               bool versions = true) {
    std::map<std::string, std::string> keys = Quick_Retry_Jd_Task(mode, source, destination);
    if (versions) {
      keys["version_keep_enable"] = "true";
      keys["version_keep_days"] = "30";
    }
    return keys;
  }

  // Runs the task through sfy-cgi to its end; its stamp (the run's start).
  int64_t Run(const std::string& id) {
    CgiAnswer answer =
        box_.Cgi("sfy-cgi", {{"act", "backup_now"}, {"task_id", id}}, session_, true);
    EXPECT_EQ(answer.str("msg"), id) << answer.body;
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
    int64_t stamp = 0;
    EXPECT_EQ(Parse_Int64(Task_Key(id, "last_action").c_str(), &stamp), 0);
    return stamp;
  }

  // Every object below a bucket folder with its content.
  Files Bucket_Files(const std::string& folder) {
    Files files;
    const std::string list = Rclone({"lsf", "-R", "--files-only", "t:" + folder});
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      if (end == std::string::npos) end = list.size();
      const std::string path = list.substr(start, end - start);
      start = end + 1;
      if (!path.empty()) files[path] = Rclone({"cat", "t:" + folder + "/" + path});
    }
    return files;
  }

  CgiAnswer Version_Restore(const std::string& id, int64_t as_of, const std::string& paths,
                            const std::string& target, const std::string& conflict) {
    return box_.Cgi("sfy-cgi",
                    {{"act", "version_restore"},
                     {"task_id", id},
                     {"as_of", std::to_string(as_of)},
                     {"paths", paths},
                     {"target_folder", target},
                     {"conflict", conflict}},
                    session_, true);
  }

  // Starts a point-in-time restore and waits for its end; the new task's id.
  std::string Restore_And_Wait(const std::string& id, int64_t as_of, const std::string& paths,
                               const std::string& target, const std::string& conflict) {
    CgiAnswer answer = Version_Restore(id, as_of, paths, target, conflict);
    EXPECT_TRUE(answer.success()) << answer.body;
    const std::string restore_id = answer.str("msg");
    EXPECT_TRUE(Is_Valid_Task_Id(restore_id.c_str())) << answer.body;
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    EXPECT_EQ(Task_Key(restore_id, "task_status"), "Finish")
        << Slurp(Transfer_Log_Path(restore_id));
    return restore_id;
  }

  // The three runs of the history most tests start from: run 1 backs up
  // keep, changed (v1) and deleted; then changed becomes v2; run 2; then
  // changed becomes v3, deleted goes and added comes; run 3.  Each change
  // is dated one second after the run before it.
  void Three_Runs(const std::string& destination) {
    src_ = box_.Make_Share("/Src");
    Put_File(src_ + "/keep.txt", "kept all along", 1600000000);
    Put_File(src_ + "/sub/changed.txt", "v1", 1600000100);
    Put_File(src_ + "/deleted.txt", "deleted before run 3", 1600000200);
    id_ = Add_Run_Task(Task_Keys("NAStoCloud", "/Src", destination));
    ASSERT_FALSE(id_.empty());
    stamps_[1] = Run(id_);
    Put_File(src_ + "/sub/changed.txt", "v2 is longer", stamps_[1] + 1);
    stamps_[2] = Run(id_);
    Put_File(src_ + "/sub/changed.txt", "v3 is the longest", stamps_[2] + 1);
    ASSERT_EQ(unlink((src_ + "/deleted.txt").c_str()), 0);
    Put_File(src_ + "/added.txt", "added before run 3", stamps_[2] + 1);
    stamps_[3] = Run(id_);
    ASSERT_LT(stamps_[1], stamps_[2]);
    ASSERT_LT(stamps_[2], stamps_[3]);
  }

  std::string Versions_Of(const std::string& bucket, const std::string& id) {
    return bucket + "/" + kVersionsFolderName + "/" + id;
  }

  std::string src_;
  std::string id_;
  std::map<int, int64_t> stamps_;
};

TEST_F(VersionsTest, ThreeRunsKeepExactlyTheReplacedAndDeletedCopiesAndRestoreAnyMoment) {
  Three_Runs("bkt/dst");
  const std::string s2 = Version_Stamp_Text(stamps_[2]);
  const std::string s3 = Version_Stamp_Text(stamps_[3]);
  EXPECT_EQ(Bucket_Files(Versions_Of("bkt", id_)),
            (Files{{s2 + "/sub/changed.txt", "v1"},
                   {s3 + "/sub/changed.txt", "v2 is longer"},
                   {s3 + "/deleted.txt", "deleted before run 3"}}));
  EXPECT_EQ(Bucket_Files("bkt/dst"), (Files{{"keep.txt", "kept all along"},
                                            {"sub/changed.txt", "v3 is the longest"},
                                            {"added.txt", "added before run 3"}}));

  // The moment of each run's start (the state it left) and the moment just
  // before the next one.
  struct Moment {
    const char* name;
    int64_t as_of;
    Files expected;
  };
  const Files after_run_1 = {{"keep.txt", "kept all along"},
                             {"sub/changed.txt", "v1"},
                             {"deleted.txt", "deleted before run 3"}};
  const Files after_run_2 = {{"keep.txt", "kept all along"},
                             {"sub/changed.txt", "v2 is longer"},
                             {"deleted.txt", "deleted before run 3"}};
  const std::vector<Moment> moments = {
      {"between runs 1 and 2", stamps_[1], after_run_1},
      {"between runs 2 and 3", stamps_[2], after_run_2},
      {"after run 3",
       stamps_[3] + 5,
       {{"keep.txt", "kept all along"},
        {"sub/changed.txt", "v3 is the longest"},
        {"added.txt", "added before run 3"}}},
  };
  int n = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    const std::string share = "/At" + std::to_string(++n);
    const std::string target = box_.Make_Share(share);
    const std::string restore_id = Restore_And_Wait(id_, m.as_of, "[]", share, "skip");
    EXPECT_EQ(Local_Files(target), m.expected);
    EXPECT_EQ(Task_Key(restore_id, "restore_of_task"), id_);
    EXPECT_EQ(Task_Key(restore_id, "restore_as_of"), std::to_string(m.as_of));
    EXPECT_EQ(Task_Key(restore_id, "backup_mode"), "CloudtoNAS");
  }
  // A chosen folder alone, into a folder below a share.
  const std::string part = box_.Make_Share("/Part/in");
  Restore_And_Wait(id_, stamps_[1], "[\"sub\"]", "/Part/in", "skip");
  EXPECT_EQ(Local_Files(part), (Files{{"sub/changed.txt", "v1"}}));

  // version_list shows the current copy and the kept copies, newest first.
  CgiAnswer list =
      box_.Cgi("sfy-cgi", {{"act", "version_list"}, {"task_id", id_}, {"path", "sub"}}, session_);
  ASSERT_TRUE(list.success()) << list.body;
  json_object* entries = Json_Get_Member(list.json.get(), "entries");
  ASSERT_EQ(Json_Array_Size(entries), 1u) << list.body;
  json_object* changed = Json_Array_Get(entries, 0);
  EXPECT_EQ(Json_Text(changed, "name"), "changed.txt");
  EXPECT_FALSE(Json_Bool(changed, "is_dir"));
  json_object* current = Json_Get_Member(changed, "current");
  EXPECT_EQ(Json_Int(current, "size"), 17);
  EXPECT_EQ(Json_Int(current, "mtime"), stamps_[2] + 1);
  json_object* versions = Json_Get_Member(changed, "versions");
  ASSERT_EQ(Json_Array_Size(versions), 2u);
  int64_t time = 0;
  Json_Get_Int64(Json_Array_Get(versions, 0), "time", &time);
  EXPECT_EQ(time, stamps_[3]);
  EXPECT_EQ(Json_Int(Json_Array_Get(versions, 0), "size"), 12);
  Json_Get_Int64(Json_Array_Get(versions, 1), "time", &time);
  EXPECT_EQ(time, stamps_[2]);

  // The top: the deleted file has no current copy, the folder is a folder.
  CgiAnswer top =
      box_.Cgi("sfy-cgi", {{"act", "version_list"}, {"task_id", id_}, {"path", ""}}, session_);
  ASSERT_TRUE(top.success()) << top.body;
  std::map<std::string, std::string> seen;
  json_object* top_entries = Json_Get_Member(top.json.get(), "entries");
  for (size_t i = 0; i < Json_Array_Size(top_entries); ++i) {
    json_object* e = Json_Array_Get(top_entries, i);
    json_object* cur = Json_Get_Member(e, "current");
    seen[Json_Text(e, "name")] = std::string(Json_Bool(e, "is_dir") ? "dir" : "file") +
                                 (cur == nullptr ? " gone " : " here ") +
                                 std::to_string(Json_Array_Size(Json_Get_Member(e, "versions")));
  }
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"added.txt", "file here 0"},
                                                      {"deleted.txt", "file gone 1"},
                                                      {"keep.txt", "file here 0"},
                                                      {"sub", "dir here 2"}}));
  EXPECT_EQ(Json_Array_Size(Json_Get_Member(top.json.get(), "version_folders")), 2u);
  // The card's summary: the version folders alone, newest first.
  CgiAnswer summary = box_.Cgi(
      "sfy-cgi", {{"act", "version_list"}, {"task_id", id_}, {"summary", "true"}}, session_);
  ASSERT_TRUE(summary.success()) << summary.body;
  EXPECT_EQ(Json_Array_Size(Json_Get_Member(summary.json.get(), "entries")), 0u);
  json_object* folders = Json_Get_Member(summary.json.get(), "version_folders");
  ASSERT_EQ(Json_Array_Size(folders), 2u);
  int64_t newest = 0;
  Json_Get_Int64(Json_Array_Get(folders, 0), "time", &newest);
  EXPECT_EQ(newest, stamps_[3]);
  EXPECT_EQ(Json_Int(Json_Array_Get(folders, 0), "files"), 2);
  EXPECT_EQ(Json_Int(Json_Array_Get(folders, 0), "size"), 12 + 20);
  EXPECT_EQ(Json_Int(Json_Array_Get(folders, 1), "size"), 2);
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos)
      << "the request's remote is gone";
}

TEST_F(VersionsTest, EachConflictRuleTreatsAnExistingLocalFileAsItSays) {
  Three_Runs("bkt/dst");
  struct Case {
    const char* conflict;
    Files expected;
  };
  const std::string renamed = "sub/changed (restored " + [&] {
    // The moment in the appliance's local time.
    const time_t t = static_cast<time_t>(stamps_[1]);
    struct tm local {};
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H-%M", &local);
    return std::string(text);
  }() + ").txt";
  const std::vector<Case> cases = {
      {"skip", {{"sub/changed.txt", "mine"}, {"keep.txt", "kept all along"}}},
      {"overwrite", {{"sub/changed.txt", "v1"}, {"keep.txt", "kept all along"}}},
      {"rename", {{"sub/changed.txt", "mine"}, {renamed, "v1"}, {"keep.txt", "kept all along"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conflict);
    const std::string share = std::string("/Conflict-") + c.conflict;
    const std::string target = box_.Make_Share(share);
    Put_File(target + "/sub/changed.txt", "mine", 1700000000);
    const std::string restore_id =
        Restore_And_Wait(id_, stamps_[1], "[\"sub/changed.txt\", \"keep.txt\"]", share, c.conflict);
    EXPECT_EQ(Local_Files(target, kVersionsFolderName), c.expected);
    // What an overwrite replaced is kept in the share's own versions folder.
    const Files kept = Local_Files(target + "/" + kVersionsFolderName);
    if (std::string(c.conflict) == "overwrite") {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept.begin()->second, "mine");
      EXPECT_EQ(kept.begin()->first.substr(0, restore_id.size() + 1), restore_id + "/");
    } else {
      EXPECT_TRUE(kept.empty());
    }
  }
  // Bad requests name their parameter.
  struct Bad {
    std::vector<std::pair<std::string, std::string>> params;
    int code;
    const char* msg;
  };
  const std::vector<Bad> bad = {
      {{{"as_of", "1"}, {"paths", "[]"}, {"target_folder", "/At"}, {"conflict", "skip"}},
       5303,
       "task_id"},
      {{{"task_id", id_},
        {"as_of", "x"},
        {"paths", "[]"},
        {"target_folder", "/At"},
        {"conflict", "skip"}},
       5302,
       "as_of"},
      {{{"task_id", id_},
        {"as_of", "1"},
        {"paths", "[\"../x\"]"},
        {"target_folder", "/Src"},
        {"conflict", "skip"}},
       5302,
       "paths"},
      {{{"task_id", id_},
        {"as_of", "1"},
        {"paths", "{}"},
        {"target_folder", "/Src"},
        {"conflict", "skip"}},
       5302,
       "paths"},
      {{{"task_id", id_},
        {"as_of", "1"},
        {"paths", "[]"},
        {"target_folder", "/Nowhere"},
        {"conflict", "skip"}},
       5302,
       "target_folder"},
      {{{"task_id", id_},
        {"as_of", "1"},
        {"paths", "[]"},
        {"target_folder", "/Src/../etc"},
        {"conflict", "skip"}},
       5302,
       "target_folder"},
      {{{"task_id", id_},
        {"as_of", "1"},
        {"paths", "[]"},
        {"target_folder", "/Src"},
        {"conflict", "merge"}},
       5302,
       "conflict"},
  };
  for (const Bad& b : bad) {
    std::vector<std::pair<std::string, std::string>> params = b.params;
    params.emplace_back("act", "version_restore");
    CgiAnswer answer = box_.Cgi("sfy-cgi", params, session_, true);
    EXPECT_EQ(answer.error_code(), b.code) << answer.body;
    EXPECT_EQ(answer.error_msg(), b.msg) << answer.body;
  }
}

TEST_F(VersionsTest, RetentionInAPorterdPassRemovesOnlyExpiredVersionFolders) {
  Three_Runs("bkt/dst");
  // Something in the versions folder that is no version folder stays.
  Spit(box_.Path("/note.txt"), "not a version");
  Rclone({"copyto", box_.Path("/note.txt"), "t:" + Versions_Of("bkt", id_) + "/notes/note.txt"});
  const int64_t now = stamps_[2] + 30 * 86400 + 1;  // run 2's folder is 30 days and 1 s old
  ProgramResult pass = Run_Program({Program_Path("porterd"), "--now", std::to_string(now)},
                                   box_.Env({{"TZ", "UTC"}}));
  EXPECT_EQ(pass.exit_status, 0) << pass.err;
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30, keep_));
  const std::string s3 = Version_Stamp_Text(stamps_[3]);
  EXPECT_EQ(Bucket_Files(Versions_Of("bkt", id_)),
            (Files{{s3 + "/sub/changed.txt", "v2 is longer"},
                   {s3 + "/deleted.txt", "deleted before run 3"},
                   {"notes/note.txt", "not a version"}}));
  EXPECT_EQ(Bucket_Files("bkt/dst").size(), 3u) << "the current files stay";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("[" + id_ + "]"), std::string::npos)
      << "the pass removed the remote it defined";
  EXPECT_EQ(Task_Key(id_, "task_status"), "Finish");
}

TEST_F(VersionsTest, RetentionLeavesARunningTaskAlone) {
  Three_Runs("bkt/dst");
  const Files before = Bucket_Files(Versions_Of("bkt", id_));
  ASSERT_EQ(before.size(), 3u);
  {
    // A live run of the task holds its run lock and is "Executing".
    run_fixture::LiveRunStandIn live(id_);
    ASSERT_TRUE(live.held());
    run_fixture::Set_Task_Key(id_, "task_status", "Executing");
    ProgramResult pass =
        Run_Program({Program_Path("porterd"), "--now", std::to_string(stamps_[3] + 400 * 86400)},
                    box_.Env({{"TZ", "UTC"}}));
    EXPECT_EQ(pass.exit_status, 0) << pass.err;
    EXPECT_EQ(Bucket_Files(Versions_Of("bkt", id_)), before);
    run_fixture::Set_Task_Key(id_, "task_status", "Finish");
  }
  // Once it has ended, the next pass removes what is past the window.
  ProgramResult pass =
      Run_Program({Program_Path("porterd"), "--now", std::to_string(stamps_[3] + 400 * 86400)},
                  box_.Env({{"TZ", "UTC"}}));
  EXPECT_EQ(pass.exit_status, 0) << pass.err;
  EXPECT_TRUE(Bucket_Files(Versions_Of("bkt", id_)).empty());
  EXPECT_EQ(Bucket_Files("bkt/dst").size(), 3u);
}

// A cloud that takes the connection and never answers: retention holds the
// task's run lock while it asks the cloud, so each of its rclone calls ends
// at its deadline (shortened here); the pass reports the task and lets the
// lock go, and the task's next start takes it.
TEST_F(VersionsTest, RetentionOfACloudThatNeverAnswersEndsAtItsDeadline) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  box_.Make_Share("/Src");
  auto keys = Task_Keys("NAStoCloud", "/Src", "bkt/dst");
  keys["JDcloud_server"] = "http://127.0.0.1:" + std::to_string(silent.port());
  const std::string id = Add_Run_Task(keys);
  ASSERT_FALSE(id.empty());
  ProgramResult pass = Run_Program({Program_Path("porterd"), "--now", "1700000000"},
                                   box_.Env({{kTestRetentionDeadlineVar, "1000"}}), "", 60);
  EXPECT_EQ(pass.exit_status, 1) << "porterd ended by its own, reporting the task: " << pass.err;
  EXPECT_NE(pass.err.find("task " + id + ": versions: old version folders not all removed"),
            std::string::npos)
      << pass.err;
  EXPECT_GT(silent.Accepted(), 0u) << "rclone reached the silent cloud";
  EXPECT_TRUE(silent.All_Closed_By_Client()) << "the killed rclone left no connection open";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("[" + id + "]"), std::string::npos)
      << "the pass removed the remote it defined";
  run_fixture::LiveRunStandIn next_start(id);
  EXPECT_TRUE(next_start.held()) << "the run lock is free again";
}

// version_list asks the cloud without the rclone configuration lock, which
// every run start needs to define its remote, and gives up a cloud that
// never answers at the request deadline (shortened here).
TEST_F(VersionsTest, VersionListOfACloudThatNeverAnswersHoldsNoLockAndEndsAtItsDeadline) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  box_.Make_Share("/Src");
  auto keys = Task_Keys("NAStoCloud", "/Src", "bkt/dst");
  keys["JDcloud_server"] = "http://127.0.0.1:" + std::to_string(silent.port());
  const std::string id = Add_Run_Task(keys);
  ASSERT_FALSE(id.empty());
  CgiAnswer answer;
  std::thread request([&] {
    answer = box_.Cgi("sfy-cgi", {{"act", "version_list"}, {"task_id", id}, {"path", ""}}, session_,
                      true, {{kTestBrowseDeadlineVar, "3000"}});
  });
  // Once rclone waits on the cloud, a run start could take the lock.
  for (int i = 0; i < 1000 && silent.Accepted() == 0; ++i) usleep(5000);
  EXPECT_GT(silent.Accepted(), 0u) << "rclone reached the silent cloud";
  {
    ScopedLock conf_lock(box_.Path(kLockRcloneConf).c_str(), 0);
    EXPECT_TRUE(conf_lock.ok()) << "the request held the rclone.conf lock while asking the cloud";
  }
  request.join();
  EXPECT_EQ(answer.error_code(), 5001) << answer.body;
  EXPECT_EQ(answer.error_msg(), kBrowseNoAnswerMessage) << answer.body;
  EXPECT_TRUE(silent.All_Closed_By_Client()) << "the killed rclone left no connection open";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos);
}

TEST_F(VersionsTest, ARestoreTaskIsAbortedLikeAnyTaskAndVersionListNamesItsBadParameters) {
  const std::string src = box_.Make_Share("/Src");
  Put_File(src + "/big.bin", std::string(4 * 1024 * 1024, 'b'), 1600000000);
  const std::string id = Add_Run_Task(Task_Keys("NAStoCloud", "/Src", "bkt/big"));
  const int64_t stamp = Run(id);
  // The restore task takes the backup's bandwidth limit: slow enough to abort.
  run_fixture::Set_Task_Key(id, "bandwidth_limite_enable", "true");
  run_fixture::Set_Task_Key(id, "bandwidth_qouta", "64");
  const std::string target = box_.Make_Share("/Slow");
  CgiAnswer answer = Version_Restore(id, stamp, "[]", "/Slow", "skip");
  ASSERT_TRUE(answer.success()) << answer.body;
  const std::string restore_id = answer.str("msg");
  ASSERT_TRUE(run_fixture::Eventually(
      [&] {
        CgiAnswer p =
            box_.Cgi("sfy-cgi", {{"act", "progress"}, {"task_id", restore_id}}, session_, true);
        return p.json && Json_Get_Member(p.json.get(), "total_percentage") != nullptr;
      },
      20000))
      << "the restore shows progress";
  CgiAnswer aborted =
      box_.Cgi("sfy-cgi", {{"act", "abort"}, {"task_id", restore_id}}, session_, true);
  EXPECT_TRUE(aborted.success()) << aborted.body;
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30, keep_)) << "no process of the restore is left";
  EXPECT_EQ(Task_Key(restore_id, "task_status"), "Abort");
  struct stat st {};
  if (stat((target + "/big.bin").c_str(), &st) == 0) {
    EXPECT_LT(st.st_size, 4 * 1024 * 1024) << "the copy was stopped";
  }

  struct Bad {
    std::vector<std::pair<std::string, std::string>> params;
    int code;
    const char* msg;
  };
  const std::vector<Bad> bad = {
      {{}, 5303, "task_id"},
      {{{"task_id", id}, {"path", "a/../b"}}, 5302, "path"},
      {{{"task_id", restore_id}, {"path", ""}}, 5302, "task_id"},  // not a backup
  };
  for (const Bad& b : bad) {
    std::vector<std::pair<std::string, std::string>> params = b.params;
    params.emplace_back("act", "version_list");
    CgiAnswer list = box_.Cgi("sfy-cgi", params, session_, true);
    EXPECT_EQ(list.error_code(), b.code) << list.body;
    EXPECT_EQ(list.error_msg(), b.msg) << list.body;
  }
}

TEST_F(VersionsTest, AWholeBucketDestinationKeepsItsVersionsThroughLaterRuns) {
  Rclone({"mkdir", "t:whole"});
  Three_Runs("whole");
  const std::string s2 = Version_Stamp_Text(stamps_[2]);
  const std::string s3 = Version_Stamp_Text(stamps_[3]);
  const Files versions = {{s2 + "/sub/changed.txt", "v1"},
                          {s3 + "/sub/changed.txt", "v2 is longer"},
                          {s3 + "/deleted.txt", "deleted before run 3"}};
  EXPECT_EQ(Bucket_Files(Versions_Of("whole", id_)), versions);
  // A fourth run with nothing changed leaves them alone, and a restore from
  // the whole bucket finds them.
  Run(id_);
  EXPECT_EQ(Bucket_Files(Versions_Of("whole", id_)), versions);
  const std::string target = box_.Make_Share("/Back");
  Restore_And_Wait(id_, stamps_[1], "[]", "/Back", "skip");
  EXPECT_EQ(Local_Files(target), (Files{{"keep.txt", "kept all along"},
                                        {"sub/changed.txt", "v1"},
                                        {"deleted.txt", "deleted before run 3"}}));
  // A task without versions that mirrors another folder into the same whole
  // bucket leaves them alone too.
  const std::string other_src = box_.Make_Share("/Other");
  Put_File(other_src + "/other.txt", "other", 1600000000);
  const std::string other = Add_Run_Task(Task_Keys("NAStoCloud", "/Other", "whole", false));
  Run(other);
  EXPECT_EQ(Bucket_Files(Versions_Of("whole", id_)), versions);
  Files current = Bucket_Files("whole");
  for (auto it = current.begin(); it != current.end();) {
    it = it->first.compare(0, std::string(kVersionsFolderName).size(), kVersionsFolderName) == 0
             ? current.erase(it)
             : std::next(it);
  }
  EXPECT_EQ(current, (Files{{"other.txt", "other"}}));
}

TEST_F(VersionsTest, WithoutFolderSyncTheVersionsKeepTheFullPathsBelowTheDestination) {
  const std::string src = box_.Make_Share("/Src");
  Put_File(src + "/a.txt", "first", 1600000000);
  Put_File(src + "/gone.txt", "gone later", 1600000000);
  auto keys = Task_Keys("NAStoCloud", "/Src", "bkt/nosync");
  keys["folder_sync_enable"] = "false";
  const std::string id = Add_Run_Task(keys);
  // s3rver's one-level listings name only the folders that hold an object of
  // their own: a bare object file (no metadata, so no listing shows it) at
  // each level down to the share gives every level its prefix, as S3 does.
  const std::string stored = server_->data_dir() + "/bkt/nosync";
  const std::string shares_parent = box_.Path("/volume1");
  for (size_t at = shares_parent.find('/', 1);; at = shares_parent.find('/', at + 1)) {
    Spit(stored + shares_parent.substr(0, at) + "/level._S3rver_object", "");
    if (at == std::string::npos) break;
  }
  const int64_t first = Run(id);
  Put_File(src + "/a.txt", "second, longer", first + 1);
  ASSERT_EQ(unlink((src + "/gone.txt").c_str()), 0);
  const int64_t second = Run(id);
  // The physical path of the share, without its leading "/", as rclone
  // names the files of a run whose source is "/".
  const std::string below = src.substr(1);
  const std::string stamp = Version_Stamp_Text(second);
  EXPECT_EQ(Bucket_Files(Versions_Of("bkt", id)),
            (Files{{stamp + "/" + below + "/a.txt", "first"},
                   {stamp + "/" + below + "/gone.txt", "gone later"}}));
  const std::string target = box_.Make_Share("/Back");
  Restore_And_Wait(id, first, "[\"" + below + "\"]", "/Back", "skip");
  EXPECT_EQ(Local_Files(target),
            (Files{{below + "/a.txt", "first"}, {below + "/gone.txt", "gone later"}}));
}

TEST_F(VersionsTest, ARestoreTaskWithVersionsKeepsTheLocalFilesItReplaces) {
  const std::string src = box_.Make_Share("/Src");
  Put_File(src + "/a.txt", "cloud a", 1600000000);
  Put_File(src + "/b.txt", "cloud b", 1600000000);
  const std::string backup = Add_Run_Task(Task_Keys("NAStoCloud", "/Src", "bkt/data", false));
  Run(backup);
  // The restore writes into a whole shared folder that the user changed.
  const std::string local = box_.Make_Share("/Local");
  Put_File(local + "/a.txt", "local a changed", 1700000000);
  Put_File(local + "/extra.txt", "local only", 1700000000);
  const std::string restore = Add_Run_Task(Task_Keys("CloudtoNAS", "/bkt/data", "/Local"));
  const int64_t stamp = Run(restore);
  EXPECT_EQ(Local_Files(local, kVersionsFolderName),
            (Files{{"a.txt", "cloud a"}, {"b.txt", "cloud b"}}));
  const std::string kept =
      std::string(kVersionsFolderName) + "/" + restore + "/" + Version_Stamp_Text(stamp) + "/";
  const Files expected_kept = {{kept + "a.txt", "local a changed"},
                               {kept + "extra.txt", "local only"}};
  Files all = Local_Files(local);
  for (const auto& [path, content] : expected_kept) EXPECT_EQ(all[path], content) << path;
  // A later run leaves them where they are.
  Run(restore);
  all = Local_Files(local);
  for (const auto& [path, content] : expected_kept) EXPECT_EQ(all[path], content) << path;
  EXPECT_EQ(all.size(), 4u);
}

}  // namespace
