#include "legacy/legacy_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "legacy/legacy_values.h"
#include "platform/crontab.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "platform/scoped.h"
#include "platform/share_path.h"
#include "platform/token_list.h"
#include "store/task_files.h"
#include "store/task_store.h"

namespace {

constexpr const char kSeparatorLine[] = "========================================";
constexpr const char kEmptyList[] = "[]";

// The progress log; every line is dropped when the marker could not be opened.
class ProgressLog {
 public:
  explicit ProgressLog(FILE* stream) : stream_(stream) {}
  void Line(const std::string& text) {
    if (stream_.get() != nullptr) std::fprintf(stream_.get(), "%s\n", text.c_str());
  }
  // Lets Run_Legacy_Import notice that fdopen failed, in which case the descriptor still has to be
  // closed by hand.
  bool Closed() const { return stream_.get() == nullptr; }

 private:
  ScopedFile stream_;
};

// True when the share path is an existing folder / regular file below its share.
bool Is_Share_Directory(const std::string& share_path) {
  // The path is resolved through its share first, so a text such as "Public/../../etc" is refused
  // before the file type matters.
  std::string real;
  return Resolve_Share_Path(share_path.c_str(), &real) == 0 && Is_Directory(real.c_str()) != 0;
}

bool Is_Share_File(const std::string& share_path) {
  std::string real;
  return Resolve_Share_Path(share_path.c_str(), &real) == 0 && Is_Plain_File(real.c_str()) != 0;
}

// Runs the setters in order and stops at the first one that refuses.
class SetterChain {
 public:
  // The argument is the result of a setter that has already run, so later setters in a chain still
  // execute after a refusal; only the first non-zero result is kept. Results 0, -5, -7 give -5.
  // Chained calls are evaluated left to right, so the setters run in written order.
  SetterChain& operator()(int result) {
    if (result_ == 0) result_ = result;
    return *this;
  }
  int result() const { return result_; }

 private:
  int result_ = 0;
};

// Appliance side of the job (the "local dir" value).
int Fill_Local_Side(const std::string& local, bool upload, bool sync,
                    Amazon_S3_Backup_Task* record) {
  // For a download the appliance folder is the target and must exist already; nothing is created
  // here.
  if (!upload) {
    const std::string destination = PathForms(local);
    if (!Is_Share_Directory(destination)) return -1;
    return record->Set_Destination_Path(destination.c_str());
  }
  // A synced upload has exactly one source, a folder. The key for source files is left unset, not
  // set to an empty list.
  if (sync) {
    const std::string folder = PathForms(local);
    if (!Is_Share_Directory(folder)) return -1;
    return record->Set_Source_Folder_Path(Json_Plain_String_List({folder}).c_str());
  }
  // An unsynced upload may list several sources. "Public/photos///Public/notes.txt///Public/gone"
  // gives three pieces: the folder and the file go to their lists, and the piece that does not
  // exist is dropped. An empty piece between separators abandons the job.
  TokenList pieces(local.c_str(), "///");
  if (!pieces.Valid()) return -1;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (int i = 0; i < pieces.Count(); ++i) {
    const std::string piece = PathForms(pieces.Piece(i));
    if (Is_Share_Directory(piece)) {
      folders.push_back(piece);
    } else if (Is_Share_File(piece)) {
      files.push_back(piece);
    }
  }
  // Dropped pieces are tolerated only while at least one source is left.
  if (folders.empty() && files.empty()) return -1;
  SetterChain chain;
  chain(record->Set_Source_Folder_Path(Json_Plain_String_List(folders).c_str()))(
      record->Set_Source_File_Path(Json_Plain_String_List(files).c_str()));
  return chain.result();
}

// Cloud side of the job (the "remote dir" value).
int Fill_Remote_Side(const std::string& remote, bool upload, bool sync,
                     Amazon_S3_Backup_Task* record) {
  // Cloud paths are only brought into form. Whether they exist is not checked, unlike the
  // appliance side.
  if (upload) return record->Set_Destination_Path(PathForms(remote).c_str());
  if (sync)
    return record->Set_Source_Folder_Path(Json_Plain_String_List({PathForms(remote)}).c_str());
  // "bucket/docs/////bucket/a.txt" gives the folder "/bucket/docs/" and the file "/bucket/a.txt".
  // Both keys are set even when one list is empty.
  const RemoteEntries entries = Split_Slash_Run_List(remote);
  SetterChain chain;
  chain(record->Set_Source_Folder_Path(Json_Plain_String_List(entries.folders).c_str()))(
      record->Set_Source_File_Path(Json_Plain_String_List(entries.files).c_str()));
  return chain.result();
}

int Fill_Schedule(const std::string& expression, Amazon_S3_Backup_Task* record) {
  LegacySchedule schedule;
  const ScheduleOutcome outcome = Parse_Legacy_Schedule(expression, &schedule);
  if (outcome == ScheduleOutcome::kAbandon) return -1;
  // A text such as "D-0745" leaves the task enabled for scheduling but without schedule keys.
  // Import_Job later finds this through Carries_Schedule and keeps the crontab lines.
  if (outcome == ScheduleOutcome::kNoMatch) return 0;  // scheduled, without a schedule
  using SetterFn = int (Amazon_S3_Backup_Task::*)(const char*);
  // Pairs each parsed part with its setter. Parts the schedule kind does not use stay empty and
  // set no key: a daily schedule fills only frequency, hour and minute.
  const std::pair<const std::optional<std::string>*, SetterFn> keys[] = {
      {&schedule.frequency, &Amazon_S3_Backup_Task::Set_Schedule_Frequency},
      {&schedule.year, &Amazon_S3_Backup_Task::Set_Schedule_Year},
      {&schedule.month, &Amazon_S3_Backup_Task::Set_Schedule_Month},
      {&schedule.day, &Amazon_S3_Backup_Task::Set_Schedule_Day},
      {&schedule.week, &Amazon_S3_Backup_Task::Set_Schedule_Week},
      {&schedule.hour, &Amazon_S3_Backup_Task::Set_Schedule_Hour},
      {&schedule.minute, &Amazon_S3_Backup_Task::Set_Schedule_Minute},
  };
  for (const auto& [value, setter] : keys) {
    if (!value->has_value()) continue;
    const int rc = (record->*setter)((*value)->c_str());
    if (rc != 0) return rc;
  }
  return 0;
}

// Sets a number key from a legacy count or duration only when it reads as an
// integer in range; a missing or bad value sets no key, so the task keeps a
// record that every view can read.
int Set_Legacy_Number(const ConfSection& job, const char* key, Amazon_S3_Backup_Task* record,
                      int (Amazon_S3_Backup_Task::*setter)(const char*)) {
  const std::optional<std::string> number = Legacy_Integer(Legacy_Value(job, key));
  // Returns success so that a bad number costs the job only this one key: "30s" as a timeout
  // leaves the key out, "30" sets it.
  if (!number.has_value()) return 0;
  return (record->*setter)(number->c_str());
}

int Fill_Mission(const ConfSection& job, Amazon_S3_Backup_Task* record) {
  // The mode combines two switches: "1" is retry without a time limit, "2" a time limit without
  // retry, "3" both, and other texts neither. Without a mode no mission key is set at all.
  const std::string mode = Legacy_Value(job, "mission_mode");
  if (mode.empty()) return 0;
  SetterChain chain;
  if (mode == "1" || mode == "3") {
    const std::string always = Legacy_Value(job, "always_retry");
    chain(record->Set_Mission_Mode_Enable("true"))(
        Set_Legacy_Number(job, "timeout", record, &Amazon_S3_Backup_Task::Set_Connection_Timeout))(
        Set_Legacy_Number(job, "reconnect_interval", record,
                          &Amazon_S3_Backup_Task::Set_Reconnection_Interval))(
        record->Set_Reconnection_Always_Enable(always.c_str()));
    // A retry count has a meaning only when retrying is bounded. The flag itself must be
    // acceptable to its setter, so a missing "always_retry" abandons a job of mode 1 or 3.
    if (chain.result() == 0 && always != "true") {
      chain(Set_Legacy_Number(job, "retry_mode_value", record,
                              &Amazon_S3_Backup_Task::Set_Reconnection_Time));
    }
    if (chain.result() != 0) return chain.result();
    if (mode == "1") return record->Set_Mission_Time_Limite_Enable("false");
    chain(record->Set_Mission_Time_Limite_Enable("true"))(Set_Legacy_Number(
        job, "period_mode_value", record, &Amazon_S3_Backup_Task::Set_Max_Transfer_Time));
    return chain.result();
  }
  if (mode == "2") {
    chain(record->Set_Mission_Mode_Enable("false"))(record->Set_Mission_Time_Limite_Enable("true"))(
        Set_Legacy_Number(job, "period_mode_value", record,
                          &Amazon_S3_Backup_Task::Set_Max_Transfer_Time));
    return chain.result();
  }
  chain(record->Set_Mission_Mode_Enable("false"))(record->Set_Mission_Time_Limite_Enable("false"));
  return chain.result();
}

// True when the "log_file" value names a file directly inside the legacy log
// folder; anything else could copy an arbitrary file into a task log that
// the web interface shows.
bool Is_Legacy_Log_Name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void Copy_Legacy_Log(const std::string& log_name, const std::string& task_id) {
  if (!Is_Legacy_Log_Name(log_name)) return;
  const std::string source = Rooted(kLegacyLogDir) + "/" + log_name;
  const std::string target = Transfer_Log_Path(task_id);
  // Copying the log is an extra: a failure here does not stop the import of the job.
  if (Ensure_Parent_Dir(target) != 0) return;
  Copy_Plain_File(source.c_str(), target.c_str(), nullptr, nullptr);
}

// True when the task made from a scheduled job holds schedule keys: the
// expression was read (a text that does not fit its pattern, or a list
// without a valid day, sets none).
bool Carries_Schedule(const std::string& scheduling) {
  // Parses the expression once more, because the record does not tell whether keys were set.
  // "W-1,3,9-02:30" still counts with two valid days, while "W-7,9-02:00" does not.
  LegacySchedule schedule;
  return Parse_Legacy_Schedule(scheduling, &schedule) == ScheduleOutcome::kParsed;
}

// Converts one job; an abandoned job leaves no task and no line of our
// agent, and of its own only the line that says its crontab schedule was kept.
void Import_Job(const ConfSection& job, int position, ProgressLog* log) {
  Amazon_S3_Backup_Task record;
  record.iCreate_Time_Offset = position;
  log->Line(kSeparatorLine);
  log->Line("[" + job.name + "]");
  log->Line("Insert data finish ... ");

  // The job's crontab lines (of both agents) are removed only once its task
  // exists and carries the schedule itself; until then they keep the
  // schedule, so no job ever loses it.
  const std::string scheduling = Legacy_Value(job, "scheduling");
  const bool scheduled = Legacy_Value(job, "enable_scheduled") == "enabled" && !scheduling.empty();
  auto keep_lines = [&](const char* reason) {
    if (scheduled)
      log->Line("Keep the crontab schedule of [" + job.name + "]: " + reason + " ... ");
  };
  // A job that cannot be taken over keeps the built-in agent's line only:
  // our agent's line would name a task that never comes to be.
  auto abandon = [&] {
    keep_lines("the job cannot be taken over");
    Edit_Cron_Job(1, 1, kAgentPath, job.name.c_str(), "root", scheduling.c_str());
  };
  if (Fill_Legacy_Task_Record(job, &record) != 0) {
    abandon();
    return;
  }

  const std::string task_id = New_Task_Id();
  if (record.Set_Task_UUID(task_id.c_str()) != 0) return;
  const std::string status = Legacy_Value(job, "status");
  if (!status.empty()) {
    int rc = 0;
    if (status.find(kStatusFinish) != std::string::npos) {
      rc = record.Set_Task_Status(kStatusFinish);
    } else if (status.find(kStatusAbort) != std::string::npos) {
      rc = record.Set_Task_Status(kStatusAbort);
    } else if (status.find(kStatusError) != std::string::npos) {
      rc = record.Set_Task_Status(kStatusError);
      if (rc == 0) Copy_Legacy_Log(Legacy_Value(job, "log_file"), task_id);
    }
    if (rc != 0) {
      abandon();
      return;
    }
  }

  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) {
    keep_lines("the task store is locked");
    return;
  }
  log->Line("Create_A_New_Configure_File ... ");
  const int rc = record.Create_A_New_Configure_File();
  if (rc == 0) {
    log->Line("Import " + task_id + " Finish ... ");
  } else {
    log->Line("Import " + task_id + " failed (" + std::to_string(rc) + ") ... ");
    keep_lines("the task was not created");
    return;
  }
  if (!scheduled) return;
  if (!Carries_Schedule(scheduling)) {
    keep_lines("the schedule names no moment the task can keep");
    return;
  }
  Edit_Cron_Job(1, 1, kLegacyAgentPath, job.name.c_str(), "root", scheduling.c_str());
  Edit_Cron_Job(1, 1, kAgentPath, job.name.c_str(), "root", scheduling.c_str());
}

}  // namespace

std::string Legacy_Value(const ConfSection& job, const char* key) {
  // Missing and empty values both come back as "", so one empty() test covers both for the
  // callers.
  const char* value = job.Find(key);
  return value == nullptr ? std::string() : std::string(value);
}

int Get_AmazonS3_Task_List(std::vector<ConfSection>* sections) {
  if (sections == nullptr) return -EINVAL;
  const std::string path = Rooted(kLegacyConfPath);
  // Read into a local list first, so that a failed load leaves the caller's sections as they were.
  std::vector<ConfSection> read;
  const int rc = Load_Conf_File(path.c_str(), &read);
  if (rc == -2) {
    const int dir_rc = Ensure_Parent_Dir(path);
    if (dir_rc != 0) return dir_rc;
    // Without O_TRUNC, a file that turned up since the failed load keeps its content.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    if (close(fd) != 0) return -errno;
    sections->clear();
    return 0;
  }
  if (rc != 0) return rc;
  *sections = std::move(read);
  return 0;
}

int Fill_Legacy_Task_Record(const ConfSection& job, Amazon_S3_Backup_Task* record) {
  const std::string way = Legacy_Value(job, "backup way");
  if (way.empty()) return -1;
  // Every text other than exactly "upload" is treated as a download.
  const bool upload = way == "upload";
  SetterChain chain;
  chain(record->Set_Backup_Mode(upload ? "NAStoCloud" : "CloudtoNAS"));

  const std::string server = Legacy_Value(job, "server_type");
  if (server == "amazon") {
    chain(record->Set_Amazon_S3_Server("Amazon_S3"));
  } else if (server == "amazon_china") {
    chain(record->Set_Amazon_S3_Server("Amazon_S3_China"));
  } else {
    // Only the two exact spellings are supported; "Amazon" or "custom" abandons the job.
    return -1;
  }
  if (upload) chain(record->Set_Amazon_S3_Storage_Category("STANDARD"));
  if (chain.result() != 0) return chain.result();

  {
    // The plain keys live only in these copies while the job is converted.
    const std::string access = Legacy_Value(job, "access key");
    if (access.empty()) return -1;
    chain(record->Set_And_Encrypt_Access_Key(access.c_str()));
    const std::string secret = Legacy_Value(job, "secret key");
    if (secret.empty()) return -1;
    chain(record->Set_And_Encrypt_Secret_Key(secret.c_str()));
    chain(record->Set_Encrypted_Connection_Eable("true"));
  }

  const std::string sync_value = Legacy_Value(job, "sync");
  // The raw text goes to the setter, which refuses one such as "yes". A missing value sets no key
  // and counts as not synced below.
  if (!sync_value.empty()) chain(record->Set_Folder_Sync_Enable(sync_value.c_str()));
  if (chain.result() != 0) return chain.result();
  const bool sync = sync_value == "true";

  const std::string local = Legacy_Value(job, "local dir");
  if (local.empty()) return -1;
  chain(Fill_Local_Side(local, upload, sync, record));
  if (chain.result() != 0) return chain.result();
  const std::string remote = Legacy_Value(job, "remote dir");
  if (remote.empty()) return -1;
  chain(Fill_Remote_Side(remote, upload, sync, record));

  // No filter is taken from the legacy job: every filter starts switched off with an empty list.
  chain(record->Set_File_Included_Enable("false"))(record->Set_File_Included(kEmptyList))(
      record->Set_Custom_Included(kEmptyList))(record->Set_File_Excluded_Enable("false"))(
      record->Set_File_Excluded(kEmptyList))(record->Set_Custom_Excluded(kEmptyList))(
      record->Set_Maximum_Size_Filter_Enable("false"))(
      record->Set_Minimum_Size_Filter_Enable("false"));
  chain(record->Set_Task_Name(job.name.c_str()))(record->Set_Cloud_Server_Type("Amazon_S3"));
  if (chain.result() != 0) return chain.result();

  const std::string scheduled = Legacy_Value(job, "enable_scheduled");
  if (scheduled.empty()) return -1;
  // "Enabled" is not "enabled": such a job is imported as unscheduled and its expression is not
  // even parsed.
  const bool enabled = scheduled == "enabled";
  chain(record->Set_Backup_Scheduling_Enable(enabled ? "true" : "false"));
  const std::string scheduling = Legacy_Value(job, "scheduling");
  if (enabled && !scheduling.empty()) chain(Fill_Schedule(scheduling, record));
  chain(record->Set_Waiting_Other_Task_Enable("false"));
  if (chain.result() != 0) return chain.result();

  const std::string rate = Legacy_Value(job, "max_transmit_rate");
  if (!rate.empty()) {
    // A rate of 2048 gives a limit with quota 2, 500 a limit with quota 0, and -1 no limit. A rate
    // that yields no setting leaves both keys out instead of abandoning the job.
    const std::optional<BandwidthSetting> bandwidth = Legacy_Bandwidth(rate);
    if (bandwidth.has_value()) {
      chain(record->Set_Bandwidth_Limite_Enable(bandwidth->enable.c_str()))(
          record->Set_Bandwidth_Qouta(bandwidth->quota.c_str()));
    }
  }
  chain(record->Set_Simultaneous_Transfer_Quantity("1"));
  const std::string delete_extra = Legacy_Value(job, "del extra files");
  // Deleting extra files applies to synced jobs only; there, a text other than "true" becomes
  // "false".
  if (sync && !delete_extra.empty()) {
    chain(record->Set_Delete_Extra_Files_Enable(delete_extra == "true" ? "true" : "false"));
  }
  if (upload) chain(record->Set_Upload_Concurrency("4"));
  const std::string last_date = Legacy_Value(job, "last date");
  // last_action is a number of seconds in every record, and a record whose
  // number keys do not read as numbers cannot be listed: a legacy date in
  // another notation is not copied (the task then shows no last run).
  int64_t last_seconds = 0;
  if (!last_date.empty() && Parse_Int64(last_date.c_str(), &last_seconds) == 0) {
    chain(record->Set_Last_Action(last_date.c_str()));
  }
  if (chain.result() != 0) return chain.result();
  return Fill_Mission(job, record);
}

LegacyImportResult Run_Legacy_Import() {
  const std::string marker = Rooted(kImportMarkerPath);
  // Tested before anything is touched, so a later run has no effect at all.
  if (Is_Plain_File(marker.c_str()) == 1) return LegacyImportResult::kAlreadyDone;
  Ensure_Parent_Dir(marker);
  // Owner-only, like every other state file.
  const int marker_fd = open(marker.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  ProgressLog log(marker_fd >= 0 ? fdopen(marker_fd, "a") : nullptr);
  // When fdopen fails no stream owns the descriptor. The import goes on, only without its log.
  if (marker_fd >= 0 && log.Closed()) close(marker_fd);

  std::vector<ConfSection> jobs;
  if (Get_AmazonS3_Task_List(&jobs) < 0) return LegacyImportResult::kUnreadable;
  for (size_t i = 0; i < jobs.size(); ++i) Import_Job(jobs[i], static_cast<int>(i), &log);

  log.Line(kSeparatorLine);
  // Also removes the empty file that Get_AmazonS3_Task_List makes for a missing one, so this line
  // is logged in that case too.
  if (unlink(Rooted(kLegacyConfPath).c_str()) == 0) log.Line("Remove old s3 configuration file.");
  Free_Conf_Sections(&jobs);
  return LegacyImportResult::kDone;
}

void Import_Backup_Restore_Cloud_Backup_Data_To_Sky_Ferry() { Run_Legacy_Import(); }
