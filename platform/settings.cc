/*
 * Keeps pairs of text in named sections of one configuration file under the root prefix. Readers
 * load a section without the lock. Writers make the directory, take the lock, load the section,
 * change one pair and store the section, in that order, so that two writers cannot undo each
 * other's change. The sealing key follows both paths: a plain read first, then a second look and
 * the creation under the lock.
 */
#include "platform/settings.h"

#include <openssl/rand.h>

#include <vector>

#include "platform/conf_section.h"
#include "platform/crypto_library.h"
#include "platform/lock_file.h"
#include "platform/paths.h"

namespace {

constexpr const char kSettingsSection[] = "settings";
constexpr const char kSettingsFile[] = "/usr/local/Modbay/skyFerry/etc/settings.conf";
constexpr const char kSettingsLock[] = "/usr/local/Modbay/skyFerry/etc/lock_settings";
constexpr const char kSealingKeyName[] = "credential_sealing_key";

// Turns the load results -2 and -3 into an empty section and success, so that a first write has
// something to start from. Other failures are passed on, which stops a writer before it stores
// over a file it could not read.
int Read_Section(const char* name, ConfSection* section) {
  int rc = Load_Conf_Section(Settings_Path().c_str(), name, section);
  if (rc == -2 || rc == -3) {
    New_Conf_Section(section, name);
    return 0;
  }
  return rc;
}

int Read_Settings(ConfSection* section) { return Read_Section(kSettingsSection, section); }

int Random_Key(std::string* key) {
  // Printable characters without blanks, quotes or backslashes, so the key
  // reads back from the settings file exactly.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_.:@%";
  // The terminating NUL is not part of the alphabet, hence the - 1, which leaves 69 characters.
  const size_t alphabet_size = sizeof kAlphabet - 1;
  std::string out;
  // 256 % 69 is 49, so bytes from 207 up are drawn again, and each character stands for exactly
  // three of the 207 values kept. Byte 70, for example, gives index 1, 'B'.
  while (out.size() < 16) {
    unsigned char byte = 0;
    if (!Start_Crypto_Library() || RAND_bytes(&byte, 1) != 1) return -1;
    // Rejection sampling keeps the characters uniform.
    if (byte >= 256 - (256 % alphabet_size)) continue;
    out.push_back(kAlphabet[byte % alphabet_size]);
  }
  *key = out;
  return 0;
}

}  // namespace

std::string Settings_Path() { return Rooted(kSettingsFile); }

int Get_Setting(const char* key, std::string* value) {
  ConfSection section;
  if (Load_Conf_Section(Settings_Path().c_str(), kSettingsSection, &section) != 0) return -1;
  const char* found = section.Find(key);
  if (found == nullptr) return -1;
  *value = found;
  return 0;
}

// A file that cannot be read gives the fallback too, since Get_Setting reports it like an absent
// key.
std::string Get_Setting_Or(const char* key, const std::string& fallback) {
  std::string value;
  return Get_Setting(key, &value) == 0 ? value : fallback;
}

int Put_Setting(const char* key, const char* value) {
  // The lock file lies in the same directory, so the directory comes first.
  if (Ensure_Parent_Dir(Settings_Path()) != 0) return -1;
  ScopedLock lock(Rooted(kSettingsLock).c_str());
  if (!lock.ok()) return -1;
  ConfSection section;
  if (Read_Settings(&section) != 0) return -1;
  if (Put_Conf_Pair(&section.pairs, key, value) != 0) return -1;
  return Store_Conf_Section(Settings_Path().c_str(), kSettingsSection, section);
}

int Get_Settings_Section(const char* name, ConfSection* section) {
  return Read_Section(name, section);
}

int Put_Section_Setting(const char* name, const char* key, const char* value) {
  if (Ensure_Parent_Dir(Settings_Path()) != 0) return -1;
  ScopedLock lock(Rooted(kSettingsLock).c_str());
  if (!lock.ok()) return -1;
  ConfSection section;
  if (Read_Section(name, &section) != 0) return -1;
  if (Put_Conf_Pair(&section.pairs, key, value) != 0) return -1;
  return Store_Conf_Section(Settings_Path().c_str(), name, section);
}

int Get_Sealing_Key(std::string* key) {
  std::string value;
  if (Get_Setting(kSealingKeyName, &value) == 0) {
    // A stored value of another length is an error; it is not replaced by a new key.
    if (value.size() != 16) return -1;
    *key = value;
    return 0;
  }
  if (Ensure_Parent_Dir(Settings_Path()) != 0) return -1;
  ScopedLock lock(Rooted(kSettingsLock).c_str());
  if (!lock.ok()) return -1;
  // Another process may have created the key while we waited for the lock.
  ConfSection section;
  if (Read_Settings(&section) != 0) return -1;
  const char* existing = section.Find(kSealingKeyName);
  if (existing != nullptr) {
    value = existing;
    if (value.size() != 16) return -1;
    *key = value;
    return 0;
  }
  if (Random_Key(&value) != 0) return -1;
  if (Put_Conf_Pair(&section.pairs, kSealingKeyName, value.c_str()) != 0) return -1;
  // The key is handed out after it is stored, so no caller holds a key that other processes would
  // not find.
  if (Store_Conf_Section(Settings_Path().c_str(), kSettingsSection, section) != 0) return -1;
  *key = value;
  return 0;
}
