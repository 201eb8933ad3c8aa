// The monitor of a transfer: follows rclone's statistics output through the
// pipe, keeps the task's progress record, enforces the time limit and tells
// when the transfer has ended.
#ifndef SFY_ENGINE_TRANSFER_MONITOR_H_
#define SFY_ENGINE_TRANSFER_MONITOR_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/cloud_probe.h"
#include "engine/run_end.h"
#include "platform/json.h"
#include "store/task_files.h"

// Size of the read buffer (also stored in the task key share_memory_buffer_size).
inline constexpr int kMonitorBufferSize = 559104;

// What one chunk of rclone's output gives.
struct ChunkReading {
  // The chunk starts with a statistics block that shows its elapsed time:
  // the time limit is tested on it.
  bool has_elapsed = false;
  int elapsed_seconds = 0;
  // The chunk is exactly one complete block with a speed: `record` holds the
  // progress record built from it (null otherwise).
  ScopedJson record;
  // The block's counters show every check and every transfer done.
  bool counters_complete = false;
};

// The part of a chunk that the statistics readers look at: from the first
// line that begins with "Transferred" on (rclone writes its log lines into
// the same output, before and between blocks), or the whole chunk when no
// line does.  Pure.
std::string Statistics_Part(const std::string& chunk);

// Reads one chunk (from its first statistics block on): the elapsed time, and the progress record
// (store/progress_record.h: every member but the notice, with at most max_files files in
// transfer).  Pure; a chunk without a block gives an empty reading.
ChunkReading Read_Statistics_Chunk(const std::string& chunk, int max_files);

// What the monitor needs of the run.
struct MonitorSettings {
  RunIdentity run;
  int simultaneous_transfer_quantity = 0;
  bool mission_time_limite_enable = false;
  int max_transfer_time = 0;  // minutes
  // Pause after each read; rclone prints one block per second.
  int read_interval_ms = 1000;
};

// What the monitor keeps of rclone's output for the run's end: the tail of
// the output (its last statistics block) and rclone's error lines, and
// whether the cloud is out of reach right now (an unreachable line seen and
// no byte moved since).
class TransferWatch {
 public:
  // Takes one chunk of output.
  void Take(const std::string& chunk);
  // Probes the cloud (CloudProbe, `arguments`, error output in error_file)
  // whenever no byte has moved for quiet_ms, at most once per quiet_ms, and
  // ends a probe that runs longer than 20 s.  Without this no probe runs.
  void Set_Probe(std::vector<std::string> arguments, std::string error_file, long quiet_ms);
  bool probing() const { return !probe_arguments_.empty(); }
  // Looks at the clock (now_ms, monotonic): notes a move since the last
  // look, reaps an ended probe (whose rclone line may tell the cloud out of
  // reach) and starts one when due.  True when the cloud was found out of
  // reach by this look.
  bool Look(long now_ms);
  // The last kTailBytes of the output.
  const std::string& tail() const { return tail_; }
  // rclone's error lines (" ERROR : ", "Failed to"), the last kErrorBytes.
  const std::string& error_lines() const { return error_lines_; }
  bool cloud_unreachable() const { return cloud_unreachable_; }

  static constexpr size_t kTailBytes = 65536;
  static constexpr size_t kErrorBytes = 16384;

 private:
  std::string tail_;
  std::string error_lines_;
  bool cloud_unreachable_ = false;
  long long bytes_seen_ = -1;
  bool moved_ = false;  // bytes moved since the last look
  std::vector<std::string> probe_arguments_;
  std::string probe_error_file_;
  long quiet_ms_ = 0;
  long last_move_ms_ = -1;
  long probe_started_ms_ = -1;
  CloudProbe probe_;
};

enum class MonitorEnd {
  kOutputEnded,  // rclone closed its output
  kTimeLimit,    // the time limit ended the run (already recorded as "Abort")
  kComplete,     // the counters showed everything done and rclone is gone
  kTakenOver,    // at the time limit the record was no longer this run's (aborted,
                 // ended or removed meanwhile): the transfer was stopped, nothing recorded
};

// Follows the transfer until its output ends, the time limit strikes or the
// counters show the end with rclone gone.  Each chunk is read, its record
// written, and then the monitor pauses for the read interval; the pause ends
// early when the transfer process ends (SIGCHLD, blocked here and kept
// pending), and after that the rest of the output is read without pauses.
// A block at 100 % does not end the loop: rclone shows 100 % whenever the
// files found so far are done.  At the time limit it sets the task to
// "Abort" (only while it is still "Executing"), then writes the "ABORT" row
// and sends SIGTERM to the transfer process.  The descriptor stays open
// (owned by the caller).  With `watch`, every chunk goes to it too, and
// while it finds the cloud out of reach the progress record carries
// "notice": kUnreachableNotice.
MonitorEnd Follow_Transfer(int read_fd, pid_t transfer_pid, const MonitorSettings& settings,
                           TransferWatch* watch = nullptr);

// How the transfer process ended, as Wait_For_Transfer saw it.
struct TransferExit {
  bool reaped = false;            // the process was waited for
  int status = 0;                 // its wait status when reaped
  bool terminated_by_us = false;  // still running after the wait: sent SIGTERM
};

// Waits at most wait_seconds for the transfer process to end, woken by its
// SIGCHLD (blocked here) rather than by polling, so that an ended transfer is
// reaped at once; when it has not ended by then sends it SIGTERM and waits a
// little longer for it.  Never signals a process it has reaped.
TransferExit Wait_For_Transfer(pid_t transfer_pid, int wait_seconds);

// The transfer-log line for a transfer process that did not end by itself
// ("" when it exited normally): it ended by a signal, or had to be terminated.
std::string Transfer_Exit_Log_Line(const TransferExit& exit);

#endif  // SFY_ENGINE_TRANSFER_MONITOR_H_
