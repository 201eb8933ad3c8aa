/*
 * Runs the overdue check before sending, ignoring the sender's return code.
 */
#include "alerts/alert_pass.h"

#include "alerts/alert_events.h"
#include "alerts/alert_sender.h"

void Run_Alert_Pass(int64_t now) {
  Check_Overdue_Tasks(now);
  Send_Alerts(now, nullptr);
}
