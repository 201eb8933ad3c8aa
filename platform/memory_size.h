// The appliance's physical memory size.
#ifndef SFY_PLATFORM_MEMORY_SIZE_H_
#define SFY_PLATFORM_MEMORY_SIZE_H_

// Megabytes of physical memory; SFY_PHYSICAL_MEMORY_MB, when set to a
// number, replaces the measured value.
long Physical_Memory_Size();

#endif  // SFY_PLATFORM_MEMORY_SIZE_H_
