/*
 * Checks endpoint URLs and setting texts for the rule tables, letting an absent value pass, and
 * gives the settings that were not sent their fallbacks.
 */
#include "handlers/service_rules.h"

ParamVerdict Check_Endpoint_Url(const char* value, ParamValues&) {
  if (value != nullptr && !Is_Endpoint_Url(value)) return {kCodeParamBad, nullptr};
  return {};
}

ParamVerdict Check_Name_Setting(const char* value, ParamValues&) {
  if (value != nullptr && !Is_Setting_Value(SettingKind::kName, value)) {
    return {kCodeParamBad, nullptr};
  }
  return {};
}

ParamVerdict Check_Provider_Setting(const char* value, ParamValues&) {
  if (value != nullptr && !Is_Setting_Value(SettingKind::kProvider, value)) {
    return {kCodeParamBad, nullptr};
  }
  return {};
}

void Fill_Setting_Fallbacks(const char* type, ParamValues* values) {
  const ServiceFacts* service = Find_Service(type);
  if (service == nullptr || values == nullptr) return;
  for (const ServiceSetting& setting : service->settings) {
    // A null key marks an unused place in the settings; a value already present is kept, so this
    // belongs after the walk.
    if (setting.key != nullptr && !values->Has(setting.key)) {
      values->Set(setting.key, setting.fallback);
    }
  }
}
