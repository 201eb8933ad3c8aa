// What an alert says and how it is worded for each channel: the alert
// record, its JSON form (the outbox file and the webhook body), the e-mail
// subject and text, and the webhook URL of a folded message.  Pure functions.
#ifndef SFY_ALERTS_ALERT_MESSAGE_H_
#define SFY_ALERTS_ALERT_MESSAGE_H_

#include <cstdint>
#include <string>
#include <vector>

// The events that raise an alert; kTest is the owner's test of a channel,
// which no run raises and which never counts as a success.
enum class AlertEvent { kFailed, kTimeLimit, kRecovered, kNotStarted, kOverdue, kSucceeded, kTest };

// The event's word in a webhook body ("failed", "time_limit", ...).
const char* Alert_Event_Word(AlertEvent event);

// The event of a word; false for a word that names none.
bool Alert_Event_From_Word(const std::string& word, AlertEvent* event);

// The event in words for a subject line ("failed", "was stopped by its time limit", ...).
const char* Alert_Event_Phrase(AlertEvent event);

// The task id of a test alert (no task has it: task ids are UUIDs).
inline constexpr const char kTestAlertTaskId[] = "test";

// Delivery state of one channel of an alert.
enum class ChannelState { kNone, kPending, kDone };

// One alert as the outbox keeps it.
struct Alert {
  std::string id;  // unique, also the outbox file's name stem
  AlertEvent event = AlertEvent::kFailed;
  std::string task_id;
  std::string task_name;
  std::string cloud_server_type;
  int64_t time = 0;  // when it was raised, seconds since 1970
  std::string message;
  ChannelState mail = ChannelState::kNone;
  ChannelState webhook = ChannelState::kNone;
};

// The outbox file text of an alert (one JSON object).
std::string Alert_To_Text(const Alert& alert);

// Parses an outbox file text.  False (and *alert untouched) for a text that
// is not an alert: not JSON, or without id, event word, task id or time.
bool Alert_From_Text(const std::string& text, Alert* alert);

// The webhook body for one message carrying these alerts (at least one, in
// time order): the members of the first alert (event, task_id, task_name,
// cloud_server_type, time, message), `count`, and `alerts` with every alert.
// With more than one alert, `message` lists them all.
std::string Webhook_Body(const std::vector<Alert>& alerts);

// The webhook URL for these alerts: "{exit}" becomes "0" when every alert is
// a success and "1" otherwise (a Healthchecks-style exit status), "{event}"
// the first alert's event word.
std::string Webhook_Url_For(const std::string& url, const std::vector<Alert>& alerts);

// The subject of the e-mail for these alerts: names the task and the event
// ('skyFerry: backup job "NAME" failed'; a test alert says so), or for several, their number and
// the first few tasks and events.  One line, at most about 200 characters.
std::string Mail_Subject(const std::vector<Alert>& alerts);

// The whole e-mail (header lines with CRLF, an empty line, the text) for
// these alerts.  Header values lose line breaks; a subject that is not plain
// ASCII is written as an RFC 2047 encoded word.  `message_id_host` ends the
// Message-ID.
std::string Mail_Text(const std::vector<Alert>& alerts, const std::string& from,
                      const std::vector<std::string>& to, int64_t now,
                      const std::string& message_id_host);

// The addresses of a `mail_to` value: split at ',', blanks trimmed, empty
// pieces left out.
std::vector<std::string> Split_Addresses(const std::string& list);

// "YYYY-MM-DD HH:MM:SS UTC" of an epoch time.
std::string Utc_Time_Text(int64_t time);

// The last `max_lines` lines of a text, at most `max_bytes` bytes from its
// end (cut at a line start where possible), made valid UTF-8.
std::string Last_Lines(const std::string& text, size_t max_lines, size_t max_bytes);

#endif  // SFY_ALERTS_ALERT_MESSAGE_H_
