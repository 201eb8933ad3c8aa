#include "remote/rclone_remote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/conf_section.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "testsupport/sandbox.h"

namespace {

using Args = std::vector<std::string>;

// Values that the shell would otherwise expand, split or run, and one that
// rclone would otherwise take for an option.
const char kNastyAccess[] = "-ak \"q\" $HOME `id` \\n; | & end";
// Holds no backquote and no double quote, so the expected sections carry it bare, with its single
// quotes and final backslash.
const char kNastySecret[] = "--config=/tmp/evil $(touch pwned) 'x' \\";
const char kNastyEndpoint[] = "host name;rm -rf / |cat &$PATH";

// A stand-in rclone that appends the arguments of every call to a file:
// each argument NUL-ended, each call ended by \001.  It fails when the file
// "fail" exists in the sandbox.
std::string Recording_Rclone(const Sandbox& sandbox) {
  // The call is recorded before the check for "fail", so a call that exits with 3 is on record
  // too.
  return "#!/bin/sh\n"
         "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\001'; } >> '" +
         sandbox.Path("/calls") +
         "'\n"
         "if [ -e '" +
         sandbox.Path("/fail") +
         "' ]; then exit 3; fi\n"
         "exit 0\n";
}

std::vector<Args> Recorded_Calls(const Sandbox& sandbox) {
  std::vector<Args> calls;
  Args current;
  std::string arg;
  for (char c : Slurp(sandbox.Path("/calls"))) {
    if (c == '\0') {
      current.push_back(arg);
      arg.clear();
    } else if (c == '\001') {
      calls.push_back(current);
      current.clear();
    } else {
      arg += c;
    }
  }
  return calls;
}

// The whole rclone.conf of the sandbox ("" when missing).
std::string Conf_Text() { return Slurp(Rooted(kRcloneConfPath)); }

// Builds an account whose keys are hostile text unless the caller passes others. A type outside
// the endpoint table, such as BackBlaze, keeps an empty endpoint.
RemoteAccount Account(const char* type, const std::string& access = kNastyAccess,
                      const std::string& secret = kNastySecret) {
  RemoteAccount account;
  account.cloud_server_type = type;
  account.access_key = access;
  account.secret_key = secret;
  // Each service's endpoint starts with its own word, so that a section
  // written with the endpoint of another service would show.
  const std::pair<const char*, const char*> endpoints[] = {
      {"Alibaba", "oss."},
      {"JDcloud", "jd."},
      {"Baidu_Cloud", "bd."},
      {"IBM_Cloud", "ibm."},
      {"Rackspace_Cloud_Files", "https://auth/"},
      {"S3_Compatible", "http://s3c."}};
  for (const auto& [service, start] : endpoints) {
    if (account.cloud_server_type == service)
      account.endpoint = start + std::string(kNastyEndpoint);
  }
  // Set whatever the type is. For Alibaba it selects the provider; for S3_Compatible the expected
  // region is us-east-1 although this field is filled, because that region comes from the
  // settings.
  account.region = "Alibaba_Cloud_OSS";
  return account;
}

// Defines the rows one after another in the same file and compares the whole file after each, so a
// change to an earlier section shows as well as a wrong new one.
TEST(RemoteCreate, EveryCloudTypeWritesItsSectionLiterallyAndRunsNothing) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  // The access key holds a backquote and a double quote: rclone writes it
  // in three double quotes.
  const std::string a = "\"\"\"" + std::string(kNastyAccess) + "\"\"\"", s = kNastySecret,
                    e = kNastyEndpoint;
  struct Row {
    const char* what;
    RemoteAccount account;
    std::string pairs;  // the section's lines after its header
  };
  // Differs from the plain Alibaba account only in its region, which turns the expected provider
  // from "Other" into "Alibaba" while the endpoint stays the same.
  RemoteAccount china = Account("Alibaba");
  china.region = "Alibaba_Cloud_OSS_China";
  // The order of these lines is part of the expectation, since the file is compared byte by byte.
  // Further pairs, such as force_path_style and region, are appended after the endpoint by the
  // caller.
  auto s3 = [&](const std::string& provider, const std::string& endpoint) {
    return "type = s3\nprovider = " + provider + "\naccess_key_id = " + a +
           "\nsecret_access_key = " + s + "\nendpoint = " + endpoint + "\n";
  };
  // Two quoting forms occur in the expected pairs. A value with both a backquote and a double
  // quote stands in three double quotes on each side; one with a backquote alone stands in four,
  // so a`b becomes """"a`b"""".
  std::vector<Row> rows;
  rows.push_back(
      {"BackBlaze", Account("BackBlaze"), "type = b2\naccount = " + a + "\nkey = " + s + "\n"});
  rows.push_back({"MicrosoftAzure", Account("MicrosoftAzure"),
                  "type = azureblob\naccount = " + a + "\nkey = " + s + "\n"});
  rows.push_back({"Alibaba international", Account("Alibaba"), s3("Other", "oss." + e)});
  rows.push_back({"Alibaba mainland", china, s3("Alibaba", "oss." + e)});
  rows.push_back({"JDcloud", Account("JDcloud"), s3("Other", "jd." + e)});
  rows.push_back({"Baidu_Cloud", Account("Baidu_Cloud"), s3("Other", "bd." + e)});
  rows.push_back({"IBM_Cloud", Account("IBM_Cloud"), s3("IBMCOS", "ibm." + e)});
  rows.push_back(
      {"Rackspace_Cloud_Files", Account("Rackspace_Cloud_Files"),
       "type = swift\nuser = " + a + "\nkey = " + s + "\nauth = https://auth/" + e + "\n"});
  // An S3-compatible account without settings takes their fallbacks; one
  // with them names its provider, region and path style.
  rows.push_back(
      {"S3_Compatible, fallbacks", Account("S3_Compatible"),
       s3("Other", "http://s3c." + e) + "force_path_style = true\nregion = us-east-1\n"});
  RemoteAccount minio = Account("S3_Compatible");
  minio.settings = {
      {"s3_provider", "Minio"}, {"s3_region", "eu-west-2"}, {"s3_force_path_style", "false"}};
  rows.push_back(
      {"S3_Compatible, Minio", minio,
       s3("Minio", "http://s3c." + e) + "force_path_style = false\nregion = eu-west-2\n"});
  // rclone quotes a value with a backquote when it writes it.
  rows.push_back({"backquotes", Account("BackBlaze", "a`b", "a`\"b"),
                  "type = b2\naccount = \"\"\"\"a`b\"\"\"\"\nkey = \"\"\"a`\"b\"\"\"\n"});

  // Grows by one section per row: header, pairs and the empty line that ends a section. Equality
  // therefore also shows that new sections go to the end.
  std::string expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string name = "task-" + std::to_string(i);
    ASSERT_EQ(RemoteFailure::kNone, Define_Remote(name, rows[i].account));
    expected += "[" + name + "]\n" + rows[i].pairs + "\n";
    EXPECT_EQ(expected, Conf_Text());
  }
  // Defining a remote again replaces its section, which moves to the end.
  ASSERT_EQ(RemoteFailure::kNone, Define_Remote("task-0", Account("BackBlaze", "again", "k")));
  // Equal first and last positions of the header mean that one section of the name is left. The
  // bytes from there to the end of the file must then number exactly those of the new section, 44,
  // which proves that nothing follows it.
  const std::string text = Conf_Text();
  EXPECT_EQ(text.find("[task-0]"), text.rfind("[task-0]"));
  EXPECT_NE(text.find("[task-0]\ntype = b2\naccount = again\nkey = k\n\n"), std::string::npos);
  EXPECT_EQ(text.size() - text.find("[task-0]"),
            std::string("[task-0]\ntype = b2\naccount = again\nkey = k\n\n").size());
  struct stat st {};
  ASSERT_EQ(0, stat(Rooted(kRcloneConfPath).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_TRUE(Recorded_Calls(sandbox).empty()) << "no process sees the keys";
}

// The refused accounts come first, while there is no configuration file, so that an empty
// Conf_Text afterwards proves that none of them wrote anything.
TEST(RemoteCreate, FailuresAndTheirReports) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  struct Row {
    const char* what;
    RemoteAccount account;
    RemoteFailure failure;
  };
  // The type is known here, but the region matches no Alibaba server, and that too is reported as
  // kCloudType.
  RemoteAccount other_alibaba = Account("Alibaba");
  other_alibaba.region = "Alibaba_Cloud_OSS_Elsewhere";
  RemoteAccount broken_endpoint = Account("JDcloud");
  // Written as it stands, this value would end the endpoint line and open a section "evil" of type
  // local.
  broken_endpoint.endpoint = "jd.example\n[evil]\ntype = local";
  std::vector<Row> rows;
  rows.push_back({"Amazon_S3", Account("Amazon_S3"), RemoteFailure::kCloudType});
  rows.push_back(
      {"Google_Cloud_Storage", Account("Google_Cloud_Storage"), RemoteFailure::kCloudType});
  rows.push_back({"unknown Alibaba server", other_alibaba, RemoteFailure::kCloudType});
  rows.push_back({"empty type", Account(""), RemoteFailure::kCloudType});
  // A line break would add keys or sections to rclone.conf.
  rows.push_back({"access key with a line break", Account("BackBlaze", "a\n[evil]", "s"),
                  RemoteFailure::kEscape});
  rows.push_back({"secret key with a line break", Account("BackBlaze", "a", "s\r\ntype = local"),
                  RemoteFailure::kEscape});
  rows.push_back({"endpoint with a line break", broken_endpoint, RemoteFailure::kEscape});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.failure, Define_Remote("t", row.account));
  }
  // The name is checked like the values: this one would close its own header early and start a
  // second one.
  EXPECT_EQ(RemoteFailure::kEscape, Define_Remote("t]\n[x", Account("BackBlaze")));
  EXPECT_EQ("", Conf_Text()) << "nothing is written for these";

  // A configuration file that cannot be replaced.
  std::filesystem::create_directories(Rooted(kRcloneConfPath) + "/in-the-way");
  // A directory that is not empty stands at the configuration path, so no file can take its place.
  // The account and the lock are in order, which leaves kConfigAdd as the failure.
  EXPECT_EQ(RemoteFailure::kConfigAdd, Define_Remote("t", Account("BackBlaze")));
  // Clears the path, so that the lock case below starts with nothing there.
  std::filesystem::remove_all(Rooted(kRcloneConfPath));

  // The lock is held through this descriptor while Define_Remote tries to take it again within the
  // same process. The account is a good one, so the held lock is the sole reason to refuse; the
  // limit of 100 ms keeps the wait short.
  int fd = -1;
  Ensure_Parent_Dir(Rooted(kLockRcloneConf));
  ASSERT_EQ(0, Acquire_Lock_File(Rooted(kLockRcloneConf).c_str(), 1000, &fd));
  EXPECT_EQ(RemoteFailure::kLock, Define_Remote("t", Account("BackBlaze"), 100));
  EXPECT_FALSE(Probe_File(Rooted(kRcloneConfPath).c_str()))
      << "nothing is written without the lock";
  Release_Lock_File(&fd);
  EXPECT_TRUE(Recorded_Calls(sandbox).empty());

  struct Report {
    RemoteFailure failure;
    int code;
    const char* message;
    bool row;
  };
  // The two entries without an event row are the lock failure and kNone. Code 5302 is shared by
  // several failures, and so is 5052, so the message is what tells those apart.
  const Report reports[] = {
      {RemoteFailure::kAccessKey, 5302, "access_key", true},
      {RemoteFailure::kSecretKey, 5302, "secret_key", true},
      {RemoteFailure::kEscape, 5052, "Can't get the escaped string for verify code.", true},
      {RemoteFailure::kCloudType, 5302, "cloud_server_type", true},
      {RemoteFailure::kLock, 5052, "Lock rclone.conf file error.", false},
      {RemoteFailure::kConfigAdd, 5401, "Rclone config add error.", true},
      {RemoteFailure::kNone, 0, "", false},
  };
  for (const Report& report : reports) {
    RemoteFailureReport got = Describe_Remote_Failure(report.failure);
    EXPECT_EQ(report.code, got.error_code) << report.message;
    EXPECT_STREQ(report.message, got.error_msg);
    EXPECT_EQ(report.row, got.writes_fail_row) << report.message;
  }
}

// Covers the path from a backup view to the file: the sealed keys are opened, the endpoint is read
// from the view, and the section is named after the task id.
TEST(RemoteCreate, TaskRemoteFromSealedViewKeys) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  std::string key, sealed_access, sealed_secret;
  ASSERT_EQ(0, Get_Sealing_Key(&key));
  ASSERT_EQ(0, Seal_Text("AKID", &sealed_access, key));
  // Has a double quote but no backquote, so the expected section shows it without quotes around
  // it.
  ASSERT_EQ(0, Seal_Text("se\"cr$et", &sealed_secret, key));
  std::string sealed_two_lines;
  // Sealing accepts the line break; it comes to light only when the key has been opened, and gives
  // kEscape rather than kAccessKey.
  ASSERT_EQ(0, Seal_Text("AK\nID", &sealed_two_lines, key));

  // An empty argument leaves the key out of the view altogether, which is how the rows below
  // express a missing key.
  auto view = [&](const std::string& access, const std::string& secret) {
    ScopedJson v(Json_New_Object());
    Json_Add_String(v.get(), "cloud_server_type", "IBM_Cloud");
    Json_Add_String(v.get(), "IBM_cloud_server", "s3.eu.cloud-object-storage.appdomain.cloud");
    if (!access.empty()) Json_Add_String(v.get(), "access_key", access.c_str());
    if (!secret.empty()) Json_Add_String(v.get(), "secret_key", secret.c_str());
    return v;
  };
  ScopedJson good = view(sealed_access, sealed_secret);
  ASSERT_EQ(RemoteFailure::kNone,
            Define_Task_Remote("0f8fad5b-d9cb-469f-a165-70867728950e", good.get()));
  EXPECT_EQ(
      "[0f8fad5b-d9cb-469f-a165-70867728950e]\ntype = s3\nprovider = IBMCOS\naccess_key_id = AKID\n"
      "secret_access_key = se\"cr$et\nendpoint = s3.eu.cloud-object-storage.appdomain.cloud\n\n",
      Conf_Text());

  struct Row {
    const char* what;
    std::string access, secret;
    RemoteFailure failure;
  };
  // The changed secret key keeps its length and differs only in its last two characters, so
  // opening it has to notice altered text. In the last row a secret key opened too early would
  // give kSecretKey instead of kEscape.
  const Row rows[] = {
      {"no access key", "", sealed_secret, RemoteFailure::kAccessKey},
      {"access key not sealed", "AKID", sealed_secret, RemoteFailure::kAccessKey},
      {"no secret key", sealed_access, "", RemoteFailure::kSecretKey},
      {"secret key changed", sealed_access,
       sealed_secret.substr(0, sealed_secret.size() - 2) + "AA", RemoteFailure::kSecretKey},
      // The access key is checked before the secret key is opened.
      {"access key with a line break", sealed_two_lines, "not sealed", RemoteFailure::kEscape},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedJson v = view(row.access, row.secret);
    EXPECT_EQ(row.failure, Define_Task_Remote("t", v.get()));
  }
  // The good section written earlier is still in the file, so the search is for the header of the
  // failed remote instead of for an empty file.
  EXPECT_EQ(std::string::npos, Conf_Text().find("[t]"));
  EXPECT_TRUE(Recorded_Calls(sandbox).empty());
}

// Works on plain strings without a sandbox, as the function touches no file.
TEST(RemoteSectionText, RemovalKeepsEveryOtherByte) {
  struct Row {
    const char* what;
    const char* text;
    const char* name;
    const char* expected;
  };
  // A section runs from its header line to the next header, so the empty line after it goes too:
  // taking "b" out of a, b, c leaves a and c with one empty line each. Text before the first
  // header belongs to no section and stays. A header counts only when it stands alone on its line,
  // blanks around it aside, and each section of the name goes.
  const Row rows[] = {
      {"middle section", "[a]\nk = 1\n\n[b]\nk = 2\n\n[c]\nk = 3\n\n", "b",
       "[a]\nk = 1\n\n[c]\nk = 3\n\n"},
      {"last section without an empty line", "[a]\nk = 1\n\n[b]\nk = 2", "b", "[a]\nk = 1\n\n"},
      {"first section, comment kept", "# mine\n[b]\nk = [x]\n[a]\nk = 1\n", "b",
       "# mine\n[a]\nk = 1\n"},
      {"no such section", "[a]\nk = 1\n", "b", "[a]\nk = 1\n"},
      {"a value that looks like a header is no header", "[a]\nk = [b]\n[b]\nk = 2\n", "b",
       "[a]\nk = [b]\n"},
      {"twice", "[b]\nk = 1\n[a]\n[b]\nk = 2\n", "b", "[a]\n"},
      {"blank-padded header", "  [b]  \nk = 1\n[a]\n", "b", "[a]\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, Without_Remote_Section(row.text, row.name)) << row.what;
  }
}

// Follows one file through several writers: first the clean-up of a dead request's remote, then a
// removal that is refused for want of the lock, then the same removal with the lock free.
TEST(RemoteDelete, RemovesOnlyItsSectionUnderTheLockAndRunsNothing) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  // A browse request killed while its temporary remote was defined (its
  // process is gone), and one still asking the cloud (this process).
  const pid_t dead = fork();
  // Leaves at once with _exit, so that the child runs none of the test program's exit handlers and
  // flushes none of its copied output.
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  // Reaping the child is needed, as a process that has ended but was not waited for still occupies
  // its process id and could pass for a living one.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string live = "[TMP_TASK_" + std::to_string(getpid()) + "]\ntype = b2\n\n";
  // The dead request's section stands before the live one, so its removal moves the live section
  // to the start of the file.
  Spit(Rooted(kRcloneConfPath), "[TMP_TASK_" + std::to_string(dead) +
                                    "]\ntype = b2\naccount = a\nkey = LEFT-BEHIND\n\n" + live);
  ASSERT_EQ(RemoteFailure::kNone, Define_Remote("keep", Account("BackBlaze", "k1", "s1")));
  EXPECT_EQ(std::string::npos, Conf_Text().find("LEFT-BEHIND")) << "the next writer removes it";
  // Position 0 shows both that the live section is unchanged and that nothing of the dead one is
  // left in front of it.
  EXPECT_EQ(0u, Conf_Text().find(live)) << "a live request keeps its remote";
  // Cuts the live section off the front, so that the comparisons below can name the whole file.
  Spit(Rooted(kRcloneConfPath), Conf_Text().substr(live.size()));
  ASSERT_EQ(RemoteFailure::kNone, Define_Remote("go", Account("BackBlaze", "k2", "s2")));
  int fd = -1;
  ASSERT_EQ(0, Acquire_Lock_File(Rooted(kLockRcloneConf).c_str(), 1000, &fd));
  // Remove_Remote returns nothing, so the section still in the file is the evidence that the
  // removal was given up.
  Remove_Remote("go", 100);
  EXPECT_NE(std::string::npos, Conf_Text().find("[go]")) << "nothing is removed without the lock";
  Release_Lock_File(&fd);
  Remove_Remote("go");
  EXPECT_EQ("[keep]\ntype = b2\naccount = k1\nkey = s1\n\n", Conf_Text());
  // Removing an unknown name must leave the file as it was, byte for byte.
  Remove_Remote("never-defined");
  EXPECT_EQ("[keep]\ntype = b2\naccount = k1\nkey = s1\n\n", Conf_Text());
  EXPECT_TRUE(Recorded_Calls(sandbox).empty());
}

// The blank and the "$x" must reach rclone unsplit and unexpanded although the command goes
// through the shell. The "--" ends the options, so a name that starts with a dash could not be
// taken for one.
TEST(RemoteDelete, RunsRcloneWithTheNameAsOneWord) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  EXPECT_EQ(0, Run_Remote_Delete_Locked("TMP_TASK_13 $x"));
  std::vector<Args> calls = Recorded_Calls(sandbox);
  ASSERT_EQ(1u, calls.size());
  const std::string config = "--config=" + Rooted(kRcloneConfPath);
  EXPECT_EQ((Args{"config", "delete", config, "--", "TMP_TASK_13 $x"}), calls[0]);
}

TEST(RemoteDelete, WhatRclonePrintsStaysOutOfStandardOutput) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone("#!/bin/sh\necho noise from rclone\n");
  // The capture redirects the file descriptor of standard output itself, so it also catches what a
  // child process prints.
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Run_Remote_Delete_Locked("TMP_TASK_15"));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// The real rclone 1.60 reads every section written here exactly as it reads
// the section its own "config create" writes for the same values.
TEST(RemoteWithRealRclone, SectionsReadBackAsConfigCreateWritesThem) {
  const char* candidates[] = {"/usr/bin/rclone", "/usr/local/bin/rclone"};
  std::string real;
  for (const char* path : candidates) {
    // The loop goes on after a hit, so with both installed the one in /usr/local/bin is used.
    if (access(path, X_OK) == 0) real = path;
  }
  if (real.empty()) GTEST_SKIP() << "rclone is not installed";
  Sandbox sandbox;
  RemoteAccount china = Account("Alibaba", "AK", "SK");
  china.region = "Alibaba_Cloud_OSS_China";
  struct Row {
    const char* what;
    RemoteAccount account;
    std::vector<std::string> create;  // the backend words of "config create"
  };
  // The access key begins with a dash and holds characters that have a meaning in a configuration
  // file, such as "=", "#", ";" and "[". The secret key adds a backslash and shell syntax.
  const std::string a = "-AK\"$x =#;[", s = "sec\"ret\\ $(id) ;|& abc+/def==";
  const std::string e = "s3.bj.bcebos.com; echo hi";
  std::vector<Row> rows;
  RemoteAccount jd = Account("JDcloud", a, s);
  jd.endpoint = e;
  rows.push_back(
      {"s3, other",
       jd,
       {"s3", "provider", "Other", "access_key_id", a, "secret_access_key", s, "endpoint", e}});
  rows.push_back({"s3, Alibaba",
                  china,
                  {"s3", "provider", "Alibaba", "access_key_id", "AK", "secret_access_key", "SK",
                   "endpoint", "oss." + std::string(kNastyEndpoint)}});
  rows.push_back({"b2", Account("BackBlaze", a, s), {"b2", "account", a, "key", s}});
  rows.push_back({"azureblob",
                  Account("MicrosoftAzure", "acct", "abc+/def=="),
                  {"azureblob", "account", "acct", "key", "abc+/def=="}});
  RemoteAccount swift = Account("Rackspace_Cloud_Files", "user", "k`ey");
  swift.endpoint = "https://auth.example/v2.0";
  rows.push_back({"swift, backquote",
                  swift,
                  {"swift", "user", "user", "key", "k`ey", "auth", "https://auth.example/v2.0"}});
  RemoteAccount minio = Account("S3_Compatible", "A", "S");
  minio.endpoint = "http://127.0.0.1:9000";
  minio.settings = {
      {"s3_provider", "Minio"}, {"s3_region", "eu-west-2"}, {"s3_force_path_style", "true"}};
  rows.push_back(
      {"s3, Minio with region and path style",
       minio,
       {"s3", "provider", "Minio", "access_key_id", "A", "secret_access_key", "S", "endpoint",
        "http://127.0.0.1:9000", "region", "eu-west-2", "force_path_style", "true"}});
  RemoteAccount empty_endpoint = Account("IBM_Cloud", "A", "S");
  // Account gives IBM_Cloud an endpoint starting with "ibm.", so it is cleared here. The matching
  // "config create" call passes an empty endpoint as well, to compare how both writers treat an
  // empty value.
  empty_endpoint.endpoint = "";
  rows.push_back({"s3, empty endpoint",
                  empty_endpoint,
                  {"s3", "provider", "IBMCOS", "access_key_id", "A", "secret_access_key", "S",
                   "endpoint", ""}});

  // rclone writes its own sections here, apart from the file under test. Both files gain the same
  // remote in each round, so each comparison covers the remotes of the earlier rounds too.
  const std::string theirs = sandbox.Path("/theirs.conf");
  // Has rclone read a file and print its remotes as JSON, which compares the values after rclone
  // has undone any quoting.
  auto dump = [&](const std::string& conf) {
    ProgramResult r = Run_Program({real, "config", "dump", "--config=" + conf}, {}, "", 30);
    EXPECT_EQ(0, r.exit_status) << r.err;
    return r.out;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string name = "remote-" + std::to_string(i);
    ASSERT_EQ(RemoteFailure::kNone, Define_Remote(name, rows[i].account));
    // The "--" is needed because some values, such as the access key "-AK...", begin with a dash
    // and would otherwise be read as options.
    std::vector<std::string> argv = {real, "config", "create", "--config=" + theirs, "--", name};
    argv.insert(argv.end(), rows[i].create.begin(), rows[i].create.end());
    ProgramResult created = Run_Program(argv, {}, "", 30);
    ASSERT_EQ(0, created.exit_status) << created.err;
    EXPECT_EQ(dump(theirs), dump(Rooted(kRcloneConfPath)));
  }
  // (rclone itself writes the pairs of some sections in a random order, so
  // the files are compared as rclone reads them.)
  struct stat st {};
  ASSERT_EQ(0, stat(Rooted(kRcloneConfPath).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// Unlike Define_Remote, this writer keeps nothing of the file: the "old" section put there first
// must be gone, and no empty line ends the new one. The client id and secret come from the
// settings, the project number and token from the arguments.
TEST(GoogleCloudStorageRemote, ReplacesTheWholeFile) {
  Sandbox sandbox;
  ASSERT_EQ(0, Put_Setting("gcs_client_id", "client-1.apps"));
  ASSERT_EQ(0, Put_Setting("gcs_client_secret", "abcdefghijklmnopqrstuvwx"));
  const std::string path = sandbox.Path("/gcs.conf");
  Spit(path, "[old]\ntype = b2\n");
  ASSERT_EQ(0, Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), "task-g", "proj-42",
                                                           "{\"access_token\":\"x\"}"));
  EXPECT_EQ(
      "[task-g]\n"
      "type = google cloud storage\n"
      "project_number = proj-42\n"
      "client_id = client-1.apps\n"
      "client_secret = abcdefghijklmnopqrstuvwx\n"
      "token = {\"access_token\":\"x\"}\n",
      Slurp(path));
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // The directory does not exist, so the file cannot be opened, which has the fixed result -1.
  EXPECT_EQ(-1, Create_Rclone_Task_For_Google_Cloud_Storage(sandbox.Path("/no/such/dir/x").c_str(),
                                                            "t", "p", "tok"));
  // A line break in the token is refused while the section is built or written. Only the sign is
  // checked, because the result is passed on from that step.
  EXPECT_LT(Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), "t", "p", "tok\n[evil]"), 0);
  EXPECT_EQ(-1, Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), nullptr, "p", "tok"));
}

}  // namespace
