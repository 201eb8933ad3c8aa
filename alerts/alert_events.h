// Where alerts come from: the end (or failed start) of a run, and the
// overdue check of the agent's pass.  Raising an alert only writes it into
// the outbox and starts a detached sender; it never waits for a delivery.
#ifndef SFY_ALERTS_ALERT_EVENTS_H_
#define SFY_ALERTS_ALERT_EVENTS_H_

#include <cstdint>
#include <string>

#include "alerts/alert_message.h"

// The task record key of the per-task alert window (whole hours; absent or
// 0: no window).
inline constexpr const char kAlertWindowKey[] = "alert_window_hours";

// Who an alert is about.
struct AlertTask {
  std::string task_id;
  std::string cloud_server_type;
  std::string task_name;
  // The owner's sentence of why the run ended so ("": none), put in the
  // message of every alert but a success.
  std::string cause_text;
};

// Raises the alert of a run's outcome: the run's start (the task's
// last_action) and end (now), and for failures the last lines of the
// transfer log at `transfer_log` ("" for none) make its message.  A success
// is remembered for the overdue check, and alerts only for the channels
// whose success ping is on.  Nothing is written when no channel wants the
// alert.  Never fails visibly: an alert that cannot be written is lost.
void Raise_Run_Alert(AlertEvent event, const AlertTask& task, const std::string& transfer_log);

// The overdue check at moment now: every task with an alert window whose
// last success (or, having none, its creation) lies more than the window
// before now raises one "overdue" alert, and no other until a later success
// starts a new window.  Returns the number of alerts raised.
int Check_Overdue_Tasks(int64_t now);

#endif  // SFY_ALERTS_ALERT_EVENTS_H_
