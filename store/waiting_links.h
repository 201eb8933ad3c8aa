// Links between waiting tasks: the awaited task's `schedule_task_list` (a
// plain JSON list of task ids, in link order, duplicates allowed) lists the
// tasks to start when its run ends.  Callers hold the global lock (kLockAll)
// around these read-modify-write operations.
#ifndef SFY_STORE_WAITING_LINKS_H_
#define SFY_STORE_WAITING_LINKS_H_

// Appends Task_Id_Edit_Now to the list of pszWant_Dependent_Task_Id (again
// when it is already there).  0 when written; -5052 when the awaited task
// cannot be read (a missing task included, nothing written) or its record
// cannot be written.  A missing or non-list stored value counts as [].
int Trun_On_Waiting_Other_Task_Function(const char* pszWant_Dependent_Task_Id,
                                        const char* Task_Id_Edit_Now);

// Removes every occurrence of Task_Id_Edit_Now from the list of
// pszWant_Undependent_Task_Id and writes the list back (also when unchanged).
// 0 when written; 6 when the formerly awaited task does not exist (nothing
// written); -5052 when it cannot be read otherwise or cannot be written.
int Trun_Off_Waiting_Other_Task_Function(const char* pszWant_Undependent_Task_Id,
                                         const char* Task_Id_Edit_Now);

#endif  // SFY_STORE_WAITING_LINKS_H_
