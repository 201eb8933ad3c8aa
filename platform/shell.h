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

// True when a wait status shows termination by SIGINT or SIGQUIT, which the
// system reports as "System unexpected error.".
bool Ended_By_Interrupt(int status);

#endif  // SFY_PLATFORM_SHELL_H_
