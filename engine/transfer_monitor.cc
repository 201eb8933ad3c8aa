#include "engine/transfer_monitor.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/final_statistics.h"
#include "engine/rclone_output.h"
#include "engine/run_cause.h"
#include "eventlog/log_database.h"
#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/progress_record.h"
#include "store/task_store.h"

namespace {

// Time the monitor keeps waiting for a process it has sent SIGTERM.
constexpr int kAfterTerminateWaitSeconds = 10;

// Blocks SIGCHLD for a scope, so that a child's end stays pending until it
// is waited for; the previous mask comes back at scope end.
class ChildSignalBlock {
 public:
  ChildSignalBlock() {
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &saved_);
  }
  ~ChildSignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  ChildSignalBlock(const ChildSignalBlock&) = delete;
  ChildSignalBlock& operator=(const ChildSignalBlock&) = delete;

 private:
  sigset_t saved_;
};

// Waits at most ms for a SIGCHLD (blocked by the caller).  True when one came.
bool Wait_For_Child_Signal(long ms) {
  if (ms <= 0) return false;
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  struct timespec timeout = {ms / 1000, (ms % 1000) * 1000000L};
  while (true) {
    int r = sigtimedwait(&child, nullptr, &timeout);
    if (r == SIGCHLD) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

long Now_Ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

std::string Statistics_Part(const std::string& chunk) {
  size_t at = 0;
  while (at < chunk.size()) {
    if (chunk.compare(at, 11, "Transferred") == 0) return chunk.substr(at);
    size_t line_end = chunk.find('\n', at);
    if (line_end == std::string::npos) break;
    at = line_end + 1;
  }
  return chunk;
}

ChunkReading Read_Statistics_Chunk(const std::string& whole_chunk, int max_files) {
  ChunkReading reading;
  const std::string chunk = Statistics_Part(whole_chunk);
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
  Json_Add_Int(record.get(), kProgressPercentage, percentage);
  Json_Add_Int(record.get(), kProgressElapsedSeconds, reading.elapsed_seconds);
  Json_Add_Int(record.get(), kProgressEtaSeconds, eta);
  Json_Add_Double(record.get(), kProgressTotalSize, Total_Size_In_Kilobytes(size_text, unit));
  Json_Add_Double(record.get(), kProgressSpeed, speed);
  Json_Add_Value(record.get(), kProgressFiles,
                 Transferring_Files_From_Rclone_MSG(filtered, max_files));
  reading.record = std::move(record);
  reading.counters_complete = Check_File_Is_Complete_When_File_Existed(filtered);
  return reading;
}

namespace {

// Appends text and keeps only the last `bound` bytes.
void Append_Bounded(std::string* text, const std::string& more, size_t bound) {
  text->append(more);
  if (text->size() > bound) text->erase(0, text->size() - bound);
}

// rclone's error lines of a chunk, each with its line end, and the
// "caused by:" lines that continue them.
std::string Error_Lines(const std::string& chunk) {
  std::string lines;
  bool continuing = false;
  size_t start = 0;
  while (start < chunk.size()) {
    size_t end = chunk.find('\n', start);
    if (end == std::string::npos) end = chunk.size();
    const std::string line = chunk.substr(start, end - start);
    start = end + 1;
    const bool error =
        line.find(" ERROR : ") != std::string::npos || line.find("Failed to ") != std::string::npos;
    const bool continued = continuing && (line.compare(0, 10, "caused by:") == 0 ||
                                          (!line.empty() && line[0] == '\t'));
    if (error || continued) lines += line + "\n";
    continuing = error || continued;
  }
  return lines;
}

}  // namespace

void TransferWatch::Take(const std::string& chunk) {
  Append_Bounded(&tail_, chunk, kTailBytes);
  const RunFigures figures = Final_Statistics(chunk);
  if (figures.found) {
    if (figures.bytes_transferred > bytes_seen_ && bytes_seen_ >= 0) {
      cloud_unreachable_ = false;
      moved_ = true;
    }
    if (figures.bytes_transferred > bytes_seen_) bytes_seen_ = figures.bytes_transferred;
  }
  const std::string errors = Error_Lines(chunk);
  if (errors.empty()) return;
  Append_Bounded(&error_lines_, errors, kErrorBytes);
  if (Says_Cloud_Unreachable(errors)) cloud_unreachable_ = true;
}

void TransferWatch::Set_Probe(std::vector<std::string> arguments, std::string error_file,
                              long quiet_ms) {
  probe_arguments_ = std::move(arguments);
  probe_error_file_ = std::move(error_file);
  quiet_ms_ = quiet_ms;
}

bool TransferWatch::Look(long now_ms) {
  constexpr long kProbeLimitMs = 20000;
  if (last_move_ms_ < 0 || moved_) last_move_ms_ = now_ms;
  moved_ = false;
  if (!probing()) return false;
  bool found = false;
  std::string errors;
  if (probe_.Poll(&errors) && Says_Cloud_Unreachable(errors) && !cloud_unreachable_ &&
      last_move_ms_ <= probe_started_ms_) {
    cloud_unreachable_ = true;
    found = true;
  }
  if (probe_.running() && now_ms - probe_started_ms_ > kProbeLimitMs) probe_.Stop();
  const bool quiet = now_ms - last_move_ms_ >= quiet_ms_;
  const bool due = probe_started_ms_ < 0 || now_ms - probe_started_ms_ >= quiet_ms_;
  if (!probe_.running() && !cloud_unreachable_ && quiet && due) {
    probe_started_ms_ = now_ms;
    probe_.Start(probe_arguments_, probe_error_file_);
  }
  return found;
}

namespace {

// True when the transfer process has ended (without reaping it, which
// Wait_For_Transfer does): a SIGCHLD may come from a probe as well.
bool Transfer_Has_Ended(pid_t transfer_pid) {
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(transfer_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid == transfer_pid;
}

// Writes the notice into the last progress record (or a record of its own
// when none was written yet).
void Write_Notice_Record(const std::string& task_id, ScopedJson* last_record) {
  if (!*last_record) last_record->reset(Json_New_Object());
  json_object_object_add(last_record->get(), kProgressNotice,
                         json_object_new_string(kUnreachableNotice));
  // A record that cannot be written shows as no progress; the run goes on.
  (void)Write_Progress_Record(task_id, last_record->get());
}

}  // namespace

MonitorEnd Follow_Transfer(int read_fd, pid_t transfer_pid, const MonitorSettings& settings,
                           TransferWatch* watch) {
  ChildSignalBlock block;
  std::vector<char> buffer(kMonitorBufferSize, 0);
  const long long limit_seconds = static_cast<long long>(settings.max_transfer_time) * 60;
  bool transfer_ended = false;
  ScopedJson last_record;
  while (true) {
    // While rclone says nothing the clock is looked at twice a second.
    if (watch != nullptr && watch->probing()) {
      struct pollfd ready = {read_fd, POLLIN, 0};
      const int r = poll(&ready, 1, 500);
      if (r == 0 || (r < 0 && errno == EINTR)) {
        if (watch->Look(Now_Ms())) Write_Notice_Record(settings.run.task_id, &last_record);
        continue;
      }
    }
    ssize_t n = read(read_fd, buffer.data(), buffer.size() - 1);
    if (n == 0) return MonitorEnd::kOutputEnded;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return MonitorEnd::kOutputEnded;
    const size_t length = n > 0 ? strnlen(buffer.data(), static_cast<size_t>(n)) : 0;
    const std::string chunk(buffer.data(), length);

    // The chunk is read at once, so the record is never older than the
    // newest block read; the pause comes after it.
    bool found_unreachable = false;
    if (watch != nullptr) {
      watch->Take(chunk);
      found_unreachable = watch->Look(Now_Ms());
    }
    ChunkReading reading = Read_Statistics_Chunk(chunk, settings.simultaneous_transfer_quantity);
    if (reading.has_elapsed && settings.mission_time_limite_enable &&
        reading.elapsed_seconds > limit_seconds) {
      TaskChangeRule rule;
      rule.only_while_executing = true;
      const bool ours =
          SFY_Change_Task(settings.run.task_id.c_str(), nullptr, kEndingAbortSettings, rule) == 0;
      if (ours) {
        Write_Run_Row(settings.run, kLogStatusAbort, kRowSuspended,
                      Run_Cause_Text(RunCause::kTimeLimit));
      }
      kill(transfer_pid, SIGTERM);
      return ours ? MonitorEnd::kTimeLimit : MonitorEnd::kTakenOver;
    }
    if (reading.record) {
      if (watch != nullptr && watch->cloud_unreachable()) {
        Json_Add_String(reading.record.get(), kProgressNotice, kUnreachableNotice);
      }
      // A record that cannot be written shows as no progress; the run goes on.
      (void)Write_Progress_Record(settings.run.task_id, reading.record.get());
      if (reading.counters_complete && kill(transfer_pid, 0) != 0) return MonitorEnd::kComplete;
      last_record = std::move(reading.record);
    } else if (found_unreachable) {
      Write_Notice_Record(settings.run.task_id, &last_record);
    }
    if (!transfer_ended && Wait_For_Child_Signal(settings.read_interval_ms)) {
      transfer_ended = Transfer_Has_Ended(transfer_pid);
    }
  }
}

TransferExit Wait_For_Transfer(pid_t transfer_pid, int wait_seconds) {
  ChildSignalBlock block;
  TransferExit exit;
  // True when the process has ended (or is not ours to wait for).
  auto wait = [&](int seconds) {
    const long deadline = Now_Ms() + seconds * 1000L;
    while (true) {
      int status = 0;
      pid_t r = waitpid(transfer_pid, &status, WNOHANG);
      if (r == transfer_pid) {
        exit.reaped = true;
        exit.status = status;
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return true;  // not a child of ours: nothing to wait for
      const long left = deadline - Now_Ms();
      if (left <= 0) return false;
      // A SIGCHLD consumed before (by the follower) cannot be lost here:
      // the process is looked at again at least every second.
      Wait_For_Child_Signal(left < 1000 ? left : 1000);
    }
  };
  if (wait(wait_seconds)) return exit;
  kill(transfer_pid, SIGTERM);
  exit.terminated_by_us = true;
  wait(kAfterTerminateWaitSeconds);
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
