// The tree interpreter: script text compiled into a code tree and run through Code_Execute with
// the virtual machine switched off. Results, console lines and recorded errors are checked from
// tables of source texts.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "option/Option_Main.h"
#include "testlib/TestHelpers.h"
#include "TreeExecSupport.h"
#include "code/Code_Tree.h"
#include "code/Code_TreeExec.h"
#include "room/Room_Run.h"

namespace {

using namespace treetest;

struct ValueCase {
  std::string source;
  std::string value;  // Describe() of the result
  std::string console;
};

struct ErrorCase {
  const char* source;  // '@' marks the expected error position
  const char* message;
};

class TreeExec : public TreeExecTest {
 protected:
  // Each row is checked on its own, so one failing row does not hide the others. A row must run
  // without error, give the expected Describe() text and print exactly the expected console text;
  // every failure message names the row's source.
  void ExpectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
      const Outcome o = Run(c.source);
      EXPECT_TRUE(o.ok) << c.source << "\n" << o.errorText;
      EXPECT_EQ(o.value, c.value) << c.source;
      EXPECT_EQ(o.console, c.console) << c.source;
    }
  }
  // A row passes only if the run fails with exactly the given message at the offset the '@' marks.
  // A right message at the wrong node still fails the row.
  void ExpectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
      std::string source;
      // ErrorMark gives the offset the '@' marks and fills source, the text that labels any
      // failure. For "a[@32000] = 1" the mark is at offset 2.
      const int32_t mark = ErrorMark(c.source, &source);
      const Outcome o = Run(c.source);
      EXPECT_FALSE(o.ok) << source;
      EXPECT_EQ(o.error, c.message) << source;
      EXPECT_EQ(o.errorOffset, mark) << source << "\n" << o.errorText;
    }
  }
};

// ---- What a program leaves in the result value ----

TEST_F(TreeExec, TheResultHoldsWhatTheLastStatementLeft) {
  // Each row's result is the value its last executed statement left. For example, "x = 1; x += 2;
  // x *= 3; x -= 1; x /= 2" goes 1, 3, 9, 8, 4. "x = 6; x |= 1; x &= 3; x ^= 1" goes 7, 3, 2. A
  // print call leaves its own return of 0. Statements after return never run, and exit leaves
  // undefined.
  ExpectValues({
      {"return 5", "5", ""},
      {"", "undefined", ""},
      {"x = 3", "3", ""},
      {"x = 3; exit", "undefined", ""},
      {"print(\"a\")", "0", "a\n"},
      {"return \"abc\"", "\"abc\"", ""},
      {"return 5; x = 1", "5", ""},
      {"x = 1; x += 2; x *= 3; x -= 1; x /= 2; return x", "4", ""},
      {"x = 6; x |= 1; x &= 3; x ^= 1; return x", "2", ""},
      {"s = \"ab\"; s += \"c\"; s = \"ab\"; return s", "\"ab\"", ""},
      {"{ x = 1; { y = 2 } }", "2", ""},
  });
  // Assignments in the rows land on the fixture's self instance, so x still exists there after the
  // table has run.
  EXPECT_EQ(m_self.i_variables->Exists(GetVariableId("x")), true);
}

TEST_F(TreeExec, AnEmptyStringConstantGivesAStringWithNoText) {
  // An empty constant is reported through nullText rather than through the value text, so the two
  // cases are told apart by that flag.
  const Outcome empty = Run("return \"\"");
  EXPECT_TRUE(empty.nullText);
  const Outcome text = Run("return \"a\"");
  EXPECT_FALSE(text.nullText);
  EXPECT_EQ(text.value, "\"a\"");
}

TEST_F(TreeExec, ExitReturnBreakAndContinueEndTheProgramSuccessfully) {
  // At the top level, each of the four statements stops the program before "x = 2", so x on self
  // stays 1 and the run still counts as a success.
  for (const char* source : {"x = 1; exit; x = 2", "x = 1; break; x = 2", "x = 1; continue; x = 2",
                             "x = 1; return 0; x = 2"}) {
    const Outcome o = Run(source);
    EXPECT_TRUE(o.ok) << source;
    EXPECT_EQ(InstanceVariable(&m_self, "x"), "1") << source;
  }
}

// ---- Conditions and loops ----

TEST_F(TreeExec, ConditionsOfIfsAndLoopsAreTestedDifferently) {
  // The rows set the edges of each test. An if is true only above 0.5, so 0.5 itself takes the
  // else. A loop condition is narrowed to single precision first, so 0.49999999999 rounds to 0.5
  // and enters the loop, while 0.4999 stays below it. A do-until stops once its condition holds,
  // so "until (0.5)" runs the body once and "until (0.4)" runs it until the break at 3.
  ExpectValues({
      // An if needs more than 0.5; a NaN is false.
      {"if (0.5) r = 1 else r = 2; return r", "2", ""},
      {"if (0.51) r = 1 else r = 2; return r", "1", ""},
      {"if (nan()) r = 1 else r = 2; return r", "2", ""},
      {"r = 3; if (0) r = 1; return r", "3", ""},
      // Loops test in single precision from 0.5 up; a NaN keeps them going.
      {"n = 0; while (0.5) { n += 1; if (n >= 3) break } return n", "3", ""},
      {"n = 0; while (0.49999999999) { n += 1; break } return n", "1", ""},
      {"n = 0; while (0.4999) { n += 1; break } return n", "0", ""},
      {"n = 0; while (nan()) { n += 1; if (n >= 3) break } return n", "3", ""},
      {"n = 0; do n += 1 until (0.5); return n", "1", ""},
      {"n = 0; do { n += 1; if (n >= 3) break } until (0.4); return n", "3", ""},
      {"n = 0; for (i = 0; 0.5; i += 1) { n += 1; if (n >= 2) break } return n", "2", ""},
  });
}

TEST_F(TreeExec, RepeatRoundsItsCountOnceHalvesToEven) {
  // The count is rounded once, before the first pass: 2.5 gives 2 and 3.5 gives 4, while a
  // negative count or one that rounds to 0 skips the body. Setting c to 10 inside the body does
  // not change the three passes already fixed.
  ExpectValues({
      {"n = 0; repeat (2.5) n += 1; return n", "2", ""},
      {"n = 0; repeat (3.5) n += 1; return n", "4", ""},
      {"n = 0; repeat (-1) n += 1; return n", "0", ""},
      {"n = 0; repeat (0.4) n += 1; return n", "0", ""},
      {"c = 3; n = 0; repeat (c) { n += 1; c = 10 } return n", "3", ""},
      {"n = 0; repeat (5) { n += 1; if (n == 2) break } return n", "2", ""},
      {"n = 0; repeat (3) { n += 1; continue; n += 10 } return n", "3", ""},
  });
}

TEST_F(TreeExec, LoopsRunTheirPartsInOrder) {
  // In the first row a continue still runs the step. i = 0 adds 0, i = 1 skips the add, i = 2 adds
  // 2 and i = 3 breaks, so s ends at 2. The init overwrites i = 9, and i ends at 3, the value that
  // failed the test. A break leaves only the innermost repeat, so the outer one still counts 2. An
  // exit inside a loop ends the whole program before print(1).
  ExpectValues({
      {"s = 0; for (i = 0; i < 5; i += 1) { if (i == 1) continue; if (i == 3) break; s += i } return s", "2", ""},
      {"i = 9; for (i = 0; i < 3; i += 1) {} return i", "3", ""},
      {"for (i = 0; i < 2; i += 1) print(i)", "0", "0\n1\n"},
      {"i = 0; while (i < 3) { i += 1; if (i == 2) continue; print(i) }", "0", "1\n3\n"},
      {"i = 0; do { i += 1; if (i == 2) continue; print(i) } until (i >= 3)", "0", "1\n3\n"},
      {"n = 0; repeat (2) { repeat (3) { n += 1; break } } return n", "2", ""},
      {"repeat (3) { exit } print(1)", "undefined", ""},
  });
}

// ---- Variables ----

TEST_F(TreeExec, VariablesResolveTheirTargets) {
  // Targets cover one and two array indexes, locals, self, other and globals. "global.g = 2;
  // return g" reads 0 because g was never declared global, so the bare name reads self's unset g.
  // An unset instance variable such as zz also reads 0.
  ExpectValues({
      {"a[2] = 7; return a[2]", "7", ""},
      {"a[1, 2] = 5; return a[1, 2]", "5", ""},
      {"var v; v = 3; return v", "3", ""},
      {"self.x = 4; return x", "4", ""},
      {"other.y = 5; return other.y", "5", ""},
      {"globalvar gg; gg = 4; return global.gg", "4", ""},
      {"global.g = 2; return g", "0", ""},  // not declared: g is self's
      {"return zz", "0", ""},
      {"return ro", "7", ""},
  });
  // Writes through other land on the other instance, and a declared global lands in the global
  // store rather than on self.
  EXPECT_EQ(InstanceVariable(&m_other, "y"), "5");
  EXPECT_EQ(GlobalVariable("gg"), "4");
  // Two indexes encode as row * 32,000 + column.
  EXPECT_EQ(InstanceVariable(&m_self, "a", 1 * 32000 + 2), "5");
  // A declared global stays global for later code.
  EXPECT_EQ(Run("gg = 9; return gg").value, "9");
  // After globalvar in an earlier run, a bare gg still means the global: the write of 9 goes
  // there, and self's own gg reads 0.
  EXPECT_EQ(GlobalVariable("gg"), "9");
  EXPECT_EQ(InstanceVariable(&m_self, "gg"), "0");
}

TEST_F(TreeExec, TheUninitialisedVariableOptionDecidesFailedReads) {
  // Off: an instance's unset variable reads 0, while a missing local is an error.
  EXPECT_EQ(Run("x += 1; return x").value, "1");
  EXPECT_EQ(Run("return nothing").value, "0");
  EXPECT_EQ(Run("var v; return v").error, "Unknown variable v");

  // With the option on, every failed read in these rows gives 0 instead of an error. This covers
  // an unset local, an index past the array's end (a[5] after only a[1] was set) and a variable
  // read through noone.
  g_Options.uninitialisedVariables = true;
  ExpectValues({
      {"return zz", "0", ""},
      {"z += 1; return z", "0", ""},
      {"var v; v += 1; return v", "0", ""},
      {"var v; return v", "0", ""},
      {"a[1] = 1; return a[5]", "0", ""},
      {"return noone.x", "0", ""},
  });
  // A compound assignment to a variable that cannot be read stores nothing.
  EXPECT_FALSE(m_self.i_variables->Exists(GetVariableId("z")));
}

// ---- Switch ----

TEST_F(TreeExec, SwitchMatchesLabelsAndFallsThrough) {
  // The first row matches case 2 and falls through case 3 up to its break, giving "23". With
  // default written first, execution begins at default and falls into case 3, giving "d3". The
  // number 1 does not match the text "1", and NaN does not match NaN. A label such as k is
  // evaluated when the switch runs. A continue inside the switch goes to the enclosing for, so i =
  // 1 skips the add and n ends at 2.
  ExpectValues({
      {"s = \"\"; switch (2) { case 1: s += \"1\"; case 2: s += \"2\"; case 3: s += \"3\"; break; case 4: s += \"4\" } return s",
       "\"23\"", ""},
      {"s = \"\"; switch (3) { default: s += \"d\"; case 3: s += \"3\" } return s", "\"d3\"", ""},
      {"s = \"\"; switch (1) { case 1: s += \"1\"; default: s += \"d\" } return s", "\"1d\"", ""},
      {"s = \"n\"; switch (5) { case 1: s = \"1\" } return s", "\"n\"", ""},
      {"s = \"n\"; switch (1) { case \"1\": s = \"text\" } return s", "\"n\"", ""},
      {"s = \"n\"; switch (\"b\") { case \"a\": s = \"a\"; break; case \"b\": s = \"b\"; break } return s", "\"b\"", ""},
      {"s = \"n\"; switch (\"\") { case \"\": s = \"e\" } return s", "\"e\"", ""},
      {"k = 2; s = \"n\"; switch (2) { case k: s = \"k\" } return s", "\"k\"", ""},
      {"s = \"n\"; switch (nan()) { case nan(): s = \"nan\" } return s", "\"n\"", ""},
      {"n = 0; for (i = 0; i < 3; i += 1) { switch (i) { case 1: continue } n += 1 } return n", "2", ""},
      {"switch (1) { case 1: return 9 } return 0", "9", ""},
      // A label whose evaluation fails is skipped.
      {"var v; s = \"n\"; switch (1) { case v: s = \"v\"; break; case 1: s = \"1\" } return s", "\"1\"", ""},
  });
}

// ---- Errors ----

TEST_F(TreeExec, ErrorsAreRecordedAtTheNodeConcerned) {
  // The '@' shows where each error is charged: at the index, the target or the operand concerned.
  // An index of 10000000000 is still reported as >= 32000. Reading an unset local adds "or array
  // index out of bounds" only for a non-zero index. An if or a for condition that is text reports
  // "Expression expected", while while and do-until report "bool expression expected". A compound
  // assignment charges its target.
  ExpectErrors({
      {"repeat (\"@a\") x = 1", "Repeat count must be a number"},  // a text starts after its quote
      {"a[@32000] = 1", "Array index >= 32000"},
      {"a[@-1] = 1", "Negative array index"},
      {"a[\"@x\"] = 1", "Wrong type of array index"},
      {"a[1, @32000] = 1", "Array index >= 32000"},
      {"a[0] = 1; return a[0, @-2]", "Negative array index"},
      {"return a[@10000000000]", "Array index >= 32000"},
      {"s = \"i\"; @s.x = 1", "Wrong type of variable index"},
      {"var v; return @v", "Unknown variable v"},
      {"var v; return @v[3]", "Unknown variable v or array index out of bounds"},
      {"var v; return @v[0]", "Unknown variable v"},
      {"var v; return @v[0, 0]", "Unknown variable v"},
      {"a[1] = 1; return @a[5]", "Unknown variable a or array index out of bounds"},
      {"var v; @v += 1", "Unknown variable v"},
      {"@ro = 1", "Cannot assign to the variable"},
      {"noone.@x = 1", "Cannot assign to the variable"},
      {"return noone.@x", "Unknown variable x"},
      {"s = \"a\"; if (@s) x = 1", "Expression expected"},
      {"s = \"a\"; while (@s) x = 1", "bool expression expected"},
      {"s = \"a\"; do x = 1 until (@s)", "bool expression expected"},
      {"s = \"a\"; for (i = 0; @s; i += 1) x = 1", "Expression expected"},
      {"s = \"a\"; with (@s) x = 1", "Object id expected"},
      {"@with (local) x = 1", "Cannot use local in with statement."},
      {"@with (global) x = 1", "Cannot use global in with statement."},
      {"@case 1: x = 1", "Case statement only allowed inside switch statement."},
      {"s = 1; @case s: x = 1", "Case statement only allowed inside switch statement."},
      {"@default: x = 1", "Default statement only allowed inside switch statement."},
      {"s = \"a\"; x = 1 + @s", "Wrong type of arguments to +."},
      {"s = \"a\"; x = -@s", "Wrong type of arguments to unary operator."},
      {"s = \"a\"; x = 1; @x -= s", "Wrong type of arguments to -."},
      {"s = \"ab\"; x = 2000000000 * @s", "DoMul :: Execution Error - repeated text too long"},
      {"repeat (3) { if (1) { var v; x = @v } }", "Unknown variable v"},
      // An error met while a case label was tried does not hide a later one.
      {"var v; switch (1) { case v: x = 1 } var w; return @w", "Unknown variable w"},
  });
}

TEST_F(TreeExec, AnErrorStopsEverythingAfterIt) {
  // The error comes on the first pass of the repeat, after print(2). So print(3), the second pass
  // and print(4) never run, and the console holds only 1 and 2.
  const Outcome o = Run("print(1); repeat (2) { var v; print(2); x = v; print(3) } print(4)");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.console, "1\n2\n");
}

// Trees the compiler never makes: a root that is not a program, a statement or an expression
// node of the wrong kind.
TEST_F(TreeExec, NodesOfTheWrongKindAreErrors) {
  // The code object only supplies text for the error report; the trees below are built by hand,
  // not compiled from it.
  CCode code("0123456789", false);
  struct Case {
    int32_t rootKind, childKind, grandchildKind;
    const char* message;
  };
  // Each case places its bad node one level deeper: a constant as the root, a constant as a
  // statement, and an if where the return expects an expression.
  for (const Case& c : {Case{NODE_CONSTANT, 0, 0, "This is not a program."},
                        Case{NODE_BLOCK, NODE_CONSTANT, 0, "Statement expected."},
                        Case{NODE_BLOCK, NODE_RETURN, NODE_IF, "(Sub-)expression expected."}}) {
    CodeNode* root = CodeNode_New();
    root->kind = c.rootKind;
    root->position = 1;
    if (c.childKind != 0) {
      CodeNode* child = CodeNode_AddChild(root, 4);
      child->kind = c.childKind;
      if (c.grandchildKind != 0) CodeNode_AddChild(child, 7)->kind = c.grandchildKind;
    }
    // The flag is cleared before each case, so each case's report comes only from its own run.
    Code_ClearErrorFlag();
    TreeExecContext context{&m_self, &m_other, nullptr, &code};
    ScriptValue result{};
    EXPECT_EQ(TreeExecProgram(&context, root, &result), TREE_FAILED) << c.message;
    const std::string text = Code_GetLastError();
    // The reported position is one more than the number given to the failing node: the root's 1,
    // the child's 4 and the grandchild's 7 are reported as 2, 5 and 8.
    const int32_t position = c.grandchildKind != 0 ? 8 : c.childKind != 0 ? 5 : 2;
    // Only the text from the last "at position" onward is compared, so whatever the report puts
    // before it does not matter.
    EXPECT_EQ(text.substr(text.rfind("at position")),
              "at position " + std::to_string(position) + ": " + c.message);
    ReleaseValue(&result);
    CodeNode_Delete(root);
  }
  // The last case leaves its error recorded; clearing it keeps later tests from seeing it.
  Code_ClearErrorFlag();
}

// ---- Expression entries ----

TEST_F(TreeExec, ExpressionEntriesEvaluateTheirTree) {
  ScriptValue twenty{};
  SetReal(&twenty, 21);
  // x on self holds 21 before the expression runs, so "x * 2" gives 42.
  SetInstanceVariable(&m_self, GetVariableId("x"), kWholeValueIndex, &twenty);
  CCode expression("x * 2", true);
  ASSERT_TRUE(expression.Compile("expr"));
  ScriptValue result{};
  EXPECT_TRUE(Code_Execute(&m_self, &m_other, &expression, &result));
  EXPECT_EQ(Describe(result), "42");

  CCode failing("x + \"a\"", true);
  ASSERT_TRUE(failing.Compile("expr"));
  EXPECT_FALSE(Code_Execute(&m_self, &m_other, &failing, &result));
  // An expression's error names the expression rather than a line. The position is 1-based: the
  // text "a" starts at offset 5, after its quote, and is reported as 6.
  EXPECT_EQ(std::string(Code_GetLastError()), "Error in expression: x + \"a\"\n position 6: Wrong type of arguments to +.");
  ReleaseValue(&result);
  Code_ClearErrorFlag();
}

// ---- With ----

class TreeExecWith : public TreeExec {
 protected:
  // The setup makes one instance each of a parent object, a child of that parent and an unrelated
  // object. Their variable v holds 1, 2 and 3, which lets bodies pick out m_b by "v == 2".
  void SetUp() override {
    TreeExec::SetUp();
    m_parent = testsupport::AddObject(-1);
    m_child = testsupport::AddObject(m_parent);
    m_unrelated = testsupport::AddObject(-1);
    m_a = AddInstance(m_parent);
    m_b = AddInstance(m_child);
    m_c = AddInstance(m_unrelated);
    int n = 1;
    for (CInstance* i : {m_a, m_b, m_c}) {
      ScriptValue v{};
      SetReal(&v, n++);
      SetInstanceVariable(i, GetVariableId("v"), kWholeValueIndex, &v);
    }
  }
  // Builds the console text one print per instance gives: each id, then the suffix, then a
  // newline, in the order given.
  std::string Ids(std::initializer_list<CInstance*> instances, const char* suffix = "") {
    std::string text;
    for (CInstance* i : instances) text += std::to_string(i->i_id) + suffix + "\n";
    return text;
  }
  int32_t m_parent = -1, m_child = -1, m_unrelated = -1;
  CInstance *m_a = nullptr, *m_b = nullptr, *m_c = nullptr;
};

TEST_F(TreeExecWith, TheSelectorChoosesTheInstances) {
  const std::string a = std::to_string(m_a->i_id), b = std::to_string(m_b->i_id);
  const std::string parent = std::to_string(m_parent), child = std::to_string(m_child);
  // In these rows self prints as id 1 and other as id 2. A with on all visits all three instances
  // with other set to the outer self. Selecting the parent object also takes the child's instance.
  // A selector that matches nothing never runs the body, so no value is left and the result is
  // undefined. In the nested row, the inner with (other) selects the outer self, id 1, with other
  // now the instance of a.
  ExpectValues({
      {"with (all) print(id, other.id)", "0", Ids({m_a, m_b, m_c}, " 1")},
      {"with (" + parent + ") print(id)", "0", Ids({m_a, m_b})},
      {"with (" + child + ") print(id)", "0", Ids({m_b})},
      {"with (noone) print(id)", "undefined", ""},
      {"with (99) print(id)", "undefined", ""},
      {"with (-8) print(id)", "undefined", ""},
      {"with (self) print(id, other.id)", "0", "1 1\n"},
      {"with (other) print(id, other.id)", "0", "2 1\n"},
      {"with (" + b + ") print(id, other.id)", "0", b + " 1\n"},
      {"with (123456) print(id)", "undefined", ""},
      // Self and other come back after the body; a nested with sees the outer body's self.
      {"with (" + a + ") with (other) print(id, other.id); print(id, other.id)", "0",
       "1 " + a + "\n1 2\n"},
  });
}

TEST_F(TreeExecWith, MarkedAndDeactivatedInstancesAreLeftOut) {
  // A marked instance and a deactivated one are both skipped, whether the selector is all, an
  // instance id or an object. Once m_b is also deactivated, the parent object has nothing left to
  // visit.
  m_a->i_marked = 1;
  m_c->i_deactivated = 1;
  EXPECT_EQ(Run("with (all) print(id)").console, Ids({m_b}));
  EXPECT_EQ(Run("with (" + std::to_string(m_a->i_id) + ") print(id)").console, "");
  m_b->i_deactivated = 1;
  EXPECT_EQ(Run("with (" + std::to_string(m_parent) + ") print(id)").console, "");
}

TEST_F(TreeExecWith, BreakStopsAtTheInstanceAndContinueGoesOn) {
  // A break ends the loop over instances after m_b. The "after" line then shows self and other
  // back at 1 and 2. A continue skips only the current instance, so m_c is still printed, and a
  // return ends the program with m_b's id as its result.
  ExpectValues({
      {"with (all) { print(id); if (v == 2) break } print(\"after\", id, other.id)", "0",
       Ids({m_a, m_b}) + "after 1 2\n"},
      {"with (all) { if (v == 2) continue; print(id) }", "0", Ids({m_a, m_c})},
      {"with (all) { if (v == 2) return id } return 0", std::to_string(m_b->i_id), ""},
      // After a single instance a continue ends only the with.
      {"repeat (2) { with (self) continue; print(\"x\") }", "0", "x\nx\n"},
  });
}

// ---- Calls ----

class TreeExecCalls : public TreeExec {
 protected:
  void SetUp() override {
    TreeExec::SetUp();
    // The set covers argument reads, nested and recursive calls, a local, the caller's self, a
    // last value with no return, a failing script, endless recursion and an empty body.
    AddScripts({
        {"add", "return argument0 + argument1"},
        {"count", "return argument_count"},
        {"outer", "a = add(argument0, 10); return a + argument0"},
        {"keeps_local", "var v; v = 99; return v"},
        {"fact", "if (argument0 <= 1) return 1; return argument0 * fact(argument0 - 1)"},
        {"own_id", "return id"},
        {"last", "x = 41"},
        {"bad", "var v; return v"},
        {"forever", "return forever()"},
        {"none", ""},
        {"second", "return argument[1]"},
        {"third", "return argument[2]"},
    });
    // A script without a code entry.
    Script_Add("empty");
  }
};

TEST_F(TreeExecCalls, ScriptsGetTheirArgumentsAndGiveBackTheirResult) {
  // outer(1) computes add(1, 10) = 11 and returns 11 + 1 = 12. keeps_local's var v is its own, so
  // the caller's v stays 1. A script runs with the caller's self: own_id gives 1, or 2 inside with
  // (other). last() has no return and gives its last value, 41. At the top level argument_count is
  // 0, so the last row is 6 + 0.
  ExpectValues({
      {"return add(2, 3)", "5", ""},
      {"return count(1, 2, 3)", "3", ""},
      {"return outer(1)", "12", ""},
      {"var v; v = 1; keeps_local(); return v", "1", ""},
      {"return fact(5)", "120", ""},
      {"return own_id()", "1", ""},
      {"with (other) return own_id()", "2", ""},
      {"return last()", "41", ""},
      {"return none()", "undefined", ""},
      {"return empty()", "0", ""},
      {"x = 5; return add(x, 1) + argument_count", "6", ""},
  });
  // Every call has given back its argument count, so none is left behind after the table.
  EXPECT_EQ(g_VM.argumentCount, 0);
}

TEST_F(TreeExecCalls, TheArgumentArrayReadsOnlyWhatWasPassed) {
  ExpectValues({
      {"return second(3, 4)", "4", ""},
      {"argument[20] = 5; return argument0", "5", ""},  // an index out of range writes slot 0
  });
  // Reading past the arguments passed is a fatal error that ends the game; the read is undefined.
  const Outcome o = Run("return third(3, 4)");
  // The failed read ends the script with undefined. Unlike the other failures in this file, it is
  // reported through Error_GetLast and a room change to -400.
  EXPECT_EQ(o.value, "undefined");
  ASSERT_NE(Error_GetLast(), nullptr);
  EXPECT_THAT(Error_GetLast(), ::testing::HasSubstr("illegal access of argument, argument is not provided to script"));
  EXPECT_EQ(Run_GetNewRoom(), -400);
}

TEST_F(TreeExecCalls, ScriptExecuteRunsTheScriptItsFirstArgumentNames) {
  // The first argument picks the script and the rest become its arguments, so
  // script_execute(count, 1, 2) gives 2.
  ExpectValues({
      {"return script_execute(add, 4, 5)", "9", ""},
      {"return script_execute(count, 1, 2)", "2", ""},
      {"return script_execute(fact, 4)", "24", ""},
      {"return script_execute(1.9, 7)", "1", ""},  // the id is truncated: count
      {"return script_execute(empty)", "0", ""},
  });
  // An id with no script, a negative id and a missing first argument all fail the same way, while
  // a text argument fails its type check instead.
  ExpectErrors({
      {"return @script_execute(99)", "call to non-existent script"},
      {"return @script_execute(-1)", "call to non-existent script"},
      {"return @script_execute()", "call to non-existent script"},
      {"return @script_execute(\"add\", 1, 2)", "script_execute argument 1 incorrect type expecting a Number"},
  });
}

TEST_F(TreeExecCalls, AnErrorInsideAScriptIsTheScriptsOwn) {
  // The error stops the caller too, so print(2) never runs. The report is framed by "In script
  // bad:" and uses the script's own line and 1-based position: the second v is at offset 14,
  // reported as 15.
  const Outcome o = Run("print(1); x = bad(); print(2)");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.console, "1\n");
  EXPECT_EQ(o.errorText,
            "In script bad:\nError in code at line 1:\n   var v; return v\n\nat position 15: Unknown variable v");
  EXPECT_EQ(g_VM.argumentCount, 0);
}

TEST_F(TreeExecCalls, EndlessRecursionIsAnErrorNotACrash) {
  const Outcome o = Run("return forever()");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "Stack overflow...");
  // The chain: the 20 outermost calls, a count of the others, then the cause.
  std::vector<std::string> lines;
  // Splits the report at each newline; any text after the last newline is not kept.
  for (size_t at = 0, end; (end = o.errorText.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(o.errorText.substr(at, end - at));
  }
  ASSERT_GE(lines.size(), 22u) << o.errorText;
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(lines[i], "In script forever:") << i;
  long long more = 0;
  ASSERT_EQ(std::sscanf(lines[20].c_str(), "... %lld more", &more), 1) << lines[20];
  EXPECT_GT(more, 100) << "a 4 MB native stack holds far more calls";
  EXPECT_NE(o.errorText.find("Stack overflow...", lines[20].size()), std::string::npos) << o.errorText;
  // The report stays short even though the chain holds more than a hundred calls, because the
  // calls between the first 20 and the cause are folded into a count.
  EXPECT_LT(o.errorText.size(), 2000u);
  EXPECT_EQ(g_VM.argumentCount, 0);
  // After the overflow the argument count is back to 0 and a fresh recursive run works again.
  EXPECT_EQ(Run("return fact(3)").value, "6");
}

TEST_F(TreeExecCalls, BuiltinsGetTheirArgumentsInOrderAndAreCounted) {
  const int32_t print = 0;  // registered first
  const int32_t before = g_VM.functions[print].callCount;
  // The first row makes one print call and the second makes three, four in all. The inner prints
  // run left to right and each returns 0 before the outer print runs. A real prints with two
  // decimals, so 2.5 shows as "2.50".
  ExpectValues({
      {"print(1, \"a\", 2.5)", "0", "1 a 2.50\n"},
      {"print(print(\"a\"), print(\"b\"))", "0", "a\nb\n0 0\n"},
  });
  EXPECT_EQ(g_VM.functions[print].callCount, before + 4);
  Extension_AddFunction("ext_f", 0, -1);
  // The added extension function answers a call with 0.
  EXPECT_EQ(Run("return ext_f(1)").value, "0");
}

}  // namespace
