/*
 * Answers a web request for a task's recovery kit. The task id is checked first, then the
 * password, and only after both is the kit made. Recheck_Password emits the header and the answer
 * itself when it refuses, so the handler just returns then; on its other paths the handler emits
 * the header once before printing.
 */
#include "handlers/recovery_kit_request.h"

#include <cstdio>
#include <string>

#include "engine/recovery_kit.h"
#include "handlers/password_recheck.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/response.h"
#include "platform/secret_text.h"
#include "platform/system_event_log.h"
#include "store/task_store.h"

namespace {

constexpr const char kEventPrefix[] = "[Sky Ferry]";

}  // namespace

void SFY_Web_Recovery_Kit(AppRequestAgent& agent, CgiHeader& header) {
  const std::string user = agent.User_Name() != nullptr ? agent.User_Name() : "";
  const char* task_id = agent.Param("task_id");
  if (task_id == nullptr || !Is_Valid_Task_Id(task_id)) {
    header.Emit();
    Print_Error_With_Message(kCodeParamBad, "task_id");
    return;
  }
  if (!Recheck_Password(agent, header, "a recovery kit")) return;
  SecretText kit;
  const KitFailure failure = Make_Recovery_Kit(task_id, &kit.text);
  header.Emit();
  // An unknown task and one without encryption get the same answer.
  if (failure == KitFailure::kNotEncrypted || failure == KitFailure::kNoTask) {
    Print_Error_With_Message(kCodeParamBad, "task_id");
    return;
  }
  if (failure != KitFailure::kNone) {
    Print_Error_With_Message(kCodeOperationFailed, Describe_Kit_Failure(failure));
    return;
  }
  ConfSection section;
  // This name stays when the task cannot be read or has no task_name, and the answer then carries
  // recovery-kit.conf.
  std::string name = "recovery-kit";
  if (SFY_Get_Task_Info(task_id, &section) == 0 && section.Find("task_name") != nullptr) {
    name = Recovery_Kit_Name(section.Find("task_name"));
  }
  Post_System_Event(1, user.c_str(), "%s Recovery kit of task %s downloaded.", kEventPrefix,
                    task_id);
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_String(answer.get(), "name", (name + ".conf").c_str());
  Json_Add_String(answer.get(), "kit", kit.text.c_str());
  Print_Success_Object(answer.get());
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
