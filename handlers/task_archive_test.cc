// The tasks file end to end: sfy-admin export-tasks in one root, import-tasks
// in a fresh one (another sealing key), and runs of the imported tasks with
// the real rclone against s3rver.
#include "handlers/task_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "store/task_store.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Task_Key;

// Free_Task_Name treats a name as plain text and never takes a suffix apart.
TEST(FreeTaskName, SuffixesUntilFree) {
  const std::set<std::string> taken = {"Docs", "Docs (2)", "Docs (3)", "Photos (2)"};
  auto is_taken = [&](const std::string& name) { return taken.count(name) != 0; };
  // "Docs" is taken, so the count starts at 2: "Docs (2)" and "Docs (3)" are taken too, and "Docs
  // (4)" is the first free one.
  EXPECT_EQ(Free_Task_Name("Docs", is_taken), "Docs (4)");
  EXPECT_EQ(Free_Task_Name("Photos", is_taken), "Photos");
  // A taken name that already ends in a number gets a second suffix; it is not counted up to "Docs
  // (3)".
  EXPECT_EQ(Free_Task_Name("Docs (2)", is_taken), "Docs (2) (2)");
}

// Runs one S3 server per test, which both appliances of a test talk to. Its data lies in a sandbox
// of its own, so the server lives on when the exporting appliance is gone.
class TaskArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_fixture::Adopt_Orphans();
    // AWS SDKs read this variable for their certificate bundle, so a value left in the calling
    // shell must not carry over into the tests.
    unsetenv("AWS_CA_BUNDLE");
  }

  void SetUp() override {
    server_ = std::make_unique<run_fixture::TestS3Server>(scratch_.Path("/s3"), "bkt");
    ASSERT_TRUE(server_->ok()) << Slurp(scratch_.Path("/s3/s3rver.out"));
    // The server stays alive until TearDown, so its pid goes with each wait for runs as a process
    // that is not waited for.
    keep_.push_back(server_->pid());
  }

  void TearDown() override {
    // The runs have to end before the server does, or a late one would lose its endpoint halfway.
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(30, keep_));
    server_.reset();
  }

  // Prepares a root for runs: the real rclone and a share with files.
  static void Prepare_Root(Sandbox& box) {
    const std::string rclone = box.Path(kRclonePath);
    Spit(rclone, "");
    // Spit leaves the folder in place but also a file, and symlink() fails on a name that exists.
    unlink(rclone.c_str());
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(symlink("/usr/bin/rclone", rclone.c_str()), 0);
    Spit(box.Make_Share("/Src") + "/a.txt", "alpha");
  }

  // `input` becomes the program's standard input, which is how a test hands over a passphrase.
  ProgramResult Admin(Sandbox& box, const std::vector<std::string>& args,
                      const std::string& input = "") {
    std::vector<std::string> argv = {Program_Path("sfy-admin")};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run_Program(argv, box.Env(), input, 60);
  }

  // Starts the task as a user would, waits until no run is left and gives its final status. It
  // uses EXPECT because an ASSERT cannot stand in a function that returns a value.
  std::string Run(Sandbox& box, const std::string& id) {
    const std::string session = box.New_Session();
    CgiAnswer answer = box.Cgi("sfy-cgi", {{"act", "backup_now"}, {"task_id", id}}, session, true);
    EXPECT_EQ(answer.str("msg"), id) << answer.body;
    EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));
    return Task_Key(id, "task_status");
  }

  // The ids of the tasks of the current root named `name`.
  static std::string Id_Of(const std::string& name) {
    for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
      if (Task_Key(id, "task_name") == name) return id;
    }
    // Callers check for the empty id before they use it.
    return "";
  }

  Sandbox scratch_;  // the S3 server's data
  std::vector<pid_t> keep_;
  std::unique_ptr<run_fixture::TestS3Server> server_;
};

// Export with secrets, import into a fresh appliance: the tasks run there,
// with their waiting link; a wrong passphrase imports nothing; a second
// import suffixes the names.  Without secrets the tasks come without keys
// and run once an edit gives them.
TEST_F(TaskArchiveTest, ExportedTasksRunOnAFreshAppliance) {
  // These outlive the block below: the two texts and one old id are all that is carried over from
  // the first appliance.
  std::string with_secrets, without_secrets, waited_old;
  {
    Sandbox old_box;
    Prepare_Root(old_box);
    waited_old = run_fixture::Add_Run_Task({{"task_name", "Docs"},
                                            {"access_key", run_fixture::Sealed("S3RVER")},
                                            {"secret_key", run_fixture::Sealed("S3RVER")},
                                            {"JDcloud_server", server_->endpoint()}});
    const std::string waiting =
        run_fixture::Add_Run_Task({{"task_name", "After docs"},
                                   {"access_key", run_fixture::Sealed("S3RVER")},
                                   {"secret_key", run_fixture::Sealed("S3RVER")},
                                   {"JDcloud_server", server_->endpoint()},
                                   {"destination_path", "bkt/after"},
                                   {"waiting_other_task_enable", "true"},
                                   {"waiting_other_task_id", waited_old}});
    // The link has two ends. The waited task was stored before the waiting one had an id, so its
    // list is filled in afterwards.
    run_fixture::Set_Task_Key(waited_old, "schedule_task_list", "[\"" + waiting + "\"]");
    // A finished state in the source makes the later "Stand_by" check meaningful: the run state
    // must not travel with the file.
    run_fixture::Set_Task_Key(waited_old, "task_status", "Finish");

    ProgramResult plain = Admin(old_box, {"export-tasks"});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    without_secrets = plain.out;
    ProgramResult boxed = Admin(old_box, {"export-tasks", "--with-secrets"}, "pass phrase\n");
    ASSERT_EQ(boxed.exit_status, 0) << boxed.err;
    with_secrets = boxed.out;
    EXPECT_EQ(Admin(old_box, {"export-tasks", "--with-secrets"}, "").exit_status, 1)
        << "no passphrase, no export";
  }
  // Neither file may show even the name of a secret's key, so the search is for the quoted key as
  // well as for the value.
  for (const std::string* text : {&with_secrets, &without_secrets}) {
    EXPECT_EQ(text->find("S3RVER"), std::string::npos) << "no key in the clear";
    EXPECT_EQ(text->find("\"access_key\""), std::string::npos) << "nor sealed";
    ScopedJson parsed(Json_Parse_Text(text->c_str()));
    ASSERT_TRUE(parsed) << *text;
    EXPECT_EQ(Json_Text(parsed.get(), "format"), "skyferry-tasks");
    EXPECT_EQ(Json_Int(parsed.get(), "version"), 1);
    EXPECT_EQ(Json_Array_Size(Json_Get_Member(parsed.get(), "tasks")), 2u);
  }

  Sandbox fresh;
  Prepare_Root(fresh);
  const std::string with_file = fresh.Path("/with.json"),
                    without_file = fresh.Path("/without.json");
  Spit(with_file, with_secrets);
  Spit(without_file, without_secrets);

  // Differs from the right passphrase only in the case of its last letter.
  ProgramResult wrong = Admin(fresh, {"import-tasks", with_file}, "pass phrasE\n");
  EXPECT_NE(wrong.exit_status, 0);
  EXPECT_NE(wrong.err.find("wrong passphrase"), std::string::npos) << wrong.err;
  EXPECT_TRUE(SFY_Get_All_Task_ID_In_Vector().empty()) << "a wrong passphrase imports nothing";

  ProgramResult imported = Admin(fresh, {"import-tasks", with_file}, "pass phrase\n");
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_NE(imported.out.find("imported: \"Docs\" as \"Docs\""), std::string::npos) << imported.out;
  const std::string docs = Id_Of("Docs"), after = Id_Of("After docs");
  ASSERT_FALSE(docs.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_NE(docs, waited_old) << "a new id";
  EXPECT_EQ(Task_Key(docs, "task_status"), "Stand_by");
  EXPECT_EQ(Task_Key(after, "waiting_other_task_id"), docs) << "the link follows the new id";
  // Both ends of the link must name new ids, or finishing "Docs" would not start "After docs".
  EXPECT_EQ(Task_Key(docs, "schedule_task_list"), "[\"" + after + "\"]");
  // The secrets were sealed under the other appliance's key, so a finished run shows that they
  // were opened and sealed again here.
  EXPECT_EQ(Run(fresh, docs), "Finish") << Slurp(Transfer_Log_Path(docs));
  // The follower is started by the first run's end, not by this test, so its status is polled.
  EXPECT_TRUE(run_fixture::Eventually([&] { return Task_Key(after, "task_status") == "Finish"; }))
      << "the waiting task ran after it: " << Task_Key(after, "task_status");
  EXPECT_TRUE(run_fixture::Wait_For_All_Runs(60, keep_));

  // Importing again never replaces: the names get a suffix.
  ProgramResult again = Admin(fresh, {"import-tasks", without_file});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(again.out.find("imported: \"Docs\" as \"Docs (2)\""), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("as \"After docs (2)\""), std::string::npos) << again.out;
  // Two tasks from each of the two imports.
  EXPECT_EQ(SFY_Get_All_Task_ID_In_Vector().size(), 4u);
  const std::string keyless = Id_Of("Docs (2)");
  EXPECT_EQ(Task_Key(keyless, "access_key"), "<absent>");
  EXPECT_EQ(Task_Key(docs, "task_name"), "Docs") << "the first import stays as it was";

  // The keys typed again in an edit make it run.
  const std::string session = fresh.New_Session();
  // The request brings the keys in the clear and names no endpoint; the run below relies on the
  // endpoint that was imported.
  CgiAnswer edit = fresh.Cgi("sfy-cgi",
                             {{"act", "edit"},
                              {"task_id", keyless},
                              {"task_name", "Docs (2)"},
                              {"folder_sync_enable", "true"},
                              {"backup_mode", "NAStoCloud"},
                              {"source_folder_path", "/Src"},
                              {"access_key", "S3RVER"},
                              {"secret_key", "S3RVER"}},
                             session, true, {{"SFY_PRESET_CLOUD_TYPE", "JDcloud"}});
  ASSERT_TRUE(edit.success()) << edit.body;
  EXPECT_EQ(Run(fresh, keyless), "Finish") << Slurp(Transfer_Log_Path(keyless));

  ProgramResult garbage = Admin(fresh, {"import-tasks", fresh.Path("/missing.json")});
  EXPECT_NE(garbage.exit_status, 0);
  // Valid JSON with another format name must be refused just like a missing file.
  Spit(without_file, "{\"format\": \"other\"}");
  EXPECT_NE(Admin(fresh, {"import-tasks", without_file}).exit_status, 0);
  EXPECT_EQ(SFY_Get_All_Task_ID_In_Vector().size(), 4u);
}

}  // namespace
