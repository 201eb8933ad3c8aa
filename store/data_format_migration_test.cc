/*
 * Checks the migration by writing record files into a sandbox, running the pass and reading the
 * files back. Some tests call the pass in this process, which also lets them look at the summary
 * counts; others start the sfy-admin program with the sandbox's environment and judge it by exit
 * status and standard error. Single values are compared through Stored, while whole files or the
 * whole folder are compared where the order of keys or the absence of any change matters. Each
 * test needs its Sandbox before the first record is written, since the record paths are rooted.
 */
#include "store/data_format_migration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace {

// The one id shared by the tests that need a single record.
constexpr char kId[] = "5d0c9e3a-7b21-4f6e-8a90-1c2b3d4e5f60";

// Writes the file text directly instead of going through the store's edit function, so a test can
// set up values that the current format no longer uses. The section name is the id, which is what
// makes the record readable under that id.
void Write_Record(const std::string& id, const std::vector<ConfPair>& pairs) {
  std::string text = "[" + id + "]\n";
  for (const ConfPair& pair : pairs) text += pair.key + " = " + pair.value + "\n";
  Spit(Task_File_Path(id.c_str()), text);
}

// Gives nullopt both for an unreadable record and for a missing key. An expected nullopt therefore
// does not tell the two apart, whereas an expected value proves that the record was read.
std::optional<std::string> Stored(const std::string& id, const char* key) {
  ConfSection section;
  if (SFY_Get_Task_Info(id.c_str(), &section) != 0) return std::nullopt;
  const char* value = section.Find(key);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Maps file names to full contents, so comparing two snapshots shows changed bytes as well as
// files that were added or removed. Files in subfolders are not visited.
std::map<std::string, std::string> Snapshot_Folder() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Task_Folder_Path())) {
    files[entry.path().filename().string()] = Slurp(entry.path().string());
  }
  return files;
}

// One first-format record and the value some key has after the migration.
struct Case {
  const char* name;
  // Pairs added after the common task_name; an empty list stands for a record with nothing else in
  // it.
  std::vector<ConfPair> record;
  const char* key;
  std::optional<std::string> expected;  // nullopt: key absent afterwards
};

TEST(DataFormatMigration, ConvertsFirstFormatValues) {
  // The stored text is ["\/Share\/photos 2020"]: the JSON writer escapes each slash, and the C++
  // literal doubles each backslash. The same text serves as the result for a single path and as
  // the input that must stay.
  const std::string path_list = "[\"\\/Share\\/photos 2020\"]";
  const Case cases[] = {
      {"monthly day number",
       {{"schedule_frequency", "Monthly"}, {"schedule_day", "15"}},
       "schedule_day",
       "[15]"},
      {"once day number read like a stream",
       {{"schedule_frequency", "Once"}, {"schedule_day", " 7th"}},
       "schedule_day",
       "[7]"},
      {"monthly list stays",
       {{"schedule_frequency", "Monthly"}, {"schedule_day", "[1,15]"}},
       "schedule_day",
       "[1,15]"},
      {"monthly day 40 stays",
       {{"schedule_frequency", "Monthly"}, {"schedule_day", "40"}},
       "schedule_day",
       "40"},
      {"monthly day not a number stays",
       {{"schedule_frequency", "Monthly"}, {"schedule_day", "x"}},
       "schedule_day",
       "x"},
      {"daily day untouched",
       {{"schedule_frequency", "Daily"}, {"schedule_day", "15"}},
       "schedule_day",
       "15"},
      {"weekly name",
       {{"schedule_frequency", "Weekly"}, {"schedule_week", "Friday"}},
       "schedule_week",
       "[\"Friday\"]"},
      {"weekly lower case stays",
       {{"schedule_frequency", "Weekly"}, {"schedule_week", "friday"}},
       "schedule_week",
       "friday"},
      {"weekly list stays",
       {{"schedule_frequency", "Weekly"}, {"schedule_week", "[\"Monday\"]"}},
       "schedule_week",
       "[\"Monday\"]"},
      {"weekly without week still converted",
       {{"schedule_frequency", "Weekly"}},
       "configure_version",
       "1"},
      {"folder sync absent", {}, "folder_sync_enable", "true"},
      {"folder sync false kept", {{"folder_sync_enable", "false"}}, "folder_sync_enable", "false"},
      {"single source path",
       {{"source_folder_path", "/Share/photos 2020"}},
       "source_folder_path",
       path_list},
      {"source list stays", {{"source_folder_path", path_list}}, "source_folder_path", path_list},
      {"no source path stays absent", {}, "source_folder_path", std::nullopt},
      {"include rules without flag", {{"file_included", "[\"*.jpg\"]"}}, "file_included", "[]"},
      {"include flag then false",
       {{"file_included", "[\"*.jpg\"]"}},
       "file_included_enable",
       "false"},
      {"include custom emptied", {{"custom_included", "[\"a\"]"}}, "custom_included", "[]"},
      {"include flag kept with lists",
       {{"file_included_enable", "true"}, {"file_included", "[\"*.jpg\"]"}},
       "file_included",
       "[\"*.jpg\"]"},
      {"exclude rules without flag", {{"file_excluded", "[\"*.tmp\"]"}}, "file_excluded", "[]"},
      {"exclude flag kept",
       {{"file_excluded_enable", "true"}, {"custom_excluded", "[\"b\"]"}},
       "custom_excluded",
       "[\"b\"]"},
      {"max size flag absent", {}, "maximum_size_filter_enable", "false"},
      {"min size flag kept",
       {{"minimum_size_filter_enable", "true"}},
       "minimum_size_filter_enable",
       "true"},
      {"alibaba china",
       {{"cloud_server_type", "Alibaba"}, {"Alibaba_server", "Alibaba_Cloud_OSS_China"}},
       "Alibaba_server_address",
       kAlibabaHangzhouEndpoint},
      {"alibaba international",
       {{"cloud_server_type", "Alibaba"}, {"Alibaba_server", "Alibaba_Cloud_OSS"}},
       "Alibaba_server_address",
       kAlibabaTokyoEndpoint},
      {"alibaba address kept",
       {{"cloud_server_type", "Alibaba"},
        {"Alibaba_server", "Alibaba_Cloud_OSS_China"},
        {"Alibaba_server_address", "oss-cn-shanghai.aliyuncs.com"}},
       "Alibaba_server_address",
       "oss-cn-shanghai.aliyuncs.com"},
      {"alibaba other region",
       {{"cloud_server_type", "Alibaba"}, {"Alibaba_server", "Other"}},
       "Alibaba_server_address",
       std::nullopt},
      {"not alibaba",
       {{"cloud_server_type", "JDcloud"}, {"Alibaba_server", "Alibaba_Cloud_OSS"}},
       "Alibaba_server_address",
       std::nullopt},
      {"no type",
       {{"Alibaba_server", "Alibaba_Cloud_OSS"}},
       "Alibaba_server_address",
       std::nullopt},
      {"version added", {}, "configure_version", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sandbox for each case, since they all use the same id and the pass converts every
    // record it finds.
    Sandbox sandbox;
    // The name comes first in every record, so even a case without pairs of its own has one key in
    // its section.
    std::vector<ConfPair> record = {{"task_name", "t"}};
    record.insert(record.end(), c.record.begin(), c.record.end());
    Write_Record(kId, record);
    Update_Data_Format();
    // Both sides are optionals, so a case can also demand that a key is absent, as for an Alibaba
    // record whose region is unknown.
    EXPECT_EQ(Stored(kId, c.key), c.expected);
  }
}

TEST(DataFormatMigration, RecordsWithAVersionOrWithoutAViewAreNotTouched) {
  Sandbox sandbox;
  const std::string versioned = "5d0c9e3a-7b21-4f6e-8a90-000000000001";
  const std::string unviewable = "5d0c9e3a-7b21-4f6e-8a90-000000000002";
  const std::string unreadable = "5d0c9e3a-7b21-4f6e-8a90-000000000003";
  // The schedule would become [15] if the record were converted. Version "7" shows that any value
  // of the mark protects the record, not just "1".
  Write_Record(
      versioned,
      {{"configure_version", "7"}, {"schedule_frequency", "Monthly"}, {"schedule_day", "15"}});
  // The year "20x4" keeps the migration view from being built, although the record itself can be
  // read. The plain folder path would be wrapped in a list if the conversion were reached.
  Write_Record(unviewable, {{"schedule_year", "20x4"}, {"source_folder_path", "/Share/a"}});
  // The section name differs from the file name, so looking up the record by its id fails before
  // there is a view.
  Spit(Task_File_Path(unreadable.c_str()), "[not-this-id]\nsource_folder_path = /Share/a\n");
  std::map<std::string, std::string> before = Snapshot_Folder();
  Migration_Summary summary;
  Update_Data_Format_With_Summary(&summary);
  EXPECT_EQ(Snapshot_Folder(), before);
  EXPECT_EQ(summary.converted, 0);
  // The unviewable and the unreadable record make two. The versioned one is passed over without
  // being counted, so a count of 3 would mean that it was taken for a failure to read.
  EXPECT_EQ(summary.skipped, 2);
  EXPECT_EQ(summary.failed, 0);
}

TEST(DataFormatMigration, MissingKeysAreAppendedInTheirOrder) {
  Sandbox sandbox;
  // The keys present here cover both kinds of change: source_folder_path and schedule_day get new
  // values, while the size flag "true" has to survive. The other keys are left out so that their
  // defaults are added.
  Write_Record(kId, {{"task_name", "t"},
                     {"source_folder_path", "/Share/a"},
                     {"maximum_size_filter_enable", "true"},
                     {"schedule_frequency", "Monthly"},
                     {"schedule_day", "3"}});
  // The inner conversion returns an error for a null view before any edit; this wrapper drops that
  // result.
  EXPECT_EQ(SFY_Update_Data_Format_Original_To_V1(kId, nullptr), 0)
      << "no view: nothing to do, still 0";
  Update_Data_Format();
  // Changed keys keep their place and missing ones follow at the end, in the order of the final
  // change list. The maximum size flag is not repeated there because it was already stored, and no
  // Alibaba address appears because the record has no server type.
  EXPECT_EQ(Slurp(Task_File_Path(kId)), std::string("[") + kId +
                                            "]\n"
                                            "task_name = t\n"
                                            "source_folder_path = [\"\\/Share\\/a\"]\n"
                                            "maximum_size_filter_enable = true\n"
                                            "schedule_frequency = Monthly\n"
                                            "schedule_day = [3]\n"
                                            "configure_version = 1\n"
                                            "folder_sync_enable = true\n"
                                            "file_included_enable = false\n"
                                            "file_excluded_enable = false\n"
                                            "file_included = []\n"
                                            "custom_included = []\n"
                                            "file_excluded = []\n"
                                            "custom_excluded = []\n"
                                            "minimum_size_filter_enable = false\n");
}

// A folder of first-format records converted by the maintenance program;
// the second run must not change a byte.
TEST(DataFormatMigration, AdminMigrateConvertsInPlaceAndIsIdempotent) {
  Sandbox sandbox;
  const std::string first = "5d0c9e3a-7b21-4f6e-8a90-0000000000a1";
  const std::string second = "5d0c9e3a-7b21-4f6e-8a90-0000000000a2";
  const std::string third = "5d0c9e3a-7b21-4f6e-8a90-0000000000a3";
  // Takes the weekly, the Alibaba and the source path conversions at once. Its include rule has no
  // flag beside it, so the rule must end up as [].
  Write_Record(first, {{"task_name", "photos"},
                       {"cloud_server_type", "Alibaba"},
                       {"Alibaba_server", "Alibaba_Cloud_OSS_China"},
                       {"source_folder_path", "/Share/photos"},
                       {"backup_scheduling_enable", "true"},
                       {"schedule_frequency", "Weekly"},
                       {"schedule_week", "Sunday"},
                       {"schedule_hour", "2"},
                       {"schedule_minute", "0"},
                       {"file_included", "[\"*.jpg\"]"}});
  // Takes the day number conversion, and its stored "false" must not be replaced by the default
  // "true" for folder sync.
  Write_Record(second, {{"task_name", "music"},
                        {"cloud_server_type", "BackBlaze"},
                        {"source_folder_path", "/Share/music"},
                        {"schedule_frequency", "Monthly"},
                        {"schedule_day", "28"},
                        {"folder_sync_enable", "false"}});
  // Already carries the version, so it has to come through byte for byte.
  Write_Record(third,
               {{"task_name", "docs"}, {"configure_version", "1"}, {"source_folder_path", "[]"}});
  const std::string third_before = Slurp(Task_File_Path(third.c_str()));

  // The program receives its root through the sandbox's environment, so it works on the records
  // written above.
  std::vector<std::string> argv = {Program_Path("sfy-admin"), "migrate"};
  ProgramResult run1 = Run_Program(argv, sandbox.Env());
  ASSERT_EQ(run1.exit_status, 0) << run1.err;
  EXPECT_EQ(run1.err, "");
  EXPECT_EQ(Stored(first, "schedule_week"), "[\"Sunday\"]");
  EXPECT_EQ(Stored(first, "Alibaba_server_address"), kAlibabaHangzhouEndpoint);
  EXPECT_EQ(Stored(first, "file_included"), "[]");
  EXPECT_EQ(Stored(first, "configure_version"), "1");
  EXPECT_EQ(Stored(second, "schedule_day"), "[28]");
  EXPECT_EQ(Stored(second, "folder_sync_enable"), "false");
  EXPECT_EQ(Stored(second, "source_folder_path"), "[\"\\/Share\\/music\"]");
  EXPECT_EQ(Slurp(Task_File_Path(third.c_str())), third_before);

  // Taken after the first run: by now all three records carry `configure_version`, so the second
  // run passes over each of them before any edit.
  std::map<std::string, std::string> after_first = Snapshot_Folder();
  ProgramResult run2 = Run_Program(argv, sandbox.Env());
  ASSERT_EQ(run2.exit_status, 0) << run2.err;
  EXPECT_EQ(Snapshot_Folder(), after_first);

  // Any argument after "migrate" is bad usage and is refused before the pass starts.
  ProgramResult bad = Run_Program({Program_Path("sfy-admin"), "migrate", "extra"}, sandbox.Env());
  EXPECT_NE(bad.exit_status, 0);
  // One newline means exactly one line of message, as the command promises for bad usage.
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

// A first-format folder text that json-c would take for a number followed by
// a comment running past the text ("2023//archive") is a folder, read
// without reading past the value (the run is checked under AddressSanitizer
// in the sanitized build).
TEST(DataFormatMigration, FolderTextsThatLookLikeJsonWithCommentsAreFolders) {
  Sandbox sandbox;
  struct Case {
    const char* folder;
    const char* stored;
  } cases[] = {
      {"2023//archive", "[\"2023\\/\\/archive\"]"},
      {"2023/*archive", "[\"2023\\/*archive\"]"},
      {"[\"a\"]/*", "[\"[\\\"a\\\"]\\/*\"]"},
      {"/Share/2023//x", "[\"\\/Share\\/2023\\/\\/x\"]"},
  };
  int n = 0;
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    // The counter supplies the last digit of the id, giving b1 to b4. It has to stay a single
    // digit, or the last group would grow beyond twelve characters.
    const std::string id = "5d0c9e3a-7b21-4f6e-8a90-0000000000b" + std::to_string(++n);
    Write_Record(id, {{"task_name", "t" + std::to_string(n)},
                      {"cloud_server_type", "BackBlaze"},
                      {"source_folder_path", c.folder}});
    ids.push_back(id);
  }
  ProgramResult run = Run_Program({Program_Path("sfy-admin"), "migrate"}, sandbox.Env());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The ids were collected in the order of the cases, so one index serves both.
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(Stored(ids[i], "source_folder_path"), cases[i].stored)
        << "folder '" << cases[i].folder << "'";
  }
}

TEST(DataFormatMigration, EmptyOrMissingFolderIsASuccess) {
  Sandbox sandbox;
  // No record was written, so there is nothing to convert and nothing that can fail: the counts
  // stay at zero and the command ends with 0.
  ProgramResult run = Run_Program({Program_Path("sfy-admin"), "migrate"}, sandbox.Env());
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

}  // namespace
