#include "engine/transfer_monitor.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/rclone_output.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/task_store.h"

namespace {

void Sleep_Ms(int ms) {
  if (ms <= 0) return;
  struct timespec pause = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // Resume after a signal so that the pause keeps its length.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Time the monitor keeps waiting for a process it has sent SIGTERM.
constexpr int kAfterTerminateWaitSeconds = 10;
constexpr int kPollsPerSecond = 10;

}  // namespace

std::string Progress_Record_Path(const std::string& task_id) {
  return Rooted(std::string(kDatabaseDir) + "/SFY_task_progress/progress_" + task_id);
}

ChunkReading Read_Statistics_Chunk(const std::string& chunk, int max_files) {
  ChunkReading reading;
  if (chunk.compare(0, 11, "Transferred") != 0) return reading;
  const std::string filtered = Filter_Unnecessary_Imformation(chunk);
  if (filtered.empty()) return reading;
  const std::string elapsed = Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(filtered);
  if (!elapsed.empty()) {
    reading.has_elapsed = true;
    reading.elapsed_seconds = Elapsed_Str_To_Seconds(elapsed);
  }
  // A chunk that holds more than one block (or only part of one) is skipped.
  if (!Is_One_Complete_Stats_Block(chunk)) return reading;

  double speed = 0;
  if (!Speed_Str_To_Kilobytes(Get_Speed_Str_From_Rclone_Transferring_MSG(filtered), &speed)) {
    return reading;
  }
  std::string unit;
  const std::string size_text = Get_Total_Size_Str_From_Rclone_Transferring_MSG(filtered, &unit);
  const int percentage =
      Convert_Str_To_Integer(Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(filtered));
  const int eta = ETA_Str_To_Seconds(Get_ETA_Str_From_Rclone_Transferring_MSG(filtered));

  ScopedJson record(Json_New_Object());
  Json_Add_Int(record.get(), "total_percentage", percentage);
  Json_Add_Int(record.get(), "elapsed_time_total_second", reading.elapsed_seconds);
  Json_Add_Int(record.get(), "eta_total_second", eta);
  Json_Add_Double(record.get(), "total_size", Total_Size_In_Kilobytes(size_text, unit));
  Json_Add_Double(record.get(), "speed", speed);
  Json_Add_Value(record.get(), "backuping_file",
                 Transferring_Files_From_Rclone_MSG(filtered, max_files));
  reading.record = std::move(record);
  reading.counters_complete = Check_File_Is_Complete_When_File_Existed(filtered);
  return reading;
}

int Write_Progress_Record(const std::string& task_id, json_object* record) {
  if (record == nullptr) return -1;
  const std::string path = Progress_Record_Path(task_id);
  Ensure_Parent_Dir(path);
  const char* text = Json_To_String_Plain(record);
  // Held while the new record is renamed over the old one; written anyway
  // when the lock cannot be had.
  ScopedLock lock(path.c_str(), kLockTimeoutMs);
  return Write_File_Atomic(path, text != nullptr ? text : "{}", 0600);
}

MonitorEnd Follow_Transfer(int read_fd, pid_t transfer_pid, const MonitorSettings& settings) {
  std::vector<char> buffer(kMonitorBufferSize, 0);
  const long long limit_seconds = static_cast<long long>(settings.max_transfer_time) * 60;
  while (true) {
    ssize_t n = read(read_fd, buffer.data(), buffer.size() - 1);
    if (n == 0) return MonitorEnd::kOutputEnded;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return MonitorEnd::kOutputEnded;
    const size_t length = n > 0 ? strnlen(buffer.data(), static_cast<size_t>(n)) : 0;
    const std::string chunk(buffer.data(), length);
    Sleep_Ms(settings.read_interval_ms);

    ChunkReading reading = Read_Statistics_Chunk(chunk, settings.simultaneous_transfer_quantity);
    if (reading.has_elapsed && settings.mission_time_limite_enable &&
        reading.elapsed_seconds > limit_seconds) {
      Write_Run_Row(settings.run, kLogStatusAbort, kRowSuspended);
      kill(transfer_pid, SIGTERM);
      SFY_Edit_Task(settings.run.task_id.c_str(), nullptr, kEndingAbortSettings);
      return MonitorEnd::kTimeLimit;
    }
    if (!reading.record) continue;
    Write_Progress_Record(settings.run.task_id, reading.record.get());
    if (reading.counters_complete && kill(transfer_pid, 0) != 0) return MonitorEnd::kComplete;
  }
}

TransferExit Wait_For_Transfer(pid_t transfer_pid, int wait_seconds) {
  TransferExit exit;
  auto poll = [&](int seconds) {
    for (int i = 0; i < seconds * kPollsPerSecond; ++i) {
      int status = 0;
      pid_t r = waitpid(transfer_pid, &status, WNOHANG);
      if (r == transfer_pid) {
        exit.reaped = true;
        exit.status = status;
        return true;
      }
      if (r < 0 && errno != EINTR) return true;  // not a child of ours: nothing to wait for
      Sleep_Ms(1000 / kPollsPerSecond);
    }
    return false;
  };
  if (poll(wait_seconds)) return exit;
  kill(transfer_pid, SIGTERM);
  exit.terminated_by_us = true;
  poll(kAfterTerminateWaitSeconds);
  return exit;
}

std::string Transfer_Exit_Log_Line(const TransferExit& exit) {
  if (exit.terminated_by_us) {
    return "The transfer did not end after its output had ended and was terminated.";
  }
  if (exit.reaped && WIFSIGNALED(exit.status)) {
    const int sig = WTERMSIG(exit.status);
    const char* name = strsignal(sig);
    return "The transfer process was ended by signal " + std::to_string(sig) + " (" +
           (name != nullptr ? name : "unknown") + ").";
  }
  return "";
}
