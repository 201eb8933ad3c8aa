// The folder picker's listing of the shared folders (sfy-web "list_local").
#ifndef SFY_HANDLERS_LOCAL_FOLDERS_H_
#define SFY_HANDLERS_LOCAL_FOLDERS_H_

#include <string>
#include <vector>

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// The entries one level below a folder, names sorted.
struct LocalEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Lists the shared-folder path `share_path` ("/" lists the shares) by the
// rules of Resolve_Share_Path: no "." or ".." component, nothing outside
// share_root.  A link is listed only when what it points to lies inside
// share_root, and a path whose folder lies outside it is refused.  Files
// are listed when `files`.  Names that are not UTF-8 are shown with U+FFFD.
// 0 and *entries on success; non-zero for a refused or unreadable path.
int List_Local_Folder(const std::string& share_path, bool files, LocalEntries* entries);

// path (required), files ("true" or "false", optional): answers
// { success, path, folders, files }, or 5302 "path" for a refused path.
void SFY_Web_List_Local(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_LOCAL_FOLDERS_H_
