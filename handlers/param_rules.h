// Request validation as data.  A handler describes its parameters as a table
// of rules, walked from top to bottom; the first rule that fails decides the
// answer (5303 for a missing parameter, 5302 for a bad value, the parameter's
// name as message unless the rule says otherwise).  Rules see only the values
// that earlier rules have read, so a parameter that no rule reads stays
// unknown to the handler even when the request carries it.
//
// A typical table:
//
//   constexpr ParamRule kRules[] = {
//       {.name = "task_id", .need = ParamNeed::kRequired},
//       {.name = "backup_mode", .need = ParamNeed::kRequired,
//        .kind = ParamKind::kOneOf, .choices = {"NAStoCloud", "CloudtoNAS"}},
//       {.name = "connection_timeout", .need = ParamNeed::kRequired,
//        .when = {{"mission_mode_enable", ParamTest::kEnabled}}},
//       {.name = "start", .need = ParamNeed::kRequired,
//        .kind = ParamKind::kNonNegativeInteger},
//   };
//   ParamValues values;
//   if (!Check_Param_Rules(agent, kRules, &values)) return;  // answer printed
//   const char* id = values.Text("task_id");
#ifndef SFY_HANDLERS_PARAM_RULES_H_
#define SFY_HANDLERS_PARAM_RULES_H_

#include <initializer_list>
#include <map>
#include <span>
#include <string>

#include "platform/error_codes.h"
#include "platform/request_agent.h"

enum class ParamNeed {
  kRequired,  // absent: the rule's missing code
  kOptional,  // absent: accepted, the value stays unknown
};

enum class ParamKind {
  kText,                // any text, the empty text included
  kLine,                // any text without a line break (a NUL arrives as one)
  kBoolText,            // exactly "true" or "false"
  kOneOf,               // exactly one of `choices`
  kInteger,             // a whole decimal int; any other text counts as missing
  kNonNegativeInteger,  // as kInteger; a negative number is a bad value
};

// A test on a value that earlier rules have read (or that the handler set
// with ParamValues::Set before the walk).
enum class ParamTest {
  kNone,        // no test (an unused slot)
  kEnabled,     // present and exactly "true"
  kNotEnabled,  // absent or anything but "true"
  kPresent,
  kAbsent,
  kEquals,     // present and equal to `value`
  kNotEquals,  // absent or different from `value`
};

struct ParamCondition {
  const char* name = nullptr;
  ParamTest test = ParamTest::kNone;
  const char* value = nullptr;
};

// The outcome of a rule's own check: code 0 accepts; otherwise the code to
// answer and the message (nullptr: the rule's message or parameter name).
struct ParamVerdict {
  int code = 0;
  const char* message = nullptr;
};

class ParamValues;

// A rule's own check, run after the presence and kind checks have passed.
// `value` is the parameter's text, or nullptr when it is absent (optional
// parameters, and steps without a parameter name).  A check may record
// derived values (sealed keys, parsed lists) in `values`.
using ParamCheckFn = ParamVerdict (*)(const char* value, ParamValues& values);

inline constexpr int kMaxParamChoices = 8;
inline constexpr int kMaxParamConditions = 3;

// One row of a parameter table.  A row without `name` is a step that only
// runs `check` (cross-field rules); it reads nothing.
struct ParamRule {
  const char* name = nullptr;
  ParamNeed need = ParamNeed::kOptional;
  ParamKind kind = ParamKind::kText;
  // Allowed texts for kOneOf, compared exactly, in order; unused slots null.
  const char* choices[kMaxParamChoices] = {};
  // The row applies only when every used condition holds; otherwise the
  // parameter is not read at all (and stays unknown).
  ParamCondition when[kMaxParamConditions] = {};
  // With ParamNeed::kOptional: the parameter becomes required when every
  // used condition here holds (e.g. required only for one backup mode).
  ParamCondition required_when[kMaxParamConditions] = {};
  ParamCheckFn check = nullptr;
  int missing_code = kCodeParamMissing;
  int bad_code = kCodeParamBad;
  // The message of a failure of this row; nullptr: the parameter's name.
  const char* message = nullptr;
};

// The values a walk has read, plus texts the handler or the checks add.
// Texts are copies owned by this object; pointers stay valid until the same
// name is set again or the object ends.
class ParamValues {
 public:
  // The text read for `name` (or set with Set), nullptr when unknown.
  const char* Text(const char* name) const;
  bool Has(const char* name) const { return Text(name) != nullptr; }
  // True only when the text is known and exactly "true".
  bool Enabled(const char* name) const;
  // The number read by an integer rule for `name`; `fallback` when none.
  int Int(const char* name, int fallback = 0) const;

  // Records a text under `name` (replacing an earlier one), e.g. the preset
  // cloud type before a walk so that conditions can test it.
  void Set(const char* name, const char* text);
  void Set_Int(const char* name, int number);

  // Derived values kept beside the request texts under their own names.
  void Put_Derived(const std::string& name, std::string text);
  // The derived text for `name`, nullptr when none was put.
  const char* Derived(const std::string& name) const;

  // Free slot for the handler to hand context to its checks (not owned).
  void* context = nullptr;

 private:
  std::map<std::string, std::string> texts_;
  std::map<std::string, int> ints_;
  std::map<std::string, std::string> derived_;
};

// The first failure of a walk; code 0 when every rule passed.
struct ParamFailure {
  int code = 0;
  std::string message;
  bool Ok() const { return code == 0; }
};

// True when the condition holds for the values read so far.
bool Param_Condition_Holds(const ParamCondition& condition, const ParamValues& values);

// Walks the rules in order against the request and records every value read
// in *values.  Returns the first failure (code and message) or code 0.
// Prints nothing.
ParamFailure Walk_Param_Rules(const AppRequestAgent& agent, std::span<const ParamRule> rules,
                              ParamValues* values);

// Walk_Param_Rules, then on failure prints the error envelope with code and
// message.  True when every rule passed (nothing printed).
[[nodiscard]] bool Check_Param_Rules(const AppRequestAgent& agent, std::span<const ParamRule> rules,
                                     ParamValues* values);

// Walks several tables one after the other as if they were one, so that
// handlers can share blocks of rules.  First failure or code 0.
ParamFailure Walk_Param_Tables(const AppRequestAgent& agent,
                               std::initializer_list<std::span<const ParamRule>> tables,
                               ParamValues* values);

// Walk_Param_Tables, printing the error envelope on failure.  True when
// every rule passed.
[[nodiscard]] bool Check_Param_Tables(const AppRequestAgent& agent,
                                      std::initializer_list<std::span<const ParamRule>> tables,
                                      ParamValues* values);

#endif  // SFY_HANDLERS_PARAM_RULES_H_
