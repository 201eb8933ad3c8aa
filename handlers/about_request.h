// The "about" request of sfy-web.
#ifndef SFY_HANDLERS_ABOUT_REQUEST_H_
#define SFY_HANDLERS_ABOUT_REQUEST_H_

#include <string>

#include "handlers/cgi_header.h"
#include "platform/request_agent.h"

// The version word of `rclone version` output ("rclone v1.60.1" gives
// "v1.60.1"); "" when the first line is not of that form.
std::string Rclone_Version_From_Output(const std::string& output);

// Answers { success, version, rclone_version, share_root }; the rclone
// version is "" when the installed rclone cannot tell it.
void SFY_Web_About(AppRequestAgent& agent, CgiHeader& header);

#endif  // SFY_HANDLERS_ABOUT_REQUEST_H_
