// The alert outbox: one owner-only folder below the database folder that
// holds one file per undelivered alert, and the alerts' state file (each
// channel's pacing, the overdue marks and the last successes).  A run only
// writes its alert here and carries on; a sender delivers from it.
#ifndef SFY_ALERTS_OUTBOX_H_
#define SFY_ALERTS_OUTBOX_H_

#include <cstdint>
#include <string>
#include <vector>

#include "alerts/alert_message.h"

// Rooted folder of the alerts (mode 0700), with the outbox folder below it.
std::string Alerts_Dir();
std::string Alert_Outbox_Dir();
// Rooted lock files: one sender at a time; every state file change.
std::string Alert_Send_Lock_Path();

// Writes a new alert into the outbox (temporary file, fsync, rename; mode
// 0600), giving it a fresh unique id first.  0, or -errno with nothing left
// behind.
int Put_Alert_In_Outbox(Alert* alert);

// Every alert of the outbox, oldest first (then by id).  Files that are not
// alerts are removed; temporary files are skipped.
std::vector<Alert> Read_Outbox();

// Replaces the alert's file (atomically) with its current states, or removes
// it when no channel is pending any more.  0 or -errno.
int Update_Alert_In_Outbox(const Alert& alert);

// A channel's pacing, as the state file keeps it.
struct ChannelPacing {
  int64_t failures = 0;   // failed deliveries since the last success
  int64_t next_try = 0;   // no delivery before this moment
  int64_t last_sent = 0;  // the last delivered message
};

// The state file holds named sections of "key = number" pairs: "mail" and
// "webhook" (pacing), "overdue" and "success" (task id = moment).

// The number under key in section; 0 when absent.
int64_t Read_Alert_State(const char* section, const std::string& key);

// Sets the numbers of the pairs in one section (0 removes a pair), under the
// state lock, rewriting the file atomically.  0 or negative.
int Write_Alert_State(const char* section,
                      const std::vector<std::pair<std::string, int64_t>>& pairs);

ChannelPacing Read_Channel_Pacing(const char* channel);
int Write_Channel_Pacing(const char* channel, const ChannelPacing& pacing);

#endif  // SFY_ALERTS_OUTBOX_H_
