/*
 * Turns rclone's progress output into the figures of its newest statistics block. The text is
 * first cut into lines, then one pass walks them: a size line opens a fresh record, and the file,
 * error and deletion counts that follow fill it. Counts seen before the first size line are
 * ignored, because they belong to a block whose start was cut off. Without a size line the result
 * keeps its defaults, with found false.
 */
#include "engine/final_statistics.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "engine/rclone_output.h"

namespace {

constexpr const char kTransferred[] = "Transferred:";

// The output split into lines, with a new line before every "Transferred:"
// that rclone 1.60 glued onto the previous block's last line.
std::vector<std::string> Block_Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    // A label at the start of a line needs no cut, hence the test for a non-empty line; the size
    // less 1 leaves the terminating NUL out of the comparison.
    if (c == 'T' && !line.empty() &&
        output.compare(i, sizeof kTransferred - 1, kTransferred) == 0) {
      lines.push_back(line);
      line.clear();
    }
    line += c;
  }
  lines.push_back(line);
  return lines;
}

// The text after `label` with leading blanks gone; false when the line does
// not start with the label.
bool After_Label(const std::string& line, const char* label, std::string* rest) {
  const std::string text(label);
  if (line.compare(0, text.size(), text) != 0) return false;
  size_t at = line.find_first_not_of(" \t", text.size());
  *rest = at == std::string::npos ? "" : line.substr(at);
  return true;
}

int64_t Leading_Count(const std::string& text) {
  return static_cast<int64_t>(Convert_Str_To_Integer(text));
}

}  // namespace

int64_t Amount_In_Bytes(const std::string& number, const std::string& unit) {
  double scale = 0;
  if (unit.empty()) return 0;
  // The first letter alone decides, so "M", "MiB" and "MBytes" share one scale.
  switch (unit[0]) {
    case 'B': scale = 1; break;
    case 'k':
    case 'K': scale = 1024.0; break;
    case 'M': scale = 1024.0 * 1024; break;
    case 'G': scale = 1024.0 * 1024 * 1024; break;
    case 'T': scale = 1024.0 * 1024 * 1024 * 1024; break;
    case 'P': scale = 1024.0 * 1024 * 1024 * 1024 * 1024; break;
    default: return 0;
  }
  // Rounds rather than truncates, because the printed decimals are already shortened: 97.656 KiB
  // is 99999.744 and becomes 100000.
  return static_cast<int64_t>(std::llround(Convert_Str_To_Double(number) * scale));
}

RunFigures Final_Statistics(const std::string& output) {
  RunFigures last;
  RunFigures current;
  bool in_block = false;
  for (const std::string& line : Block_Lines(output)) {
    std::string rest;
    if (After_Label(line, kTransferred, &rest)) {
      // "N / M, P%" counts files; "AMOUNT UNIT / ..., P%, SPEED, ETA" is
      // the size line that starts a block.
      size_t number_end = 0;
      // Finds where the number ends, as the unit may follow with or without a space: "1.000M /
      // 10.000 MBytes" gives "1.000" and "M", while "2 / 5, 40%" reaches the slash at once and is
      // a file count.
      while (
          number_end < rest.size() &&
          (std::isdigit(static_cast<unsigned char>(rest[number_end])) || rest[number_end] == '.')) {
        ++number_end;
      }
      size_t unit_start = rest.find_first_not_of(' ', number_end);
      if (number_end == 0 || unit_start == std::string::npos) continue;
      if (rest[unit_start] == '/') {
        if (in_block) current.files_transferred = Leading_Count(rest);
        continue;
      }
      size_t unit_end = rest.find_first_of(" /", unit_start);
      if (unit_end == std::string::npos) unit_end = rest.size();
      if (in_block) last = current;
      // Starting from an empty record keeps counts of the previous block from leaking into one
      // that leaves those lines out.
      current = RunFigures();
      current.found = true;
      current.bytes_transferred = Amount_In_Bytes(rest.substr(0, number_end),
                                                  rest.substr(unit_start, unit_end - unit_start));
      in_block = true;
    } else if (in_block && After_Label(line, "Errors:", &rest)) {
      current.errors = Leading_Count(rest);
    } else if (in_block && After_Label(line, "Deleted:", &rest)) {
      current.files_deleted = Leading_Count(rest);
    }
  }
  return in_block ? current : last;
}
