// Deployment settings: $SFY_ROOT/usr/local/Modbay/skyFerry/etc/settings.conf,
// section [settings], pairs "key = value".
#ifndef SFY_PLATFORM_SETTINGS_H_
#define SFY_PLATFORM_SETTINGS_H_

#include <string>

#include "platform/conf_section.h"

// Rooted path of the settings file.
std::string Settings_Path();

// The value of a setting.  0 and *value when the key is set; non-zero and
// *value untouched when it is absent or the file cannot be read.
int Get_Setting(const char* key, std::string* value);

// The value of a setting, or `fallback` when absent.
std::string Get_Setting_Or(const char* key, const std::string& fallback);

// Sets one setting under the settings lock, rewriting the file atomically
// (mode 0600).  0 on success, negative on failure.
int Put_Setting(const char* key, const char* value);

// Every pair of a named section of the settings file (such as "alerts").
// 0 and *section (empty when the file or the section is absent); negative
// when the file cannot be read.
int Get_Settings_Section(const char* name, ConfSection* section);

// Sets one pair in a named section under the settings lock, rewriting the
// file atomically (mode 0600) and keeping every other section.  0 on
// success, negative on failure.
int Put_Section_Setting(const char* name, const char* key, const char* value);

// The 16-character credential sealing key.  When the setting is absent, a
// random key of 16 printable characters is created once, under a lock, so
// concurrent processes agree on it.  0 and *key on success, negative on failure.
int Get_Sealing_Key(std::string* key);

#endif  // SFY_PLATFORM_SETTINGS_H_
