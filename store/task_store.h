// The task store: one configuration file per task in the task folder, each
// holding one section named by the task id.  Every change of a record (add,
// edit, delete) reads, changes and replaces it while holding the record lock,
// so that no two writers interleave and a removed record is never written
// back.  Callers that look at several records at once (name checks, waiting
// links) hold the global lock file (kLockAll) around their calls as well.
#ifndef SFY_STORE_TASK_STORE_H_
#define SFY_STORE_TASK_STORE_H_

#include <string>
#include <vector>

#include "platform/conf_section.h"
#include "platform/error_codes.h"
#include "store/task_files.h"
#include "store/task_states.h"

// Results of the store operations.
inline constexpr int kTaskFileMissing = 6;                        // SFY_Get_Task_Info: no such task
inline constexpr int kStoreGeneralError = -kCodeOperationFailed;  // add, edit: read/write failed
inline constexpr int kStoreDuplicateName = -kCodeNameTaken;       // add, edit: the name is taken
inline constexpr int kStoreRemoveFailed = -kCodeDeleteFailed;     // delete: cannot be removed
inline constexpr int kStoreNotLoadable = -231;  // edit: the task's section cannot be loaded
inline constexpr int kStoreFull = -194;         // add: the store holds 50 tasks already
inline constexpr int kMaxTaskCount = 50;
inline constexpr int kTaskNotRunning = 7;  // SFY_Change_Task: the record is not "Executing"

// The record lock: held only while one record is read, changed and replaced.
inline constexpr const char kLockTaskRecords[] =
    "/usr/local/Modbay/skyFerry/database/lock_task_records";

// True when the name is in task-id form (Is_Valid_Task_Id): the entries of
// the task folder that count as tasks.
bool Is_Task_Configure_File_Name(const char* name);

// True when id has the text form of a UUID: 36 characters, hyphens at
// positions 8, 13, 18 and 23, hexadecimal digits elsewhere.  Only such ids
// are ever turned into a path, so no id can name a file outside the folder.
bool Is_Valid_Task_Id(const char* id);

// A fresh task id: a random UUID in its 36-character lower-case text form
// (always Is_Valid_Task_Id).
std::string New_Task_Id();

// The ids of all tasks: the folder's entries in directory order that pass
// Is_Task_Configure_File_Name.  Empty when the folder is missing or unreadable.
std::vector<std::string> SFY_Get_All_Task_ID_In_Vector();

// Reads a task record into *section.  6 when the task's file does not exist
// (also for an id that is not a valid task id; section untouched); otherwise
// the result of Load_Conf_Section: 0 with the section, or negative.
[[nodiscard]] int SFY_Get_Task_Info(const char* task_id, ConfSection* section);

// Creates a task whose record holds the pairs of `changes` (null values
// skipped) in list order.  0 on success; -194 when 50 tasks exist; -5044 when
// another task is named task_name; -5052 when another record cannot be read
// or the new file cannot be written (also for an invalid id or a value with a
// line break).  The file is written completely to a temporary file and then
// renamed into place (mode 0600), so a failure leaves no partial record.
[[nodiscard]] int SFY_Add_Task(const char* task_id, const char* task_name,
                               const T_SFY_TASK_SETTING* changes);

// Changes a task: existing keys get new values in place, new keys are
// appended; null values are skipped; no key is ever removed.  When task_name
// is given, any other task of that name gives -5044 and an unreadable other
// record -5052.  -231 when the task's record cannot be loaded (missing task,
// invalid id); a negative Put_Conf_Pair result (e.g. -22 for a line break)
// leaves the file as it was; otherwise the Store_Conf_Section result (0 ok).
[[nodiscard]] int SFY_Edit_Task(const char* task_id, const char* task_name,
                                const T_SFY_TASK_SETTING* changes);

// How SFY_Change_Task treats the stored run state.
struct TaskChangeRule {
  // Apply only while the stored task_status is "Executing"; otherwise
  // kTaskNotRunning and nothing is written.  The run's own writes use this,
  // so that a run that was aborted, recovered or deleted meanwhile changes
  // nothing.
  bool only_while_executing = false;
  // While the stored task_status is "Executing", the changes of the run-state
  // keys are left out (an edit keeps a live run's state).
  bool keep_run_state_while_executing = false;
  // When not null, gets the record as it was read under the lock.
  ConfSection* before = nullptr;
  // Keys removed from the record after the changes are applied.
  std::vector<std::string> remove_keys;
};

// SFY_Edit_Task with a rule, all under the record lock: the record is read,
// checked, changed and replaced as one step.  Results as SFY_Edit_Task, plus
// kTaskNotRunning (see the rule) and kStoreGeneralError when the record lock
// cannot be taken.
[[nodiscard]] int SFY_Change_Task(const char* task_id, const char* task_name,
                                  const T_SFY_TASK_SETTING* changes, const TaskChangeRule& rule);

// Removes the task's file.  0, or -5011 when it cannot be removed (missing
// file and invalid id included).
[[nodiscard]] int SFY_Delete_Task(const char* task_id);

// Tells whether no task is named `name`: 0 with *no_duplicate set, or the
// non-zero SFY_Get_Task_Info result of the first unreadable task (flag
// untouched).  A record whose list view cannot be built has no usable name
// and equals no name.
[[nodiscard]] int SFY_Check_Name(const char* name, bool* no_duplicate);

#endif  // SFY_STORE_TASK_STORE_H_
