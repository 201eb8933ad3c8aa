/*
 * Turns the stored tasks into one JSON text and back again. Export walks the store and writes the
 * plain settings in the open, while secrets are unsealed with the local sealing key, gathered in a
 * separate object and boxed under a passphrase. Import runs the other way: it checks the text,
 * opens the box, takes the store lock, gives the tasks new ids, seals their secrets with the local
 * key and adds them one by one. Links between tasks are mapped to the new ids, and waiting links
 * are registered once the tasks have been added.
 */
#include "handlers/task_archive.h"

#include <cstring>
#include <map>
#include <set>

#include "eventlog/log_database.h"
#include "handlers/task_commit.h"
#include "platform/conf_section.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/passphrase_box.h"
#include "platform/paths.h"
#include "platform/seal.h"
#include "platform/secret_text.h"
#include "platform/settings.h"
#include "store/task_states.h"
#include "store/task_store.h"

namespace {

constexpr const char kFormat[] = "skyferry-tasks";
// Tasks_Of accepts this exact number only, so raising it makes import refuse files written with
// the old one. The import error text spells the version out separately.
constexpr int kVersion = 1;

// The record keys of a task's run state and waiting list, which an imported
// task starts afresh.
constexpr const char* kFreshKeys[] = {
    "task_status",      "task_pid",           "task_monitor_pid",
    "last_action",      "next_action",        "last_action_type",
    "next_action_type", "schedule_task_lock", "schedule_task_list"};

bool Is_One_Of(const std::string& key, const auto& list) {
  for (const char* item : list) {
    if (key == item) return true;
  }
  return false;
}

// True for a key that a record may hold: letters, digits and '_'.
bool Is_Record_Key(const std::string& key) {
  // A key of 64 characters passes and one of 65 fails.
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

// The caller owns the returned object; export hands it on to the root object.
json_object* Box_Object(const PassphraseBox& box) {
  json_object* obj = Json_New_Object();
  Json_Add_String(obj, "kdf", box.kdf.c_str());
  Json_Add_Int64(obj, "n", static_cast<int64_t>(box.n));
  Json_Add_Int64(obj, "r", static_cast<int64_t>(box.r));
  Json_Add_Int64(obj, "p", static_cast<int64_t>(box.p));
  Json_Add_String(obj, "salt", box.salt.c_str());
  Json_Add_String(obj, "cipher", box.cipher.c_str());
  Json_Add_String(obj, "iv", box.iv.c_str());
  Json_Add_String(obj, "tag", box.tag.c_str());
  Json_Add_String(obj, "data", box.data.c_str());
  return obj;
}

// Only the three numbers are checked here. They must be positive before the casts, since a
// negative value would turn into a huge unsigned one. The text fields are copied as found, and the
// box stays untouched when false is returned.
bool Read_Box(json_object* obj, PassphraseBox* box) {
  if (obj == nullptr) return false;
  int64_t n = 0, r = 0, p = 0;
  if (Json_Get_Int64(obj, "n", &n) != 0 || Json_Get_Int64(obj, "r", &r) != 0 ||
      Json_Get_Int64(obj, "p", &p) != 0 || n <= 0 || r <= 0 || p <= 0)
    return false;
  box->kdf = Json_Text(obj, "kdf");
  box->n = static_cast<uint64_t>(n);
  box->r = static_cast<uint64_t>(r);
  box->p = static_cast<uint64_t>(p);
  box->salt = Json_Text(obj, "salt");
  box->cipher = Json_Text(obj, "cipher");
  box->iv = Json_Text(obj, "iv");
  box->tag = Json_Text(obj, "tag");
  box->data = Json_Text(obj, "data");
  return true;
}

// The tasks array of a parsed file, or nullptr when it is not a tasks file
// of this version.
json_object* Tasks_Of(json_object* root) {
  int version = 0;
  if (root == nullptr || Json_Text(root, "format") != kFormat ||
      Json_Get_Int(root, "version", &version) != 0 || version != kVersion)
    return nullptr;
  json_object* tasks = Json_Get_Member(root, "tasks");
  return Json_Is_Array(tasks) ? tasks : nullptr;
}

}  // namespace

// A null passphrase means an export without secrets, while an empty one is an error. The output
// text is assigned only on success, so a failed export leaves the caller's string as it was.
int Export_Tasks_Text(const std::string* passphrase, std::string* text, std::string* error) {
  const bool with_secrets = passphrase != nullptr;
  if (with_secrets && passphrase->empty()) {
    *error = "the passphrase is empty";
    return -1;
  }
  std::string sealing_key;
  if (with_secrets && Get_Sealing_Key(&sealing_key) != 0) {
    *error = "the credential sealing key cannot be read";
    return -1;
  }
  ScopedJson root(Json_New_Object());
  Json_Add_String(root.get(), "format", kFormat);
  Json_Add_Int(root.get(), "version", kVersion);
  json_object* tasks = Json_New_Array();
  Json_Add_Value(root.get(), "tasks", tasks);
  // Plain secrets are collected outside the root object, so they reach the output only in boxed
  // form.
  ScopedJson secrets(Json_New_Object());
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) {
      *error = "task " + id + " cannot be read";
      // The key is a plain std::string, so each way out after it has been read must wipe it by
      // hand.
      Wipe(&sealing_key);
      return -1;
    }
    json_object* task = Json_New_Object();
    Json_Add_String(task, "task_id", id.c_str());
    json_object* own = with_secrets ? Json_New_Object() : nullptr;
    for (const ConfPair& pair : section.pairs) {
      if (!Is_One_Of(pair.key, kSecretRecordKeys)) {
        Json_Add_String(task, pair.key.c_str(), pair.value.c_str());
        continue;
      }
      // Without a passphrase the secret entries are left out of the file altogether.
      if (own == nullptr) continue;
      SecretText plain;
      if (Unseal_Text(pair.value, &plain.text, sealing_key) != 0) {
        *error = "a secret of task " + id + " cannot be opened";
        // Neither object has been attached to a parent yet, so both must be released here; after
        // the appends below their parents own them.
        json_object_put(own);
        json_object_put(task);
        Wipe(&sealing_key);
        return -1;
      }
      Json_Add_String(own, pair.key.c_str(), plain.text.c_str());
    }
    Json_Array_Append_Value(tasks, task);
    // Secrets are filed under the task's id in the file, which import uses to find them again.
    if (own != nullptr) Json_Add_Value(secrets.get(), id.c_str(), own);
  }
  Wipe(&sealing_key);
  if (with_secrets) {
    SecretText plain;
    plain.text = Json_To_String_Plain(secrets.get());
    PassphraseBox box;
    if (Box_With_Passphrase(plain.text, *passphrase, &box) != 0) {
      *error = "the secrets cannot be encrypted";
      return -1;
    }
    Json_Add_Value(root.get(), "secrets", Box_Object(box));
  }
  *text = std::string(Json_To_String_Spaced(root.get())) + "\n";
  return 0;
}

// Text that does not parse gives false. Neither the format nor the box is checked, so true does
// not mean that an import will succeed.
bool Tasks_Text_Has_Secrets(const std::string& text) {
  ScopedJson root(Json_Parse_Text(text.c_str()));
  return root && Json_Get_Member(root.get(), "secrets") != nullptr;
}

// Returns -1 when the file as a whole is refused, before any task is added. After that a failing
// task only gets a problem text in the report and the result is still 0, so callers must read the
// report.
int Import_Tasks_Text(const std::string& text, const std::string* passphrase,
                      std::vector<ImportedTask>* report, std::string* error) {
  ScopedJson root(Json_Parse_Text(text.c_str()));
  json_object* tasks = Tasks_Of(root.get());
  if (tasks == nullptr) {
    *error = "not a skyFerry tasks file of version 1";
    return -1;
  }
  // The secrets are opened before anything is written: a wrong passphrase
  // imports nothing.
  ScopedJson secrets;
  if (json_object* boxed = Json_Get_Member(root.get(), "secrets")) {
    PassphraseBox box;
    SecretText plain;
    // A file with secrets needs a passphrase; the tasks are not imported without their secrets.
    if (passphrase == nullptr || !Read_Box(boxed, &box) ||
        Open_Passphrase_Box(box, *passphrase, &plain.text) != 0 ||
        !(secrets = ScopedJson(Json_Parse_Text(plain.text.c_str())))) {
      *error = "wrong passphrase, or the file was changed";
      return -1;
    }
  }
  std::string sealing_key;
  if (secrets && Get_Sealing_Key(&sealing_key) != 0) {
    *error = "the credential sealing key cannot be read";
    return -1;
  }

  ScopedLock lock(Rooted(kLockAll).c_str(), Lock_Timeout_Ms());
  if (!lock.ok()) {
    Wipe(&sealing_key);
    *error = "the task store is busy";
    return -1;
  }
  // The new id of each task of the file, for the links between them.
  std::map<std::string, std::string> new_ids;
  const size_t count = Json_Array_Size(tasks);
  // Ids are handed out in a pass of their own because a task may refer to one that comes later in
  // the file.
  for (size_t i = 0; i < count; ++i) {
    const std::string old_id = Json_Text(Json_Array_Get(tasks, i), "task_id");
    if (!old_id.empty()) new_ids[old_id] = New_Task_Id();
  }
  std::vector<std::pair<std::string, std::string>> links;  // waited id, new id
  report->clear();
  for (size_t i = 0; i < count; ++i) {
    json_object* task = Json_Array_Get(tasks, i);
    ImportedTask done;
    done.file_name = Json_Text(task, "task_name");
    const std::string old_id = Json_Text(task, "task_id");
    std::vector<std::pair<std::string, std::string>> pairs;
    // The type test must come before the loop, as json_object_object_foreach works only on a JSON
    // object.
    bool usable = json_object_is_type(task, json_type_object) && !done.file_name.empty();
    if (usable) {
      json_object_object_foreach(task, key, value) {
        const std::string k = key;
        if (k == "task_id" || Is_One_Of(k, kSecretRecordKeys) || Is_One_Of(k, kFreshKeys)) continue;
        const char* v = Json_String_Value(value);
        // One bad key, non-text value or line break rejects the whole task, not just that setting.
        if (!Is_Record_Key(k) || v == nullptr || std::strpbrk(v, "\r\n") != nullptr) {
          usable = false;
          break;
        }
        pairs.emplace_back(k, v);
      }
    }
    if (!usable) {
      done.problem = "not a task record";
      report->push_back(done);
      continue;
    }
    // Links to tasks of the file follow their new ids; others are dropped.
    std::string waited;
    // Suppose the file holds tasks 7 and 9. A link to 7 becomes the new id of 7, while a link to 5
    // is emptied here and erased below.
    for (auto& [key, value] : pairs) {
      if (key != "waiting_other_task_id" && key != "restore_of_task" && key != "account_from_task")
        continue;
      auto found = new_ids.find(value);
      if (found != new_ids.end()) {
        value = found->second;
        if (key == "waiting_other_task_id") waited = value;
      } else {
        value.clear();
      }
    }
    std::erase_if(pairs, [](const auto& p) {
      return p.second.empty() && (p.first == "waiting_other_task_id" ||
                                  p.first == "account_from_task" || p.first == "restore_of_task");
    });
    for (auto& [key, value] : pairs) {
      // With no task left to wait for, waiting is switched off as well.
      if (key == "waiting_other_task_enable" && waited.empty()) value = "false";
      if (key == "task_name") value.clear();  // set below
    }
    // These entries take the place of the run state skipped while reading the file.
    for (const T_SFY_TASK_SETTING& idle : kIdleRunState)
      pairs.emplace_back(idle.pszKey, idle.pszValue);
    pairs.emplace_back("schedule_task_list", "[]");
    bool sealed_all = true;
    if (secrets) {
      json_object* own = Json_Get_Member(secrets.get(), old_id.c_str());
      for (const char* key : kSecretRecordKeys) {
        const char* plain = own != nullptr ? Json_Find_Text(own, key) : nullptr;
        if (plain == nullptr) continue;
        std::string sealed;
        // A failure only sets the flag; the task is reported and skipped before it reaches the
        // store.
        if (Seal_Text(plain, &sealed, sealing_key) != 0) sealed_all = false;
        pairs.emplace_back(key, sealed);
      }
    }
    // A name counts as taken when the check itself fails, too. Choosing the name after earlier
    // tasks have been stored lets the check see their names.
    done.name = Free_Task_Name(done.file_name, [](const std::string& name) {
      bool free_name = false;
      return SFY_Check_Name(name.c_str(), &free_name) != 0 || !free_name;
    });
    for (auto& [key, value] : pairs) {
      if (key == "task_name") value = done.name;
    }
    if (!sealed_all) {
      done.problem = "a secret cannot be sealed";
      report->push_back(done);
      continue;
    }
    // A task without an id in the file was not given one in the first pass, so it gets one here.
    const std::string id = new_ids.count(old_id) != 0 ? new_ids[old_id] : New_Task_Id();
    std::vector<T_SFY_TASK_SETTING> list;
    // The list borrows pointers into the strings of pairs, so pairs must not change until
    // SFY_Add_Task returns. The null entry marks its end.
    for (const auto& [key, value] : pairs) list.push_back({key.c_str(), value.c_str()});
    list.push_back({nullptr, nullptr});
    const int rc = SFY_Add_Task(id.c_str(), done.name.c_str(), list.data());
    if (rc != 0) {
      done.problem =
          rc == kStoreFull ? "the store holds its most tasks already" : "the task cannot be stored";
      report->push_back(done);
      continue;
    }
    done.task_id = id;
    if (!waited.empty()) links.emplace_back(waited, id);
    const std::string type = Json_Text(task, "cloud_server_type");
    const std::string row = "[" + type + "] " + done.name + " was created.";
    // Any backup_mode other than CloudtoNAS, even a missing one, is logged as an upload.
    SFY_Sql_Insert_Event_Row(
        type.c_str(), id.c_str(), kLogStatusSuccess,
        Json_Text(task, "backup_mode") == "CloudtoNAS" ? kLogEventDownload : kLogEventUpload,
        kLogTypeBackup, row.c_str());
    report->push_back(done);
  }
  Wipe(&sealing_key);
  for (const auto& [waited, id] : links) {
    bool imported = false;
    // The awaited task may itself have failed to import. Its report entry then has no task_id,
    // nothing matches and the link is not registered.
    for (const ImportedTask& t : *report) imported = imported || t.task_id == waited;
    if (imported) Link_Waiting_Task(waited.c_str(), id.c_str());
  }
  return 0;
}
