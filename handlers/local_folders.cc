/*
 * Answers the folder picker with one level of the shared folders. SFY_Web_List_Local checks the
 * parameters, has List_Local_Folder read the folder, and prints the result as JSON or an error on
 * "path". The listing turns the share path into a real folder, judges each entry by what it
 * finally points to, and fills *entries only once the whole folder has been read.
 */
#include "handlers/local_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "handlers/param_rules.h"
#include "platform/json.h"
#include "platform/path_forms.h"
#include "platform/response.h"
#include "platform/scoped.h"
#include "platform/share_path.h"
#include "platform/utf8.h"

namespace {

json_object* Name_Array(const std::vector<std::string>& names) {
  json_object* array = Json_New_Array();
  for (const std::string& name : names) Json_Array_Append_String(array, name.c_str());
  return array;
}

}  // namespace

int List_Local_Folder(const std::string& share_path, bool files, LocalEntries* entries) {
  if (entries == nullptr) return -1;
  const std::string root = Real_Share_Root();
  const bool top = PathForms(share_path) == "/";
  std::string folder;
  if (top) {
    // With no share root there is nothing to list, so "/" answers an empty listing rather than
    // failing; a deeper path is refused below.
    if (root.empty()) {
      *entries = LocalEntries{};
      return 0;
    }
    folder = root;
  } else {
    std::string mapped;
    if (root.empty() || Resolve_Share_Path(share_path.c_str(), &mapped, &folder) != 0) return -1;
  }
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
  ScopedDir dir(opendir(folder.c_str()));
  if (dir.get() == nullptr) return -1;
  LocalEntries found;
  while (struct dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string path = folder + "/" + name;
    struct stat own;
    // lstat sees the link itself, not its target. An entry that vanished since readdir is skipped,
    // and the rest is still listed.
    if (lstat(path.c_str(), &own) != 0) continue;
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
      // A link counts as what it points to, and only inside the shares.
      const std::string real = Real_Path(path);
      if (real.empty() || !Is_Below_Root(real, root) || stat(real.c_str(), &target) != 0) continue;
    }
    // Sockets, devices and FIFOs fall through both branches. At "/" plain files are left out even
    // when `files` is set, since that level stands for the shares.
    if (S_ISDIR(target.st_mode)) {
      found.folders.push_back(Valid_Utf8(name));
    } else if (S_ISREG(target.st_mode) && files && !top) {
      found.files.push_back(Valid_Utf8(name));
    }
  }
  // readdir promises no order. Names are compared byte by byte, so "Zoo" comes before "apple".
  std::sort(found.folders.begin(), found.folders.end());
  std::sort(found.files.begin(), found.files.end());
  *entries = std::move(found);
  return 0;
}

void SFY_Web_List_Local(AppRequestAgent& agent, CgiHeader& header) {
  header.Emit();
  static constexpr ParamRule kRules[] = {
      {.name = "path", .need = ParamNeed::kRequired},
      {.name = "files", .need = ParamNeed::kOptional, .kind = ParamKind::kBoolText},
  };
  ParamValues values;
  if (!Check_Param_Rules(agent, kRules, &values)) return;
  const std::string path = values.Text("path");
  LocalEntries entries;
  if (path.empty() || List_Local_Folder(path, values.Enabled("files"), &entries) != 0) {
    Print_Error_With_Message(kCodeParamBad, "path");
    return;
  }
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "path", PathForms(path).c_str());
  Json_Add_Value(answer.get(), "folders", Name_Array(entries.folders));
  Json_Add_Value(answer.get(), "files", Name_Array(entries.files));
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
