// The metrics page: its text from the task records and the history, and
// GET /metrics through the real web server with and without the token,
// checked by Prometheus's own promtool.
#include "handlers/metrics_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "eventlog/run_history.h"
#include "platform/metrics_token.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"
#include "testsupport/web_client.h"

namespace {

using run_fixture::Add_Run_Task;

RunRecord Ended_Run(const std::string& id, int64_t start, const char* outcome, int64_t bytes) {
  RunRecord record;
  record.task_id = id;
  record.start_time = start;
  record.end_time = start + 42;
  record.outcome = outcome;
  record.cause = "none";
  record.cause_text = "text";
  record.bytes_transferred = bytes;
  return record;
}

TEST(MetricsPageTest, BearerTokensAreReadStrictly) {
  struct Case {
    const char* header;
    const char* token;
  };
  const Case cases[] = {
      {"Bearer abc", "abc"}, {"bearer  abc ", "abc"}, {"Basic abc", ""},
      {"Bearer", ""},        {"Bearer a b", ""},      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Bearer_Token(c.header), c.token) << c.header;
  EXPECT_EQ(Bearer_Token(nullptr), "");
}

TEST(MetricsPageTest, OnlyTheNewestTokenIsAccepted) {
  Sandbox box;
  EXPECT_FALSE(Metrics_Token_Accepted("00000000000000000000000000000000"));
  std::string first, second;
  ASSERT_EQ(New_Metrics_Token(&first), 0);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(Metrics_Token_Accepted(first));
  ASSERT_EQ(New_Metrics_Token(&second), 0);
  EXPECT_NE(first, second);
  EXPECT_FALSE(Metrics_Token_Accepted(first));
  EXPECT_TRUE(Metrics_Token_Accepted(second));
  EXPECT_EQ(Slurp(box.Path(kMetricsTokenPath)).find(second), std::string::npos)
      << "the token itself is stored";
}

TEST(MetricsPageTest, LabelValuesAreEscaped) {
  EXPECT_EQ(Metrics_Label_Value("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
}

class MetricsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_fixture::Adopt_Orphans(); }
  Sandbox box_;
};

TEST_F(MetricsServerTest, RefusesWithoutTheTokenAnswersWithItAndPromtoolAccepts) {
  const std::string backup = Add_Run_Task({{"task_name", "Docs \"nightly\""}});
  const std::string restore =
      Add_Run_Task({{"backup_mode", "CloudtoNAS"}, {"task_status", "Executing"}});
  ASSERT_EQ(Append_Run_Record(Ended_Run(backup, 1000, kRunOutcomeFinish, 5000)), 0);
  ASSERT_EQ(Append_Run_Record(Ended_Run(backup, 2000, kRunOutcomeError, 77)), 0);
  ASSERT_EQ(Append_Run_Record(Ended_Run(backup, 3000, kRunOutcomeFinish, 123456)), 0);
  ASSERT_EQ(Append_Run_Record(Ended_Run(backup, 4000, kRunOutcomeError, 9)), 0);

  ProgramResult made = Run_Program({Program_Path("sfy-admin"), "metrics-token"}, box_.Env());
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::string token = made.out.substr(0, made.out.find('\n'));

  WebServer server(box_);
  ASSERT_TRUE(server.ok()) << server.output();
  for (const std::vector<std::string>& headers :
       {std::vector<std::string>{},
        {"Authorization: Bearer 0123456789abcdef0123456789abcdef"},
        {"Authorization: Basic " + token}}) {
    HttpAnswer refused = Http_Request(server.port(), "GET", "/metrics", "", headers);
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_EQ(refused.body.find("skyferry_"), std::string::npos);
  }
  HttpAnswer page =
      Http_Request(server.port(), "GET", "/metrics", "", {"Authorization: Bearer " + token});
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.Header("Content-Type").find("text/plain; version=0.0.4"), 0u);

  const std::string b = "task_id=\"" + backup +
                        "\",task_name=\"Docs \\\"nightly\\\"\",cloud_server_type=\"JDcloud\","
                        "direction=\"backup\"";
  const std::string r = "task_id=\"" + restore + "\",task_name=\"" +
                        run_fixture::Task_Key(restore, "task_name") +
                        "\",cloud_server_type=\"JDcloud\",direction=\"restore\"";
  // The values are those of the history: the last run (4000, failed, 9
  // bytes, 42 s), the last success's end (3042), the counts per outcome.
  for (const std::string& line : {
           "skyferry_task_last_run_start_timestamp_seconds{" + b + "} 4000",
           "skyferry_task_last_success_timestamp_seconds{" + b + "} 3042",
           "skyferry_task_last_run_success{" + b + "} 0",
           "skyferry_task_last_run_bytes{" + b + "} 9",
           "skyferry_task_last_run_duration_seconds{" + b + "} 42",
           "skyferry_task_running{" + b + "} 0",
           "skyferry_task_runs_total{" + b + ",outcome=\"Finish\"} 2",
           "skyferry_task_runs_total{" + b + ",outcome=\"Error\"} 2",
           "skyferry_task_runs_total{" + b + ",outcome=\"Abort\"} 0",
           "skyferry_task_running{" + r + "} 1",
           "skyferry_task_last_success_timestamp_seconds{" + r + "} 0",
       }) {
    EXPECT_NE(page.body.find("\n" + line + "\n"), std::string::npos) << line << "\n" << page.body;
  }
  EXPECT_EQ(page.body.find("skyferry_task_last_run_bytes{" + r), std::string::npos)
      << "a task that never ran has no last run";

  // Prometheus's own check of the text format.
  const std::string file = box_.Path("/metrics.txt");
  Spit(file, page.body);
  ProgramResult check = Run_Program({"/bin/sh", "-c", "promtool check metrics < \"$0\"", file}, {});
  EXPECT_EQ(check.exit_status, 0) << "promtool (Debian's prometheus package): " << check.out
                                  << check.err;

  // A new token ends the old one.
  ASSERT_EQ(Run_Program({Program_Path("sfy-admin"), "metrics-token"}, box_.Env()).exit_status, 0);
  EXPECT_EQ(
      Http_Request(server.port(), "GET", "/metrics", "", {"Authorization: Bearer " + token}).status,
      401);
}

// A browser's request from a page of another origin gets nothing, also with
// the token; a program's request (no browser header) is served as before.
TEST_F(MetricsServerTest, ARequestFromAPageOfAnotherOriginIsRefused) {
  Add_Run_Task({{"task_name", "Docs"}});
  ProgramResult made = Run_Program({Program_Path("sfy-admin"), "metrics-token"}, box_.Env());
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::string bearer = "Authorization: Bearer " + made.out.substr(0, made.out.find('\n'));
  WebServer server(box_);
  ASSERT_TRUE(server.ok()) << server.output();
  for (const std::vector<std::string>& from_elsewhere :
       {std::vector<std::string>{"Origin: http://evil.example", "Sec-Fetch-Site: cross-site"},
        {"Sec-Fetch-Site: same-site"},
        {"Origin: http://evil.example"}}) {
    std::vector<std::string> headers = from_elsewhere;
    headers.push_back(bearer);
    HttpAnswer refused = Http_Request(server.port(), "GET", "/metrics", "", headers);
    EXPECT_EQ(refused.status, 403) << from_elsewhere.front() << "\n" << refused.body;
    EXPECT_EQ(refused.body.find("skyferry_"), std::string::npos) << from_elsewhere.front();
  }
  HttpAnswer page = Http_Request(server.port(), "GET", "/metrics", "", {bearer});
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("skyferry_task_running{"), std::string::npos) << page.body;
}

}  // namespace
