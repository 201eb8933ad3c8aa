// Starting "sfy-admin COMMAND" from a process that must not wait for it: a
// request or the end of a run hands slow work (sending alerts, taking the
// event log's old rows into its search structures) to a program of its own.
#ifndef SFY_PLATFORM_ADMIN_LAUNCH_H_
#define SFY_PLATFORM_ADMIN_LAUNCH_H_

#include <cstdint>
#include <string>

// The sfy-admin program beside the running one (the build folder, or the
// installed programs' folder), else the installed one below the root prefix.
std::string Admin_Program();

// Starts "sfy-admin COMMAND" so that it leaves this process at once
// (detached in a session of its own, standard descriptors on /dev/null, no
// inherited descriptor, default signals), after waiting delay_seconds.
// Nothing is reported: the command's own work says whether it was done.
void Spawn_Admin_Command(const char* command, int64_t delay_seconds);

#endif  // SFY_PLATFORM_ADMIN_LAUNCH_H_
