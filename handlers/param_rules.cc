#include "handlers/param_rules.h"

#include <cstring>

#include "handlers/request_helpers.h"
#include "platform/response.h"

const char* ParamValues::Text(const char* name) const {
  // The map is keyed by std::string, which must not be built from a null pointer, so null is
  // answered before the lookup.
  if (name == nullptr) return nullptr;
  auto it = texts_.find(name);
  return it == texts_.end() ? nullptr : it->second.c_str();
}

bool ParamValues::Enabled(const char* name) const { return Is_Enable(Text(name)); }

int ParamValues::Int(const char* name, int fallback) const {
  if (name == nullptr) return fallback;
  auto it = ints_.find(name);
  return it == ints_.end() ? fallback : it->second;
}

void ParamValues::Set(const char* name, const char* text) {
  if (name == nullptr) return;
  // A null text makes the name unknown again, so kAbsent then holds for it; an empty text is
  // stored and counts as present.
  if (text == nullptr) {
    texts_.erase(name);
    return;
  }
  texts_[name] = text;
}

void ParamValues::Set_Int(const char* name, int number) {
  if (name != nullptr) ints_[name] = number;
}

void ParamValues::Put_Derived(const std::string& name, std::string text) {
  derived_[name] = std::move(text);
}

const char* ParamValues::Derived(const std::string& name) const {
  auto it = derived_.find(name);
  return it == derived_.end() ? nullptr : it->second.c_str();
}

bool Param_Condition_Holds(const ParamCondition& condition, const ParamValues& values) {
  const char* text = values.Text(condition.name);
  switch (condition.test) {
    case ParamTest::kNone: return true;
    case ParamTest::kEnabled: return Is_Enable(text);
    case ParamTest::kNotEnabled: return !Is_Enable(text);
    case ParamTest::kPresent: return text != nullptr;
    case ParamTest::kAbsent: return text == nullptr;
    case ParamTest::kEquals:
      return text != nullptr && condition.value != nullptr &&
             std::strcmp(text, condition.value) == 0;
    case ParamTest::kNotEquals:
      // Exact negation of kEquals, so an absent text or a condition without a value counts as
      // different.
      return text == nullptr || condition.value == nullptr ||
             std::strcmp(text, condition.value) != 0;
  }
  return false;
}

namespace {

bool All_Hold(const ParamCondition (&conditions)[kMaxParamConditions], const ParamValues& values) {
  for (const ParamCondition& c : conditions) {
    if (!Param_Condition_Holds(c, values)) return false;
  }
  return true;
}

// All_Hold is also true for an array of unused slots, because kNone holds. Without this test,
// every optional row with an empty required_when would become required.
bool Any_Used(const ParamCondition (&conditions)[kMaxParamConditions]) {
  for (const ParamCondition& c : conditions) {
    if (c.test != ParamTest::kNone) return true;
  }
  return false;
}

bool Is_Choice(const ParamRule& rule, const char* text) {
  for (const char* choice : rule.choices) {
    // Unused slots are null and must be skipped before strcmp. The caller guarantees that text
    // itself is not null.
    if (choice != nullptr && std::strcmp(choice, text) == 0) return true;
  }
  return false;
}

ParamFailure Fail(int code, const char* message, const ParamRule& rule) {
  ParamFailure failure;
  failure.code = code;
  // The first non-null source wins: the check's message, then the row's, then the parameter name.
  // A nameless step with none of them fails with an empty message.
  if (message != nullptr) {
    failure.message = message;
  } else if (rule.message != nullptr) {
    failure.message = rule.message;
  } else if (rule.name != nullptr) {
    failure.message = rule.name;
  }
  return failure;
}

// Applies one rule; code 0 when it passes.
ParamFailure Apply_Rule(const AppRequestAgent& agent, const ParamRule& rule, ParamValues* values) {
  if (!All_Hold(rule.when, *values)) return {};
  const char* text = nullptr;
  if (rule.name != nullptr) {
    text = agent.Param(rule.name);
    bool required = rule.need == ParamNeed::kRequired ||
                    (Any_Used(rule.required_when) && All_Hold(rule.required_when, *values));
    if (text == nullptr) {
      if (required) return Fail(rule.missing_code, nullptr, rule);
    } else {
      switch (rule.kind) {
        case ParamKind::kText: break;
        case ParamKind::kLine:
          if (std::strpbrk(text, "\r\n") != nullptr) return Fail(rule.bad_code, nullptr, rule);
          break;
        case ParamKind::kBoolText:
          if (!Is_Parameter_Boolean_String(text)) return Fail(rule.bad_code, nullptr, rule);
          break;
        case ParamKind::kOneOf:
          if (!Is_Choice(rule, text)) return Fail(rule.bad_code, nullptr, rule);
          break;
        case ParamKind::kInteger:
        case ParamKind::kNonNegativeInteger: {
          int number = 0;
          if (agent.Int_Param(rule.name, &number) != 0)
            return Fail(rule.missing_code, nullptr, rule);
          if (rule.kind == ParamKind::kNonNegativeInteger && number < 0) {
            return Fail(rule.bad_code, nullptr, rule);
          }
          values->Set_Int(rule.name, number);
          break;
        }
      }
      values->Set(rule.name, text);
    }
  }
  if (rule.check != nullptr) {
    ParamVerdict verdict = rule.check(text, *values);
    if (verdict.code != 0) return Fail(verdict.code, verdict.message, rule);
  }
  return {};
}

}  // namespace

ParamFailure Walk_Param_Rules(const AppRequestAgent& agent, std::span<const ParamRule> rules,
                              ParamValues* values) {
  for (const ParamRule& rule : rules) {
    ParamFailure failure = Apply_Rule(agent, rule, values);
    // Values stored by earlier rows stay in *values after a failure.
    if (!failure.Ok()) return failure;
  }
  return {};
}

bool Check_Param_Rules(const AppRequestAgent& agent, std::span<const ParamRule> rules,
                       ParamValues* values) {
  return Check_Param_Tables(agent, {rules}, values);
}

ParamFailure Walk_Param_Tables(const AppRequestAgent& agent,
                               std::initializer_list<std::span<const ParamRule>> tables,
                               ParamValues* values) {
  for (std::span<const ParamRule> rules : tables) {
    // Passing the same values to each table lets a condition in a later table test a parameter
    // read by an earlier one.
    ParamFailure failure = Walk_Param_Rules(agent, rules, values);
    if (!failure.Ok()) return failure;
  }
  return {};
}

bool Check_Param_Tables(const AppRequestAgent& agent,
                        std::initializer_list<std::span<const ParamRule>> tables,
                        ParamValues* values) {
  ParamFailure failure = Walk_Param_Tables(agent, tables, values);
  if (failure.Ok()) return true;
  Print_Error_With_Message(failure.code, failure.message.c_str());
  return false;
}
