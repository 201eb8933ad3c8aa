#include "platform/wall_clock.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/file_utils.h"
#include "platform/parse_value.h"

int64_t Wall_Clock_Now() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const char* shift_file = std::getenv("SFY_CLOCK_SHIFT_FILE");
  if (shift_file == nullptr || *shift_file == '\0') return now;
  std::string text;
  if (Read_Whole_File(shift_file, &text) != 0) return now;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  int64_t shift = 0;
  if (Parse_Int64(text.c_str(), &shift) != 0) return now;
  return now + shift;
}
