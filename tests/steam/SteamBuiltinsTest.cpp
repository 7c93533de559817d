// The 42 store built-ins: their names and counts in order, the strict argument check, the failure
// values without the client, and what each converts and answers over the fake client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Steam.h"
#include "run/Runtime_Reset.h"
#include "steam/Steam_Init.h"

using namespace testsupport;

namespace {

using Texts = std::vector<std::string>;

// What a call answered.
struct Answer {
  // The defaults are what Call answers when the name is not found: a real 0 with no error, while
  // ADD_FAILURE marks the test failed.
  uint32_t kind = VALUE_REAL;
  double real = 0;
  bool noText = false;  // a string value without text
  std::string text;
  std::string error;  // the run-time error's message line, "" for none
};

class SteamBuiltinsTest : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    // Call sets this again after every Error_ResetState, so each built-in in a test runs with the
    // same switch.
    Error_SetDialogSwitch(false);
  }
  // Registers the group (starting the client for app id `app`); logs cleared.
  void Register(uint32_t app) {
    // With 0, as in the silent-failure test, every built-in answers its failure value; the other
    // tests use 480.
    header.steamAppId = app;
    RegisterSteamFunctions();
    // This runs before the logs are cleared, so the calls made while the stats arrive never show
    // up in the tests' checks.
    Steam_Update();  // the stats arrive
    console.Clear();
    fake.ClearLog();
  }

  // Looks the built-in up by name and calls it with null self and other, passing the argument
  // count and array. Call owns the arguments and releases them afterwards. The error text is the
  // line after the first blank-line gap: "head\n\n\nIllegal argument count\nmore" gives "Illegal
  // argument count". A report without that gap is kept whole.
  static Answer Call(const char* name, std::vector<ScriptValue> args) {
    Answer answer;
    int32_t number = -1;
    if (!FindFunctionIndex(name, &number)) {
      ADD_FAILURE() << "no built-in " << name;
      return answer;
    }
    ScriptValue result{};
    // The result starts undefined, so the kind read back is the one the built-in set.
    result.kind = VALUE_UNDEFINED;
    g_VM.functions[number].func(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (ScriptValue& v : args) ReleaseValue(&v);
    answer.kind = result.kind;
    if (result.kind == VALUE_REAL) answer.real = result.real;
    if (result.kind == VALUE_STRING) {
      // A string result with a null pointer is the text-less failure answer that the
      // silent-failure checks expect.
      answer.noText = result.str == nullptr;
      if (result.str != nullptr) answer.text = result.str;
    }
    ReleaseValue(&result);
    // A null last error counts as no error.
    const std::string report = Error_GetLast() != nullptr ? Error_GetLast() : "";
    const size_t start = report.find("\n\n\n");
    if (start != std::string::npos) {
      const size_t end = report.find('\n', start + 3);
      // The length is end - start - 3, which drops the three newlines and the line's own newline.
      // With no newline after the gap, the rest of the report is taken.
      answer.error = report.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
    } else {
      answer.error = report;
    }
    // Clearing the error here means the next Call never sees a stale report.
    Error_ResetState();
    Error_SetDialogSwitch(false);
    return answer;
  }
  // A shortcut for calls that must succeed: it checks for a real kind and an empty error, then
  // answers the number.
  static double Real(const char* name, std::vector<ScriptValue> args) {
    const Answer a = Call(name, std::move(args));
    EXPECT_EQ(a.kind, VALUE_REAL) << name;
    EXPECT_EQ(a.error, "") << name;
    return a.real;
  }
  static ScriptValue R(double v) { return RealValue(v); }
};

// The group's rows: name, argument kinds ('s' string, 'r' real), in registration order.
struct Row {
  const char* name;
  const char* kinds;
};
// The 42 rows must stay in registration order, because the first test compares them by index. The
// length of each kinds string is the expected argument count.
const Row kRows[] = {
    {"steam_activate_overlay", "r"},
    {"steam_is_overlay_enabled", ""},
    {"steam_is_overlay_activated", ""},
    {"steam_get_persona_name", ""},
    {"steam_initialised", ""},
    {"steam_is_cloud_enabled_for_app", ""},
    {"steam_is_cloud_enabled_for_account", ""},
    {"steam_file_persisted", "s"},
    {"steam_get_quota_total", ""},
    {"steam_get_quota_free", ""},
    {"steam_file_write", "ssr"},
    {"steam_file_write_file", "ss"},
    {"steam_file_read", "s"},
    {"steam_file_delete", "s"},
    {"steam_file_exists", "s"},
    {"steam_file_size", "s"},
    {"steam_file_share", "s"},
    {"steam_publish_workshop_file", "ssss"},
    {"steam_is_screenshot_requested", ""},
    {"steam_send_screenshot", "srr"},
    {"steam_is_user_logged_on", ""},
    {"steam_get_user_steam_id", ""},
    {"steam_user_owns_dlc", "r"},
    {"steam_user_installed_dlc", "r"},
    {"steam_set_achievement", "s"},
    {"steam_get_achievement", "s"},
    {"steam_clear_achievement", "s"},
    {"steam_set_stat_int", "sr"},
    {"steam_set_stat_float", "sr"},
    {"steam_set_stat_avg_rate", "srr"},
    {"steam_get_stat_int", "s"},
    {"steam_get_stat_float", "s"},
    {"steam_get_stat_avg_rate", "s"},
    {"steam_reset_all_stats", ""},
    {"steam_reset_all_stats_achievements", ""},
    {"steam_stats_ready", ""},
    {"steam_create_leaderboard", "srr"},
    {"steam_upload_score", "sr"},
    {"steam_download_scores_around_user", "srr"},
    {"steam_download_scores", "srr"},
    {"steam_download_friends_scores", "s"},
    {"steam_upload_score_buffer", "srr"},
};

std::vector<ScriptValue> ArgsOf(const char* kinds) {
  std::vector<ScriptValue> args;
  // Each 's' becomes the string "a", and any other letter becomes the real 1; "ssr" gives "a",
  // "a", 1.
  for (const char* k = kinds; *k != '\0'; ++k) args.push_back(*k == 's' ? Str("a") : RealValue(1));
  return args;
}

TEST_F(SteamBuiltinsTest, TheGroupRegistersItsRowsInOrderWhateverTheClientDid) {
  // Both ids run to show that the count, names and argument counts do not depend on whether the
  // client started.
  for (uint32_t app : {0u, 480u}) {
    Runtime_Reset();
    GameHeader_SetLoaded(&header);
    // Taking the count before registering means only this group's functions are indexed from
    // first.
    const int32_t first = g_VM.functionCount;
    Register(app);
    ASSERT_EQ(g_VM.functionCount - first, 42);
    for (int32_t i = 0; i < 42; ++i) {
      EXPECT_STREQ(g_VM.functions[first + i].name, kRows[i].name) << i;
      EXPECT_EQ(g_VM.functions[first + i].argCount, static_cast<int32_t>(std::strlen(kRows[i].kinds))) << kRows[i].name;
    }
  }
}

TEST_F(SteamBuiltinsTest, WithoutTheClientEveryBuiltinFailsSilently) {
  Register(0);
  for (const Row& row : kRows) {
    const Answer a = Call(row.name, ArgsOf(row.kinds));
    EXPECT_EQ(a.error, "") << row.name;
    const std::string name = row.name;
    // The three kinds of failure answer are real 0 for steam_initialised, a text-less string for
    // the two text results, and real -1 for every other built-in.
    if (name == "steam_initialised") {
      EXPECT_EQ(a.kind, VALUE_REAL);
      EXPECT_EQ(a.real, 0);
    } else if (name == "steam_get_persona_name" || name == "steam_file_read") {
      EXPECT_EQ(a.kind, VALUE_STRING) << name;
      EXPECT_TRUE(a.noText) << name;
    } else {
      EXPECT_EQ(a.kind, VALUE_REAL) << name;
      EXPECT_EQ(a.real, -1) << name;
    }
  }
  // Nothing may be logged when the client is absent.
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SteamBuiltinsTest, WrongArgumentsAreReportedAndAnswerTheFailureValue) {
  Register(480);
  ScriptValue int32{};
  int32.i32 = 1;
  int32.kind = VALUE_INT32;
  ScriptValue flagged = RealValue(1);
  // A high bit set in the kind is enough for the argument to be rejected, even though the value is
  // still a real.
  flagged.kind |= 0x80000000u;
  struct Case {
    const char* what;
    const char* name;
    std::vector<ScriptValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"a real name", "steam_set_achievement", {R(1)}, "Illegal argument type"});
  cases.push_back({"two where one is expected", "steam_set_achievement", {Str("a"), Str("b")}, "Illegal argument count"});
  // steam_upload_score takes "sr", so a single real is wrong in both count and kind. Only the
  // count is reported.
  cases.push_back({"a wrong count and kind: the count only", "steam_upload_score", {R(1)}, "Illegal argument count"});
  cases.push_back({"an int32 where a real is expected", "steam_activate_overlay", {int32},
                   "Illegal argument type"});
  cases.push_back({"a real with a flag bit", "steam_activate_overlay", {flagged}, "Illegal argument type"});
  // When steam_file_read gets a wrong argument, it answers its text-less string rather than -1.
  cases.push_back({"a text for the string result", "steam_file_read", {R(1)}, "Illegal argument type"});
  for (Case& c : cases) {
    const Answer a = Call(c.name, std::move(c.args));
    EXPECT_EQ(a.error, c.error) << c.what;
    if (std::string(c.name) == "steam_file_read") {
      EXPECT_TRUE(a.noText) << c.what;
    } else {
      EXPECT_EQ(a.real, -1) << c.what;
    }
  }
  // A rejected call reaches the client not even once.
  EXPECT_TRUE(fake.CallLog().empty());
}

TEST_F(SteamBuiltinsTest, ArgumentsAreConvertedAndTheOperationsAnswer) {
  // The board exists before registration, so the uploads below can find it at the next update.
  fake.AddBoard("b");
  header.steamAppId = 480;
  RegisterSteamFunctions();
  // Before the stats arrived, then after.
  EXPECT_EQ(Real("steam_stats_ready", {}), 0);
  EXPECT_EQ(Real("steam_reset_all_stats", {}), 0);
  Steam_Update();
  EXPECT_EQ(Real("steam_stats_ready", {}), 1);
  EXPECT_EQ(Real("steam_reset_all_stats", {}), 1);
  fake.ClearLog();

  EXPECT_EQ(Real("steam_initialised", {}), 1);
  EXPECT_EQ(Real("steam_activate_overlay", {R(2.7)}), 1);      // truncated: "Players"
  EXPECT_EQ(Real("steam_activate_overlay", {R(-0.9)}), 1);     // truncated to 0
  // The uploads answer 1 and then 2. Their scores of 2.6 and 2.5 round to 3 and 2, as the logged
  // uploads below show.
  EXPECT_EQ(Real("steam_upload_score", {Str("b"), R(2.6)}), 1);  // rounded: 3
  EXPECT_EQ(Real("steam_upload_score", {Str("b"), R(2.5)}), 2);  // halves to even: 2
  // 1000.5 rounds to 1000 and 1001.4 rounds to 1001, and only the first check is logged as
  // BIsSubscribedApp 1000.
  EXPECT_EQ(Real("steam_user_owns_dlc", {R(1000.5)}), 0);
  EXPECT_EQ(Real("steam_user_owns_dlc", {R(1001.4)}), 1);
  // The uploads reach the client only at this update.
  Steam_Update();  // the board is found and the uploads sent
  EXPECT_EQ(fake.Calls("ActivateGameOverlay Players"), 1);
  EXPECT_EQ(fake.Calls("ActivateGameOverlay Friends"), 1);
  EXPECT_EQ(fake.Calls("UploadLeaderboardScore b 1 3 0"), 1);
  EXPECT_EQ(fake.Calls("UploadLeaderboardScore b 1 2 0"), 1);
  EXPECT_EQ(fake.Calls("BIsSubscribedApp 1000"), 1);

  // Text results are new copies; a write never goes past its text and terminator.
  const Answer persona = Call("steam_get_persona_name", {});
  EXPECT_EQ(persona.kind, VALUE_STRING);
  EXPECT_EQ(persona.text, "Player One");
  // A length of 100 still writes only "abc" and its terminator, so the stored size is 4.
  EXPECT_EQ(Real("steam_file_write", {Str("f.txt"), Str("abc"), R(100)}), 1);
  EXPECT_EQ(Real("steam_file_size", {Str("f.txt")}), 4);
  // A length of 2.5 limits the write to two bytes, so reading it back gives "ab".
  EXPECT_EQ(Real("steam_file_write", {Str("g.txt"), Str("abcdef"), R(2.5)}), 1);
  EXPECT_EQ(Call("steam_file_read", {Str("g.txt")}).text, "ab");
  const Answer missing = Call("steam_file_read", {Str("none.txt")});
  EXPECT_EQ(missing.kind, VALUE_STRING);
  EXPECT_TRUE(missing.noText);
  // A screenshot from a file that does not exist answers -1.
  EXPECT_EQ(Real("steam_send_screenshot", {Str("none.png"), R(1), R(1)}), -1);
}

}  // namespace
