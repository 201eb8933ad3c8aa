// The development handler set: every handler returns at once and prints
// nothing, so the front end can be exercised without the back end.
#ifndef SFY_FRONTEND_WEBDEV_HANDLERS_H_
#define SFY_FRONTEND_WEBDEV_HANDLERS_H_

#include "frontend/dispatcher.h"

void SFY_Webdev_Add(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Detail(AppRequestAgent& agent);
void SFY_Webdev_Edit(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Delete(AppRequestAgent& agent);
void SFY_Webdev_Copy_Task(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_List_Server(AppRequestAgent& agent);
void SFY_Webdev_Check_And_List_Server(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Create_Server_Dir(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Check_Name_Duplicate(AppRequestAgent& agent);
void SFY_Webdev_Get_Default_Name(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Backup_Now(AppRequestAgent& agent);
void SFY_Webdev_Abort(AppRequestAgent& agent);
void SFY_Webdev_Progress(AppRequestAgent& agent);
void SFY_Webdev_List_Task(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_List_Log(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Clear_Log(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Find_Log(AppRequestAgent& agent, const char* preset);
void SFY_Webdev_Get_Error(AppRequestAgent& agent);

// The action table of the development handler set.
extern const ActionBinding kWebdevActions[18];

#endif  // SFY_FRONTEND_WEBDEV_HANDLERS_H_
