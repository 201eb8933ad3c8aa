// Fuzz target: the readers of rclone's statistics text and the block test.
// Every reader must take any text; the number conversions stay finite or
// at their documented limits, and the list of files in flight keeps its
// bound and its percentage range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/rclone_output.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string chunk(reinterpret_cast<const char*>(data), size);
  (void)Is_One_Complete_Stats_Block(chunk);
  const std::string filtered = Filter_Unnecessary_Imformation(chunk);
  if (filtered.find_first_of(" \t\n") != std::string::npos) std::abort();

  const std::string eta = Get_ETA_Str_From_Rclone_Transferring_MSG(filtered);
  (void)ETA_Str_To_Seconds(eta);
  (void)Convert_Str_To_Integer(
      Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(filtered));
  std::string unit;
  const std::string total = Get_Total_Size_Str_From_Rclone_Transferring_MSG(filtered, &unit);
  if (std::isnan(Total_Size_In_Kilobytes(total, unit))) std::abort();
  (void)Elapsed_Str_To_Seconds(Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(filtered));
  double speed = 0;
  if (Speed_Str_To_Kilobytes(Get_Speed_Str_From_Rclone_Transferring_MSG(filtered), &speed) &&
      std::isnan(speed)) {
    std::abort();
  }
  (void)Check_File_Is_Complete_When_File_Existed(filtered);
  (void)Is_Transfer_Nothing(filtered);
  (void)Convert_Str_To_Double(chunk);
  (void)Convert_Str_To_Integer(chunk);
  (void)ETA_Str_To_Seconds(chunk);
  (void)Elapsed_Str_To_Seconds(chunk);

  ScopedJson files(Transferring_Files_From_Rclone_MSG(filtered, 5));
  if (!Json_Is_Array(files.get()) || Json_Array_Size(files.get()) > 5) std::abort();
  for (size_t i = 0; i < Json_Array_Size(files.get()); ++i) {
    int percent = 0;
    if (Json_Get_Int(Json_Array_Get(files.get(), i), "backup_percentage", &percent) == 0 &&
        (percent < 0 || percent > 100)) {
      std::abort();
    }
  }
  return 0;
}
