// The agent's alert work on each of its passes.
#ifndef SFY_ALERTS_ALERT_PASS_H_
#define SFY_ALERTS_ALERT_PASS_H_

#include <cstdint>

// The overdue check, then one sending round, both at moment now.  Failures
// leave the alerts in the outbox for the next pass.
void Run_Alert_Pass(int64_t now);

#endif  // SFY_ALERTS_ALERT_PASS_H_
