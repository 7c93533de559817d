// The miscellaneous built-ins: their registration, debug output and the overlay, variables by
// name, the external library built-ins, and the window, clipboard and priority built-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "code/Code_Constant.h"
#include "code/Code_Function.h"
#include "code/Code_State.h"
#include "code/Extension_Main.h"
#include "code/VM_State.h"
#include "debug/Debug_State.h"
#include "extension/Support_DLL.h"
#include "function/Function_Misc.h"
#include "option/Option_Main.h"
#include "os/OS_Paths.h"
#include "os/OS_Platform.h"
#include "os/OS_Process.h"
#include "os/OS_Window.h"
#include "run/Run_Builtins.h"
#include "run/Run_CommandLine.h"
#include "runner/GameData.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/TestHelpers.h"
#include "variable/Variable_Main.h"

namespace builtintest {
namespace {

using testsupport::EnvOverride;
using testsupport::ProcessExited;
using testsupport::ProcessExitTrap;
using testsupport::TempDir;

// Each test starts with the miscellaneous built-ins and the built-in constants registered on top
// of the base fixture. Tests can then call the built-ins by name, and compiled scripts can use
// constants such as dll_cdecl, ty_real and ty_string.
class MiscBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterMiscFunctions();
    RegisterBuiltinConstants();
  }
};

// ---- Registration ----

struct Registered {
  // Compared with the registered name by string content, so the table's literals need not be the
  // registry's own pointers.
  const char* name;
  // Expected argument count. It is -1 for external_define and external_call, which the tests below
  // call with different numbers of arguments.
  int32_t args;
};

// The first block in registration order. ExpectRegistered compares by position, so order matters
// as much as the names.
const Registered kEvents[] = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3},
};

// Registered only while external calls are allowed. external_callN takes N+1 arguments: the
// definition id, then N values. external_defineN takes N+3 up to N=4: dll, name, N argument kinds
// and a result kind, as external_define2's five arguments are used below. From 5 to 8 it takes 3:
// dll, name and result kind.
const Registered kExternal[] = {
    {"external_define", -1}, {"external_call", -1}, {"external_free", 1}, {"external_define0", 3},
    {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
    {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
    {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
    {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
    {"external_call8", 9},
};

// The block that follows the external one, whether or not the external block was registered.
const Registered kAfterExternal[] = {
    {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1}, {"show_debug_overlay", 1},
    {"set_program_priority", 1}, {"set_application_title", 1}, {"variable_global_exists", 1},
    {"variable_global_get", 1}, {"variable_global_array_get", 2}, {"variable_global_array2_get", 3},
    {"variable_global_set", 2}, {"variable_global_array_set", 3}, {"variable_global_array2_set", 4},
    {"variable_local_exists", 1}, {"variable_local_get", 1}, {"variable_local_array_get", 2},
    {"variable_local_array2_get", 3}, {"variable_local_set", 2}, {"variable_local_array_set", 3},
    {"variable_local_array2_set", 4}, {"clipboard_has_text", 0}, {"clipboard_set_text", 1},
    {"clipboard_get_text", 0}, {"date_current_datetime", 0}, {"date_current_date", 0},
    {"date_current_time", 0}, {"date_create_datetime", 6}, {"date_create_date", 3}, {"date_create_time", 3},
    {"date_valid_datetime", 6}, {"date_valid_date", 3}, {"date_valid_time", 3}, {"date_inc_year", 2},
    {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2}, {"date_inc_hour", 2},
    {"date_inc_minute", 2}, {"date_inc_second", 2}, {"date_get_year", 1}, {"date_get_month", 1},
    {"date_get_week", 1}, {"date_get_day", 1}, {"date_get_hour", 1}, {"date_get_minute", 1},
    {"date_get_second", 1}, {"date_get_weekday", 1}, {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1},
    {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
    {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2},
    {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1},
    {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1},
    {"date_days_in_month", 1}, {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1},
    {"date_set_timezone", 1}, {"date_get_timezone", 0},
};

// The count is checked with ASSERT first, so the loop never indexes past either list. Each entry
// is then matched at the same position, which checks order as well as content.
void ExpectRegistered(const std::vector<Registered>& expected) {
  ASSERT_EQ(g_VM.functionCount, static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < g_VM.functionCount; ++i) {
    EXPECT_STREQ(g_VM.functions[i].name, expected[i].name) << "call number " << i;
    EXPECT_EQ(g_VM.functions[i].argCount, expected[i].args) << expected[i].name;
  }
}

// The expected lists are built from the three tables. One keeps all three blocks; the other drops
// the external block but keeps the same relative order.
TEST_F(MiscBuiltinsTest, RegistersInItsOrderWithTheExternalBuiltinsOnlyWhileAllowed) {
  std::vector<Registered> all(std::begin(kEvents), std::end(kEvents));
  std::vector<Registered> withoutExternal = all;
  all.insert(all.end(), std::begin(kExternal), std::end(kExternal));
  all.insert(all.end(), std::begin(kAfterExternal), std::end(kAfterExternal));
  withoutExternal.insert(withoutExternal.end(), std::begin(kAfterExternal), std::end(kAfterExternal));
  // SetUp has already registered once. Freeing first makes the count start from nothing, so it is
  // not doubled.
  FreeBuiltinFunctions();
  RegisterMiscFunctions();
  ExpectRegistered(all);

  FreeBuiltinFunctions();
  // With this flag set, only the external block is left out. Everything after it moves up to close
  // the gap, as withoutExternal expects.
  g_code.extension.ExternalCallsDisabled = 1;
  RegisterMiscFunctions();
  ExpectRegistered(withoutExternal);
}

// The switch -steam and the header's bit 0x1000 each keep the external built-ins out of the
// registration the game's start makes.
TEST_F(MiscBuiltinsTest, SteamSwitchAndHeaderFlagLeaveTheExternalBuiltinsUnknown) {
  struct Case {
    const char* commandLine;
    uint32_t headerBits;
    bool known;
  };
  // One case turns each switch on by itself, and a baseline has neither. In all three, a built-in
  // outside the external block is expected to stay known.
  const Case cases[] = {
      {"prog", 0, true},
      {"prog -steam", 0, false},
      {"prog", kHeaderNoExternalCalls, false},
  };
  // DebugConsole points at a local recording console for the loop and is put back after it.
  testsupport::RecordingConsole log;
  tagIConsole* savedDebug = DebugConsole;
  DebugConsole = &log;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine) + " bits " + std::to_string(c.headerBits));
    // Freeing each round means the lookups below see only the registration made by this round's
    // load.
    FreeBuiltinFunctions();
    ParseCommandLine(c.commandLine);
    testsupport::GameHeader h;
    h.optionBits = c.headerBits;
    testsupport::GameDataBuilder g;
    // A minimal game image: the Gen8 chunk carries the header with this case's option bits,
    // followed by an Strg chunk.
    g.Gen8(h).Strg();
    const std::vector<uint8_t> file = g.Build();
    // Loading the image and scanning its header registers the built-ins. FindFunctionIndex answers
    // true or false, which is compared with known.
    ASSERT_TRUE(GameData_LoadImage(file.data(), file.size()) && GameData_ScanHeader());
    EXPECT_EQ(FindFunctionIndex("external_define", nullptr), c.known);
    EXPECT_EQ(FindFunctionIndex("external_call8", nullptr), c.known);
    EXPECT_TRUE(FindFunctionIndex("show_debug_message", nullptr));
    // Both resets are needed so the next case starts with no loaded data and no -steam switch left
    // from this one.
    GameData_Free();
    CommandLine_Reset();
  }
  DebugConsole = savedDebug;
}

// ---- Debug output ----

TEST_F(MiscBuiltinsTest, ShowDebugMessageWritesTheValueTextAsOneLine) {
  struct Case {
    ScriptValue value;
    const char* line;
  };
  // A whole real prints without decimals and a fraction prints with two: 0.5 gives "0.50". A
  // string prints byte for byte, so format specifiers and UTF-8 pass through unchanged. An empty
  // text gives an empty line.
  const Case cases[] = {
      {RealValue(12), "12\n"},
      {RealValue(0.5), "0.50\n"},
      {Str("%d %s%n"), "%d %s%n\n"},  // never taken as a format
      {Str("caf\xC3\xA9"), "caf\xC3\xA9\n"},
      {NoText(), "\n"},
      {Undefined(), "undefined\n"},
      {Int64(-5), "-5\n"},
  };
  for (const Case& c : cases) {
    // Cleared each round so Lines holds only this call's output. ElementsAre then proves that
    // exactly one line was written.
    m_console.Clear();
    Call("show_debug_message", {c.value});
    EXPECT_THAT(m_console.Lines(), ::testing::ElementsAre(c.line));
  }
}

TEST_F(MiscBuiltinsTest, ShowDebugOverlaySwitchesTheShowBitOnlyForOneRealAbove05) {
  struct Case {
    std::vector<ScriptValue> args;
    uint32_t before;
    uint32_t after;
  };
  // Only the shown bit changes; other bits such as the audio bit stay as they were. With audio set
  // before, 0.6 gives audio plus shown. A string, an int32 or a second argument leaves the flags
  // exactly as they were.
  const Case cases[] = {
      {{RealValue(1)}, 0, kDebugOverlayShown},
      {{RealValue(0.6)}, kDebugOverlayAudio, kDebugOverlayAudio | kDebugOverlayShown},
      {{RealValue(0.5)}, kDebugOverlayShown | kDebugOverlayAudio, kDebugOverlayAudio},  // not above 0.5
      {{RealValue(0)}, kDebugOverlayShown, 0},
      {{Str("1")}, 0, 0},                    // not a real
      {{Int32(1)}, 0, 0},                    // not a real either
      {{RealValue(1), RealValue(1)}, 0, 0},  // two arguments
  };
  for (const Case& c : cases) {
    // Each case sets its own starting flags, so no result carries over into the next case.
    g_Debug.DebugOverlayFlags = c.before;
    Call("show_debug_overlay", c.args);
    EXPECT_EQ(g_Debug.DebugOverlayFlags, c.after);
  }
}

// ---- Variables by name ----

TEST_F(MiscBuiltinsTest, GlobalVariablesByNameAreTheGlobalsOfCode) {
  Call("variable_global_set", {Str("score"), RealValue(10)});
  EXPECT_EQ(CallReal("variable_global_get", {Str("score")}), 10.0);
  // The built-in and the compiled global.score read the same storage. is_array is 0, so a
  // whole-value set stores a plain real.
  EXPECT_EQ(RunScript("return global.score;").real, 10.0);
  EXPECT_EQ(RunScript("return is_array(global.score);").real, 0.0);
  EXPECT_EQ(CallReal("variable_global_exists", {Str("score")}), 1.0);
  // With the uninitialised-variable option off, any name reads (and is then known).
  EXPECT_EQ(CallReal("variable_global_exists", {Str("never_set")}), 1.0);
  // The exists call itself created the name in the user-variable table. That is why it answers 1.
  EXPECT_NE(FindUserVariable("never_set"), -1);

  RunScript("global.lives = \"three\";");
  EXPECT_EQ(Call("variable_global_get", {Str("lives")}).text, "three");

  // An array element of an unset global makes it an array, padded with zeros.
  Call("variable_global_array_set", {Str("a"), RealValue(2), RealValue(7)});
  // Setting index 2 of an unset name pads indices 0 and 1 with zeros. The string form shows a
  // single row of three.
  EXPECT_EQ(RunScript("return string(global.a);").text, "{ { 0,0,7 },  }");
  EXPECT_EQ(CallReal("variable_global_array_get", {Str("a"), RealValue(2)}), 7.0);
  // 2.5 rounds to 2 because ties go to even, so it reads the 7 stored at index 2.
  EXPECT_EQ(CallReal("variable_global_array_get", {Str("a"), RealValue(2.5)}), 7.0);  // rounded, ties to even
  Call("variable_global_array2_set", {Str("grid"), RealValue(1), RealValue(2), Str("x")});
  EXPECT_EQ(Call("variable_global_array2_get", {Str("grid"), RealValue(1), RealValue(2)}).text, "x");
  // A two-index set is visible to compiled code as global.grid[1, 2].
  EXPECT_EQ(RunScript("return global.grid[1, 2];").text, "x");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(MiscBuiltinsTest, LocalVariablesByNameAreSelfsVariables) {
  Call("variable_local_set", {Str("hp"), RealValue(3)});
  EXPECT_EQ(CallReal("variable_local_get", {Str("hp")}), 3.0);
  EXPECT_EQ(RunScript("return hp;").real, 3.0);
  Call("variable_local_array_set", {Str("list"), RealValue(1), RealValue(9)});
  EXPECT_EQ(CallReal("variable_local_array_get", {Str("list"), RealValue(1)}), 9.0);
  Call("variable_local_array2_set", {Str("m"), RealValue(2), RealValue(0), RealValue(4)});
  EXPECT_EQ(CallReal("variable_local_array2_get", {Str("m"), RealValue(2), RealValue(0)}), 4.0);
  // The locally set two-dimensional value is self's own variable m, as compiled code sees it.
  EXPECT_EQ(RunScript("return m[2, 0];").real, 4.0);
  // Nothing went to the globals.
  EXPECT_EQ(RunScript("return variable_global_get(\"hp\");").real, 0.0);
}

// Backing store for test_writable. Reset in the test because it is a plain global that outlives
// each test.
double g_Writable = 0;
// Always yields 42. It is registered with no setter, so test_constant is read-only.
bool GetConstant(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, 42);
  return true;
}
bool GetWritable(CInstance*, int32_t, ScriptValue* out) {
  SetReal(out, g_Writable);
  return true;
}
// Stores only the real field of the value, which is enough for the reals the test writes.
bool SetWritable(CInstance*, int32_t, const ScriptValue* value) {
  g_Writable = value->real;
  return true;
}

TEST_F(MiscBuiltinsTest, LocalFormsReachBuiltinVariablesThroughTheirAccessors) {
  RegisterBuiltinVariable("test_constant", GetConstant, nullptr);
  RegisterBuiltinVariable("test_writable", GetWritable, SetWritable);
  g_Writable = 0;
  // With a null setter, the write is dropped. The get still answers the getter's 42, and no error
  // is raised.
  Call("variable_local_set", {Str("test_constant"), RealValue(5)});  // read-only: ignored, unreported
  EXPECT_EQ(CallReal("variable_local_get", {Str("test_constant")}), 42.0);
  EXPECT_EQ(TakeError(), "");
  Call("variable_local_set", {Str("test_writable"), RealValue(6)});
  EXPECT_EQ(g_Writable, 6.0);
  EXPECT_EQ(CallReal("variable_local_get", {Str("test_writable")}), 6.0);
  // The written value went through SetWritable into g_Writable. No entry was created in self's
  // variable list under that id.
  EXPECT_EQ(m_self.i_variables->Lookup(GetVariableId("test_writable")), nullptr);  // not a list variable
}

TEST_F(MiscBuiltinsTest, ArrayIndicesAreCheckedBeforeAnyAccess) {
  // Gives global.a = [0, 5]. The final check proves no case below changed it.
  Call("variable_global_array_set", {Str("a"), RealValue(1), RealValue(5)});
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  // Indices are rounded before the check: 31999.5 is a tie and goes to the even 32000, which is
  // refused with a message. A negative index in either position raises no message but sets
  // arrayIndexError.flag. That includes -1e300, which does not overflow into a valid index.
  const Case cases[] = {
      {"variable_global_array_get", {Str("a"), RealValue(32000)}, "Array index >= 32000"},
      {"variable_global_array_set",
       {Str("a"), RealValue(31999.5), RealValue(1)},
       "Array index >= 32000"},  // rounds to 32000
      {"variable_global_array2_get", {Str("a"), RealValue(0), RealValue(32000)}, "Array index >= 32000"},
      {"variable_global_array2_set", {Str("a"), RealValue(32000), RealValue(0), RealValue(1)}, "Array index >= 32000"},
      {"variable_global_array_set", {Str("a"), RealValue(-1), RealValue(1)}, ""},  // negative: no message
      {"variable_global_array2_set", {Str("a"), RealValue(-1), RealValue(5), RealValue(1)}, ""},
      {"variable_global_array2_set", {Str("a"), RealValue(0), RealValue(-2), RealValue(1)}, ""},
      {"variable_global_array_get", {Str("a"), RealValue(-1e300)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case so a 1 afterwards comes from this call alone.
    g_variable.arrayIndexError.flag = 0;
    // Every refused access, read or write, answers real 0.
    EXPECT_EQ(CallReal(c.name, c.args), 0.0);
    const std::string error = TakeError();
    // An empty expected message marks the negative-index cases. Those are checked through the flag
    // instead of the error text.
    if (c.message[0] == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_EQ(g_variable.arrayIndexError.flag, 1);
    } else {
      EXPECT_THAT(error, ::testing::HasSubstr(c.message));
    }
  }
  // Nothing was written: a is still [0, 5].
  EXPECT_EQ(RunScript("return string(global.a);").text, "{ { 0,5 },  }");
}

TEST_F(MiscBuiltinsTest, ElementReadOfANonArrayIsFatalAndElementWriteMakesAnArray) {
  // Setting an element of a name that holds a real replaces the real with an array. The 3 is lost
  // and index 0 is padded with 0.
  Call("variable_global_set", {Str("n"), RealValue(3)});
  Call("variable_global_array_set", {Str("n"), RealValue(1), RealValue(8)});
  EXPECT_EQ(RunScript("return string(global.n);").text, "{ { 0,8 },  }");

  Call("variable_global_set", {Str("m"), RealValue(3)});
  // The trap turns the fatal exit into a ProcessExited exception, so EXPECT_THROW can observe it
  // without ending the test binary.
  ProcessExitTrap trap;
  EXPECT_THROW(Call("variable_global_array_get", {Str("m"), RealValue(0)}), ProcessExited);  // fatal
  EXPECT_THAT(TakeError(), ::testing::HasSubstr("trying to index a variable which is not an array"));
}

TEST_F(MiscBuiltinsTest, MissingVariablesFollowTheUninitialisedVariableOption) {
  // With the option on, reading an unknown name does not create it: exists answers 0 and get
  // answers kUninitialisedValue. A name becomes known only once it is set.
  g_Options.uninitialisedVariables = true;
  EXPECT_EQ(CallReal("variable_global_exists", {Str("unknown")}), 0.0);
  EXPECT_EQ(CallReal("variable_global_get", {Str("unknown")}), kUninitialisedValue);
  EXPECT_EQ(CallReal("variable_local_exists", {Str("unknown")}), 0.0);
  Call("variable_local_set", {Str("known"), RealValue(1)});
  EXPECT_EQ(CallReal("variable_local_exists", {Str("known")}), 1.0);
}

// A name that is not a string with text names nothing: every variable built-in does nothing and
// answers real 0.
TEST_F(MiscBuiltinsTest, NameThatIsNotAStringIsANoOpAnsweringZero) {
  // Set first so the end of the loop can check that no refused call touched an existing global.
  Call("variable_global_set", {Str("x"), RealValue(1)});
  // (None of these holds anything to release.)
  for (const ScriptValue& name : {RealValue(5), NoText(), Undefined(), Int32(100000)}) {
    // Taken per name so each name's round is checked separately for new user variables.
    const int32_t known = UserVariableCount();
    for (const Registered& r : kAfterExternal) {
      const std::string fn = r.name;
      // Only the variable_ built-ins are picked from kAfterExternal. The clipboard and date
      // built-ins are skipped.
      if (fn.rfind("variable_", 0) != 0) continue;
      SCOPED_TRACE(fn);
      std::vector<ScriptValue> args = {name};
      // The remaining arguments are padded with real 1 up to the registered count. That way only
      // the name can be at fault.
      for (int32_t i = 1; i < r.args; ++i) args.push_back(RealValue(1));
      const Answer a = Call(r.name, args);
      EXPECT_EQ(a.kind, VALUE_REAL);
      EXPECT_EQ(a.real, 0.0);
    }
    EXPECT_EQ(UserVariableCount(), known);
    // The local forms added nothing to self's variable list either.
    EXPECT_EQ(m_self.i_variables->m_Count, 0);
    EXPECT_EQ(TakeError(), "");
  }
  EXPECT_EQ(CallReal("variable_global_get", {Str("x")}), 1.0);

  // A local form without a calling instance does nothing either.
  ScriptValue result{};
  // args[0] holds a string, so it is released by hand at the end. args[1] is a real and needs no
  // release.
  ScriptValue args[2] = {Str("y"), RealValue(2)};
  int32_t number = -1;
  ASSERT_TRUE(FindFunctionIndex("variable_local_set", &number));
  // Called through the function pointer with null self and other. This is the case the Call helper
  // cannot produce.
  g_VM.functions[number].func(&result, nullptr, nullptr, 2, args);
  ASSERT_TRUE(FindFunctionIndex("variable_local_exists", &number));
  g_VM.functions[number].func(&result, nullptr, nullptr, 1, args);
  // exists answers 0 here because the set without an instance created nothing.
  EXPECT_EQ(result.real, 0.0);
  ReleaseValue(&args[0]);
}

// ---- Window, clipboard and priority ----

TEST_F(MiscBuiltinsTest, TitleAndPriorityGoToTheWindowAndProcessServices) {
  OS_SetWindowService(OS_FakeWindowService());
  OS_SetProcessService(OS_FakeProcessService());
  OSFakeWindowState& window = OS_FakeWindowState();
  // The fake's state is shared, so it is reset here, and both services are removed at the end of
  // the test.
  window = OSFakeWindowState{};
  window.windowExists = true;

  // The title is passed through unchanged. UTF-8 bytes and %s arrive as written.
  Call("set_application_title", {Str("caf\xC3\xA9 %s")});
  EXPECT_EQ(window.title, "caf\xC3\xA9 %s");
  Call("set_application_title", {RealValue(5)});  // not a string: ignored
  EXPECT_EQ(window.title, "caf\xC3\xA9 %s");

  struct Case {
    double level;
    int32_t set;
  };
  // The level is rounded with ties to even: 2.5 gives 2 and -2.5 gives -2. Any result outside
  // -3..3 sets priority 0; 3.5 rounds to 4, so it gives 0. NaN and 1e300 also give 0.
  const Case cases[] = {{7, 0}, {2.5, 2}, {3, 3}, {3.5, 0}, {-3, -3}, {-2.5, -2}, {-4, 0}, {1e300, 0}, {NAN, 0}};
  for (const Case& c : cases) {
    // 99 is a sentinel. Since every case ends on a value other than 99, each call is shown to have
    // written the priority.
    OS_FakeProcessState().priority = 99;
    Call("set_program_priority", {RealValue(c.level)});
    EXPECT_EQ(OS_FakeProcessState().priority, c.set) << c.level;
  }

  // The handles are pointer values.
  for (const char* name : {"window_handle", "window_device"}) {
    ScriptValue handle{};
    // The handle is returned through the third argument, so it can be passed back to is_ptr in the
    // next call.
    EXPECT_EQ(Call(name, {}, &handle).kind, VALUE_PTR);
    EXPECT_EQ(CallReal("is_ptr", {handle}), 1.0) << name;
  }
  window.active = true;
  // Focus is read from the fake's active flag, in both directions.
  EXPECT_TRUE(IsGameWindowFocused());
  window.active = false;
  EXPECT_FALSE(IsGameWindowFocused());
  OS_SetWindowService(nullptr);
  OS_SetProcessService(nullptr);
}

// The clipboard round trip through the real service under the headless video driver.
TEST_F(MiscBuiltinsTest, ClipboardRoundTripUnderTheHeadlessDriver) {
  // The override selects SDL's offscreen driver for this scope, so the real clipboard service
  // works with no display.
  EnvOverride driver("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(InitPlatformUI());
  Call("clipboard_set_text", {Str("abc")});
  EXPECT_EQ(CallReal("clipboard_has_text", {}), 1.0);
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "abc");
  Call("clipboard_set_text", {Str("h\xC3\xA9llo\nworld")});
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "h\xC3\xA9llo\nworld");

  // A value that is not a string puts nothing on the clipboard.
  for (ScriptValue v : {RealValue(5), Undefined(), Int64(7)}) {
    Call("clipboard_set_text", {v});
    EXPECT_EQ(Call("clipboard_get_text", {}).text, "h\xC3\xA9llo\nworld");
  }
  // The system tells only a non-empty text apart from none: an empty text reads as no text.
  Call("clipboard_set_text", {NoText()});
  EXPECT_EQ(CallReal("clipboard_has_text", {}), 0.0);
  // get still answers a string kind with empty text, never a non-string value.
  const Answer empty = Call("clipboard_get_text", {});
  EXPECT_EQ(empty.kind, VALUE_STRING);
  EXPECT_EQ(empty.text, "");
  // After shutdown there is no video system, so the calls below take the path that has no
  // clipboard.
  ShutdownPlatformUI();

  // With no video system there is no clipboard: no text, and setting does nothing.
  EXPECT_EQ(CallReal("clipboard_has_text", {}), 0.0);
  Call("clipboard_set_text", {Str("lost")});
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "");
}

TEST_F(MiscBuiltinsTest, ClipboardFakeKeepsAnEmptyTextAsText) {
  OS_SetWindowService(OS_FakeWindowService());
  OS_FakeWindowState() = OSFakeWindowState{};
  // Unlike the real service, the fake keeps "" as text: has_text is 1 and the stored clipboard is
  // the empty string.
  EXPECT_EQ(CallReal("clipboard_has_text", {}), 0.0);
  Call("clipboard_set_text", {Str("")});
  EXPECT_EQ(CallReal("clipboard_has_text", {}), 1.0);
  EXPECT_EQ(OS_FakeWindowState().clipboard, "");
  Call("clipboard_set_text", {Str("abc")});
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "abc");
  OS_SetWindowService(nullptr);
}

// ---- External library built-ins ----

// A game folder holding the test library as fixture.so.
class ExternalBuiltinsTest : public MiscBuiltinsTest {
 protected:
  // The fixture library is copied into a temporary game folder as fixture.so, and XDG_DATA_HOME is
  // pointed inside that folder. Definitions naming fixture.dll, as well as fixture.so, reach this
  // copy, as the tests below show.
  void SetUp() override {
    MiscBuiltinsTest::SetUp();
    std::filesystem::copy_file(EXTERNAL_FIXTURE, m_dir.path() / "fixture.so");
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "data.win").c_str());
  }
  void TearDown() override {
    // Loaded libraries and game paths are released before the base teardown. The temporary folder
    // is removed after that, when the members are destroyed.
    DLL_FreeAll();
    FreeGamePaths();
    MiscBuiltinsTest::TearDown();
  }
  TempDir m_dir;
  // Optional, because the path depends on m_dir and the override can only be built in SetUp.
  std::optional<EnvOverride> m_data;
};

TEST_F(ExternalBuiltinsTest, DefinesAndCallsFunctionsOfRealAndStringArguments) {
  // (dll, name, calltype, restype, argnumb, argtypes...): a text and a real giving a text.
  const double label = CallReal("external_define", {Str("fixture.dll"), Str("fixture_label"), RealValue(0),
                                                    RealValue(1), RealValue(2), RealValue(1), RealValue(0)});
  // A failed definition answers -1, so any value of 0 or more is a usable id.
  ASSERT_GE(label, 0);
  // The real 12.5 comes back in the text as "12.5". external_call and external_call2 both reach
  // the same definition.
  EXPECT_EQ(Call("external_call", {RealValue(label), Str("score"), RealValue(12.5)}).text, "score:12.5");
  EXPECT_EQ(Call("external_call2", {RealValue(label), Str("hi"), RealValue(-1)}).text, "hi:-1");

  // external_define2(dll, name, argtype1, argtype2, restype): the same shape, C convention.
  const double label2 = CallReal("external_define2",
                                 {Str("fixture.dll"), Str("fixture_label"), RealValue(1), RealValue(0), RealValue(1)});
  ASSERT_GE(label2, 0);
  EXPECT_EQ(Call("external_call", {RealValue(label2), Str("x"), RealValue(2)}).text, "x:2");

  const double add =
      CallReal("external_define2", {Str("fixture.dll"), Str("fixture_add"), RealValue(0), RealValue(0), RealValue(0)});
  EXPECT_EQ(CallReal("external_call2", {RealValue(add), RealValue(1.25), RealValue(2)}), 3.25);
  // The call supplies one argument for a two-argument definition. The missing one is 0, so 1 + 0
  // gives 1.
  EXPECT_EQ(CallReal("external_call2", {RealValue(add), RealValue(1)}), 1.0);  // a left-out argument is 0

  // external_define5 takes only a result kind. The five arguments are passed as reals and come
  // back joined by spaces.
  const double five = CallReal("external_define5", {Str("fixture.dll"), Str("fixture_five"), RealValue(1)});
  EXPECT_EQ(
      Call("external_call5", {RealValue(five), RealValue(1), RealValue(2), RealValue(3), RealValue(4), RealValue(5)})
          .text,
      "1 2 3 4 5");
  const double none = CallReal("external_define0", {Str("fixture.dll"), Str("fixture_null"), RealValue(1)});
  const Answer nothing = Call("external_call0", {RealValue(none)});
  EXPECT_EQ(nothing.kind, VALUE_STRING);
  // A null string result comes back as a string kind marked noText, not as an empty text.
  EXPECT_TRUE(nothing.noText);

  // Through compiled code, with the convention and kind constants.
  EXPECT_EQ(RunScript("var f; f = external_define(\"fixture.so\", \"fixture_length\", dll_cdecl, ty_real, 1, ty_string);"
                      "return external_call(f, \"four\");")
                .real,
            4.0);

  // After external_free the definitions answer 0.
  Call("external_free", {Str("fixture.dll")});
  // external_free unloads by dll name. A later call on the freed definition answers 0 and raises
  // no error.
  EXPECT_EQ(CallReal("external_call2", {RealValue(add), RealValue(1), RealValue(1)}), 0.0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(ExternalBuiltinsTest, RefusedDefinitionsAndCallsAreReportedAsNonFatalErrors) {
  // argnumb 16 followed by sixteen real kinds: the largest definition that is allowed.
  std::vector<ScriptValue> sixteen = {Str("fixture.so"), Str("fixture_sum16"), RealValue(0), RealValue(0),
                                      RealValue(16)};
  for (int i = 0; i < 16; ++i) sixteen.push_back(RealValue(0));
  std::vector<ScriptValue> seventeen = {Str("fixture.so"), Str("fixture_sum16"), RealValue(0), RealValue(0),
                                        RealValue(17)};
  for (int i = 0; i < 17; ++i) seventeen.push_back(RealValue(0));
  // A definition id plus seventeen values, one more argument than any function can take.
  std::vector<ScriptValue> callOf17 = {RealValue(0)};
  for (int i = 0; i < 17; ++i) callOf17.push_back(RealValue(i));

  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    double result;
    const char* message;
  };
  // A wrong argument count or arity answers 0. When the library, the symbol or the dll name fails,
  // the answer is -1. In the fourth case, argnumb 5 with a string as the third kind is refused.
  // The last case matches the empty string, so it only checks that any error is non-fatal.
  const Case cases[] = {
      {"external_define",
       {Str("fixture.so"), Str("fixture_add"), RealValue(0), RealValue(0), RealValue(2), RealValue(0), RealValue(0),
        RealValue(0), RealValue(0), RealValue(0), RealValue(0)},
       0,
       "Wrong number of arguments to external_define()"},
      {"external_define",
       {Str("fixture.so"), Str("fixture_add"), RealValue(0), RealValue(0)},
       0,
       "Wrong number of arguments to external_define()"},
      {"external_define", seventeen, 0, "DLL functions can have at most 16 arguments"},
      {"external_define",
       {Str("fixture.so"), Str("fixture_five"), RealValue(0), RealValue(1), RealValue(5), RealValue(0), RealValue(0),
        RealValue(1), RealValue(0), RealValue(0)},
       0,
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"external_define",
       {Str("fixture.so"), Str("no_such"), RealValue(0), RealValue(0), RealValue(0)},
       -1,
       "Error defining an external function."},
      {"external_define1",
       {Str("missing.dll"), Str("fixture_length"), RealValue(1), RealValue(0)},
       -1,
       "Error defining an external function."},
      {"external_define",
       {RealValue(1), Str("fixture_add"), RealValue(0), RealValue(0), RealValue(0)},
       -1,
       "Error defining an external function."},
      // More arguments than any function takes are refused before anything is called.
      {"external_call", callOf17, 0, "DLL functions can have at most 16 arguments"},
      // A call the definition does not fit answers 0 without a message.
      {"external_call", {RealValue(12345), RealValue(1)}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(CallReal(c.name, c.args), c.result);
    // Starts as true, so EXPECT_FALSE proves TakeError reported a non-fatal error.
    bool fatal = true;
    EXPECT_THAT(TakeError(&fatal), ::testing::HasSubstr(c.message));
    EXPECT_FALSE(fatal);
  }
  // Sixteen real arguments are accepted.
  const double sum = CallReal("external_define", sixteen);
  EXPECT_GE(sum, 0);
  std::vector<ScriptValue> call = {RealValue(sum)};
  for (int i = 1; i <= 16; ++i) call.push_back(RealValue(1));
  // Sixteen real 1s are passed. 136 is what fixture_sum16 answers for that input.
  EXPECT_EQ(CallReal("external_call", call), 136.0);
  EXPECT_EQ(TakeError(), "");
  for (ScriptValue& v : callOf17) ReleaseValue(&v);
}

}  // namespace
}  // namespace builtintest
