/*
 * Formats an event, puts time, level and user before it and appends it as one line to a log file,
 * making the directory if needed.
 */
#include "platform/system_event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>
#include <string>

#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/print_format.h"
#include "platform/scoped.h"

namespace {

constexpr const char kSystemEventLog[] = "/var/log/system-events.log";

}  // namespace

void Post_System_Event(int level, const char* user, const char* format, ...) {
  if (format == nullptr) return;
  std::string text;
  va_list args;
  va_start(args, format);
  Print_String_From_Format_List(&text, format, args);
  va_end(args);
  // Line breaks in the message become blanks, so that its text cannot start a further line.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  time_t now = time(nullptr);
  struct tm utc;
  // The time is taken in UTC to match the 'Z' at the end of the stamp.
  gmtime_r(&now, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string path = Rooted(kSystemEventLog);
  Make_Dirs(Rooted("/var/log"), 0755);
  std::string line = std::string(stamp) + " " + std::to_string(level) + " " +
                     (user == nullptr || *user == '\0' ? "-" : user) + " " + text + "\n";
  ScopedFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  // The function returns nothing, so a caller does not learn that the log could not be opened.
  if (!fd.valid()) return;
  // One write with O_APPEND keeps lines of concurrent processes whole.
  ssize_t ignored = write(fd.get(), line.data(), line.size());
  (void)ignored;
}
