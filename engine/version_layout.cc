/*
 * Names version folders after UTC start times, reads those names back, places a task's versions
 * folder and picks the folders that have expired. Writing and reading are tied together: a name
 * counts as a stamp only if formatting its parsed time gives the same text again.
 * Expired_Version_Folders relies on that check, so a folder with another kind of name is not
 * offered for removal.
 */
#include "engine/version_layout.h"

#include <time.h>

#include "platform/share_path.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Does no bounds check: the caller must know that from + count lies within the text.
bool All_Digits(const std::string& text, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Expects digits only, so All_Digits has to come first; the fields read here have at most four,
// far from overflowing an int.
int Digits_Value(const std::string& text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Pads to two places, 7 giving "07"; meant for 0 to 99, as a hundreds digit would be lost.
std::string Two_Digits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

std::string Version_Stamp_Text(int64_t epoch_seconds) {
  const time_t t = static_cast<time_t>(epoch_seconds);
  struct tm utc {};
  // gmtime_r fails when the year does not fit in an int; the empty result is no valid stamp.
  if (gmtime_r(&t, &utc) == nullptr) return "";
  const int year = utc.tm_year + 1900;
  std::string text = std::to_string(year);
  while (text.size() < 4) text.insert(text.begin(), '0');
  text += Two_Digits(utc.tm_mon + 1) + Two_Digits(utc.tm_mday) + "T" + Two_Digits(utc.tm_hour) +
          Two_Digits(utc.tm_min) + Two_Digits(utc.tm_sec) + "Z";
  return text;
}

bool Parse_Version_Stamp(const std::string& text, int64_t* epoch_seconds) {
  // The length is tested first, which makes the fixed indexes here and in the digit checks valid.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return false;
  if (!All_Digits(text, 0, 8) || !All_Digits(text, 9, 6)) return false;
  struct tm utc {};
  utc.tm_year = Digits_Value(text, 0, 4) - 1900;
  utc.tm_mon = Digits_Value(text, 4, 2) - 1;
  utc.tm_mday = Digits_Value(text, 6, 2);
  utc.tm_hour = Digits_Value(text, 9, 2);
  utc.tm_min = Digits_Value(text, 11, 2);
  utc.tm_sec = Digits_Value(text, 13, 2);
  // timegm carries fields that are out of range: 20260231 becomes 3 March and would print as
  // 20260303.
  const int64_t value = static_cast<int64_t>(timegm(&utc));
  // A date that timegm had to normalise (month 13, 31 February) is no stamp.
  if (Version_Stamp_Text(value) != text) return false;
  if (epoch_seconds != nullptr) *epoch_seconds = value;
  return true;
}

int64_t Next_Version_Stamp(int64_t now, int64_t previous_start) {
  return now > previous_start ? now : previous_start + 1;
}

// Empty parts vanish, so "/a//b/" gives a and b, but "." and ".." stay as ordinary components.
std::vector<std::string> Path_Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

VersionsPlace Versions_Place(bool upload, const std::string& remote_name,
                             const std::string& task_id, const std::string& destination_path) {
  VersionsPlace place;
  const std::vector<std::string> parts = Path_Components(destination_path);
  // Must precede the uses of parts.front(), which needs a component. Returns before the end leave
  // ok false.
  if (parts.empty() || task_id.empty()) return place;
  const std::string below = std::string("/") + kVersionsFolderName + "/" + task_id;
  if (upload) {
    place.root = remote_name + ":" + parts.front() + below;
  } else {
    // The real path, and only inside the shares: what the run moves there
    // and what retention purges there must never pass a link out of them.
    std::string mapped;
    std::string real;
    if (Resolve_Share_Path(("/" + parts.front() + below).c_str(), &mapped, &real) != 0) {
      return place;
    }
    place.root = real;
  }
  place.destination_is_top = parts.size() == 1;
  place.ok = true;
  return place;
}

std::vector<std::string> Expired_Version_Folders(const std::vector<std::string>& folder_names,
                                                 int64_t now, int keep_days) {
  std::vector<std::string> expired;
  // Widened before multiplying, since 36500 days are 3153600000 seconds, more than a 32-bit int
  // holds.
  const int64_t limit = now - static_cast<int64_t>(keep_days) * kSecondsPerDay;
  for (std::string name : folder_names) {
    // A stamp has exactly 16 characters, so the slash must go before parsing; the names returned
    // carry none.
    if (!name.empty() && name.back() == '/') name.pop_back();
    int64_t stamp = 0;
    if (Parse_Version_Stamp(name, &stamp) && stamp < limit) expired.push_back(name);
  }
  return expired;
}
