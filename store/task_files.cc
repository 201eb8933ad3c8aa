/*
 * Builds file paths by joining a fixed folder, a prefix and an id, then passing the result through
 * Rooted. Lasting files are keyed by task id below kDatabaseDir; temporary ones are keyed by
 * process id below kTmpDir, which keeps processes running at the same time apart.
 */
#include "store/task_files.h"

#include "platform/paths.h"

namespace {

// The middle part brings its own leading slash and ends right before the id: "/SFY_task_log/log_"
// and id X end in /SFY_task_log/log_X.
std::string Database_File(const char* folder_and_prefix, const std::string& task_id) {
  return Rooted(std::string(kDatabaseDir) + folder_and_prefix + task_id);
}

std::string Temporary_File(const char* prefix, int pid) {
  return Rooted(std::string(kTmpDir) + prefix + std::to_string(pid));
}

}  // namespace

std::string Task_Folder_Path() { return Rooted(std::string(kDatabaseDir) + "/SFY_task_configure"); }

std::string Task_File_Path(const char* task_id) {
  // Null is replaced by an empty text because a std::string must not be built from a null pointer.
  return Task_Folder_Path() + "/" + (task_id == nullptr ? "" : task_id);
}

std::string Transfer_Log_Path(const std::string& task_id) {
  return Database_File("/SFY_task_log/log_", task_id);
}

std::string Progress_Record_Path(const std::string& task_id) {
  return Database_File("/SFY_task_progress/progress_", task_id);
}

std::string Run_Lock_Path(const std::string& task_id) {
  return Database_File("/SFY_task_run/run_", task_id);
}

std::string Pending_Outcome_Folder() {
  return Rooted(std::string(kDatabaseDir) + "/SFY_task_pending");
}

std::string Pending_Outcome_Path(const std::string& task_id, int pid) {
  // The process id keeps two runs of one task apart: process 412 gives pending_<id>_412.
  return Pending_Outcome_Folder() + "/pending_" + task_id + "_" + std::to_string(pid);
}

std::string Lost_List_Path(int monitor_pid) {
  return Temporary_File("/sfy_jd_lost_list_", monitor_pid);
}

std::string Verify_Output_Path(int monitor_pid) {
  return Temporary_File("/sfy_verify_output_", monitor_pid);
}

std::string Probe_Output_Path(int monitor_pid) {
  return Temporary_File("/sfy_probe_output_", monitor_pid);
}

std::string Run_Command_File_Path(int pid) { return Temporary_File("/sfy_excute_cmd_", pid); }

std::string Filter_Rule_File_Path(int pid) { return Temporary_File("/sfy_filter_from_rule_", pid); }

std::string Include_Rule_File_Path(int pid) {
  return Temporary_File("/sfy_include_from_rule_", pid);
}

std::string Exclude_Rule_File_Path(int pid) {
  return Temporary_File("/sfy_exclude_from_rule_", pid);
}
