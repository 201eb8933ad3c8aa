// The browse requests through sfy-cgi: against a stand-in rclone (checks,
// their order, every step's failure answer, the exact words reaching rclone)
// and against the real rclone with a local S3 server (s3rver).
#include "handlers/browse_requests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/conf_section.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/settings.h"
#include "platform/timing.h"
#include "store/task_store.h"
#include "testsupport/fake_rclone_for_tests.h"
#include "testsupport/sandbox.h"
#include "testsupport/silent_server.h"
#include "testsupport/test_environment.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

// The same id is stored by Store_Task and sent as task_id by the requests. Cases that expect
// "SFY_Get_Task_Info error." send it without having stored a task, so it is a well-formed id that
// is simply unknown there.
constexpr const char kTaskId[] = "0a1b2c3d-0000-4000-8000-00000000abcd";

// Takes the first list by value, so a shared list such as `keys` stays as it was for the next
// case. The second list goes to the end and replaces nothing: a name present in both lists ends up
// in the result twice. Pairs given first stay first, which the tests that read params[0] as the
// act depend on.
Params Plus(Params params, const Params& more) {
  params.insert(params.end(), more.begin(), more.end());
  return params;
}

// The result is empty for an empty array, but also when the body is no JSON or has no "path". A
// test that expects an empty listing therefore has to look at the body as well, as
// ListServerUsesTheStoredAccount does.
std::vector<std::string> Paths_Of(const CgiAnswer& answer) {
  std::vector<std::string> out;
  json_object* array = answer.json ? Json_Get_Member(answer.json.get(), "path") : nullptr;
  for (size_t i = 0; i < Json_Array_Size(array); ++i)
    out.push_back(Json_String_Value(Json_Array_Get(array, i)));
  return out;
}

// Stores a task with the given keys; access_key and secret_key are sealed
// unless their flag is false (then stored as given, which no unseal accepts).
void Store_Task(const Params& pairs, bool seal_access = true, bool seal_secret = true) {
  std::string key;
  // A failed ASSERT leaves just this helper, not the test that called it. The test is marked as
  // failed but goes on without a stored task, so later failures in its output can be mere
  // consequences.
  ASSERT_EQ(Get_Sealing_Key(&key), 0);
  std::vector<std::string> texts;
  texts.reserve(pairs.size() * 2);
  std::vector<T_SFY_TASK_SETTING> changes;
  for (const auto& [name, value] : pairs) {
    std::string stored = value;
    if ((seal_access && name == "access_key") || (seal_secret && name == "secret_key")) {
      ASSERT_EQ(Seal_Text(value, &stored, key), 0);
    }
    texts.push_back(name);
    texts.push_back(stored);
  }
  // The pointers are taken in a second loop, once `texts` has its final size. If the vector moved
  // its strings after a c_str() had been taken, the pointer of a short string would dangle, since
  // its characters lie inside the string object. `texts` must also outlive the SFY_Add_Task call
  // below.
  for (size_t i = 0; i < texts.size(); i += 2)
    changes.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  // The call gets a bare pointer without a count, so this null pair marks the end of the list.
  changes.push_back({nullptr, nullptr});
  ASSERT_EQ(SFY_Add_Task(kTaskId, "browse task", changes.data()), 0);
}

// The remote of the last section of an rclone.conf text as the words
// "config create" would take: its name, its type, then key and value of each
// other pair.  Empty without a section.
Words Section_Words(const std::string& conf_text) {
  // A section "[TMP_TASK_7]" with type = b2, account = AK and key = SK becomes {"TMP_TASK_7",
  // "b2", "account", "AK", "key", "SK"}. The type comes second wherever it stands in the section,
  // while the other pairs keep their order in the file, so the tests that compare these words also
  // fix the order in which the pairs are written.
  std::vector<ConfSection> sections = Parse_Conf_Text(conf_text);
  Words words;
  if (sections.empty()) return words;
  const ConfSection& last = sections.back();
  words.push_back(last.name);
  const char* type = last.Find("type");
  // A section without a type still gets a word here, so that the name stays at index 0 and the
  // first key at index 2.
  words.push_back(type != nullptr ? type : "");
  for (const ConfPair& pair : last.pairs) {
    if (pair.key == "type") continue;
    words.push_back(pair.key);
    words.push_back(pair.value);
  }
  return words;
}

// The remote a request defined, as the n-th call of the stand-in found it.
Words Remote_At_Call(const FakeRclone& fake, int n) { return Section_Words(fake.Conf_At_Call(n)); }

bool Is_Temporary_Remote_Name(const std::string& name) {
  // regex_match has to match the whole name: "TMP_TASK_12" passes, "TMP_TASK_" and "TMP_TASK_12x"
  // do not.
  return std::regex_match(name, std::regex("TMP_TASK_[0-9]+"));
}

// A stored task of the type with plain keys "AK" / "SK" and its service values.
Params Task_Of(const std::string& type, const Params& service = {}) {
  // The keys are plain text here, and Store_Task seals them on the way into the store. A remote
  // that shows "AK" and "SK" again thus proves that the request unsealed them.
  return Plus({{"task_name", "browse task"},
               {"cloud_server_type", type},
               {"access_key", "AK"},
               {"secret_key", "SK"}},
              service);
}

class BrowseFake : public ::testing::Test {
 protected:
  CgiAnswer Ask(const std::string& act, const Params& params, const std::string& preset = "") {
    Params all = Plus({{"act", act}}, params);
    std::map<std::string, std::string> env;
    // The preset reaches the CGI program through its environment, not as a request parameter.
    // Without a preset the variable is not passed at all, rather than passed as an empty text.
    if (!preset.empty()) env["SFY_PRESET_CLOUD_TYPE"] = preset;
    return sandbox_.Cgi("sfy-cgi", all, session_, false, env);
  }

  // The remote name and backend words of the remote the first request
  // defined, as its first rclone call found it in rclone.conf.
  Words Created_Remote() const { return Remote_At_Call(fake_, 1); }

  // Each request that defined a remote removed it with its last call.
  void Expect_Remote_Removed() const {
    // The name is read from rclone.conf as call 1 found it and compared with the last call of the
    // sandbox. This fits while one request has defined a remote. A second request runs in another
    // process and so may have another number in its name; tests with two requests compare the
    // second name themselves.
    Words created = Created_Remote();
    ASSERT_FALSE(created.empty());
    EXPECT_TRUE(std::regex_match(created[0], std::regex("TMP_TASK_[0-9]+"))) << created[0];
    auto calls = fake_.Calls();
    EXPECT_EQ(fake_.Commands().back(), "delete");
    EXPECT_EQ(calls.back().back(), created[0]);
  }

  // The listing files of every request are gone.
  void Expect_No_Listing_Files() const {
    const std::string tmp = sandbox_.Path(kTmpDir);
    // A temporary folder that was not even created counts as clean. Without this return the
    // directory_iterator would throw on the missing path.
    if (!std::filesystem::exists(tmp)) return;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  // This is the last word of the expected lsf and mkdir calls. The delete call ends with the
  // remote name instead, which is why the removal checks can read that name with
  // calls.back().back().
  std::string Config_Option() const { return "--config=" + sandbox_.Path(kRcloneConfPath); }

  Sandbox sandbox_;
  FakeRclone fake_{sandbox_};
  std::string session_ = sandbox_.New_Session();
};

// ---- check_and_list_server ------------------------------------------------

TEST_F(BrowseFake, CheckAndListAnswersTheFirstFailingCheck) {
  const Params keys = {{"access_key", "AK"}, {"secret_key", "SK"}};
  // `msg` is the name of the parameter at fault, except for the line break in a key. The codes are
  // not uniform: a missing type or service value gives 5303 and an unknown Alibaba_server 5302,
  // but a missing key gives 5302 as well. The Alibaba case without keys fixes the order: the
  // missing service value is reported before the missing keys.
  struct Case {
    const char* name;
    const char* preset;
    Params params;
    int code;
    const char* msg;
  } cases[] = {
      {"no type", "", keys, 5303, "cloud_server_type"},
      {"preset JDcloud without server", "JDcloud", keys, 5303, "JDcloud_server"},
      {"type JDcloud without server", "", Plus({{"cloud_server_type", "JDcloud"}}, keys), 5303,
       "JDcloud_server"},
      {"Baidu without server", "", Plus({{"cloud_server_type", "Baidu_Cloud"}}, keys), 5303,
       "Baidu_cloud_server"},
      {"Alibaba without server, keys absent too",
       "",
       {{"cloud_server_type", "Alibaba"}},
       5303,
       "Alibaba_server"},
      {"Alibaba with unknown server", "Alibaba",
       Plus({{"Alibaba_server", "OSS"}, {"Alibaba_server_address", "h"}}, keys), 5302,
       "Alibaba_server"},
      {"Alibaba without address", "",
       Plus({{"cloud_server_type", "Alibaba"}, {"Alibaba_server", "Alibaba_Cloud_OSS"}}, keys),
       5303, "Alibaba_server_address"},
      {"access key absent", "BackBlaze", {{"secret_key", "SK"}}, 5302, "access_key"},
      {"secret key absent", "BackBlaze", {{"access_key", "AK"}}, 5302, "secret_key"},
      {"key with a line break",
       "BackBlaze",
       {{"access_key", "A\nK"}, {"secret_key", "SK"}},
       5052,
       "Can't get the escaped string for verify code."},
      {"type not served", "",
       Plus({{"cloud_server_type", "IBM_Cloud"}, {"IBM_cloud_server", "h"}}, keys), 5302,
       "cloud_server_type"},
      {"legacy type", "", Plus({{"cloud_server_type", "Amazon_S3"}}, keys), 5302,
       "cloud_server_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgiAnswer a = Ask("check_and_list_server", c.params, c.preset);
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
  }
  EXPECT_TRUE(fake_.Calls().empty()) << "no remote may be defined for a refused request";
}

TEST_F(BrowseFake, CheckAndListPassesEveryValueLiterallyAndRemovesTheRemote) {
  // These values hold what a shell or an option parser would act on: quotes, $HOME, backquotes,
  // $(...), separators and a leading dash. If any step passed them through a shell, $HOME would be
  // replaced and `id` would be run, and the comparisons below would fail. The path even holds a
  // line break, which is allowed there, while the same in a key refuses the request.
  const std::string ak = "A\"K$HOME`id`";
  const std::string sk = "-s\\k;|&";
  const std::string endpoint = "http://h:9 $(reboot)";
  const std::string path = "-bucket/$x `y` \"z\" \\w;|&\nnext";
  fake_.Set("lsf", 0, "out", "one/\ntwo.txt\n");
  CgiAnswer a = Ask("check_and_list_server", {{"cloud_server_type", "Alibaba"},
                                              {"Alibaba_server", "Alibaba_Cloud_OSS_China"},
                                              {"Alibaba_server_address", endpoint},
                                              {"access_key", ak},
                                              {"secret_key", sk},
                                              {"path", path}});
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Paths_Of(a), (std::vector<std::string>{"one/", "two.txt"}));
  Words created = Created_Remote();
  // Ten words are the name, the type and four pairs: 2 + 4 * 2. The check has to be an ASSERT
  // because the lines below index the list and step over its first element.
  ASSERT_EQ(created.size(), 10u);
  EXPECT_EQ(Words(created.begin() + 1, created.end()),
            (Words{"s3", "provider", "Alibaba", "access_key_id", "\"\"\"" + ak + "\"\"\"",
                   "secret_access_key", sk, "endpoint", endpoint}))
      << "as rclone writes it, a value with a backquote stands in three double quotes";
  // No rclone call precedes the listing, since the remote is written into rclone.conf without the
  // help of rclone. That is why the remote can be read from the file as call 1 found it.
  EXPECT_EQ(fake_.Commands(), (Words{"lsf", "delete"}));
  // With a path, this Alibaba account is listed without "-q" and with path-style addressing turned
  // off. The whole path stays one word behind the colon, so its leading dash cannot be taken for
  // an option.
  EXPECT_EQ(fake_.Calls()[0], (Words{"lsf", created[0] + ":" + path, "--s3-force-path-style=false",
                                     Config_Option()}));
  Expect_Remote_Removed();
  Expect_No_Listing_Files();
}

// The type decides both the backend and the names of its keys: b2 and azureblob take account and
// key, the S3 kinds take a provider, two keys and an endpoint. Alibaba_Cloud_OSS gives the
// provider "Other", whereas Alibaba_Cloud_OSS_China in the test above gives "Alibaba". The first
// case shows that the preset wins over the type in the request; create_server_dir has it the other
// way round.
TEST_F(BrowseFake, CheckAndListDefinesTheRemoteOfEachType) {
  struct Case {
    const char* preset;
    Params service;
    Words backend;
  } cases[] = {
      {"BackBlaze",
       {{"cloud_server_type", "ignored with a preset"}},
       {"b2", "account", "AK", "key", "SK"}},
      {"MicrosoftAzure", {}, {"azureblob", "account", "AK", "key", "SK"}},
      {"",
       {{"cloud_server_type", "Alibaba"},
        {"Alibaba_server", "Alibaba_Cloud_OSS"},
        {"Alibaba_server_address", "oss"}},
       {"s3", "provider", "Other", "access_key_id", "AK", "secret_access_key", "SK", "endpoint",
        "oss"}},
      {"JDcloud",
       {{"JDcloud_server", "jd"}},
       {"s3", "provider", "Other", "access_key_id", "AK", "secret_access_key", "SK", "endpoint",
        "jd"}},
      {"",
       {{"cloud_server_type", "Baidu_Cloud"}, {"Baidu_cloud_server", "bd"}},
       {"s3", "provider", "Other", "access_key_id", "AK", "secret_access_key", "SK", "endpoint",
        "bd"}},
  };
  // Each request makes two calls, a listing and a removal. For the second case calls_before is 2:
  // its listing is calls[2], counted from zero, and the same call is number 3 for Remote_At_Call,
  // which counts from one.
  int calls_before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backend[0] + " " + c.preset);
    CgiAnswer a = Ask("check_and_list_server",
                      Plus(c.service, {{"access_key", "AK"}, {"secret_key", "SK"}}), c.preset);
    EXPECT_TRUE(a.success()) << a.body;
    auto calls = fake_.Calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(calls_before + 2));
    Words created = Remote_At_Call(fake_, calls_before + 1);
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(Words(created.begin() + 1, created.end()), c.backend);
    // Without a path the root is listed with the plain command, Alibaba too.
    EXPECT_EQ(calls[calls_before], (Words{"lsf", "-q", created[0] + ":/", Config_Option()}));
    EXPECT_EQ(calls[calls_before + 1].back(), created[0]);
    calls_before += 2;
  }
}

// ---- failures of the remote steps (shared by the listing requests) ---------

TEST_F(BrowseFake, ListingStepFailuresAreAnsweredAndTheRemoteIsAlwaysRemoved) {
  // `cmd` names the rclone command to disturb, `which` and `value` say how; "conf" is no rclone
  // command but marks the case handled separately in the loop. `commands` is the complete sequence
  // of calls expected. It ends with "delete" in each row, even where defining the remote has
  // failed, because a failed write is still followed by a removal.
  struct Case {
    const char* name;
    const char* cmd;
    const char* which;
    const char* value;
    int code;
    const char* msg;
    Words commands;
  } cases[] = {
      {"rclone.conf cannot be written",
       "conf",
       "",
       "",
       5052,
       "Rclone config add error.",
       {"delete"}},
      {"listing fails",
       "lsf",
       "exit",
       "3",
       5001,
       "Rclone list directory command error.",
       {"lsf", "delete"}},
      {"listing ended by SIGQUIT",
       "lsf",
       "signal",
       "QUIT",
       5052,
       "System unexpected error.",
       {"lsf", "delete"}},
      {"removal fails",
       "delete",
       "exit",
       "1",
       5052,
       "Rclone config delete error.",
       {"lsf", "delete"}},
      {"removal ended by SIGINT",
       "delete",
       "signal",
       "INT",
       5052,
       "System unexpected error.",
       {"lsf", "delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sandbox for each case keeps the disturbance set for one case out of the next and lets its
    // calls count from 1 again. It hides nothing of the fixture that this test uses.
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    if (std::string(c.cmd) == "conf") {
      // A folder with something in it stands where the file should be, so rclone.conf can be
      // neither opened for writing nor replaced by renaming a new file over it. This also works
      // when the tests run as root, where taking away write permission would not stop the write.
      std::filesystem::create_directories(sandbox.Path(kRcloneConfPath) + "/in-the-way");
    } else {
      fake.Set(c.cmd, 0, c.which, c.value);
    }
    // The listing prints an entry in the failing cases too. The error must therefore come from the
    // exit status or the signal and not from missing output, and in the removal cases it replaces
    // a listing that had succeeded.
    fake.Set("lsf", 0, "out", "bucket/\n");
    std::map<std::string, std::string> env = {{"SFY_PRESET_CLOUD_TYPE", "BackBlaze"}};
    CgiAnswer a = sandbox.Cgi(
        "sfy-cgi", {{"act", "check_and_list_server"}, {"access_key", "AK"}, {"secret_key", "SK"}},
        sandbox.New_Session(), false, env);
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
    EXPECT_EQ(fake.Commands(), c.commands);
    auto calls = fake.Calls();
    EXPECT_TRUE(Is_Temporary_Remote_Name(calls.back().back())) << "the defined remote is removed";
    // A single call means that rclone.conf could not be written, so there is no section to compare
    // the removed name with.
    if (calls.size() > 1) {
      EXPECT_EQ(Remote_At_Call(fake, 1).at(0), calls.back().back());
    }
  }
}

// The configuration lock is held while the remote is written and while it
// is removed, never while the cloud is asked: a run must not wait for a
// cloud that does not answer.
TEST_F(BrowseFake, ConfigurationLockIsFreeWhileTheCloudIsAsked) {
  const std::string lock = sandbox_.Path(kLockRcloneConf);
  const std::string probe = "flock -n '" + lock + "' true && echo free || echo held\n";
  for (const char* cmd : {"lsf", "mkdir", "delete"}) fake_.Set(cmd, 0, "probe", probe);
  CgiAnswer a =
      Ask("check_and_list_server", {{"access_key", "AK"}, {"secret_key", "SK"}}, "BackBlaze");
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_FALSE(Created_Remote().empty()) << "defined before the listing";
  EXPECT_EQ(fake_.Probe_Output("lsf", 1), "free\n");
  EXPECT_EQ(fake_.Probe_Output("delete", 1), "held\n");

  // The first request used up listing 1, so this one makes listings 2 and 3. Listing 2 must not
  // show the folder, or the request would stop with 5044; listing 3 has to show it, or the
  // creation would count as failed.
  fake_.Set("lsf", 3, "out", "new/\n");
  a = Ask("create_server_dir",
          {{"access_key", "AK"}, {"secret_key", "SK"}, {"directory_name", "new"}}, "BackBlaze");
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(fake_.Probe_Output("lsf", 2), "free\n");
  EXPECT_EQ(fake_.Probe_Output("mkdir", 1), "free\n");
  // This is the second removal of the test; the first one belonged to check_and_list_server.
  EXPECT_EQ(fake_.Probe_Output("delete", 2), "held\n");
}

// A stand-in cloud that never answers (every browse call hangs): each call is
// killed at the deadline, answered as such, and the remote still goes.
TEST_F(BrowseFake, ACallThatHangsIsKilledAtTheDeadline) {
  // Sixty seconds are far beyond the deadline set below, so a prompt answer can only come from the
  // kill. With exec, sleep takes the place of the shell that runs the probe text instead of
  // running as its child.
  fake_.Set("lsf", 0, "probe", "exec sleep 60\n");
  fake_.Set("mkdir", 0, "probe", "exec sleep 60\n");
  const std::map<std::string, std::string> deadline = {{kTestBrowseDeadlineVar, "300"},
                                                       {"SFY_PRESET_CLOUD_TYPE", "BackBlaze"}};
  struct Case {
    Params params;
    int code;
  } cases[] = {
      {{{"act", "check_and_list_server"}, {"access_key", "AK"}, {"secret_key", "SK"}}, 5001},
      {{{"act", "create_server_dir"},
        {"access_key", "AK"},
        {"secret_key", "SK"},
        {"directory_name", "new"}},
       5001},
  };
  for (const Case& c : cases) {
    // The act is the first pair of each case, so this prints the name of the request. A case with
    // another pair in front would be labelled wrongly.
    SCOPED_TRACE(c.params[0].second);
    CgiAnswer a = sandbox_.Cgi("sfy-cgi", c.params, session_, false, deadline);
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), "The cloud did not answer in time.");
    EXPECT_EQ(fake_.Commands().back(), "delete") << "the remote goes after a time-out too";
  }
  // The listing step passes once; the folder creation then hangs.
  fake_.Set("lsf", 0, "probe", "");
  CgiAnswer a = sandbox_.Cgi("sfy-cgi", cases[1].params, session_, false, deadline);
  // The message is the same as for a listing that hangs, but the code tells the step: 5401 for the
  // folder creation, 5001 for a listing.
  EXPECT_EQ(a.error_code(), 5401) << a.body;
  EXPECT_EQ(a.error_msg(), "The cloud did not answer in time.");
  Expect_No_Listing_Files();
}

TEST_F(BrowseFake, BusyConfigurationLockIsAnsweredWithoutDefiningARemote) {
  // In a new sandbox the folder of the lock file may not exist yet, and without it the test could
  // not create the file to lock.
  ASSERT_EQ(Ensure_Parent_Dir(sandbox_.Path(kLockRcloneConf)), 0);
  ScopedLock held(sandbox_.Path(kLockRcloneConf).c_str(), 1000);
  ASSERT_TRUE(held.ok());
  // The lock above is held by the test until the end of the scope, so waiting cannot help the
  // request. The shorter wait just lets it give up soon, and it has to be in place before the CGI
  // program starts.
  ScopedEnv short_wait(kTestLockTimeoutVar, "200");
  CgiAnswer a =
      Ask("check_and_list_server", {{"access_key", "AK"}, {"secret_key", "SK"}}, "BackBlaze");
  EXPECT_EQ(a.error_code(), 5052) << a.body;
  EXPECT_EQ(a.error_msg(), "Lock rclone.conf file error.");
  // Not even a removal is made here, unlike after a failed write of rclone.conf: without the lock
  // the request does not get as far as defining a remote.
  EXPECT_TRUE(fake_.Calls().empty());
}

// ---- list_server ----------------------------------------------------------

TEST_F(BrowseFake, ListServerChecksTheStoredTask) {
  EXPECT_EQ(Ask("list_server", {}).error_msg(), "task_id");
  CgiAnswer a = Ask("list_server", {{"task_id", kTaskId}});
  EXPECT_EQ(a.error_code(), 5052) << a.body;
  EXPECT_EQ(a.error_msg(), "SFY_Get_Task_Info error.");
  // A relative path in place of an id gets the same answer as an unknown id, and it leads to no
  // rclone call either.
  a = Ask("list_server", {{"task_id", "../../etc/passwd"}});
  EXPECT_EQ(a.error_msg(), "SFY_Get_Task_Info error.");
  EXPECT_TRUE(fake_.Calls().empty());
}

// The cases with two faults show the order of the checks: access key, then secret key, then type.
// With both keys unreadable, access_key is named; an Amazon_S3 task with an unreadable access key
// also names access_key, and the type is reported once both keys unseal. An unknown Alibaba server
// is answered here as cloud_server_type, while create_server_dir names Alibaba_server for it.
TEST_F(BrowseFake, ListServerRefusesKeysThatDoNotUnsealAndTypesItDoesNotServe) {
  struct Case {
    const char* name;
    Params task;
    bool seal_access, seal_secret;
    int code;
    const char* msg;
  } cases[] = {
      {"access key sealed elsewhere", Task_Of("BackBlaze"), false, false, 5302, "access_key"},
      {"secret key sealed elsewhere", Task_Of("BackBlaze"), true, false, 5302, "secret_key"},
      {"Amazon_S3 task after unsealing", Task_Of("Amazon_S3"), true, true, 5302,
       "cloud_server_type"},
      {"Amazon_S3 task, keys first", Task_Of("Amazon_S3"), false, true, 5302, "access_key"},
      {"Rackspace task", Task_Of("Rackspace_Cloud_Files", {{"Rackspace_cloud_files_server", "h"}}),
       true, true, 5302, "cloud_server_type"},
      {"Alibaba task with unknown server", Task_Of("Alibaba", {{"Alibaba_server", "x"}}), true,
       true, 5302, "cloud_server_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stores a task under the same kTaskId, so it needs a store of its own. Store_Task
    // takes no sandbox argument, so the sandbox must exist before it is called.
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    Store_Task(c.task, c.seal_access, c.seal_secret);
    CgiAnswer a = sandbox.Cgi("sfy-cgi", {{"act", "list_server"}, {"task_id", kTaskId}},
                              sandbox.New_Session());
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
    EXPECT_TRUE(fake.Calls().empty());
  }
}

TEST_F(BrowseFake, ListServerUsesTheStoredAccount) {
  Store_Task(Task_Of("JDcloud", {{"JDcloud_server", "https://s3.jd.example"}}));
  fake_.Set("lsf", 1, "out", "bucket-a/\nbucket-b/\n");
  CgiAnswer a = Ask("list_server", {{"task_id", kTaskId}});
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Paths_Of(a), (std::vector<std::string>{"bucket-a/", "bucket-b/"}));
  Words created = Created_Remote();
  EXPECT_EQ(Words(created.begin() + 1, created.end()),
            (Words{"s3", "provider", "Other", "access_key_id", "AK", "secret_access_key", "SK",
                   "endpoint", "https://s3.jd.example"}));
  EXPECT_EQ(fake_.Calls()[0], (Words{"lsf", "-q", created[0] + ":/", Config_Option()}));
  Expect_Remote_Removed();

  // A folder without entries is a success with an empty list, not a failure.
  fake_.Set("lsf", 2, "out", "");
  a = Ask("list_server", {{"task_id", kTaskId}, {"path", "bucket-a/empty"}});
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_TRUE(Paths_Of(a).empty());
  // Paths_Of gives an empty list for a missing "path" too, so the body is searched to prove that
  // the member is there and is an empty array.
  EXPECT_NE(a.body.find("\"path\": [ ]"), std::string::npos) << a.body;
  auto calls = fake_.Calls();
  // Two requests make four calls: lsf, delete, lsf, delete. The second listing is calls[2], which
  // is call 3 when counted from one, and its removal is calls[3].
  ASSERT_EQ(calls.size(), 4u);
  const std::string second = Remote_At_Call(fake_, 3).at(0);
  // The given path follows the colon as it is, with no slash put in front; "/" appears only when
  // the request has no path.
  EXPECT_EQ(calls[2], (Words{"lsf", "-q", second + ":bucket-a/empty", Config_Option()}));
  EXPECT_EQ(calls[3].back(), second);
  Expect_No_Listing_Files();
}

// ---- create_server_dir ----------------------------------------------------

TEST_F(BrowseFake, CreateServerDirAnswersTheFirstFailingCheck) {
  const Params keys = {{"access_key", "AK"}, {"secret_key", "SK"}};
  // Several rows hold two facts at once. JDcloud with a line break in a key and no server answers
  // 5052, so the keys are looked at before the service values. With a BackBlaze preset and a
  // Baidu_Cloud request the missing Baidu server is reported, so the type in the request wins. One
  // key alone does not count as an account: the request turns to the stored task and misses
  // task_id.
  struct Case {
    const char* name;
    const char* preset;
    Params params;
    int code;
    const char* msg;
  } cases[] = {
      {"no folder name", "BackBlaze", keys, 5303, "directory_name"},
      {"no type at all", "", Plus({{"directory_name", "d"}}, keys), 5303, "cloud_server_type"},
      {"preset JDcloud without server", "JDcloud", Plus({{"directory_name", "d"}}, keys), 5303,
       "JDcloud_server"},
      {"request type wins over the preset", "BackBlaze",
       Plus({{"directory_name", "d"}, {"cloud_server_type", "Baidu_Cloud"}}, keys), 5303,
       "Baidu_cloud_server"},
      {"Alibaba without server", "",
       Plus({{"directory_name", "d"}, {"cloud_server_type", "Alibaba"}}, keys), 5303,
       "Alibaba_server"},
      {"Alibaba with unknown server", "Alibaba",
       Plus({{"directory_name", "d"},
             {"Alibaba_server", "elsewhere"},
             {"Alibaba_server_address", "h"}},
            keys),
       5302, "Alibaba_server"},
      {"Alibaba without address", "Alibaba",
       Plus({{"directory_name", "d"}, {"Alibaba_server", "Alibaba_Cloud_OSS"}}, keys), 5303,
       "Alibaba_server_address"},
      {"type not served", "",
       Plus({{"directory_name", "d"}, {"cloud_server_type", "Google_Cloud_Storage"}}, keys), 5302,
       "cloud_server_type"},
      {"key with a line break before a missing value",
       "JDcloud",
       {{"directory_name", "d"}, {"access_key", "AK"}, {"secret_key", "S\nK"}},
       5052,
       "Can't get the escaped string for verify code."},
      {"one key only: the task branch",
       "BackBlaze",
       {{"directory_name", "d"}, {"access_key", "AK"}},
       5303,
       "task_id"},
      {"task missing",
       "BackBlaze",
       {{"directory_name", "d"}, {"task_id", kTaskId}},
       5052,
       "SFY_Get_Task_Info error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgiAnswer a = Ask("create_server_dir", c.params, c.preset);
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
  }
  EXPECT_TRUE(fake_.Calls().empty()) << "no remote may be defined for a refused request";
}

// The codes differ from those of the other requests for the same faults. A stored key that does
// not unseal gives 5052 here but 5302 in list_server, and a missing Alibaba_server gives 5302 when
// it is missing in the stored task but 5303 when it is missing in the request.
TEST_F(BrowseFake, CreateServerDirChecksTheStoredAccount) {
  struct Case {
    const char* name;
    Params task;
    bool seal_access, seal_secret;
    int code;
    const char* msg;
  } cases[] = {
      {"access key sealed elsewhere", Task_Of("BackBlaze"), false, true, 5052, "access_key"},
      {"secret key sealed elsewhere", Task_Of("BackBlaze"), true, false, 5052, "secret_key"},
      {"Alibaba without stored server", Task_Of("Alibaba", {{"Alibaba_server_address", "h"}}), true,
       true, 5302, "Alibaba_server"},
      {"Alibaba with unknown stored server", Task_Of("Alibaba", {{"Alibaba_server", "OSS"}}), true,
       true, 5302, "Alibaba_server"},
      {"IBM task", Task_Of("IBM_Cloud", {{"IBM_cloud_server", "h"}}), true, true, 5302,
       "cloud_server_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    Store_Task(c.task, c.seal_access, c.seal_secret);
    CgiAnswer a = sandbox.Cgi(
        "sfy-cgi", {{"act", "create_server_dir"}, {"directory_name", "d"}, {"task_id", kTaskId}},
        sandbox.New_Session());
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
    EXPECT_TRUE(fake.Calls().empty());
  }
}

TEST_F(BrowseFake, CreateServerDirMakesTheFolderAndConfirmsIt) {
  const std::string name = "new$dir \"q\" `x` \\b;|&-";
  // The two listings differ on purpose: the first must lack the folder so that it is created, the
  // second must show it so that the creation counts. rclone lists a folder with a slash at its
  // end, so the name is expected as name + "/".
  fake_.Set("lsf", 1, "out", "other/\n");
  fake_.Set("lsf", 2, "out", "other/\n" + name + "/\n");
  // Request keys with the preset Alibaba and a request type BackBlaze: a BackBlaze remote.
  CgiAnswer a = Ask("create_server_dir",
                    {{"directory_name", name},
                     {"cloud_server_type", "BackBlaze"},
                     {"access_key", "AK"},
                     {"secret_key", "SK"}},
                    "Alibaba");
  EXPECT_TRUE(a.success()) << a.body;
  EXPECT_EQ(a.body, "{ \"success\": true }\n");
  Words created = Created_Remote();
  // Account and key of a b2 remote show that the request type BackBlaze was used; the Alibaba
  // preset would have failed for want of a server.
  EXPECT_EQ(Words(created.begin() + 1, created.end()), (Words{"b2", "account", "AK", "key", "SK"}));
  EXPECT_EQ(fake_.Commands(), (Words{"lsf", "mkdir", "lsf", "delete"}));
  auto calls = fake_.Calls();
  EXPECT_EQ(calls[0], (Words{"lsf", "-q", created[0] + ":/", Config_Option()}));
  // The name reaches rclone as one word and unchanged, quotes, backquotes and backslash included.
  // The listing has to be matched against the same raw text, or the confirmation would fail for
  // such names.
  EXPECT_EQ(calls[1], (Words{"mkdir", created[0] + ":" + name, Config_Option()}));
  EXPECT_EQ(calls[2], calls[0]);
  Expect_Remote_Removed();
  Expect_No_Listing_Files();
}

TEST_F(BrowseFake, CreateServerDirWithTheStoredAccount) {
  Store_Task(Task_Of("Alibaba", {{"Alibaba_server", "Alibaba_Cloud_OSS_China"},
                                 {"Alibaba_server_address", "oss-cn"}}));
  // The first listing is left without output, so "made" counts as new. Only the second, which
  // follows the mkdir, shows it.
  fake_.Set("lsf", 2, "out", "made/\n");
  CgiAnswer a = Ask("create_server_dir", {{"directory_name", "made"}, {"task_id", kTaskId}});
  EXPECT_TRUE(a.success()) << a.body;
  Words created = Created_Remote();
  EXPECT_EQ(Words(created.begin() + 1, created.end()),
            (Words{"s3", "provider", "Alibaba", "access_key_id", "AK", "secret_access_key", "SK",
                   "endpoint", "oss-cn"}));
  // Folder creation lists with the plain command for Alibaba as well.
  EXPECT_EQ(fake_.Calls()[0], (Words{"lsf", "-q", created[0] + ":/", Config_Option()}));
  Expect_Remote_Removed();
}

// The remote is removed in each case, and the steps after the failing one are left out: a failed
// mkdir is not followed by a second listing. The message for a failed removal reads "Rclone config
// delete command error." here, one word more than in check_and_list_server, so the two requests
// cannot share one text.
TEST_F(BrowseFake, CreateServerDirStepFailuresAreAnsweredAndTheRemoteIsAlwaysRemoved) {
  struct Case {
    const char* name;
    const char* cmd;
    // Says which call of `cmd` is disturbed, counted from 1, since this request lists twice. In
    // the row "folder not listed afterwards" the second listing holds "dd/" and "d.txt". Neither
    // is the folder "d", so the name must match a whole entry with its slash, and a mkdir that
    // ended well is still answered 5001.
    int call;
    const char* which;
    const char* value;
    int code;
    const char* msg;
    Words commands;
  } cases[] = {
      {"folder exists",
       "lsf",
       1,
       "out",
       "a/\nd/\n",
       5044,
       "The Bucket is already exists.",
       {"lsf", "delete"}},
      {"rclone.conf cannot be written",
       "conf",
       1,
       "",
       "",
       5052,
       "Rclone config add error.",
       {"delete"}},
      {"first listing fails",
       "lsf",
       1,
       "exit",
       "1",
       5001,
       "Rclone list directory command error.",
       {"lsf", "delete"}},
      {"first listing ended by SIGINT",
       "lsf",
       1,
       "signal",
       "INT",
       5052,
       "System unexpected error.",
       {"lsf", "delete"}},
      {"mkdir fails",
       "mkdir",
       1,
       "exit",
       "1",
       5401,
       "Rclone mkdir error.",
       {"lsf", "mkdir", "delete"}},
      {"mkdir ended by SIGQUIT",
       "mkdir",
       1,
       "signal",
       "QUIT",
       5052,
       "System unexpected error.",
       {"lsf", "mkdir", "delete"}},
      {"second listing fails",
       "lsf",
       2,
       "exit",
       "2",
       5001,
       "Rclone list directory command error.",
       {"lsf", "mkdir", "lsf", "delete"}},
      {"folder not listed afterwards",
       "lsf",
       2,
       "out",
       "dd/\nd.txt\n",
       5001,
       "Rclone list directory command error.",
       {"lsf", "mkdir", "lsf", "delete"}},
      {"removal fails",
       "delete",
       1,
       "exit",
       "1",
       5052,
       "Rclone config delete command error.",
       {"lsf", "mkdir", "lsf", "delete"}},
      {"removal ended by SIGINT",
       "delete",
       1,
       "signal",
       "INT",
       5052,
       "System unexpected error.",
       {"lsf", "mkdir", "lsf", "delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    FakeRclone fake(sandbox);
    // This default lets the request succeed and has to be set before the disturbance of the case.
    // The row that replaces the output of listing 2 would otherwise be overwritten with "d/" and
    // pass as a success.
    fake.Set("lsf", 2, "out", "d/\n");
    if (std::string(c.cmd) == "conf") {
      std::filesystem::create_directories(sandbox.Path(kRcloneConfPath) + "/in-the-way");
    } else {
      fake.Set(c.cmd, c.call, c.which, c.value);
    }
    std::map<std::string, std::string> env = {{"SFY_PRESET_CLOUD_TYPE", "MicrosoftAzure"}};
    CgiAnswer a = sandbox.Cgi("sfy-cgi",
                              {{"act", "create_server_dir"},
                               {"directory_name", "d"},
                               {"access_key", "AK"},
                               {"secret_key", "SK"}},
                              sandbox.New_Session(), false, env);
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), c.msg);
    EXPECT_EQ(fake.Commands(), c.commands);
    auto calls = fake.Calls();
    EXPECT_TRUE(Is_Temporary_Remote_Name(calls.back().back())) << "the defined remote is removed";
    if (calls.size() > 1) {
      EXPECT_EQ(Remote_At_Call(fake, 1).at(0), calls.back().back());
    }
    // The folder may be missing or empty. The existence test comes first because is_empty throws
    // on a missing path.
    EXPECT_FALSE(std::filesystem::exists(sandbox.Path(kTmpDir)) &&
                 !std::filesystem::is_empty(sandbox.Path(kTmpDir)));
  }
}

TEST_F(BrowseFake, CreateServerDirWithoutUsableListingFilesDefinesNoRemote) {
  // A plain file where the temporary folder should be makes it impossible to open the files for
  // the listings. Since no call is made, not even a removal, these files must be opened before the
  // remote is defined.
  Spit(sandbox_.Path(kTmpDir), "not a folder");
  CgiAnswer a =
      Ask("create_server_dir",
          {{"directory_name", "d"}, {"access_key", "AK"}, {"secret_key", "SK"}}, "BackBlaze");
  EXPECT_EQ(a.error_code(), 5052) << a.body;
  EXPECT_EQ(a.error_msg(), "Open file error.");
  EXPECT_TRUE(fake_.Calls().empty());
}

// ---- the real rclone against a local S3 server ------------------------------

// s3rver on a free loopback port, in a process group of its own that also
// dies with this test process.
class S3Server {
 public:
  // Returns true once the server accepts connections. After a false return the folder or the child
  // process may still be there, so Stop has to be called in either case.
  bool Start(const std::string& bucket) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir_template[] = "/tmp/sfy-s3rver-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return false;
    dir_ = dir_template;
    port_ = Free_Port();
    if (port_ <= 0) return false;
    const std::string program = Source_Path("node_modules/.bin/s3rver");
    const std::string port = std::to_string(port_);
    pid_ = fork();
    if (pid_ == 0) {
      // The kernel kills the server when the process that started it dies, which covers a crash
      // where Stop is not reached. The setting survives the execl below.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setpgid(0, 0);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(program.c_str(), "s3rver", "-d", dir_.c_str(), "-a", "127.0.0.1", "-p", port.c_str(),
            "--configure-bucket", bucket.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and the stdio buffers that the
      // child has copied from the test process. The parent sees the ended child in its loop and
      // returns false without waiting for the time limit.
      _exit(127);
    }
    if (pid_ < 0) return false;
    // Parent and child both set the group, so it exists whichever of them runs first. After the
    // execl this call may fail, but then the child has already done it. Stop needs the group to
    // reach processes that the server has started itself.
    setpgid(pid_, pid_);
    // Waits at most about 15 seconds, 300 rounds of 50 ms. A child that has already ended stops
    // the wait early.
    for (int i = 0; i < 300; ++i) {
      if (Accepts()) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // waitpid has collected the child, so its number may be given to another process. Clearing
        // it keeps Stop from sending a signal to a stranger.
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Asks the server to end, waits up to about 3 seconds (60 rounds of 50 ms) and then kills it. It
  // works after a failed Start as well, because the process and the folder are handled
  // independently of each other.
  void Stop() {
    if (pid_ > 0) {
      // The negative number addresses the whole process group, not just the child.
      kill(-pid_, SIGTERM);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 60 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(-pid_, SIGKILL);
        // After SIGKILL the wait may block until the child is collected; an interruption by a
        // signal just repeats it.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Binds to port 0, so the kernel chooses a free port, and reads the choice back with
  // getsockname. The port is needed before the server starts, because it goes onto the command
  // line and into Endpoint(). Returns -1 on failure.
  static int Free_Port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
  }

  // Tells whether a TCP connection can be made, which is enough to know that the server is
  // listening. It sends no request.
  bool Accepts() const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }

  std::string dir_;
  int port_ = -1;
  // -1 stands for no child. Stop signals a process only when the number is above 0, so it can be
  // called again or after a Start that did not get as far as fork.
  pid_t pid_ = -1;
};

constexpr const char kSystemRclone[] = "/usr/bin/rclone";

// Fixture for the real rclone. One server is shared by all tests of the suite, since starting it
// is slow, while sandbox, session and rclone.conf are new for each test. Buckets made by one test
// are therefore still there in the next, so the tests search the root listing for a name and
// compare complete lists only inside the bucket "filled".
class BrowseRealS3 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // rclone 1.60 refuses every S3 endpoint while AWS_CA_BUNDLE is set.
    unsetenv("AWS_CA_BUNDLE");
    server_ = new S3Server;
    // The outcome is kept instead of checked here, and SetUp turns it into a failure with a reason
    // for each test. server_ is set even when the start fails, so TearDownTestSuite can use it
    // without a check.
    started_ = server_->Start("filled");
    if (!started_) return;
    // One object in the filled bucket, put there by rclone without any configuration file.
    char file_template[] = "/tmp/sfy-s3-object-XXXXXX";
    int fd = mkstemp(file_template);
    if (fd < 0) return;
    (void)!write(fd, "hello\n", 6);
    close(fd);
    // The ":s3:" form defines the remote on the command line, so no configuration file is involved
    // and the object does not depend on the code under test. Writing docs/a.txt also makes the
    // folder "docs", which the listing tests expect.
    ProgramResult put = Run_Program(
        {kSystemRclone, "--config=/dev/null", "copyto", file_template, ":s3:filled/docs/a.txt",
         "--s3-provider", "Other", "--s3-access-key-id", "S3RVER", "--s3-secret-access-key",
         "S3RVER", "--s3-endpoint", server_->Endpoint()},
        {}, "", 30);
    unlink(file_template);
    filled_ = put.exit_status == 0;
    fill_error_ = put.err;
  }

  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
    server_ = nullptr;
  }

  // A failed ASSERT in SetUp keeps the body of the test from running, so a missing server or
  // object is reported once with its cause.
  void SetUp() override {
    ASSERT_TRUE(started_) << "s3rver did not start (run npm ci in the source tree)";
    ASSERT_TRUE(filled_) << fill_error_;
    const std::string rclone = sandbox_.Path(kRclonePath);
    // symlink does not create missing folders, so the parent has to be made first.
    std::filesystem::create_directories(std::filesystem::path(rclone).parent_path());
    ASSERT_EQ(symlink(kSystemRclone, rclone.c_str()), 0);
  }

  CgiAnswer Ask(const std::string& act, const Params& params) {
    CgiAnswer answer = sandbox_.Cgi("sfy-cgi", Plus({{"act", act}}, params), session_);
    // The check runs after each request made through this helper, whether the request succeeded or
    // failed, so the tests need not repeat it.
    Expect_No_Temporary_Remote();
    return answer;
  }

  // JDcloud takes its server value as the S3 endpoint unchanged, which lets the account point at
  // the local server. The local server is given the same text for both keys.
  Params Jd_Account() const {
    return {{"cloud_server_type", "JDcloud"},
            {"JDcloud_server", server_->Endpoint()},
            {"access_key", "S3RVER"},
            {"secret_key", "S3RVER"}};
  }

  // rclone.conf holds no temporary remote and no key after a request.
  void Expect_No_Temporary_Remote() const {
    const std::string conf = Slurp(sandbox_.Path(kRcloneConfPath));
    EXPECT_EQ(conf.find("[TMP_TASK_"), std::string::npos) << conf;
    // Both keys are the text "S3RVER", so one search covers the two of them.
    EXPECT_EQ(conf.find("S3RVER"), std::string::npos) << conf;
  }

  static inline S3Server* server_ = nullptr;
  static inline bool started_ = false;
  static inline bool filled_ = false;
  static inline std::string fill_error_;

  Sandbox sandbox_;
  std::string session_ = sandbox_.New_Session();
};

TEST_F(BrowseRealS3, CheckAndListShowsTheBucketsAndAFolderInOne) {
  CgiAnswer a = Ask("check_and_list_server", Jd_Account());
  ASSERT_TRUE(a.success()) << a.body;
  std::vector<std::string> buckets = Paths_Of(a);
  // A bucket is listed as a folder, hence the slash. The root is searched and not compared as a
  // whole because other tests of the suite may have added buckets.
  EXPECT_NE(std::find(buckets.begin(), buckets.end(), "filled/"), buckets.end()) << a.body;

  a = Ask("check_and_list_server", Plus(Jd_Account(), {{"path", "filled"}}));
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Paths_Of(a), (std::vector<std::string>{"docs/"}));

  a = Ask("check_and_list_server", Plus(Jd_Account(), {{"path", "filled/docs"}}));
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Paths_Of(a), (std::vector<std::string>{"a.txt"}));
}

TEST_F(BrowseRealS3, ListServerUsesTheAccountOfAStoredTask) {
  // Uses Baidu_Cloud, so the stored account goes through another type than the accounts sent in
  // the requests; its server value is the S3 endpoint as well.
  Store_Task({{"task_name", "browse task"},
              {"cloud_server_type", "Baidu_Cloud"},
              {"access_key", "S3RVER"},
              {"secret_key", "S3RVER"},
              {"Baidu_cloud_server", server_->Endpoint()}});
  CgiAnswer a = Ask("list_server", {{"task_id", kTaskId}});
  ASSERT_TRUE(a.success()) << a.body;
  std::vector<std::string> buckets = Paths_Of(a);
  EXPECT_NE(std::find(buckets.begin(), buckets.end(), "filled/"), buckets.end()) << a.body;

  a = Ask("list_server", {{"task_id", kTaskId}, {"path", "filled/docs"}});
  ASSERT_TRUE(a.success()) << a.body;
  EXPECT_EQ(Paths_Of(a), (std::vector<std::string>{"a.txt"}));
}

TEST_F(BrowseRealS3, CreateServerDirMakesABucketThatTheNextListingShows) {
  // The dollar sign shows whether a shell reads the name: with no variable `by` set it would turn
  // "made$by-request" into "made-request", and the search for the full name below would fail.
  const std::string name = "made$by-request";
  CgiAnswer a = Ask("create_server_dir", Plus(Jd_Account(), {{"directory_name", name}}));
  EXPECT_TRUE(a.success()) << a.body;
  a = Ask("check_and_list_server", Jd_Account());
  ASSERT_TRUE(a.success()) << a.body;
  std::vector<std::string> buckets = Paths_Of(a);
  EXPECT_NE(std::find(buckets.begin(), buckets.end(), name + "/"), buckets.end()) << a.body;

  // The bucket now exists, so the first listing of this request finds it and the request ends with
  // 5044. The same holds for "filled", which was there from the start of the server.
  a = Ask("create_server_dir", Plus(Jd_Account(), {{"directory_name", name}}));
  EXPECT_EQ(a.error_code(), 5044) << a.body;
  EXPECT_EQ(a.error_msg(), "The Bucket is already exists.");
  a = Ask("create_server_dir", Plus(Jd_Account(), {{"directory_name", "filled"}}));
  EXPECT_EQ(a.error_code(), 5044) << a.body;

  // The same with the account of a stored task.
  Store_Task({{"task_name", "browse task"},
              {"cloud_server_type", "Baidu_Cloud"},
              {"access_key", "S3RVER"},
              {"secret_key", "S3RVER"},
              {"Baidu_cloud_server", server_->Endpoint()}});
  // There are no keys in the request, so the stored task supplies the type, the keys and the
  // endpoint.
  a = Ask("create_server_dir", {{"directory_name", "made-for-task"}, {"task_id", kTaskId}});
  EXPECT_TRUE(a.success()) << a.body;
  a = Ask("list_server", {{"task_id", kTaskId}});
  buckets = Paths_Of(a);
  EXPECT_NE(std::find(buckets.begin(), buckets.end(), "made-for-task/"), buckets.end()) << a.body;
}

// Polls the predicate for at most ten seconds.
template <typename Predicate>
bool Wait_Until(Predicate predicate) {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Looks once more after the last pause, so a condition that came true during it still counts.
  return predicate();
}

// The real rclone against a cloud that never answers: each browse request
// ends at its deadline with an answer that says so, the configuration lock
// is free meanwhile (a run could define its remote), rclone is gone
// afterwards and no key stays in rclone.conf.
TEST(BrowseSilentCloud, EveryBrowseRequestEndsAtItsDeadlineWithoutHoldingTheLock) {
  // This test does not use the BrowseRealS3 fixture, so it has to clear the variable itself before
  // the real rclone is started.
  unsetenv("AWS_CA_BUNDLE");
  SilentServer server;
  ASSERT_GT(server.port(), 0);
  Sandbox sandbox;
  const std::string rclone = sandbox.Path(kRclonePath);
  std::filesystem::create_directories(std::filesystem::path(rclone).parent_path());
  ASSERT_EQ(symlink(kSystemRclone, rclone.c_str()), 0);
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.port());
  const Params account = {{"cloud_server_type", "JDcloud"},
                          {"JDcloud_server", endpoint},
                          {"access_key", "SILENT-AK"},
                          {"secret_key", "SILENT-SK"}};
  Store_Task({{"task_name", "browse task"},
              {"cloud_server_type", "JDcloud"},
              {"access_key", "SILENT-AK"},
              {"secret_key", "SILENT-SK"},
              {"JDcloud_server", endpoint}});
  const std::string session = sandbox.New_Session();
  const std::string lock = sandbox.Path(kLockRcloneConf);
  // create_server_dir appears twice, with an account in the request and with the stored one. All
  // four cases expect 5001, because a listing is the first thing each request asks of the cloud,
  // the folder creation included.
  struct Case {
    Params params;
    int code;
  } cases[] = {
      {Plus({{"act", "check_and_list_server"}}, account), 5001},
      {{{"act", "list_server"}, {"task_id", kTaskId}}, 5001},
      {Plus({{"act", "create_server_dir"}, {"directory_name", "new"}}, account), 5001},
      {{{"act", "create_server_dir"}, {"directory_name", "new"}, {"task_id", kTaskId}}, 5001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0].second);
    // The server is shared by the four cases and its count goes on rising, so each case has to
    // wait for a connection beyond those already counted.
    const size_t before = server.Accepted();
    // Written by the other thread and read after join(), which orders the two. It starts as false,
    // so a prober that gives up without having seen a connection makes the test fail.
    bool lock_was_free = false;
    // Cgi returns only when the request is over, so the lock has to be tried from a second thread
    // while rclone is still waiting for the server.
    std::thread prober([&] {
      // Once rclone is connected and waiting, a run would define its remote now.
      if (!Wait_Until([&] { return server.Accepted() > before; })) return;
      // A wait of 0 means the lock is tried without waiting for it. If it is obtained, it is
      // released as the thread function ends, so that the request can take it again to remove its
      // remote.
      ScopedLock probe(lock.c_str(), 0);
      lock_was_free = probe.ok();
    });
    CgiAnswer a =
        sandbox.Cgi("sfy-cgi", c.params, session, false, {{kTestBrowseDeadlineVar, "1500"}});
    prober.join();
    EXPECT_EQ(a.error_code(), c.code) << a.body;
    EXPECT_EQ(a.error_msg(), "The cloud did not answer in time.");
    EXPECT_GT(server.Accepted(), before) << "rclone reached the server";
    EXPECT_TRUE(lock_was_free) << "the configuration lock was held while the cloud was asked";
    // The connections of a killed process are closed by the kernel, so a connection still open
    // here would mean that rclone is running on after the answer.
    EXPECT_TRUE(server.All_Closed_By_Client()) << "rclone was not stopped at the deadline";
    const std::string conf = Slurp(sandbox.Path(kRcloneConfPath));
    // The access key and the secret key both begin with "SILENT", so this one search finds either
    // of them if the removal left the section behind.
    EXPECT_EQ(conf.find("SILENT"), std::string::npos) << conf;
  }
}

}  // namespace
