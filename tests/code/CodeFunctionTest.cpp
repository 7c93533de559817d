/*
 * Tests the built-in function table in g_VM.functions and the accessors that built-ins use to read
 * their ScriptValue arguments. Registration appends entries in order and grows the table in steps
 * of 500 zeroed entries. Name lookups choose among scripts, extension functions, script_execute
 * and built-ins, and give each a number from its own range. Replacing an implementation changes an
 * entry in place, so call numbers compiled earlier still reach it, and it drops the marks and fast
 * forms set by name. The accessor tests cover how each kind converts to ints, reals, pointers and
 * strings, and show that a wrong kind ends the program unless errors are suppressed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "platform/MemoryManager.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

// Implementations that leave a mark in the result, so a test can tell which one ran.
void ImplA(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { result->real = 1.0; }
// Writes 2 where ImplA writes 1, so CallEntry can tell which implementation an entry holds.
void ImplB(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { result->real = 2.0; }
// A stand-alone direct form, only compared by address.
bool DirectA(ScriptValue*, int32_t, const ScriptValue*) { return false; }
// RealsA and RealsB are separate functions, so the tests can tell which form an entry holds.
BuiltinRealsAnswer RealsA(const ScriptValue*) { return {0.0, false}; }
BuiltinRealsAnswer RealsB(const ScriptValue*) { return {0.0, false}; }

// Calls the entry's implementation through the table, the way compiled code reaches it by number,
// and returns the mark it left.
double CallEntry(int32_t callNumber) {
  ScriptValue result{};
  g_VM.functions[callNumber].func(&result, nullptr, nullptr, 0, nullptr);
  return result.real;
}

// Writes the raw 64-bit payload and then the kind, so values of any kind can be built, including
// ones with no constructor here.
ScriptValue Make(ValueKind kind, uint64_t bits) {
  ScriptValue v{};
  v.bits = bits;
  v.kind = kind;
  return v;
}
// Zero-initialised first, so the payload's upper half is zero.
ScriptValue Int32(int32_t i) {
  ScriptValue v{};
  v.i32 = i;
  v.kind = VALUE_INT32;
  return v;
}
ScriptValue Int64(int64_t i) {
  ScriptValue v{};
  v.i64 = i;
  v.kind = VALUE_INT64;
  return v;
}
ScriptValue Ptr(uint64_t payload) { return Make(VALUE_PTR, payload); }
ScriptValue Str(char* text) {
  ScriptValue v{};
  v.str = text;
  v.kind = VALUE_STRING;
  return v;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// Every test starts and ends with empty tables and errors not suppressed.
class CodeFunctionTest : public testsupport::RuntimeTest {};

TEST_F(CodeFunctionTest, TableGrowsBy500AndKeepsEveryEntry) {
  EXPECT_EQ(g_VM.functions, nullptr);
  EXPECT_EQ(g_VM.functionCapacity, 0);

  // The first registration allocates room for 500 entries through the memory manager.
  ASSERT_TRUE(RegisterBuiltinFunction("f0", ImplA, 0));
  EXPECT_EQ(g_VM.functionCount, 1);
  EXPECT_EQ(g_VM.functionCapacity, 500);
  EXPECT_TRUE(MemoryManager::IsManaged(g_VM.functions));
  for (int i = 1; i < 500; ++i) RegisterBuiltinFunction(("f" + std::to_string(i)).c_str(), ImplA, i);
  EXPECT_EQ(g_VM.functionCapacity, 500);

  // The 501st entry doubles the capacity to 1000.
  RegisterBuiltinFunction("f500", ImplB, -1);
  EXPECT_EQ(g_VM.functionCount, 501);
  EXPECT_EQ(g_VM.functionCapacity, 1000);
  // The memory manager may hand out more than was asked for, so the size is only checked to be at
  // least the requested amount.
  EXPECT_GE(MemoryManager::GetSize(g_VM.functions), static_cast<int32_t>(1000 * sizeof(BuiltinFunctionEntry)));
  // The entries not yet used are zero bytes.
  const unsigned char* spare = reinterpret_cast<const unsigned char*>(&g_VM.functions[501]);
  EXPECT_TRUE(std::all_of(spare, spare + 499 * sizeof(BuiltinFunctionEntry), [](unsigned char b) { return b == 0; }));

  // All 501 entries survived the move: names, implementations, argument counts and a call count of
  // -1, the starting value.
  for (int i = 0; i <= 500; ++i) {
    const std::string name = "f" + std::to_string(i);
    const char* gotName = nullptr;
    BuiltinFunction gotFunc = nullptr;
    int32_t gotArgs = 0;
    ASSERT_TRUE(GetBuiltinFunctionInfo(i, &gotName, &gotFunc, &gotArgs));
    EXPECT_STREQ(gotName, name.c_str());
    EXPECT_EQ(gotFunc, i == 500 ? ImplB : ImplA);
    EXPECT_EQ(gotArgs, i == 500 ? -1 : i);
    EXPECT_EQ(g_VM.functions[i].callCount, -1);
    int32_t number = -7;
    ASSERT_TRUE(FindFunctionIndex(name.c_str(), &number));
    EXPECT_EQ(number, i);
  }
}

// The registered table is made once per process: a reset keeps it while it is the one the
// registration marked, with nothing added since, and its call counters start again.
TEST_F(CodeFunctionTest, AResetKeepsTheRegisteredTableOnly) {
  // Starts from no table, so the three names get numbers 0 to 2.
  FreeBuiltinFunctions();
  const char* names[] = {"draw_x", "sound_y", "ds_z"};
  for (const char* n : names) RegisterBuiltinFunction(n, ImplA, 1);
  EXPECT_FALSE(Builtins_Reuse(1)) << "nothing marked yet";
  // Marks the current table as the registered one under key 1.
  Builtins_MarkRegistered(1);
  // A call count that Builtins_Reuse is then expected to set back to -1.
  g_VM.functions[2].callCount = 7;
  const BuiltinFunctionEntry* const table = g_VM.functions;
  // The marked table with nothing added keeps its very allocation through VM_Reset.
  VM_Reset();
  EXPECT_EQ(g_VM.functions, table);
  EXPECT_EQ(g_VM.functionCount, 3);
  int32_t number = -1;
  ASSERT_TRUE(FindFunctionIndex("sound_y", &number));
  EXPECT_EQ(number, 1);
  ASSERT_TRUE(Builtins_Reuse(1));
  EXPECT_EQ(g_VM.functions[2].callCount, -1);

  // Another key: the registration starts again from an empty table.
  EXPECT_FALSE(Builtins_Reuse(2));
  // The failed reuse with key 2 emptied the table.
  EXPECT_EQ(g_VM.functionCount, 0);

  // An entry added after the mark: the reset releases the table.
  for (const char* n : names) RegisterBuiltinFunction(n, ImplA, 1);
  Builtins_MarkRegistered(1);
  // Adding after the mark makes the table differ from the marked one, so VM_Reset frees it.
  RegisterBuiltinFunction("extra", ImplB, 0);
  VM_Reset();
  EXPECT_EQ(g_VM.functionCount, 0);
  EXPECT_FALSE(FindFunctionIndex("draw_x", &number));

  // An unmarked table (a fixture's own built-ins) goes too, and Builtins_Reuse leaves one alone.
  RegisterBuiltinFunction("own", ImplA, 0);
  EXPECT_FALSE(Builtins_Reuse(1));
  EXPECT_EQ(g_VM.functionCount, 1);
  VM_Reset();
  EXPECT_EQ(g_VM.functionCount, 0);
}

TEST_F(CodeFunctionTest, ARestartRegistersTheSameNumbersFromAnEmptyTable) {
  // Recorded before registering, so the free can be shown to return every block the table used.
  const int32_t blocksBefore = MemoryManager::g_memory.BlockCount.load();
  const char* names[] = {"draw_x", "sound_y", "ds_z"};
  for (const char* n : names) RegisterBuiltinFunction(n, ImplA, 1);
  // Points the current built-in name into the table to show that the free clears it.
  g_VM.CurrentBuiltinName = g_VM.functions[1].name;

  FreeBuiltinFunctions();
  EXPECT_EQ(g_VM.functions, nullptr);
  EXPECT_EQ(g_VM.functionCount, 0);
  EXPECT_EQ(g_VM.functionCapacity, 0);
  EXPECT_EQ(g_VM.CurrentBuiltinName, nullptr);  // it pointed into the released table
  EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), blocksBefore);
  int32_t number = 0;
  EXPECT_FALSE(FindFunctionIndex("sound_y", &number));

  // Registering again after the free hands out 0, 1 and 2 once more, so numbers depend only on
  // registration order.
  for (const char* n : names) RegisterBuiltinFunction(n, ImplA, 1);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(FindFunctionIndex(names[i], &number));
    EXPECT_EQ(number, i);
  }
}

TEST_F(CodeFunctionTest, NamesTooLongForTheFieldAreRejectedWithoutShiftingOthers) {
  TempDir dir;
  // The debug log is saved and sent to a temporary file so the rejection message can be read back.
  // It is restored right after the registrations.
  const LogSettings saved = g_baseProcess.log;
  g_baseProcess.log.debugOutputWanted = true;
  g_baseProcess.log.debugOutputFile = dir.file("debug.txt");

  // 63 characters is the longest name accepted. 64 is rejected.
  const std::string longest(63, 'a');
  const std::string tooLong(64, 'b');
  EXPECT_TRUE(RegisterBuiltinFunction("first", ImplA, 0));
  EXPECT_TRUE(RegisterBuiltinFunction(longest.c_str(), ImplA, 0));
  EXPECT_FALSE(RegisterBuiltinFunction(tooLong.c_str(), ImplB, 0));
  // Rejected names, null included, take no entry, so last gets number 2.
  EXPECT_FALSE(RegisterBuiltinFunction(nullptr, ImplB, 0));
  EXPECT_TRUE(RegisterBuiltinFunction("last", ImplA, 0));
  g_baseProcess.log = saved;

  EXPECT_EQ(g_VM.functionCount, 3);
  int32_t number = 0;
  ASSERT_TRUE(FindFunctionIndex(longest.c_str(), &number));
  EXPECT_EQ(number, 1);
  ASSERT_TRUE(FindFunctionIndex("last", &number));
  EXPECT_EQ(number, 2);
  EXPECT_FALSE(FindFunctionIndex(tooLong.c_str(), &number));
  // The rejected name was not stored cut down to 63 characters either.
  EXPECT_FALSE(FindFunctionIndex(tooLong.substr(0, 63).c_str(), &number));
  // A failed lookup writes -1 to the output.
  EXPECT_EQ(number, -1);

  const std::string log = ReadFile(dir.file("debug.txt"));
  // The log must carry the rejection text and the rejected name in full.
  EXPECT_NE(log.find("too long"), std::string::npos) << log;
  EXPECT_NE(log.find(tooLong), std::string::npos) << log;
}

TEST_F(CodeFunctionTest, NameLookupTriesScriptsThenExtensionsThenScriptExecuteThenBuiltins) {
  RegisterBuiltinFunction("abs", ImplA, 1);                // 0
  RegisterBuiltinFunction("script_execute", ImplA, -1);    // 1: never found by name
  RegisterBuiltinFunction("shadowed", ImplA, 1);           // 2
  RegisterBuiltinFunction("ext_shadowed", ImplA, 1);       // 3
  RegisterBuiltinFunction("SHOUT", ImplA, 1);              // 4
  RegisterBuiltinFunction("abs", ImplB, 1);                // 5: a duplicate, never found
  // Scripts are numbered 100000 plus their index, so helper is 100000 and shadowed is 100001.
  Script_Add("helper");
  Script_Add("shadowed");  // script 1
  Script_Add("both");      // script 2
  // Extension functions are numbered 500000 plus the index passed here. The last argument is their
  // argument count.
  Extension_AddFunction("ext_shadowed", 0, 2);
  Extension_AddFunction("both", 1, 2);

  // A script beats a built-in of the same name, and an extension beats a built-in. A script beats
  // an extension: both gives 100002. script_execute maps to 499999 rather than its built-in index
  // 1. Matching is exact and case-sensitive, and of two built-ins with one name the first wins.
  struct Case {
    const char* name;
    bool found;
    int32_t number;
  } cases[] = {
      {"abs", true, 0},
      {"shadowed", true, 100001},
      {"ext_shadowed", true, 500000},
      {"both", true, 100002},
      {"script_execute", true, 499999},
      {"SCRIPT_EXECUTE", false, -1},
      {"Script_Execute", false, -1},
      {"ABS", false, -1},
      {"SHOUT", true, 4},
      {"shout", false, -1},
      {"ab", false, -1},
      {"abs ", false, -1},
      {"missing", false, -1},
      {"", false, -1},
      {nullptr, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // Seeded with 12345 so that each failed lookup is seen to overwrite it with -1.
    int32_t number = 12345;
    EXPECT_EQ(FindFunctionIndex(c.name, &number), c.found);
    EXPECT_EQ(number, c.number);
  }
  // A failed lookup with a null output pointer just returns false.
  EXPECT_FALSE(FindFunctionIndex("", nullptr));

  // script_execute itself gives way to an extension function and then to a script of that name.
  int32_t number = 0;
  Extension_AddFunction("script_execute", 2, -1);
  ASSERT_TRUE(FindFunctionIndex("script_execute", &number));
  EXPECT_EQ(number, 500002);
  Script_Add("script_execute");  // script 3
  ASSERT_TRUE(FindFunctionIndex("script_execute", &number));
  EXPECT_EQ(number, 100003);
}

TEST_F(CodeFunctionTest, ArgumentCountsFollowTheCallNumberRanges) {
  RegisterBuiltinFunction("three", ImplA, 3);
  RegisterBuiltinFunction("any", ImplA, -1);
  Extension_AddFunction("ext", 0, 2);

  // Built-in numbers give the registered count, or -100 below 0 or past the last entry. Every
  // number from 100000 to 499999 gives -1 whether or not a script has it. Numbers from 500000 up
  // give the extension's count, or -100 where there is none.
  const struct {
    int32_t number;
    int32_t count;
  } cases[] = {
      {0, 3},           {1, -1},           {2, -100},          {99999, -100},     {-1, -100},
      {kMin32, -100},   {100000, -1},      {250000, -1},       {499999, -1},      {500000, 2},
      {500001, -100},   {INT32_MAX, -100},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFunctionArgCount(c.number), c.count) << c.number;
}

TEST_F(CodeFunctionTest, InfoForAnIndexOutsideTheTableWritesNothing) {
  RegisterBuiltinFunction("only", ImplA, 2);
  // Index 1 is one past the only entry. Index 500 lies within the allocation but past the count,
  // so the bound is the entry count and not the capacity.
  for (int32_t index : {-1, 1, 500, kMin32}) {
    const char* name = "untouched";
    BuiltinFunction func = ImplB;
    int32_t args = 77;
    EXPECT_FALSE(GetBuiltinFunctionInfo(index, &name, &func, &args));
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(func, ImplB);
    EXPECT_EQ(args, 77);
  }
}

TEST_F(CodeFunctionTest, ReplacementReachesCallsCompiledBeforeIt) {
  RegisterBuiltinFunction("before", ImplA, 0);
  RegisterBuiltinFunction("op", ImplA, 2);
  RegisterBuiltinFunction("op", ImplA, 5);  // duplicate: stays as it is
  int32_t compiled = -1;
  // Lookup answers the first entry of the name, number 1. It stands for a call compiled before the
  // replacement.
  ASSERT_TRUE(FindFunctionIndex("op", &compiled));
  g_VM.functions[compiled].callCount = 9;
  EXPECT_EQ(CallEntry(compiled), 1.0);

  // An unknown name (or a different case) changes nothing at all.
  std::vector<unsigned char> snapshot(reinterpret_cast<unsigned char*>(g_VM.functions),
                                      reinterpret_cast<unsigned char*>(g_VM.functions + 3));
  ReplaceBuiltinFunction("OP", ImplB);
  ReplaceBuiltinFunction("missing", ImplB);
  ReplaceBuiltinFunction(nullptr, ImplB);
  EXPECT_EQ(std::memcmp(snapshot.data(), g_VM.functions, snapshot.size()), 0);

  // The entry keeps its number, argument count and call count. Only its implementation changes,
  // and the entries at 0 and 2 keep theirs.
  ReplaceBuiltinFunction("op", ImplB);
  EXPECT_EQ(CallEntry(compiled), 2.0);
  EXPECT_EQ(compiled, 1);
  EXPECT_EQ(g_VM.functions[1].argCount, 2);
  EXPECT_EQ(g_VM.functions[1].callCount, 9);
  EXPECT_EQ(g_VM.functions[2].func, ImplA);
  EXPECT_EQ(g_VM.functions[0].func, ImplA);

  ReplaceBuiltinFunction("op", ImplA);  // and back again
  EXPECT_EQ(CallEntry(compiled), 1.0);
}

// A built-in marked as reading its arguments only keeps the mark on every entry of its name, one
// marked as keeping the run on the first (the one calls reach), until its implementation is
// replaced; a new registration and other names are unmarked, and the two marks are apart.
TEST_F(CodeFunctionTest, MarksAreGivenByNameAndClearedByReplacing) {
  // Each pass gives the mark function, the flag it sets, the other flag that must stay clear, and
  // whether duplicates of the name also get the mark.
  struct Mark {
    void (*mark)(const char*);
    bool BuiltinFunctionEntry::*field;
    bool BuiltinFunctionEntry::*other;
    bool every;  // every entry of the name, else the first
  };
  for (const Mark& m : {Mark{&MarkBuiltinReadsArguments, &BuiltinFunctionEntry::readsArguments,
                             &BuiltinFunctionEntry::keepsRun, true},
                        Mark{&MarkBuiltinKeepsRun, &BuiltinFunctionEntry::keepsRun,
                             &BuiltinFunctionEntry::readsArguments, false}}) {
    // A fresh table on each pass, so the first pass's marks do not carry over.
    FreeBuiltinFunctions();
    RegisterBuiltinFunction("reader", ImplA, 1);
    RegisterBuiltinFunction("other", ImplA, 1);
    RegisterBuiltinFunction("reader", ImplB, 1);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(g_VM.functions[i].*m.field);
    m.mark("reader");
    m.mark("missing");
    m.mark(nullptr);
    EXPECT_TRUE(g_VM.functions[0].*m.field);
    EXPECT_FALSE(g_VM.functions[1].*m.field);
    EXPECT_EQ(g_VM.functions[2].*m.field, m.every);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(g_VM.functions[i].*m.other);
    // Replacing clears the mark on the first entry only. The duplicate keeps whatever it had.
    ReplaceBuiltinFunction("reader", ImplB);
    EXPECT_FALSE(g_VM.functions[0].*m.field);
    EXPECT_EQ(g_VM.functions[2].*m.field, m.every);
  }
}

// A direct form goes to the first entry of its name (the one calls reach) until the
// implementation is replaced; keeping the run is never marked on an entry without an
// implementation, so that a step may test that mark alone.
TEST_F(CodeFunctionTest, DirectFormsAreGivenByNameAndClearedByReplacing) {
  FreeBuiltinFunctions();
  RegisterBuiltinFunction("reader", ImplA, 1);
  RegisterBuiltinFunction("reader", ImplB, 1);
  // An entry with no implementation, used to show that keepsRun is refused on it.
  RegisterBuiltinFunction("empty", nullptr, 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(g_VM.functions[i].direct, nullptr);
  // Only entry 0 gets the direct form. The missing name and the null name are ignored.
  SetBuiltinDirect("reader", DirectA);
  SetBuiltinDirect("missing", DirectA);
  SetBuiltinDirect(nullptr, DirectA);
  EXPECT_EQ(g_VM.functions[0].direct, DirectA);
  EXPECT_EQ(g_VM.functions[1].direct, nullptr);
  ReplaceBuiltinFunction("reader", ImplB);
  EXPECT_EQ(g_VM.functions[0].direct, nullptr);
  MarkBuiltinKeepsRun("empty");
  EXPECT_FALSE(g_VM.functions[2].keepsRun);
}

// A reals form goes to the first entry of its name for one count of arguments (1 to 255) until the
// implementation is replaced; forms fill a table of their own, a form once there taking its place
// again, and a form past the table's end is not given.
TEST_F(CodeFunctionTest, RealsFormsAreGivenByNameForOneCountAndClearedByReplacing) {
  FreeBuiltinFunctions();
  RegisterBuiltinFunction("reader", ImplA, 2);
  RegisterBuiltinFunction("reader", ImplB, 2);
  SetBuiltinReals("reader", RealsA, 2);
  SetBuiltinReals("missing", RealsA, 2);
  SetBuiltinReals(nullptr, RealsA, 2);
  // A form answers only for the argument count it was set for.
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 2), RealsA);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 1), nullptr);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 0), nullptr);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[1], 2), nullptr);
  // Counts outside 1 to 255 are refused and leave the existing form for 2 untouched.
  for (const int32_t argc : {0, -1, 256}) {
    SetBuiltinReals("reader", RealsB, argc);
    EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 2), RealsA) << argc;
  }
  // Setting a null form removes it, so no count answers afterwards.
  SetBuiltinReals("reader", nullptr, 2);
  for (const int32_t argc : {0, 2}) EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], argc), nullptr) << argc;
  SetBuiltinReals("reader", RealsA, 255);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 255), RealsA);
  // realsForm is the entry's slot in g_builtinReals. Setting the same function again for count 1
  // keeps that slot.
  const uint8_t place = g_VM.functions[0].realsForm;
  SetBuiltinReals("reader", RealsA, 1);
  EXPECT_EQ(g_VM.functions[0].realsForm, place);
  ReplaceBuiltinFunction("reader", ImplB);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 1), nullptr);

  // What the form answers is kept for a form of two arguments only, and goes with the form.
  struct OpCase {
    BuiltinReals reals;
    int32_t argc;
    BuiltinRealsOp op;
    uint8_t kept;
    const char* why;
  };
  const OpCase ops[] = {
      {RealsA, 2, BUILTIN_REALS_SMALLER, BUILTIN_REALS_SMALLER, "two arguments"},
      {RealsA, 2, BUILTIN_REALS_LARGER, BUILTIN_REALS_LARGER, "two arguments"},
      {RealsA, 1, BUILTIN_REALS_SMALLER, BUILTIN_REALS_CALLED, "one argument"},
      {RealsA, 3, BUILTIN_REALS_LARGER, BUILTIN_REALS_CALLED, "three arguments"},
      {nullptr, 2, BUILTIN_REALS_SMALLER, BUILTIN_REALS_CALLED, "no form"},
      {RealsA, 2, static_cast<BuiltinRealsOp>(9), BUILTIN_REALS_CALLED, "no such answer"},
      {RealsA, 2, BUILTIN_REALS_CALLED, BUILTIN_REALS_CALLED, "nothing said"},
  };
  // Each case starts from a form with LARGER kept, so a CALLED result shows that the second call
  // reset it.
  for (const OpCase& c : ops) {
    SetBuiltinReals("reader", RealsA, 2, BUILTIN_REALS_LARGER);
    SetBuiltinReals("reader", c.reals, c.argc, c.op);
    EXPECT_EQ(g_VM.functions[0].realsOp, c.kept) << c.why;
  }
  SetBuiltinReals("reader", RealsA, 2, BUILTIN_REALS_SMALLER);
  SetBuiltinReals("reader", RealsB, 0, BUILTIN_REALS_LARGER);  // (a count out of range changes nothing)
  EXPECT_EQ(g_VM.functions[0].realsOp, BUILTIN_REALS_SMALLER);
  // Replacing also resets the kept answer, and a new registration starts with CALLED.
  ReplaceBuiltinFunction("reader", ImplB);
  EXPECT_EQ(g_VM.functions[0].realsOp, BUILTIN_REALS_CALLED);
  SetBuiltinReals("reader", RealsA, 2, BUILTIN_REALS_SMALLER);
  RegisterBuiltinFunction("later", ImplA, 2);
  EXPECT_EQ(g_VM.functions[2].realsOp, BUILTIN_REALS_CALLED);

  // The table full: every place past 0 taken by a form, the next one changes nothing.
  BuiltinReals saved[kBuiltinRealsForms];
  // The global form table is saved and put back, so filling it does not leak into later tests.
  std::copy(std::begin(g_builtinReals), std::end(g_builtinReals), saved);
  for (int32_t form = 1; form < kBuiltinRealsForms; ++form) {
    // Slot 0 is left as it is. Every empty slot after it is filled.
    if (g_builtinReals[form] == nullptr) g_builtinReals[form] = RealsA;
  }
  // With no free slot the form is not given, so the entry has none for count 1.
  SetBuiltinReals("reader", RealsB, 1);
  EXPECT_EQ(BuiltinRealsOf(g_VM.functions[0], 1), nullptr);
  std::copy(std::begin(saved), std::end(saved), g_builtinReals);
}

TEST_F(CodeFunctionTest, ValueKindIsTheLow24BitsOfTheKindWord) {
  ScriptValue v = Int32(3);
  // Junk in the top byte of kind and in flags must not change what the accessors read.
  v.kind = 0xAB000000u | VALUE_INT32;
  v.flags = 0xFFFFFFFFu;
  EXPECT_EQ(GetValueKind(&v), VALUE_INT32);
  EXPECT_EQ(GetArgumentInt(&v, 0), 3);  // the accessors read the kind the same way
  // A zero-initialised value reads as a real.
  ScriptValue zero{};
  EXPECT_EQ(GetValueKind(&zero), VALUE_REAL);
}

TEST_F(CodeFunctionTest, IntegerAccessorsTruncateAndTakeTheLow32Bits) {
  const int64_t twoTo32Plus5 = (int64_t{1} << 32) + 5;
  // Reals truncate toward zero. A real outside the int32 range, NaN or an infinity gives INT32_MIN
  // from GetArgumentInt and GetArgumentNumberOrPointer. GetArgumentInt64 keeps 1e10 exactly and
  // gives INT64_MIN past its own range. An int64 is cut to its low 32 bits by GetArgumentInt
  // (2^32+5 gives 5, INT64_MIN gives 0) but kept whole by the other two.
  const struct {
    ScriptValue value;
    int32_t asInt;
    int64_t asInt64;
    int64_t asNumberOrPointer;
  } cases[] = {
      {RealValue(-2.7), -2, -2, -2},
      {RealValue(2.9999), 2, 2, 2},
      {RealValue(-0.5), 0, 0, 0},
      {RealValue(2147483647.9), INT32_MAX, 2147483647, INT32_MAX},
      {RealValue(-2147483648.9), kMin32, -2147483648LL, kMin32},
      {RealValue(2147483648.0), kMin32, 2147483648LL, kMin32},
      {RealValue(1e10), kMin32, 10000000000LL, kMin32},
      {RealValue(1e19), kMin32, kMin64, kMin32},
      {RealValue(-HUGE_VAL), kMin32, kMin64, kMin32},
      {RealValue(kNaN), kMin32, kMin64, kMin32},
      {Int32(-1), -1, -1, -1},
      {Int32(kMin32), kMin32, kMin32, kMin32},
      {Int64(twoTo32Plus5), 5, twoTo32Plus5, twoTo32Plus5},
      {Int64(-1), -1, -1, -1},
      {Int64(0x80000000LL), kMin32, 0x80000000LL, 0x80000000LL},
      {Int64(kMin64), 0, kMin64, kMin64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.value.kind << " bits 0x" << std::hex << c.value.bits);
    // The argument is read at its own index, past an unrelated first argument.
    ScriptValue args[2] = {Ptr(0), c.value};
    EXPECT_EQ(GetArgumentInt(args, 1), c.asInt);
    EXPECT_EQ(GetArgumentInt64(args, 1), c.asInt64);
    EXPECT_EQ(GetArgumentNumberOrPointer(args, 1), c.asNumberOrPointer);
  }
  // None of these conversions raises the error flag, out-of-range reals included.
  EXPECT_FALSE(g_base.errorFlag.load());
}

TEST_F(CodeFunctionTest, PointerPayloadsAreWholeEightBytes) {
  int target = 0;
  // All 64 payload bits are read, so the high half of the second pointer is kept.
  ScriptValue args[3] = {Ptr(0x123456789ABCDEF0ull), Ptr(0xFFFFFFFF00000001ull), RealValue(0)};
  args[2].ptr = &target;
  args[2].kind = VALUE_PTR;
  EXPECT_EQ(GetArgumentNumberOrPointer(args, 0), 0x123456789ABCDEF0LL);
  EXPECT_EQ(GetArgumentNumberOrPointer(args, 1), static_cast<int64_t>(0xFFFFFFFF00000001ull));
  EXPECT_EQ(GetArgumentPointer(args, 2), &target);
  // The payload comes back unchanged even when it is not a real address.
  EXPECT_EQ(GetArgumentPointer(args, 1), args[1].ptr);
}

TEST_F(CodeFunctionTest, RealAccessorsConvertToTheNearestValue) {
  const int64_t big = (int64_t{1} << 60) + (int64_t{1} << 36) + 1;  // rounds up to 2^60 + 2^37 as a float
  // Conversion rounds to the nearest value. 16777217 has no float and becomes 16777216, 2^53+1
  // becomes 2^53 even as a double, and a real beyond float range becomes a float infinity.
  const struct {
    ScriptValue value;
    double asNumber;
    float asFloat;
  } cases[] = {
      {RealValue(0.1), 0.1, 0.1f},
      {RealValue(-2.7), -2.7, -2.7f},
      {RealValue(1e39), 1e39, HUGE_VALF},
      {RealValue(-1e39), -1e39, -HUGE_VALF},
      {Int32(-3), -3.0, -3.0f},
      {Int32(16777217), 16777217.0, 16777216.0f},
      {Int64((int64_t{1} << 53) + 1), 9007199254740992.0, 9007199254740992.0f},
      {Int64(big), 1152921573326323712.0, 1152921642045800448.0f},
      {Int64(kMin64), -9223372036854775808.0, -9223372036854775808.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.value.kind << " bits 0x" << std::hex << c.value.bits);
    EXPECT_EQ(GetArgumentNumber(&c.value, 0), c.asNumber);
    EXPECT_EQ(GetArgumentFloat(&c.value, 0), c.asFloat);
  }
  // NaN passes through both accessors, and the sign of -0.0 is kept.
  const ScriptValue nan = RealValue(kNaN);
  EXPECT_TRUE(std::isnan(GetArgumentNumber(&nan, 0)));
  EXPECT_TRUE(std::isnan(GetArgumentFloat(&nan, 0)));
  const ScriptValue negZero = RealValue(-0.0);
  EXPECT_TRUE(std::signbit(GetArgumentNumber(&negZero, 0)));
}

TEST_F(CodeFunctionTest, StringAccessorHandsOutTheArgumentsOwnText) {
  // UTF-8 bytes pass through as stored.
  char text[] = "h\xC3\xA9llo";
  ScriptValue args[2] = {RealValue(1), Str(text)};
  const char* got = GetArgumentString(args, 1);
  EXPECT_EQ(got, text);  // the same storage, not a copy
  text[0] = 'j';
  EXPECT_STREQ(got, "j\xC3\xA9llo");
  // A string value with a null pointer gives null without raising an error.
  args[1].str = nullptr;
  EXPECT_EQ(GetArgumentString(args, 1), nullptr);
}

// One accessor called on argument `index` of an argument array.
struct WrongKindCase {
  const char* accessor;
  // Calls one accessor and checks, with its own EXPECT, the fallback it answers when it does
  // return.
  std::function<void(const ScriptValue*, int32_t)> call;
  ScriptValue value;
  const char* message;  // after the built-in's name
};

// Str stores the pointer without copying, so the caller's buffer must outlive the cases.
std::vector<WrongKindCase> WrongKindCases(char* text) {
  auto number = [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentNumber(a, i), 0.0); };
  // Each kind is paired with an accessor that refuses it. The fallbacks are -1 for
  // number-or-pointer, 0 for the numeric accessors and null for pointer and string. The message
  // counts positions from one, so index 2 reads as argument 3.
  return {
      {"NumberOrPointer", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentNumberOrPointer(a, i), -1); },
       Str(text), " argument 3 incorrect type expecting a Number or Pointer"},
      {"Int", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentInt(a, i), 0); }, Ptr(1),
       " argument 3 incorrect type expecting a Number"},
      {"Int64", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentInt64(a, i), 0); }, Make(VALUE_UNDEFINED, 0),
       " argument 3 incorrect type expecting a Number"},
      {"Number", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentNumber(a, i), 0.0); }, Str(text),
       " argument 3 incorrect type expecting a Number"},
      {"Float", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentFloat(a, i), 0.0f); }, Make(VALUE_ARRAY, 0),
       " argument 3 incorrect type expecting a Number"},
      {"Pointer", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentPointer(a, i), nullptr); }, Int64(5),
       " argument 3 incorrect type expecting a Pointer"},
      {"String", [](const ScriptValue* a, int32_t i) { EXPECT_EQ(GetArgumentString(a, i), nullptr); }, RealValue(0),
       " argument 3 incorrect type expecting a String"},
      {"unknown kind", number, Make(static_cast<ValueKind>(0x123), 0), " argument 3 incorrect type expecting a Number"},
  };
}

TEST_F(CodeFunctionTest, WrongKindsEndTheProgramNamingTheBuiltinAndPosition) {
  char text[] = "12";
  ProcessExitTrap trap;
  MessageBoxRecorder boxes;
  RegisterBuiltinFunction("my_builtin", ImplA, 3);
  // The current built-in name starts each message.
  g_VM.CurrentBuiltinName = g_VM.functions[0].name;
  for (const WrongKindCase& c : WrongKindCases(text)) {
    SCOPED_TRACE(c.accessor);
    ScriptValue args[3] = {RealValue(1), RealValue(2), c.value};
    // The box count is taken before each case, so exactly one new box per accessor is checked.
    const size_t shown = boxes.boxes().size();
    try {
      // The accessor must not return. The trap's exception is the only exit expected.
      c.call(args, 2);
      ADD_FAILURE() << "the accessor returned";
    } catch (const ProcessExited& exited) {
      EXPECT_EQ(exited.status, kFatalExitStatus);
    }
    ASSERT_EQ(boxes.boxes().size(), shown + 1);
    EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("\r\n\r\nmy_builtin" + std::string(c.message) + "\r\n"));
  }

  // Without a current built-in the name is left empty.
  g_VM.CurrentBuiltinName = nullptr;
  ScriptValue arg = RealValue(0);
  EXPECT_THROW(GetArgumentString(&arg, 0), ProcessExited);
  EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("\r\n\r\n argument 1 incorrect type expecting a String\r\n"));
}

TEST_F(CodeFunctionTest, WhileErrorsAreSuppressedAccessorsAnswerTheirFallbacks) {
  char text[] = "12";
  MessageBoxRecorder boxes;
  // A name is set, yet no box appears, because suppression stops the report before any dialog.
  g_VM.CurrentBuiltinName = "watched";
  g_base.errorSuppressed = true;
  for (const WrongKindCase& c : WrongKindCases(text)) {
    SCOPED_TRACE(c.accessor);
    // Lowered for each case, so each accessor is shown to raise the flag itself.
    g_base.errorFlag = false;
    ScriptValue args[3] = {RealValue(1), RealValue(2), c.value};
    c.call(args, 2);  // checks the fallback itself
    EXPECT_TRUE(g_base.errorFlag.load());
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
