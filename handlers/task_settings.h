// Building task change lists from checked request values, and the commit
// steps that the creation and copy requests share.
#ifndef SFY_HANDLERS_TASK_SETTINGS_H_
#define SFY_HANDLERS_TASK_SETTINGS_H_

#include <span>
#include <string>
#include <vector>

#include "handlers/param_rules.h"
#include "store/task_store.h"

// Where the value of one record key comes from.
enum class FieldSource {
  kValue,     // the text read for the key (ParamValues::Text)
  kDerived,   // the derived value put under the key (ParamValues::Derived)
  kConstant,  // the field's constant
};

// One key of a record or change set, in the order it is handed to the store.
struct RecordField {
  const char* key;
  FieldSource source = FieldSource::kValue;
  const char* constant = nullptr;
};

// The change list for the fields in order, ended by the end pair.  A field
// without a value gets a null value (the store skips it).  The pointers refer
// into `values`, which must outlive the list and stay unchanged.
std::vector<T_SFY_TASK_SETTING> Build_Task_Settings(std::span<const RecordField> fields,
                                                    const ParamValues& values);

// A fresh task id: a random UUID in its 36-character lower-case text form.
std::string New_Task_Id();

// The current time in whole seconds as a signed 32-bit decimal text.
std::string Create_Time_Text();

// What the creation and copy requests store and log.
struct NewTaskCommit {
  const char* task_id;
  const char* task_name;
  const char* cloud_server_type;       // for the event row and message
  const char* event;                   // the row's event field
  const T_SFY_TASK_SETTING* settings;  // ended by the end pair
  const char* waited_task_id;          // link into this task's list; nullptr: no link
  const char* user;                    // for the system event line
};

// Under the global lock: stores the task, links it when asked, writes the
// "was created." row ("SUCCESS" or "FAIL") and posts the system event line,
// and prints exactly one answer: {success, task_id} or the failure envelope
// (5052 "Lock all file error.", 5017/5052 "Add task error.", 5052
// "SFY_Get_Task_Info error." / "SFY_Edit_Task error." for the link).  Event
// database failures are not answered: the answer is the request's own.
void Commit_New_Task(const NewTaskCommit& commit);

// Appends new_task_id to the `schedule_task_list` of waited_task_id.  Null
// on success, else the failure message ("SFY_Get_Task_Info error." when the
// task cannot be read or viewed, "SFY_Edit_Task error." when not written).
const char* Link_Waiting_Task(const char* waited_task_id, const char* new_task_id);

#endif  // SFY_HANDLERS_TASK_SETTINGS_H_
