/*
 * Turns the outcome of a run, or a window that passed without a success, into an alert in the
 * outbox. Both entry points read the task's record and the settings, build the message and hand
 * the alert to Queue_Alert, which picks the channels and writes it. They share the alert state: a
 * successful run leaves its time there, and the overdue check reads it back to find where a task's
 * window starts and leaves a mark of its own.
 */
#include "alerts/alert_events.h"

#include <ctime>

#include "alerts/alert_settings.h"
#include "alerts/outbox.h"
#include "alerts/sender_launch.h"
#include "eventlog/log_database.h"
#include "platform/conf_section.h"
#include "platform/file_utils.h"
#include "platform/parse_value.h"
#include "store/task_store.h"

namespace {

// Sections of the alert state, keyed by task id: the time of the last remembered success, and the
// window start for which an overdue alert was raised.
constexpr const char kSuccessSection[] = "success";
constexpr const char kOverdueSection[] = "overdue";
constexpr size_t kLogTailLines = 10;
constexpr size_t kLogTailBytes = 2048;

// A missing key and a value that does not parse both read as 0, so callers treat 0 as not set.
int64_t Key_Number(const ConfSection& section, const char* key) {
  const char* text = section.Find(key);
  int64_t value = 0;
  return text != nullptr && Parse_Int64(text, &value) == 0 ? value : 0;
}

int64_t Window_Hours(const ConfSection& section) {
  const int64_t hours = Key_Number(section, kAlertWindowKey);
  return hours > 0 ? hours : 0;
}

// Writes the alert for the channels that want it and starts a sender when asked.
void Queue_Alert(Alert alert, const AlertSettings& settings, bool spawn_sender) {
  // The success switches hold back successes alone; other events go to each channel that is on.
  const bool success = alert.event == AlertEvent::kSucceeded;
  if (settings.mail_on() && (!success || settings.mail_success))
    alert.mail = ChannelState::kPending;
  if (settings.webhook_on() && (!success || settings.webhook_success)) {
    alert.webhook = ChannelState::kPending;
  }
  if (alert.mail != ChannelState::kPending && alert.webhook != ChannelState::kPending) return;
  if (Put_Alert_In_Outbox(&alert) != 0) return;
  if (spawn_sender) Spawn_Alert_Sender(settings.group_wait_seconds);
}

// The newest of the task's creation, its success as the alerts remember it
// and its newest success row.
int64_t Window_Start(const std::string& task_id, const ConfSection& record) {
  // Takes the latest of three times: created 100, remembered 500 and logged 700 give 700. If the
  // log cannot be read, the first two decide.
  int64_t start = Key_Number(record, "create_time");
  const int64_t remembered = Read_Alert_State(kSuccessSection, task_id);
  if (remembered > start) start = remembered;
  ScopedSqlite db;
  int64_t logged = 0;
  if (SFY_Sql_Open_Datebase(db.out()) == 0 &&
      SFY_Sql_Last_Row_Time(db.get(), task_id.c_str(), kLogStatusSuccess, kLogTypeBackup,
                            &logged) == 0 &&
      logged > start) {
    start = logged;
  }
  return start;
}

}  // namespace

void Raise_Run_Alert(AlertEvent event, const AlertTask& task, const std::string& transfer_log) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  ConfSection record;
  const bool have_record = SFY_Get_Task_Info(task.task_id.c_str(), &record) == 0;
  // Done before the settings are loaded, because the early returns below would otherwise lose the
  // success for the overdue check. Tasks without a window need no entry.
  if (event == AlertEvent::kSucceeded && have_record && Window_Hours(record) > 0) {
    Write_Alert_State(kSuccessSection, {{task.task_id, now}});
  }
  AlertSettings settings;
  if (Load_Alert_Settings(&settings) != 0) return;
  if (!settings.mail_on() && !settings.webhook_on()) return;

  Alert alert;
  alert.event = event;
  alert.task_id = task.task_id;
  alert.task_name = task.task_name;
  alert.cloud_server_type = task.cloud_server_type;
  alert.time = now;
  const int64_t started = have_record ? Key_Number(record, "last_action") : 0;
  alert.message = "Backup job " + task.task_name + " " + Alert_Event_Phrase(event) + ".\n";
  if (started > 0) alert.message += "Started: " + Utc_Time_Text(started) + "\n";
  alert.message += "Ended: " + Utc_Time_Text(now) + "\n";
  if (event != AlertEvent::kSucceeded && !task.cause_text.empty()) {
    alert.message += "Cause: " + task.cause_text + "\n";
  }
  std::string log;
  if (event != AlertEvent::kSucceeded && !transfer_log.empty() &&
      Read_Whole_File(transfer_log, &log) == 0) {
    const std::string tail = Last_Lines(log, kLogTailLines, kLogTailBytes);
    if (!tail.empty()) alert.message += "Last lines of the error log:\n" + tail + "\n";
  }
  Queue_Alert(alert, settings, true);
}

int Check_Overdue_Tasks(int64_t now) {
  AlertSettings settings;
  if (Load_Alert_Settings(&settings) != 0) return 0;
  int raised = 0;
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection record;
    if (SFY_Get_Task_Info(id.c_str(), &record) != 0) continue;
    const int64_t hours = Window_Hours(record);
    if (hours == 0) continue;
    const int64_t start = Window_Start(id, record);
    // Exactly on the limit is not yet overdue: with 24 hours and a start of 1000000, a now of
    // 1086400 is skipped and 1086401 goes on.
    if (now - start <= hours * 3600) continue;
    // One alert per window: the mark names the window it was raised for.
    if (Read_Alert_State(kOverdueSection, id) == start) continue;
    // Stored before queuing, so a later pass finds the mark equal to the start and skips the task.
    // A new success moves the start, and the mark stops matching.
    Write_Alert_State(kOverdueSection, {{id, start}});
    const char* name = record.Find("task_name");
    const char* type = record.Find("cloud_server_type");
    Alert alert;
    alert.event = AlertEvent::kOverdue;
    alert.task_id = id;
    alert.task_name = name != nullptr ? name : "";
    alert.cloud_server_type = type != nullptr ? type : "";
    alert.time = now;
    // The log may hold a success that the alert state lacks, so the start must also still equal
    // the creation time before the message says the job has not succeeded.
    const bool never =
        Read_Alert_State(kSuccessSection, id) == 0 && start == Key_Number(record, "create_time");
    alert.message = "Backup job " + alert.task_name + " has had no successful run for more than " +
                    std::to_string(hours) + (hours == 1 ? " hour" : " hours") + ".\n" +
                    (never ? std::string("It has not succeeded since it was created on ")
                           : std::string("Its last success was on ")) +
                    Utc_Time_Text(start) + ".\n";
    Queue_Alert(alert, settings, false);
    ++raised;
  }
  return raised;
}
