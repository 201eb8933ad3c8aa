// Fixed locations of the system, all taken below the root prefix SFY_ROOT.
#ifndef SFY_PLATFORM_PATHS_H_
#define SFY_PLATFORM_PATHS_H_

#include <string>

// Application platform directory and the folders below it (appliance layout).
inline constexpr const char kAppPlatformDir[] = "/usr/local/Modbay";
inline constexpr const char kSkyFerryDir[] = "/usr/local/Modbay/skyFerry";
inline constexpr const char kDatabaseDir[] = "/usr/local/Modbay/skyFerry/database";
inline constexpr const char kEtcDir[] = "/usr/local/Modbay/skyFerry/etc";
inline constexpr const char kTmpDir[] = "/usr/local/tmp";
inline constexpr const char kRclonePath[] = "/usr/local/Modbay/skyFerry/bin/rclone";
inline constexpr const char kRcloneConfPath[] = "/usr/local/Modbay/skyFerry/database/rclone.conf";
inline constexpr const char kAgentPath[] = "/usr/local/Modbay/skyFerry/bin/porterd";
inline constexpr const char kLockAll[] = "/usr/local/Modbay/skyFerry/database/lock_all";
inline constexpr const char kLockRcloneConf[] =
    "/usr/local/Modbay/skyFerry/database/lock_write_rclone_conf";
inline constexpr const char kLockSqlDb[] = "/usr/local/Modbay/skyFerry/database/lock_sqldb";

// The root prefix: the value of SFY_ROOT without trailing slashes, "" when
// unset or empty (the real appliance layout).
std::string Root_Prefix();

// Maps a fixed absolute path of the appliance layout below the root prefix.
// "/usr/local/tmp" becomes "$SFY_ROOT/usr/local/tmp".
std::string Rooted(const std::string& absolute_path);

// Creates the directory and its missing parents with the given mode.
// Returns 0 when the directory exists afterwards, -errno otherwise.
int Make_Dirs(const std::string& path, unsigned mode);

// Creates the rooted parent directory of a rooted file path (mode 0700 below
// the database directory, 0755 elsewhere).  Returns 0 or -errno.
int Ensure_Parent_Dir(const std::string& rooted_file_path);

#endif  // SFY_PLATFORM_PATHS_H_
