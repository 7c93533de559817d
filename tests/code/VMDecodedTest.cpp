// The translator of decoded steps: which words become steps, that branch targets never fall
// inside one, and that any words at all (hostile code) translate without a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "code/VM_Decoded.h"
#include "code/VM_Format.h"
#include "testlib/RuntimeTest.h"
#include "testlib/VMAssembler.h"
#include "variable/Variable_Main.h"

namespace {

class VMDecodedTest : public testsupport::RuntimeTest {};

struct Translated {
  VMDecoded decoded;
  ~Translated() {
    decoded.steps.Free();
    decoded.stepAt.Free();
    decoded.cases.Free();
    decoded.caseTables.Free();
  }
  // The step starting at byte offset pc, or null.
  const VMStep* At(int32_t pc) const {
    const int32_t place = decoded.stepAt[pc];
    return place != 0 ? &VM_StepAt(const_cast<VMStep*>(&decoded.steps[0]), place) : nullptr;
  }
};

TEST_F(VMDecodedTest, LoopStatementsBecomeSteps) {
  // for (i = 0; i < 10; i += 1) s = s + (i * i) mod 7
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.e 0
      pop.v.i -7 @i
    top:
      push.v -7 @i
      push.e 10
      slt.i.v
      bf end
      push.v -7 @s
      push.v -7 @i
      push.v -7 @i
      mul.v.v
      push.e 7
      mod.i.v
      add.v.v
      pop.v.v -7 @s
      push.v -7 @i
      push.e 1
      add.i.v
      pop.v.v -7 @i
      b top
    end:
      push.v -7 @s
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  ASSERT_NE(t.At(0), nullptr);
  EXPECT_EQ(t.At(0)->kind, STEP_STORE);
  EXPECT_TRUE(t.At(0)->resultInt);
  const VMStep* test = t.At(12);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->kind, STEP_BRANCH);
  EXPECT_EQ(test->compare, OP_SLT);
  EXPECT_FALSE(test->jumpIfTrue);
  EXPECT_EQ(test->next, 32);
  // The body and the loop's end run as one step from the body's first word; the body keeps its
  // own step, and the step names each variable once (s, i, then i counted).
  const VMStep* fused = t.At(32);
  ASSERT_NE(fused, nullptr);
  EXPECT_EQ(fused->kind, STEP_LOOP_BODY);
  EXPECT_EQ(fused->siteCount, 2);
  EXPECT_EQ(fused->storeSite, 0);
  EXPECT_EQ(fused->loopSite, 1);
  EXPECT_EQ(fused->loopReads, 3u);
  EXPECT_EQ(fused->loopPc, 80);
  EXPECT_EQ(fused->bodyLastPc, 72);
  EXPECT_EQ(fused->loopBy, 1.0);
  EXPECT_EQ(fused->loopLimit, 10.0);
  ASSERT_GT(fused->body, 0);
  const VMStep* body = &VM_StepAt(&t.decoded.steps[0], fused->body);
  EXPECT_EQ(body->pc, 32);
  EXPECT_EQ(body->kind, STEP_STORE);
  EXPECT_EQ(body->nodeCount, 7);
  EXPECT_EQ(body->next, 80);
  // The increment, the branch back and the test are one step; the branch back keeps its own.
  const VMStep* end = t.At(80);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->kind, STEP_LOOP);
  EXPECT_EQ(end->testPc, 12);
  EXPECT_EQ(end->compare, OP_SLT);
  EXPECT_FALSE(end->jumpIfTrue);
  EXPECT_EQ(end->target, test->target);
  EXPECT_EQ(end->next, test->next);
  EXPECT_EQ(end->lastPc, test->lastPc);
  EXPECT_EQ(fused->target, end->target);
  EXPECT_EQ(fused->next, end->next);
  EXPECT_EQ(fused->lastPc, end->lastPc);
  const VMStep* loop = t.At(104);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->kind, STEP_JUMP);
  EXPECT_EQ(loop->target, 12);
  EXPECT_EQ(test->target, loop->next);
  // push.v s; ret.v is a return step.
  ASSERT_NE(t.At(loop->next), nullptr);
  EXPECT_EQ(t.At(loop->next)->kind, STEP_RETURN);
}

// A branch whose fall-through returns a whole variable and whose target returns another, or is
// such a branch itself, is one select-return step linked to the one at its target; the branch and
// the returns keep their steps. A branch to the return of a constant stays a branch.
TEST_F(VMDecodedTest, BranchesBetweenReturnsBecomeSelectReturns) {
  // if (v < lo) return lo; if (v > hi) return hi; return v; then if (v == 0) return v; return 5
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @v
      push.v -7 @lo
      slt.v.v
      bf high
      push.v -7 @lo
      ret.v
    high:
      push.v -7 @v
      push.v -7 @hi
      sgt.v.v
      bf within
      push.v -7 @hi
      ret.v
    within:
      push.v -7 @v
      ret.v
      push.v -7 @v
      push.d 0.0
      seq.d.v
      bf five
      push.v -7 @v
      ret.v
    five:
      push.d 5.0
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* low = t.At(0);
  const VMStep* high = t.At(36);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(low->kind, STEP_SELECT_RETURN);
  EXPECT_EQ(high->kind, STEP_SELECT_RETURN);
  EXPECT_EQ(low->followTarget, high);  // goes on into the next test where it jumps
  EXPECT_EQ(high->followTarget, nullptr);
  EXPECT_EQ(low->targetStep, 0);
  EXPECT_EQ(low->siteCount, 3);   // v, lo, then lo returned
  EXPECT_EQ(high->siteCount, 4);  // v, hi, then hi and v returned
  EXPECT_EQ(high->sites[2].id, high->sites[1].id);
  EXPECT_EQ(high->sites[3].id, high->sites[0].id);
  for (int32_t pc : {24, 60, 72}) {
    ASSERT_NE(t.At(pc), nullptr) << pc;
    EXPECT_EQ(t.At(pc)->kind, STEP_RETURN) << pc;
  }
  ASSERT_NE(t.At(84), nullptr);
  EXPECT_NE(t.At(84)->kind, STEP_SELECT_RETURN);
}

// A long run of such tests: its last kVMSelectChainMax make one chain, the tests before them stay
// branches.
TEST_F(VMDecodedTest, SelectReturnChainsAreShort) {
  constexpr int32_t kLinks = kVMSelectChainMax + 4;
  constexpr int32_t kLinkSize = 36;  // two pushes, the comparison, bf, a push and ret.v
  std::string text;
  for (int32_t k = 0; k < kLinks; ++k) {
    std::string label = "l";
    label += std::to_string(k);
    text.append("push.v -7 @v\npush.v -7 @w\nslt.v.v\nbf ").append(label);
    text.append("\npush.v -7 @r\nret.v\n").append(label).append(":\n");
  }
  text += "push.v -7 @v\nret.v\n";
  const std::vector<uint32_t> words = testsupport::Assemble(text);
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  for (int32_t k = 0; k < kLinks; ++k) {
    const VMStep* test = t.At(k * kLinkSize);
    ASSERT_NE(test, nullptr) << k;
    const bool chained = k >= kLinks - kVMSelectChainMax;
    EXPECT_EQ(test->kind, chained ? STEP_SELECT_RETURN : STEP_BRANCH) << k;
    if (chained && k + 1 < kLinks) {
      EXPECT_EQ(test->followTarget, t.At((k + 1) * kLinkSize)) << k;
    }
  }
}

// A recursive script's calls with computed arguments, its return of a variable and its return of
// the sum of two call results are steps, and so is a call of a built-in; a script call whose
// argument is a bare variable or a constant is not.
TEST_F(VMDecodedTest, CallsAndReturnsBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -6 @n
      push.e 2
      slt.i.v
      bf more
      push.v -6 @n
      ret.v
    more:
      push.v -6 @n
      push.e 1
      sub.i.v
      call.i 100000 1
      push.v -6 @n
      push.d 2.0
      sub.d.v
      push.v -6 @n
      push.e 3
      mul.i.v
      call.i 100001 2
      add.v.v
      push.v -6 @n
      call.i 100000 1
      push.e 4
      conv.i.v
      call.i 100000 1
      push.v -6 @n
      push.e 1
      add.i.v
      call.i 7 1
      sub.v.v
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  // The test and the return of the variable it tests, when the branch falls through, are one step.
  const VMStep* test = t.At(0);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->kind, STEP_TEST_RETURN);
  EXPECT_EQ(test->target, 32);
  EXPECT_EQ(test->next, 20);
  EXPECT_EQ(test->returnLastPc, 28);
  EXPECT_EQ(test->returnNext, 32);
  EXPECT_EQ(test->nodes[1].d, 2.0);
  const VMStep* early = t.At(20);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->kind, STEP_RETURN);
  EXPECT_EQ(early->returnOp, 0);
  EXPECT_EQ(early->next, 32);
  const VMStep* first = t.At(32);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, STEP_CALL);
  EXPECT_EQ(first->argc, 1);
  EXPECT_EQ(first->callNumber, 100000);
  EXPECT_EQ(first->peak, 20);  // the variable and the constant before the sub
  EXPECT_EQ(first->lastPc, 48);
  EXPECT_EQ(first->next, 56);
  const VMStep* second = t.At(56);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->kind, STEP_CALL);
  EXPECT_EQ(second->argc, 2);
  EXPECT_EQ(second->peak, 36);
  // A bare variable as the argument, and a constant made a value.
  const VMStep* bare = t.At(108);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->kind, STEP_CALL);
  EXPECT_TRUE(bare->callVars);
  EXPECT_EQ(bare->nodes[bare->argNodes[0]].kind, STEP_NODE_VAR);
  const VMStep* constant = t.At(124);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->kind, STEP_CALL);
  EXPECT_FALSE(constant->callVars);
  ASSERT_EQ(constant->nodeCount, 1);
  EXPECT_EQ(constant->nodes[0].kind, STEP_NODE_DOUBLE);
  EXPECT_TRUE(constant->nodes[0].isValue);
  EXPECT_EQ(constant->nodes[0].d, 4.0);
  // A built-in's call is a step of its own kind.
  const VMStep* builtin = t.At(140);
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(builtin->kind, STEP_NATIVE);
  EXPECT_EQ(builtin->argc, 1);
  EXPECT_EQ(builtin->callNumber, 7);
  EXPECT_EQ(builtin->argNodes[0], 2);
  EXPECT_EQ(builtin->next, 164);
  const VMStep* last = t.At(164);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->kind, STEP_RETURN);
  EXPECT_EQ(last->returnOp, OP_SUB);
  EXPECT_EQ(last->next, 172);
  // add.v.v with no ret after it: the sum of the two results the step takes is pushed under the
  // next call's argument.
  const VMStep* under = t.At(104);
  ASSERT_NE(under, nullptr);
  EXPECT_EQ(under->kind, STEP_CALL);
  EXPECT_EQ(under->taken, 2);
  EXPECT_EQ(under->argc, 1);
  EXPECT_EQ(under->nativeItems, 2);
  EXPECT_TRUE(under->callVars);
  EXPECT_EQ(under->nodes[under->argNodes[0]].kind, STEP_NODE_OP);
  EXPECT_EQ(under->nodes[under->argNodes[1]].kind, STEP_NODE_VAR);
  EXPECT_EQ(under->next, 124);
}

// Conditions joining comparisons with and, or, xor and not, and truth conversions, are one branch
// step on the truth value they leave; a truth value compared with a number, bitwise and on
// numbers, and a condition with a call in it are not steps.
TEST_F(VMDecodedTest, ConditionsBecomeOneBranchStep) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @i
      push.v -7 @n
      slt.v.v
      push.v -7 @x
      push.d 0.5
      sgt.d.v
      and.b.b
      bf end
      push.v -7 @x
      conv.v.b
      not.b
      push.e 3
      conv.i.b
      xor.b.b
      push.v -7 @i
      push.e 2
      sge.i.v
      or.b.b
      bt end
      push.v -7 @i
      push.e 1
      slt.i.v
      push.d 0.5
      slt.d.b
      bt end
      push.v -7 @i
      conv.v.i
      push.e 1
      and.i.i
      pop.v.i -7 @y
      push.v -7 @i
      push.e 1
      slt.i.v
      push.v -7 @i
      call.i 100000 1
      conv.v.b
      and.b.b
      bf end
      push.v -7 @i
      push.v -7 @n
      sle.v.v
      pop.v.b -7 @y
    end:
      push.v -7 @y
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  struct Case {
    int32_t pc;
    uint8_t kind;  // STEP_KIND_COUNT: no step there
    int32_t nodeCount;
    uint8_t lastNode;  // the kind of the node leaving the item the step uses
    const char* why;
  };
  const Case cases[] = {
      {0, STEP_BRANCH, 7, STEP_NODE_LOGIC, "two comparisons joined by and, then bf"},
      {52, STEP_BRANCH, 10, STEP_NODE_LOGIC, "not, truth conversions, xor and or, then bt"},
      {104, STEP_KIND_COUNT, 0, 0, "a truth value compared with a real follows its own rules"},
      {140, STEP_KIND_COUNT, 0, 0, "and on raw ints is bitwise"},
      {168, STEP_KIND_COUNT, 0, 0, "a condition with a call in it stays words"},
      {184, STEP_CALL, 1, STEP_NODE_VAR, "the call, of a bare variable"},
      {212, STEP_STORE, 3, STEP_NODE_COMPARE, "a comparison stored"},
  };
  for (const Case& c : cases) {
    const VMStep* step = t.At(c.pc);
    if (c.kind == STEP_KIND_COUNT) {
      EXPECT_EQ(step, nullptr) << c.why;
      continue;
    }
    ASSERT_NE(step, nullptr) << c.why;
    EXPECT_EQ(step->kind, c.kind) << c.why;
    EXPECT_EQ(step->nodeCount, c.nodeCount) << c.why;
    EXPECT_EQ(step->nodes[step->nodeCount - 1].kind, c.lastNode) << c.why;
    EXPECT_EQ(step->nodes[step->nodeCount - 1].isBool, c.kind != STEP_CALL) << c.why;
  }
  const VMStep* first = t.At(0);
  EXPECT_EQ(first->compare, 0);  // the branch takes the truth value left
  EXPECT_FALSE(first->jumpIfTrue);
  EXPECT_EQ(first->lastPc, 48);
  EXPECT_EQ(first->next, 52);
  EXPECT_EQ(first->target, 240);
  EXPECT_TRUE(t.At(52)->jumpIfTrue);
}

// A switch's case tests become one step, on a computed value or on the value on the stack, ending
// at a constant of the other kind, at a branch target and after the b to the default; the popz at
// the switch's end is a step of its own.
TEST_F(VMDecodedTest, CaseTestsBecomeOneStep) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @i
      push.e 7
      mod.i.v
      dup.v
      push.e 0
      seq.i.v
      bt one
      dup.v
      push.d 2.5
      seq.d.v
      bt one
      dup.v
      push.s 0
      seq.s.v
      bt one
      b end
    one:
      push.e 1
      pop.v.i -7 @n
    end:
      popz.v
      push.v -7 @k
      dup.v
      push.s 1
      sne.s.v
      bf end
    inside:
      dup.v
      push.s 2
      seq.s.v
      bt inside
      push.v -7 @n
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* computed = t.At(0);
  ASSERT_NE(computed, nullptr);
  EXPECT_EQ(computed->kind, STEP_CASES);
  EXPECT_EQ(computed->nodeCount, 3);  // i, 7, mod
  EXPECT_EQ(computed->caseCount, 2);  // the text case is of the other kind
  EXPECT_FALSE(computed->caseTexts);
  EXPECT_FALSE(computed->caseDefault);
  EXPECT_EQ(computed->next, 56);
  const VMCase* cases = &t.decoded.cases[computed->caseFirst];
  EXPECT_EQ(cases[0].k, 0.0);
  EXPECT_EQ(cases[1].k, 2.5);
  EXPECT_EQ(cases[1].branchPc, 52);
  EXPECT_EQ(cases[1].target, 80);
  EXPECT_TRUE(cases[1].jumpIfTrue);
  const VMStep* onStack = t.At(16);
  ASSERT_NE(onStack, nullptr);
  EXPECT_EQ(onStack->kind, STEP_CASES);
  EXPECT_EQ(onStack->nodeCount, 0);
  const VMStep* texts = t.At(56);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->kind, STEP_CASES);
  EXPECT_TRUE(texts->caseTexts);
  EXPECT_EQ(texts->caseCount, 1);
  EXPECT_TRUE(texts->caseDefault);
  EXPECT_EQ(texts->target, 92);
  EXPECT_EQ(texts->lastPc, 76);
  ASSERT_NE(t.At(92), nullptr);
  EXPECT_EQ(t.At(92)->kind, STEP_DISCARD);
  const VMStep* variable = t.At(96);  // on the whole variable k
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->kind, STEP_CASES);
  ASSERT_EQ(variable->nodeCount, 1);
  EXPECT_EQ(variable->nodes[0].kind, STEP_NODE_VAR);
  EXPECT_EQ(variable->caseCount, 1);
  const VMStep* beforeTarget = t.At(104);
  ASSERT_NE(beforeTarget, nullptr);
  EXPECT_EQ(beforeTarget->caseCount, 1);  // the next test is a branch target
  EXPECT_FALSE(t.decoded.cases[beforeTarget->caseFirst].jumpIfTrue);
  EXPECT_EQ(beforeTarget->next, 124);
  ASSERT_NE(t.At(124), nullptr);
  EXPECT_EQ(t.At(124)->caseCount, 1);
}

// A switch whose cases all test equality with integer constants gets a table from the least to the
// greatest, each value naming its first case; one with a fractional constant, a comparison other
// than equality, or constants too far apart walks its cases.
TEST_F(VMDecodedTest, SwitchesOnIntegerConstantsGetATable) {
  // The first switch has kVMCaseTableMinCases cases; the others have fewer, or another sort.
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @k
      dup.v
      push.e 3
      seq.i.v
      bt one
      dup.v
      push.e -2
      seq.i.v
      bt one
      dup.v
      push.d 3.0
      seq.d.v
      bt one
      dup.v
      push.e 5
      seq.i.v
      bt one
      dup.v
      push.e -1
      seq.i.v
      bt one
      dup.v
      push.e 4
      seq.i.v
      bt one
      dup.v
      push.e 0
      seq.i.v
      bt one
      dup.v
      push.e 2
      seq.i.v
      bt one
      b one
    one:
      popz.v
      push.v -7 @k
      dup.v
      push.e 1
      seq.i.v
      bt two
      dup.v
      push.d 2.5
      seq.d.v
      bt two
    two:
      popz.v
      push.v -7 @k
      dup.v
      push.e 1
      sne.i.v
      bf three
    three:
      popz.v
      push.v -7 @k
      dup.v
      push.e 0
      seq.i.v
      bt four
      dup.v
      push.i 256
      seq.i.v
      bt four
    four:
      popz.v
      push.v -7 @n
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  std::vector<const VMStep*> switches;
  // A switch's step takes its value's push with it; the steps made at its later tests (where a
  // hand-over may come back) start at a dup.v and have no node.
  for (int32_t k = 0; k < t.decoded.steps.Count(); ++k) {
    const VMStep& step = t.decoded.steps[k];
    if (step.kind == STEP_CASES && step.nodeCount == 1) switches.push_back(&step);
  }
  ASSERT_EQ(switches.size(), 4u);
  const VMCase& first = t.decoded.cases[switches[0]->caseFirst];
  ASSERT_NE(first.table, 0);
  const int32_t* table = &t.decoded.caseTables[first.table - 1];
  static_assert(kVMCaseTableMinCases == 8);
  EXPECT_EQ(table[0], -2);
  ASSERT_EQ(table[1], 8);
  const int32_t expected[] = {1, 4, 6, -1, 7, 0, 5, 3};  // -2 .. 5; the duplicate 3.0 loses to the first
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(table[2 + k], expected[k]) << k;
  for (size_t k = 1; k < switches.size(); ++k) EXPECT_EQ(t.decoded.cases[switches[k]->caseFirst].table, 0) << k;
}

// The case step of a whole variable is marked when nothing reads the value it pushes before the
// switch's popz.v: every word from where its tests go on to that popz.v is in a store, branch or
// jump step, none jumping outside; a body that reads the value, leaves the switch, returns or
// discards it on another way out is not marked.
TEST_F(VMDecodedTest, SwitchValuesThatNothingReadsAreMarked) {
  struct Row {
    const char* body;  // the words after `push.v -7 @k; dup.v; push.s 0; seq.s.v; bt one; b end; one:`
    bool unread;
    const char* what;
  };
  const Row rows[] = {
      {"push.e 1\n pop.v.i -7 @n\n b end\n end:\n popz.v\n push.e 0\n ret.v", true,
       "stores and jumps up to the popz"},
      {"push.v -7 @n\n push.e 2\n slt.i.v\n bf end\n push.e 3\n pop.v.i -7 @k\n end:\n popz.v\n push.e 0\n ret.v",
       true, "a condition, and a store into the variable switched on"},
      {"push.s 1\n pop.v.s -7 @k\n end:\n popz.v\n push.e 0\n ret.v", false, "words without a step"},
      {"dup.v\n pop.v.v -7 @n\n end:\n popz.v\n push.e 0\n ret.v", false, "a body reading the value"},
      {"push.v -7 @n\n ret.v\n end:\n popz.v\n push.e 0\n ret.v", false, "a body returning"},
      {"popz.v\n b out\n end:\n popz.v\n out:\n push.e 0\n ret.v", false, "a way out that discards it first"},
      {"push.e 1\n pop.v.i -7 @n\n b out\n end:\n popz.v\n out:\n push.e 0\n ret.v", false,
       "a jump past the popz"},
      {"push.v -7 @n\n call.i 7 1\n popz.v\n b end\n end:\n popz.v\n push.e 0\n ret.v", true,
       "a built-in's result discarded"},
      {"push.v -7 @n\n call.i 7 1\n pop.v.v -7 @n\n push.v -7 @n\n call.i 7 1\n push.v -7 @n\n add.v.v\n"
       " pop.v.v -7 @n\n push.v -7 @n\n call.i 7 1\n push.e 3\n slt.i.v\n bf end\n end:\n popz.v\n push.e 0\n ret.v",
       true, "a built-in's result stored, added and compared"},
      {"push.v -7 @n\n push.v -7 @n\n call.i 7 1\n add.v.v\n pop.v.v -7 @n\n end:\n popz.v\n push.e 0\n ret.v",
       true, "a built-in's result added to an item pushed before its call"},
      {"push.v -7 @n\n call.i 7 1\n dup.v\n popz.v\n popz.v\n end:\n popz.v\n push.e 0\n ret.v", false,
       "a built-in's result taken by words"},
      {"push.v -7 @n\n call.i 7 1\n taker:\n popz.v\n push.v -7 @n\n push.e 2\n slt.i.v\n bt taker\n end:\n popz.v\n"
       " push.e 0\n ret.v",
       false, "a branch to the step taking a built-in's result"},
  };
  for (const Row& row : rows) {
    const std::string source = std::string("push.v -7 @k\n dup.v\n push.s 0\n seq.s.v\n bt one\n b end\n one:\n") + row.body;
    const std::vector<uint32_t> words = testsupport::Assemble(source);
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
    const VMStep* cases = t.At(0);
    ASSERT_NE(cases, nullptr) << row.what;
    ASSERT_EQ(cases->kind, STEP_CASES) << row.what;
    EXPECT_EQ(cases->valueUnread, row.unread) << row.what;
  }
}

// A jump whose target holds a popz.v's step (`break` in a switch) becomes one that takes the popz
// in; a jump elsewhere does not. A case whose body is one store and then such a jump, or the popz
// itself, is run with the tests (a copy of the store going on past the popz); one whose store is
// followed by anything else is not.
TEST_F(VMDecodedTest, JumpsToAPopzAreMarked) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @k
      dup.v
      push.e 1
      seq.i.v
      bt one
      dup.v
      push.e 2
      seq.i.v
      bt two
      b end
    one:
      push.e 1
      pop.v.i -7 @n
      b end
    two:
      push.e 2
      pop.v.i -7 @n
      b two
    end:
      popz.v
      push.e 0
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* cases = t.At(0);
  ASSERT_NE(cases, nullptr);
  ASSERT_EQ(cases->kind, STEP_CASES);
  ASSERT_TRUE(cases->caseDefault);  // the b after the tests is the step's own
  EXPECT_EQ(t.At(cases->target)->kind, STEP_DISCARD);
  const VMStep* store = t.At(cases->next);
  ASSERT_NE(store, nullptr);
  const VMStep* breakJump = t.At(store->next);
  ASSERT_NE(breakJump, nullptr);
  EXPECT_EQ(breakJump->kind, STEP_JUMP_DISCARD);
  const VMStep* store2 = t.At(breakJump->next);
  ASSERT_NE(store2, nullptr);
  const VMStep* loopJump = t.At(store2->next);
  ASSERT_NE(loopJump, nullptr);
  EXPECT_EQ(loopJump->kind, STEP_JUMP);
  ASSERT_NE(t.At(loopJump->target), nullptr);
  EXPECT_EQ(t.At(loopJump->target)->kind, STEP_STORE);
  EXPECT_EQ(t.At(breakJump->target)->kind, STEP_DISCARD);
  const VMCase* tests = &t.decoded.cases[cases->caseFirst];
  ASSERT_EQ(cases->caseCount, 2);
  EXPECT_EQ(tests[0].body, kVMCaseBodyJumpEnd);
  EXPECT_EQ(tests[0].end, breakJump->target);
  ASSERT_NE(tests[0].bodyStep, 0);
  const VMStep& copy = t.decoded.steps[tests[0].bodyStep - 1];
  EXPECT_EQ(copy.kind, STEP_STORE);
  EXPECT_EQ(copy.pc, store->pc);
  EXPECT_EQ(copy.lastPc, breakJump->target);
  EXPECT_EQ(copy.next, breakJump->target + 4);
  EXPECT_GE(cases->peak, 16 + copy.peak);
  EXPECT_EQ(tests[1].body, kVMCaseBodyNone);  // its store goes on to a plain jump
  EXPECT_EQ(tests[2].body, kVMCaseBodyEnd);   // the default's entry: the popz itself
  EXPECT_EQ(tests[2].bodyStep, 0);
  EXPECT_EQ(tests[2].end, cases->target);
}

// The end of a repeat's pass (`push k; sub.i.i; dup.i; conv.i.b; bt top`) is one step, covering
// the popz.i of the counter right after its branch; not where a word after the push is a branch
// target, the dup copies more than the counter, or the branch leaves the code. A popz.i is a step
// of its own too.
TEST_F(VMDecodedTest, RepeatEndsBecomeCountDownSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.e 3
      dup.i 0
      push.i 0
      sle.i.i
      bt end
    top:
      push.v -7 @n
      push.e 1
      add.i.v
      pop.v.v -7 @n
      push.i 1
      sub.i.i
      dup.i 0
      conv.i.b
      bt top
    end:
      popz.i
    second:
      push.e 2
      sub.i.i
      dup.i 0
      conv.i.b
      bf second
      push.e 5
      sub.i.i
    inner:
      dup.i 0
      conv.i.b
      bt inner
      push.e 1
      sub.i.i
      dup.i 1
      conv.i.b
      bt inner
      push.e 1
      sub.i.i
      dup.i 0
      conv.i.b
      bt 100
      popz.i
      exit.i)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  struct Case {
    int32_t pc;
    bool made;
    int32_t k, target, lastPc, next;
    bool jumpIfTrue;
    const char* why;
  };
  const Case cases[] = {
      {48, true, 1, 24, 68, 76, true, "push.i 1 and bt, the popz.i after the branch covered"},
      {76, true, 2, 76, 92, 96, false, "push.e 2 and bf, no popz.i after it"},
      {96, false, 0, 0, 0, 0, false, "the dup is a branch target"},
      {116, false, 0, 0, 0, 0, false, "the dup copies two units"},
      {136, false, 0, 0, 0, 0, false, "the branch leaves the code"},
  };
  for (const Case& c : cases) {
    const VMStep* step = t.At(c.pc);
    if (!c.made) {
      EXPECT_TRUE(step == nullptr || step->kind != STEP_COUNT_DOWN) << c.why;
      continue;
    }
    ASSERT_NE(step, nullptr) << c.why;
    EXPECT_EQ(step->kind, STEP_COUNT_DOWN) << c.why;
    EXPECT_EQ(step->nodes[0].i, c.k) << c.why;
    EXPECT_EQ(step->target, c.target) << c.why;
    EXPECT_EQ(step->lastPc, c.lastPc) << c.why;
    EXPECT_EQ(step->next, c.next) << c.why;
    EXPECT_EQ(step->jumpIfTrue, c.jumpIfTrue) << c.why;
    EXPECT_EQ(step->taken, 0) << c.why;  // the counter stays on the stack
    EXPECT_EQ(step->peak, 4) << c.why;
  }
  // The popz.i a break or a refused count jumps to is a step of its own.
  for (const int32_t pc : {72, 156}) {
    ASSERT_NE(t.At(pc), nullptr);
    EXPECT_EQ(t.At(pc)->kind, STEP_DROP);
    EXPECT_EQ(t.At(pc)->next, pc + 4);
  }
}

// A repeat's test of its count (`dup.i; push c; sle.i.i; bt end`) is one step, with the count's push
// before it where that is a constant or a whole variable made an int, or with the count on the
// stack already; not where a word inside is a branch target or the count is compared with
// anything but a constant.
TEST_F(VMDecodedTest, RepeatCountTestsBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.e 3
      dup.i 0
      push.i 0
      sle.i.i
      bt end
      push.v -7 @n
      conv.v.i
      dup.i 0
      push.e 1
      slt.i.i
      bt end
      push.v -7 @n
      conv.v.i
    again:
      dup.i 0
      push.e 0
      sle.i.i
      bf again
      push.e 2
      dup.i 0
      push.v -7 @n
      conv.v.i
      sle.i.i
      bt end
    end:
      popz.i
      exit.i)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  struct Case {
    int32_t pc;
    bool made;
    int32_t nodeCount;
    uint8_t countNode;  // the count's node (STEP_KIND_COUNT: none, the count on the stack)
    int32_t constant;
    uint8_t compare;
    bool jumpIfTrue;
    int32_t next, peak;
    const char* why;
  };
  const Case cases[] = {
      {0, true, 2, STEP_NODE_INT, 0, OP_SLE, true, 24, 12, "a constant count pushed"},
      {4, true, 1, STEP_KIND_COUNT, 0, OP_SLE, true, 24, 8, "the count on the stack"},
      {24, true, 2, STEP_NODE_VAR, 1, OP_SLT, true, 52, 16, "a variable's count, and another comparison"},
      {52, false, 0, 0, 0, 0, false, 0, 0, "the dup after the count's push is a branch target"},
      {64, true, 1, STEP_KIND_COUNT, 0, OP_SLE, false, 80, 8, "the test's first word is the branch target"},
      {80, false, 0, 0, 0, 0, false, 0, 0, "the count compared with a variable"},
      {84, false, 0, 0, 0, 0, false, 0, 0, "the count compared with a variable, on the stack"},
  };
  for (const Case& c : cases) {
    const VMStep* step = t.At(c.pc);
    if (!c.made) {
      EXPECT_TRUE(step == nullptr || step->kind != STEP_COUNT_TEST) << c.why;
      continue;
    }
    ASSERT_NE(step, nullptr) << c.why;
    EXPECT_EQ(step->kind, STEP_COUNT_TEST) << c.why;
    ASSERT_EQ(step->nodeCount, c.nodeCount) << c.why;
    if (c.countNode != STEP_KIND_COUNT) {
      EXPECT_EQ(step->nodes[0].kind, c.countNode) << c.why;
    }
    EXPECT_EQ(step->nodes[c.nodeCount - 1].kind, STEP_NODE_INT) << c.why;
    EXPECT_EQ(step->nodes[c.nodeCount - 1].i, c.constant) << c.why;
    EXPECT_EQ(step->compare, c.compare) << c.why;
    EXPECT_EQ(step->jumpIfTrue, c.jumpIfTrue) << c.why;
    EXPECT_EQ(step->target, c.jumpIfTrue ? 108 : 64) << c.why;
    EXPECT_EQ(step->lastPc, c.next - 4) << c.why;
    EXPECT_EQ(step->next, c.next) << c.why;
    EXPECT_EQ(step->peak, c.peak) << c.why;
    EXPECT_EQ(step->taken, 0) << c.why;
  }
  EXPECT_EQ(t.At(24)->siteCount, 1);
}

// A case body's store copy goes on past the switch's popz.v into a store or branch standing
// there (the case step's peak covering it over the value), not into a step of any other kind.
TEST_F(VMDecodedTest, CaseBodyCopiesGoOnPastTheSwitchEnd) {
  struct Row {
    const char* what;
    const char* after;  // the words after the popz.v
    int kind;           // the kind of the step the copy goes on into, or -1 for none
  };
  const Row rows[] = {
      {"a store", "push.v -7 @a\n push.e 1\n add.i.v\n pop.v.v -7 @a\n push.e 0\n ret.v", STEP_STORE},
      {"a branch", "push.v -7 @a\n push.e 3\n slt.i.v\n bt done\n done:\n push.e 0\n ret.v", STEP_BRANCH},
      {"a return", "push.e 0\n ret.v", -1},
  };
  for (const Row& row : rows) {
    const std::string source = std::string(
                                   "push.v -7 @k\n dup.v\n push.e 1\n seq.i.v\n bt one\n b end\n one:\n push.e 1\n"
                                   " pop.v.i -7 @n\n b end\n end:\n popz.v\n") +
                               row.after;
    const std::vector<uint32_t> words = testsupport::Assemble(source);
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
    const VMStep* cases = t.At(0);
    ASSERT_NE(cases, nullptr) << row.what;
    ASSERT_EQ(cases->kind, STEP_CASES) << row.what;
    const VMCase& test = t.decoded.cases[cases->caseFirst];
    ASSERT_NE(test.bodyStep, 0) << row.what;
    const VMStep& copy = t.decoded.steps[test.bodyStep - 1];
    if (row.kind < 0) {
      EXPECT_EQ(copy.followNext, nullptr) << row.what;
      continue;
    }
    ASSERT_NE(copy.followNext, nullptr) << row.what;
    EXPECT_EQ(copy.followNext, t.At(copy.next)) << row.what;
    EXPECT_EQ(copy.followNext->kind, row.kind) << row.what;
    EXPECT_GE(copy.peak, copy.followNext->peak) << row.what;
    EXPECT_GE(cases->peak, 16 + copy.peak) << row.what;
  }
}

// A store or a branch whose next word starts a text switch's tests goes on into them, its peak
// taking theirs; a number switch's tests, or a switch on a computed value, are no step to go on
// into.
TEST_F(VMDecodedTest, StepsGoOnIntoTextSwitches) {
  struct Row {
    const char* what;
    const char* before;  // the words before the switch's tests, the first a step of its own
    const char* value;   // the switch's value and its first case
    bool linked;
  };
  const Row rows[] = {
      {"a store, a text switch", "push.e 1\n pop.v.i -7 @n\n", "push.v -7 @k\n dup.v\n push.s 0\n seq.s.v\n", true},
      {"a branch, a text switch", "push.v -7 @n\n push.e 3\n slt.i.v\n bt sw\n sw:\n",
       "push.v -7 @k\n dup.v\n push.s 0\n seq.s.v\n", true},
      {"a store, a number switch", "push.e 1\n pop.v.i -7 @n\n", "push.v -7 @k\n dup.v\n push.e 1\n seq.i.v\n", false},
      {"a store, a switch on a computed value", "push.e 1\n pop.v.i -7 @n\n",
       "push.v -7 @k\n push.v -7 @j\n add.v.v\n dup.v\n push.s 0\n seq.s.v\n", false},
  };
  for (const Row& row : rows) {
    const std::string source = std::string(row.before) + row.value +
                               " bt one\n b end\n one:\n push.e 1\n pop.v.i -7 @n\n b end\n end:\n popz.v\n push.e 0\n"
                               " ret.v";
    const std::vector<uint32_t> words = testsupport::Assemble(source);
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
    const VMStep* first = t.At(0);
    ASSERT_NE(first, nullptr) << row.what;
    const VMStep* cases = t.At(first->next);
    if (!row.linked) {
      EXPECT_TRUE(cases == nullptr || first->followNext != cases) << row.what;
      continue;
    }
    ASSERT_NE(cases, nullptr) << row.what;
    ASSERT_EQ(cases->kind, STEP_CASES) << row.what;
    EXPECT_EQ(first->kind == STEP_BRANCH ? first->followTarget : first->followNext, cases) << row.what;
    EXPECT_GE(first->peak, cases->peak) << row.what;
    EXPECT_GE(cases->peak, 16) << row.what;
  }
}

// A user variable of the instance an id names (`p.v`, the selector popped) is a node, read on
// its own, inside an expression and nested, and a store into one is a step; a built-in's id,
// a biased selector or a selector that is no raw int gets none.
TEST_F(VMDecodedTest, VariablesOfInstancesNamedByIdsBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @s
      push.v -7 @p
      conv.v.i
      push.v 0 @value:s
      add.v.v
      pop.v.v -7 @s
      push.v -7 @p
      conv.v.i
      push.v 0 @next:s
      conv.v.i
      push.v 0 @value:s
      push.e 7
      add.i.v
      push.v -7 @p
      conv.v.i
      pop.v.v 0 @value:s
      push.v -7 @p
      conv.v.i
      push.v 0 @value:sb
      pop.v.v -7 @s
      push.v -7 @p
      push.v 0 @value:s
      pop.v.v -7 @s
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* read = t.At(0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->kind, STEP_STORE);
  ASSERT_EQ(read->nodeCount, 5);  // s, p, conv, p.value, add
  EXPECT_EQ(read->nodes[3].kind, STEP_NODE_FIELD);
  EXPECT_TRUE(read->general);
  EXPECT_FALSE(read->storeField);
  const VMStep* store = t.At(40);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->kind, STEP_STORE);
  EXPECT_TRUE(store->storeField);
  EXPECT_EQ(store->nodeCount, 9);  // p, conv, next, conv, value, 7, add, p, conv
  EXPECT_EQ(store->nodes[2].kind, STEP_NODE_FIELD);
  EXPECT_EQ(store->nodes[4].kind, STEP_NODE_FIELD);
  EXPECT_EQ(store->next, 100);
  EXPECT_EQ(t.At(100), nullptr);  // a biased selector
  EXPECT_EQ(t.At(128), nullptr);  // the selector is a whole value, not a raw int
}

// The pop right after a call of the whole value on the stack (the call's result) into a whole
// variable of a selector the steps resolve is a step of its own; a pop not after a call, of a raw
// item, or through another selector, is not.
TEST_F(VMDecodedTest, StoresOfTheValueOnTheStackBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @a
      call.i 100000 1
      pop.v.v -7 @b
      push.v -7 @a
      call.i 100001 1
      pop.v.v -1 @c
      call.i 7 0
      pop.v.v -5 @g
      pop.v.v -7 @e
      call.i 7 0
      pop.v.i -7 @d
      call.i 7 0
      pop.v.v 0 @value:s
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  ASSERT_NE(t.At(0), nullptr);
  EXPECT_EQ(t.At(0)->kind, STEP_CALL);
  EXPECT_EQ(t.At(0)->next, 16);
  const int32_t at[] = {16, 40, 56};
  const uint8_t lists[] = {SITE_LOCALS, SITE_SELF, SITE_GLOBALS};
  for (int k = 0; k < 3; ++k) {
    const VMStep* store = t.At(at[k]);
    ASSERT_NE(store, nullptr) << k;
    EXPECT_EQ(store->kind, STEP_STORE_TOP);
    EXPECT_EQ(store->siteCount, 1);
    EXPECT_EQ(store->nodeCount, 0);
    EXPECT_EQ(store->sites[0].listKind, lists[k]);
    EXPECT_EQ(store->lastPc, at[k]);
    EXPECT_EQ(store->next, at[k] + 8);
  }
  EXPECT_EQ(t.At(64), nullptr);  // not after a call
  EXPECT_EQ(t.At(80), nullptr);  // a raw int popped
  EXPECT_EQ(t.At(96), nullptr);  // through an object's index
}

// `x = "text" + f(a)`: the add of a call's result to the raw text under it, with the pop into a
// whole variable, is one step taking both items, and the call's step is copied to the text's push;
// the same add followed by anything but such a pop, or not right after a call, is none.
TEST_F(VMDecodedTest, JoinsOfATextAndACallsResultBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.s 0
      push.v -7 @i
      call.i 5 1
      add.v.s
      pop.v.v -7 @k
      push.s 0
      push.v -7 @i
      call.i 5 1
      add.v.s
      push.v -7 @m
      call.i 6 2
      popz.v
      push.s 0
      push.v -7 @k
      add.v.s
      pop.v.v -7 @k
      push.v -7 @k
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* call = t.At(8);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->kind, STEP_NATIVE);
  EXPECT_EQ(call->nativeItems, 1);  // the raw text stays the words'
  EXPECT_TRUE(call->nativeGoesOn);
  const VMStep* join = t.At(24);
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->kind, STEP_JOIN_TOP);
  EXPECT_EQ(join->taken, 2);
  EXPECT_EQ(join->nodeCount, 0);
  EXPECT_EQ(join->siteCount, 1);
  EXPECT_EQ(join->sites[0].listKind, SITE_LOCALS);
  EXPECT_EQ(join->lastPc, 28);
  EXPECT_EQ(join->next, 36);
  // A copy of the call's step stands at the push of the text, covering it.
  const VMStep* covered = t.At(0);
  ASSERT_NE(covered, nullptr);
  EXPECT_EQ(covered->kind, STEP_NATIVE);
  EXPECT_TRUE(covered->nativeJoinText);
  EXPECT_EQ(covered->fieldId, 0);
  EXPECT_EQ(covered->fuseState, kVMFuseJoin);
  EXPECT_EQ(covered->lastPc, call->lastPc);
  EXPECT_EQ(covered->next, 24);
  EXPECT_FALSE(call->nativeJoinText);
  EXPECT_EQ(t.At(60), nullptr);   // the joined text pushed for another call
  EXPECT_EQ(t.At(36), nullptr);   // so its text's push is no step
  EXPECT_EQ(t.At(100), nullptr);  // not after a call
}

// A built-in call with items pushed under its arguments is one step, and so is what the words
// after it do with its result and those items (taken off the stack); a text variable compared with
// a text constant is one node of a condition. A logical operator short of items is no step.
TEST_F(VMDecodedTest, BuiltInResultsAndTextComparisonsBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @s
      push.v -7 @i
      push.v -7 @l
      call.i 5 2
      add.v.v
      pop.v.v -7 @s
      push.v -7 @i
      push.v -7 @l
      call.i 6 1
      slt.v.v
      bf end
      push.v -7 @i
      push.v -7 @t
      call.i 5 2
      pop.v.v -7 @c
      push.v -7 @c
      push.s 3
      seq.s.v
      push.v -7 @c
      push.s 4
      seq.s.v
      or.b.b
      bf end
      push.v -7 @s
      call.i 6 1
      push.v -7 @s
      add.v.v
      call.i 100000 1
      popz.v
    end:
      push.v -7 @s
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  // s += f(i, l): the call pushes s under its two arguments; the store takes s and the result.
  const VMStep* call = t.At(0);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->kind, STEP_NATIVE);
  EXPECT_EQ(call->argc, 2);
  EXPECT_EQ(call->nativeItems, 3);
  EXPECT_EQ(call->taken, 0);
  EXPECT_EQ(call->next, 32);
  const VMStep* sum = t.At(32);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->kind, STEP_STORE);
  EXPECT_EQ(sum->taken, 2);
  ASSERT_EQ(sum->nodeCount, 3);
  EXPECT_EQ(sum->nodes[0].kind, STEP_NODE_STACK);
  EXPECT_EQ(sum->nodes[0].i, 1);  // s, under the result
  EXPECT_EQ(sum->nodes[1].kind, STEP_NODE_STACK);
  EXPECT_EQ(sum->nodes[1].i, 0);
  EXPECT_EQ(sum->nodes[2].kind, STEP_NODE_OP);
  EXPECT_EQ(sum->next, 44);
  // i < g(l): the call, then the comparison of i and the result with its branch.
  const VMStep* size = t.At(44);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->kind, STEP_NATIVE);
  EXPECT_EQ(size->nativeItems, 2);
  const VMStep* below = t.At(68);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->kind, STEP_BRANCH);
  EXPECT_EQ(below->compare, OP_SLT);
  EXPECT_EQ(below->taken, 2);
  // c = f(i, t): the result moved into c by the store of the value on the stack.
  const VMStep* store = t.At(100);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->kind, STEP_STORE_TOP);
  EXPECT_EQ(store->taken, 0);
  EXPECT_EQ(store->nodeCount, 0);
  // c == "..." || c == "...": two text comparison nodes and the or.
  const VMStep* texts = t.At(108);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->kind, STEP_BRANCH);
  EXPECT_EQ(texts->compare, 0);
  ASSERT_EQ(texts->nodeCount, 3);
  EXPECT_EQ(texts->nodes[0].kind, STEP_NODE_TEXT_COMPARE);
  EXPECT_EQ(texts->nodes[0].op, OP_SEQ);
  EXPECT_EQ(texts->nodes[0].i, 3);
  EXPECT_EQ(texts->nodes[1].kind, STEP_NODE_TEXT_COMPARE);
  EXPECT_EQ(texts->nodes[1].i, 4);
  EXPECT_EQ(texts->nodes[2].kind, STEP_NODE_LOGIC);
  EXPECT_EQ(texts->next, 156);
  EXPECT_EQ(t.At(148), nullptr);  // or.b.b with one truth value made
  // g(s) + s passed to a script: the built-in call is a step, and so is the script call taking
  // the result off the stack.
  const VMStep* last = t.At(156);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->kind, STEP_NATIVE);
  const VMStep* script = t.At(172);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->kind, STEP_CALL);
  EXPECT_EQ(script->taken, 1);
  EXPECT_EQ(script->argc, 1);
  EXPECT_EQ(script->next, 192);
  EXPECT_EQ(t.At(180), nullptr);
  // What takes items takes them only right after a call: the same store elsewhere is no step.
  const std::vector<uint32_t> alone = testsupport::Assemble(R"(
      push.v -7 @s
      push.v -7 @i
      add.v.v
      pop.v.v -7 @s)");
  Translated u;
  VMTranslate(alone.data(), static_cast<int32_t>(alone.size() * 4), &u.decoded);
  ASSERT_NE(u.At(0), nullptr);
  EXPECT_EQ(u.At(0)->taken, 0);
  EXPECT_EQ(u.At(8), nullptr);
  EXPECT_EQ(u.At(16), nullptr);
}

TEST_F(VMDecodedTest, NoStepSpansABranchTargetOrAnUnknownForm) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @a
    inside:
      push.e 1
      add.i.v
      pop.v.v -7 @a
      b inside
      push.v -1 @a:s
      pop.v.v -7 @b
      push.v -7 @a
      push.s 0
      add.s.v
      pop.v.v -7 @a
      push.v -7 @a
      push.e 1
      add.i.v
      pop.v.d -7 @a)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  EXPECT_EQ(t.At(0), nullptr);  // would cover the target at 8
  EXPECT_EQ(t.At(8), nullptr);  // starts with an item missing (and no call before it)
  ASSERT_NE(t.At(24), nullptr);
  EXPECT_EQ(t.At(24)->kind, STEP_JUMP);
  EXPECT_EQ(t.At(28), nullptr);  // the selector comes from the stack
  EXPECT_EQ(t.At(44), nullptr);  // a text operand
  EXPECT_EQ(t.At(72), nullptr);  // the pop's type is not the item's
}

// The popenv that goes on with a with pass is a step branching to the body; the popenv that
// leaves the block (break) is none, and neither is a popenv whose target lies outside the code.
TEST_F(VMDecodedTest, PopEnvGoingOnWithAPassBecomesAStep) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.i -3
      pushenv end
    body:
      push.v -7 @a
      push.e 1
      add.i.v
      pop.v.v -7 @a
      b leave
    end:
      popenv body
      b after
    leave:
      popenv break
    after:
      popenv 100)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* next = t.At(40);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->kind, STEP_NEXT_INSTANCE);
  EXPECT_EQ(next->target, 12);
  EXPECT_EQ(next->next, 44);
  EXPECT_EQ(t.At(48), nullptr);
  EXPECT_EQ(t.At(52), nullptr);
}

// The index of a two-index element named by two whole variables is one node, in the element's
// store and in its read; an index computed otherwise keeps its nodes.
TEST_F(VMDecodedTest, TwoVariableIndexesBecomeOneNode) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -7 @n
      push.e -7
      push.v -7 @i
      conv.v.i
      push.i 32000
      mul.i.i
      push.v -7 @j
      conv.v.i
      add.i.i
      pop.v.v 0 @a:es
      push.v -7 @s
      push.e -7
      push.v -7 @i
      conv.v.i
      push.i 32000
      mul.i.i
      push.v -7 @j
      conv.v.i
      add.i.i
      push.v 0 @a:es
      add.v.v
      pop.v.v -7 @s
      push.v -7 @n
      push.e -7
      push.v -7 @i
      conv.v.i
      push.i 32000
      mul.i.i
      push.e 2
      add.i.i
      pop.v.v 0 @a:es)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* store = t.At(0);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->storeElement);
  ASSERT_EQ(store->nodeCount, 3);
  const VMNode& index = store->nodes[2];
  EXPECT_EQ(index.kind, STEP_NODE_INDEX);
  EXPECT_TRUE(index.isInt);
  EXPECT_EQ(index.i, 32000);
  EXPECT_EQ(store->sites[index.site].id, GetVariableId("i"));
  EXPECT_EQ(store->sites[index.site2].id, GetVariableId("j"));
  const VMStep* read = t.At(store->next);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->nodeCount, 5);
  EXPECT_EQ(read->nodes[2].kind, STEP_NODE_INDEX);
  EXPECT_EQ(read->nodes[3].kind, STEP_NODE_ELEM);
  EXPECT_EQ(read->nodes[4].kind, STEP_NODE_OP);
  const VMStep* constant = t.At(read->next);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->nodeCount, 8);
}

// Element indexes of a variable plus or minus a constant fold into one index node, of one index
// or two, so that an expression of four neighbouring elements (47 nodes as the words push them)
// is one step; an index that is not such a term, or one no element takes, stays as it is.
TEST_F(VMDecodedTest, ElementIndexesWithOffsetsFoldIntoIndexNodes) {
  std::string source;
  // t = g[i - 1, j] + g[i + 1, j] + g[i, j - 1] + g[i, j + 1.5]
  const char* terms[4][2] = {{"push.e 1\n sub.i.v", ""}, {"push.e 1\n add.i.v", ""}, {"", "push.e 1\n sub.i.v"},
                             {"", "push.d 1.5\n add.d.v"}};
  for (int k = 0; k < 4; ++k) {
    source += std::string("push.e -7\n push.v -7 @i\n") + terms[k][0] + "\n conv.v.i\n push.i 32000\n mul.i.i\n"
              " push.v -7 @j\n" + terms[k][1] + "\n conv.v.i\n add.i.i\n push.v 0 @g:es\n";
    if (k > 0) source += "add.v.v\n";
  }
  source += R"(pop.v.v -7 @t
      push.e -6
      push.v -7 @i
      push.e 1
      sub.i.v
      conv.v.i
      push.v 0 @a:es
      push.e -6
      push.v -7 @j
      conv.v.i
      pop.v.v 0 @a:es
      push.e -6
      push.v -7 @i
      push.e 1
      add.i.v
      conv.v.i
      push.v 0 @a:es
      push.e -6
      push.v -7 @i
      conv.v.i
      push.v 0 @a:es
      sgt.v.v
      bf done
      push.v -7 @i
      conv.v.i
      push.i 2
      add.i.i
      pop.v.i -7 @t
    done:
      push.v -7 @t
      ret.v)";
  const std::vector<uint32_t> words = testsupport::Assemble(source);
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* sum = t.At(0);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->kind, STEP_STORE);
  ASSERT_EQ(sum->nodeCount, 15);  // per element: the selector, the index, the element; three adds
  const double offsets[4][2] = {{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.5}};
  for (int k = 0; k < 4; ++k) {
    const int at = k == 0 ? 0 : 3 * k + (k - 1);
    EXPECT_EQ(sum->nodes[at].kind, STEP_NODE_INT) << k;
    const VMNode& index = sum->nodes[at + 1];
    EXPECT_EQ(index.kind, STEP_NODE_INDEX) << k;
    EXPECT_EQ(index.i, 32000);
    EXPECT_EQ(index.d, offsets[k][0]) << k;
    EXPECT_EQ(index.d2, offsets[k][1]) << k;
    EXPECT_EQ(sum->sites[index.site].id, GetVariableId("i"));
    EXPECT_EQ(sum->sites[index.site2].id, GetVariableId("j"));
    EXPECT_EQ(sum->nodes[at + 2].kind, STEP_NODE_ELEM) << k;
  }
  // a[j] = a[i - 1]: the element read and the store's index are one-index nodes.
  const VMStep* copy = t.At(sum->next);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->storeElement);
  ASSERT_EQ(copy->nodeCount, 5);
  EXPECT_EQ(copy->nodes[1].kind, STEP_NODE_INDEX1);
  EXPECT_EQ(copy->nodes[1].d, -1.0);
  EXPECT_EQ(copy->sites[copy->nodes[1].site].id, GetVariableId("i"));
  EXPECT_EQ(copy->nodes[2].kind, STEP_NODE_ELEM);
  EXPECT_EQ(copy->nodes[4].kind, STEP_NODE_INDEX1);
  EXPECT_EQ(copy->nodes[4].d, 0.0);
  EXPECT_EQ(copy->sites[copy->nodes[4].site].id, GetVariableId("j"));
  // if (a[i + 1] > a[i]): two elements compared.
  const VMStep* compare = t.At(copy->next);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->kind, STEP_BRANCH);
  ASSERT_EQ(compare->nodeCount, 6);
  EXPECT_EQ(compare->nodes[1].kind, STEP_NODE_INDEX1);
  EXPECT_EQ(compare->nodes[1].d, 1.0);
  EXPECT_EQ(compare->nodes[4].kind, STEP_NODE_INDEX1);
  // int(i) + 2 stored into a whole variable: no element takes it, so it stays as its nodes.
  const VMStep* plain = t.At(compare->next);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->nodeCount, 4);
  EXPECT_EQ(plain->nodes[1].kind, STEP_NODE_CONV);
}

// `while (a[i] < p) i += 1`: the element branch, the increment and the b back become one scan
// loop step at the branch (the three keep their own steps); an increment of another form, or a b
// going elsewhere, leaves the branch a step of its own.
TEST_F(VMDecodedTest, ElementBranchesSteppingACounterBecomeScanLoops) {
  const char* const kLoop = R"(
    top:
      push.e -6
      push.v -7 @i
      conv.v.i
      push.v 0 @a:es
      push.v -7 @p
      slt.v.v
      bf done
      push.v -7 @i
      push.e 2
      sub.i.v
      pop.v.v -7 @i
      b top
    done:
      push.v -7 @i
      ret.v)";
  const std::vector<uint32_t> words = testsupport::Assemble(kLoop);
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* scan = t.At(0);
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->kind, STEP_SCAN_LOOP);
  ASSERT_EQ(scan->nodeCount, 4);
  EXPECT_EQ(scan->nodes[2].kind, STEP_NODE_ELEM);
  EXPECT_EQ(scan->compare, OP_SLT);
  EXPECT_FALSE(scan->jumpIfTrue);
  EXPECT_EQ(scan->sites[scan->loopSite].id, GetVariableId("i"));
  EXPECT_EQ(scan->loopOp, OP_SUB);
  EXPECT_EQ(scan->loopBy, 2.0);
  EXPECT_EQ(scan->loopPc, 40);
  EXPECT_EQ(scan->testPc, 64);
  EXPECT_EQ(scan->target, 68);
  ASSERT_NE(t.At(40), nullptr);
  EXPECT_EQ(t.At(40)->kind, STEP_STORE);
  ASSERT_NE(t.At(64), nullptr);
  EXPECT_EQ(t.At(64)->kind, STEP_JUMP);
  // The branch keeps its own step among the steps.
  bool kept = false;
  for (int32_t k = 0; k < t.decoded.steps.Count(); ++k) {
    kept = kept || (t.decoded.steps[k].kind == STEP_BRANCH && t.decoded.steps[k].pc == 0);
  }
  EXPECT_TRUE(kept);

  const std::string loop = kLoop;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"sub.i.v", "mul.i.v"},
                                 std::pair<std::string, std::string>{"b top", "b done"}}) {
    std::string changed = loop;
    changed.replace(changed.find(from), from.size(), to);
    const std::vector<uint32_t> other = testsupport::Assemble(changed);
    Translated u;
    VMTranslate(other.data(), static_cast<int32_t>(other.size() * 4), &u.decoded);
    ASSERT_NE(u.At(0), nullptr) << to;
    EXPECT_EQ(u.At(0)->kind, STEP_BRANCH) << to;
  }
}

// A counting loop's end testing a whole variable (`for (i = 0; i < n; i += 1) s += 1`, or with
// the counter on the test's right: `while (n < i)`) is one step with the limit's site after the
// counter's; a limit of the counter's name in another list (other.i against self's i: one
// instance where self is other) keeps the increment's own step.
TEST_F(VMDecodedTest, LoopEndsTestingAVariableBecomeOneStep) {
  const struct {
    const char* counter;
    const char* limit;
    bool right;  // the counter is the test's right operand
    bool fused;
  } cases[] = {{"-7 @i", "-7 @n", false, true},
               {"-7 @i", "-1 @n", false, true},
               {"-7 @i", "-7 @n", true, true},
               {"-1 @i", "-2 @i", false, false},
               {"-1 @i", "-2 @i", true, false}};
  for (const auto& c : cases) {
    const std::string source = std::string(R"(
      push.e 0
      pop.v.i )") + c.counter + R"(
    top:
      push.v )" + (c.right ? c.limit : c.counter) + R"(
      push.v )" + (c.right ? c.counter : c.limit) + R"(
      slt.v.v
      bf end
      push.v -7 @s
      push.e 1
      add.i.v
      pop.v.v -7 @s
      push.v )" + c.counter + R"(
      push.e 1
      add.i.v
      pop.v.v )" + c.counter + R"(
      b top
    end:
      push.v -7 @s
      ret.v)";
    const std::vector<uint32_t> words = testsupport::Assemble(source);
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
    const VMStep* test = t.At(12);
    const VMStep* end = t.At(60);
    ASSERT_TRUE(test != nullptr && end != nullptr) << c.limit;
    if (!c.fused) {
      EXPECT_EQ(end->kind, STEP_STORE) << c.limit;
      continue;
    }
    ASSERT_EQ(end->kind, STEP_LOOP_VAR) << c.limit;
    EXPECT_EQ(end->counterRight, c.right);
    EXPECT_EQ(end->compare, OP_SLT);
    EXPECT_EQ(end->testPc, 12);
    EXPECT_EQ(end->target, test->target);
    EXPECT_EQ(end->next, test->next);
    EXPECT_EQ(end->nodes[1].d, 1.0);
    ASSERT_EQ(end->nodes[3].kind, STEP_NODE_VAR);
    ASSERT_LT(end->nodes[3].site, end->siteCount);
    EXPECT_EQ(end->sites[end->nodes[3].site].id, test->sites[test->nodes[c.right ? 0 : 1].site].id);
    // The body's store goes on into it.
    const VMStep* body = t.At(test->next);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->followNext, end);
  }
}

// Two scan loops in a row and the outer loop's end after them (`i += 1` back to `i <= j`): each
// scan goes on into the step at its target (the second scan, then the loop's end), its
// followNext's place keeping its step; the branch before the first goes on into it.
TEST_F(VMDecodedTest, ScanLoopsGoOnIntoTheStepAtTheirTarget) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
    test:
      push.v -7 @i
      push.v -7 @j
      sle.v.v
      bf done
    up:
      push.e -6
      push.v -7 @i
      conv.v.i
      push.v 0 @a:es
      push.v -7 @p
      slt.v.v
      bf down
      push.v -7 @i
      push.e 1
      add.i.v
      pop.v.v -7 @i
      b up
    down:
      push.e -6
      push.v -7 @j
      conv.v.i
      push.v 0 @a:es
      push.v -7 @p
      sgt.v.v
      bf after
      push.v -7 @j
      push.e 3
      sub.i.v
      pop.v.v -7 @j
      b down
    after:
      push.v -7 @i
      push.e 1
      add.i.v
      pop.v.v -7 @i
      b test
    done:
      push.v -7 @i
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* test = t.At(0);
  ASSERT_NE(test, nullptr);
  const VMStep* up = t.At(test->next);
  ASSERT_NE(up, nullptr);
  const VMStep* down = t.At(up->target);
  const VMStep* after = down != nullptr ? t.At(down->target) : nullptr;
  ASSERT_TRUE(down != nullptr && after != nullptr);
  ASSERT_EQ(up->kind, STEP_SCAN_LOOP);
  ASSERT_EQ(down->kind, STEP_SCAN_LOOP);
  ASSERT_EQ(after->kind, STEP_LOOP_VAR);
  EXPECT_EQ(test->followNext, up);
  EXPECT_EQ(up->followTarget, down);
  EXPECT_EQ(down->followTarget, after);
  EXPECT_EQ(up->loopBy, 1.0);
  EXPECT_EQ(down->loopBy, 3.0);
  EXPECT_EQ(down->loopOp, OP_SUB);
  EXPECT_GE(up->peak, down->peak);
}

// ret.v right after a call word returns the call's result as a step of its own; after anything
// else it stays a word (or part of the step before it).
TEST_F(VMDecodedTest, ReturnsOfACallsResultBecomeSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -6 @n
      call.i 100000 1
      ret.v
      push.v -6 @n
      pop.v.v -7 @a
      push.v -7 @a
      ret.v)");
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* ret = t.At(16);
  ASSERT_NE(ret, nullptr);
  EXPECT_EQ(ret->kind, STEP_RETURN_TOP);
  EXPECT_EQ(ret->lastPc, 16);
  EXPECT_EQ(ret->next, 20);
  EXPECT_EQ(t.At(44), nullptr);
  ASSERT_NE(t.At(36), nullptr);
  EXPECT_EQ(t.At(36)->kind, STEP_RETURN);
}

// An exit word is an exit step, and an exit step stands at the end of the code for a script that
// runs off its end; no word's entry reaches it.
TEST_F(VMDecodedTest, ExitsAndTheEndOfTheCodeBecomeExitSteps) {
  const std::vector<uint32_t> words = testsupport::Assemble(R"(
      push.v -6 @n
      push.e 2
      slt.i.v
      bf more
      exit.i
    more:
      push.v -6 @n
      pop.v.v -7 @a)");
  Translated t;
  const int32_t size = static_cast<int32_t>(words.size() * 4);
  VMTranslate(words.data(), size, &t.decoded);
  const VMStep* exit = t.At(20);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->kind, STEP_EXIT);
  EXPECT_EQ(exit->lastPc, 20);
  EXPECT_EQ(exit->next, 24);
  const VMStep* end = t.At(size);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->kind, STEP_EXIT);
  EXPECT_EQ(end->pc, size);
  // The end's step is no word's: the last store is a step of its own, and nothing else names the end.
  int32_t entries = 0;
  for (int32_t b = 0; b <= size; ++b) entries += t.decoded.stepAt[b] == t.decoded.stepAt[size] ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

// Store, branch and jump steps name the steps after them that their routine may go on into:
// forward only (a jump's target too), short steps the step loop runs inline among them, at most
// kVMFollowDepth in a row, each step's stack peak covering those it goes on into.
TEST_F(VMDecodedTest, StoresAndBranchesNameTheStepsTheyGoOnInto) {
  std::string source = R"(
    top:
      push.v -7 @a
      push.v -7 @b
      mul.v.v
      push.v -7 @c
      add.v.v
      pop.v.v -7 @d
      push.v -7 @d
      push.e 3
      sgt.i.v
      push.v -7 @d
      push.e 0
      slt.i.v
      or.b.b
      bf skip
      push.v -7 @d
      push.v -7 @a
      add.v.v
      pop.v.v -7 @a
    skip:
      b top
      b over
      push.v -7 @a
      pop.v.v -7 @b
    over:
      push.v -7 @a
      push.e 1
      add.i.v
      pop.v.v -7 @a
    conditions:)";
  // Conditions without bodies in a row (each one's target its next word), then one going back:
  // two more than kVMFollowDepth + 1, so that one link is cut.
  const int conditionCount = kVMFollowDepth + 3;
  for (int k = 0; k < conditionCount - 1; ++k) {
    source += "\n      push.v -7 @d\n      push.e 3\n      sgt.i.v\n      push.v -7 @a\n      push.e 0\n"
              "      slt.i.v\n      or.b.b\n      bf c" + std::to_string(k) + "\n    c" + std::to_string(k) + ":";
  }
  source += "\n      push.v -7 @d\n      push.e 3\n      sgt.i.v\n      push.v -7 @a\n      push.e 0\n"
            "      slt.i.v\n      or.b.b\n      bt conditions\n      push.v -7 @d\n      ret.v";
  const std::vector<uint32_t> words = testsupport::Assemble(source);
  Translated t;
  VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
  const VMStep* store = t.At(0);
  const VMStep* branch = t.At(40);
  const VMStep* sum = t.At(80);
  const VMStep* jump = t.At(108);
  const VMStep* over = t.At(112);
  const VMStep* increment = t.At(132);
  ASSERT_TRUE(store != nullptr && branch != nullptr && sum != nullptr && jump != nullptr && over != nullptr &&
              increment != nullptr);
  ASSERT_EQ(store->kind, STEP_STORE);
  ASSERT_EQ(branch->kind, STEP_BRANCH);
  ASSERT_EQ(sum->kind, STEP_STORE);
  ASSERT_EQ(jump->kind, STEP_JUMP);
  ASSERT_EQ(over->kind, STEP_JUMP);
  ASSERT_EQ(increment->kind, STEP_STORE);
  EXPECT_EQ(store->followNext, branch);
  EXPECT_EQ(store->followTarget, nullptr);
  EXPECT_EQ(branch->followNext, sum) << "a store of one operator on two leaves, run inline by the step loop";
  EXPECT_EQ(branch->followTarget, jump);
  EXPECT_EQ(sum->followNext, jump);
  EXPECT_EQ(jump->followNext, nullptr);
  EXPECT_EQ(jump->followTarget, nullptr) << "a jump back";
  EXPECT_EQ(over->followNext, nullptr) << "a jump has no next step";
  EXPECT_EQ(over->followTarget, increment);
  EXPECT_GE(store->peak, branch->peak);
  EXPECT_GE(over->peak, increment->peak);
  // The conditions after it: the last goes back (no step to go on into); the kVMFollowDepth
  // before it go on into the next; the second would start one more in a row, so the first goes on
  // into it.
  std::vector<const VMStep*> conditions;
  for (int k = 0; k < conditionCount; ++k) {
    conditions.push_back(t.At(156 + 40 * k));
    ASSERT_NE(conditions.back(), nullptr) << k;
    ASSERT_EQ(conditions.back()->kind, STEP_BRANCH) << k;
  }
  EXPECT_EQ(increment->followNext, conditions[0]);
  EXPECT_EQ(conditions.back()->followNext, nullptr) << "the return is no store, branch or jump";
  EXPECT_EQ(conditions.back()->followTarget, nullptr) << "a branch back";
  for (int k = 0; k < conditionCount - 1; ++k) {
    if (k == 1) continue;
    EXPECT_EQ(conditions[k]->followNext, conditions[k + 1]) << k;
    EXPECT_EQ(conditions[k]->followTarget, conditions[k + 1]) << k;
  }
  EXPECT_EQ(conditions[1]->followNext, nullptr);
  EXPECT_EQ(conditions[1]->followTarget, nullptr);
}

// Random words, and real code with words changed at random, translate without any fault (the
// sanitizers watch every read) and every step lies within the code.
TEST_F(VMDecodedTest, LocalSitesThatFoundANodeAreGroupedByVariable) {
  // Only sites of locals (user ids) that found a node join a local group; built-in ids and sites
  // that never found a node keep no group. Sites of user ids of the globals, self's, other's or the
  // declared list join a list group of their list kind and id (the same id of two list kinds names
  // two variables).
  VariableNode found{};
  struct SiteSpec {
    int step;
    int32_t id;
    uint8_t listKind;
    bool builtin;
    bool hasNode;
    int group;      // expected: 0 none, else 1 + the group of the id in increasing order
    int listGroup;  // expected: 0 none, else 1 + the group of the list kind and id in that order
  };
  const SiteSpec specs[] = {
      {0, 100005, SITE_LOCALS, false, true, 2, 0},   {0, 100003, SITE_LOCALS, false, false, 0, 0},
      {0, 100003, SITE_SELF, false, true, 0, 2},     {0, 5, SITE_LOCALS, true, true, 0, 0},
      {1, 100003, SITE_LOCALS, false, true, 1, 0},   {1, 100005, SITE_LOCALS, false, true, 2, 0},
      {2, 100005, SITE_LOCALS, false, true, 2, 0},   {2, 100004, SITE_GLOBALS, false, true, 0, 1},
      {2, 100003, SITE_DECLARED, false, true, 0, 4}, {1, 100003, SITE_SELF, false, true, 0, 2},
      {1, 100003, SITE_OTHER, false, false, 0, 0},   {2, 7, SITE_SELF, true, true, 0, 0},
      {0, 100003, SITE_ARGUMENT, false, true, 0, 0}, {1, 100006, SITE_DECLARED, false, true, 0, 5},
      {0, 100004, SITE_OTHER, false, true, 0, 3},
  };
  Translated t;
  for (int k = 0; k < 3; ++k) t.decoded.steps.Push(VMStep{});
  std::vector<VMVarSite*> made;
  for (const SiteSpec& spec : specs) {
    VMStep& step = t.decoded.steps[spec.step];
    VMVarSite& site = step.sites[step.siteCount++];
    site.id = spec.id;
    site.listKind = spec.listKind;
    site.builtin = spec.builtin;
    site.node = spec.hasNode ? &found : nullptr;
    made.push_back(&site);
  }
  VMGroupLocalSites(&t.decoded);
  ASSERT_EQ(t.decoded.localGroups.Count(), 2);
  for (size_t k = 0; k < made.size(); ++k) {
    const VMVarSite& site = *made[k];
    EXPECT_EQ(site.localGroup, specs[k].group) << "site " << k;
    if (specs[k].group == 0) continue;
    const VMLocalGroup& g = t.decoded.localGroups[specs[k].group - 1];
    // The hand-over walks the group by its pointers: they span entries of the table.
    ASSERT_GE(g.first, t.decoded.localSites.Data());
    ASSERT_LE(g.last, t.decoded.localSites.Data() + t.decoded.localSites.Count());
    bool listed = false;
    for (VMVarSite* const* e = g.first; e != g.last; ++e) {
      EXPECT_EQ((*e)->id, site.id);
      listed = listed || *e == &site;
    }
    EXPECT_TRUE(listed) << "site " << k;
    EXPECT_EQ((g.last - g.first) % 2, 0) << "site " << k;
  }
  ASSERT_EQ(t.decoded.listGroups.Count(), 5);
  for (size_t k = 0; k < made.size(); ++k) {
    const VMVarSite& site = *made[k];
    EXPECT_EQ(site.listGroup, specs[k].listGroup) << "site " << k;
    if (specs[k].listGroup == 0) continue;
    const VMLocalGroup& g = t.decoded.listGroups[specs[k].listGroup - 1];
    ASSERT_GE(g.first, t.decoded.listSites.Data());
    ASSERT_LE(g.last, t.decoded.listSites.Data() + t.decoded.listSites.Count());
    bool listed = false;
    for (VMVarSite* const* e = g.first; e != g.last; ++e) {
      EXPECT_EQ((*e)->id, site.id);
      EXPECT_EQ((*e)->listKind, site.listKind);
      listed = listed || *e == &site;
    }
    EXPECT_TRUE(listed) << "site " << k;
    EXPECT_EQ((g.last - g.first) % 2, 0) << "site " << k;
  }
  // The groups of one and of three sites, each listed with its last site twice, one after the other.
  EXPECT_EQ(t.decoded.localSites.Count(), 6);
  EXPECT_EQ(t.decoded.localGroups[0].first, t.decoded.localSites.Data());
  EXPECT_EQ(t.decoded.localGroups[0].last, t.decoded.localGroups[1].first);
  EXPECT_EQ(t.decoded.localGroups[1].last, t.decoded.localSites.Data() + 6);
  // The table is made once: a later call changes nothing.
  made[1]->node = &found;
  VMGroupLocalSites(&t.decoded);
  EXPECT_EQ(t.decoded.localSites.Count(), 6);
  EXPECT_EQ(made[1]->localGroup, 0);
}

TEST_F(VMDecodedTest, HostileWordsTranslateSafely) {
  const std::vector<uint32_t> real = testsupport::Assemble(R"(
      push.v 0 @a:es
      push.d 2.5
      mul.d.v
      push.i 3
      rem.i.v
      pop.v.v -6 @b
      push.v -5 @b
      push.v -2 @c
      sge.v.v
      bt 2
      b -7)");
  // Words that end a step with fewer items made than they take (no call before them whose result
  // a store or a branch could take; a pop of a whole value into a whole variable is a step that
  // takes the value the stack holds when it runs).
  for (const char* alone : {"ret.v", "pop.v.i -6 @b", "conv.v.i", "add.v.v", "sge.v.v\n bt 1", "call.i 100000 1"}) {
    const std::vector<uint32_t> words = testsupport::Assemble(alone);
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(words.size() * 4), &t.decoded);
    // Only the exit standing at the end of the code.
    ASSERT_EQ(t.decoded.steps.Count(), 1) << alone;
    EXPECT_EQ(t.decoded.steps[0].kind, STEP_EXIT) << alone;
    EXPECT_EQ(t.At(static_cast<int32_t>(words.size() * 4)), &t.decoded.steps[0]) << alone;
  }
  std::mt19937 random(12345);
  const uint32_t interesting[] = {0xC0000000u | (VT_VAR << 16), 0x45000000u, 0x52000000u, 0xB7000000u, 0xB9000000u,
                                  0x0FC00000u, 0x5541FFF9u, 0x05C0FFF9u, 0x7FFFFFFFu, 0x80000000u};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> words;
    if (round % 2 == 0) {
      words = real;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < changes; ++k) {
        const uint32_t value = random() % 3 == 0 ? interesting[random() % 10] : static_cast<uint32_t>(random());
        words[random() % words.size()] = value;
      }
      words.resize(random() % (words.size() + 1));
    } else {
      words.resize(random() % 24);
      for (uint32_t& w : words) w = random() % 2 ? interesting[random() % 10] ^ (random() % 64) : static_cast<uint32_t>(random());
    }
    // (now and then a size that ends inside the last word)
    const int64_t cut = round % 5 == 0 && !words.empty() ? 1 + static_cast<int64_t>(random() % 3) : 0;
    const int64_t size = static_cast<int64_t>(words.size()) * 4 - cut;
    Translated t;
    VMTranslate(words.data(), static_cast<int32_t>(size), &t.decoded);
    // The table's entries and the loop bodies name steps of the translation by place (or none).
    const auto names = [&t](int32_t place) {
      return place % VM_StepPlace(1) == 0 && place >= 0 && VM_StepNumber(place) <= t.decoded.steps.Count();
    };
    for (int32_t i = 0; i < t.decoded.steps.Count(); ++i) {
      const VMStep& step = t.decoded.steps[i];
      if (step.kind == STEP_EXIT && step.pc == size) {
        // The end's exit, reached at the end's entry only.
        EXPECT_EQ(t.decoded.stepAt[static_cast<int32_t>(size)], VM_StepPlace(i + 1)) << round;
        continue;
      }
      EXPECT_TRUE(step.pc >= 0 && step.pc < size && step.lastPc < size && step.next <= size) << round;
      if (step.kind == STEP_LOOP) {
        EXPECT_TRUE(step.testPc >= 0 && step.testPc < size) << round;
      }
      if (step.kind == STEP_SCAN_LOOP) {
        EXPECT_TRUE(step.loopPc > step.lastPc && step.testPc > step.loopPc && step.testPc < size) << round;
      }
      if (step.kind == STEP_TEST_RETURN) {
        EXPECT_TRUE(step.returnLastPc > step.lastPc && step.returnLastPc < size && step.returnNext <= size) << round;
      }
      if (step.kind == STEP_SELECT_RETURN) {
        // A chain links steps made before it, each at its branch's target: it ends.
        const VMStep* then = step.followTarget;
        EXPECT_TRUE(then == nullptr || (then->kind == STEP_SELECT_RETURN && then->pc == step.target &&
                                        then < &step && then >= &t.decoded.steps[0])) << round;
        EXPECT_LE(step.siteCount, kVMStepMaxNodes + 1) << round;
        int32_t links = 1;
        for (const VMStep* link = then; link != nullptr && links <= kVMSelectChainMax; link = link->followTarget) ++links;
        EXPECT_LE(links, kVMSelectChainMax) << round;
      }
      if (step.kind != STEP_STORE) {
        EXPECT_TRUE(step.target >= 0 && step.target <= size && step.target % 4 == 0) << round;
      }
      if (step.kind == STEP_LOOP_BODY) {
        EXPECT_TRUE(step.body != 0 && names(step.body)) << round;
      }
    }
    // One entry a byte and the end's, read at any pc in [0, size] as it is: none where no word starts.
    if (size >= 4) {
      EXPECT_EQ(t.decoded.stepAt.Count(), size + 1) << round;
    }
    for (int32_t b = 0; b < t.decoded.stepAt.Count(); ++b) {
      EXPECT_TRUE(names(t.decoded.stepAt[b]) && (b % 4 == 0 || t.decoded.stepAt[b] == 0)) << round << " " << b;
    }
  }
}

}  // namespace
