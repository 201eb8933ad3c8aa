// Migration of first-format task records (no `configure_version`) to format
// 1 in place, through SFY_Edit_Task.  Takes no lock: run it while no other
// process changes task records.  Running it again changes nothing.
#ifndef SFY_STORE_DATA_FORMAT_MIGRATION_H_
#define SFY_STORE_DATA_FORMAT_MIGRATION_H_

#include <json-c/json.h>

#include <string>

// OSS endpoint hosts given to Alibaba records that lack an address.
inline constexpr const char kAlibabaTokyoEndpoint[] = "oss-ap-northeast-1.aliyuncs.com";
inline constexpr const char kAlibabaHangzhouEndpoint[] = "oss-cn-hangzhou.aliyuncs.com";

// What one migration pass did.
struct Migration_Summary {
  int converted = 0;  // first-format records whose final change was written
  int failed = 0;     // first-format records whose final change failed
  int skipped = 0;    // records that could not be read or viewed
};

// Converts every first-format record whose migration view can be built;
// records that carry `configure_version` (any value) are not touched.
void Update_Data_Format();

// The same pass, telling what it did in *summary (may be null).
void Update_Data_Format_With_Summary(Migration_Summary* summary);

// Converts one record, given its id and its migration view (borrowed).
// Always 0, as the callers of the format change expect; a failed change is
// tried again on the next pass since the record then still lacks
// `configure_version`.
int SFY_Update_Data_Format_Original_To_V1(const std::string& strTask_ID, json_object* oInfo_Result);

// The same conversion, returning the result of the final store change
// (0 when the record now carries `configure_version` "1").
int Convert_Record_To_V1(const std::string& task_id, json_object* view);

// sfy-admin migrate: runs the pass.  0 on success; 1 with one line on
// standard error on bad usage or when a record could not be written.
int SFY_Admin_Migrate(int argc, char** argv);

#endif  // SFY_STORE_DATA_FORMAT_MIGRATION_H_
