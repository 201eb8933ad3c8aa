/*
 * Turns a share path into a path below the root prefix, checking its components as text before it
 * looks at the disk.
 */
#include "platform/share_path.h"

#include "platform/file_utils.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "platform/settings.h"

int Resolve_Share_Path(const char* share_path, std::string* out) {
  if (share_path == nullptr || out == nullptr || *share_path == '\0') return -1;
  std::string path = PathForms(share_path);
  // Refuse "." and ".." components, which could leave the share.
  size_t pos = 1;
  std::string share;
  // For "/Public/photos" the components start at 1 and 8, and the first non-empty one, "Public",
  // is the share. Empty components are passed over.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(pos, end - pos);
    if (component == "." || component == "..") return -1;
    if (share.empty()) share = component;
    pos = end + 1;
  }
  if (share.empty()) return -1;
  std::string root = Root_Prefix() + Get_Setting_Or("share_root", "/volume1");
  // The share itself must exist; what lies below it may still be missing.
  if (!Is_Directory((root + "/" + share).c_str())) return -1;
  *out = root + path;
  return 0;
}
