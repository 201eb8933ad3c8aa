/*
 * Checks that the override is returned exactly and that the measured size is positive without it.
 */
#include "platform/memory_size.h"

#include <cstdlib>

#include "gtest/gtest.h"

TEST(MemorySize, PhysicalMemoryCanBeReplacedByTheEnvironment) {
  setenv("SFY_PHYSICAL_MEMORY_MB", "2047", 1);
  EXPECT_EQ(Physical_Memory_Size(), 2047);
  unsetenv("SFY_PHYSICAL_MEMORY_MB");
  EXPECT_GT(Physical_Memory_Size(), 0);
}
