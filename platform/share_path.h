// Where a share path of the appliance lies, kept below the root prefix.
#ifndef SFY_PLATFORM_SHARE_PATH_H_
#define SFY_PLATFORM_SHARE_PATH_H_

#include <string>

// Maps a share path "/Share/sub" to $SFY_ROOT + share_root + "/Share/sub" when
// the folder share_root/Share exists.  0 and *out on success; non-zero for an
// empty path, a path with a "." or ".." component, or a missing share.
int Resolve_Share_Path(const char* share_path, std::string* out);

#endif  // SFY_PLATFORM_SHARE_PATH_H_
