// Take-over of the jobs of the appliance's built-in Amazon S3 backup
// facility: every job of its configuration becomes an "Amazon_S3" task, its
// crontab lines are removed once its task carries the schedule (otherwise
// they stay, and the progress log says why), the last error log of a failed
// job is copied to the task log, and the legacy configuration is deleted.
// Runs once per installation; its progress log is its marker file (0600).
#ifndef SFY_LEGACY_LEGACY_IMPORT_H_
#define SFY_LEGACY_LEGACY_IMPORT_H_

#include <string>
#include <vector>

#include "legacy/amazon_s3_backup_task.h"
#include "platform/conf_section.h"

// Files of the built-in facility (appliance layout, taken below SFY_ROOT).
inline constexpr const char kLegacyConfPath[] = "/usr/builtin/var/db/amazons3/amzs3";
inline constexpr const char kLegacyLogDir[] = "/usr/builtin/var/log/amazons3";
inline constexpr const char kLegacyAgentPath[] = "/usr/builtin/sbin/porterd";
// Marker and progress log of the import.
inline constexpr const char kImportMarkerPath[] =
    "/usr/local/Modbay/skyFerry/etc/Import_BK_AMZ_Conf_To_SFY";

// Reads the legacy jobs (one section per job, in file order) into *sections.
// A missing file is created empty (with its folder) and gives 0 with no
// sections, or -errno when it cannot be created.  Otherwise the
// Load_Conf_File result: 0, or negative with *sections untouched.
int Get_AmazonS3_Task_List(std::vector<ConfSection>* sections);

// The value of a legacy key in a job: the first occurrence, "" when missing.
std::string Legacy_Value(const ConfSection& job, const char* key);

// Fills the record from one legacy job (direction, server, sealed keys,
// sources and destination, fixed filters, name, schedule, bandwidth, mission
// settings): everything but the task id and the status.  Number values
// ("timeout", "reconnect_interval", "retry_mode_value", "period_mode_value",
// the bandwidth quota) are set only when they read as integers in range.
// 0 when the job can
// be imported; non-zero when it is abandoned (a required value missing, an
// unsupported server, a local folder that does not exist, an unusable
// schedule, or a refused setter).  The record may be partly filled then.
int Fill_Legacy_Task_Record(const ConfSection& job, Amazon_S3_Backup_Task* record);

// What one import run did.
enum class LegacyImportResult {
  kDone,         // the legacy jobs were read and converted
  kAlreadyDone,  // the marker exists: nothing was done
  kUnreadable,   // the legacy configuration could not be read: nothing imported
};

// The import with its outcome (the command line reports it).  See
// Import_Backup_Restore_Cloud_Backup_Data_To_Sky_Ferry.
LegacyImportResult Run_Legacy_Import();

// The import: nothing when the marker file exists; otherwise opens it as the
// progress log, converts every legacy job in file order into a task (created
// under the global lock), then deletes the legacy configuration.  Prints
// nothing.
void Import_Backup_Restore_Cloud_Backup_Data_To_Sky_Ferry();

#endif  // SFY_LEGACY_LEGACY_IMPORT_H_
