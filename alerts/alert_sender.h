// The sender: delivers the outbox's alerts, one channel at a time, folding
// every alert that waits for a channel into one message.  One sender runs at
// a time (a lock), so racing senders deliver each alert once.
#ifndef SFY_ALERTS_ALERT_SENDER_H_
#define SFY_ALERTS_ALERT_SENDER_H_

#include <cstdint>
#include <string>

// How long an undelivered alert is kept, and the retry back-off bounds.
inline constexpr int64_t kAlertKeepSeconds = 86400;
inline constexpr int64_t kFirstRetrySeconds = 30;
inline constexpr int64_t kLongestRetrySeconds = 3600;

// The wait after the n-th failed delivery in a row (n >= 1): 30 s doubling
// up to one hour.
int64_t Retry_Delay_Seconds(int64_t failures);

struct SendReport {
  int messages_sent = 0;    // messages delivered (a folded message counts once)
  int messages_failed = 0;  // delivery attempts that failed
  int alerts_dropped = 0;   // alerts given up after a day
};

// One sending round at moment now.  For each channel whose back-off and rate
// limit allow a message (min_interval_seconds since its last one) and whose
// oldest waiting alert is group_wait_seconds old, sends every alert waiting
// for it in one message.  A delivered alert is marked done at once (its file
// goes when every channel is done); a failed attempt sets the channel's next
// try.  Alerts a day old are given up.  Every outcome is an event row per
// alert.  0 when the round ran (report filled when given); negative when
// the settings cannot be read or another sender held the lock too long.
int Send_Alerts(int64_t now, SendReport* report);

// Sends a test alert over one channel ("mail" or "webhook") now, past the
// outbox and its pacing.  True when delivered; *outcome says what happened
// in words (and never holds a secret).
bool Send_Test_Alert(const std::string& channel, std::string* outcome);

#endif  // SFY_ALERTS_ALERT_SENDER_H_
