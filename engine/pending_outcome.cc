/*
 * Keeps a run's outcome in a small file until its row can be inserted into the event log. A run
 * reserves a file of NUL bytes early, then has it filled with a JSON record or dropped; a later
 * pass inserts the rows of filled records and removes their files. Whether the text parses as a
 * record is what tells a filled file from a bare reserve, so the parser steers the keeping, the
 * dropping and the replay alike.
 */
#include "engine/pending_outcome.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/rclone_output.h"
#include "engine/run_lock.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "store/task_store.h"

namespace {

constexpr const char kRecordPrefix[] = "pending_";
// The lock of the pass that writes the records, beside their folder.
std::string Replay_Lock_Path() { return Pending_Outcome_Folder() + ".lock"; }

// Writes all of text at offset 0 of the open file.  True when written.
bool Write_At_Start(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take just part of the text, so the loop goes on from the count already done; an
    // interrupted call is repeated, and a result of 0 counts as failure because retrying it could
    // loop forever.
    ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The task id of a record's file name ("pending_<id>_<pid>"); "" otherwise.
std::string Task_Id_Of_Record(const std::string& name) {
  if (name.compare(0, std::strlen(kRecordPrefix), kRecordPrefix) != 0) return "";
  // The last underscore splits off the pid, so an id may itself contain underscores:
  // "pending_a_b_12" yields "a_b" for the validity check. With no pid part, as in "pending_7", the
  // last underscore lies inside the prefix and the name is refused.
  const size_t last = name.rfind('_');
  const size_t start = std::strlen(kRecordPrefix);
  if (last == std::string::npos || last <= start) return "";
  std::string id = name.substr(start, last - start);
  return Is_Valid_Task_Id(id.c_str()) ? id : "";
}

}  // namespace

std::string Pending_Outcome_Text(const PendingOutcome& outcome) {
  ScopedJson record(Json_New_Object());
  Json_Add_String(record.get(), "cloud_server_type", outcome.cloud_server_type.c_str());
  Json_Add_String(record.get(), "task_id", outcome.task_id.c_str());
  Json_Add_String(record.get(), "status", outcome.status.c_str());
  Json_Add_String(record.get(), "event", outcome.event.c_str());
  Json_Add_String(record.get(), "message", outcome.message.c_str());
  Json_Add_Int64(record.get(), "stamp", outcome.stamp);
  const char* text = Json_To_String_Plain(record.get());
  return std::string(text != nullptr ? text : "{}") + "\n";
}

bool Parse_Pending_Outcome(const std::string& text, PendingOutcome* outcome) {
  // A filled reserve is JSON followed by leftover NULs, so the text ends at the first NUL; a bare
  // reserve becomes empty here and is refused on the next line.
  const std::string record_text = text.substr(0, text.find('\0'));
  if (record_text.find_first_not_of(" \n") == std::string::npos) return false;
  ScopedJson record(Json_Parse_Text(record_text.c_str()));
  if (!record || !json_object_is_type(record.get(), json_type_object)) return false;
  // Members are collected in a local, so the caller's outcome stays untouched when one is missing.
  PendingOutcome read;
  struct Member {
    const char* key;
    std::string* value;
  } members[] = {{"cloud_server_type", &read.cloud_server_type},
                 {"task_id", &read.task_id},
                 {"status", &read.status},
                 {"event", &read.event},
                 {"message", &read.message}};
  for (const Member& m : members) {
    const char* value = nullptr;
    if (Json_Get_String(record.get(), m.key, &value) != 0) return false;
    *m.value = value;
  }
  if (Json_Get_Int64(record.get(), "stamp", &read.stamp) != 0) return false;
  *outcome = read;
  return true;
}

std::string Reserve_Pending_Outcome(const std::string& task_id, int pid) {
  const std::string path = Pending_Outcome_Path(task_id, pid);
  if (Ensure_Parent_Dir(path) != 0) return "";
  // A leftover with the same task id and pid has to go first, since O_EXCL refuses an existing
  // file.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  // Real bytes are written and synced, instead of just setting a length, so that a lack of space
  // shows up now and not when the outcome has to be recorded.
  const bool ok = Write_At_Start(fd, std::string(kPendingReserveBytes, '\0')) && fsync(fd) == 0;
  close(fd);
  if (!ok) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

namespace {

// True when the file at path is a reserve that holds no record yet.
bool Is_Unfilled_Reserve(const std::string& path) {
  std::string text;
  // A missing or unreadable file is not a reserve: dropping then does nothing, and keeping falls
  // back to a file of its own.
  if (path.empty() || Read_Whole_File(path, &text) != 0) return false;
  PendingOutcome ignored;
  return !Parse_Pending_Outcome(text, &ignored);
}

}  // namespace

int Keep_Pending_Outcome(const std::string& path, const PendingOutcome& outcome) {
  std::string target = path;
  // There is no O_CREAT here: if the reserve is gone or already filled, fd stays -1 and the record
  // goes to the path built from its task id and this process's pid.
  int fd =
      Is_Unfilled_Reserve(target) ? open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd < 0) {
    target = Pending_Outcome_Path(outcome.task_id, static_cast<int>(getpid()));
    if (Ensure_Parent_Dir(target) != 0) return -1;
    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
  }
  // Filled in place: the reserve's blocks take the record, the rest stays NUL.
  const bool ok = Write_At_Start(fd, Pending_Outcome_Text(outcome)) && fdatasync(fd) == 0;
  close(fd);
  return ok ? 0 : -1;
}

void Drop_Pending_Reserve(const std::string& path) {
  // A file that already holds a record stays, so that Write_Pending_Outcomes can still replay it.
  if (Is_Unfilled_Reserve(path)) unlink(path.c_str());
}

int Write_Pending_Outcomes() {
  const std::string folder = Pending_Outcome_Folder();
  DIR* dir = opendir(folder.c_str());
  // Without the folder nothing is pending, which is no error.
  if (dir == nullptr) return 0;
  // One pass at a time writes the records, so that no row is written twice;
  // a pass that finds another at it leaves the records to that one.
  ScopedLock replay(Replay_Lock_Path().c_str(), 0);
  if (!replay.ok()) {
    closedir(dir);
    return 0;
  }
  // Names are gathered before any file is handled, so the removals below do not change the folder
  // while it is being listed.
  std::vector<std::string> names;
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    if (!Task_Id_Of_Record(entry->d_name).empty()) names.push_back(entry->d_name);
  }
  closedir(dir);
  int written = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::string text;
    if (Read_Whole_File(path, &text) != 0) continue;
    PendingOutcome outcome;
    if (!Parse_Pending_Outcome(text, &outcome)) {
      // An unfilled reserve belongs to a live run, or to none any more.
      RunLock lock(Task_Id_Of_Record(name));
      if (lock.Try()) unlink(path.c_str());
      continue;
    }
    const EventRowStep step = SFY_Sql_Insert_Event_Row_At(
        outcome.cloud_server_type.c_str(), outcome.task_id.c_str(), outcome.status.c_str(),
        outcome.event.c_str(), kLogTypeBackup, outcome.message.c_str(), outcome.stamp);
    // The file stays when its row was not inserted, so a later pass can try again; the other
    // records are still handled.
    if (step != EventRowStep::kDone) continue;
    const std::string log = Transfer_Log_Path(outcome.task_id);
    // The explaining line goes just into an empty log of a failed run; a log that already has
    // content is left as it is.
    if (outcome.status == kLogStatusFail && Is_File_Empty(log.c_str())) {
      Write_Private_File(log, std::string(kPendingOutcomeLogLine) + "\n", true);
    }
    // Removal comes after the insert, so an interruption before the row is in leaves the record on
    // disk.
    unlink(path.c_str());
    ++written;
  }
  return written;
}
