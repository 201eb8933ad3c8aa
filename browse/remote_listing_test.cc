/*
 * Runs the two listing functions against a fake rclone inside a sandbox and checks the printed
 * JSON, the exact words rclone was called with and the files left behind. A test makes the Sandbox
 * first and the FakeRclone on top of it, sets what lsf or delete should do, then calls List. List
 * captures standard output and parses it into a Printed, whose accessors the expectations read.
 * The fake keeps its record of calls across listings, so tests that list more than once index into
 * a growing list.
 */
#include "browse/remote_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "testsupport/fake_rclone_for_tests.h"
#include "testsupport/sandbox.h"

namespace {

constexpr const char kRemote[] = "TMP_TASK_77";

// One captured answer, raw and parsed. When the text is not JSON, json stays null and the
// accessors fall back to false, 0, an empty text and an empty list, so a broken answer fails an
// expectation instead of crashing the test.
struct Printed {
  std::string text;
  ScopedJson json;
  bool success() const {
    json_object* m = json ? Json_Get_Member(json.get(), "success") : nullptr;
    return m != nullptr && json_object_get_boolean(m);
  }
  int code() const {
    // Stays 0 when there is no error_code, which differs from the codes expected here (5001 and
    // 5052).
    int c = 0;
    if (json) Json_Get_Int(json.get(), "error_code", &c);
    return c;
  }
  std::string msg() const {
    const char* m = "";
    if (json) Json_Get_String(json.get(), "error_msg", &m);
    return m;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    json_object* array = json ? Json_Get_Member(json.get(), "path") : nullptr;
    for (size_t i = 0; i < Json_Array_Size(array); ++i)
      out.push_back(Json_String_Value(Json_Array_Get(array, i)));
    return out;
  }
};

// The wait status that both functions return is dropped: these tests judge a listing by its
// printed answer and the recorded calls. GoogleTest allows one capture of standard output at a
// time, so the capture is closed here before the next listing can begin.
Printed List(const char* folder, const char* type, bool first_layer = false) {
  testing::internal::CaptureStdout();
  if (first_layer) {
    Rclone_Recursive_List_And_Print_First_Layer_Server_Directory(kRemote, folder, type);
  } else {
    Rclone_List_And_Print_Server_Directory(kRemote, folder, type);
  }
  Printed p;
  p.text = testing::internal::GetCapturedStdout();
  p.json.reset(Json_Parse_Text(p.text.c_str()));
  return p;
}

std::string Config_Option() { return "--config=" + Rooted(kRcloneConfPath); }

// The listing files of this process.
std::string Output_File() { return Rooted(kTmpDir) + "/sky_ferry_" + std::to_string(getpid()); }
// The process number is part of both names: process 4321 uses sky_ferry_4321 and
// sky_ferry_4321_error. That fits because the functions under test run inside the test process
// itself.
std::string Error_File() { return Output_File() + "_error"; }

// Uses lstat, not stat, so that a symbolic link left behind counts as existing even when its
// target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Every listing ends with the removal of the remote as the last call.
void Expect_Remote_Removed_Last(const FakeRclone& fake) {
  auto calls = fake.Calls();
  // Must come first, since back() on an empty list is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(fake.Commands().back(), "delete");
  EXPECT_EQ(calls.back().back(), kRemote);
}

}  // namespace

TEST(RemoteListing, ListsFolderAndPrintsEveryLineInOrder) {
  Sandbox sandbox;
  FakeRclone fake(sandbox);
  fake.Set("lsf", 0, "out", "b/\na.txt\nc d/\n");
  Printed p = List("photos/2024", "BackBlaze");
  EXPECT_TRUE(p.success()) << p.text;
  EXPECT_EQ(p.paths(), (std::vector<std::string>{"b/", "a.txt", "c d/"}));
  // The text opens with a brace and a blank, so the first member starts at offset 2.
  EXPECT_EQ(p.text.find("\"success\": true"), 2u) << p.text;  // success first, spaced form
  EXPECT_NE(p.text.back(), '\n');
  auto calls = fake.Calls();
  // Exactly two calls: the listing, then the removal of the remote.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            (std::vector<std::string>{"lsf", "-q", "TMP_TASK_77:photos/2024", Config_Option()}));
  Expect_Remote_Removed_Last(fake);
  // rclone's standard output was a fresh, empty, owner-only file; both files are gone after.
  EXPECT_EQ(fake.Stdout_Mode("lsf", 1), "600 regular empty file\n");
  EXPECT_FALSE(Exists(Output_File()));
  EXPECT_FALSE(Exists(Error_File()));
}

// A null folder means the root and takes the plain command even for Alibaba. An empty folder is
// not null: nothing follows the colon, and no "/" is put in.
TEST(RemoteListing, ChoosesTheCommandByFolderAndType) {
  struct Case {
    const char* folder;
    const char* type;
    std::vector<std::string> words;  // without the --config option
  } cases[] = {
      {nullptr, "BackBlaze", {"lsf", "-q", "TMP_TASK_77:/"}},
      {nullptr, "Alibaba", {"lsf", "-q", "TMP_TASK_77:/"}},
      {"bucket/dir", "Alibaba", {"lsf", "TMP_TASK_77:bucket/dir", "--s3-force-path-style=false"}},
      {"bucket/dir", "JDcloud", {"lsf", "-q", "TMP_TASK_77:bucket/dir"}},
      {"", "MicrosoftAzure", {"lsf", "-q", "TMP_TASK_77:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " folder " + (c.folder ? c.folder : "(none)"));
    // Each row gets a new sandbox and fake, so Calls()[0] is the listing of that row.
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    Printed p = List(c.folder, c.type);
    EXPECT_TRUE(p.success()) << p.text;
    // No output was set for lsf, and an empty listing is still a success with an empty array.
    EXPECT_TRUE(p.paths().empty());
    std::vector<std::string> words = c.words;
    words.push_back(Config_Option());
    ASSERT_FALSE(fake.Calls().empty());
    EXPECT_EQ(fake.Calls()[0], words);
  }
}

// The fake records the words it receives after the shell has parsed the command, so equality shows
// that the quoting held: $HOME must arrive as TMP_TASK_77:$HOME, unexpanded. The remote name in
// front also keeps "-rf" from being read as an option.
TEST(RemoteListing, HostileFolderNamesReachRcloneUnchangedAsOneWord) {
  const char* folders[] = {"a\"b",          "$HOME", "${PATH}x", "`id`",        "$(id)",
                           "back\\slash\\", "-rf",   "x;y|z&w",  "line\nbreak", "two  blanks ",
                           "%s%n",          "it's",  "a*b?[c]",  "~root"};
  Sandbox sandbox;
  FakeRclone fake(sandbox);
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    // One fake serves all folders and each listing adds two calls, so for the third folder before
    // is 4, its lsf is calls[4] and its delete calls[5].
    size_t before = fake.Calls().size();
    Printed p = List(folder, "Alibaba");
    EXPECT_TRUE(p.success()) << p.text;
    auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before],
              (std::vector<std::string>{"lsf", std::string(kRemote) + ":" + folder,
                                        "--s3-force-path-style=false", Config_Option()}));
  }
}

TEST(RemoteListing, EveryFailureIsAnsweredAndTheRemoteStillRemoved) {
  struct Case {
    const char* name;
    const char* cmd;
    const char* which;
    const char* value;
    int code;
    const char* msg;
  } cases[] = {
      {"listing fails", "lsf", "exit", "1", 5001, "Rclone list directory command error."},
      {"listing ended by SIGINT", "lsf", "signal", "INT", 5052, "System unexpected error."},
      {"listing ended by SIGQUIT", "lsf", "signal", "QUIT", 5052, "System unexpected error."},
      {"listing ended by SIGTERM", "lsf", "signal", "TERM", 5001,
       "Rclone list directory command error."},
      {"removal fails", "delete", "exit", "1", 5052, "Rclone config delete error."},
      {"removal ended by SIGINT", "delete", "signal", "INT", 5052, "System unexpected error."},
      {"removal ended by SIGQUIT", "delete", "signal", "QUIT", 5052, "System unexpected error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    // The output is set for every row, so the rows where only the removal fails have a complete
    // listing at hand that must be withheld.
    fake.Set("lsf", 0, "out", "secret-bucket/\n");
    fake.Set(c.cmd, 0, c.which, c.value);
    Printed p = List("dir", "BackBlaze");
    EXPECT_FALSE(p.success()) << p.text;
    EXPECT_EQ(p.code(), c.code) << p.text;
    EXPECT_EQ(p.msg(), c.msg);
    // One answer only: the listing is never printed beside an error.
    EXPECT_EQ(p.text.find("secret-bucket"), std::string::npos) << p.text;
    // One lsf and one delete: a failed step is not tried again, and a failed listing does not skip
    // the removal.
    EXPECT_EQ(fake.Commands(), (std::vector<std::string>{"lsf", "delete"}));
    Expect_Remote_Removed_Last(fake);
    EXPECT_FALSE(Exists(Output_File()));
    EXPECT_FALSE(Exists(Error_File()));
  }
}

TEST(RemoteListing, UnusableTemporaryFolderAnswersOpenFileError) {
  Sandbox sandbox;
  FakeRclone fake(sandbox);
  // A regular file stands where the folder should be, so the listing files cannot be created. lsf
  // is then never started, yet the remote is still deleted.
  Spit(sandbox.Path(kTmpDir), "not a folder");
  Printed p = List("dir", "BackBlaze");
  EXPECT_EQ(p.code(), 5052) << p.text;
  EXPECT_EQ(p.msg(), "Open file error.");
  EXPECT_EQ(fake.Commands(), (std::vector<std::string>{"delete"}));
}

TEST(RemoteListing, LinkPlantedAtTheListingFileNameIsNotFollowed) {
  Sandbox sandbox;
  FakeRclone fake(sandbox);
  fake.Set("lsf", 0, "out", "bucket/\n");
  const std::string victim = sandbox.Path("/victim");
  Spit(victim, "keep me\n");
  Spit(Error_File(), "stale error file of an earlier process\n");
  ASSERT_EQ(symlink(victim.c_str(), Output_File().c_str()), 0);
  Printed p = List(nullptr, "BackBlaze");
  EXPECT_TRUE(p.success()) << p.text;
  // Had the output file been opened through the link, the listing would have overwritten this
  // text.
  EXPECT_EQ(Slurp(victim), "keep me\n");
  EXPECT_FALSE(Exists(Output_File()));
  EXPECT_FALSE(Exists(Error_File()));
}

TEST(RemoteListing, FirstLayerKeepsTheDirectSubFolders) {
  Sandbox sandbox;
  FakeRclone fake(sandbox);
  // Slashes are counted per line: "x/" and "z/" have one and stay, "x/y/" has two and is dropped.
  fake.Set("lsf", 1, "out", "x/\nx/y/\nz/\n");
  // The folder tree command is used here even for Alibaba, without the path style option.
  Printed p = List("top", "Alibaba", true);
  EXPECT_TRUE(p.success()) << p.text;
  EXPECT_EQ(p.paths(), (std::vector<std::string>{"x/", "z/"}));
  EXPECT_EQ(fake.Calls()[0], (std::vector<std::string>{"lsf", "-R", "--dirs-only",
                                                       "TMP_TASK_77:top", Config_Option()}));
  Expect_Remote_Removed_Last(fake);

  // Without a folder the root is listed with the plain command and nothing is dropped.
  fake.Set("lsf", 2, "out", "x/\nx/y/\n");
  p = List(nullptr, "Alibaba", true);
  EXPECT_EQ(p.paths(), (std::vector<std::string>{"x/", "x/y/"}));
  EXPECT_EQ(fake.Calls()[2],
            (std::vector<std::string>{"lsf", "-q", "TMP_TASK_77:/", Config_Option()}));
}
