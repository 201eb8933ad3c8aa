/*
 * Gives the front end's actions handlers with empty bodies and binds them in a table. A handler
 * reached through this table reads nothing from the agent, ignores the preset and returns, so no
 * header or answer text comes from it. The rows carry the same action names in the same order and
 * the same columns as kServiceActions, so a change to one table has to be made in the other to
 * keep them alike.
 */
#include "frontend/webdev_handlers.h"

void SFY_Webdev_Add(AppRequestAgent&, const char*) {}
void SFY_Webdev_Detail(AppRequestAgent&) {}
void SFY_Webdev_Edit(AppRequestAgent&, const char*) {}
void SFY_Webdev_Delete(AppRequestAgent&) {}
void SFY_Webdev_Copy_Task(AppRequestAgent&, const char*) {}
void SFY_Webdev_List_Server(AppRequestAgent&) {}
void SFY_Webdev_Check_And_List_Server(AppRequestAgent&, const char*) {}
void SFY_Webdev_Create_Server_Dir(AppRequestAgent&, const char*) {}
void SFY_Webdev_Check_Name_Duplicate(AppRequestAgent&) {}
void SFY_Webdev_Get_Default_Name(AppRequestAgent&, const char*) {}
void SFY_Webdev_Backup_Now(AppRequestAgent&) {}
void SFY_Webdev_Abort(AppRequestAgent&) {}
void SFY_Webdev_Progress(AppRequestAgent&) {}
void SFY_Webdev_List_Task(AppRequestAgent&, const char*) {}
void SFY_Webdev_List_Log(AppRequestAgent&, const char*) {}
void SFY_Webdev_Clear_Log(AppRequestAgent&, const char*) {}
void SFY_Webdev_Find_Log(AppRequestAgent&, const char*) {}
void SFY_Webdev_Get_Error(AppRequestAgent&) {}

// Each row fills exactly one handler column: the first for a handler that takes the agent alone,
// the second for one that also takes the preset. The fixed size rejects a 19th row at compile
// time, but a dropped row still compiles and leaves a last row of null pointers.
const ActionBinding kWebdevActions[18] = {
    {"add", nullptr, SFY_Webdev_Add},
    {"detail", SFY_Webdev_Detail, nullptr},
    {"edit", nullptr, SFY_Webdev_Edit},
    {"delete", SFY_Webdev_Delete, nullptr},
    {"copy", nullptr, SFY_Webdev_Copy_Task},
    {"list_server", SFY_Webdev_List_Server, nullptr},
    {"check_and_list_server", nullptr, SFY_Webdev_Check_And_List_Server},
    {"create_server_dir", nullptr, SFY_Webdev_Create_Server_Dir},
    {"check_name", SFY_Webdev_Check_Name_Duplicate, nullptr},
    {"get_default_name", nullptr, SFY_Webdev_Get_Default_Name},
    {"backup_now", SFY_Webdev_Backup_Now, nullptr},
    {"abort", SFY_Webdev_Abort, nullptr},
    {"progress", SFY_Webdev_Progress, nullptr},
    {"list_task", nullptr, SFY_Webdev_List_Task},
    {"list_log", nullptr, SFY_Webdev_List_Log},
    {"clear_log", nullptr, SFY_Webdev_Clear_Log},
    {"find_log", nullptr, SFY_Webdev_Find_Log},
    {"error", SFY_Webdev_Get_Error, nullptr},
};
