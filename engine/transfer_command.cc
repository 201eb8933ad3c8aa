/*
 * Turns a task's JSON view into settings, and the settings into rclone's rule files and argument
 * lists. Read_Transfer_Settings comes first; Transfer_Local_Path then gives the local side, and
 * Write_Rule_Files must have run before rclone starts, because the arguments only name those
 * files. The transfer, its dry run and the destination listing all draw on General_Arguments, so
 * an option added there reaches all three. The upload flag decides which side is local: a restore
 * swaps source and destination.
 */
#include "engine/transfer_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/version_layout.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/scoped.h"
#include "platform/services.h"
#include "platform/share_path.h"
#include "platform/shell_escape.h"
#include "store/task_files.h"

namespace {

// A rule line must stay one line: an element with a line break is dropped,
// so that it cannot add a rule of its own.
bool Fits_One_Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

// True when the text is one of the storage classes of the service `type`.
bool Is_Storage_Class_Of(const std::string& type, const std::string& value) {
  // An unknown service has no classes, hence the null check before its list is read. When this
  // gives false, the callers leave out "--s3-storage-class" instead of passing the value on.
  const ServiceFacts* service = Find_Service(type.c_str());
  return service != nullptr &&
         Find_Service_Choice(service->storage_classes, value.c_str()) != nullptr;
}

// Every line gets its line end, the last one too; no lines give an empty text, which
// Write_Rule_Files writes as an empty file.
std::string Join_Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The task's id doubles as the name of its rclone remote, so path "bkt/backup" becomes "<task
// id>:bkt/backup". A remote of that name has to be in rclone's configuration when the command
// runs.
std::string Remote_Path(const std::string& task_id, const std::string& path) {
  return task_id + ":" + path;
}

// The options of the task's cloud service, in their order.
void Append_Service_Options(const TransferSettings& s, std::vector<std::string>* args) {
  const std::string& type = s.cloud_server_type;
  if (type == "MicrosoftAzure") {
    // The tier is named only when the view holds a category. "Regular" becomes "Hot" and "Archive"
    // stays; any other text, an empty one included, becomes "Cool".
    if (s.upload && s.has_azure_storage_category) {
      args->push_back("--azureblob-access-tier");
      if (s.azure_storage_category == "Regular") {
        args->push_back("Hot");
      } else if (s.azure_storage_category == "Archive") {
        args->push_back("Archive");
      } else {
        args->push_back("Cool");
      }
    }
  } else if (type == "Alibaba") {
    args->push_back("--s3-force-path-style=false");
  } else if (type == "JDcloud") {
    if (!s.upload) return;
    // An option and its value may be two entries or one joined by "=". In the first form they must
    // stay next to each other, as rclone takes the entry after the option for its value.
    args->insert(args->end(), {"--s3-upload-cutoff", "5G", "--contimeout=30m"});
    if (Is_Storage_Class_Of(type, s.jdcloud_storage_category)) {
      args->insert(args->end(), {"--s3-storage-class", s.jdcloud_storage_category});
    }
  } else if (type == "Baidu_Cloud") {
    if (!s.upload) return;
    // With a cutoff of 0 even small files go up in chunks, which is where the
    // "--s3-upload-concurrency" added below has its effect.
    args->insert(args->end(), {"--s3-upload-cutoff", "0", "--s3-force-path-style=false"});
    if (Is_Storage_Class_Of(type, s.baidu_cloud_storage_category)) {
      args->insert(args->end(), {"--s3-storage-class", s.baidu_cloud_storage_category});
    }
    if (s.has_upload_concurrency) {
      args->insert(args->end(), {"--s3-upload-concurrency", s.upload_concurrency});
    }
  } else if (type == "IBM_Cloud") {
    if (s.upload && s.has_upload_concurrency) {
      args->insert(args->end(), {"--s3-upload-concurrency", s.upload_concurrency});
    }
  }
}

}  // namespace

namespace {

// The members that every backup view gives, by the kind of their value.
constexpr std::pair<const char*, std::string TransferSettings::*> kTextMembers[] = {
    {"cloud_server_type", &TransferSettings::cloud_server_type},
    {"destination_path", &TransferSettings::destination_path},
    {"JDcloud_storage_category", &TransferSettings::jdcloud_storage_category},
    {"Baidu_cloud_storage_category", &TransferSettings::baidu_cloud_storage_category},
};
// Each row ties a JSON key to the member it fills, so a new switch needs a member and a row here,
// but no new reading code. The keys must match the view letter for letter, unusual spellings
// included.
constexpr std::pair<const char*, bool TransferSettings::*> kFlagMembers[] = {
    {"folder_sync_enable", &TransferSettings::folder_sync_enable},
    {"encrypted_connection_enable", &TransferSettings::encrypted_connection_enable},
    {"bandwidth_limite_enable", &TransferSettings::bandwidth_limite_enable},
    {"mission_mode_enable", &TransferSettings::mission_mode_enable},
    {"mission_time_limite_enable", &TransferSettings::mission_time_limite_enable},
    {"file_included_enable", &TransferSettings::file_included_enable},
    {"file_excluded_enable", &TransferSettings::file_excluded_enable},
    {"maximum_size_filter_enable", &TransferSettings::maximum_size_filter_enable},
    {"minimum_size_filter_enable", &TransferSettings::minimum_size_filter_enable},
};
// Kept apart from the switches because the member pointer's type differs: one table cannot hold
// pointers to both bool and int members.
constexpr std::pair<const char*, int TransferSettings::*> kNumberMembers[] = {
    {"bandwidth_qouta", &TransferSettings::bandwidth_qouta},
    {"simultaneous_transfer_quantity", &TransferSettings::simultaneous_transfer_quantity},
    {"connection_timeout", &TransferSettings::connection_timeout},
    {"reconnection_interval", &TransferSettings::reconnection_interval},
    {"reconnection_time", &TransferSettings::reconnection_time},
    {"max_transfer_time", &TransferSettings::max_transfer_time},
    {"deletion_guard_percent", &TransferSettings::deletion_guard_percent},
};

}  // namespace

// Returns 0 on success and -1 when an argument is null. The values are gathered in a local object
// and moved out at the end, so *settings is untouched on failure. version_stamp is not read from
// the view; a caller that wants versions kept has to set it before building arguments.
int Read_Transfer_Settings(json_object* backup_view, const char* task_id,
                           TransferSettings* settings) {
  if (backup_view == nullptr || task_id == nullptr || settings == nullptr) return -1;
  TransferSettings s;
  s.task_id = task_id;
  for (const auto& [key, member] : kTextMembers) s.*member = Json_Text(backup_view, key);
  for (const auto& [key, member] : kFlagMembers) s.*member = Json_Bool(backup_view, key);
  for (const auto& [key, member] : kNumberMembers) s.*member = Json_Int(backup_view, key);
  // Any other mode, a missing one included, is taken as a restore.
  s.upload = Json_Text(backup_view, "backup_mode") == "NAStoCloud";
  // A service that needs an endpoint the view does not give is only noted here: the function still
  // returns 0, and the caller has to look at missing_endpoint_key.
  if (const ServiceFacts* service = Find_Service(s.cloud_server_type.c_str())) {
    if (service->endpoint_key != nullptr && Json_Text(backup_view, service->endpoint_key).empty())
      s.missing_endpoint_key = service->endpoint_key;
  }
  s.source_folder_path = Json_Text_List(backup_view, "source_folder_path");
  // The members that only count with their switch are read only then.
  if (!s.folder_sync_enable) s.source_file_path = Json_Text_List(backup_view, "source_file_path");
  if (s.file_included_enable) {
    s.file_included = Json_Text_List(backup_view, "file_included");
    s.custom_included = Json_Text_List(backup_view, "custom_included");
  }
  // Inclusion wins when both switches are on. Write_Rule_Files and General_Arguments choose in the
  // same order, so the exclusion lists would not be used and are not read.
  if (s.file_excluded_enable && !s.file_included_enable) {
    s.file_excluded = Json_Text_List(backup_view, "file_excluded");
    s.custom_excluded = Json_Text_List(backup_view, "custom_excluded");
  }
  if (s.maximum_size_filter_enable) {
    s.maximum_size_value = Json_Int(backup_view, "maximum_size_value");
    s.maximum_size_unit = Json_Text(backup_view, "maximum_size_unit");
  }
  if (s.minimum_size_filter_enable) {
    s.minimum_size_value = Json_Int(backup_view, "minimum_size_value");
    s.minimum_size_unit = Json_Text(backup_view, "minimum_size_unit");
  }
  // Json_Find_Text tells a missing member from an empty one, which Json_Text would not. The
  // separate flag keeps that difference for Append_Service_Options, which adds no option when the
  // member is missing.
  const char* azure = Json_Find_Text(backup_view, "Azure_Storage_Category");
  s.has_azure_storage_category = azure != nullptr;
  if (azure != nullptr) s.azure_storage_category = azure;
  const char* concurrency = Json_Find_Text(backup_view, "upload_concurrency");
  s.has_upload_concurrency = concurrency != nullptr;
  if (concurrency != nullptr) s.upload_concurrency = concurrency;
  s.version_keep_enable = Json_Bool(backup_view, kVersionKeepEnableKey);
  s.version_keep_days = Json_Int(backup_view, kVersionKeepDaysKey);
  // A restore that names its backup task without a moment is an ordinary
  // restore (it only reads through that task's encryption).
  int64_t as_of = 0;
  const std::string restore_of = Json_Text(backup_view, kRestoreOfTaskKey);
  // Both the task and the moment must be there; otherwise all four restore members keep their
  // defaults, so they are set together or not at all.
  if (!restore_of.empty() && Json_Get_Int64(backup_view, kRestoreAsOfKey, &as_of) == 0) {
    s.restore_of_task = restore_of;
    s.restore_as_of = as_of;
    s.restore_paths = Json_Text_List(backup_view, kRestorePathsKey);
    s.restore_conflict = Json_Text(backup_view, kRestoreConflictKey);
  }
  *settings = std::move(s);
  return 0;
}

// All the paths come from one pid, so the code that writes the files and the code that names them
// to rclone must use the same one.
TransferFiles Transfer_File_Names(int pid) {
  TransferFiles files;
  files.command_file = Run_Command_File_Path(pid);
  files.filter_rule_file = Filter_Rule_File_Path(pid);
  files.include_rule_file = Include_Rule_File_Path(pid);
  files.exclude_rule_file = Exclude_Rule_File_Path(pid);
  return files;
}

// 5 with "GB" gives "5G" and 200 with "MB" gives "200M". Any other unit, an empty one included,
// counts as "k".
std::string Size_Filter_Value(int value, const std::string& unit) {
  const char* suffix = "k";
  if (unit == "GB") {
    suffix = "G";
  } else if (unit == "MB") {
    suffix = "M";
  }
  return std::to_string(value) + suffix;
}

std::vector<std::string> Filter_Rule_Lines(const TransferSettings& settings) {
  std::vector<std::string> lines;
  // Uploads name the real paths below "/" (rclone does not enter a link on
  // its way down); a share path that no longer maps gives no line (the other
  // lines are still written).
  auto side_path = [&settings](const std::string& element, std::string* path) {
    // In a restore the elements are paths on the remote, which have no share to be resolved
    // against, so they go into the rules as given.
    if (!settings.upload) {
      *path = element;
      return true;
    }
    std::string mapped;
    return Resolve_Share_Path(element.c_str(), &mapped, path) == 0;
  };
  for (const std::string& folder : settings.source_folder_path) {
    std::string path;
    // The line break test comes after the mapping because the resolved path, not the element, is
    // what ends up in the rule.
    if (side_path(folder, &path) && Fits_One_Line(path)) lines.push_back("+ " + path + "/**");
  }
  for (const std::string& file : settings.source_file_path) {
    std::string path;
    if (side_path(file, &path) && Fits_One_Line(path)) lines.push_back("+ " + path);
  }
  // rclone obeys the first rule that matches, so this one must stay last: placed earlier, it would
  // shut out the folders and files named after it. If no other line could be made it stands alone,
  // and no file is transferred.
  lines.push_back("- *");
  return lines;
}

std::vector<std::string> Include_Rule_Lines(const TransferSettings& settings) {
  std::vector<std::string> lines;
  for (const std::string& pattern : settings.file_included) {
    // ".doc" becomes "*.doc". Without a leading slash the pattern applies at any depth, not just
    // at the top.
    if (Fits_One_Line(pattern)) lines.push_back("*" + pattern);
  }
  return lines;
}

// Gives bare patterns, since "--exclude-from" itself makes each line an exclusion. The include
// patterns travel in a "--filter-from" file instead and need the "+ " that Include_Filter_Text
// puts before them.
std::vector<std::string> Exclude_Rule_Lines(const TransferSettings& settings) {
  std::vector<std::string> lines;
  for (const std::string& pattern : settings.file_excluded) {
    if (Fits_One_Line(pattern)) lines.push_back("*" + pattern);
  }
  return lines;
}

// The slash at the front ties the rule to the top of the tree. A folder of the same name deeper
// down is still transferred, which agrees with how the preview tells the versions folder apart.
std::string Versions_Filter_Rule() { return std::string("- /") + kVersionsFolderName + "/**"; }

std::string Include_Filter_Text(const TransferSettings& settings) {
  std::vector<std::string> lines;
  for (const std::string& line : Include_Rule_Lines(settings)) lines.push_back("+ " + line);
  // With folder sync, ".doc" gives "+ *.doc" and then "- **", which shuts out the rest. Without it
  // the filter rule file comes next and has its own closing rule; a "- **" here would keep its
  // lines from ever being reached. When no pattern is usable the text stays empty, as a lone "-
  // **" would exclude everything.
  if (settings.folder_sync_enable && !lines.empty()) lines.push_back("- **");
  return Join_Lines(lines);
}

// Each stamp has a folder of its own below the task's versions root. An empty result means no
// "--backup-dir", and rclone then deletes and replaces files without setting the old ones aside.
std::string Version_Backup_Dir(const TransferSettings& settings) {
  if (!settings.version_keep_enable || settings.version_stamp <= 0) return "";
  const VersionsPlace place = Versions_Place(settings.upload, settings.task_id, settings.task_id,
                                             settings.destination_path);
  if (!place.ok) return "";
  return place.root + "/" + Version_Stamp_Text(settings.version_stamp);
}

// Takes the settings as they are, whereas the argument builders apply Settings_For_Form
// themselves. When the form forces folder sync, pass the adapted settings here too; otherwise the
// include file lacks its closing "- **" while the arguments no longer name the filter rule file.
int Write_Rule_Files(const TransferSettings& settings, const TransferFiles& files) {
  std::string filter, include, exclude;
  if (!settings.folder_sync_enable) filter = Join_Lines(Filter_Rule_Lines(settings));
  if (settings.file_included_enable) {
    include = Include_Filter_Text(settings);
  } else if (settings.file_excluded_enable) {
    exclude = Join_Lines(Exclude_Rule_Lines(settings));
  }
  int first_failure = 0;
  const std::pair<const std::string*, const std::string*> writes[] = {
      {&files.filter_rule_file, &filter},
      {&files.include_rule_file, &include},
      {&files.exclude_rule_file, &exclude},
  };
  // Every file is written, empty when its switch is off, and one failure does not stop the others.
  // The first non-zero result is returned, so 0 means that all writes succeeded.
  for (const auto& [path, text] : writes) {
    int result = Write_Private_File(*path, *text, false);
    if (result != 0 && first_failure == 0) first_failure = result;
  }
  return first_failure;
}

int Transfer_Local_Path(const TransferSettings& settings, std::string* path) {
  std::string mapped;
  if (settings.upload) {
    // Without folder sync the chosen folders and files may lie in different shares, so the source
    // is "/" and the rules from Filter_Rule_Lines, which hold full paths, narrow it down.
    if (!settings.folder_sync_enable) {
      *path = "/";
      return 0;
    }
    // Folder sync works on one folder, the first of the list; the check must come before front(),
    // which is undefined on an empty vector.
    if (settings.source_folder_path.empty()) return kSharePathRefused;
    return Resolve_Share_Path(settings.source_folder_path.front().c_str(), &mapped, path);
  }
  return Resolve_Share_Path(settings.destination_path.c_str(), &mapped, path);
}

// Returns the first offending path as the settings spell it, or an empty string when none leads
// out. Only kSharePathOutside counts here; a path that fails to resolve for another reason is
// passed over.
std::string Local_Path_Leading_Out(const TransferSettings& settings) {
  // Holds pointers into `settings`, not copies, so the list must not outlive the call.
  std::vector<const std::string*> paths;
  if (settings.upload) {
    for (const std::string& folder : settings.source_folder_path) paths.push_back(&folder);
    for (const std::string& file : settings.source_file_path) paths.push_back(&file);
  } else {
    paths.push_back(&settings.destination_path);
  }
  for (const std::string* path : paths) {
    std::string mapped;
    if (Resolve_Share_Path(path->c_str(), &mapped) == kSharePathOutside) return *path;
  }
  if (settings.upload) return "";
  // A restore that keeps versions moves replaced files into the versions
  // folder at the top of its share.
  const std::vector<std::string> parts = Path_Components(settings.destination_path);
  // The test for empty parts has to precede front(). A destination "/Share/docs/in" has "Share" as
  // its first part, so the folder checked is "/Share/<versions folder>/<task id>".
  if (settings.version_keep_enable && !parts.empty()) {
    const std::string versions =
        "/" + parts.front() + "/" + kVersionsFolderName + "/" + settings.task_id;
    std::string mapped;
    if (Resolve_Share_Path(versions.c_str(), &mapped) == kSharePathOutside) return versions;
  }
  // rclone writes a restored file through a link it finds on its way
  // (a linked folder, or a linked file it replaces): none may lead out.
  return Link_Out_Of_Shares_Below(settings.destination_path);
}

void Transfer_Source_And_Destination(const TransferSettings& settings,
                                     const std::string& local_path, std::string* source,
                                     std::string* destination) {
  if (settings.upload) {
    *source = local_path;
    *destination = Remote_Path(settings.task_id, settings.destination_path);
    return;
  }
  std::string remote_source = "/";
  // Only folder sync narrows a restore to one remote folder. Otherwise it starts at the remote's
  // "/" and leaves the choice to the filter rules, as an upload does with the local "/".
  if (settings.folder_sync_enable && !settings.source_folder_path.empty()) {
    remote_source = settings.source_folder_path.front();
  }
  *source = Remote_Path(settings.task_id, remote_source);
  *destination = local_path;
}

// Works on its own copy, so the caller's settings do not change. The file list is cleared to match
// what Read_Transfer_Settings gives for a folder sync, where it is not read at all.
TransferSettings Settings_For_Form(TransferSettings settings, const TransferForm& form) {
  if (form.force_folder_sync) {
    settings.folder_sync_enable = true;
    settings.source_file_path.clear();
  }
  return settings;
}

namespace {

std::vector<std::string> General_Arguments(const TransferSettings& s, const std::string& local_path,
                                           const TransferFiles& files) {
  std::string source, destination;
  Transfer_Source_And_Destination(s, local_path, &source, &destination);
  // The first four entries have fixed places: Build_Transfer_Arguments inserts at index 2, and the
  // listing skips exactly these four. New options belong after them.
  std::vector<std::string> args = {Rooted(kRclonePath), "sync", source, destination, "-P",
                                   "--buffer-size",     "4M"};
  if (s.upload) args.push_back("--create-empty-src-dirs");
  if (!s.encrypted_connection_enable) args.push_back("--no-check-certificate=true");
  // A quota of 0 or less sets no limit even with the switch on. The number goes out without a
  // unit, which rclone reads as KiB per second.
  if (s.bandwidth_limite_enable && s.bandwidth_qouta > 0) {
    args.insert(args.end(), {"--bwlimit", std::to_string(s.bandwidth_qouta)});
  }
  args.push_back("--transfers=" + std::to_string(s.simultaneous_transfer_quantity));
  if (s.mission_mode_enable) {
    int retries = s.reconnection_time;
    // rclone counts the first try as one of its retries, so 1 means a single attempt, and 0 is
    // raised to that.
    if (retries == 0 || retries == 1) retries = 1;
    // The two settings have different units: a timeout of 5 becomes "5m", minutes, while an
    // interval of 10 becomes "10s", seconds.
    args.push_back("--timeout=" + std::to_string(s.connection_timeout) + "m");
    args.push_back("--retries-sleep=" + std::to_string(s.reconnection_interval) + "s");
    args.insert(args.end(), {"--retries", std::to_string(retries)});
  }
  Append_Service_Options(s, &args);
  args.insert(args.end(), {"--stats", "1s", "--config=" + Rooted(kRcloneConfPath),
                           "--delete-before", "--user-agent", kTransferUserAgent});
  // rclone reads --include-from and --exclude-from rules first, then --filter
  // rules, then --filter-from files in their order.  The versions rule must
  // come before any rule that takes files in, so the include rules travel
  // as a --filter-from file (Include_Filter_Text) ahead of the filter rule
  // file, which keeps their old order.
  args.insert(args.end(), {"--filter", Versions_Filter_Rule()});
  if (s.maximum_size_filter_enable) {
    args.insert(args.end(),
                {"--max-size", Size_Filter_Value(s.maximum_size_value, s.maximum_size_unit)});
  }
  if (s.minimum_size_filter_enable) {
    args.insert(args.end(),
                {"--min-size", Size_Filter_Value(s.minimum_size_value, s.minimum_size_unit)});
  }
  // The settings that reach this point must be the ones the rule files were written from, since
  // only one of the two files is named and the other is ignored.
  if (s.file_included_enable) {
    args.insert(args.end(), {"--filter-from", files.include_rule_file});
  } else if (s.file_excluded_enable) {
    args.insert(args.end(), {"--exclude-from", files.exclude_rule_file});
  }
  if (!s.folder_sync_enable) args.insert(args.end(), {"--filter-from", files.filter_rule_file});
  const std::string backup_dir = Version_Backup_Dir(s);
  if (!backup_dir.empty()) args.insert(args.end(), {"--backup-dir", backup_dir});
  return args;
}

}  // namespace

std::vector<std::string> Build_Transfer_Arguments(const TransferSettings& settings,
                                                  const std::string& local_path,
                                                  const TransferFiles& files,
                                                  const TransferForm& form) {
  std::vector<std::string> args =
      General_Arguments(Settings_For_Form(settings, form), local_path, files);
  // Index 2 is right behind "sync", so the source moves to 3 and the destination to 4; code that
  // finds entries by position has to allow for this.
  if (form.fast_list && args.size() >= 2) args.insert(args.begin() + 2, "--fast-list");
  return args;
}

std::vector<std::string> Build_Dry_Run_Arguments(const TransferSettings& settings,
                                                 const std::string& local_path,
                                                 const TransferFiles& files,
                                                 const TransferForm& form) {
  std::vector<std::string> args;
  // The entries are moved out of the temporary list, which lives until the loop ends. Starting
  // from the finished transfer keeps every filter and service option the same in the dry run.
  for (std::string& entry : Build_Transfer_Arguments(settings, local_path, files, form)) {
    if (entry != "-P") args.push_back(std::move(entry));
  }
  args.insert(args.end(), {"--dry-run", "--use-json-log"});
  return args;
}

std::vector<std::string> Build_Destination_Listing_Arguments(const TransferSettings& settings,
                                                             const std::string& local_path,
                                                             const TransferFiles& files,
                                                             const TransferForm& form) {
  const TransferSettings s = Settings_For_Form(settings, form);
  // Calls General_Arguments directly, not Build_Transfer_Arguments, whose "--fast-list" would
  // shift the positions the loop below skips; the option is added separately. The size and name
  // filters carried over make the listing count the files that the sync would consider.
  std::vector<std::string> transfer = General_Arguments(s, local_path, files);
  std::string source, destination;
  Transfer_Source_And_Destination(s, local_path, &source, &destination);
  std::vector<std::string> args = {Rooted(kRclonePath), "lsf", "-R", "--files-only"};
  if (form.fast_list) args.push_back("--fast-list");
  args.push_back(destination);
  // Entries 0-3 are the program, "sync", the source and the destination;
  // "-P" would print progress into the listing, and "--create-empty-src-dirs"
  // belongs to the sync command alone.
  for (size_t i = 4; i < transfer.size(); ++i) {
    if (transfer[i] == "-P" || transfer[i] == "--create-empty-src-dirs") continue;
    args.push_back(transfer[i]);
  }
  return args;
}

std::string Command_File_Line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& arg : arguments) {
    if (arg == "-P") continue;
    // Quoting each argument by itself keeps a path with a space one word when a shell reads the
    // line. Each word is followed by a space, so the line ends in a space and "\n".
    line += Shell_Word(arg) + " ";
  }
  return line + "\n";
}

// Passes on the result of Write_Private_File, where 0 means success, as Write_Rule_Files does.
int Write_Command_File(const std::string& path, const std::vector<std::string>& arguments) {
  return Write_Private_File(path, Command_File_Line(arguments), false);
}
