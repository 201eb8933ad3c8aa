/*
 * Keeps each task's progress as JSON text in its own file and publishes the key names for the
 * pages. A write replaces the file whole under its lock, and a read hands back the parsed object
 * or an empty holder.
 */
#include "store/progress_record.h"

#include <unistd.h>

#include <utility>

#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/task_files.h"

int Write_Progress_Record(const std::string& task_id, json_object* record) {
  // Refused before any folder or file is made, so a null record leaves the old one in place.
  if (record == nullptr) return -1;
  const std::string path = Progress_Record_Path(task_id);
  Ensure_Parent_Dir(path);
  const char* text = Json_To_String_Plain(record);
  // Held while the new record is renamed over the old one; written anyway
  // when the lock cannot be had.
  ScopedLock lock(path.c_str(), Lock_Timeout_Ms());
  return Write_File_Atomic(path, text != nullptr ? text : "{}", 0600);
}

ScopedJson Read_Progress_Record(const std::string& task_id) {
  const std::string path = Progress_Record_Path(task_id);
  if (!Probe_File(path.c_str())) return ScopedJson();
  ScopedJson record(Json_Parse_File(path.c_str()));
  // Valid JSON of another type, such as 47 or [1, 2], is dropped here.
  if (!record || !json_object_is_type(record.get(), json_type_object)) return ScopedJson();
  return record;
}

void Remove_Progress_Record(const std::string& task_id) {
  unlink(Progress_Record_Path(task_id).c_str());
}

std::string Progress_Keys_Json() {
  const std::pair<const char*, const char*> names[] = {
      {"percentage", kProgressPercentage},
      {"elapsed_seconds", kProgressElapsedSeconds},
      {"eta_seconds", kProgressEtaSeconds},
      {"total_size", kProgressTotalSize},
      {"speed", kProgressSpeed},
      {"files", kProgressFiles},
      {"notice", kProgressNotice},
      {"file_name", kProgressFileName},
      {"file_percentage", kProgressFilePercentage}};
  ScopedJson keys(Json_New_Object());
  // Each page name maps to the constant's value, for example percentage to total_percentage.
  for (const auto& [name, key] : names) Json_Add_String(keys.get(), name, key);
  return std::string(Json_To_String_Spaced(keys.get())) + "\n";
}
