/*
 * Words alerts for their two channels and converts them to and from the JSON text of the outbox.
 * One event table supplies the word and the phrase that the JSON, the subject and the message
 * texts use. A webhook body and an outbox file share their members through Add_Alert_Members. A
 * mail is built in stages: subject, header lines, one block per listed alert, then conversion to
 * valid UTF-8, dot doubling and CRLF line ends. The functions work on their arguments and keep no
 * state between calls.
 */
#include "alerts/alert_message.h"

#include <openssl/evp.h>

#include <ctime>

#include "platform/json.h"
#include "platform/utf8.h"

namespace {

struct EventRow {
  AlertEvent event;
  const char* word;
  const char* phrase;
};

// The words are stored in outbox files as well as sent, so renaming one makes Alert_From_Text
// refuse files written with the old word. An event missing here is worded as "failed".
constexpr EventRow kEvents[] = {
    {AlertEvent::kFailed, "failed", "failed"},
    {AlertEvent::kTimeLimit, "time_limit", "was stopped by its time limit"},
    {AlertEvent::kRecovered, "recovered", "was recovered after its run died"},
    {AlertEvent::kNotStarted, "not_started", "could not start"},
    {AlertEvent::kOverdue, "overdue", "has not succeeded within its alert window"},
    {AlertEvent::kSucceeded, "succeeded", "succeeded"},
    {AlertEvent::kTest, "test", "is a test"},
};

// How many alerts a folded message names in its subject and lists in full.
constexpr size_t kSubjectNames = 3;
constexpr size_t kListedAlerts = 50;
// Counted in bytes, before the "..." is added and before any encoding, so a cut subject can reach
// 203 bytes.
constexpr size_t kSubjectMax = 200;

const char* State_Word(ChannelState state) {
  switch (state) {
    case ChannelState::kPending: return "pending";
    case ChannelState::kDone: return "done";
    case ChannelState::kNone: break;
  }
  return "none";
}

// Null and unknown words both give kNone, the state of a channel with nothing to deliver.
ChannelState State_From_Word(const char* word) {
  std::string text = word != nullptr ? word : "";
  if (text == "pending") return ChannelState::kPending;
  if (text == "done") return ChannelState::kDone;
  return ChannelState::kNone;
}

// The members every alert carries in a webhook body and in its file.
void Add_Alert_Members(json_object* obj, const Alert& alert) {
  Json_Add_String(obj, "event", Alert_Event_Word(alert.event));
  Json_Add_String(obj, "task_id", alert.task_id.c_str());
  Json_Add_String(obj, "task_name", Valid_Utf8(alert.task_name).c_str());
  Json_Add_String(obj, "cloud_server_type", alert.cloud_server_type.c_str());
  Json_Add_Int64(obj, "time", alert.time);
  Json_Add_String(obj, "message", Valid_Utf8(alert.message).c_str());
}

// A header value on one line: every CR, LF and other control character
// becomes a blank, so no value can add a header line.
std::string Header_Value(const std::string& text) {
  std::string out;
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
  // blanked, which would destroy UTF-8 names.
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
  return out;
}

bool Is_Plain_Ascii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string Base64(const std::string& data) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a NUL, which its result
  // does not count. For 5 bytes the buffer is 4 * 2 + 1 = 9 and is then cut to 8.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
  out.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return out;
}

// RFC 2047 encoded words of at most 45 bytes of text each, so that no
// encoded word passes 75 characters.  Pieces are cut at UTF-8 character starts.
std::string Encoded_Words(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // 45 bytes become 60 characters, and the 12 around them make 72.
    size_t end = std::min(text.size(), start + 45);
    // Steps back while the next piece would begin with a continuation byte: a two-byte character
    // at offsets 44 and 45 moves the cut from 45 to 44. Stopping at start + 1 keeps the outer loop
    // moving on text that is not valid UTF-8.
    while (end < text.size() && end > start + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    // A line break followed by a blank continues the header, and mail readers drop that gap
    // between two encoded words.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string Alert_Block(const Alert& alert) {
  std::string block = "Task: " + alert.task_name + "\n";
  block += "Service: " + alert.cloud_server_type + "\n";
  block += std::string("Event: ") + Alert_Event_Word(alert.event) + "\n";
  block += "Time: " + Utc_Time_Text(alert.time) + "\n";
  block += alert.message;
  // Messages may come without a final line break, and the next block or the closing line counts on
  // one.
  if (block.back() != '\n') block += "\n";
  return block;
}

// The text lines that every mail body must carry in CRLF form.
std::string With_Crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR that is already there is kept and not doubled: "a\r\nb\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

const char* Alert_Event_Word(AlertEvent event) {
  for (const EventRow& row : kEvents) {
    if (row.event == event) return row.word;
  }
  return "failed";
}

bool Alert_Event_From_Word(const std::string& word, AlertEvent* event) {
  for (const EventRow& row : kEvents) {
    if (word == row.word) {
      *event = row.event;
      return true;
    }
  }
  return false;
}

const char* Alert_Event_Phrase(AlertEvent event) {
  for (const EventRow& row : kEvents) {
    if (row.event == event) return row.phrase;
  }
  return "failed";
}

std::string Alert_To_Text(const Alert& alert) {
  ScopedJson obj(Json_New_Object());
  Json_Add_String(obj.get(), "id", alert.id.c_str());
  Add_Alert_Members(obj.get(), alert);
  Json_Add_String(obj.get(), "mail", State_Word(alert.mail));
  Json_Add_String(obj.get(), "webhook", State_Word(alert.webhook));
  return std::string(Json_To_String_Plain(obj.get())) + "\n";
}

bool Alert_From_Text(const std::string& text, Alert* alert) {
  ScopedJson obj(Json_Parse_Text(text.c_str()));
  if (!obj || json_object_get_type(obj.get()) != json_type_object) return false;
  // Filled apart from *alert, so a refusal halfway leaves the caller's alert as it was.
  Alert parsed;
  parsed.id = Json_Text(obj.get(), "id");
  parsed.task_id = Json_Text(obj.get(), "task_id");
  if (parsed.id.empty() || parsed.task_id.empty()) return false;
  if (!Alert_Event_From_Word(Json_Text(obj.get(), "event"), &parsed.event)) return false;
  if (Json_Get_Int64(obj.get(), "time", &parsed.time) != 0) return false;
  parsed.task_name = Json_Text(obj.get(), "task_name");
  parsed.cloud_server_type = Json_Text(obj.get(), "cloud_server_type");
  parsed.message = Json_Text(obj.get(), "message");
  parsed.mail = State_From_Word(Json_Text(obj.get(), "mail").c_str());
  parsed.webhook = State_From_Word(Json_Text(obj.get(), "webhook").c_str());
  *alert = parsed;
  return true;
}

std::string Webhook_Body(const std::vector<Alert>& alerts) {
  ScopedJson body(Json_New_Object());
  if (alerts.empty()) return "{}";
  Add_Alert_Members(body.get(), alerts.front());
  if (alerts.size() > 1) {
    std::string message = std::to_string(alerts.size()) + " alerts:\n";
    for (const Alert& alert : alerts) {
      message += Utc_Time_Text(alert.time) + " backup job \"" + alert.task_name + "\" " +
                 Alert_Event_Phrase(alert.event) + "\n";
    }
    // The folded text replaces the first alert's own message, which remains in its entry of the
    // list.
    Json_Remove(body.get(), "message");
    Json_Add_String(body.get(), "message", Valid_Utf8(message).c_str());
  }
  Json_Add_Int64(body.get(), "count", static_cast<int64_t>(alerts.size()));
  json_object* list = Json_New_Array();
  for (const Alert& alert : alerts) {
    json_object* item = Json_New_Object();
    Add_Alert_Members(item, alert);
    Json_Array_Append_Value(list, item);
  }
  Json_Add_Value(body.get(), "alerts", list);
  return Json_To_String_Plain(body.get());
}

std::string Webhook_Url_For(const std::string& url, const std::vector<Alert>& alerts) {
  // An empty list counts as no success, so "{exit}" becomes "1".
  bool all_success = !alerts.empty();
  for (const Alert& alert : alerts)
    all_success = all_success && alert.event == AlertEvent::kSucceeded;
  const std::string event = alerts.empty() ? "" : Alert_Event_Word(alerts.front().event);
  std::string out;
  // Scans the original URL once, so inserted text is not searched for placeholders. Anything else
  // in braces is copied as it stands.
  for (size_t i = 0; i < url.size();) {
    if (url.compare(i, 6, "{exit}") == 0) {
      out += all_success ? "0" : "1";
      i += 6;
    } else if (url.compare(i, 7, "{event}") == 0) {
      out += event;
      i += 7;
    } else {
      out += url[i++];
    }
  }
  return out;
}

std::string Mail_Subject(const std::vector<Alert>& alerts) {
  std::string subject;
  if (alerts.size() == 1 && alerts[0].task_id == kTestAlertTaskId) {
    subject = "skyFerry: test alert";
  } else if (alerts.size() == 1) {
    subject = "skyFerry: backup job \"" + alerts[0].task_name + "\" " +
              Alert_Event_Phrase(alerts[0].event);
  } else {
    subject = "skyFerry: " + std::to_string(alerts.size()) + " alerts:";
    for (size_t i = 0; i < alerts.size() && i < kSubjectNames; ++i) {
      subject += (i == 0 ? " \"" : ", \"") + alerts[i].task_name + "\" " +
                 Alert_Event_Word(alerts[i].event);
    }
    if (alerts.size() > kSubjectNames) subject += ", ...";
  }
  subject = Header_Value(Valid_Utf8(subject));
  if (subject.size() > kSubjectMax) {
    // Moves back to the start of a character: if a two-byte one covers bytes 199 and 200, the cut
    // goes to 199 and the character is dropped whole.
    size_t cut = kSubjectMax;
    while (cut > 0 && (static_cast<unsigned char>(subject[cut]) & 0xC0) == 0x80) --cut;
    subject = subject.substr(0, cut) + "...";
  }
  return subject;
}

std::string Mail_Text(const std::vector<Alert>& alerts, const std::string& from,
                      const std::vector<std::string>& to, int64_t now,
                      const std::string& message_id_host) {
  char date[64] = "";
  const time_t seconds = static_cast<time_t>(now);
  struct tm parts = {};
  if (gmtime_r(&seconds, &parts) != nullptr) {
    strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &parts);
  }
  std::string to_line;
  for (const std::string& address : to) to_line += (to_line.empty() ? "" : ", ") + address;
  const std::string subject = Mail_Subject(alerts);
  const std::string first_id = alerts.empty() ? "none" : alerts.front().id;

  std::string text;
  text += std::string("Date: ") + date + "\r\n";
  text += "From: " + Header_Value(from) + "\r\n";
  text += "To: " + Header_Value(to_line) + "\r\n";
  text += "Subject: " + (Is_Plain_Ascii(subject) ? subject : Encoded_Words(subject)) + "\r\n";
  // Built from the first alert's id, so sending the same alerts again with the same host part
  // gives the same Message-ID.
  text += "Message-ID: <" + Header_Value(first_id) + "@" + Header_Value(message_id_host) + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=utf-8\r\n";
  text += "Content-Transfer-Encoding: 8bit\r\n";
  text += "\r\n";
  std::string body;
  if (alerts.size() > 1) body += std::to_string(alerts.size()) + " alerts came together:\n\n";
  for (size_t i = 0; i < alerts.size() && i < kListedAlerts; ++i) {
    if (i > 0) body += "\n";
    body += Alert_Block(alerts[i]);
  }
  if (alerts.size() > kListedAlerts) {
    body += "\n... and " + std::to_string(alerts.size() - kListedAlerts) + " more.\n";
  }
  // A line of a single "." would end the message early on some servers.
  std::string safe;
  size_t start = 0;
  // The headers promise UTF-8, while names and quoted log lines may hold other bytes.
  const std::string valid = Valid_Utf8(body);
  while (start < valid.size()) {
    size_t end = valid.find('\n', start);
    if (end == std::string::npos) end = valid.size();
    std::string line = valid.substr(start, end - start);
    if (!line.empty() && line[0] == '.') line = "." + line;
    safe += line + "\n";
    start = end + 1;
  }
  // Runs last, because the loop above ends its lines with a bare LF.
  text += With_Crlf(safe);
  return text;
}

std::vector<std::string> Split_Addresses(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // After a trailing comma start equals the size once more, which gives an empty piece that is
  // dropped, and then passes the size.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = list.substr(start, end - start);
    const size_t first = piece.find_first_not_of(" \t");
    const size_t last = piece.find_last_not_of(" \t");
    if (first != std::string::npos) out.push_back(piece.substr(first, last - first + 1));
    start = end + 1;
  }
  return out;
}

std::string Utc_Time_Text(int64_t time) {
  const time_t seconds = static_cast<time_t>(time);
  struct tm parts = {};
  char text[64] = "";
  // A time whose year does not fit struct tm is printed as its bare number.
  if (gmtime_r(&seconds, &parts) == nullptr) return std::to_string(time);
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

std::string Last_Lines(const std::string& text, size_t max_lines, size_t max_bytes) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  // The window is the last max_bytes bytes before the trailing line breaks. With
  // "aaaaaaaaaa\nbb\ncc\n" and 8 bytes, end is 16 and begin is 8; the window holds "aa", "bb" and
  // "cc", and the cut piece "aa" is dropped below.
  const size_t begin = end > max_bytes ? end - max_bytes : 0;
  std::vector<std::string> lines;
  size_t start = begin;
  while (start < end) {
    size_t stop = text.find('\n', start);
    // A line break found past end belongs to the trimmed tail, so the last line stops at end. In
    // "err\r\n" the LF is at 4 and end is 3.
    if (stop == std::string::npos || stop > end) stop = end;
    lines.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  // A window that starts inside a line drops that piece when a whole line follows.
  if (begin > 0 && text[begin - 1] != '\n' && lines.size() > 1) lines.erase(lines.begin());
  const size_t first = lines.size() > max_lines ? lines.size() - max_lines : 0;
  std::string tail;
  for (size_t i = first; i < lines.size(); ++i) tail += (i == first ? "" : "\n") + lines[i];
  // The byte cut can fall inside a character when one long line fills the window, so the result is
  // made valid here.
  return Valid_Utf8(tail);
}
