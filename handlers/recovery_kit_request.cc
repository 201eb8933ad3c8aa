#include "handlers/recovery_kit_request.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/recovery_kit.h"
#include "handlers/login_throttle.h"
#include "handlers/web_login.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/pam_login.h"
#include "platform/response.h"
#include "platform/secret_text.h"
#include "platform/system_event_log.h"
#include "platform/timing.h"
#include "store/task_store.h"

namespace {

constexpr const char kEventPrefix[] = "[Sky Ferry]";

void Pause_Ms(unsigned ms) {
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void Refuse_Password(CgiHeader& header, const std::string& user, const char* why) {
  Post_System_Event(1, user.c_str(), "%s Refused a recovery kit (%s).", kEventPrefix, why);
  Pause_Ms(static_cast<unsigned>(Test_Shortened_Wait_Ms(kTestRefusalPauseVar, kRefusalPauseMs)));
  header.Emit();
  Print_Error_With_Message(kCodeParamBad, "password");
}

}  // namespace

void SFY_Web_Recovery_Kit(AppRequestAgent& agent, CgiHeader& header) {
  const std::string user = agent.User_Name() != nullptr ? agent.User_Name() : "";
  const char* task_id = agent.Param("task_id");
  const char* password = agent.Param("password");
  if (task_id == nullptr || !Is_Valid_Task_Id(task_id)) {
    header.Emit();
    Print_Error_With_Message(kCodeParamBad, "task_id");
    return;
  }
  // A password in the query string would stay in histories and logs.
  if (password == nullptr || *password == '\0' || agent.In_Query("password") || !agent.Is_Post() ||
      user.empty()) {
    Refuse_Password(header, user.empty() ? "-" : user, "no password in a form body");
    return;
  }
  const std::string user_key = "user:" + user;
  const std::string address_key = "address:" + agent.Remote_Address();
  if (!Begin_Login_Attempt(user_key, address_key, Clock_Seconds())) {
    Refuse_Password(header, user, "too many failed passwords, try again later");
    return;
  }
  if (!Pam_Check_Password(user, password)) {
    Refuse_Password(header, user, "wrong password");
    return;
  }
  if (Clear_Login_Failures(user_key, address_key) < 0) {
    // The kit still goes out; only the count could not be cleared.
    Post_System_Event(1, user.c_str(), "%s Failed logins could not be cleared.", kEventPrefix);
  }
  SecretText kit;
  const KitFailure failure = Make_Recovery_Kit(task_id, &kit.text);
  header.Emit();
  if (failure == KitFailure::kNotEncrypted || failure == KitFailure::kNoTask) {
    Print_Error_With_Message(kCodeParamBad, "task_id");
    return;
  }
  if (failure != KitFailure::kNone) {
    Print_Error_With_Message(kCodeOperationFailed, Describe_Kit_Failure(failure));
    return;
  }
  ConfSection section;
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
