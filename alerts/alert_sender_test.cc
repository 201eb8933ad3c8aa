// The sender against real receivers on loopback: an SMTP server (aiosmtpd)
// and an HTTP receiver, started by each test.
#include "alerts/alert_sender.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_settings.h"
#include "alerts/outbox.h"
#include "eventlog/log_database.h"
#include "platform/json.h"
#include "testsupport/alert_receivers.h"
#include "testsupport/sandbox.h"

namespace {

// A fixed moment. Most rounds are run at offsets from it, so waits and back-offs are tested
// without sleeping.
constexpr int64_t kT = 1800000000;

// A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
// setting unchanged.
void Set(const std::string& key, const std::string& value) {
  std::string error;
  ASSERT_EQ(Set_Alert_Setting(key, value, &error), 0) << key << ": " << error;
}

// Puts an alert straight into the outbox. A channel not asked for starts as kNone, so it does not
// keep the alert's file alive once the other channel is done.
Alert Queue(const std::string& name, int64_t time, bool mail, bool webhook,
            AlertEvent event = AlertEvent::kFailed) {
  Alert alert;
  alert.event = event;
  alert.task_id = "task-" + name;
  alert.task_name = name;
  alert.cloud_server_type = "BackBlaze";
  alert.time = time;
  alert.message = "Backup job " + name + " failed.";
  alert.mail = mail ? ChannelState::kPending : ChannelState::kNone;
  alert.webhook = webhook ? ChannelState::kPending : ChannelState::kNone;
  EXPECT_EQ(Put_Alert_In_Outbox(&alert), 0);
  return alert;
}

// "STATUS message" of every alert row, oldest first.
std::vector<std::string> Alert_Rows() {
  std::vector<std::string> rows;
  ScopedSqlite db;
  SFY_Sql_Open_Datebase(db.out());
  SFY_Sql_Log_Create_Table(db.get());
  ScopedJson list(Json_New_Array());
  SFY_Sql_Log_Get_All_Data(db.get(), list.get(), "All", 0, 10000);
  // Walks the list from its end, since the log hands over the newest row first.
  for (size_t i = Json_Array_Size(list.get()); i > 0; --i) {
    json_object* row = Json_Array_Get(list.get(), i - 1);
    const char* type = "";
    const char* status = "";
    const char* message = "";
    Json_Get_String(row, "type_of_log", &type);
    Json_Get_String(row, "status_of_log", &status);
    Json_Get_String(row, "name_of_log", &message);
    if (std::string(type) == "ALERT") rows.push_back(std::string(status) + " " + message);
  }
  return rows;
}

// Skips names with a leading dot, which covers "." and "..". A directory that does not exist yet
// counts as empty.
size_t Outbox_Files() {
  size_t count = 0;
  DIR* dir = opendir(Alert_Outbox_Dir().c_str());
  if (dir == nullptr) return 0;
  for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// The task ids of every alert a webhook record carries.
std::vector<std::string> Posted_Task_Ids(const std::string& record) {
  std::vector<std::string> ids;
  ScopedJson outer(Json_Parse_Text(record.c_str()));
  const char* body = nullptr;
  if (!outer || Json_Get_String(outer.get(), "body", &body) != 0) return ids;
  // The body is JSON text held as a string inside the JSON record, hence the second parse. A
  // record that does not parse gives no ids, which the size checks in the tests then catch.
  ScopedJson parsed(Json_Parse_Text(body));
  json_object* list = parsed ? Json_Get_Member(parsed.get(), "alerts") : nullptr;
  for (size_t i = 0; list != nullptr && i < Json_Array_Size(list); ++i) {
    const char* id = nullptr;
    if (Json_Get_String(Json_Array_Get(list, i), "task_id", &id) == 0) ids.push_back(id);
  }
  return ids;
}

// A missing key or a broken record gives an empty string. The result is copied into a std::string
// before parsed releases the text that value points to.
std::string Member(const std::string& record, const char* key) {
  ScopedJson parsed(Json_Parse_Text(record.c_str()));
  const char* value = nullptr;
  return parsed && Json_Get_String(parsed.get(), key, &value) == 0 ? value : "";
}

// Both waits are set to 0 so that a round at an alert's own time sends at once; the pacing test
// sets them back. Mail has its addresses here but stays off until a test sets mail_url, and the
// webhook stays off until webhook_url is set.
class AlertSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set("group_wait_seconds", "0");
    Set("min_interval_seconds", "0");
    Set("mail_from", "nas@example.org");
    Set("mail_to", "owner@example.org");
  }
  // Built before SetUp runs, and anew for every test, so settings, outbox and pacing do not leak
  // from one test into the next.
  Sandbox box_;
};

// Follows one alert through a refused connection, the back-off and the delivery. The failure at kT
// sets the next try to kT + 30, so the round at kT + 10 does nothing and the one at kT + 31
// delivers.
TEST_F(AlertSenderTest, MailServerDownThenBackDeliversTheAlertExactlyOnce) {
  int port = 0;
  {
    // Started just to learn a free port. The real server takes the same port later, so mail_url
    // can stay as it is while the server goes from down to up.
    LoopbackReceiver probe = LoopbackReceiver::Smtp(box_.root() + "/probe");
    ASSERT_TRUE(probe.ok());
    port = probe.port();
  }  // stopped: nothing listens on the port now
  Set("mail_url", "smtp://127.0.0.1:" + std::to_string(port));
  Queue("Photos", kT, true, false);

  SendReport report;
  // The round returns 0 although the delivery fails, because the round itself ran.
  ASSERT_EQ(Send_Alerts(kT, &report), 0);
  EXPECT_EQ(report.messages_failed, 1);
  EXPECT_EQ(report.messages_sent, 0);
  ASSERT_EQ(Alert_Rows().size(), 1u);
  // rfind with position 0 matches at the start only, so this is a prefix check. The reason that
  // follows comes from the mail library and is not pinned down.
  EXPECT_EQ(
      Alert_Rows()[0].rfind(
          "FAIL [BackBlaze] Alert \"failed\" for backup job Photos was not sent by e-mail: ", 0),
      0u)
      << Alert_Rows()[0];
  EXPECT_NE(Alert_Rows()[0].find("Next try in 30 s."), std::string::npos) << Alert_Rows()[0];

  // Within the back-off nothing is tried.
  ASSERT_EQ(Send_Alerts(kT + 10, &report), 0);
  // The report is reset at the start of each round, so these counts belong to this round alone.
  EXPECT_EQ(report.messages_failed + report.messages_sent, 0);
  EXPECT_EQ(Outbox_Files(), 1u);

  LoopbackReceiver smtp = LoopbackReceiver::Smtp(box_.root() + "/smtp", port);
  ASSERT_TRUE(smtp.ok());
  ASSERT_EQ(Send_Alerts(kT + 31, &report), 0);
  EXPECT_EQ(report.messages_sent, 1);
  // Two more rounds, one soon after and one much later, must find nothing to send. The single
  // record on the server covers them both.
  ASSERT_EQ(Send_Alerts(kT + 100, &report), 0);
  ASSERT_EQ(Send_Alerts(kT + 5000, &report), 0);
  EXPECT_EQ(report.messages_sent, 0);
  ASSERT_EQ(smtp.Records().size(), 1u);
  EXPECT_NE(
      Member(smtp.Records()[0], "data").find("Subject: skyFerry: backup job \"Photos\" failed\r\n"),
      std::string::npos);
  EXPECT_EQ(Outbox_Files(), 0u);
  EXPECT_EQ(Alert_Rows().back(),
            "SUCCESS [BackBlaze] Alert \"failed\" for backup job Photos was sent by e-mail.");
}

TEST_F(AlertSenderTest, RetryWaitDoublesUpToAnHour) {
  // Seven failures give 30 * 64 = 1920, the last value below the cap; eight would give 3840 and
  // are cut to 3600. Forty shows that the doubling stops instead of overflowing.
  const std::pair<int64_t, int64_t> cases[] = {{1, 30},   {2, 60},   {3, 120},
                                               {7, 1920}, {8, 3600}, {40, 3600}};
  for (const auto& [failures, seconds] : cases)
    EXPECT_EQ(Retry_Delay_Seconds(failures), seconds) << failures;
}

// Uses separate processes, as the send lock has to hold between programs and not just between
// threads. Twelve senders compete for thirty alerts on two channels.
TEST_F(AlertSenderTest, RacingSendersDeliverEachAlertOnce) {
  LoopbackReceiver hook = LoopbackReceiver::Http(box_.root() + "/hook");
  LoopbackReceiver smtp = LoopbackReceiver::Smtp(box_.root() + "/smtp");
  ASSERT_TRUE(hook.ok() && smtp.ok());
  std::string error;
  ASSERT_EQ(Set_Alert_Setting("webhook_url",
                              "http://127.0.0.1:" + std::to_string(hook.port()) + "/hook", &error),
            0);
  Set("mail_url", "smtp://127.0.0.1:" + std::to_string(smtp.port()));
  // Alerts keep arriving while the senders run.
  std::vector<std::thread> senders;
  // Each round queues its ten alerts before starting four senders, while senders of earlier rounds
  // may still be running. The last four start after the final alert is in, so whichever of them
  // gets the lock last sees all that is left.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) Queue("T" + std::to_string(round * 10 + i), kT, true, true);
    for (int s = 0; s < 4; ++s) {
      senders.emplace_back([&] {
        // With both waits at 0, alerts of kT are due at kT + 1, and a message just sent at that
        // same moment does not hold back the next sender.
        ProgramResult r =
            Run_Program({Program_Path("sfy-admin"), "send-alerts", "--now", std::to_string(kT + 1)},
                        box_.Env());
        EXPECT_EQ(r.exit_status, 0) << r.err;
      });
    }
  }
  // The receivers' records are complete only when every sender has ended.
  for (std::thread& t : senders) t.join();

  std::map<std::string, int> posted;
  for (const std::string& record : hook.Records()) {
    for (const std::string& id : Posted_Task_Ids(record)) ++posted[id];
  }
  // Thirty different ids show that none was lost; a count of 1 for each shows that none was sent
  // twice.
  ASSERT_EQ(posted.size(), 30u);
  for (const auto& [id, times] : posted) EXPECT_EQ(times, 1) << id;
  // Every e-mail lists its alerts once each, and together they hold all 30.
  int mailed = 0;
  for (const std::string& record : smtp.Records()) {
    const std::string data = Member(record, "data");
    // Counts the "Task: " lines at the start of a line, one per alert, however the alerts were
    // split over messages.
    for (size_t at = data.find("\r\nTask: "); at != std::string::npos;
         at = data.find("\r\nTask: ", at + 1))
      ++mailed;
  }
  EXPECT_EQ(mailed, 30);
  EXPECT_EQ(Outbox_Files(), 0u);
}

// Twenty alerts at kT to kT + 19 are all waiting at kT + 30, so each channel folds them into one
// message. Rows are written per alert, not per message: 20 alerts on 2 channels make 40.
TEST_F(AlertSenderTest, ABurstOfTwentyComesAsOneFoldedMessagePerChannel) {
  LoopbackReceiver hook = LoopbackReceiver::Http(box_.root() + "/hook");
  LoopbackReceiver smtp = LoopbackReceiver::Smtp(box_.root() + "/smtp");
  ASSERT_TRUE(hook.ok() && smtp.ok());
  std::string error;
  ASSERT_EQ(Set_Alert_Setting("webhook_url",
                              "http://127.0.0.1:" + std::to_string(hook.port()) + "/", &error),
            0);
  Set("mail_url", "smtp://127.0.0.1:" + std::to_string(smtp.port()));
  for (int i = 0; i < 20; ++i) Queue("T" + std::to_string(i), kT + i, true, true);
  SendReport report;
  ASSERT_EQ(Send_Alerts(kT + 30, &report), 0);
  EXPECT_EQ(report.messages_sent, 2);
  ASSERT_EQ(hook.Records().size(), 1u);
  EXPECT_EQ(Posted_Task_Ids(hook.Records()[0]).size(), 20u);
  ASSERT_EQ(smtp.Records().size(), 1u);
  // The subject names the first alert of the batch, so this also checks that the oldest one leads.
  EXPECT_NE(Member(smtp.Records()[0], "data").find("Subject: skyFerry: 20 alerts: \"T0\" failed"),
            std::string::npos);
  EXPECT_EQ(Alert_Rows().size(), 40u) << "one row per alert and channel";
}

// A is held at kT + 4 and goes at kT + 5, when the group wait ends. That delivery starts the 60 s
// interval, so B and C, though past their group wait at kT + 40, go together at kT + 65.
TEST_F(AlertSenderTest, GroupWaitAndRateLimitHoldAlertsBackAndThenFoldThem) {
  LoopbackReceiver hook = LoopbackReceiver::Http(box_.root() + "/hook");
  ASSERT_TRUE(hook.ok());
  std::string error;
  ASSERT_EQ(Set_Alert_Setting("webhook_url",
                              "http://127.0.0.1:" + std::to_string(hook.port()) + "/", &error),
            0);
  Set("group_wait_seconds", "5");
  Set("min_interval_seconds", "60");
  Queue("A", kT, false, true);
  SendReport report;
  ASSERT_EQ(Send_Alerts(kT + 4, &report), 0);
  EXPECT_EQ(report.messages_sent, 0) << "within the group wait";
  ASSERT_EQ(Send_Alerts(kT + 5, &report), 0);
  EXPECT_EQ(report.messages_sent, 1);

  Queue("B", kT + 10, false, true);
  Queue("C", kT + 20, false, true);
  ASSERT_EQ(Send_Alerts(kT + 40, &report), 0);
  EXPECT_EQ(report.messages_sent, 0) << "within a minute of the last message";
  ASSERT_EQ(Send_Alerts(kT + 65, &report), 0);
  EXPECT_EQ(report.messages_sent, 1);
  ASSERT_EQ(hook.Records().size(), 2u);
  // Compares the order too: the older alert comes first within a message.
  EXPECT_EQ(Posted_Task_Ids(hook.Records()[1]), (std::vector<std::string>{"task-B", "task-C"}));
}

TEST_F(AlertSenderTest, AWebhookErrorIsRetriedAndItsUrlNeverReachesARow) {
  LoopbackReceiver hook = LoopbackReceiver::Http(box_.root() + "/hook");
  ASSERT_TRUE(hook.ok());
  // The receiver takes its answer from this file, so the request arrives but is refused with a
  // 500.
  Spit(box_.root() + "/hook/status", "500");
  std::string error;
  // The last part of the path stands for the token that rows must not show.
  const std::string url = "http://127.0.0.1:" + std::to_string(hook.port()) + "/p/SECRET-TOKEN-42";
  ASSERT_EQ(Set_Alert_Setting("webhook_url", url, &error), 0);
  Queue("A", kT, false, true);
  SendReport report;
  ASSERT_EQ(Send_Alerts(kT, &report), 0);
  EXPECT_EQ(report.messages_failed, 1);
  ASSERT_EQ(Alert_Rows().size(), 1u);
  EXPECT_NE(Alert_Rows()[0].find("the webhook answered HTTP 500"), std::string::npos)
      << Alert_Rows()[0];

  // Down at the socket level, the reason may quote the address: never the token.
  hook.Stop();
  // kT + 30 is exactly the next try set by the first failure, and the bound is inclusive, so an
  // attempt is made here.
  ASSERT_EQ(Send_Alerts(kT + 30, &report), 0);
  EXPECT_EQ(report.messages_failed, 1);
  for (const std::string& row : Alert_Rows())
    EXPECT_EQ(row.find("SECRET-TOKEN-42"), std::string::npos) << row;
  // Two failures leave the alert pending, so its file is still there.
  EXPECT_EQ(Outbox_Files(), 1u);
}

// The age is exactly 86400 s, the first moment at which an alert is given up. With messages_failed
// at 0, the test also shows that no last attempt is made, so nothing needs to listen on the port.
TEST_F(AlertSenderTest, AnAlertUndeliveredForADayIsGivenUp) {
  Set("mail_url", "smtp://127.0.0.1:9");
  Queue("Old", kT, true, false);
  SendReport report;
  ASSERT_EQ(Send_Alerts(kT + 86400, &report), 0);
  EXPECT_EQ(report.alerts_dropped, 1);
  EXPECT_EQ(report.messages_failed, 0);
  EXPECT_EQ(Outbox_Files(), 0u);
  EXPECT_EQ(Alert_Rows(),
            (std::vector<std::string>{
                "FAIL [BackBlaze] Alert \"failed\" for backup job Old was given up: not delivered "
                "within a day."}));
}

}  // namespace

namespace {

// The same alert is tried twice against one server. The first round fails on the unknown
// certificate; the second, at the end of the 30 s back-off, succeeds because settings are loaded
// anew each round and now name that certificate as a CA.
TEST_F(AlertSenderTest, MailGoesOverStartTlsWhenOfferedAndTheCertificateIsChecked) {
  const std::string certs = box_.root() + "/certs";
  ASSERT_TRUE(Make_Test_Certificate(certs));
  LoopbackReceiver smtp =
      LoopbackReceiver::Smtp(box_.root() + "/smtp", 0, {}, certs + "/cert.pem", certs + "/key.pem");
  ASSERT_TRUE(smtp.ok());
  Set("mail_url", "smtp://127.0.0.1:" + std::to_string(smtp.port()));

  // A certificate nobody vouches for ends the delivery: no quiet fall-back to plain text.
  Queue("A", kT, true, false);
  SendReport report;
  ASSERT_EQ(Send_Alerts(kT, &report), 0);
  EXPECT_EQ(report.messages_failed, 1);
  // Nothing may have reached the server, not even unencrypted.
  EXPECT_TRUE(smtp.Records().empty());

  Set("mail_ca_file", certs + "/cert.pem");
  ASSERT_EQ(Send_Alerts(kT + 30, &report), 0);
  EXPECT_EQ(report.messages_sent, 1);
  ASSERT_EQ(smtp.Records().size(), 1u);
  // Delivery alone would not prove encryption, so the flag the server recorded is checked.
  ScopedJson record(Json_Parse_Text(smtp.Records()[0].c_str()));
  bool tls = false;
  ASSERT_EQ(Json_Get_Bool(record.get(), "tls", &tls), 0);
  EXPECT_TRUE(tls);
}

}  // namespace
