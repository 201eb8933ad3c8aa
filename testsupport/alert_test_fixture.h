// Test fixture for the alerts of real runs (stand-in rclone,
// engine/run_test_fixture.h) and of the real porterd, delivered to a real
// SMTP server (aiosmtpd) and a real HTTP receiver on loopback, with readers
// of what the two received.  Header only: used by tests.
#ifndef SFY_TESTSUPPORT_ALERT_TEST_FIXTURE_H_
#define SFY_TESTSUPPORT_ALERT_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alerts/alert_settings.h"
#include "engine/backup_run.h"
#include "platform/json.h"
#include "testsupport/alert_receivers.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace alert_fixture {

class AlertRunsTest : public ::testing::Test {
 protected:
  // A received webhook call: the parsed body.
  static ScopedJson Posted_Body(const std::string& record) {
    ScopedJson outer(Json_Parse_Text(record.c_str()));
    return ScopedJson(Json_Parse_Text(Json_Text(outer.get(), "body").c_str()));
  }

  // The event words of every alert carried by the webhook calls, in order.
  static std::vector<std::string> Posted_Events(const LoopbackReceiver& hook) {
    std::vector<std::string> events;
    for (const std::string& record : hook.Records()) {
      ScopedJson body = Posted_Body(record);
      json_object* list = Json_Get_Member(body.get(), "alerts");
      for (size_t i = 0; list != nullptr && i < Json_Array_Size(list); ++i) {
        events.push_back(Json_Text(Json_Array_Get(list, i), "event"));
      }
    }
    return events;
  }

  static std::string Mail_Data(const std::string& record) {
    ScopedJson parsed(Json_Parse_Text(record.c_str()));
    return Json_Text(parsed.get(), "data");
  }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }

  void SetUp() override {
    run_fixture::Install_Scenario_Rclone(box_);
    Spit(box_.Make_Share("/Src") + "/a.txt", "a");
    smtp_ = std::make_unique<LoopbackReceiver>(
        LoopbackReceiver::Smtp(box_.root() + "/smtp", 0, Smtp_Env()));
    hook_ = std::make_unique<LoopbackReceiver>(LoopbackReceiver::Http(box_.root() + "/hook"));
    ASSERT_TRUE(smtp_->ok() && hook_->ok());
    Set("mail_url", "smtp://127.0.0.1:" + std::to_string(smtp_->port()));
    Set("mail_from", "skyFerry <nas@example.org>");
    Set("mail_to", "owner@example.org, second@example.org");
    Set("webhook_url", "http://127.0.0.1:" + std::to_string(hook_->port()) + "/ping/{exit}");
    Set("group_wait_seconds", "0");
    Set("min_interval_seconds", "0");
  }

  void TearDown() override {
    EXPECT_TRUE(Wait()) << "a run or a sender was still going at the end";
  }

  virtual std::map<std::string, std::string> Smtp_Env() { return {}; }

  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_EQ(Set_Alert_Setting(key, value, &error), 0) << key << ": " << error;
  }

  // Waits for every run and sender, but not for the receivers.
  bool Wait(int seconds = 60) {
    return run_fixture::Wait_For_All_Runs(seconds, {smtp_->pid(), hook_->pid()});
  }

  void Run_To_End(const std::string& id) {
    RunStartReport report;
    Start_Backup_Run(id.c_str(), false, RunVariant::kGeneral, false, &report);
    ASSERT_TRUE(report.started) << report.error_code << " " << report.error_msg;
    ASSERT_TRUE(Wait());
  }

  ProgramResult Porterd_At(int64_t now) {
    ProgramResult r =
        Run_Program({Program_Path("porterd"), "--now", std::to_string(now)}, box_.Env());
    EXPECT_TRUE(Wait());
    return r;
  }

  Sandbox box_;
  std::unique_ptr<LoopbackReceiver> smtp_;
  std::unique_ptr<LoopbackReceiver> hook_;
};

}  // namespace alert_fixture

#endif  // SFY_TESTSUPPORT_ALERT_TEST_FIXTURE_H_
