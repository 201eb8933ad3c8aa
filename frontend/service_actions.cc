// Binds the service handler set to the action table.  Each row names the
// action and the handler that serves it (plain or with the preset type).
#include "frontend/service_actions.h"

// Handler headers (one per group of actions).
#include "handlers/task_add.h"
#include "handlers/log_requests.h"
// HANDLER-INCLUDES

const ActionBinding kServiceActions[18] = {
    {"add", nullptr, SFY_Client_Add},
    {"detail", nullptr, nullptr},
    {"edit", nullptr, nullptr},
    {"delete", nullptr, nullptr},
    {"copy", nullptr, nullptr},
    {"list_server", nullptr, nullptr},
    {"check_and_list_server", nullptr, nullptr},
    {"create_server_dir", nullptr, nullptr},
    {"check_name", nullptr, nullptr},
    {"get_default_name", nullptr, nullptr},
    {"backup_now", nullptr, nullptr},
    {"abort", nullptr, nullptr},
    {"progress", nullptr, nullptr},
    {"list_task", nullptr, nullptr},
    {"list_log", nullptr, SFY_Client_List_Log},
    {"clear_log", nullptr, SFY_Client_Clear_Log},
    {"find_log", nullptr, SFY_Client_Find_Log},
    {"error", nullptr, nullptr},
};
