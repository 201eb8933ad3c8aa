#include "handlers/encryption_rules.h"

#include <cstring>
#include <string>

#include "platform/seal.h"
#include "platform/secret_text.h"
#include "platform/settings.h"
#include "remote/crypt_layer.h"
#include "store/task_store.h"

namespace {

using enum ParamNeed;
using enum ParamKind;
using enum ParamTest;

// Seals a password into the derived value `name`: one line, not empty
// (a crypt remote without a password encrypts nothing anyone could open).
ParamVerdict Seal_Password(const char* name, const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  if (*value == '\0' || std::strpbrk(value, "\r\n") != nullptr) return {kCodeParamBad, name};
  SecretText key;
  std::string sealed;
  if (Get_Sealing_Key(&key.text) < 0 || Seal_Text(value, &sealed, key.text) < 0) {
    return {kCodeParamBad, name};
  }
  values.Put_Derived(name, sealed);
  return {};
}

ParamVerdict Check_Enable(const char* value, ParamValues& values) {
  if (value != nullptr) values.Put_Derived(kEncryptionEnableKey, value);
  return {};
}

ParamVerdict Check_Password(const char* value, ParamValues& values) {
  return Seal_Password(kEncryptionPasswordKey, value, values);
}

ParamVerdict Check_Salt(const char* value, ParamValues& values) {
  // An empty second password is none.
  if (value != nullptr && *value == '\0') return {};
  return Seal_Password(kEncryptionSaltKey, value, values);
}

// The filename mode (read only with encryption on): the one sent, else the default.
ParamVerdict Check_Filenames(const char*, ParamValues& values) {
  if (!values.Enabled(kEncryptionEnableKey)) return {};
  const char* mode = values.Text(kEncryptionFilenamesKey);
  values.Put_Derived(kEncryptionFilenamesKey, mode != nullptr ? mode : kEncryptionFilenameModes[0]);
  return {};
}

// A restore's backup task: an existing task that uploads.  The restore takes
// its encryption; a request that turns encryption on besides is refused.
ParamVerdict Check_Restore_Of(const char* value, ParamValues& values) {
  if (value == nullptr) return {};
  ConfSection backup;
  if (!Is_Valid_Task_Id(value) || SFY_Get_Task_Info(value, &backup) != 0) {
    return {kCodeParamBad, "restore_of_task"};
  }
  const char* mode = backup.Find("backup_mode");
  if (mode == nullptr || std::strcmp(mode, "NAStoCloud") != 0) {
    return {kCodeParamBad, "restore_of_task"};
  }
  // The backup's encryption is the restore's: a request cannot add its own.
  if (values.Enabled(kEncryptionEnableKey)) return {kCodeParamBad, kEncryptionEnableKey};
  Take_Encryption_Of(backup, &values);
  values.Put_Derived("restore_of_task", value);
  return {};
}

constexpr ParamRule kAddRules[] = {
    {.name = kEncryptionEnableKey, .kind = kBoolText, .check = Check_Enable},
    {.name = kEncryptionPasswordKey,
     .need = kRequired,
     .when = {{kEncryptionEnableKey, kEnabled}},
     .check = Check_Password},
    {.name = kEncryptionSaltKey, .when = {{kEncryptionEnableKey, kEnabled}}, .check = Check_Salt},
    {.name = kEncryptionFilenamesKey,
     .kind = kOneOf,
     .choices = {"standard", "obfuscate", "off"},
     .when = {{kEncryptionEnableKey, kEnabled}}},
    {.check = Check_Filenames},
    {.name = "restore_of_task",
     .when = {{"backup_mode", kEquals, "CloudtoNAS"}},
     .check = Check_Restore_Of},
};

// The stored record of the edited task (read once per check; an edit of a
// task that cannot be read fails later on its own).
bool Stored_Record(const ParamValues& values, ConfSection* section) {
  const char* id = values.Text("task_id");
  return id != nullptr && Is_Valid_Task_Id(id) && SFY_Get_Task_Info(id, section) == 0;
}

// 5302 with the key's name unless the sent value equals the stored one
// (`fallback` for a record without the key).
ParamVerdict Same_As_Stored(const char* key, const char* value, const ParamValues& values,
                            const char* fallback) {
  if (value == nullptr) return {};
  ConfSection section;
  if (!Stored_Record(values, &section)) return {};
  const char* stored = section.Find(key);
  if (stored == nullptr) stored = fallback;
  return std::strcmp(stored, value) == 0 ? ParamVerdict{} : ParamVerdict{kCodeParamBad, key};
}

// The same for a sealed password, compared with the opened stored one.
ParamVerdict Same_Password(const char* key, const char* value, const ParamValues& values) {
  if (value == nullptr) return {};
  ConfSection section;
  if (!Stored_Record(values, &section)) return {};
  const char* sealed = section.Find(key);
  SecretText stored, sealing_key;
  if (sealed != nullptr && (Get_Sealing_Key(&sealing_key.text) < 0 ||
                            Unseal_Text(sealed, &stored.text, sealing_key.text) < 0)) {
    return {kCodeParamBad, key};
  }
  return stored.text == value ? ParamVerdict{} : ParamVerdict{kCodeParamBad, key};
}

ParamVerdict Same_Enable(const char* value, ParamValues& values) {
  return Same_As_Stored(kEncryptionEnableKey, value, values, "false");
}
ParamVerdict Same_Password(const char* value, ParamValues& values) {
  return Same_Password(kEncryptionPasswordKey, value, values);
}
ParamVerdict Same_Salt(const char* value, ParamValues& values) {
  return Same_Password(kEncryptionSaltKey, value, values);
}
ParamVerdict Same_Filenames(const char* value, ParamValues& values) {
  ConfSection section;
  const bool encrypted = Stored_Record(values, &section) &&
                         section.Find(kEncryptionEnableKey) != nullptr &&
                         std::strcmp(section.Find(kEncryptionEnableKey), "true") == 0;
  return Same_As_Stored(kEncryptionFilenamesKey, value, values,
                        encrypted ? kEncryptionFilenameModes[0] : "");
}

constexpr ParamRule kEditRules[] = {
    {.name = kEncryptionEnableKey, .check = Same_Enable},
    {.name = kEncryptionPasswordKey, .check = Same_Password},
    {.name = kEncryptionSaltKey, .check = Same_Salt},
    {.name = kEncryptionFilenamesKey, .check = Same_Filenames},
};

}  // namespace

std::span<const ParamRule> Add_Encryption_Rules() { return kAddRules; }

std::span<const ParamRule> Edit_Encryption_Rules() { return kEditRules; }

void Take_Encryption_Of(const ConfSection& backup, ParamValues* values) {
  const char* enabled = backup.Find(kEncryptionEnableKey);
  if (enabled == nullptr || std::strcmp(enabled, "true") != 0) return;
  for (const char* key : {kEncryptionEnableKey, kEncryptionPasswordKey, kEncryptionSaltKey,
                          kEncryptionFilenamesKey}) {
    const char* stored = backup.Find(key);
    if (stored != nullptr) values->Put_Derived(key, stored);
  }
}
