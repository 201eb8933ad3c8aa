/*
 * Exercises the rule walker with small in-memory requests. One shared table, kRules, covers the
 * kinds, conditions, checks and overrides, and kGood is a request that passes it; the cases change
 * one or a few parameters of kGood and compare the resulting code and message. Further tests look
 * at which values become known, at values set before the walk, at the printed output and at
 * walking two tables in sequence.
 */
#include "handlers/param_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Goes through Walk_Param_Rules, which prints nothing, so the tests can compare the failure
// itself.
ParamFailure Walk(std::span<const ParamRule> rules, const Params& params, ParamValues* values) {
  AppRequestAgent agent(params, "tester");
  return Walk_Param_Rules(agent, rules, values);
}

// Used by a row without a name, so it ignores its text and relies on both flags having been read
// by earlier rows.
ParamVerdict Refuse_Both_Enabled(const char*, ParamValues& values) {
  if (values.Enabled("a_enable") && values.Enabled("b_enable")) return {5302, "both enabled"};
  return {};
}

ParamVerdict Upper_Case_Derived(const char* value, ParamValues& values) {
  // The parameter is optional, and the check runs for an absent one as well.
  if (value == nullptr) return {};
  std::string upper(value);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // The null message makes the failure fall back to the row's message: "bad" becomes "BAD" and
  // fails with 5303 and "word_text".
  if (upper == "BAD") return {5303, nullptr};
  values.Put_Derived("upper", upper);
  return {};
}

// Row order is part of the test: "flag" and "mode" precede the rows whose conditions test them,
// "always" precedes "retry", and both enable flags precede the nameless step. The last row
// overrides missing_code, so its absence gives 5302 instead of the default 5303.
constexpr ParamRule kRules[] = {
    {.name = "name", .need = ParamNeed::kRequired},
    {.name = "flag", .need = ParamNeed::kRequired, .kind = ParamKind::kBoolText},
    {.name = "mode",
     .need = ParamNeed::kRequired,
     .kind = ParamKind::kOneOf,
     .choices = {"NAStoCloud", "CloudtoNAS"}},
    {.name = "category", .required_when = {{"mode", ParamTest::kEquals, "NAStoCloud"}}},
    {.name = "detail", .need = ParamNeed::kRequired, .when = {{"flag", ParamTest::kEnabled}}},
    {.name = "always", .kind = ParamKind::kBoolText, .when = {{"flag", ParamTest::kEnabled}}},
    {.name = "retry",
     .need = ParamNeed::kRequired,
     .when = {{"flag", ParamTest::kEnabled}, {"always", ParamTest::kNotEnabled}}},
    {.name = "start", .need = ParamNeed::kRequired, .kind = ParamKind::kNonNegativeInteger},
    {.name = "offset", .kind = ParamKind::kInteger},
    {.name = "word", .check = Upper_Case_Derived, .message = "word_text"},
    {.name = "a_enable", .kind = ParamKind::kBoolText},
    {.name = "b_enable", .kind = ParamKind::kBoolText},
    {.check = Refuse_Both_Enabled},
    {.name = "key", .need = ParamNeed::kRequired, .missing_code = 5302},
};

// Flag "false" switches off the detail, always and retry rows, and mode "CloudtoNAS" leaves
// category optional, so these five parameters are enough to pass.
const Params kGood = {
    {"name", "n"}, {"flag", "false"}, {"mode", "CloudtoNAS"}, {"start", "0"}, {"key", "k"}};

// Takes its parameters by value, so kGood stays unchanged and calls can be nested to alter several
// entries.
Params With(Params params, const std::string& name, const std::string& value) {
  for (auto& p : params) {
    if (p.first == name) {
      p.second = value;
      return params;
    }
  }
  params.emplace_back(name, value);
  return params;
}

Params Without(Params params, const std::string& name) {
  std::erase_if(params, [&](const auto& p) { return p.first == name; });
  return params;
}

}  // namespace

TEST(ParamRules, FirstFailureInTableOrderDecides) {
  struct Case {
    const char* label;
    Params params;
    int code;
    const char* message;
  };
  // For "two conditions hold", always is absent, which counts as not enabled, so retry is required
  // and missing. Setting always to "true" makes the second condition fail, and the walk passes
  // without retry. With b_enable "1" the row's own kind check fails before the cross-field step is
  // reached, hence the name as message.
  const Case cases[] = {
      {"all good", kGood, 0, ""},
      {"nothing at all", {}, 5303, "name"},
      {"only bad values: first rule still wins", {{"flag", "x"}, {"mode", "y"}}, 5303, "name"},
      {"empty name is present", With(kGood, "name", ""), 0, ""},
      {"capitalised boolean", With(kGood, "flag", "True"), 5302, "flag"},
      {"flag missing", Without(kGood, "flag"), 5303, "flag"},
      {"mode outside set", With(kGood, "mode", "nastocloud"), 5302, "mode"},
      {"conditional requirement holds", With(kGood, "mode", "NAStoCloud"), 5303, "category"},
      {"conditional requirement met", With(With(kGood, "mode", "NAStoCloud"), "category", ""), 0,
       ""},
      {"dependent rule applies", With(kGood, "flag", "true"), 5303, "detail"},
      {"two conditions hold", With(With(kGood, "flag", "true"), "detail", "d"), 5303, "retry"},
      {"second condition fails",
       With(With(With(kGood, "flag", "true"), "detail", "d"), "always", "true"), 0, ""},
      {"start negative", With(kGood, "start", "-1"), 5302, "start"},
      {"start not a number", With(kGood, "start", "1x"), 5303, "start"},
      {"start missing", Without(kGood, "start"), 5303, "start"},
      {"optional integer not a number", With(kGood, "offset", "z"), 5303, "offset"},
      {"check failure uses rule message", With(kGood, "word", "bad"), 5303, "word_text"},
      {"cross-field step", With(With(kGood, "a_enable", "true"), "b_enable", "true"), 5302,
       "both enabled"},
      {"kind check before cross-field step", With(With(kGood, "a_enable", "true"), "b_enable", "1"),
       5302, "b_enable"},
      {"missing code override", Without(kGood, "key"), 5302, "key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh for each case, since values left from an earlier one could satisfy conditions in the
    // next.
    ParamValues values;
    ParamFailure failure = Walk(kRules, c.params, &values);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(failure.message, c.message);
  }
}

TEST(ParamRules, OnlyValuesOfAppliedRulesAreKnown) {
  ParamValues values;
  // The request carries detail while flag stays "false", and an unlisted name that no row
  // mentions; both must remain unknown after a successful walk.
  Params params = With(With(kGood, "detail", "carried but not read"), "start", "12");
  params = With(params, "word", "abc");
  params = With(params, "unlisted", "x");
  ASSERT_TRUE(Walk(kRules, params, &values).Ok());
  EXPECT_STREQ(values.Text("name"), "n");
  EXPECT_EQ(values.Text("detail"), nullptr) << "flag is false, so detail must not be read";
  EXPECT_EQ(values.Text("unlisted"), nullptr);
  EXPECT_EQ(values.Text("category"), nullptr);
  // The fallback of -7 differs from any number in the request, so it shows whether a number was
  // stored: start yields 12, the absent offset yields the fallback.
  EXPECT_EQ(values.Int("start", -7), 12);
  EXPECT_EQ(values.Int("offset", -7), -7);
  EXPECT_STREQ(values.Derived("upper"), "ABC");
  EXPECT_FALSE(values.Enabled("flag"));
}

TEST(ParamRules, PresetValuesSteerConditions) {
  constexpr ParamRule kPresetRules[] = {
      {.name = "cloud_server_type",
       .need = ParamNeed::kRequired,
       .when = {{"preset", ParamTest::kAbsent}}},
      {.name = "JDcloud_server",
       .need = ParamNeed::kRequired,
       .when = {{"preset", ParamTest::kEquals, "JDcloud"}}},
  };
  {
    ParamValues values;
    // The preset makes kAbsent fail and kEquals hold: the first row is skipped, leaving
    // cloud_server_type unread although the request has it, and the second row fails because
    // JDcloud_server is absent.
    values.Set("preset", "JDcloud");
    ParamFailure failure = Walk(kPresetRules, {{"cloud_server_type", "x"}}, &values);
    EXPECT_EQ(failure.code, 5303);
    EXPECT_EQ(failure.message, "JDcloud_server");
    EXPECT_EQ(values.Text("cloud_server_type"), nullptr);
  }
  {
    // Without a preset the first row applies and fails, so the walk ends before JDcloud_server is
    // looked at.
    ParamValues values;
    ParamFailure failure = Walk(kPresetRules, {{"JDcloud_server", "h"}}, &values);
    EXPECT_EQ(failure.code, 5303);
    EXPECT_EQ(failure.message, "cloud_server_type");
  }
}

TEST(ParamRules, CheckPrintsOneEnvelopeOnFailure) {
  // The flag is bad as well, but the missing name comes earlier in the table, so the output must
  // show 5303 and "name".
  AppRequestAgent agent(Params{{"flag", "yes"}}, "tester");
  ParamValues values;
  testing::internal::CaptureStdout();
  bool ok = Check_Param_Rules(agent, kRules, &values);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("5303"), std::string::npos) << out;
  EXPECT_NE(out.find("\"name\""), std::string::npos) << out;

  AppRequestAgent good(kGood, "tester");
  testing::internal::CaptureStdout();
  ok = Check_Param_Rules(good, kRules, &values);
  out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  // Success must print nothing, because the handler still has its own answer to write.
  EXPECT_EQ(out, "");
}

TEST(ParamRules, TablesWalkAsOne) {
  constexpr ParamRule kFirst[] = {{.name = "a", .need = ParamNeed::kRequired}};
  constexpr ParamRule kSecond[] = {
      {.name = "b", .need = ParamNeed::kRequired, .when = {{"a", ParamTest::kEquals, "x"}}}};
  AppRequestAgent agent(Params{{"a", "x"}}, "tester");
  ParamValues values;
  // The row for b depends on a from the other table. It applies only because both tables share one
  // ParamValues, where a is already "x".
  ParamFailure failure = Walk_Param_Tables(agent, {kFirst, kSecond}, &values);
  EXPECT_EQ(failure.code, 5303);
  EXPECT_EQ(failure.message, "b");
  AppRequestAgent empty(Params{}, "tester");
  ParamValues none;
  // With a missing, the first table fails and the second is never walked.
  EXPECT_EQ(Walk_Param_Tables(empty, {kFirst, kSecond}, &none).message, "a");
}
