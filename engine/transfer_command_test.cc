/*
 * Checks how the settings of a transfer become an rclone command line, its rule files and a
 * replayable command file, comparing exact entries and exact text so that order matters as much as
 * content. Most tests start from one Azure upload, change a few fields and compare the result with
 * a hand-written vector put together from shared pieces. Tests that touch shares or files create a
 * Sandbox first, because the rooted paths they compare lie below it. The command-file test runs
 * its line through a shell with a fake rclone, and two more tests run the installed rclone, or
 * skip when there is none.
 */
#include "engine/transfer_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "testsupport/sandbox.h"

namespace {

using Args = std::vector<std::string>;

// The id doubles as the rclone remote name: remote sides read "<id>:/container/backup", and the
// versions folder carries the id as a path component as well.
const char kTaskId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The Azure upload of the first edge case: encryption on, no bandwidth
// limit, 3 transfers, no mission mode, category "Regular", folder sync.
TransferSettings Azure_Upload() {
  TransferSettings s;
  s.task_id = kTaskId;
  s.cloud_server_type = "MicrosoftAzure";
  s.upload = true;
  s.folder_sync_enable = true;
  s.encrypted_connection_enable = true;
  s.source_folder_path = {"/Share/docs"};
  s.destination_path = "/container/backup";
  s.simultaneous_transfer_quantity = 3;
  // The flag and the text are separate on purpose: the flag decides whether a tier is passed, so a
  // test can clear it and leave "Regular" in place.
  s.has_azure_storage_category = true;
  s.azure_storage_category = "Regular";
  return s;
}

// A fixed process id makes the names predictable, such as sfy_filter_from_rule_4242. The folder is
// rooted, so tests that write the files call this after creating their Sandbox.
TransferFiles Files() { return Transfer_File_Names(4242); }

// The fixed entries from "--stats" on, for a task without size or file
// filters: the last rule keeps the versions folder out.
Args Tail() {
  // Built at each call instead of kept as a constant, since the config path depends on the root in
  // force. The user agent is spelled out rather than taken from kTransferUserAgent, so a change of
  // that constant fails here and has to be made knowingly.
  return {"--stats",
          "1s",
          "--config=" + Rooted(kRcloneConfPath),
          "--delete-before",
          "--user-agent",
          "corvane-sky-ferry/v1.0.0.r212+rclone/v1.50.2",
          "--filter",
          "- /.skyferry-versions/**"};
}

// Joins the pieces in the order given. Expected vectors can then put service options between the
// common head and Tail(), and the size and file filters after it.
Args Cat(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void Expect_Same_Entries(const Args& expected, const Args& actual) {
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    EXPECT_EQ(i < expected.size() ? expected[i] : "<none>",
              i < actual.size() ? actual[i] : "<none>")
        << "entry " << i + 1;
  }
}

// Collects rows of settings with their full expected vector and builds them all in the loop at the
// end. Each row copies its settings when it is added, so a block may go on changing the same
// variable for its next row without touching earlier ones.
TEST(TransferArguments, EdgeCaseVectors) {
  Sandbox sandbox;
  const std::string docs = sandbox.Make_Share("/Share/docs");
  const std::string rclone = Rooted(kRclonePath);
  const std::string remote_dest = std::string(kTaskId) + ":/container/backup";
  const std::string local_dest = sandbox.Make_Share("/Share/restore");
  const TransferFiles files = Files();
  // The first eight entries of a folder-sync upload. The source and destination have to stay third
  // and fourth, as other code addresses them by place. The downloads below spell out their own
  // head, which lacks "--create-empty-src-dirs".
  const Args head_upload = {rclone, "sync",          docs, remote_dest,
                            "-P",   "--buffer-size", "4M", "--create-empty-src-dirs"};

  struct Row {
    const char* what;
    TransferSettings settings;
    Args expected;
  };
  std::vector<Row> rows;

  rows.push_back({"azure upload", Azure_Upload(),
                  Cat({head_upload, {"--transfers=3", "--azureblob-access-tier", "Hot"}, Tail()})});
  {
    TransferSettings s = Azure_Upload();
    // Turning the direction round swaps the sides: the share path now stands unmapped behind the
    // remote name, while the destination becomes a real local path. The storage category is still
    // set but yields no tier, because the tier applies to uploads only.
    s.upload = false;
    s.destination_path = "/Share/restore";
    rows.push_back({"azure download", s,
                    Cat({{rclone, "sync", std::string(kTaskId) + ":/Share/docs", local_dest, "-P",
                          "--buffer-size", "4M", "--transfers=3"},
                         Tail()})});
  }
  // The stored categories are not rclone's tier names: "Cold" is passed as "Cool" and "Regular" as
  // "Hot", while "Archive" stays as it is.
  for (auto [category, tier] : {std::pair{"Archive", "Archive"}, std::pair{"Cold", "Cool"}}) {
    TransferSettings s = Azure_Upload();
    s.azure_storage_category = category;
    rows.push_back(
        {category, s,
         Cat({head_upload, {"--transfers=3", "--azureblob-access-tier", tier}, Tail()})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.has_azure_storage_category = false;
    rows.push_back({"azure without category", s, Cat({head_upload, {"--transfers=3"}, Tail()})});
  }
  // Only a stored 0 is replaced, by "1"; rclone reads "--retries 0" as endless retrying. Other
  // values pass through unclamped, so 5 gives "5" and -2 gives "-2". The timeout of 7 is written
  // in minutes and the interval of 30 in seconds.
  for (auto [stored, passed] :
       {std::pair{0, "1"}, std::pair{1, "1"}, std::pair{5, "5"}, std::pair{-2, "-2"}}) {
    TransferSettings s = Azure_Upload();
    s.mission_mode_enable = true;
    s.connection_timeout = 7;
    s.reconnection_interval = 30;
    s.reconnection_time = stored;
    rows.push_back({"mission mode", s,
                    Cat({head_upload,
                         {"--transfers=3", "--timeout=7m", "--retries-sleep=30s", "--retries",
                          passed, "--azureblob-access-tier", "Hot"},
                         Tail()})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.encrypted_connection_enable = false;
    s.bandwidth_limite_enable = true;
    s.bandwidth_qouta = 2048;
    rows.push_back({"no certificate check, bandwidth limit", s,
                    Cat({head_upload,
                         {"--no-check-certificate=true", "--bwlimit", "2048", "--transfers=3",
                          "--azureblob-access-tier", "Hot"},
                         Tail()})});
    // The limit is still enabled here, but a value of 0 drops "--bwlimit" altogether. The
    // certificate option stays, since it depends only on the encryption flag.
    s.bandwidth_qouta = 0;
    rows.push_back(
        {"bandwidth limit of 0", s,
         Cat({head_upload,
              {"--no-check-certificate=true", "--transfers=3", "--azureblob-access-tier", "Hot"},
              Tail()})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.file_included_enable = true;
    // With both file filters on, the include rules win and the exclude file is not named. The
    // include file goes in through "--filter-from" because its lines already carry "+ " and "- "
    // signs. These options come after Tail(), which puts the size limits behind the rule for the
    // versions folder.
    s.file_excluded_enable = true;
    s.maximum_size_filter_enable = true;
    s.maximum_size_value = 2;
    s.maximum_size_unit = "TB";
    s.minimum_size_filter_enable = true;
    s.minimum_size_value = 10;
    s.minimum_size_unit = "GB";
    rows.push_back({"size limits and both file filters", s,
                    Cat({head_upload,
                         {"--transfers=3", "--azureblob-access-tier", "Hot"},
                         Tail(),
                         {"--max-size", "2k", "--min-size", "10G", "--filter-from",
                          files.include_rule_file}})});
    // Without the include filter the exclude file takes the place, this time through
    // "--exclude-from", as its lines are bare patterns such as "*.tmp" without a sign.
    s.file_included_enable = false;
    s.maximum_size_filter_enable = false;
    s.minimum_size_unit = "MB";
    rows.push_back({"exclude filter only", s,
                    Cat({head_upload,
                         {"--transfers=3", "--azureblob-access-tier", "Hot"},
                         Tail(),
                         {"--min-size", "10M", "--exclude-from", files.exclude_rule_file}})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.cloud_server_type = "BackBlaze";
    s.upload = false;
    // Without folder sync the source is the root of the remote, "<id>:/", and not "/A" or "/B".
    // The chosen folders are picked out by the filter rule file alone, so leaving out that option
    // would sync the whole remote.
    s.folder_sync_enable = false;
    s.source_folder_path = {"/A", "/B"};
    s.destination_path = "/Share/restore";
    rows.push_back({"download without folder sync", s,
                    Cat({{rclone, "sync", std::string(kTaskId) + ":/", local_dest, "-P",
                          "--buffer-size", "4M", "--transfers=3"},
                         Tail(),
                         {"--filter-from", files.filter_rule_file}})});
  }
  {
    // The Azure category left over from the base settings gives no option here, since the service
    // type selects which category is read. "GLACIER" adds no storage class, whereas "STANDARD_IA"
    // in the next row does.
    TransferSettings s = Azure_Upload();
    s.cloud_server_type = "Baidu_Cloud";
    s.baidu_cloud_storage_category = "GLACIER";
    rows.push_back(
        {"baidu GLACIER", s,
         Cat({head_upload,
              {"--transfers=3", "--s3-upload-cutoff", "0", "--s3-force-path-style=false"},
              Tail()})});
    s.baidu_cloud_storage_category = "STANDARD_IA";
    s.has_upload_concurrency = true;
    s.upload_concurrency = "8";
    rows.push_back({"baidu STANDARD_IA with concurrency", s,
                    Cat({head_upload,
                         {"--transfers=3", "--s3-upload-cutoff", "0", "--s3-force-path-style=false",
                          "--s3-storage-class", "STANDARD_IA", "--s3-upload-concurrency", "8"},
                         Tail()})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.cloud_server_type = "JDcloud";
    s.jdcloud_storage_category = "COLD";
    // The concurrency is set but must not show up for this service. Of the two categories tried,
    // "COLD" adds no storage class and "REDUCED_REDUNDANCY" is passed under its own name.
    s.has_upload_concurrency = true;
    s.upload_concurrency = "4";
    rows.push_back({"jdcloud COLD", s,
                    Cat({head_upload,
                         {"--transfers=3", "--s3-upload-cutoff", "5G", "--contimeout=30m"},
                         Tail()})});
    s.jdcloud_storage_category = "REDUCED_REDUNDANCY";
    rows.push_back({"jdcloud REDUCED_REDUNDANCY", s,
                    Cat({head_upload,
                         {"--transfers=3", "--s3-upload-cutoff", "5G", "--contimeout=30m",
                          "--s3-storage-class", "REDUCED_REDUNDANCY"},
                         Tail()})});
  }
  {
    TransferSettings s = Azure_Upload();
    s.cloud_server_type = "IBM_Cloud";
    s.has_upload_concurrency = true;
    s.upload_concurrency = "6";
    rows.push_back({"ibm with concurrency", s,
                    Cat({head_upload, {"--transfers=3", "--s3-upload-concurrency", "6"}, Tail()})});
    // The concurrency of the IBM row is still set, which shows that neither Alibaba nor Rackspace
    // passes it on.
    s.cloud_server_type = "Alibaba";
    rows.push_back({"alibaba upload", s,
                    Cat({head_upload, {"--transfers=3", "--s3-force-path-style=false"}, Tail()})});
    s.cloud_server_type = "Rackspace_Cloud_Files";
    rows.push_back({"rackspace upload", s, Cat({head_upload, {"--transfers=3"}, Tail()})});
  }
  {
    // Upload options must vanish from downloads even though categories and concurrency are filled
    // in. The exception is Alibaba, whose path-style option is needed to reach the service and so
    // appears in both directions. Baidu Cloud passes the same option for uploads only.
    TransferSettings s = Azure_Upload();
    s.upload = false;
    s.destination_path = "/Share/restore";
    for (const char* type : {"JDcloud", "Baidu_Cloud", "IBM_Cloud", "Alibaba"}) {
      s.cloud_server_type = type;
      s.has_upload_concurrency = true;
      s.upload_concurrency = "4";
      s.jdcloud_storage_category = "STANDARD";
      s.baidu_cloud_storage_category = "STANDARD";
      Args middle = {"--transfers=3"};
      if (std::string(type) == "Alibaba") middle.push_back("--s3-force-path-style=false");
      rows.push_back({type, s,
                      Cat({{rclone, "sync", std::string(kTaskId) + ":/Share/docs", local_dest, "-P",
                            "--buffer-size", "4M"},
                           middle,
                           Tail()})});
    }
  }

  // The local path is resolved first and handed to the builder, the same order a run needs. A
  // refused path ends the test at once, while differing entries are only recorded, so later rows
  // are still compared.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string local;
    ASSERT_EQ(0, Transfer_Local_Path(row.settings, &local));
    Expect_Same_Entries(row.expected, Build_Transfer_Arguments(row.settings, local, files));
  }
}

// Goes through the cases in which the local side is accepted or refused by changing one set of
// settings step by step; each check builds on the fields left by the one before.
TEST(TransferArguments, LocalSide) {
  Sandbox sandbox;
  const std::string docs = sandbox.Make_Share("/Share/docs");
  TransferSettings s = Azure_Upload();
  std::string path;
  ASSERT_EQ(0, Transfer_Local_Path(s, &path));
  EXPECT_EQ(docs, path);
  s.source_folder_path = {"/Gone/docs"};
  EXPECT_NE(0, Transfer_Local_Path(s, &path));
  // With folder sync an empty source list is refused, as there is no first folder to start from.
  // Clearing folder sync on the same settings makes it succeed with "/", because the local side
  // then no longer depends on the list.
  s.source_folder_path.clear();
  EXPECT_NE(0, Transfer_Local_Path(s, &path));
  s.folder_sync_enable = false;
  ASSERT_EQ(0, Transfer_Local_Path(s, &path));
  EXPECT_EQ("/", path);
  std::string source, destination;
  Transfer_Source_And_Destination(s, path, &source, &destination);
  EXPECT_EQ("/", source);
  EXPECT_EQ(std::string(kTaskId) + ":/container/backup", destination);
  s.upload = false;
  // A destination that climbs out of its share with ".." is refused and not shortened to "/etc".
  s.destination_path = "/Share/../etc";
  EXPECT_NE(0, Transfer_Local_Path(s, &path));
}

// Each field of a form changes the vector in its one way: the folder-sync
// upload without single files is the general vector with "--fast-list"
// third; forcing folder sync drops the filter of the single files.
TEST(TransferArguments, FormsChangeTheVectorTheirWay) {
  const TransferFiles files = Transfer_File_Names(7);
  TransferSettings files_upload = Azure_Upload();
  files_upload.folder_sync_enable = false;
  files_upload.source_file_path = {"/Share/docs/a.txt"};
  TransferSettings folder_upload = files_upload;
  folder_upload.folder_sync_enable = true;
  folder_upload.source_file_path.clear();
  const Args general = Build_Transfer_Arguments(folder_upload, "/real", files);
  Args fast = general;
  // Position 2 counted from 0 is the third entry: the program, "sync", "--fast-list", then the
  // source. In this form the source and destination therefore move to places 4 and 5.
  fast.insert(fast.begin() + 2, "--fast-list");
  struct Row {
    const char* what;
    TransferSettings settings;
    TransferForm form;
    Args expected;
  };
  const Row rows[] = {
      {"general form is the default", folder_upload, kGeneralTransferForm, general},
      {"verification changes no argument", folder_upload, {.verify = false}, general},
      {"fast list", folder_upload, {.fast_list = true}, fast},
      {"forced folder sync drops the single files",
       files_upload,
       {.force_folder_sync = true},
       general},
      {"Baidu Cloud form", files_upload, kBaiduCloudTransferForm, fast},
  };
  // Makes sure that the single files do change the vector of the general form. Otherwise the rows
  // that force folder sync would pass even if the form had no effect.
  EXPECT_NE(general, Build_Transfer_Arguments(files_upload, "/real", files))
      << "single files give a filter";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.expected, Build_Transfer_Arguments(row.settings, "/real", files, row.form));
  }
  // The settings go in by value, so the call leaves files_upload as it was and the same variable
  // can serve for the general form below.
  const TransferSettings forced = Settings_For_Form(files_upload, kBaiduCloudTransferForm);
  EXPECT_TRUE(forced.folder_sync_enable);
  EXPECT_TRUE(forced.source_file_path.empty());
  const TransferSettings kept = Settings_For_Form(files_upload, kGeneralTransferForm);
  EXPECT_FALSE(kept.folder_sync_enable);
  EXPECT_EQ(files_upload.source_file_path, kept.source_file_path);
}

TEST(TransferArguments, SizeFilterValues) {
  struct Row {
    int value;
    const char* unit;
    const char* text;
  };
  // The unit is compared exactly: "GB" gives "G", but "gb" and an empty unit fall through to "k"
  // like any other text.
  for (const Row& row : {Row{10, "GB", "10G"}, Row{3, "MB", "3M"}, Row{500, "KB", "500k"},
                         Row{2, "TB", "2k"}, Row{7, "", "7k"}, Row{1, "gb", "1k"}}) {
    EXPECT_EQ(row.text, Size_Filter_Value(row.value, row.unit)) << row.value << row.unit;
  }
}

TEST(TransferRuleFiles, LinesOfEachFile) {
  Sandbox sandbox;
  const std::string a = sandbox.Make_Share("/A");
  const std::string b = sandbox.Make_Share("/B/sub");
  TransferSettings s = Azure_Upload();
  s.folder_sync_enable = false;
  s.source_folder_path = {"/A", "/Missing/x", "/B/sub", "/A\n+ /etc/**"};
  s.source_file_path = {"/A/file.txt", "/A/bad\nname"};
  EXPECT_EQ((Args{"+ " + a + "/**", "+ " + b + "/**", "+ " + a + "/file.txt", "- *"}),
            Filter_Rule_Lines(s));

  // A download's sources are paths on the remote, so they are written as they stand and need no
  // share: "/C/one.txt" gives a line although no share "/C" was made. The closing "- *" must stay
  // last, because rclone takes the first rule that matches.
  s.upload = false;
  s.source_folder_path = {"/A", "/B"};
  s.source_file_path = {};
  EXPECT_EQ((Args{"+ /A/**", "+ /B/**", "- *"}), Filter_Rule_Lines(s));
  s.source_file_path = {"/C/one.txt", "/C/two\r\n- x"};
  EXPECT_EQ((Args{"+ /A/**", "+ /B/**", "+ /C/one.txt", "- *"}), Filter_Rule_Lines(s));

  // Entries are name endings and get a "*" in front, so ".jpg" becomes "*.jpg" and "~" becomes
  // "*~". The enable flags are off here and the lines still come out: the flags are weighed in
  // Write_Rule_Files, not in these functions.
  s.file_included = {".jpg", ".png\n- *"};
  s.file_excluded = {".tmp", "~"};
  EXPECT_EQ((Args{"*.jpg"}), Include_Rule_Lines(s));
  EXPECT_EQ((Args{"*.tmp", "*~"}), Exclude_Rule_Lines(s));
}

TEST(TransferRuleFiles, WrittenByTheirConditions) {
  Sandbox sandbox;
  const TransferFiles files = Files();
  struct Row {
    const char* what;
    bool folder_sync, include, exclude;
    std::string filter_text, include_text, exclude_text;
  };
  const Row rows[] = {
      {"folder sync, both file filters", true, true, true, "", "+ *.jpg\n- **\n", ""},
      {"exclude only", true, false, true, "", "", "*.tmp\n"},
      {"no folder sync, no filters", false, false, false, "+ /A/**\n- *\n", "", ""},
      // The filter rule file's "- *" ends the rules.
      {"no folder sync, include filter", false, true, false, "+ /A/**\n- *\n", "+ *.jpg\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TransferSettings s = Azure_Upload();
    // The download direction keeps "/A" literal in the expected text, so no share has to exist for
    // it.
    s.upload = false;
    s.source_folder_path = {"/A"};
    s.folder_sync_enable = row.folder_sync;
    s.file_included_enable = row.include;
    s.file_excluded_enable = row.exclude;
    s.file_included = {".jpg"};
    s.file_excluded = {".tmp"};
    // Old content of an earlier run is replaced.
    Spit(files.include_rule_file, "old\n");
    // The files are truncated even when their condition does not hold. In the row with only the
    // exclude filter the include file must end up empty, not with "old" still in it, or a rule of
    // an earlier run could linger.
    ASSERT_EQ(0, Write_Rule_Files(s, files));
    EXPECT_EQ(row.filter_text, Slurp(files.filter_rule_file));
    EXPECT_EQ(row.include_text, Slurp(files.include_rule_file));
    EXPECT_EQ(row.exclude_text, Slurp(files.exclude_rule_file));
    for (const std::string* path :
         {&files.filter_rule_file, &files.include_rule_file, &files.exclude_rule_file}) {
      struct stat st {};
      ASSERT_EQ(0, stat(path->c_str(), &st)) << *path;
      EXPECT_EQ(0600u, st.st_mode & 0777) << *path;
    }
  }
  EXPECT_EQ(sandbox.Path("/usr/local/tmp/sfy_filter_from_rule_4242"), files.filter_rule_file);
  EXPECT_EQ(sandbox.Path("/usr/local/tmp/sfy_excute_cmd_4242"), files.command_file);
}

TEST(TransferSettingsFromView, ReadsMembersAndDefaults) {
  // List members are strings that hold JSON themselves, so they are decoded twice: the outer parse
  // yields the text ["/A","/B",7], the second one the array. The number 7 is there to be skipped,
  // leaving two folders.
  ScopedJson view(Json_Parse_Text(R"({
      "task_id": "t1", "cloud_server_type": "Baidu_Cloud", "backup_mode": "NAStoCloud",
      "folder_sync_enable": false, "encrypted_connection_enable": true,
      "source_folder_path": "[\"\/A\",\"\/B\",7]", "source_file_path": "[\"\/A\/f\"]",
      "destination_path": "/bucket", "bandwidth_limite_enable": true, "bandwidth_qouta": 512,
      "simultaneous_transfer_quantity": 4, "mission_mode_enable": true, "connection_timeout": 5,
      "reconnection_interval": 10, "reconnection_time": 3, "file_included_enable": true,
      "file_included": "[\".jpg\"]", "custom_included": "[\"x\"]", "file_excluded_enable": true,
      "file_excluded": "[\".tmp\"]", "maximum_size_filter_enable": true, "maximum_size_value": 9,
      "maximum_size_unit": "MB", "Baidu_cloud_storage_category": "COLD", "upload_concurrency": "4",
      "mission_time_limite_enable": true, "max_transfer_time": 60 })"));
  ASSERT_TRUE(view);
  TransferSettings s;
  ASSERT_EQ(0, Read_Transfer_Settings(view.get(), "t1", &s));
  EXPECT_EQ("t1", s.task_id);
  EXPECT_EQ("Baidu_Cloud", s.cloud_server_type);
  EXPECT_TRUE(s.upload);
  EXPECT_FALSE(s.folder_sync_enable);
  EXPECT_EQ((Args{"/A", "/B"}), s.source_folder_path);
  EXPECT_EQ((Args{"/A/f"}), s.source_file_path);
  EXPECT_EQ(512, s.bandwidth_qouta);
  EXPECT_EQ(4, s.simultaneous_transfer_quantity);
  EXPECT_EQ(3, s.reconnection_time);
  EXPECT_EQ((Args{".jpg"}), s.file_included);
  EXPECT_TRUE(s.file_excluded.empty()) << "exclude rules are not read while include rules are on";
  EXPECT_EQ(9, s.maximum_size_value);
  EXPECT_EQ("MB", s.maximum_size_unit);
  EXPECT_FALSE(s.minimum_size_filter_enable);
  EXPECT_EQ("COLD", s.baidu_cloud_storage_category);
  EXPECT_TRUE(s.has_upload_concurrency);
  EXPECT_EQ("4", s.upload_concurrency);
  EXPECT_FALSE(s.has_azure_storage_category);
  EXPECT_TRUE(s.mission_time_limite_enable);
  EXPECT_EQ(60, s.max_transfer_time);

  // A list text that is no JSON array is no error: the call still returns 0 and the list stays
  // empty. Here "CloudtoNAS" reads as a download and absent members keep their defaults.
  ScopedJson sparse(
      Json_Parse_Text(R"({ "backup_mode": "CloudtoNAS", "source_folder_path": "not a list" })"));
  TransferSettings d;
  ASSERT_EQ(0, Read_Transfer_Settings(sparse.get(), "t2", &d));
  EXPECT_FALSE(d.upload);
  EXPECT_TRUE(d.source_folder_path.empty());
  EXPECT_EQ(0, d.simultaneous_transfer_quantity);
  EXPECT_FALSE(d.encrypted_connection_enable);
  EXPECT_FALSE(d.has_upload_concurrency);
  EXPECT_NE(0, Read_Transfer_Settings(nullptr, "t3", &d));
}

// Each member of a view lands in its own field, and in no other: a view of
// one member differs from the empty view's settings in that field alone.
TEST(TransferSettingsFromView, EachMemberLandsInItsField) {
  using Field = std::function<std::string(const TransferSettings&)>;
  // These helpers turn a pointer to a text, flag or number member into one function type that
  // returns text, so the rows can hold and compare fields of different types alike.
  auto text = [](std::string TransferSettings::*f) {
    return Field([f](const TransferSettings& s) { return s.*f; });
  };
  auto flag = [](bool TransferSettings::*f) {
    return Field([f](const TransferSettings& s) { return std::string(s.*f ? "true" : "false"); });
  };
  auto number = [](int TransferSettings::*f) {
    return Field([f](const TransferSettings& s) { return std::to_string(s.*f); });
  };
  struct Row {
    const char* member;  // JSON text of the member
    Field field;
    const char* expected;
  };
  // Every value differs from the default of its field, and the numbers run from 11 to 16 without
  // repeating, so two members read into each other's fields cannot go unnoticed. A newly added
  // field is watched only once it has a row here.
  const Row rows[] = {
      {R"("cloud_server_type": "JDcloud")", text(&TransferSettings::cloud_server_type), "JDcloud"},
      {R"("destination_path": "/d")", text(&TransferSettings::destination_path), "/d"},
      {R"("JDcloud_storage_category": "GLACIER")",
       text(&TransferSettings::jdcloud_storage_category), "GLACIER"},
      {R"("Baidu_cloud_storage_category": "COLD")",
       text(&TransferSettings::baidu_cloud_storage_category), "COLD"},
      {R"("folder_sync_enable": true)", flag(&TransferSettings::folder_sync_enable), "true"},
      {R"("encrypted_connection_enable": true)",
       flag(&TransferSettings::encrypted_connection_enable), "true"},
      {R"("bandwidth_limite_enable": true)", flag(&TransferSettings::bandwidth_limite_enable),
       "true"},
      {R"("mission_mode_enable": true)", flag(&TransferSettings::mission_mode_enable), "true"},
      {R"("mission_time_limite_enable": true)", flag(&TransferSettings::mission_time_limite_enable),
       "true"},
      {R"("file_included_enable": true)", flag(&TransferSettings::file_included_enable), "true"},
      {R"("file_excluded_enable": true)", flag(&TransferSettings::file_excluded_enable), "true"},
      {R"("maximum_size_filter_enable": true)", flag(&TransferSettings::maximum_size_filter_enable),
       "true"},
      {R"("minimum_size_filter_enable": true)", flag(&TransferSettings::minimum_size_filter_enable),
       "true"},
      {R"("bandwidth_qouta": 11)", number(&TransferSettings::bandwidth_qouta), "11"},
      {R"("simultaneous_transfer_quantity": 12)",
       number(&TransferSettings::simultaneous_transfer_quantity), "12"},
      {R"("connection_timeout": 13)", number(&TransferSettings::connection_timeout), "13"},
      {R"("reconnection_interval": 14)", number(&TransferSettings::reconnection_interval), "14"},
      {R"("reconnection_time": 15)", number(&TransferSettings::reconnection_time), "15"},
      {R"("max_transfer_time": 16)", number(&TransferSettings::max_transfer_time), "16"},
  };
  ScopedJson empty(Json_Parse_Text("{}"));
  TransferSettings none;
  ASSERT_EQ(0, Read_Transfer_Settings(empty.get(), "t", &none));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    // Wraps the fragment into a whole object, for example {"bandwidth_qouta": 11}, so that the
    // view holds this one member and nothing else.
    ScopedJson view(Json_Parse_Text((std::string("{") + row.member + "}").c_str()));
    ASSERT_TRUE(view);
    TransferSettings s;
    ASSERT_EQ(0, Read_Transfer_Settings(view.get(), "t", &s));
    EXPECT_EQ(row.expected, row.field(s));
    // The other fields are compared with what the empty view gave, not with fixed text, so this
    // check holds whatever their defaults are.
    for (const Row& other : rows) {
      if (&other == &row) continue;
      EXPECT_EQ(other.field(none), other.field(s)) << "also changed: " << other.member;
    }
  }
}

TEST(TransferCommandFile, ShellGivesBackEveryEntry) {
  Sandbox sandbox;
  // A stand-in program that writes each argument it receives, NUL-ended.
  const std::string out = sandbox.Path("/args.out");
  // Arguments end in NUL and not in a newline because one of the entries contains a newline
  // itself. "$@" starts after the program name, so the first entry never reaches the output.
  sandbox.Install_Fake_Rclone("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                              out + "'\n");
  // Each entry carries characters that a shell would act on if they were not quoted: blanks,
  // variables, backquotes, separators, quotes, wildcards. The "$(touch ...)" entry would leave a
  // file behind if it ran, and the empty last entry must still arrive as a word of its own.
  const Args entries = {Rooted(kRclonePath),
                        "sync",
                        "/vol/a b/$HOME/`id`/\"q\"/back\\slash",
                        std::string(kTaskId) + ":/d;e|f&g",
                        "-P",
                        "--buffer-size",
                        "4M",
                        "--s3-upload-concurrency",
                        "$(touch " + sandbox.Path("/pwned") + ")",
                        "line\nbreak",
                        "-leading dash",
                        "'single'",
                        "!bang*?[x]~",
                        ""};
  const std::string files = sandbox.Path("/usr/local/tmp/sfy_excute_cmd_1");
  ASSERT_EQ(0, Write_Command_File(files, entries));
  std::string line = Slurp(files);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ('\n', line.back());
  // The result is a wait status and not a plain exit code, hence the macros.
  int status = Run_Shell_Command(line);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
  Args received;
  std::string text = Slurp(out);
  size_t start = 0;
  size_t end = text.find('\0');
  while (end != std::string::npos) {
    received.push_back(text.substr(start, end - start));
    start = end + 1;
    end = text.find('\0', start);
  }
  Args expected(entries.begin() + 1, entries.end());
  // Once the program name is gone the order is "sync", source, destination, "-P", which puts "-P"
  // at position 3 counted from 0. Adding an entry before it in the list means changing this
  // number.
  expected.erase(expected.begin() + 3);  // "-P" is not written
  EXPECT_EQ(expected, received);
  EXPECT_EQ(0, Probe_File(sandbox.Path("/pwned").c_str()));
}

// The installed rclone (1.60) accepts every option the vector can hold: a
// dry run between two local folders with each service's full vector.
TEST(TransferArguments, RealRcloneAcceptsEveryOption) {
  std::string real;
  for (const char* path : {"/usr/bin/rclone", "/usr/local/bin/rclone"}) {
    if (access(path, X_OK) == 0) real = path;
  }
  if (real.empty()) GTEST_SKIP() << "rclone is not installed";
  Sandbox sandbox;
  // The builder names the program by its rooted path, so a link at that place inside the sandbox
  // makes the unchanged vector start the installed rclone.
  std::filesystem::create_directories(std::filesystem::path(Rooted(kRclonePath)).parent_path());
  std::filesystem::create_symlink(real, Rooted(kRclonePath));
  const std::string from = sandbox.Make_Share("/Share/from");
  const std::string to = sandbox.Make_Share("/Share/to");
  Spit(from + "/a.jpg", "x");
  const TransferFiles files = Files();
  for (const char* type : {"MicrosoftAzure", "Alibaba", "JDcloud", "Baidu_Cloud", "IBM_Cloud"}) {
    SCOPED_TRACE(type);
    TransferSettings s = Azure_Upload();
    s.cloud_server_type = type;
    s.encrypted_connection_enable = false;
    s.bandwidth_limite_enable = true;
    s.bandwidth_qouta = 2048;
    s.mission_mode_enable = true;
    s.connection_timeout = 5;
    s.reconnection_interval = 10;
    s.reconnection_time = 3;
    // Folder sync is off so that the vector names both the filter and the include rule file, which
    // covers more options in one run.
    s.folder_sync_enable = false;
    s.source_folder_path = {"/Share/from"};
    s.file_included_enable = true;
    s.file_included = {".jpg"};
    s.maximum_size_filter_enable = true;
    s.maximum_size_value = 10;
    s.maximum_size_unit = "GB";
    s.minimum_size_filter_enable = true;
    s.minimum_size_value = 0;
    s.minimum_size_unit = "KB";
    s.jdcloud_storage_category = "STANDARD";
    s.baidu_cloud_storage_category = "STANDARD";
    s.has_upload_concurrency = true;
    s.upload_concurrency = "4";
    // The rule files have to exist before the run, since rclone stops when it cannot open a file
    // named by "--filter-from".
    ASSERT_EQ(0, Write_Rule_Files(s, files));
    Args args = Build_Transfer_Arguments(s, "/", files);
    // Places 2 and 3 are source and destination only in the general form; with "--fast-list" they
    // would be one further on. With local folders on both sides no service is contacted, while the
    // options are still parsed.
    args[2] = from;  // local folders on both sides
    args[3] = to;
    args.push_back("--dry-run");
    ProgramResult result = Run_Program(args, sandbox.Env(), "", 30);
    // An option that rclone does not know makes it exit with an error before any work, and its
    // error output, shown on failure, names that option.
    EXPECT_EQ(0, result.exit_status) << result.err;
  }
}

// Real syncs between local folders: the include rules keep their meaning in
// their filter form, and the versions folder at the destination's top is
// neither deleted nor counted as part of the source, whatever the filters.
TEST(TransferArguments, RealSyncKeepsTheVersionsFolderAndTheIncludeMeaning) {
  std::string real;
  for (const char* path : {"/usr/bin/rclone", "/usr/local/bin/rclone"}) {
    if (access(path, X_OK) == 0) real = path;
  }
  if (real.empty()) GTEST_SKIP() << "rclone is not installed";
  Sandbox sandbox;
  std::filesystem::create_directories(std::filesystem::path(Rooted(kRclonePath)).parent_path());
  std::filesystem::create_symlink(real, Rooted(kRclonePath));
  struct Row {
    const char* what;
    std::vector<std::string> included;
    std::vector<std::string> present, absent;
  };
  // With ".jpg", "stale.jpg" is taken in by the filter but missing from the source, so it is
  // deleted; "keep.txt" is filtered out and rclone leaves it alone. With an empty list no "- **"
  // is written, so everything is taken in and "keep.txt" goes too. "old.jpg" also matches "*.jpg"
  // and survives only because the rule for the versions folder comes first.
  const Row rows[] = {
      {"include .jpg",
       {".jpg"},
       {"a.jpg", "sub/c.jpg", "keep.txt", ".skyferry-versions/t/old.jpg"},
       {"b.txt", "stale.jpg"}},
      {"empty include list takes everything",
       {},
       {"a.jpg", "b.txt", "sub/c.jpg", ".skyferry-versions/t/old.jpg"},
       {"stale.jpg", "keep.txt"}},
  };
  const TransferFiles files = Files();
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets its own pair, such as from0 and to0, so files copied or deleted in one round
    // cannot decide the outcome of the next.
    const std::string from = sandbox.Make_Share("/Share/from" + std::to_string(round));
    const std::string to = sandbox.Make_Share("/Share/to" + std::to_string(round));
    ++round;
    for (const char* name : {"a.jpg", "b.txt", "sub/c.jpg"}) Spit(from + "/" + name, name);
    for (const char* name : {".skyferry-versions/t/old.jpg", "stale.jpg", "keep.txt"}) {
      Spit(to + "/" + name, name);
    }
    TransferSettings s = Azure_Upload();
    s.encrypted_connection_enable = false;
    s.file_included_enable = true;
    s.file_included = row.included;
    ASSERT_EQ(0, Write_Rule_Files(s, files));
    Args args = Build_Transfer_Arguments(s, "/", files);
    args[2] = from;
    args[3] = to;
    // This is a real run without "--dry-run": the checks below look at what was actually copied
    // and deleted, so both sides must be the sandbox folders set just above.
    ProgramResult result = Run_Program(args, sandbox.Env(), "", 30);
    ASSERT_EQ(0, result.exit_status) << result.err;
    EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
    for (const std::string& name : row.present) {
      EXPECT_TRUE(Probe_File((to + "/" + name).c_str())) << name;
    }
    for (const std::string& name : row.absent) {
      EXPECT_FALSE(Probe_File((to + "/" + name).c_str())) << name;
    }
  }
}

}  // namespace

namespace {

TEST(TransferArguments, VersionsGoToTheBackupDir) {
  Sandbox sandbox;
  const TransferFiles files = Files();
  TransferSettings in_folder = Azure_Upload();
  // Versions need both the flag and a stamp. The stamp counts seconds since the epoch and is
  // written in UTC, so 1768473000 becomes "20260115T103000Z".
  in_folder.version_keep_enable = true;
  in_folder.version_stamp = 1768473000;
  const Args plain = Build_Transfer_Arguments(Azure_Upload(), "/real", files);
  const Args kept = Build_Transfer_Arguments(in_folder, "/real", files);
  // The versions go to the top of the bucket, "container", and not below "/container/backup",
  // which keeps them apart from the destination that is being synced. The option comes last, after
  // everything the plain vector holds.
  EXPECT_EQ(kept,
            Cat({plain,
                 {"--backup-dir", std::string(kTaskId) + ":container/" + ".skyferry-versions/" +
                                      kTaskId + "/20260115T103000Z"}}));
  // With a stamp of 0 there is no folder name for the run, so the vector must equal that of a task
  // that keeps no versions, with no half-built "--backup-dir" in it.
  TransferSettings no_stamp = in_folder;
  no_stamp.version_stamp = 0;
  EXPECT_EQ(Build_Transfer_Arguments(no_stamp, "/real", files), plain);
}

}  // namespace
