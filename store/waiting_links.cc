#include "store/waiting_links.h"

#include <cstring>
#include <string>

#include "platform/json.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

// The stored waiting list of a read record as a JSON array (a new value): a
// missing key or a text that is not a JSON list gives the empty list.
// nullptr when the waiting view cannot be built.
json_object* Stored_Waiting_List(const ConfSection& section) {
  ScopedJson view(SFY_Json_From_Task_For_Schedule_Task_List(section));
  if (!view) return nullptr;
  const char* text = nullptr;
  if (Json_Get_String(view.get(), "schedule_task_list", &text) == 0) {
    ScopedJson list(Json_Parse_Text(text));
    if (list && Json_Is_Array(list.get())) return list.release();
  }
  return Json_New_Array();
}

// Writes the list as the task's schedule_task_list.  0 or -5052.
int Write_Waiting_List(const char* task_id, json_object* list) {
  const char* text = Json_To_String_Plain(list);
  if (text == nullptr) return kStoreGeneralError;
  std::string value = text;
  const T_SFY_TASK_SETTING changes[] = {{"schedule_task_list", value.c_str()}, {nullptr, nullptr}};
  return SFY_Edit_Task(task_id, nullptr, changes) == 0 ? 0 : kStoreGeneralError;
}

}  // namespace

int Trun_On_Waiting_Other_Task_Function(const char* pszWant_Dependent_Task_Id,
                                        const char* Task_Id_Edit_Now) {
  if (pszWant_Dependent_Task_Id == nullptr || Task_Id_Edit_Now == nullptr)
    return kStoreGeneralError;
  ConfSection section;
  if (SFY_Get_Task_Info(pszWant_Dependent_Task_Id, &section) != 0) return kStoreGeneralError;
  ScopedJson list(Stored_Waiting_List(section));
  if (!list) return kStoreGeneralError;
  if (Json_Array_Append_String(list.get(), Task_Id_Edit_Now) != 0) return kStoreGeneralError;
  return Write_Waiting_List(pszWant_Dependent_Task_Id, list.get());
}

int Trun_Off_Waiting_Other_Task_Function(const char* pszWant_Undependent_Task_Id,
                                         const char* Task_Id_Edit_Now) {
  if (pszWant_Undependent_Task_Id == nullptr || Task_Id_Edit_Now == nullptr)
    return kStoreGeneralError;
  ConfSection section;
  int rc = SFY_Get_Task_Info(pszWant_Undependent_Task_Id, &section);
  if (rc == kTaskFileMissing) return kTaskFileMissing;
  if (rc != 0) return kStoreGeneralError;
  ScopedJson list(Stored_Waiting_List(section));
  if (!list) return kStoreGeneralError;
  // Walk backwards so removing an element does not shift the ones still to look at.
  for (size_t i = Json_Array_Size(list.get()); i > 0; --i) {
    const char* id = Json_String_Value(Json_Array_Get(list.get(), i - 1));
    if (id != nullptr && std::strcmp(id, Task_Id_Edit_Now) == 0)
      Json_Array_Remove(list.get(), i - 1);
  }
  return Write_Waiting_List(pszWant_Undependent_Task_Id, list.get());
}
