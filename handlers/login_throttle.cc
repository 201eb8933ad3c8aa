#include "handlers/login_throttle.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "platform/file_utils.h"
#include "platform/hex_text.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/text_lines.h"

namespace {

// The file keeps at most this many entries (the most recent failures).
constexpr size_t kMaxEntries = 10000;

std::string Failures_Path() { return Rooted(kEtcDir) + "/login_failures"; }

// Keys are stored as SHA-256, so the file holds no name someone typed.
std::string Hashed(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  return Hex_Text(digest, size);
}

// Lines "HASH FAILURES LAST_FAILURE"; malformed lines are dropped.
std::map<std::string, FailureCount> Read_Counts() {
  std::map<std::string, FailureCount> counts;
  std::string text;
  if (Read_Whole_File(Failures_Path(), &text) != 0) return counts;
  for (const std::string& line : Text_Lines(text)) {
    const size_t a = line.find(' ');
    // Without a first space, b takes over npos, and the one test below covers both cases.
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) continue;
    FailureCount count;
    int64_t failures = 0;
    if (Parse_Int64(line.substr(a + 1, b - a - 1).c_str(), &failures) != 0 ||
        Parse_Int64(line.substr(b + 1).c_str(), &count.last_failure) != 0 || failures <= 0) {
      continue;
    }
    // Capped before narrowing, so the value fits an int and adding one more failure cannot
    // overflow.
    count.failures = static_cast<int>(std::min<int64_t>(failures, 1000000));
    counts[line.substr(0, a)] = count;
  }
  return counts;
}

int Write_Counts(const std::map<std::string, FailureCount>& counts, int64_t now) {
  std::vector<std::pair<std::string, FailureCount>> kept;
  for (const auto& [key, count] : counts) {
    // Age is measured by the clock time of the write, not by the `now` a caller gave for the
    // attempt.
    if (now - count.last_failure <= kFailureWindowSeconds) kept.emplace_back(key, count);
  }
  if (kept.size() > kMaxEntries) {
    // Newest first, so that the cut below drops the oldest failures.
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) {
      return x.second.last_failure > y.second.last_failure;
    });
    kept.resize(kMaxEntries);
  }
  std::string text;
  for (const auto& [key, count] : kept) {
    text += key + " " + std::to_string(count.failures) + " " + std::to_string(count.last_failure) +
            "\n";
  }
  return Write_File_Atomic(Failures_Path(), text, 0600);
}

// Runs one change of the stored counts under the lock; a change that gives
// false leaves the file as it is (result 1).
template <typename Change>
int Change_Counts(Change change) {
  // The lock file lies in the same folder, which must exist before the lock can be taken.
  if (Ensure_Parent_Dir(Failures_Path()) != 0) return -1;
  ScopedLock lock((Failures_Path() + ".lock").c_str());
  if (!lock.ok()) return -1;
  std::map<std::string, FailureCount> counts = Read_Counts();
  if (!change(counts)) return 1;
  return Write_Counts(counts, static_cast<int64_t>(time(nullptr)));
}

}  // namespace

int64_t Login_Wait_Seconds(int failures) {
  if (failures < kFreeFailures) return 0;
  if (failures >= kLockoutFailures) return kFailureWindowSeconds;
  // The two tests above keep the shift between 0 and 6: 3 failures give 5 << 0 = 5 seconds, 9 give
  // 5 << 6 = 320.
  return kFirstWaitSeconds << (failures - kFreeFailures);
}

bool Login_Attempt_Allowed(const FailureCount& count, int64_t now) {
  if (count.failures <= 0 || now - count.last_failure >= kFailureWindowSeconds) return true;
  return now >= count.last_failure + Login_Wait_Seconds(count.failures);
}

FailureCount After_Failure(const FailureCount& count, int64_t now) {
  FailureCount next;
  // Uses the same limit as Login_Attempt_Allowed: at exactly 900 seconds the old count has lapsed
  // and this failure is the first.
  next.failures = (count.failures <= 0 || now - count.last_failure >= kFailureWindowSeconds)
                      ? 1
                      : count.failures + 1;
  next.last_failure = now;
  return next;
}

FailureCount Load_Failure_Count(const std::string& key) {
  std::map<std::string, FailureCount> counts = Read_Counts();
  auto it = counts.find(Hashed(key));
  return it == counts.end() ? FailureCount{} : it->second;
}

bool Begin_Login_Attempt(const std::string& user_key, const std::string& address_key, int64_t now) {
  return Change_Counts([&](std::map<std::string, FailureCount>& counts) {
           // Both keys are checked before either is counted, so a refusal through one leaves the
           // other unchanged too.
           for (const std::string& key : {user_key, address_key}) {
             auto it = counts.find(Hashed(key));
             if (it != counts.end() && !Login_Attempt_Allowed(it->second, now)) return false;
           }
           for (const std::string& key : {user_key, address_key}) {
             // A new key starts as a zero count, which After_Failure turns into 1.
             FailureCount& count = counts[Hashed(key)];
             count = After_Failure(count, now);
           }
           // Only 0 counts as allowed; a refusal (1) and a file error (negative) both end as
           // false.
           return true;
         }) == 0;
}

int Clear_Login_Failures(const std::string& user_key, const std::string& address_key) {
  return Change_Counts([&](std::map<std::string, FailureCount>& counts) {
    counts.erase(Hashed(user_key));
    counts.erase(Hashed(address_key));
    return true;
  });
}
