// Where a share path of the appliance lies, kept below the root prefix and
// inside the shares.
#ifndef SFY_PLATFORM_SHARE_PATH_H_
#define SFY_PLATFORM_SHARE_PATH_H_

#include <string>

// Refusals of Resolve_Share_Path: a path of the wrong form (empty, a "." or
// ".." component) or of a missing share, and a path that a link leads out of
// the shares.
inline constexpr int kSharePathRefused = -1;
inline constexpr int kSharePathOutside = -2;

// The path with every link resolved (realpath); "" when it does not exist.
std::string Real_Path(const std::string& path);

// The real path of $SFY_ROOT + share_root; "" when that folder is missing.
std::string Real_Share_Root();

// True when the real path `real` is the real path `root` or lies below it.
bool Is_Below_Root(const std::string& real, const std::string& root);

// Maps a share path "/Share/sub" to $SFY_ROOT + share_root + "/Share/sub"
// when the folder share_root/Share exists.  The path counts only when its
// real path lies inside the real share root: the part of it that exists with
// every link resolved, the rest (folders still to be made) as written.  0,
// *out and (when given) that real path in *real; kSharePathRefused for an
// empty path, a "." or ".." component or a missing share; kSharePathOutside
// when a link leads out of the shares (a dangling link included, since
// whatever made its target would make it outside).
int Resolve_Share_Path(const char* share_path, std::string* out, std::string* real = nullptr);

// The first link at any depth below the folder of the share path
// `share_path` whose target lies outside the real share root, as the path
// that reaches it from `share_path` ("/Share/sub/link"); "" when there is
// none, or when the folder does not map or is missing.  A link into the
// shares is followed (each real folder searched once), since a writer goes
// on through it.  A dangling link counts as its target would when made:
// inside only when the folder that would hold it lies inside.  Whatever
// writes below the folder through such a link (rclone writing a restored
// file) would write outside the shares.  A folder that cannot be read is not
// searched.
std::string Link_Out_Of_Shares_Below(const std::string& share_path);

#endif  // SFY_PLATFORM_SHARE_PATH_H_
