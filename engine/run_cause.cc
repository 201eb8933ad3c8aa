/*
 * Turns the way a run ended into a cause, and a cause into its code and its sentence for the
 * owner. Classify_Run maps each ending but a plain failure straight to a cause; for a failure it
 * searches the error text with the rows of kErrorPatterns, where the first matching row wins.
 * Says_Cloud_Unreachable uses one row of the same table by itself. The tables are constant and
 * nothing else is kept between calls.
 */
#include "engine/run_cause.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

// The rows are found by position, not by the `cause` field, so a new RunCause needs its row at the
// same place here as in the enumeration. kAuth, for example, has the value 1 and takes the second
// row.
struct CauseWords {
  RunCause cause;
  const char* code;
  const char* text;
};

// Indexed by RunCause.
constexpr CauseWords kCauses[] = {
    {RunCause::kNone, "none", "The run finished without errors."},
    {RunCause::kAuth, "auth",
     "The cloud account refused the keys. Check the access key and the secret key of this task."},
    {RunCause::kUnreachable, "unreachable",
     "The cloud server could not be reached. Check the server address of this task and this "
     "device's network connection, then run the task again."},
    {RunCause::kNoBucket, "no_bucket",
     "The bucket or container of this task does not exist on the cloud account. Create it, or "
     "choose an existing one in this task."},
    {RunCause::kPermission, "permission",
     "The cloud account does not allow this task's keys to read or write there. Give the keys "
     "that right, or use keys that have it."},
    {RunCause::kQuota, "quota",
     "The storage is full or over its quota. Free some space or raise the quota, then run the "
     "task again."},
    {RunCause::kSourceMissing, "source_missing",
     "The shared folder of this task is missing. Bring the folder back, or choose another one "
     "in this task."},
    {RunCause::kTimeLimit, "time_limit",
     "The run reached the task's time limit and was stopped. Raise the time limit, or let the "
     "next run carry on from here."},
    {RunCause::kAborted, "aborted", "The run was aborted. Start it again when you are ready."},
    {RunCause::kDeletionGuard, "deletion_guard",
     "The run stopped before deleting many files in the destination. Check the source, then "
     "run the task once with the deletions confirmed if they are wanted."},
    {RunCause::kVerifyMismatch, "verify_mismatch",
     "The check after the backup found files in the cloud that differ from the source. Run the "
     "backup again, and look at the error log if it happens again."},
    {RunCause::kDeadRun, "dead_run",
     "The run ended unexpectedly (the device restarted or a process stopped). Run the task "
     "again."},
    {RunCause::kUnknown, "unknown",
     "The run failed. Open the error log of this task for the cloud's own message."},
};

// One row of the error-text table: the cause, and texts any of which shows
// it (matched without regard to ASCII case).  The rows are tried in order:
// a refused key is said before the "403" of a refused right, a missing
// bucket before a missing path.
struct ErrorPattern {
  RunCause cause;
  // Slots that a row does not fill are empty views, which never match: the deletion guard's row
  // has one text and eleven empty slots. The unreachable row fills all twelve, so one more text
  // there needs a larger array.
  std::array<std::string_view, 12> texts;
};

// Row order decides when a text fits several rows. "403 Forbidden" together with
// "storage_cap_exceeded" gives kQuota, as that row stands before kPermission. Network trouble
// comes last, so "dial tcp" or a timeout counts only when no more telling text is found. The space
// matters in "Authorization Failure", which means a refused key, while "AuthorizationFailure"
// means a refused right.
constexpr ErrorPattern kErrorPatterns[] = {
    // The run's own lines about the local side (checked before rclone
    // starts) and the deletion guard.
    {RunCause::kSourceMissing, {"Source path is losed.", "Destination path is losed."}},
    {RunCause::kDeletionGuard, {"Stopped before deleting"}},
    // JD Cloud's own verification (the dry run after the transfer).
    {RunCause::kVerifyMismatch, {"Some files are losed"}},
    // S3 and its kin (JD Cloud, Alibaba OSS, IBM COS, Baidu Cloud), B2,
    // Azure Blob, Swift (Rackspace Cloud Files).
    {RunCause::kAuth,
     {"InvalidAccessKeyId", "SignatureDoesNotMatch", "InvalidSecurity", "bad_auth_token",
      "unauthorized (401", "401 Unauthorized", "AuthenticationFailed", "Authorization Failure",
      "InvalidAuthenticationInfo", "expired_auth_token", "Bad credentials"}},
    {RunCause::kNoBucket,
     {"NoSuchBucket", "The specified bucket does not exist", "ContainerNotFound",
      "Container Not Found", "bad_bucket_id", "bucket_not_found",
      "error reading source root directory: directory not found"}},
    {RunCause::kQuota,
     {"QuotaExceeded", "storage_cap_exceeded", "cap_exceeded", "InsufficientAccountQuota",
      "no space left on device", "Quota exceeded", "EntityTooLarge", "TooManyBuckets",
      "AccountQuotaExceeded"}},
    {RunCause::kPermission,
     {"AccessDenied", "Access Denied", "AuthorizationPermissionMismatch", "AuthorizationFailure",
      "AllAccessDisabled", "403 Forbidden", "permission denied", "access_denied",
      "InsufficientAccountPermissions"}},
    {RunCause::kUnreachable,
     {"connection refused", "no such host", "i/o timeout", "network is unreachable",
      "no route to host", "connection reset by peer", "TLS handshake timeout",
      "context deadline exceeded", "server misbehaving", "Client.Timeout exceeded",
      "timeout awaiting response headers", "dial tcp"}},
};

bool Contains_Ignoring_Case(std::string_view text, std::string_view needle) {
  // Without the empty test the unfilled slots of a row would match any text, and the first row
  // would claim every failure.
  if (needle.empty() || needle.size() > text.size()) return false;
  // The last start is included: "403 Forbidden" (13 bytes) in "status: 403 forbidden" (21 bytes)
  // is found at i = 8, where 8 + 13 is exactly 21.
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t j = 0;
    // The casts are needed because tolower is undefined for the negative values that bytes above
    // 127 have where char is signed.
    while (j < needle.size() && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                                    std::tolower(static_cast<unsigned char>(needle[j]))) {
      ++j;
    }
    if (j == needle.size()) return true;
  }
  return false;
}

bool Row_Matches(const ErrorPattern& row, std::string_view text) {
  for (std::string_view needle : row.texts) {
    if (Contains_Ignoring_Case(text, needle)) return true;
  }
  return false;
}

}  // namespace

const char* Run_Cause_Code(RunCause cause) { return kCauses[static_cast<int>(cause)].code; }

const char* Run_Cause_Text(RunCause cause) { return kCauses[static_cast<int>(cause)].text; }

RunCause Classify_Run(RunEnding ending, const std::string& error_text) {
  switch (ending) {
    case RunEnding::kSuccess: return RunCause::kNone;
    case RunEnding::kTimeLimit: return RunCause::kTimeLimit;
    case RunEnding::kAborted: return RunCause::kAborted;
    case RunEnding::kDeadRun: return RunCause::kDeadRun;
    case RunEnding::kVerifyMismatch: return RunCause::kVerifyMismatch;
    // The only ending that goes on to the error text.
    case RunEnding::kFailure: break;
  }
  // The order of the rows counts, not the order within the text: a log that begins with
  // "connection reset by peer" and later says "NoSuchBucket" gives kNoBucket.
  for (const ErrorPattern& row : kErrorPatterns) {
    if (Row_Matches(row, error_text)) return row.cause;
  }
  // An empty error text ends here as well.
  return RunCause::kUnknown;
}

// Looks at the unreachable row alone, so the answer can differ from Classify_Run: a text with both
// "AccessDenied" and "i/o timeout" is true here, yet is classified as kPermission.
bool Says_Cloud_Unreachable(const std::string& text) {
  for (const ErrorPattern& row : kErrorPatterns) {
    // Returns at the first row of this cause, so all its texts must stay in one row; a second row
    // would not be read here.
    if (row.cause == RunCause::kUnreachable) return Row_Matches(row, text);
  }
  return false;
}
