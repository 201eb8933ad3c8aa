/*
 * Keeps undelivered alerts as one file each and the senders' numbers in a shared state file. An
 * alert enters through Put_Alert_In_Outbox, is picked up by Read_Outbox, and is rewritten or
 * removed by Update_Alert_In_Outbox as its channels settle. The alert's id ties these together,
 * since it is also the file name. State changes are read, altered and stored under a lock of their
 * own, separate from the send lock.
 */
#include "alerts/outbox.h"

#include <dirent.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/conf_section.h"
#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"

namespace {

constexpr const char kAlertsFolder[] = "/SFY_alerts";
constexpr const char kSuffix[] = ".alert";

std::string State_Path() { return Alerts_Dir() + "/state.conf"; }
std::string State_Lock_Path() { return Alerts_Dir() + "/lock_state"; }

int Make_Outbox() { return Make_Dirs(Alert_Outbox_Dir(), 0700); }

std::string Alert_File(const std::string& id) { return Alert_Outbox_Dir() + "/" + id + kSuffix; }

// Returns two digits per byte, so 8 bytes give 16 characters and 0xa7 becomes "a7". If the random
// source fails, the process id stands in.
std::string Random_Hex(size_t bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return std::to_string(getpid());
  std::string out;
  for (unsigned char b : raw) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool Ends_With(const std::string& text, const std::string& tail) {
  // The size check comes first, because the subtraction after it would wrap around for a text
  // shorter than the tail.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string Alerts_Dir() { return Rooted(std::string(kDatabaseDir) + kAlertsFolder); }
std::string Alert_Outbox_Dir() { return Alerts_Dir() + "/outbox"; }
std::string Alert_Send_Lock_Path() { return Alerts_Dir() + "/lock_send"; }

int Put_Alert_In_Outbox(Alert* alert) {
  int rc = Make_Outbox();
  if (rc != 0) return rc;
  // The id must be set before the path and the text are built, since both contain it. It has the
  // form of the alert's time, a dash and 16 hex digits.
  alert->id = std::to_string(alert->time) + "-" + Random_Hex(8);
  return Write_File_Atomic(Alert_File(alert->id), Alert_To_Text(*alert), 0600);
}

std::vector<Alert> Read_Outbox() {
  std::vector<Alert> alerts;
  DIR* dir = opendir(Alert_Outbox_Dir().c_str());
  // A folder that cannot be opened, such as one not made yet, counts as an empty outbox.
  if (dir == nullptr) return alerts;
  std::vector<std::string> names;
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || !Ends_With(name, kSuffix)) continue;
    names.push_back(name);
  }
  // Names are collected and the folder closed before any file is removed, so the listing is not
  // changed while it is being read.
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = Alert_Outbox_Dir() + "/" + name;
    std::string text;
    // A file that cannot be read is left in place, unlike one whose content is wrong.
    if (Read_Whole_File(path, &text) != 0) continue;
    Alert alert;
    // The id inside must lead back to this very file. Otherwise a later update would write or
    // remove a different path and this file would stay for good.
    if (!Alert_From_Text(text, &alert) || Alert_File(alert.id) != path) {
      unlink(path.c_str());
      continue;
    }
    alerts.push_back(alert);
  }
  std::sort(alerts.begin(), alerts.end(), [](const Alert& a, const Alert& b) {
    return a.time != b.time ? a.time < b.time : a.id < b.id;
  });
  return alerts;
}

int Update_Alert_In_Outbox(const Alert& alert) {
  const std::string path = Alert_File(alert.id);
  if (alert.mail != ChannelState::kPending && alert.webhook != ChannelState::kPending) {
    // A file that is already gone counts as removed, so repeating the call does no harm.
    return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : -errno;
  }
  return Write_File_Atomic(path, Alert_To_Text(alert), 0600);
}

// A missing file, section or key and a value that is not a number all read as 0. That matches
// Write_Alert_State, which drops zeros instead of storing them.
int64_t Read_Alert_State(const char* section, const std::string& key) {
  ConfSection found;
  if (Load_Conf_Section(State_Path().c_str(), section, &found) != 0) return 0;
  const char* value = found.Find(key);
  int64_t number = 0;
  if (value == nullptr || Parse_Int64(value, &number) != 0) return 0;
  return number;
}

int Write_Alert_State(const char* section,
                      const std::vector<std::pair<std::string, int64_t>>& pairs) {
  // The folder comes first, because the lock file lives in it.
  if (Make_Dirs(Alerts_Dir(), 0700) != 0) return -1;
  // Held from the load to the store; otherwise two writers could start from the same content and
  // the later one would undo the other's change.
  ScopedLock lock(State_Lock_Path().c_str());
  if (!lock.ok()) return -1;
  std::vector<ConfSection> sections;
  const int rc = Load_Conf_File(State_Path().c_str(), &sections);
  if (rc != 0 && rc != -2) return -1;
  ConfSection* target = nullptr;
  for (ConfSection& candidate : sections) {
    if (candidate.name == section) target = &candidate;
  }
  if (target == nullptr) {
    // The pointer is taken after the section is added, since growing the vector can move its
    // elements.
    sections.emplace_back();
    New_Conf_Section(&sections.back(), section);
    target = &sections.back();
  }
  for (const std::pair<std::string, int64_t>& pair : pairs) {
    const std::string& key = pair.first;
    auto& list = target->pairs;
    // Old entries go first, so a key ends up at most once. Setting failures to 0 stops here, and
    // the key is simply absent afterwards.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&key](const ConfPair& p) { return p.key == key; }),
               list.end());
    if (pair.second != 0 &&
        Put_Conf_Pair(&list, key.c_str(), std::to_string(pair.second).c_str()) != 0)
      return -1;
  }
  return Store_Conf_File(State_Path().c_str(), sections);
}

ChannelPacing Read_Channel_Pacing(const char* channel) {
  ChannelPacing pacing;
  pacing.failures = Read_Alert_State(channel, "failures");
  pacing.next_try = Read_Alert_State(channel, "next_try");
  pacing.last_sent = Read_Alert_State(channel, "last_sent");
  return pacing;
}

int Write_Channel_Pacing(const char* channel, const ChannelPacing& pacing) {
  // The three numbers go in one call, so they change together in a single rewrite of the file.
  return Write_Alert_State(channel, {{"failures", pacing.failures},
                                     {"next_try", pacing.next_try},
                                     {"last_sent", pacing.last_sent}});
}
