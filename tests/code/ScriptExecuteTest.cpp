// Script_Execute: the argument slots around a script run, and the error a failing script leaves.
#include "TreeExecSupport.h"

#include "code/Script_Main.h"
#include "code/VM_Variables.h"

namespace {

using namespace treetest;
using testsupport::Str;

// Registers six scripts that read the argument slots in different ways; bad is the one the tests
// expect to fail.
class ScriptExecuteTest : public TreeExecTest {
 protected:
  void SetUp() override {
    TreeExecTest::SetUp();
    AddScripts({
        {"sum", "return argument0 + argument1 + argument2"},
        {"edit", "argument0 += \"!\"; argument5 = \"kept nowhere\"; return argument0"},
        {"first", "return argument0[0]"},
        {"count", "return argument_count"},
        {"last", "return argument15"},
        {"bad", "var v; return v"},
    });
  }
  // Runs script `name` with the arguments; answers the result's text and whether it ran.
  std::pair<bool, std::string> Call(const char* name, std::vector<ScriptValue> args) {
    ScriptValue result{};
    const bool ok = Script_Execute(Script_FindByName(name), &m_self, &m_other, static_cast<int32_t>(args.size()),
                                   &result, args.data());
    const std::string text = Describe(result);
    ReleaseValue(&result);
    // Call takes over its arguments and releases each after the run, so a caller passes values it
    // no longer needs and must not release them itself.
    for (ScriptValue& a : args) ReleaseValue(&a);
    return {ok, text};
  }
};

TEST_F(ScriptExecuteTest, TheCallersSlotsComeBackAndUnusedOnesReadZero) {
  // Filling all sixteen slots with 100 + i and the count with 16 lets the test see whether calls
  // that pass only two arguments leave the caller's slots as they were.
  for (int32_t i = 0; i < kArgumentSlotCount; ++i) *VM_ArgumentSlotToWrite(i) = RealValue(100 + i);
  g_VM.argumentCount = 16;
  // sum reads argument2, which this call does not pass: 1 + 2 + 0 = 3 shows the unused slot reads
  // zero rather than the caller's 102.
  EXPECT_EQ(Call("sum", {RealValue(1), RealValue(2)}), std::make_pair(true, std::string("3")));
  EXPECT_EQ(Call("count", {RealValue(1), RealValue(2)}).second, "2");
  for (int32_t i = 0; i < kArgumentSlotCount; ++i) EXPECT_EQ(g_VM.argumentSlots[i].real, 100 + i);
  EXPECT_EQ(g_VM.argumentCount, 16);
}

TEST_F(ScriptExecuteTest, TextsAreCopiedAndArraysShared) {
  ScriptValue text = Str("hi");
  EXPECT_EQ(Call("edit", {text}).second, "\"hi!\"");  // `text` is released by Call
  ScriptValue caller = Str("mine");
  ScriptValue edited{};
  ASSERT_TRUE(Script_Execute(Script_FindByName("edit"), &m_self, &m_other, 1, &edited, &caller));
  // edit appends to argument0, yet the caller's text is still "mine", so the script changed only
  // its own copy.
  EXPECT_STREQ(caller.str, "mine");
  ReleaseValue(&edited);
  ReleaseValue(&caller);

  ScriptValue array{};
  const ScriptValue five = RealValue(5);
  SetValueElement(&array, &five, 0);
  ASSERT_EQ(array.Kind(), VALUE_ARRAY);
  const int32_t references = array.arr->refCount;
  ScriptValue result{};
  ASSERT_TRUE(Script_Execute(Script_FindByName("first"), &m_self, &m_other, 1, &result, &array));
  EXPECT_EQ(Describe(result), "5");
  // The reference count after the run matches the one before, so the call gives back any reference
  // it took to the shared array.
  EXPECT_EQ(array.arr->refCount, references);
  ReleaseValue(&result);
  ReleaseValue(&array);
}

TEST_F(ScriptExecuteTest, MoreThanSixteenArgumentsKeepTheFirstSixteen) {
  std::vector<ScriptValue> args;
  for (int32_t i = 0; i < 20; ++i) args.push_back(Str(std::to_string(i).c_str()));
  // Twenty texts "0" to "19": argument15 reads "15", so the extra four are dropped rather than
  // shifted into the slots.
  EXPECT_EQ(Call("last", args).second, "\"15\"");
  args.clear();
  for (int32_t i = 0; i < 20; ++i) args.push_back(RealValue(i));
  EXPECT_EQ(Call("count", args).second, "16");
}

TEST_F(ScriptExecuteTest, AFailingScriptNamesItselfInTheError) {
  const auto [ok, text] = Call("bad", {});
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "\"ERROR\"");
  ASSERT_NE(Code_GetLastError(), nullptr);
  // rfind at position 0 tests for a prefix: the script's name comes before the code error's own
  // text.
  EXPECT_EQ(std::string(Code_GetLastError()).rfind("In script bad:\nError in code at line 1:", 0), 0u)
      << Code_GetLastError();
  // No script there: nothing runs.
  ScriptValue result{};
  // -1 and Script_Count() lie just outside the table, one on each side; both calls refuse to run.
  EXPECT_FALSE(Script_Execute(-1, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_Execute(Script_Count(), nullptr, nullptr, 0, &result, nullptr));
}

}  // namespace
