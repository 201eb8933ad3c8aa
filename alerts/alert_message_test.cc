/*
 * Checks the wording functions on fixed alerts, with no outbox, network or settings involved.
 * Make_Alert supplies alerts whose texts derive from a short name, and the tests compare the
 * results with literals or parse them back. JSON output is read through the parser, so member
 * order and spacing do not matter. Mail output is split at the first empty line, so a header check
 * cannot match text of the body.
 */
#include "alerts/alert_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.h"

namespace {

// The two channel states differ, so a round trip that swapped or dropped one would show. The
// message has no final line break, which Alert_Block has to supply.
Alert Make_Alert(AlertEvent event, const std::string& name, int64_t time = 1800000000) {
  Alert alert;
  alert.id = std::to_string(time) + "-" + name;
  alert.event = event;
  alert.task_id = "id-" + name;
  alert.task_name = name;
  alert.cloud_server_type = "JDcloud";
  alert.time = time;
  alert.message = "Backup job " + name + " " + Alert_Event_Phrase(event) + ".";
  alert.mail = ChannelState::kPending;
  alert.webhook = ChannelState::kDone;
  return alert;
}

// Keeps the CRLF of the last header line, so a search may expect "\r\n" after each header. The
// body then begins two characters further on, past the empty line.
std::string Header_Block(const std::string& mail) {
  return mail.substr(0, mail.find("\r\n\r\n") + 2);
}

TEST(AlertText, RoundTripsThroughItsFileFormAndRefusesWhatIsNoAlert) {
  // The quotes and the line break in the name need JSON escaping, so losing either would show
  // after parsing.
  const Alert alert = Make_Alert(AlertEvent::kTimeLimit, "Nightly \"photos\"\nline");
  Alert back;
  ASSERT_TRUE(Alert_From_Text(Alert_To_Text(alert), &back));
  EXPECT_EQ(back.id, alert.id);
  EXPECT_EQ(back.event, AlertEvent::kTimeLimit);
  EXPECT_EQ(back.task_name, alert.task_name);
  EXPECT_EQ(back.time, alert.time);
  EXPECT_EQ(back.message, alert.message);
  EXPECT_EQ(back.mail, ChannelState::kPending);
  EXPECT_EQ(back.webhook, ChannelState::kDone);

  struct Case {
    const char* name;
    const char* text;
  };
  // Apart from the first two, each text spoils one member and is otherwise complete, so a wrong
  // acceptance points to the check of that member.
  const Case refused[] = {
      {"not json", "{\"id\":"},
      {"not an object", "[1,2]"},
      {"no id", R"({"event":"failed","task_id":"t","time":1})"},
      {"unknown event", R"({"id":"a","event":"exploded","task_id":"t","time":1})"},
      {"no task id", R"({"id":"a","event":"failed","time":1})"},
      {"time not a number", R"({"id":"a","event":"failed","task_id":"t","time":"soon"})"},
  };
  for (const Case& c : refused) {
    // Starts as a filled alert, so a parse that writes before it refuses would change the id.
    Alert untouched = alert;
    EXPECT_FALSE(Alert_From_Text(c.text, &untouched)) << c.name;
    EXPECT_EQ(untouched.id, alert.id) << c.name;
  }
}

TEST(AlertText, EveryEventHasItsContractWord) {
  // Spelled out here instead of taken from the table, so a changed word fails the test: receivers
  // and stored files depend on it.
  const std::pair<AlertEvent, const char*> words[] = {
      {AlertEvent::kFailed, "failed"},       {AlertEvent::kTimeLimit, "time_limit"},
      {AlertEvent::kRecovered, "recovered"}, {AlertEvent::kNotStarted, "not_started"},
      {AlertEvent::kOverdue, "overdue"},     {AlertEvent::kSucceeded, "succeeded"},
      {AlertEvent::kTest, "test"},
  };
  for (const auto& [event, word] : words) {
    EXPECT_STREQ(Alert_Event_Word(event), word);
    AlertEvent back = AlertEvent::kFailed;
    EXPECT_TRUE(Alert_Event_From_Word(word, &back));
    EXPECT_EQ(back, event) << word;
  }
}

TEST(WebhookBody, CarriesTheContractMembersAndFoldsSeveralAlerts) {
  ScopedJson one(Json_Parse_Text(Webhook_Body({Make_Alert(AlertEvent::kFailed, "A")}).c_str()));
  ASSERT_TRUE(one);
  const char* text = nullptr;
  ASSERT_EQ(Json_Get_String(one.get(), "event", &text), 0);
  EXPECT_STREQ(text, "failed");
  ASSERT_EQ(Json_Get_String(one.get(), "task_id", &text), 0);
  EXPECT_STREQ(text, "id-A");
  ASSERT_EQ(Json_Get_String(one.get(), "task_name", &text), 0);
  EXPECT_STREQ(text, "A");
  ASSERT_EQ(Json_Get_String(one.get(), "cloud_server_type", &text), 0);
  EXPECT_STREQ(text, "JDcloud");
  ASSERT_EQ(Json_Get_String(one.get(), "message", &text), 0);
  EXPECT_STREQ(text, "Backup job A failed.");
  int64_t time = 0;
  ASSERT_EQ(Json_Get_Int64(one.get(), "time", &time), 0);
  EXPECT_EQ(time, 1800000000);

  std::vector<Alert> burst;
  for (int i = 0; i < 3; ++i)
    burst.push_back(Make_Alert(AlertEvent::kFailed, "T" + std::to_string(i), 1800000000 + i));
  ScopedJson folded(Json_Parse_Text(Webhook_Body(burst).c_str()));
  ASSERT_TRUE(folded);
  int count = 0;
  ASSERT_EQ(Json_Get_Int(folded.get(), "count", &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Json_Array_Size(Json_Get_Member(folded.get(), "alerts")), 3u);
  ASSERT_EQ(Json_Get_String(folded.get(), "message", &text), 0);
  for (const char* name : {"\"T0\"", "\"T1\"", "\"T2\""})
    EXPECT_NE(std::string(text).find(name), std::string::npos) << text;
}

TEST(WebhookUrl, FillsTheExitStatusAndTheEvent) {
  struct Case {
    const char* name;
    std::vector<AlertEvent> events;
    const char* url;
    const char* expected;
  };
  // The mixed case puts the success first, so looking at the first alert alone would give 0 and
  // fail. The last case has an unfinished brace, which must be copied unchanged.
  const Case cases[] = {
      {"success pings exit 0",
       {AlertEvent::kSucceeded},
       "https://hc.example/p/u/{exit}",
       "https://hc.example/p/u/0"},
      {"a failure exits 1",
       {AlertEvent::kFailed},
       "https://hc.example/p/u/{exit}",
       "https://hc.example/p/u/1"},
      {"one failure in a fold exits 1",
       {AlertEvent::kSucceeded, AlertEvent::kOverdue},
       "https://hc.example/{exit}",
       "https://hc.example/1"},
      {"a test alert is no success",
       {AlertEvent::kTest},
       "https://hc.example/p/u/{exit}?e={event}",
       "https://hc.example/p/u/1?e=test"},
      {"event word",
       {AlertEvent::kTimeLimit},
       "https://n.example/t?e={event}",
       "https://n.example/t?e=time_limit"},
      {"no placeholder", {AlertEvent::kFailed}, "https://n.example/{ex", "https://n.example/{ex"},
  };
  for (const Case& c : cases) {
    std::vector<Alert> alerts;
    for (AlertEvent event : c.events) alerts.push_back(Make_Alert(event, "A"));
    EXPECT_EQ(Webhook_Url_For(c.url, alerts), c.expected) << c.name;
  }
}

TEST(MailText, SubjectNamesTaskAndEventAndNoValueAddsAHeaderLine) {
  EXPECT_EQ(Mail_Subject({Make_Alert(AlertEvent::kFailed, "Photos")}),
            "skyFerry: backup job \"Photos\" failed");
  EXPECT_EQ(Mail_Subject({Make_Alert(AlertEvent::kOverdue, "Photos")}),
            "skyFerry: backup job \"Photos\" has not succeeded within its alert window");

  std::vector<Alert> burst;
  for (int i = 0; i < 20; ++i)
    burst.push_back(Make_Alert(AlertEvent::kFailed, "T" + std::to_string(i)));
  const std::string folded = Mail_Subject(burst);
  // rfind from position 0 tests for a prefix; what follows the third name is left open.
  EXPECT_EQ(folded.rfind("skyFerry: 20 alerts: \"T0\" failed, \"T1\" failed, \"T2\" failed", 0), 0u)
      << folded;

  // A task name cannot smuggle a header in, through the subject or the body.
  const Alert sneaky = Make_Alert(AlertEvent::kFailed, "x\r\nBcc: victim@example.org");
  // The sender address carries a line break too, so From and Subject are both tried. CR and LF
  // each turn into one blank, which gives the two blanks after the x expected below.
  const std::string mail = Mail_Text({sneaky}, "nas@example.org\r\nBcc: other@example.org",
                                     {"owner@example.org"}, 1800000000, "nas");
  const std::string headers = Header_Block(mail);
  EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
  EXPECT_NE(headers.find("\r\nTo: owner@example.org\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Subject: skyFerry: backup job \"x  Bcc: victim@example.org\" failed\r\n"),
            std::string::npos)
      << headers;
}

TEST(MailText, EncodesAWideSubjectAndGuardsDotLines) {
  // The name holds bytes from 0x80 up, which sends the subject through Encoded_Words.
  Alert alert = Make_Alert(AlertEvent::kFailed, "Fotos Größe");
  alert.message = "first\n.\n.hidden\nlast";
  const std::string mail =
      Mail_Text({alert}, "nas@example.org", {"a@example.org", "b@example.org"}, 1800000000, "nas");
  const std::string headers = Header_Block(mail);
  EXPECT_NE(headers.find("Subject: =?UTF-8?B?"), std::string::npos) << headers;
  EXPECT_NE(headers.find("To: a@example.org, b@example.org\r\n"), std::string::npos);
  // 1800000000 seconds is 20833 days and 8 hours after the start of 1970.
  EXPECT_NE(headers.find("Date: Fri, 15 Jan 2027 08:00:00 +0000\r\n"), std::string::npos)
      << headers;
  const std::string body = mail.substr(headers.size() + 2);
  EXPECT_NE(body.find("\r\nfirst\r\n..\r\n..hidden\r\nlast\r\n"), std::string::npos) << body;
  // An empty line in CRLF form is "\r\n\r\n", so two LFs side by side mean that a CR is missing.
  EXPECT_EQ(body.find("\n\n"), std::string::npos) << "every line ends in CRLF";
}

TEST(MailText, SplitsRecipientLists) {
  struct Case {
    const char* list;
    std::vector<std::string> expected;
  };
  // Blanks around an address go, and a piece of blanks alone counts as empty: the third list has
  // four pieces and keeps two.
  const Case cases[] = {
      {"a@x.org", {"a@x.org"}},
      {" a@x.org , b@y.org,c@z.org ", {"a@x.org", "b@y.org", "c@z.org"}},
      {"a@x.org,,  ,b@y.org", {"a@x.org", "b@y.org"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split_Addresses(c.list), c.expected) << c.list;
}

TEST(LastLines, KeepsTheEndOfALog) {
  struct Case {
    const char* name;
    std::string text;
    size_t lines;
    size_t bytes;
    std::string expected;
  };
  // Both bounds apply at once. Five lines with a limit of 2 start at index 3 and leave 4 and 5.
  // The 50 x have no line start inside the last 8 bytes, so the cut piece stays, as nothing whole
  // follows it.
  const Case cases[] = {
      {"short log whole", "one\ntwo\n", 10, 100, "one\ntwo"},
      {"last lines only", "1\n2\n3\n4\n5\n", 2, 100, "4\n5"},
      {"byte bound drops a cut line", "aaaaaaaaaa\nbb\ncc\n", 10, 8, "bb\ncc"},
      {"one long line is cut", std::string(50, 'x'), 10, 8, std::string(8, 'x')},
      {"empty", "", 10, 100, ""},
      {"blank lines at the end", "err\n\n\n", 10, 100, "err"},
  };
  for (const Case& c : cases) EXPECT_EQ(Last_Lines(c.text, c.lines, c.bytes), c.expected) << c.name;
}

}  // namespace
