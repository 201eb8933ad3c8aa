// The command line of one transfer ("rclone sync"), its rule files and the
// command file that keeps the line of a JD Cloud transfer for verification.
#ifndef SFY_ENGINE_TRANSFER_COMMAND_H_
#define SFY_ENGINE_TRANSFER_COMMAND_H_

#include <json-c/json.h>

#include <cstdint>
#include <string>
#include <vector>

// User agent that every transfer names.
inline constexpr const char kTransferUserAgent[] = "corvane-sky-ferry/v1.0.0.r212+rclone/v1.50.2";

// What a transfer is built from: the members of the task's backup view.
// Missing members read as absent text (has_* false), 0 or false.
struct TransferSettings {
  std::string task_id;
  std::string cloud_server_type;
  // The record key of the service's endpoint when the task has none (a run
  // cannot reach the service then); empty otherwise.
  std::string missing_endpoint_key;
  bool upload = false;  // backup_mode "NAStoCloud"
  bool folder_sync_enable = false;
  bool encrypted_connection_enable = false;
  std::vector<std::string> source_folder_path;  // parsed JSON array
  std::vector<std::string> source_file_path;    // read only without folder sync
  std::string destination_path;
  bool bandwidth_limite_enable = false;
  int bandwidth_qouta = 0;
  int simultaneous_transfer_quantity = 0;
  bool mission_mode_enable = false;
  int connection_timeout = 0;
  int reconnection_interval = 0;
  int reconnection_time = 0;
  bool mission_time_limite_enable = false;
  int max_transfer_time = 0;
  bool file_included_enable = false;
  bool file_excluded_enable = false;
  std::vector<std::string> file_included;
  std::vector<std::string> custom_included;  // parsed, gives no rule
  std::vector<std::string> file_excluded;
  std::vector<std::string> custom_excluded;  // parsed, gives no rule
  bool maximum_size_filter_enable = false;
  int maximum_size_value = 0;
  std::string maximum_size_unit;
  bool minimum_size_filter_enable = false;
  int minimum_size_value = 0;
  std::string minimum_size_unit;
  bool has_azure_storage_category = false;
  std::string azure_storage_category;
  std::string jdcloud_storage_category;
  std::string baidu_cloud_storage_category;
  bool has_upload_concurrency = false;
  std::string upload_concurrency;  // text, as the backup view carries it
  int deletion_guard_percent = 0;  // 0: no guard
  bool version_keep_enable = false;
  int version_keep_days = 0;  // 0: not named (kDefaultVersionKeepDays)
  // The start time that names this run's version folder (0: none yet; the
  // run start sets it).
  int64_t version_stamp = 0;
  // A point-in-time restore made from the versions of this backup task
  // (empty: an ordinary task).
  std::string restore_of_task;
  int64_t restore_as_of = 0;
  std::vector<std::string> restore_paths;  // parsed JSON array
  std::string restore_conflict;
};

// Fills *settings from a backup view (json object from
// SFY_Json_From_Task_For_Backup) for the task `task_id`.  List members that
// are absent or do not parse as JSON arrays give empty lists; non-string
// elements are skipped.  0 on success, -1 for a null view or task id.
int Read_Transfer_Settings(json_object* backup_view, const char* task_id,
                           TransferSettings* settings);

// The names of the temporary files of one run, built from "/usr/local/tmp"
// (rooted) and the id of the starting process.
struct TransferFiles {
  std::string command_file;       // sfy_excute_cmd_%d
  std::string filter_rule_file;   // sfy_filter_from_rule_%d
  std::string include_rule_file;  // sfy_include_from_rule_%d
  std::string exclude_rule_file;  // sfy_exclude_from_rule_%d
};
TransferFiles Transfer_File_Names(int pid);

// The size-filter option value: "%d" and "G" for "GB", "M" for "MB", "k"
// for any other unit ("10G", "500k").
std::string Size_Filter_Value(int value, const std::string& unit);

// The lines of each rule file (each without its newline).  Share paths are
// mapped to their real paths with Resolve_Share_Path for uploads; an element
// that does not map,
// and every element holding a line break, gives no line (a line break would
// add a rule of its own).
std::vector<std::string> Filter_Rule_Lines(const TransferSettings& settings);
std::vector<std::string> Include_Rule_Lines(const TransferSettings& settings);
std::vector<std::string> Exclude_Rule_Lines(const TransferSettings& settings);

// The rule that keeps the versions folder at the top of the source and the
// destination out of every run ("- /.skyferry-versions/**").
std::string Versions_Filter_Rule();

// The include rule file's text in rclone's filter form: "+ " before each
// include line, and, in folder-sync mode with at least one line, "- **"
// after them (the exclusion that rclone adds after include rules; without
// folder sync the filter rule file ends in its own "- *").
std::string Include_Filter_Text(const TransferSettings& settings);

// The "--backup-dir" value of a run that keeps versions: VERSIONS/STAMP
// (Versions_Place with the task's remote); "" when the task keeps none, the
// run has no stamp or the destination names no bucket / share.
std::string Version_Backup_Dir(const TransferSettings& settings);

// Creates (truncating, mode 0600) the three rule files and writes each one
// whose condition holds: filter rules without folder sync, include rules
// (Include_Filter_Text) when enabled, exclude rules when enabled and include
// rules are not.  The other files stay empty.  0 when all three were written, negative -errno
// of the first failure otherwise.
int Write_Rule_Files(const TransferSettings& settings, const TransferFiles& files);

// The local side of the transfer: for an upload the real path of the first
// source folder (or "/" without folder sync), for a download the real path
// of the destination, so that rclone never starts from a link.  0 and
// *path; otherwise the refusal of Resolve_Share_Path (kSharePathOutside when
// a link leads out of the shares).  (The caller tests the result with
// Probe_File.)
int Transfer_Local_Path(const TransferSettings& settings, std::string* path);

// The first local path of the task that a link leads out of the shares (a
// source of an upload, in list order, or the destination of a download, its
// versions folder when it keeps versions, a link below its destination), as
// a share path; "" when
// none does.  A run checks this before it starts rclone, since links can
// appear after the task was saved.  (rclone does not enter the links below
// an upload's source.)
std::string Local_Path_Leading_Out(const TransferSettings& settings);

// The source (argument 3) and destination (argument 4).  `local_path` is the
// result of Transfer_Local_Path; remote sides are "<task id>:<path>".
void Transfer_Source_And_Destination(const TransferSettings& settings,
                                     const std::string& local_path, std::string* source,
                                     std::string* destination);

// What sets a run procedure's transfer apart from the general one.
struct TransferForm {
  bool force_folder_sync = false;  // folder sync always on, single files never read
  bool fast_list = false;          // "--fast-list" as the third entry, before the source
  bool verify = true;              // the JD Cloud command file and the verification of the verdict
};
// The general run, and the Baidu Cloud variant (for "Baidu_Cloud" tasks only).
inline constexpr TransferForm kGeneralTransferForm = {};
inline constexpr TransferForm kBaiduCloudTransferForm = {
    .force_folder_sync = true, .fast_list = true, .verify = false};

// The settings as a run of the form reads them: with force_folder_sync,
// folder sync on and no single files; otherwise as they are.
TransferSettings Settings_For_Form(TransferSettings settings, const TransferForm& form);

// The whole argument vector of the form (of Settings_For_Form(settings,
// form)), program path (rooted rclone) first, without the closing null entry
// (the caller adds it for execvp).
std::vector<std::string> Build_Transfer_Arguments(const TransferSettings& settings,
                                                  const std::string& local_path,
                                                  const TransferFiles& files,
                                                  const TransferForm& form = kGeneralTransferForm);

// The argument vector of a dry run of the transfer (Build_Transfer_Arguments
// without "-P" and with "--dry-run --use-json-log"): rclone then writes one
// JSON line per file it would copy or delete to standard error and changes
// nothing.
std::vector<std::string> Build_Dry_Run_Arguments(const TransferSettings& settings,
                                                 const std::string& local_path,
                                                 const TransferFiles& files,
                                                 const TransferForm& form = kGeneralTransferForm);

// The argument vector that lists, one path a line, every file of the
// transfer's destination that its filters take in ("lsf -R --files-only"
// with the transfer's destination and options, but for those that only a
// transfer takes).
std::vector<std::string> Build_Destination_Listing_Arguments(
    const TransferSettings& settings, const std::string& local_path, const TransferFiles& files,
    const TransferForm& form = kGeneralTransferForm);

// The command-file line: every entry but "-P", each as one shell word
// followed by a blank, then a newline.  The shell reads it back as exactly
// those entries.
std::string Command_File_Line(const std::vector<std::string>& arguments);

// Writes Command_File_Line to `path` (truncating, mode 0600).  0 or -errno.
int Write_Command_File(const std::string& path, const std::vector<std::string>& arguments);

#endif  // SFY_ENGINE_TRANSFER_COMMAND_H_
