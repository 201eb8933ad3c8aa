#include "engine/transfer_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/scoped.h"
#include "platform/share_path.h"
#include "platform/shell_escape.h"
#include "store/task_files.h"

namespace {

std::string Text_Member(json_object* view, const char* key, bool* present = nullptr) {
  const char* value = nullptr;
  bool found = Json_Get_String(view, key, &value) == 0 && value != nullptr;
  if (present != nullptr) *present = found;
  return found ? value : "";
}

int Int_Member(json_object* view, const char* key) {
  int value = 0;
  Json_Get_Int(view, key, &value);
  return value;
}

bool Flag_Member(json_object* view, const char* key) {
  bool value = false;
  Json_Get_Bool(view, key, &value);
  return value;
}

// The strings of a text member holding a JSON array; empty when the member
// is absent or not an array.
std::vector<std::string> List_Member(json_object* view, const char* key) {
  std::vector<std::string> items;
  bool present = false;
  std::string text = Text_Member(view, key, &present);
  if (!present) return items;
  ScopedJson list(Json_Parse_Text(text.c_str()));
  if (!list || !Json_Is_Array(list.get())) return items;
  for (size_t i = 0; i < Json_Array_Size(list.get()); ++i) {
    const char* item = Json_String_Value(Json_Array_Get(list.get(), i));
    if (item != nullptr) items.push_back(item);
  }
  return items;
}

// A rule line must stay one line: an element with a line break is dropped,
// so that it cannot add a rule of its own.
bool Fits_One_Line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

bool Is_One_Of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* item : allowed) {
    if (value == item) return true;
  }
  return false;
}

std::string Join_Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Remote_Path(const std::string& task_id, const std::string& path) {
  return task_id + ":" + path;
}

// The options of the task's cloud service, in their order.
void Append_Service_Options(const TransferSettings& s, std::vector<std::string>* args) {
  const std::string& type = s.cloud_server_type;
  if (type == "MicrosoftAzure") {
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
    args->insert(args->end(), {"--s3-upload-cutoff", "5G", "--contimeout=30m"});
    if (Is_One_Of(s.jdcloud_storage_category,
                  {"STANDARD", "STANDARD_IA", "GLACIER", "REDUCED_REDUNDANCY"})) {
      args->insert(args->end(), {"--s3-storage-class", s.jdcloud_storage_category});
    }
  } else if (type == "Baidu_Cloud") {
    if (!s.upload) return;
    args->insert(args->end(), {"--s3-upload-cutoff", "0", "--s3-force-path-style=false"});
    if (Is_One_Of(s.baidu_cloud_storage_category, {"STANDARD", "STANDARD_IA", "COLD", "ARCHIVE"})) {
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

int Read_Transfer_Settings(json_object* backup_view, const char* task_id,
                           TransferSettings* settings) {
  if (backup_view == nullptr || task_id == nullptr || settings == nullptr) return -1;
  TransferSettings s;
  s.task_id = task_id;
  s.cloud_server_type = Text_Member(backup_view, "cloud_server_type");
  s.upload = Text_Member(backup_view, "backup_mode") == "NAStoCloud";
  s.folder_sync_enable = Flag_Member(backup_view, "folder_sync_enable");
  s.encrypted_connection_enable = Flag_Member(backup_view, "encrypted_connection_enable");
  s.source_folder_path = List_Member(backup_view, "source_folder_path");
  if (!s.folder_sync_enable) s.source_file_path = List_Member(backup_view, "source_file_path");
  s.destination_path = Text_Member(backup_view, "destination_path");
  s.bandwidth_limite_enable = Flag_Member(backup_view, "bandwidth_limite_enable");
  s.bandwidth_qouta = Int_Member(backup_view, "bandwidth_qouta");
  s.simultaneous_transfer_quantity = Int_Member(backup_view, "simultaneous_transfer_quantity");
  s.mission_mode_enable = Flag_Member(backup_view, "mission_mode_enable");
  s.connection_timeout = Int_Member(backup_view, "connection_timeout");
  s.reconnection_interval = Int_Member(backup_view, "reconnection_interval");
  s.reconnection_time = Int_Member(backup_view, "reconnection_time");
  s.mission_time_limite_enable = Flag_Member(backup_view, "mission_time_limite_enable");
  s.max_transfer_time = Int_Member(backup_view, "max_transfer_time");
  s.file_included_enable = Flag_Member(backup_view, "file_included_enable");
  s.file_excluded_enable = Flag_Member(backup_view, "file_excluded_enable");
  if (s.file_included_enable) {
    s.file_included = List_Member(backup_view, "file_included");
    s.custom_included = List_Member(backup_view, "custom_included");
  }
  if (s.file_excluded_enable && !s.file_included_enable) {
    s.file_excluded = List_Member(backup_view, "file_excluded");
    s.custom_excluded = List_Member(backup_view, "custom_excluded");
  }
  s.maximum_size_filter_enable = Flag_Member(backup_view, "maximum_size_filter_enable");
  if (s.maximum_size_filter_enable) {
    s.maximum_size_value = Int_Member(backup_view, "maximum_size_value");
    s.maximum_size_unit = Text_Member(backup_view, "maximum_size_unit");
  }
  s.minimum_size_filter_enable = Flag_Member(backup_view, "minimum_size_filter_enable");
  if (s.minimum_size_filter_enable) {
    s.minimum_size_value = Int_Member(backup_view, "minimum_size_value");
    s.minimum_size_unit = Text_Member(backup_view, "minimum_size_unit");
  }
  s.azure_storage_category =
      Text_Member(backup_view, "Azure_Storage_Category", &s.has_azure_storage_category);
  s.jdcloud_storage_category = Text_Member(backup_view, "JDcloud_storage_category");
  s.baidu_cloud_storage_category = Text_Member(backup_view, "Baidu_cloud_storage_category");
  s.upload_concurrency = Text_Member(backup_view, "upload_concurrency", &s.has_upload_concurrency);
  *settings = std::move(s);
  return 0;
}

TransferFiles Transfer_File_Names(int pid) {
  TransferFiles files;
  files.command_file = Run_Command_File_Path(pid);
  files.filter_rule_file = Filter_Rule_File_Path(pid);
  files.include_rule_file = Include_Rule_File_Path(pid);
  files.exclude_rule_file = Exclude_Rule_File_Path(pid);
  return files;
}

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
  // Uploads name the physical paths below "/"; a share path that no longer
  // maps gives no line (the other lines are still written).
  auto side_path = [&settings](const std::string& element, std::string* path) {
    if (!settings.upload) {
      *path = element;
      return true;
    }
    return Resolve_Share_Path(element.c_str(), path) == 0;
  };
  for (const std::string& folder : settings.source_folder_path) {
    std::string path;
    if (side_path(folder, &path) && Fits_One_Line(path)) lines.push_back("+ " + path + "/**");
  }
  for (const std::string& file : settings.source_file_path) {
    std::string path;
    if (side_path(file, &path) && Fits_One_Line(path)) lines.push_back("+ " + path);
  }
  lines.push_back("- *");
  return lines;
}

std::vector<std::string> Include_Rule_Lines(const TransferSettings& settings) {
  std::vector<std::string> lines;
  for (const std::string& pattern : settings.file_included) {
    if (Fits_One_Line(pattern)) lines.push_back("*" + pattern);
  }
  return lines;
}

std::vector<std::string> Exclude_Rule_Lines(const TransferSettings& settings) {
  std::vector<std::string> lines;
  for (const std::string& pattern : settings.file_excluded) {
    if (Fits_One_Line(pattern)) lines.push_back("*" + pattern);
  }
  return lines;
}

int Write_Rule_Files(const TransferSettings& settings, const TransferFiles& files) {
  std::string filter, include, exclude;
  if (!settings.folder_sync_enable) filter = Join_Lines(Filter_Rule_Lines(settings));
  if (settings.file_included_enable) {
    include = Join_Lines(Include_Rule_Lines(settings));
  } else if (settings.file_excluded_enable) {
    exclude = Join_Lines(Exclude_Rule_Lines(settings));
  }
  int first_failure = 0;
  const std::pair<const std::string*, const std::string*> writes[] = {
      {&files.filter_rule_file, &filter},
      {&files.include_rule_file, &include},
      {&files.exclude_rule_file, &exclude},
  };
  for (const auto& [path, text] : writes) {
    int result = Write_Private_File(*path, *text, false);
    if (result != 0 && first_failure == 0) first_failure = result;
  }
  return first_failure;
}

int Transfer_Local_Path(const TransferSettings& settings, std::string* path) {
  if (settings.upload) {
    if (!settings.folder_sync_enable) {
      *path = "/";
      return 0;
    }
    if (settings.source_folder_path.empty()) return -1;
    return Resolve_Share_Path(settings.source_folder_path.front().c_str(), path) == 0 ? 0 : -1;
  }
  return Resolve_Share_Path(settings.destination_path.c_str(), path) == 0 ? 0 : -1;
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
  if (settings.folder_sync_enable && !settings.source_folder_path.empty()) {
    remote_source = settings.source_folder_path.front();
  }
  *source = Remote_Path(settings.task_id, remote_source);
  *destination = local_path;
}

std::vector<std::string> Build_Transfer_Arguments(const TransferSettings& s,
                                                  const std::string& local_path,
                                                  const TransferFiles& files) {
  std::string source, destination;
  Transfer_Source_And_Destination(s, local_path, &source, &destination);
  std::vector<std::string> args = {Rooted(kRclonePath), "sync", source, destination, "-P",
                                   "--buffer-size",     "4M"};
  if (s.upload) args.push_back("--create-empty-src-dirs");
  if (!s.encrypted_connection_enable) args.push_back("--no-check-certificate=true");
  if (s.bandwidth_limite_enable && s.bandwidth_qouta > 0) {
    args.insert(args.end(), {"--bwlimit", std::to_string(s.bandwidth_qouta)});
  }
  args.push_back("--transfers=" + std::to_string(s.simultaneous_transfer_quantity));
  if (s.mission_mode_enable) {
    int retries = s.reconnection_time;
    if (retries == 0 || retries == 1) retries = 1;
    args.push_back("--timeout=" + std::to_string(s.connection_timeout) + "m");
    args.push_back("--retries-sleep=" + std::to_string(s.reconnection_interval) + "s");
    args.insert(args.end(), {"--retries", std::to_string(retries)});
  }
  Append_Service_Options(s, &args);
  args.insert(args.end(), {"--stats", "1s", "--config=" + Rooted(kRcloneConfPath),
                           "--delete-before", "--user-agent", kTransferUserAgent});
  if (s.maximum_size_filter_enable) {
    args.insert(args.end(),
                {"--max-size", Size_Filter_Value(s.maximum_size_value, s.maximum_size_unit)});
  }
  if (s.minimum_size_filter_enable) {
    args.insert(args.end(),
                {"--min-size", Size_Filter_Value(s.minimum_size_value, s.minimum_size_unit)});
  }
  if (!s.folder_sync_enable) args.insert(args.end(), {"--filter-from", files.filter_rule_file});
  if (s.file_included_enable) {
    args.insert(args.end(), {"--include-from", files.include_rule_file});
  } else if (s.file_excluded_enable) {
    args.insert(args.end(), {"--exclude-from", files.exclude_rule_file});
  }
  return args;
}

std::string Command_File_Line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& arg : arguments) {
    if (arg == "-P") continue;
    line += Shell_Word(arg) + " ";
  }
  return line + "\n";
}

int Write_Command_File(const std::string& path, const std::vector<std::string>& arguments) {
  return Write_Private_File(path, Command_File_Line(arguments), false);
}
