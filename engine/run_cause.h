// Why a run ended as it did: a table-driven classifier of the run's facts
// and of rclone's error text, giving one cause code and one sentence for the
// owner that says what to do next.
#ifndef SFY_ENGINE_RUN_CAUSE_H_
#define SFY_ENGINE_RUN_CAUSE_H_

#include <string>

// The causes a run's end is put down to.
enum class RunCause {
  kNone,  // a success
  kAuth,
  kUnreachable,
  kNoBucket,
  kPermission,
  kQuota,
  kSourceMissing,
  kTimeLimit,
  kAborted,
  kDeletionGuard,
  kVerifyMismatch,
  kDeadRun,
  kUnknown,
};

// The cause's code as the history and its readers name it ("auth", "none").
const char* Run_Cause_Code(RunCause cause);

// The cause's sentence for the owner, with the next step.
const char* Run_Cause_Text(RunCause cause);

// How a run ended, as its end knows it.
enum class RunEnding {
  kSuccess,         // the transfer (and any verification) succeeded
  kFailure,         // the transfer failed: the error text tells why
  kTimeLimit,       // the time limit stopped it
  kAborted,         // the owner aborted it
  kDeadRun,         // its processes were gone and it was ended in their place
  kVerifyMismatch,  // the transfer succeeded, the check afterwards found differences
};

// The cause of an ending.  A failure is read from `error_text` (rclone's
// error lines and the transfer log): the first row of the pattern table that
// matches gives the cause, and a text that no row matches gives kUnknown.
// Every other ending has its own cause whatever the text.  Pure.
RunCause Classify_Run(RunEnding ending, const std::string& error_text);

// True when the text holds one of rclone's lines that tell the cloud server
// could not be reached (refused, timed out, unknown host): the run is then
// waiting for retries.  Pure.
bool Says_Cloud_Unreachable(const std::string& text);

// The notice the progress record carries while the cloud cannot be reached.
inline constexpr const char kUnreachableNotice[] = "cannot reach the cloud server, retrying";

#endif  // SFY_ENGINE_RUN_CAUSE_H_
