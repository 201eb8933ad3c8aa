#include "engine/rclone_remote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/conf_section.h"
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
// Run by a shell, the substitution would create a file named pwned, which the first test looks for
// afterwards. The value ends in one backslash, which would swallow a closing double quote put
// after it.
const char kNastySecret[] = "--config=/tmp/evil $(touch pwned) 'x' \\";
// Holds a separator, a pipe, an ampersand and a variable, but no line break. None of the three
// values may contain a real one, because Define_Remote answers kEscape for those; the `\\n` in
// kNastyAccess is a backslash followed by the letter n.
const char kNastyEndpoint[] = "host name;rm -rf / |cat &$PATH";

// A stand-in rclone that appends the arguments of every call to a file:
// each argument NUL-ended, each call ended by \001.  It fails when the file
// "fail" exists in the sandbox.
std::string Recording_Rclone(const Sandbox& sandbox) {
  // The call is recorded before the script looks for the fail file, so a failing call is counted
  // too. The sandbox path stands inside single quotes in the script and so must not contain one
  // itself.
  return "#!/bin/sh\n"
         "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\001'; } >> '" +
         sandbox.Path("/calls") + "'\n"
         "if [ -e '" + sandbox.Path("/fail") + "' ]; then exit 3; fi\n"
         "exit 0\n";
}

// Rebuilds the calls by walking the bytes: NUL closes an argument, \001 closes a call, and other
// bytes extend the current argument. The bytes a, NUL, NUL, \001 give one call with the arguments
// "a" and "", so empty arguments survive. A tail without its end mark is dropped. An argument that
// itself held \001 would be split, so test values must avoid that byte.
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

// The start that the expected create calls share. The `--` ends option parsing, so a name or key
// that begins with a dash, as kNastyAccess and kNastySecret do, stays a plain value.
Args Create_Prefix(const std::string& name) {
  return {"config", "create", "--config=" + Rooted(kRcloneConfPath), "--", name};
}

// Fills in the endpoint fields of the other providers as well, with a different prefix for each
// one. If Define_Remote picked the wrong field for a type, the recorded argument would differ, for
// instance "jd." in place of "bd.".
RemoteAccount Account(const char* type, const std::string& access = kNastyAccess,
                      const std::string& secret = kNastySecret) {
  RemoteAccount account;
  account.cloud_server_type = type;
  account.access_key = access;
  account.secret_key = secret;
  account.alibaba_server = "Alibaba_Cloud_OSS";
  account.alibaba_server_address = std::string("oss.") + kNastyEndpoint;
  account.jdcloud_server = std::string("jd.") + kNastyEndpoint;
  account.baidu_cloud_server = std::string("bd.") + kNastyEndpoint;
  account.ibm_cloud_server = std::string("ibm.") + kNastyEndpoint;
  account.rackspace_cloud_files_server = std::string("https://auth/") + kNastyEndpoint;
  return account;
}

TEST(RemoteCreate, EveryCloudTypeReachesRcloneLiterally) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  const std::string a = kNastyAccess, s = kNastySecret, e = kNastyEndpoint;
  struct Row {
    const char* what;
    RemoteAccount account;
    Args backend;
  };
  // Differs from the international account only in alibaba_server, which must change the provider
  // argument from Other to Alibaba while the endpoint stays the same.
  RemoteAccount china = Account("Alibaba");
  china.alibaba_server = "Alibaba_Cloud_OSS_China";
  std::vector<Row> rows;
  rows.push_back({"BackBlaze", Account("BackBlaze"), {"b2", "account", a, "key", s}});
  rows.push_back({"MicrosoftAzure", Account("MicrosoftAzure"), {"azureblob", "account", a, "key", s}});
  rows.push_back({"Alibaba international", Account("Alibaba"),
                  {"s3", "provider", "Other", "access_key_id", a, "secret_access_key", s, "endpoint", "oss." + e}});
  rows.push_back({"Alibaba mainland", china,
                  {"s3", "provider", "Alibaba", "access_key_id", a, "secret_access_key", s, "endpoint", "oss." + e}});
  rows.push_back({"JDcloud", Account("JDcloud"),
                  {"s3", "provider", "Other", "access_key_id", a, "secret_access_key", s, "endpoint", "jd." + e}});
  rows.push_back({"Baidu_Cloud", Account("Baidu_Cloud"),
                  {"s3", "provider", "Other", "access_key_id", a, "secret_access_key", s, "endpoint", "bd." + e}});
  rows.push_back({"IBM_Cloud", Account("IBM_Cloud"),
                  {"s3", "provider", "IBMCOS", "access_key_id", a, "secret_access_key", s, "endpoint", "ibm." + e}});
  rows.push_back({"Rackspace_Cloud_Files", Account("Rackspace_Cloud_Files"),
                  {"swift", "user", a, "key", s, "auth", "https://auth/" + e}});
  // Keys without any of the four escaped characters are used unchanged.
  rows.push_back({"plain keys", Account("BackBlaze", "plainKEY123", "sec ret"),
                  {"b2", "account", "plainKEY123", "key", "sec ret"}});

  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string name = "task-" + std::to_string(i);
    ASSERT_EQ(RemoteFailure::kNone, Define_Remote(name, rows[i].account));
    std::vector<Args> calls = Recorded_Calls(sandbox);
    // The calls file still holds the calls of the earlier rows, so row i must bring the total to i
    // + 1: exactly one new call per remote. The assertion also keeps calls.back() from being used
    // on an empty list.
    ASSERT_EQ(i + 1, calls.size());
    Args expected = Create_Prefix(name);
    expected.insert(expected.end(), rows[i].backend.begin(), rows[i].backend.end());
    EXPECT_EQ(expected, calls.back());
  }
  // A shell that expanded the secret would run touch in its own working directory, so both the
  // sandbox root and the directory of the test process are searched.
  EXPECT_FALSE(std::filesystem::exists(sandbox.Path("/pwned")));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RemoteCreate, FailuresAndTheirReports) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  struct Row {
    const char* what;
    RemoteAccount account;
    RemoteFailure failure;
  };
  // The type is known here but the server name matches neither Alibaba variant, which has to fail
  // like an unknown type instead of falling back to one of them.
  RemoteAccount other_alibaba = Account("Alibaba");
  other_alibaba.alibaba_server = "Alibaba_Cloud_OSS_Elsewhere";
  RemoteAccount broken_endpoint = Account("JDcloud");
  broken_endpoint.jdcloud_server = "jd.example\n[evil]\ntype = local";
  std::vector<Row> rows;
  rows.push_back({"Amazon_S3", Account("Amazon_S3"), RemoteFailure::kCloudType});
  rows.push_back({"Google_Cloud_Storage", Account("Google_Cloud_Storage"), RemoteFailure::kCloudType});
  rows.push_back({"unknown Alibaba server", other_alibaba, RemoteFailure::kCloudType});
  rows.push_back({"empty type", Account(""), RemoteFailure::kCloudType});
  // A line break would add keys or sections to rclone.conf.
  rows.push_back({"access key with a line break", Account("BackBlaze", "a\n[evil]", "s"), RemoteFailure::kEscape});
  rows.push_back({"secret key with a line break", Account("BackBlaze", "a", "s\r\ntype = local"),
                  RemoteFailure::kEscape});
  rows.push_back({"endpoint with a line break", broken_endpoint, RemoteFailure::kEscape});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.failure, Define_Remote("t", row.account));
  }
  EXPECT_TRUE(Recorded_Calls(sandbox).empty()) << "rclone must not run for these";

  Spit(sandbox.Path("/fail"), "");
  EXPECT_EQ(RemoteFailure::kConfigAdd, Define_Remote("t", Account("BackBlaze")));
  EXPECT_EQ(1u, Recorded_Calls(sandbox).size());
  unlink(sandbox.Path("/fail").c_str());

  int fd = -1;
  Ensure_Parent_Dir(Rooted(kLockRcloneConf));
  // The test holds the lock itself while the same process calls Define_Remote and Remove_Remote,
  // so the lock has to conflict between two holders within one process. Both calls get a wait
  // limit of 100 in place of the default.
  ASSERT_EQ(0, Acquire_Lock_File(Rooted(kLockRcloneConf).c_str(), 1000, &fd));
  EXPECT_EQ(RemoteFailure::kLock, Define_Remote("t", Account("BackBlaze"), 100));
  Remove_Remote("t", 100);
  EXPECT_EQ(1u, Recorded_Calls(sandbox).size()) << "nothing runs without the lock";
  Release_Lock_File(&fd);

  struct Report {
    RemoteFailure failure;
    int code;
    const char* message;
    bool row;
  };
  // Only the lock failure and kNone write no failure row. Three failures share code 5302, so the
  // message alone tells them apart.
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

TEST(RemoteCreate, TaskRemoteFromSealedViewKeys) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  std::string key, sealed_access, sealed_secret;
  ASSERT_EQ(0, Get_Sealing_Key(&key));
  ASSERT_EQ(0, Seal_Text("AKID", &sealed_access, key));
  ASSERT_EQ(0, Seal_Text("se\"cr$et", &sealed_secret, key));
  // Sealing succeeds for text with a line break, so this key opens correctly later and is refused
  // only when it is escaped.
  std::string sealed_two_lines;
  ASSERT_EQ(0, Seal_Text("AK\nID", &sealed_two_lines, key));

  // Builds the task view that Define_Task_Remote reads. An empty string leaves the member out
  // altogether, so the rows below test a missing key and not an empty one.
  auto view = [&](const std::string& access, const std::string& secret) {
    ScopedJson v(Json_New_Object());
    Json_Add_String(v.get(), "cloud_server_type", "IBM_Cloud");
    Json_Add_String(v.get(), "IBM_cloud_server", "s3.eu.cloud-object-storage.appdomain.cloud");
    if (!access.empty()) Json_Add_String(v.get(), "access_key", access.c_str());
    if (!secret.empty()) Json_Add_String(v.get(), "secret_key", secret.c_str());
    return v;
  };
  ScopedJson good = view(sealed_access, sealed_secret);
  ASSERT_EQ(RemoteFailure::kNone, Define_Task_Remote("0f8fad5b-d9cb-469f-a165-70867728950e", good.get()));
  Args expected = Create_Prefix("0f8fad5b-d9cb-469f-a165-70867728950e");
  expected.insert(expected.end(), {"s3", "provider", "IBMCOS", "access_key_id", "AKID", "secret_access_key",
                                   "se\"cr$et", "endpoint", "s3.eu.cloud-object-storage.appdomain.cloud"});
  ASSERT_EQ(1u, Recorded_Calls(sandbox).size());
  EXPECT_EQ(expected, Recorded_Calls(sandbox)[0]);

  struct Row {
    const char* what;
    std::string access, secret;
    RemoteFailure failure;
  };
  // The changed secret keeps its length and has only its last two characters replaced, so the
  // damage must be noticed when the text is opened.
  const Row rows[] = {
      {"no access key", "", sealed_secret, RemoteFailure::kAccessKey},
      {"access key not sealed", "AKID", sealed_secret, RemoteFailure::kAccessKey},
      {"no secret key", sealed_access, "", RemoteFailure::kSecretKey},
      {"secret key changed", sealed_access, sealed_secret.substr(0, sealed_secret.size() - 2) + "AA",
       RemoteFailure::kSecretKey},
      // The access key is escaped before the secret key is opened.
      {"access key with a line break", sealed_two_lines, "not sealed", RemoteFailure::kEscape},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedJson v = view(row.access, row.secret);
    EXPECT_EQ(row.failure, Define_Task_Remote("t", v.get()));
  }
  EXPECT_EQ(1u, Recorded_Calls(sandbox).size());
}

TEST(RemoteDelete, RunsUnderTheLockWithTheNameAsOneWord) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone(Recording_Rclone(sandbox));
  Remove_Remote("TMP_TASK_12 $x");
  EXPECT_EQ(0, Run_Remote_Delete_Locked("TMP_TASK_13"));
  std::vector<Args> calls = Recorded_Calls(sandbox);
  ASSERT_EQ(2u, calls.size());
  const std::string config = "--config=" + Rooted(kRcloneConfPath);
  EXPECT_EQ((Args{"config", "delete", config, "--", "TMP_TASK_12 $x"}), calls[0]);
  EXPECT_EQ((Args{"config", "delete", config, "--", "TMP_TASK_13"}), calls[1]);
}

TEST(RemoteDelete, WhatRclonePrintsStaysOutOfStandardOutput) {
  Sandbox sandbox;
  sandbox.Install_Fake_Rclone("#!/bin/sh\necho noise from rclone\n");
  // Googletest captures at the file descriptor level, so output of a child process that inherited
  // standard output would be caught as well, not only what this process prints.
  testing::internal::CaptureStdout();
  Remove_Remote("TMP_TASK_14");
  EXPECT_EQ(0, Run_Remote_Delete_Locked("TMP_TASK_15"));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// With the real rclone: the remote lands in rclone.conf with the exact values
// (mode 0600) and is gone after the removal.
TEST(RemoteWithRealRclone, DefineAndRemove) {
  const char* candidates[] = {"/usr/bin/rclone", "/usr/local/bin/rclone"};
  std::string real;
  // A later hit overwrites an earlier one, so /usr/local/bin wins when both exist.
  for (const char* path : candidates) {
    if (access(path, X_OK) == 0) real = path;
  }
  if (real.empty()) GTEST_SKIP() << "rclone is not installed";
  Sandbox sandbox;
  std::filesystem::create_directories(std::filesystem::path(Rooted(kRclonePath)).parent_path());
  std::filesystem::create_symlink(real, Rooted(kRclonePath));

  // (No backquote here: rclone 1.60 itself wraps such a value in quotes when
  // it writes rclone.conf and keeps the quotes when it reads it back.)
  RemoteAccount account = Account("Baidu_Cloud", "-AK\"$x", "sec\"ret\\ $(id) ;|&");
  account.baidu_cloud_server = "s3.bj.bcebos.com; echo hi";
  ASSERT_EQ(RemoteFailure::kNone, Define_Remote("remote-a", account));
  // Base64 keys end in "=", which must not turn into rclone's key=value form.
  ASSERT_EQ(RemoteFailure::kNone, Define_Remote("remote-b", Account("MicrosoftAzure", "acct", "abc+/def==")));
  ConfSection section;
  ASSERT_EQ(0, Load_Conf_Section(Rooted(kRcloneConfPath).c_str(), "remote-a", &section));
  ASSERT_NE(nullptr, section.Find("access_key_id"));
  EXPECT_STREQ("-AK\"$x", section.Find("access_key_id"));
  EXPECT_STREQ("sec\"ret\\ $(id) ;|&", section.Find("secret_access_key"));
  EXPECT_STREQ("s3.bj.bcebos.com; echo hi", section.Find("endpoint"));
  EXPECT_STREQ("Other", section.Find("provider"));
  struct stat st{};
  ASSERT_EQ(0, stat(Rooted(kRcloneConfPath).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  Remove_Remote("remote-a");
  // The file can still be read, since remote-b is in it, so -3 here stands for the absent section.
  // The next load shows that the removal left the other remote alone.
  EXPECT_EQ(-3, Load_Conf_Section(Rooted(kRcloneConfPath).c_str(), "remote-a", &section));
  ASSERT_EQ(0, Load_Conf_Section(Rooted(kRcloneConfPath).c_str(), "remote-b", &section));
  EXPECT_STREQ("abc+/def==", section.Find("key"));
}

TEST(GoogleCloudStorageRemote, ReplacesTheWholeFile) {
  Sandbox sandbox;
  ASSERT_EQ(0, Put_Setting("gcs_client_id", "client-1.apps"));
  ASSERT_EQ(0, Put_Setting("gcs_client_secret", "abcdefghijklmnopqrstuvwx"));
  const std::string path = sandbox.Path("/gcs.conf");
  // The file exists with other content beforehand, so the comparison below fails if the new
  // section is appended or the old one is kept. The mode check then applies to a replaced file,
  // not just to a new one.
  Spit(path, "[old]\ntype = b2\n");
  ASSERT_EQ(0, Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), "task-g", "proj-42",
                                                           "{\"access_token\":\"x\"}"));
  EXPECT_EQ("[task-g]\n"
            "type = google cloud storage\n"
            "project_number = proj-42\n"
            "client_id = client-1.apps\n"
            "client_secret = abcdefghijklmnopqrstuvwx\n"
            "token = {\"access_token\":\"x\"}\n",
            Slurp(path));
  struct stat st{};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  EXPECT_EQ(-1, Create_Rclone_Task_For_Google_Cloud_Storage(sandbox.Path("/no/such/dir/x").c_str(), "t",
                                                            "p", "tok"));
  // A token with a line break could start a section of its own, so a negative result is required;
  // the exact code is left open, unlike the -1 for a missing directory or a null name.
  EXPECT_LT(Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), "t", "p", "tok\n[evil]"), 0);
  EXPECT_EQ(-1, Create_Rclone_Task_For_Google_Cloud_Storage(path.c_str(), nullptr, "p", "tok"));
}

}  // namespace
