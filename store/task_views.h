// Task views: JSON objects built from one task record for one purpose each.
// Members are `success` (true; only in the views that start with it), then
// `task_id` (the section's name), then the view's keys in the order they
// stand in the record.  Texts stay texts (stored lists are JSON text inside a
// string), numbers become JSON integers and flags JSON booleans.  Keys the
// record lacks are missing from the view.
//
// Every view: a new object that the caller owns (hold it in a ScopedJson), or
// nullptr when a stored number or flag of the view does not convert.  When
// `result` is given it receives 0, or -161 for a failed conversion.
#ifndef SFY_STORE_TASK_VIEWS_H_
#define SFY_STORE_TASK_VIEWS_H_

#include <json-c/json.h>

#include "platform/conf_section.h"

inline constexpr int kConversionFailed = -161;

// List view: name, create time, type, mode, paths, status, pids, actions.
json_object* SFY_Json_From_Task_For_List_Task(const ConfSection& section, int* result = nullptr);
// List-server view: type, credentials and server hosts (remote listing).
json_object* SFY_Json_From_Task_For_List_Server(const ConfSection& section, int* result = nullptr);
// Detail view (starts with success): every user setting.
json_object* SFY_Json_From_Task_For_Detail(const ConfSection& section, int* result = nullptr);
// Scheduling view (starts with success): the schedule keys.
json_object* SFY_Json_From_Task_For_Scheduling_Backup(const ConfSection& section,
                                                      int* result = nullptr);
// Folder-creation view: type, credentials and server hosts.
json_object* SFY_Json_From_Task_For_Create_Server_Dir(const ConfSection& section,
                                                      int* result = nullptr);
// Backup view: what a run needs (upload_concurrency stays a text).
json_object* SFY_Json_From_Task_For_Backup(const ConfSection& section, int* result = nullptr);
// Waiting view: schedule_task_list (text), waiting_other_task_enable (flag),
// waiting_other_task_id.
json_object* SFY_Json_From_Task_For_Schedule_Task_List(const ConfSection& section,
                                                       int* result = nullptr);
// IBM detail view (starts with success).
json_object* SFY_IBM_Cloud_Json_From_Task_For_Detail(const ConfSection& section,
                                                     int* result = nullptr);
// Rackspace detail view (starts with success).
json_object* SFY_Rackspace_Cloud_Files_Json_From_Task_For_Detail(const ConfSection& section,
                                                                 int* result = nullptr);
// Migration view (starts with success): the keys the format migration reads.
json_object* SFY_Json_From_Task_For_Update_Data_From(const ConfSection& section,
                                                     int* result = nullptr);
// Copy view (starts with success): every copied key, all as texts.
json_object* SFY_Json_From_Task_For_Copy(const ConfSection& section, int* result = nullptr);

// Adds the boolean member key = Parse_Bool(text).  0; -161 when an argument
// is null or text is not exactly "true" or "false" (object unchanged).
int Json_Dict_Add_Boolean_String(json_object* obj, const char* key, const char* text);
// Adds the integer member key = Parse_Int(text).  0; -161 when an argument is
// null or Parse_Int rejects the text (object unchanged).
int Json_Dict_Add_Integer_String(json_object* obj, const char* key, const char* text);
// The same with Parse_Int64 and a 64-bit integer member.
int Json_Dict_Add_Long_Long_String(json_object* obj, const char* key, const char* text);

#endif  // SFY_STORE_TASK_VIEWS_H_
