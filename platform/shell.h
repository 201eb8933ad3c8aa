// Running commands through /bin/sh.
#ifndef SFY_PLATFORM_SHELL_H_
#define SFY_PLATFORM_SHELL_H_

#include <string>

// Runs `command` with /bin/sh -c, standard input from /dev/null, and waits
// for it (waitpid retried on EINTR).  Returns the wait status as system()
// does (test it with WIFEXITED/WIFSIGNALED), or -1 when it cannot be started.
int Run_Shell_Command(const std::string& command);

// The same with the command's standard output and error sent to out_fd and
// err_fd (a negative descriptor keeps the caller's).
int Run_Shell_Command_With_Outputs(const std::string& command, int out_fd, int err_fd);

// The same within a deadline: the command runs in a process group of its
// own, and when it has not ended after timeout_ms the whole group is killed
// (SIGKILL) and reaped.  *timed_out tells whether that happened (the wait
// status is then the shell's, ended by SIGKILL).  For commands that talk to
// a server that may never answer.
int Run_Shell_Command_Within(const std::string& command, int out_fd, int err_fd, long timeout_ms,
                             bool* timed_out);

// True when a wait status shows termination by SIGINT or SIGQUIT, which the
// system reports as "System unexpected error.".
bool Ended_By_Interrupt(int status);

#endif  // SFY_PLATFORM_SHELL_H_
