#include "handlers/about_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/agent_heartbeat.h"
#include "engine/schedule.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/response.h"
#include "platform/scoped.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "platform/text_lines.h"
#include "platform/timing.h"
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

// Where the version of the installed rclone is kept (appliance layout).
constexpr const char kRcloneVersionCachePath[] =
    "/usr/local/Modbay/skyFerry/database/rclone_version.cache";

long long Nanoseconds(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The version of the installed rclone: kept from an earlier request while
// the program file is the same one, asked of the program otherwise (and
// kept when it tells one).
std::string Installed_Rclone_Version() {
  const std::string program = Rooted(kRclonePath);
  const std::string cache = Rooted(kRcloneVersionCachePath);
  const std::string identity = Program_Identity(program);
  std::string text;
  if (!identity.empty() && Read_Whole_File(cache, &text) == 0) {
    const std::string kept = Cached_Version(text, identity);
    if (!kept.empty()) return kept;
  }
  const std::string version = Rclone_Version_From_Output(Rclone_Version_Output());
  // The identity is taken again: a program replaced while it ran is not
  // kept under the identity of its successor.
  if (!version.empty() && !identity.empty() && Program_Identity(program) == identity &&
      Ensure_Parent_Dir(cache) == 0) {
    // A cache that cannot be written is made again by the next request.
    (void)Write_File_Atomic(cache, Version_Cache_Text(identity, version), 0600);
  }
  return version;
}

}  // namespace

std::string Program_Identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + " " +
         std::to_string(static_cast<long long>(st.st_size)) + " " +
         std::to_string(Nanoseconds(st.st_mtim)) + " " + std::to_string(Nanoseconds(st.st_ctim));
}

std::string Version_Cache_Text(const std::string& identity, const std::string& version) {
  return identity + "\n" + version + "\n";
}

std::string Cached_Version(const std::string& text, const std::string& identity) {
  const std::vector<std::string> lines = Text_Lines(text);
  if (identity.empty() || lines.size() != 2 || lines[0] != identity) return "";
  // Only what the parser of rclone's own output would give is taken.
  return Rclone_Version_From_Output("rclone " + lines[1] + "\n") == lines[1] ? lines[1] : "";
}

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
  Json_Add_String(answer.get(), "rclone_version", Installed_Rclone_Version().c_str());
  Json_Add_String(answer.get(), "share_root", Get_Setting_Or("share_root", "/volume1").c_str());
  const int64_t now = Clock_Seconds();
  Json_Add_String(answer.get(), "time_zone", Local_Zone_Name().c_str());
  Json_Add_Int64(answer.get(), "utc_offset", Local_Utc_Offset(now));
  const int64_t last_pass = Read_Agent_Heartbeat();
  Json_Add_Int64(answer.get(), "agent_last_run", last_pass);
  Json_Add_Bool(answer.get(), "agent_running", Agent_Ran_Recently(last_pass, now));
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
