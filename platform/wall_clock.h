// The wall clock that stamps event rows and run times.
#ifndef SFY_PLATFORM_WALL_CLOCK_H_
#define SFY_PLATFORM_WALL_CLOCK_H_

#include <cstdint>

// Whole seconds since 1970-01-01 UTC: the system clock, shifted by the
// signed whole seconds held in the file that SFY_CLOCK_SHIFT_FILE names, when
// that variable is set and the file holds a number (tests set the clock back
// while a run goes on without touching the system's clock).
int64_t Wall_Clock_Now();

#endif  // SFY_PLATFORM_WALL_CLOCK_H_
