// The figures of a run as rclone's last statistics block gives them.
#ifndef SFY_ENGINE_FINAL_STATISTICS_H_
#define SFY_ENGINE_FINAL_STATISTICS_H_

#include <cstdint>
#include <string>

// What the last block says of the whole run.
struct RunFigures {
  bool found = false;  // a block with a size line was seen
  int64_t bytes_transferred = 0;
  int64_t files_transferred = 0;
  int64_t files_deleted = 0;
  int64_t errors = 0;
};

// Reads the last statistics block of rclone's "-P --stats 1s" output (1.50
// or 1.60 form; blocks glued onto the previous line, log lines between them
// and a cut first block are all allowed): the amount on its size line in
// bytes (as exact as rclone's three decimals allow), the first count of its
// file "Transferred:", "Deleted:" and "Errors:" lines (0 for a line that is
// left out).  Pure.
RunFigures Final_Statistics(const std::string& output);

// The bytes of an amount with its unit as rclone prints it ("26.867", "MiB";
// "1.000", "M"; "3", "B"; "512.000", "kBytes"): binary multiples; 0 for an
// unknown unit.  Pure.
int64_t Amount_In_Bytes(const std::string& number, const std::string& unit);

#endif  // SFY_ENGINE_FINAL_STATISTICS_H_
