// Binds the service handler set to the action table.  Each row names the
// action and the handler that serves it (plain or with the preset type).
#include "frontend/service_actions.h"

// Handler headers (one per group of actions).
#include "handlers/browse_requests.h"
#include "handlers/log_requests.h"
#include "handlers/run_control.h"
#include "handlers/run_history_request.h"
#include "handlers/run_preview.h"
#include "handlers/task_add.h"
#include "handlers/task_copy.h"
#include "handlers/task_edit.h"
#include "handlers/task_query.h"
#include "handlers/version_requests.h"

// Each row fills one handler slot and leaves the other null: the second column holds handlers that
// take just the agent, the third those that also take the preset type. The two signatures differ,
// so a handler put in the wrong column does not compile.
const ActionBinding kServiceActions[] = {
    {"add", nullptr, SFY_Client_Add},
    {"detail", SFY_Client_Detail, nullptr},
    {"edit", nullptr, SFY_Client_Edit},
    {"delete", SFY_Client_Delete, nullptr},
    {"copy", nullptr, SFY_Client_Copy_Task},
    {"list_server", SFY_Client_List_Server, nullptr},
    {"check_and_list_server", nullptr, SFY_Client_Check_And_List_Server},
    {"create_server_dir", nullptr, SFY_Client_Creat_Server_Dir},
    {"check_name", SFY_Client_Check_Name_Duplicate, nullptr},
    {"get_default_name", nullptr, SFY_Client_Get_Default_Name},
    {"backup_now", SFY_Client_Backup_Now, nullptr},
    {"abort", SFY_Client_Abort, nullptr},
    {"progress", SFY_Client_Progress, nullptr},
    {"list_task", nullptr, SFY_Client_List_Task},
    {"list_task_cards", nullptr, SFY_Client_List_Task_Cards},
    {"list_log", nullptr, SFY_Client_List_Log},
    {"clear_log", nullptr, SFY_Client_Clear_Log},
    {"find_log", nullptr, SFY_Client_Find_Log},
    {"error", SFY_Client_Get_Error, nullptr},
    {"preview", SFY_Client_Preview, nullptr},
    {"version_list", SFY_Client_Version_List, nullptr},
    {"version_restore", SFY_Client_Version_Restore, nullptr},
    {"run_history", SFY_Client_Run_History, nullptr},
};
// Taken from the array itself, so a new row is counted without a second edit. It has to stand
// here, after the rows: the header declares the array without a bound, and sizeof cannot be
// applied to that. The header's extern declaration also gives both constants external linkage,
// which a const at namespace scope would otherwise lack.
const int kServiceActionCount =
    static_cast<int>(sizeof kServiceActions / sizeof kServiceActions[0]);
