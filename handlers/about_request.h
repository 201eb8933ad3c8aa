// The "about" request of sfy-web.
#ifndef SFY_HANDLERS_ABOUT_REQUEST_H_
#define SFY_HANDLERS_ABOUT_REQUEST_H_

#include <string>

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// The version word of `rclone version` output ("rclone v1.60.1" gives
// "v1.60.1"); "" when the first line is not of that form.
std::string Rclone_Version_From_Output(const std::string& output);

// The identity of a program file (following links): device, inode, size,
// and modification and change times in nanoseconds, as one line; "" when
// the file cannot be examined.  Replacing or changing the file changes it.
std::string Program_Identity(const std::string& path);

// The text of the rclone version cache: the program's identity and the
// version, one a line.
std::string Version_Cache_Text(const std::string& identity, const std::string& version);

// The version a cache text keeps for the program of this identity; "" when
// the text is of another identity (or none), or not of that form.
std::string Cached_Version(const std::string& text, const std::string& identity);

// Answers { success, version, rclone_version, share_root, time_zone,
// utc_offset (seconds, now), agent_last_run (epoch of porterd's last pass, 0
// for none), agent_running (a pass within the last two minutes) }; the
// rclone version is "" when the installed rclone cannot tell it.  The version of
// an rclone program file is asked once and kept (in the database folder's
// rclone_version.cache) until the file changes.
void SFY_Web_About(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_ABOUT_REQUEST_H_
