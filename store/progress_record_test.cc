/*
 * Checks the progress record through the real file it is stored in, and the key names given to the
 * pages. The first test follows one record from absent to written, read and removed, and its steps
 * depend on that order. The second puts unusable texts straight into the file, bypassing the
 * writer, and the third needs no file at all.
 */
#include "store/progress_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_utils.h"
#include "platform/json.h"
#include "store/task_files.h"
#include "testsupport/sandbox.h"

namespace {

const std::string kId = "6a1c0b4e-2f3d-4e5a-9b8c-000000000001";

// A record is written whole and owner-only, read back as it was written,
// and removed; reading never answers with what is not a record.
TEST(ProgressRecord, WrittenReadAndRemoved) {
  Sandbox sandbox;
  EXPECT_FALSE(Read_Progress_Record(kId)) << "no record yet";
  EXPECT_EQ(Write_Progress_Record(kId, nullptr), -1);
  // The refused null write must not leave even an empty file behind.
  EXPECT_FALSE(Probe_File(Progress_Record_Path(kId).c_str()));

  ScopedJson record(Json_New_Object());
  Json_Add_Int(record.get(), kProgressPercentage, 47);
  Json_Add_String(record.get(), kProgressNotice, "retrying");
  ASSERT_EQ(Write_Progress_Record(kId, record.get()), 0);
  struct stat st {};
  ASSERT_EQ(stat(Progress_Record_Path(kId).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ScopedJson read = Read_Progress_Record(kId);
  ASSERT_TRUE(read);
  EXPECT_EQ(Json_Int(read.get(), kProgressPercentage), 47);
  EXPECT_EQ(Json_Text(read.get(), kProgressNotice), "retrying");

  Remove_Progress_Record(kId);
  EXPECT_FALSE(Probe_File(Progress_Record_Path(kId).c_str()));
  EXPECT_FALSE(Read_Progress_Record(kId));
  Remove_Progress_Record(kId);  // nothing left to remove: no harm
}

// The first two texts are not complete JSON, while the list and the number parse well and must be
// turned away for their type.
TEST(ProgressRecord, TextsThatAreNoRecordReadAsNone) {
  Sandbox sandbox;
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"an empty file just made", ""},
      {"half a record", "{\"total_perc"},
      {"a list", "[1, 2]"},
      {"a number", "47"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(Progress_Record_Path(kId), c.text);
    EXPECT_FALSE(Read_Progress_Record(kId));
  }
}

// The pages read the keys by these names; they are the record's own.
TEST(ProgressRecord, KeyNamesForThePages) {
  ScopedJson keys(Json_Parse_Text(Progress_Keys_Json().c_str()));
  ASSERT_TRUE(keys);
  // Spelled out rather than taken from the constants, so that changing a constant's value fails
  // here.
  const std::pair<const char*, const char*> expected[] = {
      {"percentage", "total_percentage"},
      {"elapsed_seconds", "elapsed_time_total_second"},
      {"eta_seconds", "eta_total_second"},
      {"total_size", "total_size"},
      {"speed", "speed"},
      {"files", "backuping_file"},
      {"notice", "notice"},
      {"file_name", "file_name"},
      {"file_percentage", "backup_percentage"}};
  for (const auto& [name, key] : expected) EXPECT_EQ(Json_Text(keys.get(), name), key) << name;
  // The loop would not notice an extra key; the length check does.
  EXPECT_EQ(json_object_object_length(keys.get()), static_cast<int>(std::size(expected)));
}

}  // namespace
