/*
 * Serves the alert requests of sfy-web: showing the settings, changing them and sending a test
 * alert. Each handler emits the header first, so its later return paths only have to print one
 * JSON answer. A change runs in two passes, one that checks the values and gathers the changes and
 * one that writes them, and ends with the same settings view that a plain read gives.
 */
#include "handlers/alert_requests.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alert_sender.h"
#include "alerts/alert_settings.h"
#include "handlers/param_rules.h"
#include "platform/error_codes.h"
#include "platform/json.h"
#include "platform/response.h"
#include "platform/utf8.h"

namespace {

void Print_Answer(json_object* answer) {
  Print_Success_Object(answer);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void Print_Settings() {
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Value(answer.get(), "alerts", Alert_Settings_View());
  Print_Answer(answer.get());
}

void Print_Refusal(int code, const std::string& key, const std::string& detail) {
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", false);
  Json_Add_Int(answer.get(), "error_code", code);
  Json_Add_String(answer.get(), "error_msg", Valid_Utf8(key).c_str());
  Json_Add_String(answer.get(), "detail", Valid_Utf8(detail).c_str());
  Print_Answer(answer.get());
}

}  // namespace

void SFY_Web_Get_Alerts(AppRequestAgent&, CgiHeader& header) {
  header.Emit();
  Print_Settings();
}

void SFY_Web_Set_Alerts(AppRequestAgent& agent, CgiHeader& header) {
  header.Emit();
  // The keys named in `clear` are emptied; an empty field is left out by a
  // form, so emptying has to be asked for by name.
  const char* clear_text = agent.Param("clear");
  // The added commas make a key match only as a whole name: "mail_user" becomes ",mail_user,".
  // Blanks are not trimmed, so in "mail_user, mail_to" only the first key is found.
  const std::string clear = clear_text != nullptr ? "," + std::string(clear_text) + "," : "";
  std::vector<std::pair<std::string, std::string>> changes;
  for (const std::string& key : Alert_Setting_Keys()) {
    // Clearing wins over a value sent for the same key, and that value is then not checked.
    if (clear.find("," + key + ",") != std::string::npos) {
      changes.emplace_back(key, "");
      continue;
    }
    const char* value = agent.Param(key.c_str());
    // A key that was not sent keeps its saved value.
    if (value == nullptr) continue;
    // A secret field left empty keeps the saved secret.
    if (Is_Secret_Alert_Key(key) && *value == '\0') continue;
    std::string error;
    if (Check_Alert_Setting(key, value, &error) != 0)
      return Print_Refusal(kCodeParamBad, key, error);
    changes.emplace_back(key, value);
  }
  // Reached only after all values sent have passed, so a refused value leaves the settings
  // untouched.
  for (const auto& [key, value] : changes) {
    std::string error;
    if (Set_Alert_Setting(key, value, &error) != 0)
      return Print_Refusal(kCodeOperationFailed, key, error);
  }
  Print_Settings();
}

void SFY_Web_Test_Alert(AppRequestAgent& agent, CgiHeader& header) {
  header.Emit();
  const char* channel = agent.Param("channel");
  if (channel == nullptr) return Print_Error_With_Message(kCodeParamMissing, "channel");
  const std::string name = channel;
  if (name != "mail" && name != "webhook")
    return Print_Error_With_Message(kCodeParamBad, "channel");
  std::string outcome;
  const bool delivered = Send_Test_Alert(name, &outcome);
  // "success" tells that the request was carried out; a test alert that did not get through shows
  // only in "delivered" and "outcome".
  ScopedJson answer(Json_New_Object());
  Json_Add_Bool(answer.get(), "success", true);
  Json_Add_Bool(answer.get(), "delivered", delivered);
  Json_Add_String(answer.get(), "outcome", Valid_Utf8(outcome).c_str());
  Print_Answer(answer.get());
}
