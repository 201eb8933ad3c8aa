/*
 * Answers the "about" request: runs the installed rclone through the shell, catches its standard
 * output in a pipe, takes the version word from the first line and prints it in one JSON object
 * with the program's own version and the share root. When rclone gives no usable output the
 * version is empty and the answer still reports success.
 */
#include "handlers/about_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/json.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/scoped.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "platform/utf8.h"
#include "platform/version.h"

namespace {

// Standard output of `rclone version` (a few hundred bytes, well within a
// pipe's buffer, so the pipe is read after the command has ended).
std::string Rclone_Version_Output() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  ScopedFd read_end(fds[0]);
  ScopedFd write_end(fds[1]);
  // With a non-blocking read end, an empty pipe that some process still holds open ends the loop
  // below with an error instead of hanging the request.
  fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  const std::string command = Shell_Word(Rooted(kRclonePath)) + " version";
  ScopedFd null_fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  Run_Shell_Command_With_Outputs(command, write_end.get(), null_fd.get());
  write_end.reset(-1);
  std::string output;
  char buffer[4096];
  // The size is tested before each read, so the text can pass 65536 by less than one buffer.
  while (output.size() < 65536) {
    ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  return output;
}

}  // namespace

std::string Rclone_Version_From_Output(const std::string& output) {
  const std::string line = output.substr(0, output.find('\n'));
  const std::string prefix = "rclone ";
  if (line.compare(0, prefix.size(), prefix) != 0) return "";
  std::string word = line.substr(prefix.size());
  // A trailing "\r" is cut off here too; without a blank find_first_of gives npos and the whole
  // word stays.
  word = word.substr(0, word.find_first_of(" \t\r"));
  if (word.size() < 2 || word[0] != 'v') return "";
  return Valid_Utf8(word);
}

void SFY_Web_About(AppRequestAgent&, CgiHeader& header) {
  header.Emit();
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "version", kSkyFerryVersion);
  Json_Add_String(answer.get(), "rclone_version",
                  Rclone_Version_From_Output(Rclone_Version_Output()).c_str());
  Json_Add_String(answer.get(), "share_root", Get_Setting_Or("share_root", "/volume1").c_str());
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
