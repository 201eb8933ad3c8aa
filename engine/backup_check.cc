/*
 * Derives a check command from a transfer's argument vector, runs it through the shell and
 * classifies the outcome. Check_Arguments filters the vector by the option table, Run_Backup_Check
 * executes the result with its output captured in a file, and Check_Result_From combines exit
 * status and printed text. An empty vector passes from the first step to the second, which reports
 * it as kError without running anything.
 */
#include "engine/backup_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/shell_escape.h"
#include "remote/crypt_layer.h"

namespace {

// What becomes of a transfer option in the check.
struct OptionRule {
  std::string_view name;  // the whole entry, or its start up to "=" for "--name=value"
  bool separate_value;    // the next entry is its value
  bool keep;
};

// An option missing here is passed on, and so is its value, each as an entry of its own. Rows with
// keep set are still needed: they carry the value over unchanged, so that a filter file's name,
// for instance, never goes through Crypt_Layer_Path.
constexpr OptionRule kOptionRules[] = {
    {"-P", false, false},
    {"--create-empty-src-dirs", false, false},
    {"--delete-before", false, false},
    {"--buffer-size", true, false},
    {"--bwlimit", true, false},
    {"--retries", true, false},
    {"--stats", true, false},
    {"--transfers=", false, false},
    {"--retries-sleep=", false, false},
    {"--user-agent", true, true},
    {"--max-size", true, true},
    {"--min-size", true, true},
    {"--filter-from", true, true},
    {"--include-from", true, true},
    {"--exclude-from", true, true},
    {"--azureblob-access-tier", true, true},
    {"--s3-upload-cutoff", true, true},
    {"--s3-storage-class", true, true},
    {"--s3-upload-concurrency", true, true},
};

const OptionRule* Rule_For(const std::string& entry) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.name.back() == '=') {
      // A prefix match: "--transfers=4" meets "--transfers=", while a bare "--transfers" does not.
      if (entry.compare(0, rule.name.size(), rule.name) == 0) return &rule;
    } else if (entry == rule.name) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> Check_Arguments(const std::vector<std::string>& transfer_arguments,
                                         bool encrypted) {
  std::vector<std::string> check;
  if (transfer_arguments.empty()) return check;
  check.push_back(transfer_arguments[0]);
  check.push_back(encrypted ? "cryptcheck" : "check");
  for (size_t i = 1; i < transfer_arguments.size(); ++i) {
    const std::string& entry = transfer_arguments[i];
    if (entry == "sync") continue;
    const OptionRule* rule = Rule_For(entry);
    if (rule == nullptr) {
      // Source, destination and every option the check reads as the
      // transfer did (configuration, certificates, time-outs, listing).
      // cryptcheck reads the encrypted side on its crypt layer.
      check.push_back(encrypted ? Crypt_Layer_Path(entry) : entry);
      continue;
    }
    if (rule->keep) check.push_back(entry);
    // The value is consumed together with its option even when both are dropped; otherwise the 5
    // of "--retries 5" would be taken for an unlisted entry and passed on. The bound covers an
    // option that ends the vector.
    if (rule->separate_value && i + 1 < transfer_arguments.size()) {
      ++i;
      if (rule->keep) check.push_back(transfer_arguments[i]);
    }
  }
  check.push_back("--one-way");
  return check;
}

CheckResult Check_Result_From(int wait_status, const std::string& output) {
  // -1 is ruled out first because it is no wait status for the macros to decode.
  if (wait_status != -1 && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
    return CheckResult::kOk;
  }
  // "N differences found": a count above zero.
  for (size_t found = output.find(" differences found"); found != std::string::npos;
       found = output.find(" differences found", found + 1)) {
    // Walks back from the phrase to the start of the number before it.
    size_t digits = found;
    while (digits > 0 && output[digits - 1] >= '0' && output[digits - 1] <= '9') --digits;
    // In "10 differences found" the 1 lies before the phrase, so this is a mismatch. In "0
    // differences found" the first character other than 0 is the space at found itself, so the
    // search goes on to the next occurrence.
    if (digits < found && output.find_first_not_of('0', digits) < found) {
      return CheckResult::kMismatch;
    }
  }
  if (output.find("File not in ") != std::string::npos ||
      output.find(": sizes differ") != std::string::npos ||
      output.find("files differ") != std::string::npos) {
    return CheckResult::kMismatch;
  }
  return CheckResult::kError;
}

CheckResult Run_Backup_Check(const std::vector<std::string>& check_arguments,
                             const std::string& output_file, std::string* output) {
  output->clear();
  if (check_arguments.empty()) return CheckResult::kError;
  std::string command;
  for (const std::string& entry : check_arguments) command += Shell_Word(entry) + " ";
  Ensure_Parent_Dir(output_file);
  // Creates the file before the shell opens it: the redirection then truncates an existing file
  // and leaves its mode alone.
  Write_Private_File(output_file, "", false);
  // The order of the redirections matters: 2>&1 after the file sends errors there too, where the
  // classification looks for its phrases.
  const int status = Run_Shell_Command(command + ">" + Shell_Word(output_file) + " 2>&1");
  // An output that cannot be read counts as empty.
  if (Read_Whole_File(output_file, output) != 0) output->clear();
  unlink(output_file.c_str());
  return Check_Result_From(status, *output);
}
