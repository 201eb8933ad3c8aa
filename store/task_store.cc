#include "store/task_store.h"

#include <dirent.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/scoped.h"
#include "store/task_views.h"

namespace {

constexpr size_t kTaskIdLength = 36;

// Applies a change list to pairs: null values are skipped, the others put in
// list order.  0, or the first negative Put_Conf_Pair result.
int Apply_Changes(std::vector<ConfPair>* pairs, const T_SFY_TASK_SETTING* changes) {
  if (changes == nullptr) return 0;
  for (const T_SFY_TASK_SETTING* change = changes; change->pszKey != nullptr; ++change) {
    if (change->pszValue == nullptr) continue;
    int rc = Put_Conf_Pair(pairs, change->pszKey, change->pszValue);
    if (rc < 0) return rc;
  }
  return 0;
}

// Outcome of looking for a task name among the other records.
enum class NameSearch { kFree, kTaken, kUnreadable };

// Looks at every task but `skip_id` (may be null).  A record whose list view
// cannot be built has no usable name and matches nothing.  *read_result gets
// the failing SFY_Get_Task_Info result for kUnreadable.
NameSearch Search_Name(const char* name, const char* skip_id, int* read_result) {
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    if (skip_id != nullptr && id == skip_id) continue;
    ConfSection section;
    int rc = SFY_Get_Task_Info(id.c_str(), &section);
    if (rc != 0) {
      if (read_result != nullptr) *read_result = rc;
      return NameSearch::kUnreadable;
    }
    ScopedJson view(SFY_Json_From_Task_For_List_Task(section));
    const char* stored = nullptr;
    if (view && Json_Get_String(view.get(), "task_name", &stored) == 0 &&
        std::strcmp(stored, name) == 0) {
      return NameSearch::kTaken;
    }
  }
  return NameSearch::kFree;
}

// The name check of add and edit: 0 when name is null or no task but
// skip_id (may be null) has it; -5044 when one has; -5052 when a record
// cannot be read.
int Name_Check(const char* name, const char* skip_id) {
  if (name == nullptr) return 0;
  switch (Search_Name(name, skip_id, nullptr)) {
    case NameSearch::kUnreadable: return kStoreGeneralError;
    case NameSearch::kTaken: return kStoreDuplicateName;
    case NameSearch::kFree: break;
  }
  return 0;
}

// Holds the record lock for a scope, and removes the temporary files that a
// writer killed in the middle of a write left in the task folder: while the
// lock is held no other writer is at work, so every such file is stale.
class RecordLock {
 public:
  RecordLock() : lock_(Rooted(kLockTaskRecords).c_str(), Lock_Timeout_Ms()) {
    if (lock_.ok()) Remove_Stale_Temporaries();
  }
  bool ok() const { return lock_.ok(); }

 private:
  static void Remove_Stale_Temporaries() {
    const std::string folder = Task_Folder_Path();
    ScopedDir dir(opendir(folder.c_str()));
    if (dir.get() == nullptr) return;
    for (struct dirent* entry = readdir(dir.get()); entry != nullptr; entry = readdir(dir.get())) {
      // The atomic writer's temporaries are "." + record name + ".tmp" + six characters.
      const char* name = entry->d_name;
      if (name[0] != '.' || std::strlen(name) != 1 + kTaskIdLength + 10) continue;
      if (std::strncmp(name + 1 + kTaskIdLength, ".tmp", 4) != 0) continue;
      unlinkat(dirfd(dir.get()), name, 0);
    }
  }
  ScopedLock lock_;
};

bool Is_Run_State_Key(const char* key) {
  for (const char* run_key : kRunStateKeys) {
    if (std::strcmp(key, run_key) == 0) return true;
  }
  return false;
}

}  // namespace

bool Is_Task_Configure_File_Name(const char* name) {
  // Any other entry (a stray file, a temporary file) is not a task: it is
  // never listed, counted or read.
  return Is_Valid_Task_Id(name);
}

bool Is_Valid_Task_Id(const char* id) {
  if (id == nullptr || std::strlen(id) != kTaskIdLength) return false;
  for (size_t i = 0; i < kTaskIdLength; ++i) {
    char c = id[i];
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place) {
      if (c != '-') return false;
    } else {
      bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex) return false;
    }
  }
  return true;
}

std::string New_Task_Id() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse(uuid, text);
  return text;
}

std::vector<std::string> SFY_Get_All_Task_ID_In_Vector() {
  std::vector<std::string> ids;
  ScopedDir dir(opendir(Task_Folder_Path().c_str()));
  if (dir.get() == nullptr) return ids;
  for (;;) {
    struct dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    if (Is_Task_Configure_File_Name(entry->d_name)) ids.emplace_back(entry->d_name);
  }
  return ids;
}

int SFY_Get_Task_Info(const char* task_id, ConfSection* section) {
  if (!Is_Valid_Task_Id(task_id)) return kTaskFileMissing;
  std::string path = Task_File_Path(task_id);
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return kTaskFileMissing;
  ConfSection loaded;
  int rc = Load_Conf_Section(path.c_str(), task_id, &loaded);
  if (rc == 0 && section != nullptr) *section = std::move(loaded);
  return rc;
}

int SFY_Add_Task(const char* task_id, const char* task_name, const T_SFY_TASK_SETTING* changes) {
  std::vector<std::string> ids = SFY_Get_All_Task_ID_In_Vector();
  if (ids.size() >= static_cast<size_t>(kMaxTaskCount)) return kStoreFull;
  int name_rc = Name_Check(task_name, nullptr);
  if (name_rc != 0) return name_rc;
  if (!Is_Valid_Task_Id(task_id)) return kStoreGeneralError;
  if (Ensure_Conf_Dir(Task_Folder_Path().c_str()) != 0) return kStoreGeneralError;
  ConfSection section;
  New_Conf_Section(&section, task_id);
  if (Apply_Changes(&section.pairs, changes) != 0) return kStoreGeneralError;
  Select_Pair_Style(0);
  RecordLock lock;
  if (!lock.ok()) return kStoreGeneralError;
  // The whole record goes to a temporary file that replaces the target only
  // once it is complete, so a failed add leaves no partial record behind.
  if (Store_Conf_File(Task_File_Path(task_id).c_str(), {section}) != 0) return kStoreGeneralError;
  return 0;
}

int SFY_Edit_Task(const char* task_id, const char* task_name, const T_SFY_TASK_SETTING* changes) {
  return SFY_Change_Task(task_id, task_name, changes, TaskChangeRule());
}

int SFY_Change_Task(const char* task_id, const char* task_name, const T_SFY_TASK_SETTING* changes,
                    const TaskChangeRule& rule) {
  int name_rc = Name_Check(task_name, task_id);
  if (name_rc != 0) return name_rc;
  if (!Is_Valid_Task_Id(task_id)) return kStoreNotLoadable;
  std::string path = Task_File_Path(task_id);
  RecordLock lock;
  if (!lock.ok()) return kStoreGeneralError;
  // Read under the lock: a record removed meanwhile fails to load and is
  // never written back.  The file is read once; the changed section replaces
  // the stored one among the sections read, and they are written back whole.
  std::vector<ConfSection> sections;
  if (Load_Conf_File(path.c_str(), &sections) < 0) return kStoreNotLoadable;
  auto found = std::find_if(sections.begin(), sections.end(),
                            [task_id](const ConfSection& s) { return s.name == task_id; });
  if (found == sections.end()) return kStoreNotLoadable;
  const ConfSection& stored = *found;
  if (rule.before != nullptr) *rule.before = stored;
  const char* status = stored.Find("task_status");
  const bool executing = status != nullptr && std::strcmp(status, kStatusExecuting) == 0;
  if (rule.only_while_executing && !executing) return kTaskNotRunning;
  std::vector<T_SFY_TASK_SETTING> kept;
  if (rule.keep_run_state_while_executing && executing && changes != nullptr) {
    for (const T_SFY_TASK_SETTING* change = changes; change->pszKey != nullptr; ++change) {
      if (!Is_Run_State_Key(change->pszKey)) kept.push_back(*change);
    }
    kept.push_back({nullptr, nullptr});
    changes = kept.data();
  }
  ConfSection changed;
  New_Conf_Section(&changed, task_id);
  int rc = Copy_Conf_Pairs(stored.pairs, &changed.pairs);
  if (rc < 0) return rc;
  rc = Apply_Changes(&changed.pairs, changes);
  if (rc < 0) return rc;
  for (const std::string& key : rule.remove_keys) {
    std::erase_if(changed.pairs, [&key](const ConfPair& pair) { return pair.key == key; });
  }
  Select_Pair_Style(0);
  *found = std::move(changed);
  return Store_Conf_File(path.c_str(), sections);
}

int SFY_Delete_Task(const char* task_id) {
  if (!Is_Valid_Task_Id(task_id)) return kStoreRemoveFailed;
  RecordLock lock;
  if (!lock.ok()) return kStoreRemoveFailed;
  return unlink(Task_File_Path(task_id).c_str()) == 0 ? 0 : kStoreRemoveFailed;
}

int SFY_Check_Name(const char* name, bool* no_duplicate) {
  if (name == nullptr || no_duplicate == nullptr) return -1;
  int read_result = 0;
  switch (Search_Name(name, nullptr, &read_result)) {
    case NameSearch::kUnreadable: return read_result;
    case NameSearch::kTaken: *no_duplicate = false; return 0;
    case NameSearch::kFree: *no_duplicate = true; return 0;
  }
  return 0;
}
