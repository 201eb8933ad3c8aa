// A quick look at the cloud side while a run is stalled: rclone lists the
// remote once with short time-outs and a single try, so that a server that
// refuses or does not answer is named by rclone's own error line within
// seconds, where the transfer itself retries for minutes without a word.
#ifndef SFY_ENGINE_CLOUD_PROBE_H_
#define SFY_ENGINE_CLOUD_PROBE_H_

#include <sys/types.h>

#include <string>
#include <vector>

// The probe's argument vector from the transfer's: the same rclone, "lsf"
// of the transfer's remote side ("TASK_ID:..." of task_id) one level deep,
// the configuration and the options that shape how the remote is reached,
// with one try, a 5 s connection time-out and a 10 s idle time-out.  Empty
// when the transfer names no remote side.  Pure.
std::vector<std::string> Probe_Arguments(const std::vector<std::string>& transfer_arguments,
                                         const std::string& task_id);

// One probe process: started by Start, looked at by Poll, ended (SIGKILL)
// and reaped when the holder goes.  Its standard input is /dev/null, its
// output is dropped and its error output goes to a file.
class CloudProbe {
 public:
  CloudProbe() = default;
  ~CloudProbe();
  CloudProbe(const CloudProbe&) = delete;
  CloudProbe& operator=(const CloudProbe&) = delete;

  // Starts the probe (none may be running), its error output into
  // error_file.  False when it cannot be started.
  bool Start(const std::vector<std::string>& arguments, const std::string& error_file);
  // True while a started probe has not been reaped.
  bool running() const { return pid_ > 0; }
  // Reaps the probe when it has ended: true and *errors (its error output,
  // the file then removed); false while it runs or when none runs.
  bool Poll(std::string* errors);
  // Ends a running probe (SIGKILL) and reaps it; its output is dropped.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string error_file_;
};

#endif  // SFY_ENGINE_CLOUD_PROBE_H_
