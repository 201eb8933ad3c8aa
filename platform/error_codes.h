// The error codes of the JSON answers (the `error_code` member), in one
// table.  The store's failures are the negated codes of the answers they
// become (e.g. -5052), so their constants are written from these too.
#ifndef SFY_PLATFORM_ERROR_CODES_H_
#define SFY_PLATFORM_ERROR_CODES_H_

inline constexpr int kCodeLoginRefused = 5000;      // no valid session, or a refused login
inline constexpr int kCodeListFailed = 5001;        // the remote listing command failed
inline constexpr int kCodeNoErrorLog = 5005;        // the failed task has no transfer log
inline constexpr int kCodeLegacyUnreadable = 5006;  // the legacy configuration cannot be read
inline constexpr int kCodeDeleteFailed = 5011;      // a task's record cannot be removed
inline constexpr int kCodeStoreFull = 5017;         // the store holds its most tasks already
inline constexpr int kCodeTaskNotFailed = 5028;     // no such task, or it did not fail
inline constexpr int kCodeNameTaken = 5044;         // the name (task, bucket) exists already
inline constexpr int kCodeOperationFailed = 5052;   // a step of the request failed
inline constexpr int kCodeSessionExpired = 5053;    // the session has expired
inline constexpr int kCodeUnknownAction = 5301;     // the request names no known action
inline constexpr int kCodeParamBad = 5302;          // a parameter has a bad value
inline constexpr int kCodeParamMissing = 5303;      // a required parameter is absent
inline constexpr int kCodeRcloneFailed = 5401;      // an rclone configuration or mkdir failed
inline constexpr int kCodeEventDatabase = 5623;     // the event database cannot be used

#endif  // SFY_PLATFORM_ERROR_CODES_H_
