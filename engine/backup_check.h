// The check after a successful backup: rclone compares the destination with
// the source ("check --one-way", "cryptcheck" for an encrypted task) within
// the task's filters.
#ifndef SFY_ENGINE_BACKUP_CHECK_H_
#define SFY_ENGINE_BACKUP_CHECK_H_

#include <string>
#include <vector>

// What the check found.
enum class CheckResult {
  kOk,        // every source file is in the destination, the same
  kMismatch,  // some are missing or differ
  kError,     // the check could not be made
};

// The check's argument vector from the transfer's (rclone path, "sync",
// source, destination, options): the same program, source, destination,
// filters, configuration and service options, with "check" (or "cryptcheck")
// and "--one-way"; the options that only shape a transfer (progress,
// buffers, bandwidth, parallel transfers, retries, deletions, statistics)
// are left out; for an encrypted task the cloud side is named on its crypt
// layer (Crypt_Layer_Path), which cryptcheck needs.  Pure.
std::vector<std::string> Check_Arguments(const std::vector<std::string>& transfer_arguments,
                                         bool encrypted);

// The result from the check's wait status and output: success is kOk; a
// failure whose output counts differences ("N differences found") or names
// a missing file is kMismatch; any other failure kError.  Pure.
CheckResult Check_Result_From(int wait_status, const std::string& output);

// Runs the check (standard input /dev/null, output and error into
// output_file), waits for it and returns its result; *output gets what it
// printed.
CheckResult Run_Backup_Check(const std::vector<std::string>& check_arguments,
                             const std::string& output_file, std::string* output);

#endif  // SFY_ENGINE_BACKUP_CHECK_H_
