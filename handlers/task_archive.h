// The tasks file that keeps task definitions off the appliance: every task
// as one JSON text {"format": "skyferry-tasks", "version": 1, "tasks": [{
// "task_id": ID, record key: value, ...}]}, without the sealed secrets; with
// them, a "secrets" box (platform/passphrase_box) of the tasks' secrets in
// the clear, {ID: {key: text}}, under a passphrase.  An import makes new
// tasks only, and reports each.
#ifndef SFY_HANDLERS_TASK_ARCHIVE_H_
#define SFY_HANDLERS_TASK_ARCHIVE_H_

#include <string>
#include <vector>

#include "remote/crypt_layer.h"

// The record keys that hold sealed secrets (never in the clear in a file).
inline constexpr const char* kSecretRecordKeys[] = {"access_key", "secret_key",
                                                    kEncryptionPasswordKey, kEncryptionSaltKey};

// The file's text (spaced JSON, ending in a line break) of every task; with
// `passphrase` (non-null, non-empty) the secrets too.  0; -1 with *error
// when a task, the sealing key or the box fails.
int Export_Tasks_Text(const std::string* passphrase, std::string* text, std::string* error);

// True when the file carries secrets, so that an import needs the passphrase.
bool Tasks_Text_Has_Secrets(const std::string& text);

// What the import did with one task of the file.
struct ImportedTask {
  std::string file_name;  // its name in the file
  std::string name;       // its name here (suffixed when the name was taken)
  std::string task_id;    // the new id; empty when not imported
  std::string problem;    // why not imported; empty when imported
};

// Makes one new task per entry (new id, "Stand_by", no run state, waiting
// links between tasks of the file kept), never replacing one: a name taken
// gets " (2)", " (3)"...  Secrets are opened with `passphrase` and sealed
// with this appliance's key.  0 and *report; -1 with *error and nothing
// imported for a text that is not a tasks file, or a wrong passphrase (or a
// changed file, or none given for a file with secrets).
int Import_Tasks_Text(const std::string& text, const std::string* passphrase,
                      std::vector<ImportedTask>* report, std::string* error);

// The suffixed name: `name` when `taken(name)` is false, else the first
// free of "name (2)", "name (3)", ...  Pure given `taken`.
template <typename Taken>
std::string Free_Task_Name(const std::string& name, Taken taken) {
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

#endif  // SFY_HANDLERS_TASK_ARCHIVE_H_
