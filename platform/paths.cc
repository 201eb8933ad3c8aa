/*
 * Maps fixed paths below the root prefix and creates directories for them. The environment is read
 * again on each call, so a changed prefix takes effect at once.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string Root_Prefix() {
  const char* root = std::getenv("SFY_ROOT");
  if (root == nullptr) return "";
  std::string prefix(root);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string Rooted(const std::string& absolute_path) { return Root_Prefix() + absolute_path; }

int Make_Dirs(const std::string& path, unsigned mode) {
  if (path.empty()) return -EINVAL;
  std::string partial;
  size_t pos = 0;
  // Creates one level per turn: "/a/b" gives "", which is skipped, then "/a" and "/a/b".
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      // EEXIST is also reported for a plain file, which is why the final stat() checks for a
      // directory.
      if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return -errno;
    }
    pos = next + 1;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

int Ensure_Parent_Dir(const std::string& rooted_file_path) {
  size_t slash = rooted_file_path.rfind('/');
  // A bare name or a file directly below "/" has no parent to create.
  if (slash == std::string::npos || slash == 0) return 0;
  std::string dir = rooted_file_path.substr(0, slash);
  const std::string database = Rooted(kDatabaseDir);
  bool private_dir = dir.compare(0, database.size(), database) == 0 || dir == Rooted(kEtcDir) ||
                     dir.compare(0, Rooted(kEtcDir).size(), Rooted(kEtcDir)) == 0;
  if (private_dir) {
    // Folders above the database directory stay ordinary; the database
    // directory and everything below it are private.
    int rc = Make_Dirs(Rooted(kSkyFerryDir), 0755);
    if (rc != 0) return rc;
    // Levels made by the call above already exist and keep their mode.
    return Make_Dirs(dir, 0700);
  }
  return Make_Dirs(dir, 0755);
}
