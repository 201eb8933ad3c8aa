#include "handlers/log_requests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "eventlog/log_database.h"
#include "handlers/param_rules.h"
#include "handlers/service_rules.h"
#include "platform/admin_launch.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/response.h"

namespace {

constexpr const char kListError[] = "SFY_Sql_Log_Get_All_Data error.";
constexpr const char kDeleteError[] = "SFY_Sql_Log_Delete_All_Data error.";

// The preset type is set under a name no request parameter can reach the
// values with, so the type rule can be skipped when a preset exists.
constexpr const char kPresetSlot[] = "#preset_cloud_server_type";

constexpr ParamRule kTypeRules[] = {
    Plain_Type_Rule(ParamRule{.name = "task_type",
                              .need = ParamNeed::kRequired,
                              .kind = ParamKind::kOneOf,
                              .when = {{kPresetSlot, ParamTest::kAbsent}}},
                    "All"),
};

constexpr ParamRule kPageRules[] = {
    {.name = "start", .need = ParamNeed::kRequired, .kind = ParamKind::kNonNegativeInteger},
    {.name = "limit", .need = ParamNeed::kRequired, .kind = ParamKind::kNonNegativeInteger},
};

// A time bound: a number that is not negative; absent or not a number means
// no bound (0).
ParamVerdict Check_Time_Bound(const char* value, ParamValues& /*values*/) {
  int number = 0;
  if (value != nullptr && Parse_Int(value, &number) == 0 && number < 0) {
    return {kCodeParamBad, nullptr};
  }
  return {};
}

constexpr ParamRule kSearchRules[] = {
    {.name = "key_status"},
    {.name = "key_event"},
    {.name = "key_type"},
    {.name = "key_word"},
    {.name = "key_time_upper_bound", .check = Check_Time_Bound},
    {.name = "key_time_lower_bound", .check = Check_Time_Bound},
    {.name = "key_task_id"},
};

int Time_Bound(const ParamValues& values, const char* name) {
  int number = 0;
  if (Parse_Int(values.Text(name), &number) != 0) return 0;
  return number;
}

// The type the request works on: the preset, or the checked "task_type".
const char* Selected_Type(const ParamValues& values, const char* preset) {
  return preset != nullptr ? preset : values.Text("task_type");
}

// Opens the database and makes sure of the table.  True with *db usable;
// otherwise prints the 5623 answer (the holder closes what was obtained).
bool Open_Log(ScopedSqlite* db) {
  if (SFY_Sql_Open_Datebase(db->out()) != 0) {
    Print_Error_With_Message(kCodeEventDatabase, kOpenDatabaseError);
    return false;
  }
  // A large log's structures are made by a helper; the table answers now.
  bool structures_left = false;
  if (SFY_Sql_Log_Open_Table(db->get(), &structures_left) != 0) {
    Print_Error_With_Message(kCodeEventDatabase, kCreateTableError);
    return false;
  }
  if (structures_left) Spawn_Admin_Command(kStructuresHelperCommand, 0);
  return true;
}

void Print_Log_Page(ScopedJson list, int total) {
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Value(answer.get(), "log_list", list.release());
  Json_Add_Int(answer.get(), "total", total);
  Print_Success_Object(answer.get());
}

// Removes the database file and what SQLite keeps beside it, so the next
// open starts an empty file.  A leftover rollback journal must go too: it
// would otherwise be played back into the new file.  The journal goes
// first, while the old file still holds the name, so that a journal of a
// file made after the removal is never touched.  True when the file is gone
// (also when it never existed).
bool Remove_Log_File() {
  const std::string path = Rooted(kEventDatabasePath);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    unlink((path + suffix).c_str());
  }
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void SFY_Client_List_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  values.Set(kPresetSlot, pszPreset_Cloud_Server_Type);
  if (!Check_Param_Tables(agent, {kTypeRules, kPageRules}, &values)) return;
  const char* type = Selected_Type(values, pszPreset_Cloud_Server_Type);

  ScopedSqlite db;
  if (!Open_Log(&db)) return;
  ScopedJson list(Json_New_Array());
  if (SFY_Sql_Log_Get_All_Data(db.get(), list.get(), type, values.Int("start"),
                               values.Int("limit")) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kListError);
    return;
  }
  Print_Log_Page(std::move(list), SFY_Sql_Get_Number_Of_Record_By_Task_Type(db.get(), type));
}

void SFY_Client_Find_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  values.Set(kPresetSlot, pszPreset_Cloud_Server_Type);
  if (!Check_Param_Tables(agent, {kTypeRules, kPageRules, kSearchRules}, &values)) return;
  const char* type = Selected_Type(values, pszPreset_Cloud_Server_Type);
  const char* key_status = values.Text("key_status");
  const char* key_event = values.Text("key_event");
  const char* key_type = values.Text("key_type");
  const char* key_word = values.Text("key_word");
  const int upper = Time_Bound(values, "key_time_upper_bound");
  const int lower = Time_Bound(values, "key_time_lower_bound");

  const char* task_id = values.Text("key_task_id");

  ScopedSqlite db;
  if (!Open_Log(&db)) return;
  ScopedJson list(Json_New_Array());
  if (task_id != nullptr && *task_id != '\0') {
    int total = 0;
    if (SFY_Sql_Log_Find_Task_Data(db.get(), list.get(), type, task_id, values.Int("start"),
                                   values.Int("limit"), key_status, key_event, key_type, key_word,
                                   upper, lower, &total) != 0) {
      Print_Error_With_Message(kCodeOperationFailed, kListError);
      return;
    }
    Print_Log_Page(std::move(list), total);
    return;
  }
  if (SFY_Sql_Log_Find_Data(db.get(), list.get(), type, values.Int("start"), values.Int("limit"),
                            key_status, key_event, key_type, key_word, upper, lower) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kListError);
    return;
  }
  Print_Log_Page(std::move(list),
                 SFY_Sql_Get_Number_Of_Record_By_Find(db.get(), type, key_status, key_event,
                                                      key_type, key_word, upper, lower));
}

void SFY_Client_Clear_Log(AppRequestAgent& agent, const char* pszPreset_Cloud_Server_Type) {
  ParamValues values;
  values.Set(kPresetSlot, pszPreset_Cloud_Server_Type);
  if (!Check_Param_Rules(agent, kTypeRules, &values)) return;
  const char* type = Selected_Type(values, pszPreset_Cloud_Server_Type);

  ScopedSqlite db;
  if (std::strcmp(type, "All") == 0) {
    // The log is emptied in place, under SQLite's own locking, so requests and
    // runs that have the file open go on safely.  Only a file that cannot
    // serve as the log (not a database, a foreign table) is removed and made
    // anew; a live log whose write lock stays taken past the busy time-out
    // is left whole and the clear answers its failure.
    if (SFY_Sql_Open_Datebase(db.out()) == 0) {
      // A large log is emptied without first making its structures.
      if (SFY_Sql_Log_Open_Table(db.get(), nullptr) == 0 && SFY_Sql_Log_Clear_All(db.get()) == 0) {
        Print_Plain_Success();
        return;
      }
      if (!SFY_Sql_Log_File_Unusable(db.get())) {
        Print_Error_With_Message(kCodeOperationFailed, kDeleteError);
        return;
      }
    }
    db.reset(nullptr);
    if (!Remove_Log_File()) {
      Print_Error_With_Message(kCodeEventDatabase, kOpenDatabaseError);
      return;
    }
    if (!Open_Log(&db)) return;
    Print_Plain_Success();
    return;
  }
  if (!Open_Log(&db)) return;
  if (SFY_Sql_Log_Delete_All_Data(db.get(), type) != 0) {
    Print_Error_With_Message(kCodeOperationFailed, kDeleteError);
    return;
  }
  Print_Plain_Success();
}
