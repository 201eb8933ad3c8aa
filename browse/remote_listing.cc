/*
 * Builds rclone commands that list or create folders on a cloud remote, and answers a listing
 * request with the paths as JSON. Both public listing functions go through one routine, which
 * picks a command form, runs it under a deadline with its output in temporary files, reads the
 * lines back and prints one answer. That routine takes over the named remote, and success is
 * printed only once the remote has been removed. The builders only produce command text; the mkdir
 * command is not run here.
 */
#include "browse/remote_listing.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "browse/listing_files.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/response.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "platform/timing.h"
#include "remote/defined_remote.h"
#include "remote/rclone_remote.h"

namespace {

constexpr const char kDeleteMessage[] = "Rclone config delete error.";

// The folder's text for the inside of a double-quoted shell word.
int Escaped_Folder(const char* folder, std::string* escaped) {
  std::string out;
  // A negative result is a failure and leaves *escaped untouched. When there was nothing to
  // escape, the folder itself is used instead of `out`.
  int rc = Escape_Chars(0, folder, kShellSpecialChars, &out);
  if (rc < 0) return -1;
  *escaped = rc == kEscapeNothingToDo ? std::string(folder) : out;
  return 0;
}

// Shell words of the program, the remote name and the configuration option.
struct CommandWords {
  // These words go into the commands without further quoting, unlike the folder, which is escaped
  // for the double quotes that the format strings put around it.
  std::string program = Shell_Word(Rooted(kRclonePath));
  std::string config = Shell_Word(Rooted(kRcloneConfPath));
  std::string remote;
  explicit CommandWords(const std::string& remote_name) : remote(Shell_Word(remote_name)) {}
};

}  // namespace

// The remote word, the colon and the quoted folder touch each other, so the shell joins them into
// one argument: remote r1 and folder Photos give r1:"Photos". *command is replaced only on
// success; a null command or a failed escape returns -1.
int Build_Listing_Command(ListingForm form, const std::string& remote_name, const char* folder,
                          std::string* command) {
  std::string escaped;
  if (command == nullptr || Escaped_Folder(folder, &escaped) != 0) return -1;
  const CommandWords w(remote_name);
  std::string text;
  switch (form) {
    case ListingForm::kPlain:
      Print_String_From_Format(&text, "%s lsf -q %s:\"%s\" --config=%s", w.program.c_str(),
                               w.remote.c_str(), escaped.c_str(), w.config.c_str());
      break;
    case ListingForm::kAlibaba:
      Print_String_From_Format(&text, "%s lsf %s:\"%s\" --s3-force-path-style=false --config=%s",
                               w.program.c_str(), w.remote.c_str(), escaped.c_str(),
                               w.config.c_str());
      break;
    case ListingForm::kFolderTree:
      Print_String_From_Format(&text, "%s lsf -R --dirs-only %s:\"%s\" --config=%s",
                               w.program.c_str(), w.remote.c_str(), escaped.c_str(),
                               w.config.c_str());
      break;
  }
  *command = text;
  return 0;
}

// Both outputs of the command go to /dev/null, so its exit status is the only sign of how it went.
int Build_Mkdir_Command(const std::string& remote_name, const char* folder, std::string* command) {
  std::string escaped;
  if (command == nullptr || Escaped_Folder(folder, &escaped) != 0) return -1;
  const CommandWords w(remote_name);
  Print_String_From_Format(command, "%s mkdir %s:\"%s\" > %s 2> %s --config=%s", w.program.c_str(),
                           w.remote.c_str(), escaped.c_str(), "/dev/null", "/dev/null",
                           w.config.c_str());
  return 0;
}

long Browse_Deadline_Ms() { return Request_Cloud_Deadline_Ms(); }

// An interrupt takes precedence over the caller's code and message, which are used only for other
// failures.
void Print_Command_Failure(int status, int code, const char* message) {
  if (Ended_By_Interrupt(status)) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseUnexpectedMessage);
  } else {
    Print_Error_With_Message(code, message);
  }
}

namespace {

// rclone lsf ends a folder's path with a slash, so "a/" has one and is kept, while "a/b/" has two
// and lies deeper.
bool Is_First_Layer(const std::string& line) {
  return std::count(line.begin(), line.end(), '/') == 1;
}

int List_And_Print(const char* remote_name, const char* folder, const char* cloud_server_type,
                   bool first_layer_only) {
  const std::string remote = remote_name != nullptr ? remote_name : "";
  ListingForm form = ListingForm::kPlain;
  if (folder != nullptr) {
    // A first-layer request takes precedence over the Alibaba form. With a null folder neither
    // applies and the plain form stays.
    if (first_layer_only) {
      form = ListingForm::kFolderTree;
    } else if (cloud_server_type != nullptr && std::strcmp(cloud_server_type, "Alibaba") == 0) {
      form = ListingForm::kAlibaba;
    }
  }
  // The filter must stay off for the plain form used with a null folder: that listing also holds
  // files, and a name such as "a.txt" has no slash and would be dropped.
  const bool keep_first_layer = first_layer_only && folder != nullptr;
  // The files are closed and removed when `files` goes out of scope, after
  // the remote (declared later) has been removed.
  ListingFiles files;
  // The listing takes the caller's remote over.  On a failure the answer is
  // printed first, then the remote goes: the opened keys must not stay in
  // rclone.conf.
  DefinedRemote held(remote, RemoteRemoval::kConfigDeleteTakeLock);
  std::string command;
  if (Build_Listing_Command(form, remote, folder != nullptr ? folder : "/", &command) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseEscapeMessage);
    return -1;
  }
  if (files.Create() != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseOpenMessage);
    return -1;
  }
  bool timed_out = false;
  int status = files.Run_Within(command, Browse_Deadline_Ms(), &timed_out);
  // Checked before the status, because a command killed at the deadline would otherwise be
  // reported as an ordinary listing failure.
  if (timed_out) {
    Print_Error_With_Message(kCodeListFailed, kBrowseNoAnswerMessage);
    return status;
  }
  if (status != 0) {
    Print_Command_Failure(status, kCodeListFailed, kBrowseListMessage);
    return status;
  }
  std::vector<std::string> lines;
  if (files.Read_Lines(&lines) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kBrowseOpenMessage);
    return status;
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  json_object* paths = Json_New_Array();
  for (const std::string& line : lines) {
    if (keep_first_layer && !Is_First_Layer(line)) continue;
    Json_Array_Append_String(paths, line.c_str());
  }
  Json_Add_Value(answer.get(), "path", paths);
  // The remote is removed before anything is printed, since a failed removal turns the whole
  // answer into an error and the collected paths are then not sent.
  status = held.Remove();
  if (status == 0) {
    Print_Success_Object(answer.get());
  } else {
    Print_Command_Failure(status, kCodeOperationFailed, kDeleteMessage);
  }
  return status;
}

}  // namespace

int Rclone_List_And_Print_Server_Directory(const char* remote_name, const char* folder,
                                           const char* cloud_server_type) {
  return List_And_Print(remote_name, folder, cloud_server_type, false);
}

int Rclone_Recursive_List_And_Print_First_Layer_Server_Directory(const char* remote_name,
                                                                 const char* folder,
                                                                 const char* cloud_server_type) {
  return List_And_Print(remote_name, folder, cloud_server_type, true);
}
