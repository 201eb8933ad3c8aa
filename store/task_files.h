// The names of a task's files and of a run's temporary files, in one place:
// every program that reads or writes one of them asks here.  All paths are
// rooted (below $SFY_ROOT).  Task ids are used as given: callers check them
// with Is_Valid_Task_Id first, so that no id names a file outside its folder.
#ifndef SFY_STORE_TASK_FILES_H_
#define SFY_STORE_TASK_FILES_H_

#include <string>

// The folder at the top of a task's destination (bucket or shared folder)
// that holds the versions kept by runs; no run counts, copies or deletes
// anything below it.
inline constexpr const char kVersionsFolderName[] = ".skyferry-versions";

// The task folder ($SFY_ROOT/usr/local/Modbay/skyFerry/database/SFY_task_configure).
std::string Task_Folder_Path();

// The task's record (SFY_task_configure/<id>); a null id names the folder
// with a trailing slash.
std::string Task_File_Path(const char* task_id);

// The task's transfer log (SFY_task_log/log_<id>).
std::string Transfer_Log_Path(const std::string& task_id);

// The task's progress record (SFY_task_progress/progress_<id>).
std::string Progress_Record_Path(const std::string& task_id);

// The task's run lock file (SFY_task_run/run_<id>).
std::string Run_Lock_Path(const std::string& task_id);

// The folder of pending outcome records (SFY_task_pending) and the record
// of the run of the task started by the process with this id
// (SFY_task_pending/pending_<id>_<pid>).
std::string Pending_Outcome_Folder();
std::string Pending_Outcome_Path(const std::string& task_id, int pid);

// The lost-file list of the monitor with this process id
// (/usr/local/tmp/sfy_jd_lost_list_<pid>).
std::string Lost_List_Path(int monitor_pid);

// The output of the check after a backup, made by the monitor with this
// process id (/usr/local/tmp/sfy_verify_output_<pid>).
std::string Verify_Output_Path(int monitor_pid);

// The error output of the cloud probe of the monitor with this process id
// (/usr/local/tmp/sfy_probe_output_<pid>).
std::string Probe_Output_Path(int monitor_pid);

// The temporary files of the run started by the process with this id, in
// /usr/local/tmp: the command file (sfy_excute_cmd_<pid>) and the filter,
// include and exclude rule files (sfy_filter_from_rule_<pid>, ...).
std::string Run_Command_File_Path(int pid);
std::string Filter_Rule_File_Path(int pid);
std::string Include_Rule_File_Path(int pid);
std::string Exclude_Rule_File_Path(int pid);

#endif  // SFY_STORE_TASK_FILES_H_
