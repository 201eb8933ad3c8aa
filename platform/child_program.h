// Running a program (no shell) and collecting what it writes.
#ifndef SFY_PLATFORM_CHILD_PROGRAM_H_
#define SFY_PLATFORM_CHILD_PROGRAM_H_

#include <string>
#include <vector>

// What a program wrote and how it ended.
struct ProgramOutput {
  int status = -1;         // wait status (WIFEXITED/WEXITSTATUS); -1 when it could not be run
  std::string out;         // its standard output
  std::string err;         // its standard error
  bool timed_out = false;  // it was killed at its deadline
};

// Runs argv[0] (a path, no shell) with the arguments argv[1..], standard
// input from /dev/null and both outputs collected, and waits for it
// (waitpid retried on EINTR).  The child is ended (SIGTERM) when the caller
// dies first, and it inherits no descriptor of the caller's beyond the three
// standard ones.  With deadline_ms >= 0 the program (in a process group of
// its own) is killed once that many milliseconds have passed, and timed_out
// says so.  An empty argv runs nothing (status -1).
ProgramOutput Run_Program_Collecting(const std::vector<std::string>& argv, long deadline_ms = -1);

// True when the program ran and exited with status 0.
bool Program_Succeeded(const ProgramOutput& output);

#endif  // SFY_PLATFORM_CHILD_PROGRAM_H_
