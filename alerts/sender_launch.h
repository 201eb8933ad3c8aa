// Starting a sender from a process that must not wait for deliveries: the
// end of a run, which may run inside a request.  The sender is the program
// "sfy-admin send-alerts", so only that program carries the mail and HTTP
// clients.
#ifndef SFY_ALERTS_SENDER_LAUNCH_H_
#define SFY_ALERTS_SENDER_LAUNCH_H_

#include <cstdint>
#include <string>

// The sfy-admin program beside the running one (the build folder, or the
// installed programs' folder), else the installed one below the root prefix.
std::string Alert_Sender_Program();

// Starts a sender that leaves this process at once (detached, standard
// descriptors on /dev/null, no inherited descriptor), waits delay_seconds
// and then runs one sending round.  Nothing is reported: an alert that is
// not sent now stays in the outbox for the agent's next pass.
void Spawn_Alert_Sender(int64_t delay_seconds);

#endif  // SFY_ALERTS_SENDER_LAUNCH_H_
