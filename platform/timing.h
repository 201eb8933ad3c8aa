// Settings that a test may give a program through its environment: shorter
// waits and a moved clock, so that a test of a time-out or an expiry does not
// sit out the real time.  Unset (always so on the appliance), every setting
// has its normal value.
#ifndef SFY_PLATFORM_TIMING_H_
#define SFY_PLATFORM_TIMING_H_

#include <cstdint>

// The environment variables, each read at every use.
inline constexpr const char kTestLockTimeoutVar[] = "SFY_TEST_LOCK_TIMEOUT_MS";
inline constexpr const char kTestBodyTimeoutVar[] = "SFY_TEST_BODY_TIMEOUT_MS";
inline constexpr const char kTestBusyTimeoutVar[] = "SFY_TEST_BUSY_TIMEOUT_MS";
inline constexpr const char kTestRefusalPauseVar[] = "SFY_TEST_REFUSAL_PAUSE_MS";
inline constexpr const char kTestClockOffsetVar[] = "SFY_TEST_CLOCK_OFFSET_S";
inline constexpr const char kTestClockShiftFileVar[] = "SFY_TEST_CLOCK_SHIFT_FILE";
inline constexpr const char kTestBrowseDeadlineVar[] = "SFY_TEST_BROWSE_DEADLINE_MS";
inline constexpr const char kTestStructuresPauseVar[] = "SFY_TEST_STRUCTURES_PAUSE_MS";
inline constexpr const char kTestRetentionDeadlineVar[] = "SFY_TEST_RETENTION_DEADLINE_MS";

// How long one rclone call made for a request (a browse, a preview) may ask
// a cloud before it is killed: 30 s, or the shorter wait a test sets in
// kTestBrowseDeadlineVar.
inline constexpr int kRequestCloudDeadlineMs = 30000;
long Request_Cloud_Deadline_Ms();

// How long one rclone call of the versions' retention (a listing, a purge)
// may take before it is killed: 5 minutes, or the shorter wait a test sets
// in kTestRetentionDeadlineVar.  Retention holds a task's run lock, so a
// cloud that never answers must not keep the task's runs out for longer.
inline constexpr int kRetentionCloudDeadlineMs = 300000;
long Retention_Cloud_Deadline_Ms();

// A wait of normal_ms, or the value of the variable `name` when that is a
// whole number from 0 to normal_ms: a test may shorten a wait, never
// lengthen it.
int Test_Shortened_Wait_Ms(const char* name, int normal_ms);

// The epoch seconds of the clock that expiries are judged by: time(), moved
// by kTestClockOffsetVar's whole number of seconds (at most ten years either
// way) when it is set.
int64_t Clock_Seconds();

// The epoch seconds that event rows and run times are stamped with: time(),
// moved by the whole number of seconds (at most ten years either way) held in
// the file that kTestClockShiftFileVar names, read at every use, so that a
// test can set the clock back while a run goes on.
int64_t Wall_Clock_Now();

#endif  // SFY_PLATFORM_TIMING_H_
