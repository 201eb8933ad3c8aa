#include "engine/rclone_output.h"

#include <climits>
#include <cstdio>
#include <sstream>

#include "platform/json.h"
#include "platform/leading_number.h"
#include "store/progress_record.h"

namespace {

// The readers look at no character beyond this index of a filtered text.
constexpr size_t kLastReadIndex = 2047;

bool Starts_With_At(const std::string& text, size_t pos, const char* word) {
  return pos <= text.size() && text.compare(pos, std::char_traits<char>::length(word), word) == 0;
}

// True when one of the words that begin a line of the statistics block
// starts at pos (the filtered text has lost its line ends).
bool Line_Marker_At(const std::string& text, size_t pos) {
  // Every line of a current rclone block (blanks removed, as in the text).
  static const char* const kMarkers[] = {
      "Errors:",           "Checks:",          "Deleted:",     "Renamed:",  "Transferred:",
      "ServerSideCopies:", "ServerSideMoves:", "Elapsedtime:", "Checking:", "Transferring:"};
  for (const char* marker : kMarkers) {
    if (Starts_With_At(text, pos, marker)) return true;
  }
  return false;
}

// Reads the two counts of a "<marker>done/todo," line whose marker starts at
// pos.  False when the "/" or the "," is missing or lies beyond the bound.
bool Read_Counts_At(const std::string& text, size_t pos, size_t marker_len, std::string* done,
                    std::string* todo) {
  size_t slash = text.find('/', pos + marker_len);
  if (slash == std::string::npos || slash > kLastReadIndex) return false;
  size_t comma = text.find(',', slash + 1);
  if (comma == std::string::npos || comma > kLastReadIndex) return false;
  *done = text.substr(pos + marker_len, slash - pos - marker_len);
  *todo = text.substr(slash + 1, comma - slash - 1);
  return true;
}

// The counts of the first readable occurrence of `marker` at positions
// first..last.  rclone 1.60 leaves counter lines out while they are zero, so
// in a whole block (one holding its elapsed time) a missing line reads as
// 0 / 0.  False when the counts cannot be read.
bool Find_Counts(const std::string& text, const char* marker, size_t first, size_t last,
                 std::string* done, std::string* todo) {
  size_t marker_len = std::char_traits<char>::length(marker);
  for (size_t pos = first; pos <= last && pos < text.size(); ++pos) {
    if (Starts_With_At(text, pos, marker) && Read_Counts_At(text, pos, marker_len, done, todo)) {
      return true;
    }
  }
  bool marker_present = text.find(marker, first) != std::string::npos;
  if (!marker_present && text.find("Elapsedtime:") != std::string::npos) {
    *done = "0";
    *todo = "0";
    return true;
  }
  return false;
}

// The two counter lines of a filtered text, each as done / to do texts.
struct Counters {
  std::string checks_done, checks_todo, files_done, files_todo;
};

// The "Checks:" counts, searched at positions 0 to length - 9; a text of 8
// characters counts nothing.
bool Read_Checks(const std::string& text, Counters* counters) {
  if (text.size() == 8 || text.size() < 9) return false;
  return Find_Counts(text, "Checks:", 0, text.size() - 9, &counters->checks_done,
                     &counters->checks_todo);
}

// The file counts of the second "Transferred:" line, searched at positions 1
// to length - 14 (skipping the first line); texts of 13 or 14 characters
// count nothing.
bool Read_Files(const std::string& text, Counters* counters) {
  if (text.size() == 13 || text.size() == 14 || text.size() < 15) return false;
  return Find_Counts(text, "Transferred:", 1, text.size() - 14, &counters->files_done,
                     &counters->files_todo);
}

bool Is_Duration_Char(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'h' || c == 'm' || c == 'd' || c == 0xC2 ||
         c == 0xB5;  // "µ" of microseconds, in UTF-8
}

}  // namespace

bool Is_One_Complete_Stats_Block(const std::string& chunk) {
  if (chunk.compare(0, 11, "Transferred") != 0) return false;
  std::string filtered = Filter_Unnecessary_Imformation(chunk);
  if (filtered.compare(0, 12, "Transferred:") != 0) return false;
  size_t elapsed = filtered.find("Elapsedtime:");
  if (elapsed == std::string::npos) return false;
  // The elapsed value must be whole: digits and unit letters up to its "s".
  size_t pos = elapsed + 12;
  bool digit_seen = false;
  while (pos < filtered.size() && filtered[pos] != 's') {
    unsigned char c = static_cast<unsigned char>(filtered[pos]);
    if (!Is_Duration_Char(c)) return false;
    if (c >= '0' && c <= '9') digit_seen = true;
    ++pos;
  }
  if (pos >= filtered.size() || !digit_seen) return false;
  // A second block (whole or cut) after this one.
  return filtered.find("Transferred:", pos + 1) == std::string::npos;
}

std::string Filter_Unnecessary_Imformation(const std::string& chunk) {
  // The chunk ends at its terminating zero, as a C text would.
  size_t end = chunk.find('\0');
  if (end == std::string::npos) end = chunk.size();
  size_t start = chunk.find("Transferred");
  if (start == std::string::npos || start + 11 > end) return "";
  std::string out;
  out.reserve(end - start);
  for (size_t i = start; i < end; ++i) {
    char c = chunk[i];
    if (c != ' ' && c != '\t' && c != '\n') out += c;
  }
  return out;
}

std::string Get_ETA_Str_From_Rclone_Transferring_MSG(const std::string& filtered) {
  if (filtered.size() == 3 || filtered.size() < 4) return "";
  std::string result;
  for (size_t i = 0; i <= filtered.size() - 4; ++i) {
    if (filtered.compare(i, 3, "ETA") != 0) continue;
    for (size_t j = i + 3; j < filtered.size() && j <= kLastReadIndex; ++j) {
      if (Line_Marker_At(filtered, j)) return result;
      result += filtered[j];
    }
  }
  return result;
}

std::string Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(
    const std::string& filtered) {
  std::string result;
  size_t comma = filtered.find(',');
  while (comma != std::string::npos) {
    if (comma + 1 < filtered.size() && filtered[comma + 1] == '-') return result;
    size_t percent = filtered.find('%', comma + 1);
    if (percent != std::string::npos) {
      return result + filtered.substr(comma + 1, percent - comma - 1);
    }
    result += filtered.substr(comma + 1);
    comma = filtered.find(',', comma + 1);
  }
  return result;
}

std::string Get_Total_Size_Str_From_Rclone_Transferring_MSG(const std::string& filtered,
                                                            std::string* unit) {
  // The capital letters end the megabyte and larger totals; "k" and "B" end
  // the small ones ("900kBytes", "3B", "10Bytes") that would otherwise run on.
  static const char kUnitLetters[] = "KMGTkB";
  std::string result;
  size_t slash = filtered.find('/');
  while (slash != std::string::npos) {
    size_t letter = filtered.find_first_of(kUnitLetters, slash + 1);
    if (letter != std::string::npos) {
      if (unit != nullptr) *unit = std::string(1, filtered[letter]);
      return result + filtered.substr(slash + 1, letter - slash - 1);
    }
    result += filtered.substr(slash + 1);
    slash = filtered.find('/', slash + 1);
  }
  return result;
}

std::string Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(const std::string& filtered) {
  if (filtered.empty()) return "";
  std::string result;
  size_t at = filtered.find("Elapsedtime:");
  while (at != std::string::npos) {
    for (size_t j = at + 12; j < filtered.size() && j <= kLastReadIndex; ++j) {
      result += filtered[j];
      if (filtered[j] == 's') return result;
    }
    at = filtered.find("Elapsedtime:", at + 1);
  }
  return result;
}

std::string Get_Speed_Str_From_Rclone_Transferring_MSG(const std::string& filtered) {
  size_t first = filtered.find(',');
  if (first == std::string::npos) return "";
  size_t second = filtered.find(',', first + 1);
  if (second == std::string::npos) return "";
  std::string result;
  for (size_t j = second + 1; j < filtered.size() && j <= kLastReadIndex; ++j) {
    if (filtered[j] == ',') break;
    result += filtered[j];
  }
  return result;
}

bool Check_File_Is_Complete_When_File_Existed(const std::string& filtered) {
  Counters c;
  if (!Read_Checks(filtered, &c)) return false;
  if (c.checks_done != c.checks_todo || c.checks_done == "0") return false;
  if (!Read_Files(filtered, &c)) return false;
  return c.files_done == c.files_todo;
}

bool Is_Transfer_Nothing(const std::string& filtered) {
  Counters c;
  if (!Read_Checks(filtered, &c)) return false;
  if (c.checks_done != "0" || c.checks_todo != "0") return false;
  if (!Read_Files(filtered, &c)) return false;
  return c.files_done == "0" && c.files_todo == "0";
}

int Convert_Str_To_Integer(const std::string& text) { return Parse_Leading_Int(text.c_str()); }

double Convert_Str_To_Double(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  in >> value;
  return value;
}

double Total_Size_In_Kilobytes(const std::string& size_text, const std::string& unit) {
  double value = Convert_Str_To_Double(size_text);
  if (unit == "K" || unit == "k") return value;
  if (unit == "M" || unit == "m") return value * 1024;
  if (unit == "G" || unit == "g") return value * 1024 * 1024;
  if (unit == "T" || unit == "t") return value * 1024 * 1024 * 1024;
  if (unit == "B") return value / 1024;
  return value;
}

int ETA_Str_To_Seconds(const std::string& eta_text) {
  long long days = 0, hours = 0, minutes = 0, seconds = 0;
  std::string buffer;
  for (char c : eta_text) {
    switch (c) {
      case 'd':
        days = Convert_Str_To_Integer(buffer);
        buffer.clear();
        break;
      case 'h':
        hours = Convert_Str_To_Integer(buffer);
        buffer.clear();
        break;
      case 'm':
        minutes = Convert_Str_To_Integer(buffer);
        buffer.clear();
        break;
      case 's':
        seconds = Convert_Str_To_Integer(buffer);
        buffer.clear();
        break;
      default: buffer += c; break;
    }
  }
  long long total = days * 86400 + hours * 3600 + minutes * 60 + seconds;
  if (total > INT_MAX) return INT_MAX;
  if (total < INT_MIN) return INT_MIN;
  return static_cast<int>(total);
}

int Elapsed_Str_To_Seconds(const std::string& elapsed_text) {
  long long hours = 0, minutes = 0, seconds = 0;
  std::string buffer;
  for (size_t i = 0; i < elapsed_text.size(); ++i) {
    char c = elapsed_text[i];
    if (c == 'h') {
      hours = Convert_Str_To_Integer(buffer);
      buffer.clear();
    } else if (c == 'm' && i + 1 < elapsed_text.size() && elapsed_text[i + 1] == 's') {
      buffer.clear();  // milliseconds do not change the whole seconds
      ++i;             // the "s" of "ms" reads nothing
    } else if (c == 'm') {
      minutes = Convert_Str_To_Integer(buffer);
      buffer.clear();
    } else if (c == 's') {
      seconds = Convert_Str_To_Integer(buffer);
      buffer.clear();
    } else {
      buffer += c;
    }
  }
  long long total = hours * 3600 + minutes * 60 + seconds;
  if (total > INT_MAX) return INT_MAX;
  if (total < INT_MIN) return INT_MIN;
  return static_cast<int>(total);
}

bool Speed_Str_To_Kilobytes(const std::string& speed_text, double* kilobytes_per_second) {
  size_t letter = speed_text.find_first_of("KkMmGgB");
  if (letter == std::string::npos) return false;
  double value = Convert_Str_To_Double(speed_text.substr(0, letter));
  switch (speed_text[letter]) {
    case 'B': value /= 1024; break;
    case 'M':
    case 'm': value *= 1024; break;
    case 'G':
    case 'g': value *= 1024.0 * 1024.0; break;
    default: break;  // kilobytes
  }
  *kilobytes_per_second = value;
  return true;
}

json_object* Transferring_Files_From_Rclone_MSG(const std::string& filtered, int max_entries) {
  json_object* files = Json_New_Array();
  size_t at = filtered.find("Transferring:");
  if (files == nullptr || at == std::string::npos || max_entries <= 0) return files;
  const std::string text = filtered.substr(at + 13);
  const size_t n = text.size();
  int count = 0;
  for (size_t star = text.find('*'); star != std::string::npos && count < max_entries;
       star = text.find('*', star + 1)) {
    std::string name;
    bool has_percentage = false;
    int percentage = 0;
    size_t j = star + 1;
    // The name runs to ":"; another "*" or the end of the text ends the
    // entry without a percentage.
    bool colon = false;
    for (; j < n; ++j) {
      if (text[j] == '*') break;
      if (text[j] == ':') {
        colon = true;
        break;
      }
      name += text[j];
    }
    if (colon) {
      std::string digits;
      for (size_t k = j + 1; k < n; ++k) {
        if (text[k] == '%') {
          percentage = Convert_Str_To_Integer(digits);
          if (percentage > 100) percentage = 100;
          if (percentage < 0) percentage = 0;
          has_percentage = true;
          break;
        }
        if (text.compare(k, 12, "transferring") == 0) {
          percentage = 100;
          has_percentage = true;
          break;
        }
        if (text[k] == '*') break;  // the next entry: this one showed none
        digits += text[k];
      }
    }
    ScopedJson entry(Json_New_Object());
    if (!entry) break;
    Json_Add_String(entry.get(), kProgressFileName, name.c_str());
    if (has_percentage) Json_Add_Int(entry.get(), kProgressFilePercentage, percentage);
    Json_Array_Append_Value(files, entry.release());
    ++count;
  }
  return files;
}

bool Is_File_Empty(const char* path) {
  if (path == nullptr) return true;
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return true;
  bool empty = std::fgetc(file) == EOF;
  std::fclose(file);
  return empty;
}
