#include "platform/share_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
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

// The real path of the target of the link at `link`: the target itself when
// it exists, else the real folder that would hold it and its name ("" when
// that folder is missing too).
std::string Real_Link_Target(const std::string& link_path) {
  const std::string real = Real_Path(link_path);
  if (!real.empty()) return real;
  const std::filesystem::path link(link_path);
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink(link, ec);
  if (ec) return "";
  if (target.is_relative()) target = link.parent_path() / target;
  target = target.lexically_normal();
  const std::string holder = Real_Path(target.parent_path().string());
  if (holder.empty() || target.filename().empty()) return "";
  return (holder == "/" ? "" : holder) + "/" + target.filename().string();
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

std::string Link_Out_Of_Shares_Below(const std::string& share_path) {
  std::string mapped;
  std::string folder;
  if (Resolve_Share_Path(share_path.c_str(), &mapped, &folder) != 0) return "";
  const std::string root = Real_Share_Root();
  std::string named = PathForms(share_path);
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  // Folders to search: their real path and the path that reaches them from
  // `share_path`.  A link into the shares leads the writer on, so its folder
  // is searched too, each real folder once.
  std::vector<std::pair<std::string, std::string>> pending = {{folder, named}};
  std::set<std::string> seen = {folder};
  while (!pending.empty()) {
    const auto [real_dir, named_dir] = pending.back();
    pending.pop_back();
    ScopedDir dir(opendir(real_dir.c_str()));
    if (dir.get() == nullptr) continue;
    while (struct dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = real_dir + "/" + name;
      struct stat own;
      if (lstat(path.c_str(), &own) != 0) continue;
      std::string next = path;
      if (S_ISLNK(own.st_mode)) {
        next = Real_Link_Target(path);
        if (!Is_Below_Root(next, root)) return named_dir + "/" + name;
        struct stat target;
        if (stat(next.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) continue;
      } else if (!S_ISDIR(own.st_mode)) {
        continue;
      }
      if (seen.insert(next).second) pending.emplace_back(next, named_dir + "/" + name);
    }
  }
  return "";
}
