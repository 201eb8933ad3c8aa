/*
 * Turns rclone's JSON listings of a backup and of its versions folder into restore choices and
 * folder views. Parse_Rclone_Listing reads the entries and Kept_Versions picks out those below a
 * stamped folder; Choose_Restore_Copies, Folder_Entries and Version_Folder_Summaries then each
 * build their own answer from these lists. The rule behind the restore is that a copy in a version
 * folder is the file as it was until the run with that stamp replaced or deleted it. No state is
 * kept between calls.
 */
#include "engine/version_catalog.h"

#include <time.h>

#include <algorithm>
#include <map>

#include "engine/version_layout.h"
#include "platform/json.h"

namespace {

// Reads exactly `count` decimal digits. The length is checked first, so callers may pass a
// position beyond the end, and signs and spaces are refused. *value is written only on success.
bool Digits_At(const std::string& text, size_t from, size_t count, int* value) {
  if (from + count > text.size()) return false;
  int result = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace

// The fields stand at fixed positions up to the seconds; a fraction and the zone follow.
// "2026-01-15T10:30:00+01:00" is read as 10:30 with an offset of 3600, which is subtracted to give
// 09:30 UTC. *epoch_seconds is untouched on failure.
bool Parse_Rfc3339_Time(const std::string& text, int64_t* epoch_seconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Twenty characters are the 19 of date and time plus at least one for the zone. This test must
  // come before the direct accesses to text[4] and beyond.
  if (!Digits_At(text, 0, 4, &year) || text.size() < 20 || text[4] != '-' ||
      !Digits_At(text, 5, 2, &month) || text[7] != '-' || !Digits_At(text, 8, 2, &day) ||
      (text[10] != 'T' && text[10] != 't') || !Digits_At(text, 11, 2, &hour) || text[13] != ':' ||
      !Digits_At(text, 14, 2, &minute) || text[16] != ':' || !Digits_At(text, 17, 2, &second)) {
    return false;
  }
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return false;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A point must be followed by at least one digit.
    if (at == digits) return false;
  }
  int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int off_hour = 0, off_minute = 0;
    // The length is tested before text[at + 3] is read. The whole offset takes six characters:
    // sign, two digits, colon, two digits.
    if (!Digits_At(text, at + 1, 2, &off_hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !Digits_At(text, at + 4, 2, &off_minute)) {
      return false;
    }
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800, and subtracting that at the end moves the
    // time forward to UTC.
    offset = (off_hour * 3600 + off_minute * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return false;
  }
  if (at != text.size()) return false;
  struct tm utc {};
  // struct tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the
  // server's time zone has no effect.
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  *epoch_seconds = static_cast<int64_t>(timegm(&utc)) - offset;
  return true;
}

// An empty array gives an empty list, not nullopt, so a caller can tell an empty folder from
// output that couldn't be read. The texts are copied into the entries, because the parsed tree is
// freed on return.
std::optional<std::vector<ListedEntry>> Parse_Rclone_Listing(const std::string& json_text) {
  ScopedJson parsed(Json_Parse_Text(json_text.c_str()));
  if (!parsed || !Json_Is_Array(parsed.get())) return std::nullopt;
  std::vector<ListedEntry> entries;
  for (size_t i = 0; i < Json_Array_Size(parsed.get()); ++i) {
    json_object* item = Json_Array_Get(parsed.get(), i);
    const char* path = Json_Find_Text(item, "Path");
    if (path == nullptr || *path == '\0') continue;
    ListedEntry entry;
    entry.path = path;
    entry.is_dir = Json_Bool(item, "IsDir");
    int64_t size = 0;
    // rclone gives -1 for a size it doesn't know; taken as it is, it would lower the sums built
    // later.
    if (Json_Get_Int64(item, "Size", &size) == 0) entry.size = size < 0 ? 0 : size;
    const char* mtime = Json_Find_Text(item, "ModTime");
    int64_t seconds = 0;
    // A missing or unreadable time leaves mtime at 0, which the restore choice treats as very old.
    if (mtime != nullptr && Parse_Rfc3339_Time(mtime, &seconds)) entry.mtime = seconds;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<KeptVersion> Kept_Versions(const std::vector<ListedEntry>& versions_listing) {
  std::vector<KeptVersion> kept;
  for (const ListedEntry& entry : versions_listing) {
    if (entry.is_dir) continue;
    const size_t slash = entry.path.find('/');
    // Leaves out files that lie directly in the versions folder and names with nothing after the
    // slash. "STAMP/a/b.txt" is cut at its first slash, so the path keeps its own folders:
    // "a/b.txt".
    if (slash == std::string::npos || slash + 1 >= entry.path.size()) continue;
    KeptVersion version;
    version.stamp_text = entry.path.substr(0, slash);
    if (!Parse_Version_Stamp(version.stamp_text, &version.stamp)) continue;
    version.path = entry.path.substr(slash + 1);
    version.size = entry.size;
    version.mtime = entry.mtime;
    kept.push_back(std::move(version));
  }
  return kept;
}

bool Is_Chosen_Path(const std::string& path, const std::vector<std::string>& chosen) {
  if (chosen.empty()) return true;
  // Each item is a copy, because its trailing slashes are cut off before the comparison.
  for (std::string item : chosen) {
    while (!item.empty() && item.back() == '/') item.pop_back();
    if (item.empty() || path == item) return true;
    // The character after the match must be a slash: "doc" covers "doc/a" but not "docs/a". The
    // size test keeps that access in range.
    if (path.size() > item.size() && path.compare(0, item.size(), item) == 0 &&
        path[item.size()] == '/') {
      return true;
    }
  }
  return false;
}

// With as_of 100 and copies of one file stamped 90, 150 and 200, the copy at 150 is taken: the one
// at 90 was replaced before as_of, and the one at 200 held a later state.
std::vector<RestoreChoice> Choose_Restore_Copies(const std::vector<ListedEntry>& current_files,
                                                 const std::vector<KeptVersion>& versions,
                                                 int64_t as_of,
                                                 const std::vector<std::string>& chosen) {
  // path -> the oldest kept copy later than as_of
  std::map<std::string, const KeptVersion*> from_versions;
  for (const KeptVersion& version : versions) {
    if (version.stamp <= as_of || !Is_Chosen_Path(version.path, chosen)) continue;
    // The reference is to the map's own slot, which starts as a null pointer for a new path. The
    // pointers lead into `versions`, which isn't changed here.
    const KeptVersion*& best = from_versions[version.path];
    if (best == nullptr || version.stamp < best->stamp) best = &version;
  }
  std::map<std::string, std::string> choice;
  // A kept copy written after as_of shows that the file did not exist yet
  // at as_of (an older copy would be in an earlier folder): nothing is
  // written for it, and the current copy is newer still.
  for (const auto& [path, version] : from_versions) {
    if (version->mtime <= as_of) choice[path] = version->stamp_text;
  }
  for (const ListedEntry& file : current_files) {
    // Looks in from_versions and not in `choice`: a file whose kept copy turned out too new must
    // not fall back to the current copy.
    if (file.is_dir || file.mtime > as_of || from_versions.count(file.path) != 0) continue;
    if (!Is_Chosen_Path(file.path, chosen)) continue;
    choice[file.path] = "";
  }
  std::vector<RestoreChoice> result;
  for (const auto& [path, stamp] : choice) {
    // A listed name that is no plain relative path (a "..", ".", empty or
    // control-character component) would be written outside the target.
    std::string plain;
    if (!Plain_Relative_Path(path, &plain) || plain != path) continue;
    result.push_back({path, stamp});
  }
  return result;
}

std::string Restored_Copy_Name(const std::string& path, const std::string& when) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const std::string mark = " (restored " + when + ")";
  // Covers a dot that belongs to a folder ("a.d/file") as well as a leading one. Only the last dot
  // counts: "x.tar.gz" gets the mark before ".gz".
  if (dot == std::string::npos || dot <= name_start) return path + mark;
  return path.substr(0, dot) + mark + path.substr(dot);
}

bool Plain_Relative_Path(const std::string& path, std::string* plain) {
  for (char c : path) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and names with
    // non-ASCII letters would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  std::string joined;
  for (const std::string& part : Path_Components(path)) {
    if (part == "." || part == "..") return false;
    if (!joined.empty()) joined += "/";
    joined += part;
  }
  *plain = joined;
  return true;
}

// The current listing goes first and decides whether a name is a file or a folder. The kept copies
// decide that only for names that no longer exist in the backup.
std::vector<FolderEntry> Folder_Entries(const std::string& folder,
                                        const std::vector<ListedEntry>& folder_listing,
                                        const std::vector<KeptVersion>& versions,
                                        const std::string& hide) {
  std::map<std::string, FolderEntry> entries;
  for (const ListedEntry& item : folder_listing) {
    if (item.path.find('/') != std::string::npos || (!hide.empty() && item.path == hide)) continue;
    FolderEntry& entry = entries[item.path];
    entry.name = item.path;
    entry.is_dir = item.is_dir;
    entry.current = item;
  }
  // The trailing slash keeps "doc" from matching "docs/x"; an empty prefix matches each path.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  // For folders: stamp -> the summed copy, one per version folder.
  std::map<std::string, std::map<std::string, KeptVersion>> folder_versions;
  for (const KeptVersion& version : versions) {
    if (version.path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = version.path.substr(prefix.size());
    if (rest.empty()) continue;
    const size_t slash = rest.find('/');
    // Without a slash, substr takes the whole rest. For the folder "a", the path "a/b/c.txt"
    // leaves "b/c.txt" and is counted under the name "b".
    const std::string name = rest.substr(0, slash);
    FolderEntry& entry = entries[name];
    entry.name = name;
    if (slash == std::string::npos) {
      if (!entry.current) entry.is_dir = false;
      if (!entry.is_dir) entry.versions.push_back(version);
      continue;
    }
    if (!entry.current) entry.is_dir = true;
    // The name is a file today, so copies from a time when it was a folder are not shown for it.
    if (!entry.is_dir) continue;
    // The first access creates an empty sum. Two files of 10 and 20 bytes below the same folder
    // and stamp become one entry of 30 with the later of their times.
    KeptVersion& sum = folder_versions[name][version.stamp_text];
    sum.stamp_text = version.stamp_text;
    sum.stamp = version.stamp;
    sum.path = prefix + name;
    sum.size += version.size;
    sum.mtime = std::max(sum.mtime, version.mtime);
  }
  std::vector<FolderEntry> result;
  for (auto& [name, entry] : entries) {
    if (entry.is_dir) {
      // Drops copies of a file of the same name that were collected before a deeper path made this
      // entry a folder.
      entry.versions.clear();
      for (const auto& [stamp, sum] : folder_versions[name]) entry.versions.push_back(sum);
    }
    std::sort(entry.versions.begin(), entry.versions.end(),
              [](const KeptVersion& a, const KeptVersion& b) { return a.stamp > b.stamp; });
    result.push_back(std::move(entry));
  }
  return result;
}

std::vector<VersionFolderSummary> Version_Folder_Summaries(
    const std::vector<KeptVersion>& versions) {
  std::map<std::string, VersionFolderSummary> folders;
  for (const KeptVersion& version : versions) {
    VersionFolderSummary& summary = folders[version.stamp_text];
    summary.stamp_text = version.stamp_text;
    summary.stamp = version.stamp;
    ++summary.files;
    summary.size += version.size;
  }
  std::vector<VersionFolderSummary> result;
  for (const auto& [stamp, summary] : folders) result.push_back(summary);
  // The map is ordered by the folder name's text, so the result is sorted once more by the numeric
  // stamp.
  std::sort(result.begin(), result.end(),
            [](const VersionFolderSummary& a, const VersionFolderSummary& b) {
              return a.stamp > b.stamp;
            });
  return result;
}
