/*
 * Works through the alert outbox in rounds, folding the alerts that wait for a channel into one
 * message and recording what became of them. Send_Alerts loads the settings, takes the send lock
 * and only then reads the outbox. It first settles alerts that are too old or have nothing
 * pending, then hands the rest to Send_Channel for one channel after the other. Both channels work
 * on the same list, each changing its own state field, while their pacing is kept in the state
 * file between rounds. Send_Test_Alert calls the delivery functions directly, without lock,
 * outbox, pacing or event rows.
 */
#include "alerts/alert_sender.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "alerts/alert_message.h"
#include "alerts/alert_settings.h"
#include "alerts/delivery.h"
#include "alerts/outbox.h"
#include "eventlog/log_database.h"
#include "platform/lock_file.h"
#include "platform/paths.h"

namespace {

// How long a sender waits for another one to finish.
constexpr int kSendLockWaitMs = 120000;
// The most alerts one message carries; the rest go in the next one.
constexpr size_t kMostAlertsPerMessage = 200;

constexpr const char kRowStatusDelivered[] = "SUCCESS";
constexpr const char kRowStatusNotDelivered[] = "FAIL";
constexpr const char kRowEventAlert[] = "ALERT";
constexpr const char kRowTypeAlert[] = "ALERT";

struct Channel {
  const char* name;   // state section
  const char* words;  // in event rows
  // The field of an alert that belongs to this channel. Deliver and Channel_On also compare this
  // pointer to tell the channels apart.
  ChannelState Alert::*state;
};

// The names are the section names of the stored pacing, so renaming one loses its back-off. A
// further entry needs its own branch in Deliver and Channel_On, which treat whatever is not mail
// as the webhook.
constexpr Channel kChannels[] = {
    {"mail", "by e-mail", &Alert::mail},
    {"webhook", "by webhook", &Alert::webhook},
};

void Write_Alert_Row(const Alert& alert, const char* status, const std::string& text) {
  ScopedSqlite db;
  SFY_Sql_Open_Datebase(db.out());
  // Without a database the row is dropped; the alert's state and its delivery do not depend on it.
  if (db.get() == nullptr) return;
  SFY_Sql_Log_Create_Table(db.get());
  const std::string type = alert.cloud_server_type.empty() ? "All" : alert.cloud_server_type;
  const std::string message = "[" + type + "] Alert \"" + Alert_Event_Word(alert.event) +
                              "\" for backup job " + alert.task_name + " " + text;
  SFY_Sql_Log_Insert_Data(db.get(), type.c_str(), alert.task_id.c_str(), status, kRowEventAlert,
                          kRowTypeAlert, message.c_str());
}

DeliveryResult Deliver(const Channel& channel, const AlertSettings& settings,
                       const std::vector<Alert>& alerts, int64_t now) {
  if (channel.state == &Alert::mail) return Send_Alert_Mail(settings, alerts, now);
  return Send_Alert_Webhook(settings, alerts);
}

bool Channel_On(const Channel& channel, const AlertSettings& settings) {
  return channel.state == &Alert::mail ? settings.mail_on() : settings.webhook_on();
}

// One channel's share of a round.
void Send_Channel(const Channel& channel, const AlertSettings& settings, std::vector<Alert>* alerts,
                  int64_t now, SendReport* report) {
  std::vector<Alert*> waiting;
  for (Alert& alert : *alerts) {
    if (alert.*channel.state != ChannelState::kPending) continue;
    if (!Channel_On(channel, settings)) {
      // The channel was turned off after the alert was raised.
      alert.*channel.state = ChannelState::kNone;
      // Saved here because the alert does not join waiting, so nothing later in this channel's
      // share would write the change.
      Update_Alert_In_Outbox(alert);
      continue;
    }
    // Alerts over the limit stay pending for a later round. The pointers lead into *alerts, so
    // that vector must not be resized while waiting is in use.
    if (waiting.size() < kMostAlertsPerMessage) waiting.push_back(&alert);
  }
  if (waiting.empty()) return;
  ChannelPacing pacing = Read_Channel_Pacing(channel.name);
  if (now < pacing.next_try) return;
  if (pacing.last_sent > 0 && now < pacing.last_sent + settings.min_interval_seconds) return;
  // The outbox is read oldest first, so front() has waited longest. With a wait of 5 s, an alert
  // raised at 100 holds the message back until 105, and alerts raised in between can join it.
  if (now < waiting.front()->time + settings.group_wait_seconds) return;

  std::vector<Alert> batch;
  for (const Alert* alert : waiting) batch.push_back(*alert);
  const DeliveryResult result = Deliver(channel, settings, batch, now);
  if (result.ok) {
    // The states are saved before the pacing and the event rows, so that an interruption during
    // those later steps does not make the next round send the alerts again.
    for (Alert* alert : waiting) {
      alert->*channel.state = ChannelState::kDone;
      Update_Alert_In_Outbox(*alert);
    }
    pacing.failures = 0;
    pacing.next_try = 0;
    pacing.last_sent = now;
    Write_Channel_Pacing(channel.name, pacing);
    const std::string text =
        std::string("was sent ") + channel.words +
        (batch.size() > 1 ? " in one message with " + std::to_string(batch.size()) + " alerts."
                          : ".");
    for (const Alert& alert : batch) Write_Alert_Row(alert, kRowStatusDelivered, text);
    ++report->messages_sent;
    return;
  }
  // The alerts stay pending and their files are untouched. Only the channel's pacing changes, so
  // newer alerts wait for next_try as well.
  pacing.failures += 1;
  const int64_t delay = Retry_Delay_Seconds(pacing.failures);
  pacing.next_try = now + delay;
  Write_Channel_Pacing(channel.name, pacing);
  const std::string text = std::string("was not sent ") + channel.words + ": " + result.reason +
                           ". Next try in " + std::to_string(delay) + " s.";
  for (const Alert& alert : batch) Write_Alert_Row(alert, kRowStatusNotDelivered, text);
  ++report->messages_failed;
}

}  // namespace

int64_t Retry_Delay_Seconds(int64_t failures) {
  int64_t delay = kFirstRetrySeconds;
  // One failure gives 30 s, two give 60 s, seven give 1920 s; the eighth reaches 3840 s and is cut
  // to 3600 s. The loop stops at the limit, so a huge count cannot overflow delay.
  for (int64_t i = 1; i < failures && delay < kLongestRetrySeconds; ++i) delay *= 2;
  return delay < kLongestRetrySeconds ? delay : kLongestRetrySeconds;
}

int Send_Alerts(int64_t now, SendReport* report) {
  SendReport ignored;
  if (report == nullptr) report = &ignored;
  *report = SendReport();
  AlertSettings settings;
  if (Load_Alert_Settings(&settings) != 0) return -1;
  if (Make_Dirs(Alert_Outbox_Dir(), 0700) != 0) return -1;
  // Taken before the outbox is read: a sender that had to wait then sees the states its
  // predecessor saved and does not deliver those alerts again.
  ScopedLock lock(Alert_Send_Lock_Path().c_str(), kSendLockWaitMs);
  if (!lock.ok()) return -1;

  std::vector<Alert> alerts = Read_Outbox();
  std::vector<Alert> kept;
  for (Alert& alert : alerts) {
    const bool pending =
        alert.mail == ChannelState::kPending || alert.webhook == ChannelState::kPending;
    // Age is checked before any delivery, so an alert found too late is dropped without another
    // attempt. Both states are cleared, which leaves nothing pending.
    if (pending && now - alert.time >= kAlertKeepSeconds) {
      Write_Alert_Row(alert, kRowStatusNotDelivered, "was given up: not delivered within a day.");
      alert.mail = ChannelState::kNone;
      alert.webhook = ChannelState::kNone;
      Update_Alert_In_Outbox(alert);
      ++report->alerts_dropped;
      continue;
    }
    if (!pending) {
      Update_Alert_In_Outbox(alert);  // left over by an interrupted sender
      continue;
    }
    kept.push_back(alert);
  }
  for (const Channel& channel : kChannels) Send_Channel(channel, settings, &kept, now, report);
  return 0;
}

bool Send_Test_Alert(const std::string& channel, std::string* outcome) {
  std::string ignored;
  if (outcome == nullptr) outcome = &ignored;
  AlertSettings settings;
  if (Load_Alert_Settings(&settings) != 0) {
    *outcome = "The settings cannot be read.";
    return false;
  }
  Alert alert;
  alert.id = "test-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  // Its own event, so that a dead man's switch service does not take it
  // for a successful run.
  alert.event = AlertEvent::kTest;
  alert.task_id = kTestAlertTaskId;
  alert.task_name = "Test alert";
  alert.time = static_cast<int64_t>(std::time(nullptr));
  alert.message = "This is a test alert from skyFerry. Alerts reach you on this channel.";
  DeliveryResult result;
  if (channel == "mail") {
    if (!settings.mail_on()) {
      *outcome = "E-mail alerts are off: set a mail server and at least one recipient.";
      return false;
    }
    result = Send_Alert_Mail(settings, {alert}, alert.time);
    *outcome = result.ok ? "The test e-mail was handed to the mail server."
                         : "The test e-mail was not sent: " + result.reason + ".";
  } else if (channel == "webhook") {
    if (!settings.webhook_on()) {
      *outcome = "Webhook alerts are off: set a webhook URL.";
      return false;
    }
    result = Send_Alert_Webhook(settings, {alert});
    *outcome = result.ok ? "The webhook took the test alert."
                         : "The test alert was not sent: " + result.reason + ".";
  } else {
    *outcome = "There is no alert channel \"" + channel + "\".";
    return false;
  }
  return result.ok;
}
