#include "platform/crontab.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/pattern_matcher.h"
#include "platform/text_lines.h"

namespace {

constexpr const char kCrontabDir[] = "/var/spool/cron/crontabs";

std::vector<std::string> Split_Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

bool Is_Field_Text(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == ',' || c == '*' || c == '-' || c == '/')) return false;
  }
  return true;
}

// The comma-separated decimal pieces of text that lie in low..high, joined by
// commas in their order and spelling; empty when none does.
std::string In_Range_Pieces(const std::string& text, int low, int high) {
  std::string kept;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(pos, end - pos);
    pos = end + 1;
    int value = 0;
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos ||
        Parse_Int(piece.c_str(), &value) != 0 || value < low || value > high) {
      continue;
    }
    kept += (kept.empty() ? "" : ",") + piece;
  }
  return kept;
}

// cron hands the command of a line to the shell and turns '%' into a line
// break, so a job argument may hold only characters that both take
// literally: letters, digits, "_-.+,@:=^~/" and bytes of non-ASCII text.
bool Is_Plain_Cron_Word(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c >= 0x80 || std::strchr("_-.+,@:=^~/", c) != nullptr;
    if (!plain) return false;
  }
  return true;
}

}  // namespace

int Cron_Fields_From_Schedule(const std::string& schedule, std::string* fields) {
  struct Form {
    const char* pattern;
    // Indexes of the groups for minute, hour, day of month, month, weekday;
    // 0 means "*".
    int minute, hour, day, month, weekday;
  };
  static const Form kForms[] = {
      {"^O-([0-9]+)-([0-9]+)-([0-9]+)-([0-9]+):([0-9]+)$", 5, 4, 3, 2, 0},
      {"^M-([0-9,]+)-([0-9]+):([0-9]+)$", 3, 2, 1, 0, 0},
      {"^W-([0-9,]+)-([0-9]+):([0-9]+)$", 3, 2, 0, 0, 1},
      // A daily job may name several hours (a run every few hours).
      {"^D-[^-]*-([0-9,]+):([0-9]+)$", 2, 1, 0, 0, 0},
  };
  for (const Form& form : kForms) {
    PatternMatcher matcher;
    if (matcher.Compile(form.pattern) != 0) return -1;
    if (matcher.Match(schedule.c_str()) != 0) continue;
    // Pieces outside a field's range are dropped, as the legacy notation's own
    // readers do (W-1,3,9 means Monday and Wednesday); a field left without a
    // piece refuses the schedule, so cron never gets a line it rejects.
    const int groups[5] = {form.minute, form.hour, form.day, form.month, form.weekday};
    static const int kLow[5] = {0, 0, 1, 1, 0};
    static const int kHigh[5] = {59, 23, 31, 12, 6};
    std::string result;
    for (int i = 0; i < 5; ++i) {
      std::string field = "*";
      if (groups[i] != 0) {
        field = In_Range_Pieces(matcher.Group(groups[i]), kLow[i], kHigh[i]);
        if (field.empty()) return -1;
      }
      result += (i == 0 ? "" : " ") + field;
    }
    for (const std::string& f : Split_Fields(result)) {
      if (!Is_Field_Text(f)) return -1;
    }
    *fields = result;
    return 0;
  }
  return -1;
}

const char* Cron_Job_Refusal(const char* argument, const char* schedule) {
  if (argument == nullptr || !Is_Plain_Cron_Word(argument)) {
    return "the job name holds characters a crontab line cannot carry";
  }
  std::string fields;
  if (schedule == nullptr || Cron_Fields_From_Schedule(schedule, &fields) != 0) {
    return "the schedule names no moment a crontab line can give";
  }
  return nullptr;
}

int Edit_Cron_Job(int, int action, const char* program, const char* argument, const char* user,
                  const char* schedule) {
  if (program == nullptr || argument == nullptr || user == nullptr || *user == '\0') return -1;
  if (std::string(user).find('/') != std::string::npos) return -1;
  const std::string program_path = Rooted(program);
  if (program_path.find_first_of(" \t\n") != std::string::npos) return -1;
  if (*argument == '\0' || std::string(argument).find_first_of(" \t\n\r") != std::string::npos)
    return -1;
  // Removing a line is always safe; only added lines must be plain.
  if (action == 0 && !Is_Plain_Cron_Word(argument)) return -1;
  const std::string crontab = Rooted(kCrontabDir) + "/" + user;
  if (Make_Dirs(Rooted(kCrontabDir), 0755) != 0) return -1;
  // Serialise edits of one crontab between processes, waiting no longer than
  // for any other lock.
  ScopedLock lock((crontab + ".lock").c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) return -1;
  std::string content;
  int rc = Read_Whole_File(crontab, &content);
  if (rc != 0 && rc != -ENOENT) return -1;
  std::string updated;
  bool changed = false;
  if (action == 1) {
    for (const std::string& line : Text_Lines(content)) {
      std::vector<std::string> fields = Split_Fields(line);
      bool belongs = fields.size() >= 2 && line.find_first_not_of(" \t") != std::string::npos &&
                     line[line.find_first_not_of(" \t")] != '#' &&
                     fields[fields.size() - 2] == program_path && fields.back() == argument;
      if (belongs) {
        changed = true;
        continue;
      }
      updated += line + "\n";
    }
  } else if (action == 0) {
    std::string fields;
    if (schedule == nullptr || Cron_Fields_From_Schedule(schedule, &fields) != 0) return -1;
    updated = content;
    if (!updated.empty() && updated.back() != '\n') updated.push_back('\n');
    updated += fields + " " + program_path + " " + argument + "\n";
    changed = true;
  } else {
    return -1;
  }
  if (!changed) return 1;
  return Write_File_Atomic(crontab, updated, 0600) == 0 ? 0 : -1;
}
