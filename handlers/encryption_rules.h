// The parameters of a task's encryption (encryption_enable,
// encryption_password, encryption_salt, encryption_filenames) and of the
// backup task a restore reads (restore_of_task): how add checks and seals
// them, how edit refuses to change them, and the record keys they become.
#ifndef SFY_HANDLERS_ENCRYPTION_RULES_H_
#define SFY_HANDLERS_ENCRYPTION_RULES_H_

#include <span>

#include "handlers/param_rules.h"
#include "handlers/task_record.h"
#include "platform/conf_section.h"

// The rows of a new task: the flag; with it on the password (required, not
// empty, one line), the optional second password (both sealed) and the
// filename mode (standard, obfuscate or off; default standard); then, for a
// restore, restore_of_task, which must name a backup task and makes the
// restore take that task's encryption (its sealed passwords and mode; with
// encryption_enable=true besides: 5302 "encryption_enable").
// Every value goes as derived value under its record key.
std::span<const ParamRule> Add_Encryption_Rules();

// The rows of an edit: each of the four parameters, when sent, must equal
// the stored value (a password compared with the opened sealed one, an
// absent salt with ""), else 5302 with the parameter's name.  An edit never
// writes them.
std::span<const ParamRule> Edit_Encryption_Rules();

// Puts the encryption of the backup task's record `backup` (its flag, sealed
// passwords and mode, as stored) as derived values, so that a restore of it
// decrypts as it encrypted.  Nothing for a task without encryption.
void Take_Encryption_Of(const ConfSection& backup, ParamValues* values);

// The record keys of a new task's encryption and of the task a restore reads
// (written only when they have a value).
inline constexpr RecordField kEncryptionFields[] = {
    {"encryption_enable", FieldSource::kDerived}, {"encryption_password", FieldSource::kDerived},
    {"encryption_salt", FieldSource::kDerived},   {"encryption_filenames", FieldSource::kDerived},
    {"restore_of_task", FieldSource::kDerived},
};

#endif  // SFY_HANDLERS_ENCRYPTION_RULES_H_
