#include "platform/share_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/file_utils.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "platform/scoped.h"
#include "platform/settings.h"

namespace {

// The components of a leading-slash path, empty ones left out.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// The real path of `parts` below the real folder `real_root`: each existing
// component with its links resolved, the first missing one and the rest as
// written.  "" when a component cannot be resolved (a dangling link, a
// loop, a file where a folder is needed).
std::string Real_Below(const std::string& real_root, const std::vector<std::string>& parts) {
  std::string current = real_root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string next = (current == "/" ? "" : current) + "/" + parts[i];
    struct stat own;
    if (lstat(next.c_str(), &own) != 0) {
      if (errno != ENOENT) return "";
      current = next;
      for (size_t j = i + 1; j < parts.size(); ++j) current += "/" + parts[j];
      return current;
    }
    current = Real_Path(next);
    if (current.empty()) return "";
  }
  return current;
}

}  // namespace

std::string Real_Path(const std::string& path) {
  ScopedCString real(realpath(path.c_str(), nullptr));
  return real.get() == nullptr ? "" : real.get();
}

std::string Real_Share_Root() {
  return Real_Path(Root_Prefix() + Get_Setting_Or("share_root", "/volume1"));
}

bool Is_Below_Root(const std::string& real, const std::string& root) {
  if (root.empty() || real.empty()) return false;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          (root == "/" || real[root.size()] == '/'));
}

int Resolve_Share_Path(const char* share_path, std::string* out, std::string* real) {
  if (share_path == nullptr || out == nullptr || *share_path == '\0') return kSharePathRefused;
  const std::string path = PathForms(share_path);
  const std::vector<std::string> parts = Components(path);
  // "." and ".." components could leave the share.
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return kSharePathRefused;
  }
  if (parts.empty()) return kSharePathRefused;
  const std::string root = Root_Prefix() + Get_Setting_Or("share_root", "/volume1");
  if (!Is_Directory((root + "/" + parts.front()).c_str())) return kSharePathRefused;
  const std::string real_root = Real_Path(root);
  const std::string resolved = Real_Below(real_root, parts);
  if (!Is_Below_Root(resolved, real_root)) return kSharePathOutside;
  *out = root + path;
  if (real != nullptr) *real = resolved;
  return 0;
}
