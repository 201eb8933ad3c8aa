// Committing a new task: the steps that the creation and copy requests share
// once they have built the task's record.
#ifndef SFY_HANDLERS_TASK_COMMIT_H_
#define SFY_HANDLERS_TASK_COMMIT_H_

#include <string>

#include "store/task_store.h"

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

#endif  // SFY_HANDLERS_TASK_COMMIT_H_
