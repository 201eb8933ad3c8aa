// Encrypted tasks end to end: real rclone against s3rver on loopback, tasks
// made, edited and run through sfy-cgi, the recovery kit through sfy-admin
// and plain rclone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/version_layout.h"
#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "testsupport/real_cloud_test.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/task_request_testing.h"

namespace {

using run_fixture::Task_Key;
using task_testing::Params;
using task_testing::With;
using Files = std::map<std::string, std::string>;  // relative path -> content

// Both secrets serve as search needles in argument lists, answers and files, so they must stay
// distinctive: a short or common word here would match unrelated text and fail the tests.
constexpr char kPassword[] = "correct horse battery staple 7";
constexpr char kSalt[] = "a second secret, salted 9";

// The files of the source share: long, unmistakable contents.
const Files kSourceFiles = {
    {"confidential-notes.txt", "The plain text of the confidential notes, never seen in a cloud."},
    {"reports/quarterly-figures.csv", "quarter,revenue\nQ3,1234567 plain figures for nobody\n"},
};

// Every file below a local folder with its content.
Files Local_Files(const std::string& root) {
  // A missing root yields an empty map rather than the exception the iterator would throw, so a
  // restore that created nothing shows up as a failed comparison with kSourceFiles.
  Files files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are skipped, so an empty folder makes no difference when two trees are compared.
    if (!entry.is_regular_file()) continue;
    // Keys are relative to the root so that trees in different places compare equal:
    // root/reports/quarterly-figures.csv becomes "reports/quarterly-figures.csv", the same key as
    // in kSourceFiles.
    files[std::filesystem::relative(entry.path(), root).string()] = Slurp(entry.path().string());
  }
  return files;
}

// The paths (below `root`) of the regular files that hold `needle`.
std::vector<std::string> Files_Holding(const std::string& root, const std::string& needle) {
  // The root must exist, since the iterator throws otherwise. The returned paths begin with `root`
  // and are not made relative, which lets a failure message point straight at the offending file.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file()) continue;
    if (Slurp(entry.path().string()).find(needle) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Watches every process's argument list while it lives; what it saw holding
// the needle.
class CmdlineWatch {
 public:
  // The thread starts in the constructor body, when all members are already initialized, so the
  // first scan cannot touch an unconstructed vector or flag. It rescans about every 2 ms; a
  // process that starts and ends between two scans goes unnoticed.
  explicit CmdlineWatch(std::vector<std::string> needles) : needles_(std::move(needles)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        Scan();
        usleep(2000);
      }
    });
  }
  // Joining here keeps the thread from outliving the members it uses, and a std::thread destroyed
  // while still joinable would terminate the program.
  ~CmdlineWatch() { Stop(); }
  std::vector<std::string> Stop() {
    // The flag is tested between scans, so a scan in progress completes before the join returns.
    // The vector seen_ has no lock: it may be read here just because the join has ended the one
    // thread that writes it. A second call, such as the destructor's after an explicit Stop(),
    // finds nothing to join and is harmless.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }
  // Counts completed passes over /proc. A test can check it to tell "nothing was seen" from
  // "nothing was looked at".
  int scans() const { return scans_; }

 private:
  void Scan() {
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return;
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Process folders have purely numeric names: "1234" is kept, while "self", "meminfo" and
      // ".." are skipped.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // The kernel separates arguments with NUL bytes, not spaces, so a needle containing spaces
      // matches when it was passed as part of one argument.
      const std::string cmdline = Slurp("/proc/" + name + "/cmdline");
      for (const std::string& needle : needles_) {
        // The whole argument list is recorded so the failing command can be recognized. One
        // process may be recorded many times, once per scan and per needle found.
        if (cmdline.find(needle) != std::string::npos) seen_.push_back(cmdline);
      }
    }
    closedir(dir);
    ++scans_;
  }
  std::vector<std::string> needles_;
  std::vector<std::string> seen_;
  std::atomic<bool> stop_{false};
  std::atomic<int> scans_{0};
  std::thread thread_;
};

// Fixture for encrypted tasks. Task_Request builds the parameters, Jd_Cgi sends them and collects
// the answers, Add_Encrypted creates the task, and Run takes it to its end. Object_Names then
// looks at the bucket without the crypt layer, as a stranger with access to the storage would see
// it.
class TaskEncryptionTest : public RealCloudTest {
 protected:
  void SetUp() override {
    RealCloudTest::SetUp();
    // Make_Share returns the local path, under which the tests write and delete source files,
    // while the requests name the same share as "/Src".
    src_ = box_.Make_Share("/Src");
    for (const auto& [path, content] : kSourceFiles) Spit(src_ + "/" + path, content);
  }

  // A JD Cloud task request against the test server.
  Params Task_Request(const std::string& name, const std::string& mode, const std::string& source,
                      const std::string& destination) {
    // The preset front end names the service.
    Params params = task_testing::Without(task_testing::Valid_Add(name), "cloud_server_type");
    // With the type removed, sfy-cgi learns the service from the SFY_PRESET_CLOUD_TYPE variable
    // that Jd_Cgi sets, so these requests have to go through Jd_Cgi. The "act" here is just a
    // starting value: an edit lays its own "act" over it.
    return With(params, {{"act", "add"},
                         {"backup_mode", mode},
                         {"JDcloud_server", server_->endpoint()},
                         {"JDcloud_storage_category", "STANDARD"},
                         {"upload_concurrency", "4"},
                         {"access_key", "S3RVER"},
                         {"secret_key", "S3RVER"},
                         {"encrypted_connection_enable", "false"},
                         {"source_folder_path", source},
                         {"destination_path", destination}});
  }

  CgiAnswer Jd_Cgi(const Params& params) {
    CgiAnswer answer =
        box_.Cgi("sfy-cgi", params, session_, true, {{"SFY_PRESET_CLOUD_TYPE", "JDcloud"}});
    // Collected so that a test can search its whole conversation for secrets at the end. Requests
    // sent directly with box_.Cgi, such as those to sfy-web, are not part of it.
    answers_ += answer.body;
    return answer;
  }

  // Adds an encrypted backup of /Src to bkt/dst; its id.
  std::string Add_Encrypted(const std::string& filenames, const Params& extra = {}) {
    // The parameters in `extra` are laid over these last, so a caller can replace a default, for
    // example an empty "encryption_salt", as well as add settings for versions.
    Params params = With(Task_Request("Secret docs", "NAStoCloud", "/Src", "bkt/dst"),
                         {{"encryption_enable", "true"},
                          {"encryption_password", kPassword},
                          {"encryption_salt", kSalt},
                          {"encryption_filenames", filenames}});
    CgiAnswer answer = Jd_Cgi(With(params, extra));
    // A failed expectation does not stop the test, and ASSERT_ macros cannot be used in a function
    // that returns a value. Callers therefore check that the id is not empty before going on.
    EXPECT_TRUE(answer.success()) << answer.body;
    return answer.str("task_id");
  }

  // Runs the task through sfy-cgi to its end; its start stamp.
  int64_t Run(const std::string& id) {
    // The same request starts backup and restore tasks alike, and its answer carries the task id
    // in "msg".
    CgiAnswer answer = Jd_Cgi({{"act", "backup_now"}, {"task_id", id}});
    EXPECT_EQ(answer.str("msg"), id) << answer.body;
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    // The transfer log is added to the message when the run ended in another state, since the
    // reason is most likely found there.
    EXPECT_EQ(Task_Key(id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(id));
    int64_t stamp = 0;
    // The stamp is read back from the task's record after the run. The version test passes it on
    // as the "as_of" moment of a restore, so it has to be the recorded value and not a clock
    // reading taken here.
    EXPECT_EQ(Parse_Int64(Task_Key(id, "last_action").c_str(), &stamp), 0);
    return stamp;
  }

  // The object names below the bucket, one a line.
  std::vector<std::string> Object_Names() {
    std::vector<std::string> names;
    // The remote "t:" comes from the test's own configuration and has no crypt layer, so names
    // appear exactly as stored.
    const std::string list = Rclone({"lsf", "-R", "--files-only", "t:bkt"}, test_config_);
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      // Handles a last line without a newline. For "a\nb/c\n" the loop takes "a" (start 0, end 1),
      // then "b/c" (start 2, end 5), and stops at start 6, the size. Empty lines are dropped by
      // the next check.
      if (end == std::string::npos) end = list.size();
      if (end > start) names.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }

  std::string src_;
  std::string answers_;  // every answer of the test's requests
};

// Follows one backup through every way back: the run, the raw bucket, the cloud picker, a restore
// task and the recovery kit. The search for secrets in the answers comes after the detail and list
// requests because it covers just what answers_ holds by then.
TEST_F(TaskEncryptionTest, BackupHidesNamesAndBytesAndComesBackByRestoreAndByTheKitAlone) {
  const std::string id = Add_Encrypted("standard");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Task_Key(id, "encryption_enable"), "true");
  EXPECT_EQ(Task_Key(id, "encryption_filenames"), "standard");
  // The record must hold something other than the clear password; the sealed value itself is not
  // compared with a fixed text.
  EXPECT_EQ(Task_Key(id, "encryption_password").find(kPassword), std::string::npos);
  {
    CmdlineWatch watch({kPassword, kSalt});
    Run(id);
    const std::vector<std::string> seen = watch.Stop();
    // Without at least one completed scan the empty result below would prove nothing.
    EXPECT_GT(watch.scans(), 0);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(seen.empty()) << "a password on an argument list: " << seen.front();
  }

  // JD Cloud verifies an encrypted backup, with cryptcheck on the crypt layer.
  CgiAnswer history =
      box_.Cgi("sfy-web", {{"act", "run_history"}, {"task_id", id}}, session_, true);
  ASSERT_TRUE(history.success()) << history.body;
  EXPECT_EQ(Json_Text(Json_Array_Get(Json_Get_Member(history.json.get(), "runs"), 0), "verify"),
            "ok")
      << history.body;

  // In the bucket: no name of a file or folder, no byte run of a file.
  const std::vector<std::string> objects = Object_Names();
  // Each source file becomes one object. This assertion also keeps the loop below from passing on
  // an empty bucket.
  ASSERT_EQ(objects.size(), kSourceFiles.size());
  for (const std::string& object : objects) {
    // "dst" is in the list because the destination folder below the bucket has to be encrypted
    // too, not just the names inside it.
    for (const char* name : {"dst", "confidential-notes.txt", "reports", "quarterly-figures.csv"}) {
      EXPECT_EQ(object.find(name), std::string::npos) << object;
    }
    const std::string bytes = Rclone({"cat", "t:bkt/" + object}, test_config_);
    for (const auto& [path, content] : kSourceFiles) {
      // The first 24 bytes suffice to recognize a file: "The plain text of the co" for the notes,
      // and "quarter,revenue", a newline and "Q3,12345" for the figures. New source files must be
      // at least that long to keep the needle telling.
      EXPECT_EQ(bytes.find(content.substr(0, 24)), std::string::npos)
          << object << " holds " << path;
    }
  }
  for (const auto& [path, content] : kSourceFiles) {
    // Searches the server's folder on disk, so anything it stores beside the objects is covered as
    // well, not just what the S3 interface returns.
    EXPECT_TRUE(Files_Holding(server_->data_dir(), content.substr(0, 24)).empty()) << path;
  }

  // The cloud picker of the task's account lists real names.
  CgiAnswer listed = Jd_Cgi({{"act", "list_server"}, {"task_id", id}, {"path", "bkt/dst"}});
  ASSERT_TRUE(listed.success()) << listed.body;
  EXPECT_NE(listed.body.find("confidential-notes.txt"), std::string::npos) << listed.body;
  EXPECT_NE(listed.body.find("reports"), std::string::npos) << listed.body;

  // A restore task that names the backup decrypts through its settings.
  box_.Make_Share("/Back");
  // The request carries no password or filename mode of its own. The restore has to take them from
  // the backup it names, which the "encryption_enable" check below confirms.
  CgiAnswer restore = Jd_Cgi(With(Task_Request("Back again", "CloudtoNAS", "bkt/dst", "/Back"),
                                  {{"restore_of_task", id}}));
  ASSERT_TRUE(restore.success()) << restore.body;
  const std::string restore_id = restore.str("task_id");
  EXPECT_EQ(Task_Key(restore_id, "encryption_enable"), "true");
  Run(restore_id);
  EXPECT_EQ(Local_Files(box_.Path("/volume1/Back")), kSourceFiles);

  // The detail and list answers say the task encrypts, and hold no secret.
  CgiAnswer detail = Jd_Cgi({{"act", "detail"}, {"task_id", id}});
  EXPECT_TRUE(detail.success()) << detail.body;
  EXPECT_NE(detail.body.find("\"encryption_enable\": true"), std::string::npos) << detail.body;
  CgiAnswer list = Jd_Cgi({{"act", "list_task"}});
  EXPECT_TRUE(list.success()) << list.body;
  // The sealed values are searched for as well as the clear ones: an answer may not reveal a
  // password even in its stored form.
  for (const std::string& secret :
       {std::string(kPassword), std::string(kSalt), Task_Key(id, "encryption_password"),
        Task_Key(id, "encryption_salt")}) {
    EXPECT_EQ(answers_.find(secret), std::string::npos) << "an answer holds a secret";
  }
  // Nothing below the root holds a password in the clear: the records hold
  // them sealed, rclone.conf (the runs' configuration) obscured, and the
  // event database, logs and rule files not at all.
  for (const char* secret : {kPassword, kSalt}) {
    // Comparing with an empty vector, rather than testing empty(), prints the paths of the
    // offending files on failure.
    EXPECT_EQ(Files_Holding(box_.Path(""), secret), std::vector<std::string>{}) << secret;
  }

  // The kit alone: plain rclone with nothing else restores the current files.
  CmdlineWatch watch({kPassword, kSalt});
  // The kit is printed on standard output, with errors on standard error, so the output can be
  // saved as a configuration unchanged.
  ProgramResult kit = Run_Program({Program_Path("sfy-admin"), "recovery-kit", id}, box_.Env());
  EXPECT_TRUE(watch.Stop().empty()) << "a password on an argument list";
  ASSERT_EQ(kit.exit_status, 0) << kit.err;
  // The space in the task name "Secret docs" becomes an underscore in the remote's name. Two
  // sections are expected: the crypt remote that is used for copying, and the storage remote
  // beneath it.
  EXPECT_NE(kit.out.find("[Secret_docs]\ntype = crypt\n"), std::string::npos) << kit.out;
  EXPECT_NE(kit.out.find("[Secret_docs-storage]\ntype = s3\n"), std::string::npos) << kit.out;
  EXPECT_EQ(kit.out.find(kPassword), std::string::npos) << "the kit holds the obscured form";
  const std::string elsewhere = ::testing::TempDir() + "/kit-" + std::to_string(getpid());
  // Process ids are reused, so a folder left by an earlier run could have the same name, and its
  // files would spoil the exact comparison below.
  std::filesystem::remove_all(elsewhere);
  Spit(elsewhere + "/kit.conf", kit.out);
  // The remote is copied from its root, and the result has no "dst" folder in it: the kit's crypt
  // remote already points at the task's destination.
  Rclone({"copy", "Secret_docs:", elsewhere + "/restored"}, elsewhere + "/kit.conf");
  EXPECT_EQ(Local_Files(elsewhere + "/restored"), kSourceFiles);
  std::filesystem::remove_all(elsewhere);
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("TMP_TASK_"), std::string::npos)
      << "the kit's temporary remote is gone";
  EXPECT_EQ(Slurp(box_.Path(kRcloneConfPath)).find("type = crypt"), std::string::npos)
      << "every crypt layer went with its run or request";
}

TEST_F(TaskEncryptionTest, TheWebKitNeedsTheUsersPasswordInAFormBody) {
  const std::string id = Add_Encrypted("standard");
  ASSERT_FALSE(id.empty());
  const std::string plain_id =
      Jd_Cgi(Task_Request("Plain", "NAStoCloud", "/Src", "bkt/p")).str("task_id");
  // Handed to each request so that refused passwords do not slow the test down.
  const std::map<std::string, std::string> quick = {{"SFY_TEST_REFUSAL_PAUSE_MS", "0"}};
  struct Case {
    const char* name;
    Params params;
    bool post;
    const char* refused;
  };
  // Every case is refused with the same code, and the message names the parameter at fault. The
  // third differs in how it is sent: `post` is false, so the password travels in the query string
  // and is refused for that.
  const std::vector<Case> cases = {
      {"a wrong password", {{"task_id", id}, {"password", "not the password"}}, true, "password"},
      {"no password", {{"task_id", id}}, true, "password"},
      {"a password in the query string", {{"task_id", id}, {"password", "x"}}, false, "password"},
      {"no task", {{"task_id", "nonsense"}, {"password", "x"}}, true, "task_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params params = With(c.params, "act", "recovery_kit");
    CgiAnswer answer = box_.Cgi("sfy-web", params, session_, c.post, quick);
    EXPECT_EQ(answer.error_code(), 5302) << answer.body;
    EXPECT_EQ(answer.error_msg(), c.refused);
    // A kit contains "type = crypt", so this text in a refusal would mean that part of it leaked.
    // Parameter names such as "encryption_enable" would match too.
    EXPECT_EQ(answer.body.find("crypt"), std::string::npos) << answer.body;
  }
  // Without a session nothing is asked at all.
  CgiAnswer anonymous =
      box_.Cgi("sfy-web", {{"act", "recovery_kit"}, {"task_id", plain_id}, {"password", "x"}}, "",
               true, quick);
  // The code differs from the 5302 of the cases above: a missing session is reported before the
  // password or the task is judged.
  EXPECT_EQ(anonymous.error_code(), 5000) << anonymous.body;
}

TEST_F(TaskEncryptionTest, EachFilenameModeRoundTripsThroughTheKit) {
  struct Case {
    const char* mode;
    bool names_hidden;
  };
  for (const Case& c : {Case{"obfuscate", true}, Case{"off", false}}) {
    SCOPED_TRACE(c.mode);
    const std::string name = std::string("Secret ") + c.mode;
    // The empty salt replaces the default from Add_Encrypted. The mode is part of the task name
    // because the kit's remote is named after it: "Secret off" is later read as "Secret_off:".
    const std::string id = Add_Encrypted(c.mode, {{"encryption_salt", ""}, {"task_name", name}});
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Task_Key(id, "encryption_salt"), "<absent>") << "an empty one is none";
    Run(id);
    bool plain_name = false;
    for (const std::string& object : Object_Names()) {
      // One readable name is enough to set the flag. A search is used instead of an exact match
      // because the object's path includes the folder, and rclone appends a suffix to names in
      // "off" mode.
      plain_name = plain_name || object.find("confidential-notes.txt") != std::string::npos;
    }
    EXPECT_EQ(plain_name, !c.names_hidden);
    ProgramResult kit = Run_Program({Program_Path("sfy-admin"), "recovery-kit", id}, box_.Env());
    ASSERT_EQ(kit.exit_status, 0) << kit.err;
    // "password2" is the key under which rclone's crypt remote keeps the salt; rclone would derive
    // other keys if one were written that the backup did not use.
    EXPECT_EQ(kit.out.find("password2"), std::string::npos) << "no second password was given";
    const std::string kit_path = box_.Path("/kit.conf");
    Spit(kit_path, kit.out);
    // Each mode restores into its own folder, so files from the previous case cannot make this
    // comparison pass.
    const std::string target = box_.Path("/restored-") + c.mode;
    Rclone({"copy", "Secret_" + std::string(c.mode) + ":", target}, kit_path);
    EXPECT_EQ(Local_Files(target), kSourceFiles);
    // The next case starts from an empty bucket.
    Rclone({"purge", "t:bkt"}, test_config_);
    // Purge removes the bucket itself along with its contents, so it has to be made again before
    // the next task can use it.
    Rclone({"mkdir", "t:bkt"}, test_config_);
  }
}

TEST_F(TaskEncryptionTest, TheFourEncryptionParametersCannotChangeOnEdit) {
  const std::string id = Add_Encrypted("standard");
  ASSERT_FALSE(id.empty());
  const std::string plain_id =
      Jd_Cgi(Task_Request("Plain", "NAStoCloud", "/Src", "bkt/p")).str("task_id");
  ASSERT_FALSE(plain_id.empty());
  struct Case {
    const char* name;
    std::string task;
    Params change;
    const char* refused;  // nullptr: accepted
  };
  // Refused cases change a single parameter each, so the message must name that one. The accepted
  // cases show that sending identical values, or leaving all four out, counts as no change.
  const std::vector<Case> cases = {
      {"another password", id, {{"encryption_password", "other"}}, "encryption_password"},
      {"another second password", id, {{"encryption_salt", "other"}}, "encryption_salt"},
      {"another filename mode", id, {{"encryption_filenames", "off"}}, "encryption_filenames"},
      {"encryption off", id, {{"encryption_enable", "false"}}, "encryption_enable"},
      {"encryption on afterwards", plain_id, {{"encryption_enable", "true"}}, "encryption_enable"},
      {"a password for a plain task",
       plain_id,
       {{"encryption_password", "x"}},
       "encryption_password"},
      {"the same values",
       id,
       {{"encryption_enable", "true"},
        {"encryption_password", kPassword},
        {"encryption_salt", kSalt},
        {"encryption_filenames", "standard"}},
       nullptr},
      {"none of them", id, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared again after each edit, accepted ones included. Sending the same password must leave
    // the stored sealed value untouched, and a plain task must not gain one.
    const std::string sealed_before = Task_Key(c.task, "encryption_password");
    Params edit = Task_Request("Edited", "NAStoCloud", "/Src", "bkt/dst");
    edit = With(With(edit, {{"act", "edit"}, {"task_id", c.task}}), c.change);
    CgiAnswer answer = Jd_Cgi(edit);
    if (c.refused != nullptr) {
      EXPECT_EQ(answer.error_code(), 5302) << answer.body;
      EXPECT_EQ(answer.error_msg(), c.refused);
    } else {
      EXPECT_TRUE(answer.success()) << answer.body;
    }
    EXPECT_EQ(Task_Key(c.task, "encryption_password"), sealed_before);
  }
  // A copy encrypts as its source does, with the same sealed passwords.
  CgiAnswer copy = Jd_Cgi({{"act", "copy"},
                           {"task_id", id},
                           {"new_task_name", "Secret copy"},
                           {"destination_path", "bkt/copy"}});
  ASSERT_TRUE(copy.success()) << copy.body;
  const std::string copy_id = copy.str("task_id");
  for (const char* key :
       {"encryption_enable", "encryption_password", "encryption_salt", "encryption_filenames"}) {
    // Equality of the stored values shows that the copy takes over the sealed passwords as they
    // are.
    EXPECT_EQ(Task_Key(copy_id, key), Task_Key(id, key)) << key;
  }

  // A new task: a password is needed, one line and not empty.
  const Params base =
      With(Task_Request("New", "NAStoCloud", "/Src", "bkt/n"), "encryption_enable", "true");
  // A password that is absent altogether gives 5303, while a value that is present but not
  // accepted, such as the mode "rot13" below, gives 5302.
  EXPECT_EQ(Jd_Cgi(base).error_code(), 5303);
  EXPECT_EQ(Jd_Cgi(With(base, "encryption_password", "")).error_msg(), "encryption_password");
  EXPECT_EQ(Jd_Cgi(With(base, "encryption_password", "two\nlines")).error_msg(),
            "encryption_password");
  CgiAnswer mode =
      Jd_Cgi(With(With(base, "encryption_password", "p"), "encryption_filenames", "rot13"));
  EXPECT_EQ(mode.error_code(), 5302);
  EXPECT_EQ(mode.error_msg(), "encryption_filenames");
  EXPECT_EQ(Jd_Cgi(With(Task_Request("R", "CloudtoNAS", "bkt/dst", "/Src"), "restore_of_task",
                        "no-such-task"))
                .error_msg(),
            "restore_of_task");
}

TEST_F(TaskEncryptionTest, VersionsAndPointInTimeRestoreWorkThroughTheCryptLayer) {
  // Versions must be switched on when the task is added, so that the second run keeps the file it
  // replaces.
  const std::string id =
      Add_Encrypted("standard", {{"version_keep_enable", "true"}, {"version_keep_days", "30"}});
  ASSERT_FALSE(id.empty());
  const std::string notes = src_ + "/confidential-notes.txt";
  Put_File(notes, "first version of the notes", 1600000000);
  const int64_t first = Run(id);
  // The two contents differ in length, 26 against 35 bytes, so the change shows in the file size
  // as well.
  Put_File(notes, "second version of the notes, longer", first + 1);
  const int64_t second = Run(id);
  // The restore below asks for the state as of the first run, so the two stamps have to differ for
  // "as_of" to select one.
  ASSERT_LT(first, second);

  // The kept copy sits in the versions folder inside the crypt layer: its
  // name is encrypted too.
  for (const std::string& object : Object_Names()) {
    EXPECT_EQ(object.find(kVersionsFolderName), std::string::npos) << object;
    EXPECT_EQ(object.find("confidential"), std::string::npos) << object;
  }
  CgiAnswer list = Jd_Cgi({{"act", "version_list"}, {"task_id", id}, {"path", ""}});
  ASSERT_TRUE(list.success()) << list.body;
  json_object* entries = Json_Get_Member(list.json.get(), "entries");
  std::map<std::string, size_t> versions;
  for (size_t i = 0; i < Json_Array_Size(entries); ++i) {
    json_object* e = Json_Array_Get(entries, i);
    // Counts kept copies per entry, without the current file: the notes were replaced once and
    // have 1, while the folder "reports" has 0.
    versions[Json_Text(e, "name")] = Json_Array_Size(Json_Get_Member(e, "versions"));
  }
  EXPECT_EQ(versions,
            (std::map<std::string, size_t>{{"confidential-notes.txt", 1}, {"reports", 0}}))
      << list.body;

  // The preview (and so the deletion guard, which counts alike) sees the
  // real names through the crypt layer.
  ASSERT_EQ(unlink((src_ + "/reports/quarterly-figures.csv").c_str()), 0);
  CgiAnswer preview = Jd_Cgi({{"act", "preview"}, {"task_id", id}});
  ASSERT_TRUE(preview.success()) << preview.body;
  EXPECT_EQ(Json_Int(preview.json.get(), "to_delete"), 1) << preview.body;
  // The two current files are counted; the kept version of the notes is not, or this would be 3.
  EXPECT_EQ(Json_Int(preview.json.get(), "destination_files"), 2) << preview.body;
  json_object* sample = Json_Get_Member(preview.json.get(), "delete_sample");
  ASSERT_EQ(Json_Array_Size(sample), 1u) << preview.body;
  EXPECT_EQ(json_object_get_string(Json_Array_Get(sample, 0)),
            std::string("reports/quarterly-figures.csv"));

  // As of the first run: the first version comes back, by its real name.
  box_.Make_Share("/At");
  // The empty list of paths selects everything, as the two files expected below show. This request
  // returns the id of the restore task in "msg", not in "task_id".
  CgiAnswer restore = Jd_Cgi({{"act", "version_restore"},
                              {"task_id", id},
                              {"as_of", std::to_string(first)},
                              {"paths", "[]"},
                              {"target_folder", "/At"},
                              {"conflict", "skip"}});
  ASSERT_TRUE(restore.success()) << restore.body;
  const std::string restore_id = restore.str("msg");
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
  EXPECT_EQ(Task_Key(restore_id, "task_status"), "Finish") << Slurp(Transfer_Log_Path(restore_id));
  // The figures are expected although they were deleted locally above, because that deletion never
  // reached the cloud. The notes differ from kSourceFiles since the first run already stored the
  // text written by Put_File.
  Files expected = kSourceFiles;
  expected["confidential-notes.txt"] = "first version of the notes";
  EXPECT_EQ(Local_Files(box_.Path("/volume1/At")), expected);
}

}  // namespace
