#include "platform/session.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/crypto_library.h"
#include "platform/file_utils.h"
#include "platform/hex_text.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "platform/text_lines.h"
#include "platform/timing.h"

namespace {

constexpr size_t kTokenBytes = 16;

bool Is_Token(const std::string& token) {
  if (token.size() != 2 * kTokenBytes) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Sessions_Dir() { return Rooted(kEtcDir) + "/sessions"; }

// Renewals and removals of session files take this lock, so that a renewal
// never brings back a session that a logout has just removed.
std::string Sessions_Lock() { return Sessions_Dir() + "/.lock"; }

// Sessions are stored under the SHA-256 of their token, so the files do not
// reveal any usable token.
std::string Session_File(const std::string& token) {
  const std::array<uint8_t, kSha256Size> digest = Sha256(token);
  return Sessions_Dir() + "/" + Hex_Text(digest.data(), digest.size());
}

// The content of a session file: the user, the expiry and, for a renewed
// session, the renewal time and the latest possible expiry, one a line.
struct SessionRecord {
  std::string user;
  int64_t expiry = 0;
  int64_t idle = 0;  // 0: never renewed
  int64_t limit = 0;
};

std::string Format_Record(const SessionRecord& record) {
  std::string text = record.user + "\n" + std::to_string(record.expiry) + "\n";
  if (record.idle > 0)
    text += std::to_string(record.idle) + "\n" + std::to_string(record.limit) + "\n";
  return text;
}

bool Parse_Record(const std::string& content, SessionRecord* record) {
  const std::vector<std::string> lines = Text_Lines(content);
  if ((lines.size() != 2 && lines.size() != 4) || lines[0].empty()) return false;
  record->user = lines[0];
  if (Parse_Int64(lines[1].c_str(), &record->expiry) != 0) return false;
  if (lines.size() == 4) {
    if (Parse_Int64(lines[2].c_str(), &record->idle) != 0 ||
        Parse_Int64(lines[3].c_str(), &record->limit) != 0 || record->idle <= 0) {
      return false;
    }
  }
  return true;
}

int New_Session(const SessionRecord& record, std::string* token) {
  if (token == nullptr || record.user.empty() || record.user.size() > 127 || record.expiry <= 0)
    return -1;
  for (char c : record.user) {
    if (c == '\n' || c == '\r' || c == '\0') return -1;
  }
  unsigned char random[kTokenBytes];
  if (!Start_Crypto_Library() || RAND_bytes(random, sizeof random) != 1) return -1;
  std::string new_token = Hex_Text(random, sizeof random);
  if (Make_Dirs(Rooted(kSkyFerryDir), 0755) != 0 || Make_Dirs(Sessions_Dir(), 0700) != 0) return -1;
  if (Write_File_Atomic(Session_File(new_token), Format_Record(record), 0600) != 0) return -1;
  *token = new_token;
  return 0;
}

int Read_Record(const std::string& token, SessionRecord* record) {
  if (!Is_Token(token)) return -1;
  std::string content;
  if (Read_Whole_File(Session_File(token), &content) != 0) return -1;
  if (!Parse_Record(content, record)) return -1;
  if (Clock_Seconds() >= record->expiry) return kSessionExpired;
  return 0;
}

}  // namespace

int Create_Session(const std::string& user, long seconds, std::string* token) {
  if (seconds <= 0) return -1;
  // A duration that would carry the expiry past the largest time is refused:
  // the session would otherwise be written as already expired.
  const int64_t now = Clock_Seconds();
  if (seconds > INT64_MAX - now) return kSessionTooLong;
  SessionRecord record;
  record.user = user;
  record.expiry = now + seconds;
  return New_Session(record, token);
}

int Create_Renewed_Session(const std::string& user, long idle_seconds, long max_seconds,
                           std::string* token) {
  if (idle_seconds <= 0 || max_seconds < idle_seconds) return -1;
  const int64_t now = Clock_Seconds();
  if (max_seconds > INT64_MAX - now) return kSessionTooLong;
  SessionRecord record;
  record.user = user;
  record.expiry = now + idle_seconds;
  record.idle = idle_seconds;
  record.limit = now + max_seconds;
  return New_Session(record, token);
}

int Revoke_Session(const std::string& token) {
  if (!Is_Token(token)) return -1;
  if (Make_Dirs(Sessions_Dir(), 0700) != 0) return -1;
  ScopedLock lock(Sessions_Lock().c_str());
  if (!lock.ok()) return -1;
  return unlink(Session_File(token).c_str()) == 0 ? 0 : -1;
}

int Check_Session(const std::string& token, std::string* user) {
  SessionRecord record;
  int rc = Read_Record(token, &record);
  if (rc == 0 && user != nullptr) *user = record.user;
  return rc;
}

int Use_Session(const std::string& token, std::string* user, int64_t* expiry) {
  SessionRecord record;
  int rc = Read_Record(token, &record);
  if (rc != 0) return rc;
  const int64_t now = Clock_Seconds();
  int64_t renewed = now + record.idle;
  if (renewed > record.limit) renewed = record.limit;
  // Renewing at most once a minute (or a quarter of the renewal time)
  // keeps most reads from becoming writes.
  const int64_t step = std::min<int64_t>(60, record.idle / 4);
  if (record.idle > 0 && renewed > record.expiry + step) {
    ScopedLock lock(Sessions_Lock().c_str());
    SessionRecord current;
    // Only a session that still exists (not ended meanwhile) is renewed.
    if (lock.ok() && Read_Record(token, &current) == 0) {
      current.expiry = renewed;
      if (Write_File_Atomic(Session_File(token), Format_Record(current), 0600) == 0)
        record = current;
    }
  }
  if (user != nullptr) *user = record.user;
  if (expiry != nullptr) *expiry = record.expiry;
  return 0;
}
