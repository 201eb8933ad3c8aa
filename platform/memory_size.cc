/*
 * Takes the size from the environment or else from sysconf(), giving 0 when the system cannot
 * tell.
 */
#include "platform/memory_size.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/parse_value.h"

long Physical_Memory_Size() {
  const char* forced = std::getenv("SFY_PHYSICAL_MEMORY_MB");
  int64_t value = 0;
  if (forced != nullptr && Parse_Int64(forced, &value) == 0) return static_cast<long>(value);
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  // For example, 262144 pages of 4096 bytes give 1024.
  return static_cast<long>((static_cast<int64_t>(pages) * page_size) / (1024 * 1024));
}
