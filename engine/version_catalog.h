// What a backup holds at any moment: its current files and the versions its
// runs kept, read from rclone's JSON listings, and the choice of the copy
// that a point-in-time restore writes for each file.  Pure functions.
#ifndef SFY_ENGINE_VERSION_CATALOG_H_
#define SFY_ENGINE_VERSION_CATALOG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of an "rclone lsjson" listing.
struct ListedEntry {
  std::string path;  // relative to the listed folder
  bool is_dir = false;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
};

// Reads an RFC 3339 time as rclone prints it ("2026-01-15T10:30:00Z",
// fractions of a second and a "+01:00" offset allowed; fractions dropped).
// True and *epoch_seconds; false for any other text.
bool Parse_Rfc3339_Time(const std::string& text, int64_t* epoch_seconds);

// The entries of an "rclone lsjson" output (a JSON array of objects with
// Path, Size, ModTime and IsDir).  nullopt when the text is not such an
// array; an element without a Path is skipped.
std::optional<std::vector<ListedEntry>> Parse_Rclone_Listing(const std::string& json_text);

// One kept copy of a file: the run that replaced or deleted it (its stamp)
// and the copy's own size and modification time.
struct KeptVersion {
  std::string stamp_text;  // the version folder's name
  int64_t stamp = 0;
  std::string path;  // below the destination
  int64_t size = 0;
  int64_t mtime = 0;
};

// The kept copies in a recursive listing of the task's versions folder:
// each file "STAMP/PATH" whose first component is a version stamp.  Other
// entries are left out.
std::vector<KeptVersion> Kept_Versions(const std::vector<ListedEntry>& versions_listing);

// Which copy a restore writes for one file: from the version folder
// `stamp_text`, or the current copy when stamp_text is empty.
struct RestoreChoice {
  std::string path;
  std::string stamp_text;
};

// True when `path` is one of `chosen` or lies below one of them (an empty
// list or an empty element chooses everything).
bool Is_Chosen_Path(const std::string& path, const std::vector<std::string>& chosen);

// The copies that give the chosen files as they were at as_of: for each
// file, the copy in the oldest version folder later than as_of that holds
// it; otherwise the current copy when its modification time is not later
// than as_of; otherwise nothing.  A kept copy whose own modification time
// is later than as_of shows that the file did not exist yet: nothing is
// written for it.  A name that is no plain relative path (see
// Plain_Relative_Path) is never chosen.  Sorted by path.
std::vector<RestoreChoice> Choose_Restore_Copies(const std::vector<ListedEntry>& current_files,
                                                 const std::vector<KeptVersion>& versions,
                                                 int64_t as_of,
                                                 const std::vector<std::string>& chosen);

// The name that the "rename" conflict rule gives a restored file: " (restored
// WHEN)" before the extension of the last component ("a/b.txt" becomes
// "a/b (restored 2026-01-15 10-30).txt"; a name without an extension, or
// whose only dot leads it, gets it at the end).
std::string Restored_Copy_Name(const std::string& path, const std::string& when);

// A path of a request below a destination, in its plain form: components
// joined by "/", no empty ones.  False for a "." or ".." component or a
// control character.
bool Plain_Relative_Path(const std::string& path, std::string* plain);

// One entry of a folder of the backup: its current copy (when it has one)
// and its kept copies, newest first.  For a folder the kept copies are one
// per version folder that holds something below it, with the total size.
struct FolderEntry {
  std::string name;
  bool is_dir = false;
  std::optional<ListedEntry> current;
  std::vector<KeptVersion> versions;
};

// The entries of the folder `folder` (plain relative path, "" the top) from
// the folder's own listing (one level) and the kept copies of the whole
// backup, sorted by name.  `hide` is a name left out of the folder's own
// listing (the versions folder at the top of a whole-bucket destination).
std::vector<FolderEntry> Folder_Entries(const std::string& folder,
                                        const std::vector<ListedEntry>& folder_listing,
                                        const std::vector<KeptVersion>& versions,
                                        const std::string& hide);

// One version folder of the task: its stamp, its number of files and their
// total size.
struct VersionFolderSummary {
  std::string stamp_text;
  int64_t stamp = 0;
  int64_t files = 0;
  int64_t size = 0;
};

// The version folders that the kept copies come from, newest first.
std::vector<VersionFolderSummary> Version_Folder_Summaries(
    const std::vector<KeptVersion>& versions);

#endif  // SFY_ENGINE_VERSION_CATALOG_H_
