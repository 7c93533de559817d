/*
 * Tests the ds_* built-ins for stacks, queues, lists, maps, priority queues and grids by calling
 * them through the VM's function registry, the way compiled code reaches them. The fixture
 * registers the group in SetUp and records where its call numbers start, so order and argument
 * counts can be checked by offset. Helpers call a built-in by name and read its result back as
 * quoted text or as a real. Reported counts a console message and then clears both the console and
 * the pending error, so each check sees only what was written since the previous one. A few tests
 * call function-table entries directly to see the raw result slot and the argument pointers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Common.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Tuvo.h"
#include "support/Support_Data_Structures.h"
#include "BuiltinTestUtil.h"
#include "platform/MemoryManager.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

// The report each built-in is expected to write when an index names no live structure; tests count
// it with Reported rather than matching the whole console text.
constexpr char kNoStructure[] = "Data structure with index does not exist.";

using builtintest::Int32;
using builtintest::Undefined;

// The ds_* built-ins reached through the registry, as compiled code reaches them.
class DsFunctionsTest : public builtintest::BuiltinTest {
 protected:
  void SetUp() override {
    // The base fixture sets up first, so functionCount is read from the VM state the base leaves.
    BuiltinTest::SetUp();
    // Read before registering, so the group's built-ins sit at m_first onward and the registration
    // test can address them as m_first plus an offset.
    m_first = g_VM.functionCount;
    RegisterDataStructureFunctions();
  }

  // The text form of a result, strings quoted ("undefined" for undefined).
  std::string CallText(const char* name, std::vector<ScriptValue> args = {}) {
    // Zero-initialised so Call writes into a known result.
    ScriptValue r{};
    Call(name, std::move(args), &r);
    char* text = ValueToString(&r);
    // Strings are quoted so that a string "0" and the real 0 give different text: Str("x") yields
    // "\"x\"", RealValue(5) yields "5", and undefined yields the bare word.
    std::string s = r.Kind() == VALUE_STRING ? "\"" + std::string(text) + "\"" : text;
    // The converted text and the result are both released before returning, so repeated calls
    // leave nothing allocated.
    MemoryManager::Free(text);
    ReleaseValue(&r);
    return s;
  }
  double CallReal(const char* name, std::vector<ScriptValue> args = {}) {
    // Forwards to the base helper with the same arguments.
    return BuiltinTest::CallReal(name, std::move(args));
  }

  // How many times `message` was reported since the last call.
  int Reported(const char* message) {
    const std::string text = m_console.Text();
    int n = 0;
    // Each search restarts one character past the last hit, so overlapping occurrences are counted
    // too; a console holding the message twice gives 2.
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) ++n;
    // Clearing the console and taking the pending error here makes every count start from nothing,
    // so a stale report from an earlier call is never counted twice.
    m_console.Clear();
    TakeError();
    return n;
  }

  // A list holding the given reals, by index.
  int32_t List(std::vector<double> items) {
    // The created index comes back as a real and is narrowed to int32; an empty vector gives an
    // empty list.
    const int32_t l = static_cast<int32_t>(CallReal("ds_list_create"));
    // One ds_list_add call per item, so items keep the vector's order.
    for (double d : items) Call("ds_list_add", {RealValue(l), RealValue(d)});
    return l;
  }

  // Zero until SetUp fills it.
  int32_t m_first = 0;  // the call number of the group's first built-in
};

// Each case pairs an offset from m_first with the expected name and argument count; -1 is the
// count of the adders that these tests call with varying numbers of values.
TEST_F(DsFunctionsTest, RegistrationOrderAndArgumentCounts) {
  const char* name = nullptr;
  BuiltinFunction func = nullptr;
  int32_t argc = 0;
  struct Case {
    int32_t index;
    const char* name;
    int32_t argc;
  } cases[] = {{0, "ds_set_precision", 1},   {1, "ds_exists", 2},
               {2, "ds_stack_create", 0},    {8, "ds_stack_push", -1},        {12, "ds_stack_read", 2},
               {13, "ds_queue_create", 0},   {19, "ds_queue_enqueue", -1},    {24, "ds_queue_read", 2},
               {25, "ds_list_create", 0},    {31, "ds_list_add", -1},         {43, "ds_list_shuffle", 1},
               {44, "ds_list_write", 1},     {45, "ds_list_read", 2},         {46, "ds_map_create", 0},
               {52, "ds_map_add", 3},        {67, "ds_map_find_previous", 2}, {69, "ds_map_read", 2},
               {70, "ds_map_secure_save", 2}, {71, "ds_map_secure_load", 1},
               {72, "ds_priority_create", 0}, {78, "ds_priority_add", 3},     {87, "ds_priority_read", 2},
               {88, "ds_grid_create", 2},    {95, "ds_grid_set", 4},          {100, "ds_grid_get", 3},
               {107, "ds_grid_set_grid_region", 8}, {125, "ds_grid_sort", 3}, {127, "ds_grid_read", 2}};
  for (const Case& c : cases) {
    // ASSERT rather than EXPECT, so a missing slot stops the test before the unset name is
    // compared.
    ASSERT_TRUE(GetBuiltinFunctionInfo(m_first + c.index, &name, &func, &argc)) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(argc, c.argc) << c.name;
  }
  // The group holds 128 built-ins in all, so ds_grid_read at offset 127 is the last one
  // registered.
  EXPECT_EQ(g_VM.functionCount - m_first, 128);
}

TEST_F(DsFunctionsTest, IndexArgumentsRoundTiesToEvenAndNonNumbersNameNothing) {
  // Three lists of sizes 0, 1 and 2 in a fresh table, so a list's size tells which index a value
  // resolved to.
  List({});
  List({1});
  List({1, 2});
  struct Case {
    ScriptValue index;
    double size;  // -1: reported as missing
    const char* why;
  } cases[] = {
      {RealValue(0.5), 0, "0.5 rounds to list 0"},
      {RealValue(1.5), 2, "1.5 rounds to list 2"},
      {RealValue(2.5), 2, "2.5 rounds to list 2"},
      {RealValue(-0.4), 0, "-0.4 rounds to list 0"},
      {Int32(1), 1, "an int32 is a number"},
      {RealValue(3), -1, "beyond the table"},
      {RealValue(-1), -1, "negative"},
      {RealValue(NAN), -1, "NaN names nothing"},
      {RealValue(1e10), -1, "outside the 32-bit range"},
      {Str("0"), -1, "a string names nothing, never list 0"},
      {Undefined(), -1, "undefined names nothing"},
  };
  for (Case& c : cases) {
    // A case that names no list must give size 0 and one report; any other must give the named
    // list's size with no report.
    const double size = CallReal("ds_list_size", {c.index});
    if (c.size < 0) {
      EXPECT_EQ(size, 0) << c.why;
      EXPECT_EQ(Reported(kNoStructure), 1) << c.why;
    } else {
      EXPECT_EQ(size, c.size) << c.why;
      EXPECT_EQ(Reported(kNoStructure), 0) << c.why;
    }
  }
  // The truncating exceptions: find_index's list and the index inside ds_map_add_list's value.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(1.9), RealValue(1)}), 0);
  // Here truncation and rounding part ways: 2.9 truncates to list 2, holding {1, 2}, where 2 is at
  // position 1, while rounding would give 3, which does not exist and would be reported.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(2.9), RealValue(2)}), 1);
  const double m = CallReal("ds_map_create");
  // ds_map_add_list truncates the 2.7 only to check that a list exists, and answers 1 because list
  // 2 does.
  EXPECT_EQ(CallReal("ds_map_add_list", {RealValue(m), Str("l"), RealValue(2.7)}), 1);
  // The stored value is the real 2.7 as given, not the truncated index, and it prints with two
  // decimals.
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("l")}), "2.70");
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, BadIndicesAreReportedAndChangeNothing) {
  const double l = List({5});
  const double m = CallReal("ds_map_create");
  // Every call below must report exactly once: a missing list or map in either position of a copy,
  // a destroy of index 9 or -1, and ds_list_add given only its list.
  const std::vector<std::pair<const char*, std::vector<ScriptValue>>> calls = {
      {"ds_list_clear", {RealValue(9)}},
      {"ds_list_add", {RealValue(9), RealValue(1)}},
      {"ds_list_add", {RealValue(l)}},  // no value to add
      {"ds_list_copy", {RealValue(9), RealValue(l)}},
      {"ds_list_copy", {RealValue(l), RealValue(9)}},
      {"ds_list_destroy", {RealValue(9)}},
      {"ds_map_copy", {RealValue(9), RealValue(m)}},
      {"ds_map_copy", {RealValue(m), RealValue(9)}},
      {"ds_map_destroy", {RealValue(-1)}},
      {"ds_map_add", {RealValue(9), Str("k"), RealValue(1)}},
      {"ds_map_find_value", {RealValue(l + 5), Str("k")}},
  };
  // Reported is read after each call, so a call that reported twice or not at all shows up against
  // its own name.
  for (const auto& [name, args] : calls) {
    Call(name, args);
    EXPECT_EQ(Reported(kNoStructure), 1) << name;
  }
  // None of the refused calls changed anything: the list keeps its one item and the map stays
  // empty.
  EXPECT_EQ(CallReal("ds_list_size", {RealValue(l)}), 1);
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(m)}), 0);
  // Destroying an empty slot inside the table is silent.
  Call("ds_list_destroy", {RealValue(l)});
  Call("ds_list_destroy", {RealValue(l)});
  Call("ds_map_destroy", {RealValue(m)});
  Call("ds_map_destroy", {RealValue(m)});
  EXPECT_EQ(Reported(kNoStructure), 0);
  // A destroyed list's slot can no longer be read: the size comes back 0 with one report.
  EXPECT_EQ(CallReal("ds_list_size", {RealValue(l)}), 0);
  EXPECT_EQ(Reported(kNoStructure), 1);
}

// The adders and replacers answer 0 for a map that does not exist, whatever the caller had in
// the result.
TEST_F(DsFunctionsTest, AddAndReplaceAnswerZeroForAMissingMap) {
  const double l = List({});
  for (const char* name : {"ds_map_add", "ds_map_add_list", "ds_map_add_map", "ds_map_replace",
                           "ds_map_replace_list", "ds_map_replace_map"}) {
    // Filled by FindFunctionIndex; the ASSERT stops before -1 could be used to index the table.
    int32_t number = -1;
    ASSERT_TRUE(FindFunctionIndex(name, &number)) << name;
    // Map index 5 does not exist, so every variant fails the same way whatever key or value
    // follows.
    ScriptValue args[] = {RealValue(5), Str("k"), RealValue(l)};
    ScriptValue r = Undefined();  // called directly: the result arrives as the caller left it
    // Called through the table entry directly, so the result slot starts as undefined rather than
    // as whatever Call would prepare.
    g_VM.functions[number].func(&r, &m_self, &m_other, 3, args);
    // Only the key holds a string; the two reals have nothing to release.
    ReleaseValue(&args[1]);
    // The undefined result is overwritten with the real 0, not left as it was.
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    EXPECT_EQ(r.real, 0) << name;
    EXPECT_EQ(Reported(kNoStructure), 1) << name;
  }
}

TEST_F(DsFunctionsTest, DsExists) {
  const double m = CallReal("ds_map_create");
  const double l = List({});
  // Both slot 0 structures were created first in this test, so ds_exists finds them under their
  // own type.
  EXPECT_EQ(CallReal("ds_exists", {RealValue(m), RealValue(DS_TYPE_MAP)}), 1);
  EXPECT_EQ(CallReal("ds_exists", {RealValue(l), RealValue(DS_TYPE_LIST)}), 1);
  // Only one map exists, so index 1 names no map.
  EXPECT_EQ(CallReal("ds_exists", {RealValue(1), RealValue(DS_TYPE_MAP)}), 0);
  // No structure of any of these type numbers exists at slot 0, so each answers 0.
  for (double kind : {0.0, 3.0, 6.0, 7.0}) EXPECT_EQ(CallReal("ds_exists", {RealValue(0), RealValue(kind)}), 0) << kind;
  struct Kind {
    const char* create;
    std::vector<ScriptValue> args;
    const char* destroy;
    int32_t kind;
  } kinds[] = {{"ds_stack_create", {}, "ds_stack_destroy", DS_TYPE_STACK},
               {"ds_queue_create", {}, "ds_queue_destroy", DS_TYPE_QUEUE},
               {"ds_grid_create", {RealValue(2), RealValue(2)}, "ds_grid_destroy", DS_TYPE_GRID},
               {"ds_priority_create", {}, "ds_priority_destroy", DS_TYPE_PRIORITY}};
  // For each remaining kind: create, see it exist, destroy it, see it gone, then destroy again and
  // expect exactly one report.
  for (Kind& k : kinds) {
    const double index = CallReal(k.create, k.args);
    EXPECT_EQ(CallReal("ds_exists", {RealValue(index), RealValue(k.kind)}), 1) << k.create;
    Call(k.destroy, {RealValue(index)});
    EXPECT_EQ(CallReal("ds_exists", {RealValue(index), RealValue(k.kind)}), 0) << k.destroy;
    // Unlike a list or map, an emptied slot is reported when destroyed again.
    Call(k.destroy, {RealValue(index)});
    EXPECT_EQ(Reported(kNoStructure), 1) << k.destroy;
  }
  // A destroyed map's slot is reused: the next create returns the same index m, and ds_exists
  // answers 1 for it again.
  Call("ds_map_destroy", {RealValue(m)});
  EXPECT_EQ(CallReal("ds_exists", {RealValue(m), RealValue(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(CallReal("ds_map_create"), m);
  EXPECT_EQ(CallReal("ds_exists", {RealValue(m), RealValue(DS_TYPE_MAP)}), 1);
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, MapAddSetReplaceAndFind) {
  const double m = CallReal("ds_map_create");
  // ds_map_add answers 1 only when the key is new; the second add for "a" answers 0 and leaves the
  // value 1 in place.
  EXPECT_EQ(CallReal("ds_map_add", {RealValue(m), Str("a"), RealValue(1)}), 1);
  EXPECT_EQ(CallReal("ds_map_add", {RealValue(m), Str("a"), RealValue(2)}), 0);
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("a")}), "1");

  // set_post answers the value held before the write: 1 for the existing "a", and for the new "b"
  // the value just written, 5.
  EXPECT_EQ(CallText("ds_map_set_post", {RealValue(m), Str("a"), RealValue(5)}), "1");
  EXPECT_EQ(CallText("ds_map_set_post", {RealValue(m), Str("b"), RealValue(5)}), "5");
  // set_pre answers the value after the write, here the string just stored.
  EXPECT_EQ(CallText("ds_map_set_pre", {RealValue(m), Str("c"), Str("x")}), "\"x\"");
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("c")}), "\"x\"");
  // On a missing map the result still carries the written value 4, alongside one report.
  EXPECT_EQ(CallText("ds_map_set_pre", {RealValue(99), Str("c"), RealValue(4)}), "4");  // preset
  EXPECT_EQ(Reported(kNoStructure), 1);
  Call("ds_map_set", {RealValue(m), Str("a"), RealValue(6)});
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("a")}), "6");

  // ds_map_replace answers 0 when it had to add the key and 1 when the key was already there,
  // writing the value either way.
  EXPECT_EQ(CallReal("ds_map_replace", {RealValue(m), Str("new"), RealValue(3)}), 0);
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("new")}), "3");
  EXPECT_EQ(CallReal("ds_map_replace", {RealValue(m), Str("new"), RealValue(4)}), 1);
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("new")}), "4");

  // An absent key gives undefined, not 0.
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("absent")}), "undefined");
  EXPECT_EQ(CallReal("ds_map_exists", {RealValue(m), Str("b")}), 1);
  Call("ds_map_delete", {RealValue(m), Str("b")});
  EXPECT_EQ(CallReal("ds_map_exists", {RealValue(m), Str("b")}), 0);
  // Three keys are left after deleting "b": "a", "c" and "new".
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(m)}), 3);
  EXPECT_EQ(CallReal("ds_map_empty", {RealValue(m)}), 0);
  // An int32 key keeps its kind: it is not the real key 1.
  Call("ds_map_set", {RealValue(m), RealValue(1), Str("real")});
  Call("ds_map_set", {RealValue(m), Int32(1), Str("int32")});
  // Reading with the real 1 finds the string stored under the real key, so the later int32 write
  // did not overwrite it.
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), RealValue(1)}), "\"real\"");
  Call("ds_map_clear", {RealValue(m)});
  // Clear leaves the map in place but with no entries.
  EXPECT_EQ(CallReal("ds_map_empty", {RealValue(m)}), 1);
  EXPECT_EQ(Reported(kNoStructure), 0);
}

// The map built-ins that call steps lend a variable's text to leave their arguments as they were
// and keep copies of their own: the lender's texts stay its own, and freeing them after the call
// leaves the map whole.
TEST_F(DsFunctionsTest, MapBuiltinsLentTextsKeepNoPartOfThem) {
  const double m = CallReal("ds_map_create");
  for (const char* name : {"ds_map_add", "ds_map_replace", "ds_map_find_value", "ds_map_exists", "ds_map_delete"}) {
    int32_t number = -1;
    ASSERT_TRUE(FindFunctionIndex(name, &number)) << name;
    // Each of these built-ins is registered with readsArguments set.
    EXPECT_TRUE(g_VM.functions[number].readsArguments) << name;
    for (const char* key : {"k", "other"}) {
      ScriptValue args[] = {RealValue(m), Str(key), Str("value")};
      // The text pointers are kept so the check after the call can tell whether the built-in
      // replaced or altered the arguments.
      const char* keyText = args[1].str;
      const char* valueText = args[2].str;
      ScriptValue r{};
      // A direct call with argc 3; the two-argument built-ins ignore the value in args[2].
      g_VM.functions[number].func(&r, &m_self, &m_other, 3, args);
      EXPECT_TRUE(args[1].str == keyText && std::string(args[1].str) == key) << name;
      EXPECT_TRUE(args[2].str == valueText && std::string(args[2].str) == "value") << name;
      // The caller frees its own texts right after the call; anything the map still pointed into
      // would dangle from here on.
      ReleaseValue(&r);
      // With "k" and "other" both added and then both deleted in this loop, the map ends empty.
      ReleaseValue(&args[1]);
      ReleaseValue(&args[2]);
    }
  }
  // add and replace stored both keys, delete dropped them: nothing of the freed texts is left.
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(m)}), 0);
  Call("ds_map_replace", {RealValue(m), Str("k"), Str("v")});
  // Adding and reading after the lenders freed their texts shows the map kept working copies.
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), Str("k")}), "\"v\"");
}

// The list built-ins call steps lend texts to: each leaves its text argument's pointer and
// contents alone, and the list keeps copies of its own after the callers free theirs.
TEST_F(DsFunctionsTest, ListBuiltinsLentTextsKeepNoPartOfThem) {
  const double l = CallReal("ds_list_create");
  struct Case {
    const char* name;
    int32_t argc;  // the list, then a position when 3, then the text
  } cases[] = {{"ds_list_add", 2},     {"ds_list_insert", 3},     {"ds_list_set", 3},
               {"ds_list_replace", 3}, {"ds_list_find_index", 2}};
  for (const Case& c : cases) {
    int32_t number = -1;
    ASSERT_TRUE(FindFunctionIndex(c.name, &number)) << c.name;
    EXPECT_TRUE(g_VM.functions[number].readsArguments) << c.name;
    // Laid out for the three-argument form: list, position 1, text.
    ScriptValue args[] = {RealValue(l), RealValue(1), Str(c.name)};
    // For the two-argument form the text moves into position 1, directly after the list.
    if (c.argc == 2) args[1] = args[2];
    // The text is always the last argument the built-in sees.
    ScriptValue& text = args[c.argc - 1];
    const char* held = text.str;
    ScriptValue r{};
    g_VM.functions[number].func(&r, &m_self, &m_other, c.argc, args);
    // Both the pointer and the contents must be untouched after the call.
    EXPECT_TRUE(text.str == held && std::string(text.str) == c.name) << c.name;
    ReleaseValue(&r);
    // Only the text argument is released; the list index and the position are reals.
    ReleaseValue(&text);
  }
  for (const char* name : {"ds_list_size", "ds_list_find_value"}) {
    int32_t number = -1;
    ASSERT_TRUE(FindFunctionIndex(name, &number)) << name;
    // The read-only list built-ins carry the flag as well.
    EXPECT_TRUE(g_VM.functions[number].readsArguments) << name;
  }
  // add, then insert at 1, set 1 and replace 1: the items are the list's own copies.
  EXPECT_EQ(CallReal("ds_list_size", {RealValue(l)}), 2);
  // Position 0 still holds ds_list_add's text after its caller freed the original.
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(0)}), "\"ds_list_add\"");
  // Insert at 1 grew the list to two items; set and replace then overwrote position 1, and
  // find_index added nothing, so the last writer's text remains.
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(1)}), "\"ds_list_replace\"");
}

TEST_F(DsFunctionsTest, MapIteration) {
  const double m = CallReal("ds_map_create");
  // With no entries, both ends of the iteration are undefined.
  EXPECT_EQ(CallText("ds_map_find_first", {RealValue(m)}), "undefined");
  EXPECT_EQ(CallText("ds_map_find_last", {RealValue(m)}), "undefined");
  Call("ds_map_add", {RealValue(m), Str("a"), RealValue(1)});  // bucket 444
  Call("ds_map_add", {RealValue(m), Str("b"), RealValue(2)});  // bucket 6
  // Iteration goes in bucket order, so "b" in the lower bucket comes first though it was added
  // second.
  EXPECT_EQ(CallText("ds_map_find_first", {RealValue(m)}), "\"b\"");
  EXPECT_EQ(CallText("ds_map_find_next", {RealValue(m), Str("b")}), "\"a\"");
  EXPECT_EQ(CallText("ds_map_find_next", {RealValue(m), Str("a")}), "undefined");
  // A key that is not in the map gives undefined rather than restarting from the first key.
  EXPECT_EQ(CallText("ds_map_find_next", {RealValue(m), Str("zz")}), "undefined");
  EXPECT_EQ(CallText("ds_map_find_last", {RealValue(m)}), "\"a\"");
  EXPECT_EQ(CallText("ds_map_find_previous", {RealValue(m), Str("a")}), "\"b\"");
  // Going back from the first key gives undefined, mirroring find_next from the last.
  EXPECT_EQ(CallText("ds_map_find_previous", {RealValue(m), Str("b")}), "undefined");
  EXPECT_EQ(CallText("ds_map_find_previous", {RealValue(m), Str("zz")}), "undefined");
}

TEST_F(DsFunctionsTest, NestedListsAndMaps) {
  const double m = CallReal("ds_map_create");
  const double inner = CallReal("ds_map_create");
  const double l = List({1});
  // Both adders answer 1 for a new key whose value names an existing structure of the right kind.
  EXPECT_EQ(CallReal("ds_map_add_list", {RealValue(m), Str("l"), RealValue(l)}), 1);
  EXPECT_EQ(CallReal("ds_map_add_map", {RealValue(m), Str("m"), RealValue(inner)}), 1);
  // find_value gives the plain index, without the mark.
  ScriptValue found{};
  Call("ds_map_find_value", {RealValue(m), Str("l")}, &found);
  EXPECT_EQ(found.kind, VALUE_REAL);
  // The value is a plain real equal to the list's index.
  EXPECT_EQ(found.real, l);

  // Each refused value is either not a real or names no structure of the needed kind; the call
  // answers 0 and writes its own message, not the no-structure one.
  struct Case {
    const char* name;
    ScriptValue value;
    const char* message;
  } refused[] = {
      {"ds_map_add_list", Str("0"), "Invalid list index for value"},
      {"ds_map_add_list", RealValue(7), "Invalid list index for value"},
      {"ds_map_add_map", RealValue(l + 7), "Invalid map index for value"},
      {"ds_map_replace_list", Int32(0), "Invalid list index for value"},
      {"ds_map_replace_map", RealValue(-1), "Invalid map index for value"},
  };
  for (Case& c : refused) {
    EXPECT_EQ(CallReal(c.name, {RealValue(m), Str("x"), c.value}), 0) << c.name;
    EXPECT_EQ(Reported(c.message), 1) << c.name;
  }
  // No refused call left the key "x" behind.
  EXPECT_EQ(CallReal("ds_map_exists", {RealValue(m), Str("x")}), 0);

  // Replacing with a list marks it as well: the map owns both lists now.
  const double l2 = List({});
  // Answers 0 because "other" was a new key, yet the list is still added and owned by the map.
  EXPECT_EQ(CallReal("ds_map_replace_list", {RealValue(m), Str("other"), RealValue(l2)}), 0);
  // Destroying the map also destroys the lists and the inner map it owns, so none of the four
  // exists afterwards.
  Call("ds_map_destroy", {RealValue(m)});
  for (auto [index, kind] : {std::pair{l, DS_TYPE_LIST}, {l2, DS_TYPE_LIST}, {inner, DS_TYPE_MAP}, {m, DS_TYPE_MAP}}) {
    EXPECT_EQ(CallReal("ds_exists", {RealValue(index), RealValue(kind)}), 0) << index;
  }
  // A map added to itself is cleared and destroyed without harm.
  const double self = CallReal("ds_map_create");
  // The map now holds a marked reference to itself.
  Call("ds_map_add_map", {RealValue(self), Str("me"), RealValue(self)});
  Call("ds_map_clear", {RealValue(self)});
  // Clearing a self-holding map empties it without destroying the map itself.
  EXPECT_EQ(CallReal("ds_exists", {RealValue(self), RealValue(DS_TYPE_MAP)}), 1);
  Call("ds_map_add_map", {RealValue(self), Str("me"), RealValue(self)});
  // Destroying it with the self reference inside removes it once and writes no report.
  Call("ds_map_destroy", {RealValue(self)});
  EXPECT_EQ(CallReal("ds_exists", {RealValue(self), RealValue(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, MapCopyKeepsOnlyTheSourceEntries) {
  const double src = CallReal("ds_map_create");
  const double dst = CallReal("ds_map_create");
  Call("ds_map_add", {RealValue(src), Str("a"), RealValue(1)});
  Call("ds_map_add", {RealValue(src), Str("b"), RealValue(2)});
  Call("ds_map_add", {RealValue(dst), Str("old"), RealValue(3)});
  // The copy replaces the destination's contents rather than merging into them.
  Call("ds_map_copy", {RealValue(dst), RealValue(src)});
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(dst)}), 2);
  EXPECT_EQ(CallReal("ds_map_exists", {RealValue(dst), Str("old")}), 0);
  // The copy's iteration order matches the source's, "b" before "a".
  EXPECT_EQ(CallText("ds_map_find_first", {RealValue(dst)}), "\"b\"");
  // Copying a map onto itself keeps its two entries.
  Call("ds_map_copy", {RealValue(src), RealValue(src)});
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(src)}), 2);
}

TEST_F(DsFunctionsTest, PrecisionGovernsFindIndex) {
  // The list holds 1.4 at position 0 and an exact 1 at position 1.
  const double l = List({1.4, 1});
  // At the starting precision 1.4 does not match 1, so the exact 1 at position 1 is found.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(l), RealValue(1)}), 1);
  Call("ds_set_precision", {RealValue(0.5)});
  // With precision 0.5 the difference of 0.4 counts as equal, so the earlier 1.4 is found first.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(l), RealValue(1)}), 0);
  Call("ds_set_precision", {RealValue(-0.1)});
  // After setting -0.1, 1.4 no longer matches, and the exact 1 at position 1 is found again.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(l), RealValue(1)}), 1);
  // A string never matches a real, whatever the precision; not found gives -1.
  EXPECT_EQ(CallReal("ds_list_find_index", {RealValue(l), Str("1")}), -1);
}

TEST_F(DsFunctionsTest, ListPositions) {
  const double l = CallReal("ds_list_create");
  // Setting position 5 in an empty list grows it to six items.
  Call("ds_list_set", {RealValue(l), RealValue(5), Str("x")});
  EXPECT_EQ(CallReal("ds_list_size", {RealValue(l)}), 6);
  // The positions filled by the growth read as 0.
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(4)}), "0");
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(6)}), "undefined");
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(-1)}), "undefined");
  // A string position names no item, so it reads as undefined.
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), Str("5")}), "undefined");

  const double k = List({3, 10, 20});
  // set_post answers the old 3 and writes 7; set_pre then writes 8 and answers 8.
  EXPECT_EQ(CallText("ds_list_set_post", {RealValue(k), RealValue(0), RealValue(7)}), "3");
  EXPECT_EQ(CallText("ds_list_set_pre", {RealValue(k), RealValue(0), RealValue(8)}), "8");
  // A real position rounds: 1.5 ties to the even 2, which holds 20.
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(k), RealValue(1.5)}), "20");
  // Trace from {8, 10, 20}: insert at 3 gives {8, 10, 20, 30}; insert at 5 is ignored; "first" at
  // 0 gives five items; replace at 9 is ignored; replace at 1 writes 9; delete at 2 drops 10;
  // delete at -1 is ignored; the add appends 50 and 60.
  Call("ds_list_insert", {RealValue(k), RealValue(3), RealValue(30)});  // at count: appends
  Call("ds_list_insert", {RealValue(k), RealValue(5), RealValue(40)});  // past count: nothing
  Call("ds_list_insert", {RealValue(k), RealValue(0), Str("first")});
  Call("ds_list_replace", {RealValue(k), RealValue(9), RealValue(1)});
  Call("ds_list_replace", {RealValue(k), RealValue(1), RealValue(9)});
  Call("ds_list_delete", {RealValue(k), RealValue(2)});
  Call("ds_list_delete", {RealValue(k), RealValue(-1)});
  Call("ds_list_add", {RealValue(k), RealValue(50), RealValue(60)});
  std::string items;
  // The size is asked on each pass, so the loop covers the list as it is after all the edits.
  for (int i = 0; i < CallReal("ds_list_size", {RealValue(k)}); ++i)
    items += CallText("ds_list_find_value", {RealValue(k), RealValue(i)}) + " ";
  EXPECT_EQ(items, "\"first\" 9 20 30 50 60 ");
  EXPECT_EQ(CallReal("ds_list_empty", {RealValue(k)}), 0);
  Call("ds_list_clear", {RealValue(k)});
  EXPECT_EQ(CallReal("ds_list_empty", {RealValue(k)}), 1);
  // set_pre and set_post on a missing list give no value.
  EXPECT_EQ(CallText("ds_list_set_pre", {RealValue(99), RealValue(0), RealValue(8)}), "0");
  EXPECT_EQ(Reported(kNoStructure), 1);
}

TEST_F(DsFunctionsTest, ListMarksSortShuffleAndCopy) {
  const double m = CallReal("ds_map_create");
  // Position 0 holds the map's index and position 1 the real 5.
  const double l = List({m, 5});
  // Marking answers 0, and the item still reads back as the plain index.
  EXPECT_EQ(CallText("ds_list_mark_as_map", {RealValue(l), RealValue(0)}), "0");
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(l), RealValue(0)}), "0");
  // Outside the list nothing is written.
  EXPECT_EQ(CallText("ds_list_mark_as_list", {RealValue(l), RealValue(2)}), "undefined");
  EXPECT_EQ(CallText("ds_list_mark_as_map", {RealValue(l), RealValue(-1)}), "undefined");
  // Neither refused mark added an item.
  EXPECT_EQ(CallReal("ds_list_size", {RealValue(l)}), 2);
  const double inner = List({});
  Call("ds_list_add", {RealValue(l), RealValue(inner)});
  Call("ds_list_mark_as_list", {RealValue(l), RealValue(2)});
  // Destroying the list also destroys the map and the list marked inside it.
  Call("ds_list_destroy", {RealValue(l)});
  EXPECT_EQ(CallReal("ds_exists", {RealValue(m), RealValue(DS_TYPE_MAP)}), 0);
  EXPECT_EQ(CallReal("ds_exists", {RealValue(inner), RealValue(DS_TYPE_LIST)}), 0);

  const double s = CallReal("ds_list_create");
  // One add call appends all four values in order.
  Call("ds_list_add", {RealValue(s), RealValue(2), Str("b"), RealValue(1), Str("a")});
  // Sorting ascending puts the reals first, each kind in its own order, then the texts.
  Call("ds_list_sort", {RealValue(s), RealValue(1)});
  auto items = [&](double list) {
    std::string text;
    for (int i = 0; i < CallReal("ds_list_size", {RealValue(list)}); ++i)
      text += CallText("ds_list_find_value", {RealValue(list), RealValue(i)}) + " ";
    return text;
  };
  EXPECT_EQ(items(s), "1 2 \"a\" \"b\" ");
  Call("ds_list_sort", {RealValue(s), RealValue(0)});
  // Descending gives the exact reverse.
  EXPECT_EQ(items(s), "\"b\" \"a\" 2 1 ");

  const double copy = CallReal("ds_list_create");
  Call("ds_list_copy", {RealValue(copy), RealValue(s)});
  // The copy holds the same items in the same order.
  EXPECT_EQ(items(copy), items(s));

  const double shuffled = List({0, 1, 2, 3, 4, 5, 6, 7});
  const double again = List({0, 1, 2, 3, 4, 5, 6, 7});
  // The same seed before each shuffle must give the same order, and with seed 7 the order differs
  // from the original.
  SeedRandom(7);
  Call("ds_list_shuffle", {RealValue(shuffled)});
  SeedRandom(7);
  Call("ds_list_shuffle", {RealValue(again)});
  EXPECT_EQ(items(shuffled), items(again));
  EXPECT_NE(items(shuffled), "0 1 2 3 4 5 6 7 ");
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, StackAndQueue) {
  const double s = CallReal("ds_stack_create");
  const double other = CallReal("ds_stack_create");
  // Three values are pushed in one call; they pop last-in first-out.
  Call("ds_stack_push", {RealValue(s), RealValue(1), RealValue(2), RealValue(3)});
  std::string popped;
  for (int i = 0; i < 4; ++i) popped += CallText("ds_stack_pop", {RealValue(s)}) + " ";
  // A pop from the empty stack answers 0.
  EXPECT_EQ(popped, "3 2 1 0 ");
  EXPECT_EQ(CallReal("ds_stack_empty", {RealValue(s)}), 1);
  EXPECT_EQ(Reported(kNoStructure), 0);
  // Push with only the index is reported even for a live stack; push truncates its index.
  Call("ds_stack_push", {RealValue(s)});
  EXPECT_EQ(Reported(kNoStructure), 1);
  // other + 0.9 truncates to other, so the push reaches that stack and writes no report.
  Call("ds_stack_push", {RealValue(other + 0.9), Str("x")});
  EXPECT_EQ(CallText("ds_stack_top", {RealValue(other)}), "\"x\"");
  // The top of an empty stack reads as 0.
  EXPECT_EQ(CallText("ds_stack_top", {RealValue(s)}), "0");
  // Copying replaces s with other's contents, so s holds that one item.
  Call("ds_stack_copy", {RealValue(s), RealValue(other)});
  EXPECT_EQ(CallReal("ds_stack_size", {RealValue(s)}), 1);

  const double q = CallReal("ds_queue_create");
  // Unlike the stack push, the queue's adder writes nothing without values, even when the index
  // names no queue.
  Call("ds_queue_enqueue", {RealValue(q)});  // nothing to enqueue: nothing happens
  Call("ds_queue_enqueue", {RealValue(99)});
  EXPECT_EQ(Reported(kNoStructure), 0);
  Call("ds_queue_enqueue", {RealValue(q), RealValue(1), Str("two"), RealValue(3)});
  EXPECT_EQ(CallReal("ds_queue_size", {RealValue(q)}), 3);
  // Head is the first value enqueued and tail the last.
  EXPECT_EQ(CallText("ds_queue_head", {RealValue(q)}), "1");
  EXPECT_EQ(CallText("ds_queue_tail", {RealValue(q)}), "3");
  std::string taken;
  for (int i = 0; i < 4; ++i) taken += CallText("ds_queue_dequeue", {RealValue(q)}) + " ";
  // Values come out in arrival order, and a fourth dequeue from the empty queue answers 0.
  EXPECT_EQ(taken, "1 \"two\" 3 0 ");
  EXPECT_EQ(CallText("ds_queue_head", {RealValue(q)}), "0");
  Call("ds_queue_clear", {RealValue(q)});
  // The written text of an emptied queue is fixed; it is compared whole.
  EXPECT_EQ(CallText("ds_queue_write", {RealValue(q)}), "\"C9000000000000000000000000000000\"");
  // A missing queue answers 0 and reports once.
  EXPECT_EQ(CallText("ds_queue_dequeue", {RealValue(q + 5)}), "0");
  EXPECT_EQ(Reported(kNoStructure), 1);
}

TEST_F(DsFunctionsTest, PriorityQueue) {
  const double p = CallReal("ds_priority_create");
  // Finding on an empty queue gives undefined, while deleting gives 0.
  EXPECT_EQ(CallText("ds_priority_find_min", {RealValue(p)}), "undefined");
  EXPECT_EQ(CallText("ds_priority_find_max", {RealValue(p)}), "undefined");
  EXPECT_EQ(CallText("ds_priority_delete_min", {RealValue(p)}), "0");
  EXPECT_EQ(CallText("ds_priority_delete_max", {RealValue(p)}), "0");
  // Three values share priority 1.
  for (const char* v : {"a", "b", "c"}) Call("ds_priority_add", {RealValue(p), Str(v), RealValue(1)});
  Call("ds_priority_add", {RealValue(p), Str("top"), Str("high")});
  // The entry with the string priority is what delete_max returns, ahead of the three real
  // priorities.
  EXPECT_EQ(CallText("ds_priority_delete_max", {RealValue(p)}), "\"top\"");
  EXPECT_EQ(CallText("ds_priority_find_priority", {RealValue(p), Str("b")}), "1");
  // A value not in the queue has no priority: undefined.
  EXPECT_EQ(CallText("ds_priority_find_priority", {RealValue(p), Str("zz")}), "undefined");
  // Changing the priority of a value not in the queue writes nothing and changes nothing.
  Call("ds_priority_change_priority", {RealValue(p), Str("zz"), RealValue(0)});
  std::string order;
  for (int i = 0; i < 3; ++i) order += CallText("ds_priority_delete_min", {RealValue(p)}) + " ";
  // The tied entries come out as a, c, b, not in insertion order; the expectation pins that order.
  EXPECT_EQ(order, "\"a\" \"c\" \"b\" ");
  EXPECT_EQ(CallReal("ds_priority_empty", {RealValue(p)}), 1);
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, GridCellsAndTheOutOfBoundsLine) {
  const double g = CallReal("ds_grid_create", {RealValue(4), RealValue(4)});
  EXPECT_EQ(CallReal("ds_grid_width", {RealValue(g)}), 4);
  Call("ds_grid_set", {RealValue(g), RealValue(1), RealValue(2), Str("v")});
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(1), RealValue(2)}), "\"v\"");
  // set_post answers the cell's old string and writes 5; set_pre writes 6 and answers 6.
  EXPECT_EQ(CallText("ds_grid_set_post", {RealValue(g), RealValue(1), RealValue(2), RealValue(5)}), "\"v\"");
  EXPECT_EQ(CallText("ds_grid_set_pre", {RealValue(g), RealValue(1), RealValue(2), RealValue(6)}), "6");
  Call("ds_grid_add", {RealValue(g), RealValue(1), RealValue(2), RealValue(1)});
  Call("ds_grid_multiply", {RealValue(g), RealValue(1), RealValue(2), RealValue(3)});
  // The add and multiply act in place: (6 + 1) * 3 = 21.
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(1), RealValue(2)}), "21");
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(10), RealValue(10)}), "0");
  // An out-of-bounds read answers 0 and writes nothing.
  EXPECT_EQ(m_console.Text(), "");
  for (const char* name : {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post", "ds_grid_add", "ds_grid_multiply"}) {
    // Every writer answers 0 outside the grid and writes one line naming the grid index, the
    // position and the size.
    EXPECT_EQ(CallText(name, {RealValue(g), RealValue(10), RealValue(-1), RealValue(1)}), "0") << name;
    EXPECT_EQ(m_console.Text(), "Grid 0, index out of bounds writing [10,-1] - size is [4,4]\n") << name;
    m_console.Clear();
  }
  // Release mode: the unchecked pair acts on the cell and reports nothing, but never leaves the
  // grid; checked again, the line comes back.
  SetReleaseMode(false);
  // In this mode (0,0) is written, and the (10,10) write lands nowhere a later read shows.
  Call("ds_grid_set", {RealValue(g), RealValue(0), RealValue(0), RealValue(8)});
  Call("ds_grid_set", {RealValue(g), RealValue(10), RealValue(10), RealValue(8)});
  Call("ds_grid_set", {RealValue(g + 7), RealValue(0), RealValue(0), RealValue(8)});
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(0), RealValue(0)}), "8");
  // (4,0) is just outside the 4 by 4 grid and still reads 0.
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(4), RealValue(0)}), "0");
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g + 7), RealValue(0), RealValue(0)}), "0");
  // Nothing, not even the missing grid g + 7, wrote to the console in this mode.
  EXPECT_EQ(m_console.Text(), "");
  SetReleaseMode(true);
  // Back in the checked mode, the same out-of-bounds write prints its line again.
  Call("ds_grid_set", {RealValue(g), RealValue(10), RealValue(10), RealValue(8)});
  EXPECT_NE(m_console.Text(), "");
  m_console.Clear();
  Call("ds_grid_get", {RealValue(g + 7), RealValue(0), RealValue(0)});
  EXPECT_EQ(Reported(kNoStructure), 1);

  // A negative size makes an empty grid; resizing to a size not above 0 is fatal.
  const double empty = CallReal("ds_grid_create", {RealValue(-3), RealValue(5)});
  // A width of -3 leaves both dimensions at 0.
  EXPECT_EQ(CallReal("ds_grid_width", {RealValue(empty)}) + CallReal("ds_grid_height", {RealValue(empty)}), 0);
  bool fatal = false;
  // Resizing to a zero width is a fatal error, and the grid keeps its size.
  Call("ds_grid_resize", {RealValue(g), RealValue(0), RealValue(3)});
  EXPECT_NE(TakeError(&fatal).find("Error: Can not resize a grid with a dimension of 0\n"), std::string::npos);
  EXPECT_TRUE(fatal);
  EXPECT_EQ(CallReal("ds_grid_width", {RealValue(g)}), 4);
  Call("ds_grid_resize", {RealValue(g), RealValue(2), RealValue(3)});
  // Width times 10 plus height packs both into one number: a 2 by 3 grid gives 23.
  EXPECT_EQ(CallReal("ds_grid_width", {RealValue(g)}) * 10 + CallReal("ds_grid_height", {RealValue(g)}), 23);
  // The cell at (0,0) keeps its 8 through the resize.
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(0), RealValue(0)}), "8");
}

TEST_F(DsFunctionsTest, GridRegionsDisksAndQueries) {
  const double g = CallReal("ds_grid_create", {RealValue(4), RealValue(4)});
  // The corners are given in reverse and reach outside the grid: x runs -3 to 5 and is clipped to
  // 0..3, y runs 1 to 5 and is clipped to 1..3, so 12 cells are set to 2 and the sum is 24.
  Call("ds_grid_set_region", {RealValue(g), RealValue(5), RealValue(5), RealValue(-3), RealValue(1), RealValue(2)});
  EXPECT_EQ(CallReal("ds_grid_get_sum", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3)}), 24);
  Call("ds_grid_add_disk", {RealValue(g), RealValue(2), RealValue(2), RealValue(1), RealValue(1)});
  // The radius 1 disk at (2,2) covers the centre and its four neighbours, all in rows 1 to 3, so
  // five cells of 3 sum to 15 with mean 3.
  EXPECT_EQ(CallReal("ds_grid_get_disk_sum", {RealValue(g), RealValue(2), RealValue(2), RealValue(1)}), 15);
  EXPECT_EQ(CallReal("ds_grid_get_disk_mean", {RealValue(g), RealValue(2), RealValue(2), RealValue(1)}), 3);
  Call("ds_grid_multiply_region", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3), Str("x")});
  Call("ds_grid_set", {RealValue(g), RealValue(0), RealValue(0), Str("b")});
  Call("ds_grid_set", {RealValue(g), RealValue(0), RealValue(1), Str("c")});
  Call("ds_grid_set", {RealValue(g), RealValue(3), RealValue(3), Str("a")});
  // The first cell's kind decides what competes: strings here, every real ignored.
  EXPECT_EQ(CallText("ds_grid_get_max", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3)}), "\"c\"");
  EXPECT_EQ(CallText("ds_grid_get_min", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3)}), "\"a\"");
  // Starting at (1,0), the first cell is a real, so reals compete and the disk's 3 is the highest.
  EXPECT_EQ(CallText("ds_grid_get_max", {RealValue(g), RealValue(1), RealValue(0), RealValue(3), RealValue(3)}), "3");
  // The disk around (3,1) includes (3,0) in the untouched row 0, which holds 0.
  EXPECT_EQ(CallText("ds_grid_get_disk_min", {RealValue(g), RealValue(3), RealValue(1), RealValue(1)}), "0");
  // Both cells in the range hold strings, so the mean is 0.
  EXPECT_EQ(CallReal("ds_grid_get_mean", {RealValue(g), RealValue(0), RealValue(0), RealValue(0), RealValue(1)}), 0);
  EXPECT_EQ(CallReal("ds_grid_value_exists", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3), RealValue(3)}), 1);
  // Both (1,2) and (2,1) hold 3, and (1,2) is reported: the match with the smallest x comes first,
  // though (2,1) has the smaller y.
  EXPECT_EQ(CallReal("ds_grid_value_x", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3), RealValue(3)}), 1);
  EXPECT_EQ(CallReal("ds_grid_value_y", {RealValue(g), RealValue(0), RealValue(0), RealValue(3), RealValue(3), RealValue(3)}), 2);
  // "a" sits at (3,3), outside the disk around (2,2), so it is not found: -1.
  EXPECT_EQ(CallReal("ds_grid_value_disk_x", {RealValue(g), RealValue(2), RealValue(2), RealValue(1), Str("a")}), -1);
  EXPECT_EQ(CallReal("ds_grid_value_disk_exists", {RealValue(g), RealValue(2), RealValue(2), RealValue(1), RealValue(3)}), 1);
  // A real added over texts sets them; over reals it adds.
  Call("ds_grid_add_region", {RealValue(g), RealValue(0), RealValue(0), RealValue(1), RealValue(1), RealValue(1)});
  // (0,0) held "b" and is now 1; (0,1) "c" also becomes 1, (1,0) goes from 0 to 1 and (1,1) from 2
  // to 3, so the sum is 1 + 1 + 1 + 3 = 6.
  EXPECT_EQ(CallText("ds_grid_get", {RealValue(g), RealValue(0), RealValue(0)}), "1");
  EXPECT_EQ(CallReal("ds_grid_get_sum", {RealValue(g), RealValue(0), RealValue(0), RealValue(1), RealValue(1)}), 6);
  // Presets survive a bad index.
  EXPECT_EQ(CallReal("ds_grid_value_y", {RealValue(g + 9), RealValue(0), RealValue(0), RealValue(3), RealValue(3), RealValue(3)}), -1);
  EXPECT_EQ(Reported(kNoStructure), 1);

  // The row sort takes exactly three plain reals.
  const double s = CallReal("ds_grid_create", {RealValue(1), RealValue(3)});
  Call("ds_grid_set", {RealValue(s), RealValue(0), RealValue(0), RealValue(2)});
  Call("ds_grid_set", {RealValue(s), RealValue(0), RealValue(1), Str("a")});
  Call("ds_grid_set", {RealValue(s), RealValue(0), RealValue(2), RealValue(1)});
  auto column = [&] {
    std::string text;
    for (int y = 0; y < 3; ++y) text += CallText("ds_grid_get", {RealValue(s), RealValue(0), RealValue(y)}) + " ";
    return text;
  };
  // An int32 column, too few arguments, and column 1 beyond the width of 1 each leave the column
  // unsorted.
  Call("ds_grid_sort", {RealValue(s), RealValue(0), Int32(1)});
  Call("ds_grid_sort", {RealValue(s), RealValue(0)});
  Call("ds_grid_sort", {RealValue(s), RealValue(1), RealValue(1)});
  EXPECT_EQ(column(), "2 \"a\" 1 ");
  // The grid index and the column both truncate: s + 0.7 is s and 0.9 is column 0, so this sorts
  // ascending with no report.
  Call("ds_grid_sort", {RealValue(s + 0.7), RealValue(0.9), RealValue(1)});
  // Sorted ascending, the text comes first here, unlike ds_list_sort's reals-first order.
  EXPECT_EQ(column(), "\"a\" 1 2 ");
  // Copies cells (0,1) through (0,2), which hold 1 and 2, onto (0,0) and (0,1) of the same grid,
  // leaving (0,2) as it was.
  Call("ds_grid_set_grid_region", {RealValue(s), RealValue(s), RealValue(0), RealValue(1), RealValue(0), RealValue(2),
                                   RealValue(0), RealValue(0)});
  EXPECT_EQ(column(), "1 2 2 ");
  EXPECT_EQ(Reported(kNoStructure), 0);
}

TEST_F(DsFunctionsTest, WriteAndReadEveryKind) {
  const double l = List({1});
  // The written text is compared whole.
  EXPECT_EQ(CallText("ds_list_write", {RealValue(l)}), "\"2D0100000100000000000000000000000000F03F\"");
  const double m = CallReal("ds_map_create");
  Call("ds_map_add", {RealValue(m), Str("a"), RealValue(1)});
  EXPECT_EQ(CallText("ds_map_write", {RealValue(m)}), "\"1:61:3FF0\"");
  Call("ds_map_read", {RealValue(m), Str("2:3FF0:78")});
  // Reading replaces the map's contents: the "a" entry is gone, leaving one entry with the real
  // key 1 and the value "x".
  EXPECT_EQ(CallText("ds_map_find_value", {RealValue(m), RealValue(1)}), "\"x\"");
  EXPECT_EQ(CallReal("ds_map_size", {RealValue(m)}), 1);

  // The legacy flag takes exactly three arguments, the third above 0.
  const std::string legacy = "2D010000" "01000000" "01000000" "0000000000000000" "0200000068" "69";
  const double k = List({});
  // With four arguments the flag is not taken, so the text is read in the current form and the
  // item comes out as an empty string.
  Call("ds_list_read", {RealValue(k), Str(legacy.c_str()), RealValue(1), RealValue(1)});
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(k), RealValue(0)}), "\"\"") << "four arguments: current cells";
  // With exactly three arguments the flag is taken and the item reads as "hi".
  Call("ds_list_read", {RealValue(k), Str(legacy.c_str()), RealValue(1)});
  EXPECT_EQ(CallText("ds_list_find_value", {RealValue(k), RealValue(0)}), "\"hi\"");
  // Another kind's text leaves the container as it was.
  const double s = CallReal("ds_stack_create");
  Call("ds_stack_push", {RealValue(s), RealValue(4)});
  Call("ds_stack_read", {RealValue(s), Str("2D01000000000000")});
  // A text for another kind is not read, and the stack keeps its one item.
  EXPECT_EQ(CallReal("ds_stack_size", {RealValue(s)}), 1);
  EXPECT_EQ(Reported(kNoStructure), 0);

  // Wrong kinds are the accessors' fatal errors, and nothing is read.
  {
    // The trap lets the accessors' process exit surface as ProcessExited, so the test can go on
    // after each fatal call.
    ProcessExitTrap trap;
    EXPECT_THROW(Call("ds_list_read", {RealValue(k), RealValue(5)}), ProcessExited);
    // A real where the text belongs fails on argument 2 as a wrong type.
    EXPECT_THAT(TakeError(), ::testing::HasSubstr("argument 2 incorrect type expecting a String"));
    // A string stack index and a string flag are each fatal as well.
    EXPECT_THROW(Call("ds_stack_read", {Str("0"), Str("65000000" "00000000")}), ProcessExited);
    EXPECT_THROW(Call("ds_stack_read", {RealValue(s), Str("65000000" "00000000"), Str("1")}), ProcessExited);
    TakeError();
  }
  // None of the fatal calls read anything into the stack.
  EXPECT_EQ(CallReal("ds_stack_size", {RealValue(s)}), 1);
  Call("ds_list_read", {RealValue(k)});  // too few arguments: nothing
  // Too few arguments are ignored without any error.
  EXPECT_EQ(TakeError(), "");

  // Every kind reads back its own text through the built-ins.
  struct Kind {
    const char* create;
    std::vector<ScriptValue> createArgs;
    const char* fill;
    std::vector<ScriptValue> fillArgs;
    const char* write;
    const char* read;
  } kinds[] = {
      {"ds_stack_create", {}, "ds_stack_push", {Str("a"), RealValue(2)}, "ds_stack_write", "ds_stack_read"},
      {"ds_queue_create", {}, "ds_queue_enqueue", {Str("a"), RealValue(2)}, "ds_queue_write", "ds_queue_read"},
      {"ds_list_create", {}, "ds_list_add", {Str("a"), RealValue(2)}, "ds_list_write", "ds_list_read"},
      {"ds_priority_create", {}, "ds_priority_add", {Str("a"), RealValue(2)}, "ds_priority_write", "ds_priority_read"},
      {"ds_grid_create", {RealValue(2), RealValue(3)}, "ds_grid_set", {RealValue(1), RealValue(2), Str("a")},
       "ds_grid_write", "ds_grid_read"},
      {"ds_map_create", {}, "ds_map_add", {Str("a"), RealValue(2)}, "ds_map_write", "ds_map_read"},
  };
  for (Kind& kind : kinds) {
    const double from = CallReal(kind.create, kind.createArgs);
    std::vector<ScriptValue> fill{RealValue(from)};
    // The fill values follow the new structure's index.
    for (ScriptValue& v : kind.fillArgs) fill.push_back(v);
    Call(kind.fill, fill);
    const std::string text = CallText(kind.write, {RealValue(from)});
    const double to = CallReal(kind.create, kind.createArgs);
    // The surrounding quotes that CallText adds are stripped so the raw text is read back.
    Call(kind.read, {RealValue(to), Str(text.substr(1, text.size() - 2).c_str())});
    // A fresh structure that read the text writes the same text again.
    EXPECT_EQ(CallText(kind.write, {RealValue(to)}), text) << kind.read;
  }
  EXPECT_EQ(Reported(kNoStructure), 0);
}

}  // namespace
