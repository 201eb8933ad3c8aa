#include "handlers/browse_requests.h"

#include <unistd.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "browse/listing_files.h"
#include "browse/remote_listing.h"
#include "handlers/locked_remote.h"
#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "handlers/task_rules.h"
#include "platform/conf_section.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/response.h"
#include "platform/secret_text.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "remote/crypt_layer.h"
#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

constexpr const char kTaskInfoMessage[] = "SFY_Get_Task_Info error.";

// The cloud types that browse requests serve.
bool Is_Browse_Type(const std::string& type) {
  const ServiceFacts* service = Find_Service(type.c_str());
  return service != nullptr && service->browsable;
}

// True when a key can stand in a command as one escaped shell word and in
// rclone's configuration as one value (no line break).
bool Is_Escapable_Key(const char* key) {
  if (key == nullptr || std::strpbrk(key, "\r\n") != nullptr) return false;
  std::string escaped;
  return Escape_Chars(0, key, kShellSpecialChars, &escaped) >= 0;
}

// Checks that the account has a remote form that browse requests serve.
// Prints the failure (keys that cannot be written first, then a type that
// browse requests do not serve) and returns false.
bool Check_Remote_Form(const std::string& remote, const RemoteAccount& account) {
  RemoteFailure failure = RemoteFailure::kNone;
  SecretText section;
  int rc = Build_Remote_Section(remote, account, &section.text, &failure);
  if (rc != 0 && failure == RemoteFailure::kEscape) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseEscapeMessage);
    return false;
  }
  if (rc != 0 || !Is_Browse_Type(account.cloud_server_type)) {
    Print_Error_With_Message(kCodeParamBad, "cloud_server_type");
    return false;
  }
  return true;
}

// Defines the temporary remote for the account and lists `folder` (none: the
// root) with it, printing the answer.  The remote is removed on every path.
void Define_And_List(const RemoteAccount& account, const char* folder) {
  const std::string remote = Temporary_Remote_Name();
  if (!Check_Remote_Form(remote, account)) return;
  DefinedRemote held;
  if (!Define_Unlocked(remote, account, &held)) return;
  // The listing takes the remote over and removes it on every path.
  held.Release();
  Rclone_List_And_Print_Server_Directory(remote.c_str(), folder, account.cloud_server_type.c_str());
}

// Reads the task and builds one of its views; prints the failure and returns
// a null holder when the task cannot be read.
ScopedJson Task_View(const char* task_id, json_object* (*view)(const ConfSection&, int*)) {
  ConfSection section;
  ScopedJson result;
  if (SFY_Get_Task_Info(task_id, &section) == 0) result.reset(view(section, nullptr));
  if (!result) Print_Error_With_Message(kCodeOperationFailed, kTaskInfoMessage);
  return result;
}

// The service values of a request walk, by type.
void Fill_Request_Account(const ParamValues& values, RemoteAccount* account) {
  auto text = [&](const char* name) {
    const char* value = values.Text(name);
    return std::string(value != nullptr ? value : "");
  };
  account->cloud_server_type = text("cloud_server_type");
  account->access_key = text("access_key");
  account->secret_key = text("secret_key");
  if (const ServiceFacts* service = Find_Service(account->cloud_server_type.c_str())) {
    if (service->endpoint_key != nullptr && service->endpoint_from_request) {
      account->endpoint = text(service->endpoint_key);
    }
    if (service->region_key != nullptr) account->region = text(service->region_key);
    for (const ServiceSetting& setting : service->settings) {
      if (setting.key == nullptr) continue;
      const char* value = values.Text(setting.key);
      account->settings[setting.key] = value != nullptr ? value : setting.fallback;
    }
  }
}

// ---- parameter tables ------------------------------------------------------

ParamVerdict Check_Keys_Escapable(const char*, ParamValues& values) {
  if (!Is_Escapable_Key(values.Text("access_key")) ||
      !Is_Escapable_Key(values.Text("secret_key"))) {
    return {kCodeOperationFailed, kBrowseEscapeMessage};
  }
  return {};
}

// Folder creation with request keys: the request's type wins, the preset
// stands in for an absent one.
ParamVerdict Check_Creation_Type(const char*, ParamValues& values) {
  if (values.Text("cloud_server_type") != nullptr) return {};
  const char* preset = values.Text(kPresetValue);
  if (preset == nullptr) return {kCodeParamMissing, "cloud_server_type"};
  values.Set("cloud_server_type", preset);
  return {};
}

ParamVerdict Check_Browse_Type(const char*, ParamValues& values) {
  const char* type = values.Text("cloud_server_type");
  if (type == nullptr || !Is_Browse_Type(type)) return {kCodeParamBad, "cloud_server_type"};
  return {};
}

// The service values of the type in `cloud_server_type`, read from the request.
constexpr ServiceRules kServiceValueRules = Browse_Service_Rules();

constexpr ParamRule kListServerRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
    {.name = "path"},
};

// check_and_list_server; the walk starts with the preset (when given) set
// as `cloud_server_type` and kPresetValue.
constexpr ParamRule kCheckAndListRules[] = {
    {.name = "cloud_server_type",
     .need = ParamNeed::kRequired,
     .when = {{kPresetValue, ParamTest::kAbsent}}},
};
constexpr ParamRule kCheckAndListKeyRules[] = {
    {.name = "access_key", .need = ParamNeed::kRequired, .missing_code = kCodeParamBad},
    {.name = "secret_key", .need = ParamNeed::kRequired, .missing_code = kCodeParamBad},
    {.name = "path"},
};

constexpr ParamRule kCreateStartRules[] = {
    {.name = "directory_name", .need = ParamNeed::kRequired},
    {.name = "access_key"},
    {.name = "secret_key"},
};
constexpr ParamRule kCreateRequestAccountRules[] = {
    {.name = "cloud_server_type", .check = Check_Creation_Type},
    {.check = Check_Keys_Escapable},
};
constexpr ParamRule kCreateBrowseTypeRules[] = {
    {.check = Check_Browse_Type},
};
constexpr ParamRule kCreateTaskRules[] = {
    {.name = "task_id", .need = ParamNeed::kRequired},
};

// ---- folder creation ---------------------------------------------------

// Lists the remote's root into files; prints the failure and returns false.
bool List_Root(const std::string& remote, ListingFiles* files, std::vector<std::string>* lines) {
  std::string command;
  if (Build_Listing_Command(ListingForm::kPlain, remote, "/", &command) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseEscapeMessage);
    return false;
  }
  bool timed_out = false;
  int status = files->Run_Within(command, Browse_Deadline_Ms(), &timed_out);
  if (timed_out) {
    Print_Error_With_Message(kCodeListFailed, kBrowseNoAnswerMessage);
    return false;
  }
  if (status != 0) {
    Print_Command_Failure(status, kCodeListFailed, kBrowseListMessage);
    return false;
  }
  if (files->Read_Lines(lines) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseOpenMessage);
    return false;
  }
  return true;
}

// True when a root listing holds the folder: each line without the "/" that
// marks a folder, empty lines skipped, compared exactly.
bool Listing_Holds(const std::vector<std::string>& lines, const std::string& name) {
  for (std::string line : lines) {
    if (line.empty()) continue;
    if (line.back() == '/') line.pop_back();
    if (line == name) return true;
  }
  return false;
}

// Steps after the remote is defined: look, create, look again.  Prints any
// failure and returns false; true with *created once both listings ran.
bool Create_On_Remote(const std::string& remote, const std::string& name, ListingFiles* files,
                      bool* created) {
  std::vector<std::string> lines;
  if (!List_Root(remote, files, &lines)) return false;
  if (Listing_Holds(lines, name)) {
    Print_Error_With_Message(kCodeNameTaken, "The Bucket is already exists.");
    return false;
  }
  std::string mkdir;
  if (Build_Mkdir_Command(remote, name.c_str(), &mkdir) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseEscapeMessage);
    return false;
  }
  bool timed_out = false;
  int status = Run_Shell_Command_Within(mkdir, -1, -1, Browse_Deadline_Ms(), &timed_out);
  if (timed_out) {
    Print_Error_With_Message(kCodeRcloneFailed, kBrowseNoAnswerMessage);
    return false;
  }
  if (status != 0) {
    Print_Command_Failure(status, kCodeRcloneFailed, "Rclone mkdir error.");
    return false;
  }
  if (!List_Root(remote, files, &lines)) return false;
  *created = Listing_Holds(lines, name);
  return true;
}

void Create_With_Account(const RemoteAccount& account, const std::string& name) {
  const std::string remote = Temporary_Remote_Name();
  if (!Check_Remote_Form(remote, account)) return;
  // The files are closed and removed when `files` goes out of scope, after
  // the remote below (declared later) has been removed.
  ListingFiles files;
  if (files.Create() != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseOpenMessage);
    return;
  }
  // On every failure the answer is printed first; the holder then removes
  // the remote, so that the opened keys do not stay in rclone.conf.
  DefinedRemote held;
  if (!Define_Unlocked(remote, account, &held)) return;
  bool created = false;
  if (!Create_On_Remote(remote, name, &files, &created)) return;
  int status = held.Remove();
  if (status != 0) {
    Print_Command_Failure(status, kCodeOperationFailed, "Rclone config delete command error.");
  } else if (created) {
    Print_Plain_Success();
  } else {
    Print_Error_With_Message(kCodeListFailed, kBrowseListMessage);
  }
}

// The account of a stored task for folder creation; prints the failure and
// returns false.
bool Task_Creation_Account(const char* task_id, RemoteAccount* account) {
  ScopedJson view = Task_View(task_id, SFY_Json_From_Task_For_Create_Server_Dir);
  if (!view) return false;
  RemoteFailure failure = Open_Remote_Account(view.get(), account);
  if (failure == RemoteFailure::kAccessKey || failure == RemoteFailure::kSecretKey) {
    Print_Error_With_Message(kCodeOperationFailed,
                             failure == RemoteFailure::kAccessKey ? "access_key" : "secret_key");
    return false;
  }
  if (!Is_Escapable_Key(account->access_key.c_str()) ||
      !Is_Escapable_Key(account->secret_key.c_str())) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseEscapeMessage);
    return false;
  }
  const ServiceFacts* service = Find_Service(account->cloud_server_type.c_str());
  if (service != nullptr && service->region_key != nullptr) {
    const char* stored = nullptr;
    // An absent or unknown region would define no remote: answered here.
    if (Json_Get_String(view.get(), service->region_key, &stored) != 0 ||
        Find_Service_Choice(service->regions, stored) == nullptr) {
      Print_Error_With_Message(kCodeParamBad, service->region_key);
      return false;
    }
  }
  if (!Is_Browse_Type(account->cloud_server_type)) {
    Print_Error_With_Message(kCodeParamBad, "cloud_server_type");
    return false;
  }
  return true;
}

}  // namespace

void SFY_Client_List_Server(AppRequestAgent& agent) {
  ParamValues values;
  if (!Check_Param_Rules(agent, kListServerRules, &values)) return;
  ScopedJson view = Task_View(values.Text("task_id"), SFY_Json_From_Task_For_List_Server);
  if (!view) return;
  RemoteAccount account;
  RemoteFailure failure = Open_Remote_Account(view.get(), &account);
  if (failure == RemoteFailure::kAccessKey || failure == RemoteFailure::kSecretKey) {
    Print_Error_With_Message(kCodeParamBad,
                             failure == RemoteFailure::kAccessKey ? "access_key" : "secret_key");
    return;
  }
  // An encrypted task's account is listed through its crypt layer, so that
  // the picker shows the real names.
  ScopedJson backup = Task_View(values.Text("task_id"), SFY_Json_From_Task_For_Backup);
  if (!backup) return;
  if (Open_Crypt_Settings(backup.get(), &account.crypt) != CryptOpenResult::kOk) {
    Print_Error_With_Message(kCodeParamBad, kEncryptionPasswordKey);
    return;
  }
  Define_And_List(account, values.Text("path"));
}

void SFY_Client_Check_And_List_Server(AppRequestAgent& agent,
                                      const char* preset_cloud_server_type) {
  ParamValues values;
  if (preset_cloud_server_type != nullptr) {
    values.Set(kPresetValue, preset_cloud_server_type);
    values.Set("cloud_server_type", preset_cloud_server_type);
  }
  if (!Check_Param_Tables(agent, {kCheckAndListRules, kServiceValueRules, kCheckAndListKeyRules},
                          &values)) {
    return;
  }
  RemoteAccount account;
  Fill_Request_Account(values, &account);
  Define_And_List(account, values.Text("path"));
}

void SFY_Client_Creat_Server_Dir(AppRequestAgent& agent, const char* preset_cloud_server_type) {
  ParamValues values;
  if (preset_cloud_server_type != nullptr) values.Set(kPresetValue, preset_cloud_server_type);
  if (!Check_Param_Rules(agent, kCreateStartRules, &values)) return;
  const std::string name = values.Text("directory_name");
  RemoteAccount account;
  if (values.Has("access_key") && values.Has("secret_key")) {
    if (!Check_Param_Tables(
            agent, {kCreateRequestAccountRules, kServiceValueRules, kCreateBrowseTypeRules},
            &values)) {
      return;
    }
    Fill_Request_Account(values, &account);
  } else {
    if (!Check_Param_Rules(agent, kCreateTaskRules, &values)) return;
    if (!Task_Creation_Account(values.Text("task_id"), &account)) return;
  }
  Create_With_Account(account, name);
}
