// The argument rules every built-in reads through, each on the values where rules part: halves,
// -0.5, a value that narrows to a half, NaN, a text where a number is wanted, a missing argument;
// and a row's adapter, argument count and result.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "function/Function_Args.h"
#include "variable/Instance_Class.h"
#include "testlib/TestHelpers.h"
#include "variable/ScriptValue.h"

namespace {

constexpr double kNaN = __builtin_nan("");
// A real just above 2.5 that single precision narrows to 2.5, and one just below 0.5 that it
// narrows to 0.5.
constexpr double kAboveTwoAndAHalf = 2.5000000001;
constexpr double kBelowHalf = 0.49999999999;

// The arguments of one call: one real, one text or none; released at the end.
struct Call {
  explicit Call(double v) { m_args.push_back(RealValue(v)); }
  explicit Call(const char* text) { m_args.push_back(testsupport::Str(text)); }
  Call() = default;
  ~Call() {
    for (ScriptValue& v : m_args) ReleaseValue(&v);
  }
  int32_t argc() const { return static_cast<int32_t>(m_args.size()); }
  const ScriptValue* args() const { return m_args.data(); }
  std::vector<ScriptValue> m_args;
};

// What each numeric rule gives for one argument, as a double (the bool rules as 0 or 1).
template <typename Rule>
double Number(const Call& call) {
  return static_cast<double>(Arg<Rule>(call.argc(), call.args(), 0));
}

struct Case {
  const char* rule;
  double (*read)(const Call&);
  // The answers for 2.5, 3.5, -0.5, kAboveTwoAndAHalf, kBelowHalf, NaN, a text, a missing argument.
  double answers[8];
};

constexpr double kMin32 = INT32_MIN;
constexpr double kMin64 = static_cast<double>(INT64_MIN);

const Case kCases[] = {
    {"Real", Number<Real>, {2.5, 3.5, -0.5, kAboveTwoAndAHalf, kBelowHalf, kNaN, 0, 0}},
    {"Single", Number<Single>, {2.5, 3.5, -0.5, 2.5, 0.5, kNaN, 0, 0}},
    {"RoundFromReal", Number<RoundFromReal>, {2, 4, 0, 3, 0, kMin32, 0, 0}},
    {"RoundFromSingle", Number<RoundFromSingle>, {2, 4, 0, 2, 0, kMin32, 0, 0}},
    {"Round64FromReal", Number<Round64FromReal>, {2, 4, 0, 3, 0, kMin64, 0, 0}},
    {"TruncFromReal", Number<TruncFromReal>, {2, 3, 0, 2, 0, kMin32, 0, 0}},
    {"FloorFromSingle", Number<FloorFromSingle>, {2, 3, -1, 2, 0, kMin32, 0, 0}},
    {"ColourFromReal", Number<ColourFromReal>, {2, 4, 0, 3, 0, 0, 0, 0}},
    {"ColourFromSingle", Number<ColourFromSingle>, {2, 4, 0, 2, 0, 0, 0, 0}},
    {"Flag", Number<Flag>, {1, 1, 0, 1, 0, 0, 0, 0}},
    {"FlagFromSingle", Number<FlagFromSingle>, {1, 1, 0, 1, 1, 0, 0, 0}},
    {"StrictFlag", Number<StrictFlag>, {1, 1, 0, 1, 0, 0, 0, 0}},
    {"IdOrNaN", Number<IdOrNaN>, {2.5, 3.5, -0.5, kAboveTwoAndAHalf, kBelowHalf, kNaN, kNaN, kNaN}},
    {"RoundIdOrNaN", Number<RoundIdOrNaN>, {2, 4, 0, 3, 0, kMin32, kMin32, kMin32}},
    {"TruncIdOrNaN", Number<TruncIdOrNaN>, {2, 3, 0, 2, 0, kMin32, kMin32, kMin32}},
};

bool Same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

TEST(ArgumentRulesTest, EachRuleOnTheValuesWhereRulesPart) {
  for (const Case& c : kCases) {
    const double inputs[] = {2.5, 3.5, -0.5, kAboveTwoAndAHalf, kBelowHalf, kNaN};
    for (size_t k = 0; k < std::size(inputs); ++k) {
      EXPECT_TRUE(Same(c.read(Call(inputs[k])), c.answers[k])) << c.rule << " of " << inputs[k];
    }
    EXPECT_TRUE(Same(c.read(Call("12")), c.answers[6])) << c.rule << " of a text";
    EXPECT_TRUE(Same(c.read(Call()), c.answers[7])) << c.rule << " of a missing argument";
  }
}

TEST(ArgumentRulesTest, TextRulesOnTextsNumbersAndMissingArguments) {
  const Call text("abc"), number(7.0), none;
  EXPECT_STREQ(Arg<Text>(text.argc(), text.args(), 0), "abc");
  EXPECT_EQ(Arg<Text>(number.argc(), number.args(), 0), nullptr);
  EXPECT_EQ(Arg<Text>(none.argc(), none.args(), 0), nullptr);
  EXPECT_STREQ(static_cast<const char*>(Arg<TextForm>(text.argc(), text.args(), 0)), "abc");
  EXPECT_STREQ(static_cast<const char*>(Arg<TextForm>(number.argc(), number.args(), 0)), "7");
  EXPECT_EQ(Arg<Value>(none.argc(), none.args(), 0)->Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Arg<Value>(number.argc(), number.args(), 0), number.args());
}

// Implementations for the rows below: each records what it was given.
struct Seen {
  CInstance* self = nullptr;
  int32_t a = 0;
  float b = 0.0f;
  double fixed = 0.0;
  std::string text;
} g_seen;

bool TakeAll(CInstance* self, int32_t a, float b, double fixed, const char* text) {
  g_seen = {self, a, b, fixed, text != nullptr ? text : "(none)"};
  return a > 0;
}
const char* Name() { return "named"; }
void Nothing(int32_t) {}

TEST(ArgumentRulesTest, ARowCountsItsArgumentsAndMapsTheAnswer) {
  constexpr BuiltinSpec kRows[] = {
      Bind<"take_all", &TakeAll, Self, RoundFromReal, Single, FixedAs<double, -1>, TextForm>(),
      Bind<"name", &Name>(),
      Bind<"nothing", &Nothing, TruncFromReal>(),
      BindCount<"any", &Nothing, TruncFromReal>(-1),
  };
  EXPECT_STREQ(kRows[0].name, "take_all");
  EXPECT_EQ(kRows[0].argCount, 3);  // Self and Fixed take no argument
  EXPECT_EQ(kRows[1].argCount, 0);
  EXPECT_EQ(kRows[2].argCount, 1);
  EXPECT_EQ(kRows[3].argCount, -1);

  CInstance self{0, 0, 100001, -1, false};
  ScriptValue args[3] = {RealValue(2.5), RealValue(kAboveTwoAndAHalf), RealValue(7)};
  ScriptValue result{};
  kRows[0].func(&result, &self, nullptr, 3, args);
  EXPECT_EQ(g_seen.self, &self);
  EXPECT_EQ(g_seen.a, 2);
  EXPECT_EQ(g_seen.b, 2.5f);
  EXPECT_EQ(g_seen.fixed, -1.0);
  EXPECT_EQ(g_seen.text, "7");
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 1.0);  // true

  // Fewer arguments than declared read as missing.
  result = RealValue(5.0);
  kRows[0].func(&result, nullptr, nullptr, 1, args);
  EXPECT_EQ(g_seen.b, 0.0f);
  EXPECT_EQ(result.real, 1.0);

  ScriptValue text{};
  kRows[1].func(&text, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(text.Kind(), VALUE_STRING);
  EXPECT_STREQ(text.str, "named");
  ReleaseValue(&text);

  // A void implementation leaves the result as it came in.
  ScriptValue untouched = RealValue(0.0);
  kRows[2].func(&untouched, nullptr, nullptr, 1, args);
  EXPECT_EQ(untouched.Kind(), VALUE_REAL);
  EXPECT_EQ(untouched.real, 0.0);
}

}  // namespace
