// Running one rclone command of the versions code without a shell: the
// argument vector goes to execv as it is, so no path or name from a task or
// a request is ever read by a shell.
#ifndef SFY_ENGINE_RCLONE_CALL_H_
#define SFY_ENGINE_RCLONE_CALL_H_

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The rooted rclone program, `command`, then `arguments`, then the --config
// option of the rooted rclone configuration.
std::vector<std::string> Rclone_Arguments(const std::string& command,
                                          const std::vector<std::string>& arguments);

// Runs argv (argv[0] a path) with standard input from /dev/null, standard
// output to out_fd and standard error to err_fd (-1: /dev/null for either)
// and waits for it (waitpid retried on EINTR).  While it runs its process id
// is in *running when given (0 again afterwards), so that a signal handler
// can pass a stop on to it.  The exit status (128 + signal for a signal),
// or -1 when it cannot be started.
int Run_Rclone_Call(const std::vector<std::string>& argv, int out_fd, int err_fd,
                    volatile sig_atomic_t* running = nullptr);

// The same with standard output read into *out (standard error to err_fd).
int Run_Rclone_Capture(const std::vector<std::string>& argv, std::string* out, int err_fd = -1);

#endif  // SFY_ENGINE_RCLONE_CALL_H_
