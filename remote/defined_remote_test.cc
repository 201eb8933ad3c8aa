/*
 * Checks when a DefinedRemote removes its remote and by which route. Each sandbox gets a fake
 * rclone that logs its calls, so removal by editing rclone.conf shows as a missing section with an
 * empty log, and removal by "config delete" shows as a log line. The fake does not touch
 * rclone.conf, so the "config delete" tests look at the log instead of at the section
 * disappearing.
 */
#include "remote/defined_remote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <utility>

#include "platform/paths.h"
#include "testsupport/sandbox.h"

namespace {

// A stand-in rclone that notes the last word of every call ("config delete
// ... -- NAME" names the remote last) and exits with the status in the file
// "status" of the sandbox (0 without one).
std::string Noting_Rclone(const Sandbox& sandbox) {
  return "#!/bin/sh\n"
         "for a in \"$@\"; do last=$a; done\n"
         "printf '%s\\n' \"$last\" >> '" +
         sandbox.Path("/calls") +
         "'\n"
         "if [ -e '" +
         sandbox.Path("/status") + "' ]; then exit $(cat '" + sandbox.Path("/status") +
         "'); fi\n"
         "exit 0\n";
}

std::string Calls(const Sandbox& sandbox) { return Slurp(sandbox.Path("/calls")); }

std::string Conf_Text() { return Slurp(Rooted(kRcloneConfPath)); }

// BackBlaze needs just the two keys and no server address, which keeps the account small. The keys
// are plain text, since Define_Remote takes an account that is already opened.
RemoteAccount Account() {
  RemoteAccount account;
  account.cloud_server_type = "BackBlaze";
  account.access_key = "AK";
  account.secret_key = "SK";
  return account;
}

// Looks for the bracketed header, so a name that merely occurs in a value does not count.
bool Conf_Has(const std::string& name) {
  return Conf_Text().find("[" + name + "]") != std::string::npos;
}

// Every way a holder ends, for both removal forms: which remotes are left in
// rclone.conf, and which "config delete" calls ran.
TEST(DefinedRemote, RemovesItsRemoteOnceOnEveryPathUnlessReleased) {
  // The plain function pointer takes lambdas without captures only, so the rows share the fixed
  // names "a" and "b" that the loop defines beforehand.
  struct Row {
    const char* what;
    void (*use)();
    bool a_left;
    bool b_left;
  };
  const Row rows[] = {
      {"goes out of scope", [] { DefinedRemote a("a", RemoteRemoval::kTakeLock); }, false, true},
      {"released",
       [] {
         DefinedRemote a("a", RemoteRemoval::kTakeLock);
         a.Release();
       },
       true, true},
      {"moved: the new holder removes it, the old one nothing",
       [] {
         DefinedRemote outer;
         {
           DefinedRemote a("a", RemoteRemoval::kTakeLock);
           outer = std::move(a);
         }
         // The inner holder has been destroyed by now; had the move left its flag set, the section
         // would be gone.
         EXPECT_TRUE(Conf_Has("a")) << "the moved-from holder removed it";
         // Destroyed before outer, as the later local; it removes "a", and outer, moved from, then
         // has nothing to do.
         DefinedRemote last(std::move(outer));
       },
       false, true},
      {"assigned over: the earlier remote goes at once",
       [] {
         DefinedRemote held("a", RemoteRemoval::kTakeLock);
         held = DefinedRemote("b", RemoteRemoval::kTakeLock);
         // The assignment removed "a" at once, and the moved-from temporary was destroyed without
         // taking "b" along.
         EXPECT_FALSE(Conf_Has("a"));
         EXPECT_TRUE(Conf_Has("b"));
       },
       false, false},
      {"removed early, then goes",
       [] {
         DefinedRemote a("a", RemoteRemoval::kTakeLock);
         EXPECT_EQ(0, a.Remove());
         EXPECT_FALSE(a.held());
       },
       false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new sandbox for each row keeps one row's rclone.conf and call log out of the next.
    Sandbox sandbox;
    sandbox.Install_Fake_Rclone(Noting_Rclone(sandbox));
    ASSERT_EQ(RemoteFailure::kNone, Define_Remote("a", Account()));
    // "b" is the bystander: unless a row holds it, it must survive the removal of "a".
    ASSERT_EQ(RemoteFailure::kNone, Define_Remote("b", Account()));
    row.use();
    EXPECT_EQ(row.a_left, Conf_Has("a"));
    EXPECT_EQ(row.b_left, Conf_Has("b"));
    EXPECT_EQ("", Calls(sandbox)) << "the section is removed without running rclone";
  }
}

TEST(DefinedRemote, ConfigDeleteRunsOnceAndReportsItsStatus) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Noting_Rclone(sandbox));
  {
    DefinedRemote held("TMP_TASK_1", RemoteRemoval::kConfigDelete);
    EXPECT_TRUE(held.held());
    EXPECT_EQ("TMP_TASK_1", held.name());
  }
  EXPECT_EQ("TMP_TASK_1\n", Calls(sandbox));

  Spit(sandbox.Path("/status"), "3");
  DefinedRemote failing("TMP_TASK_2", RemoteRemoval::kConfigDelete);
  const int status = failing.Remove();
  // Remove gives a wait status, not the bare exit code 3, so it has to be unpacked with the wait
  // macros.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(0, failing.Remove()) << "an empty holder runs nothing";
  EXPECT_EQ("TMP_TASK_1\nTMP_TASK_2\n", Calls(sandbox));
}

TEST(DefinedRemote, DefinedUnderTheLockItIsRemovedAlsoWhenTheWriteFailed) {
  struct Row {
    const char* what;
    std::string name;
    const char* type;
    int result;
    bool written;
  };
  // Amazon_S3 has no branch in Build_Remote_Section, and a line break in the name would start a
  // section of its own; both are refused before the file is touched.
  const Row rows[] = {
      {"written", "TMP_TASK_5", "BackBlaze", 0, true},
      {"no remote form for the type", "TMP_TASK_6", "Amazon_S3", -5052, false},
      {"a name that cannot stand in the file", "TMP_TASK_7\n[x]", "BackBlaze", -5052, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sandbox sandbox;
    sandbox.Install_Fake_Rclone(Noting_Rclone(sandbox));
    RemoteAccount account = Account();
    account.cloud_server_type = row.type;
    RemoteFailure failure = RemoteFailure::kNone;
    {
      DefinedRemote held;
      EXPECT_EQ(row.result, Define_Held_Remote_Locked(row.name, account, &held, &failure));
      EXPECT_TRUE(held.held());
      EXPECT_EQ(row.written, Conf_Has(row.name));
      // Nothing may run while the holder lives; the delete comes at the closing brace, also for
      // the rows whose write failed.
      EXPECT_EQ("", Calls(sandbox));
    }
    EXPECT_EQ(row.name + "\n", Calls(sandbox)) << "config delete ran once for the name";
  }
}

TEST(DefinedRemote, TaskRemoteIsHeldOnlyWhenDefined) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Noting_Rclone(sandbox));
  DefinedRemote held("earlier", RemoteRemoval::kConfigDelete);
  // Released first, because assigning over a holder that still held "earlier" would run "config
  // delete" and spoil the empty log expected below.
  held.Release();
  // A null view is refused while the account is being opened, so no section is written and the
  // holder stays empty.
  EXPECT_EQ(RemoteFailure::kAccessKey, Define_Held_Task_Remote("t", nullptr, &held));
  EXPECT_FALSE(held.held());
  EXPECT_FALSE(Conf_Has("t"));
  EXPECT_EQ("", Calls(sandbox));
}

}  // namespace
