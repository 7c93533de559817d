#include "code/VM_Decoded.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <utility>

#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_LocalSharing.h"
#include "code/VM_State.h"
#include "variable/Variable_Main.h"

namespace {

// Words of the code, read at byte offsets that must lie within it.
struct Words {
  const uint8_t* bytes;
  int64_t size;
  bool Has(int64_t pc, int64_t bytesNeeded) const { return pc >= 0 && pc + bytesNeeded <= size; }
  uint32_t Word(int64_t pc) const {
    uint32_t w;
    std::memcpy(&w, bytes + pc, 4);
    return w;
  }
  int32_t Int(int64_t pc) const {
    int32_t v;
    std::memcpy(&v, bytes + pc, 4);
    return v;
  }
  double Double(int64_t pc) const {
    double v;
    std::memcpy(&v, bytes + pc, 8);
    return v;
  }
};

// The bytes an instruction takes (word and operand); 0 when its operand runs past the end.
int64_t InstructionSize(const Words& w, int64_t pc) {
  const uint32_t word = w.Word(pc);
  const uint8_t opcode = WordOpcode(word);
  if (!IsOperandForm(opcode)) return 4;
  const int64_t size = 4 + VMOperandSize(WordT1(word));
  return w.Has(pc, size) ? size : 0;
}

// Where a branch word at pc goes; -1 when the target is not a word of the code (such a branch
// is left to the general handler, which reports it).
int64_t BranchTarget(const Words& w, int64_t pc, uint32_t word) {
  const int64_t target = pc + 4 * static_cast<int64_t>(WordBranchOffset(word));
  if (target < 0 || target > w.size || (target & 3) != 0) return -1;
  return target;
}

bool IsArithmetic(uint8_t opcode) {
  return opcode == OP_ADD || opcode == OP_SUB || opcode == OP_MUL || opcode == OP_DIV || opcode == OP_REM ||
         opcode == OP_MOD;
}
bool IsComparison(uint8_t opcode) { return opcode >= OP_SLT && opcode <= OP_SGT; }

bool IsLogical(uint8_t opcode) { return opcode == OP_AND || opcode == OP_OR || opcode == OP_XOR; }

// The stack type an item of the node leaves.
uint8_t ItemType(const VMNode& n) {
  return n.isBool ? VT_BOOL : n.isInt ? VT_INT : n.isValue ? VT_VAR : VT_DOUBLE;
}

// A node leaving a truth value, in place of the items it takes.
VMNode TruthNode(uint8_t kind, uint8_t opcode) {
  VMNode node{};
  node.kind = kind;
  node.op = opcode;
  node.isInt = true;
  node.isBool = true;
  return node;
}

// Whether the steps resolve variables of `selector`: self, other, global, unspecified or local.
bool StepSelector(int32_t selector) {
  return selector == SEL_SELF || selector == SEL_OTHER || selector == SEL_GLOBAL || selector == SEL_NOT_SPECIFIED ||
         selector == SEL_LOCAL;
}

// An argumentN read through self, other or no selector reads its argument slot: the slot is
// found here when the registry is the one the fast loop last looked the argument ids up in (else
// the site reads through the registry, and the first such read resolves it).
void ResolveArgumentSite(VMVarSite* site) {
  const VMArgumentIds& ids = g_VM.argumentIds;
  if (!site->builtin || site->listKind < SITE_SELF || ids.registered != g_variable.builtinCount || ids.first < 0 ||
      site->id >= g_variable.builtinCount) {
    return;
  }
  const int64_t slot = static_cast<int64_t>(site->id) - ids.first;
  if (slot < 0 || slot >= kArgumentSlotCount || ids.getters[slot] == nullptr ||
      g_variable.builtins[site->id].getter != ids.getters[slot]) {
    return;
  }
  site->listKind = SITE_ARGUMENT;
  site->argumentOfOther = site->selector == SEL_OTHER;
  site->argument = &g_VM.argumentSlots[slot];
  site->epoch = ids.keys[site->argumentOfOther];
}

// A whole-variable reference with its selector in the word, through a selector the steps resolve.
bool WholeSite(uint32_t word, uint32_t operand, VMVarSite* site) {
  if ((operand & (kVarWhole | kVarSelectorInWord | kVarSelectorBias)) != (kVarWhole | kVarSelectorInWord)) return false;
  const int32_t selector = WordImmediate(word);
  if (!StepSelector(selector)) return false;
  *site = VMVarSite{};
  site->id = static_cast<int32_t>(operand & kVarIdMask);
  site->selector = selector;
  site->builtin = site->id < kBuiltinVariableIdLimit;
  switch (selector) {
    case SEL_SELF: site->listKind = SITE_SELF; break;
    case SEL_OTHER: site->listKind = SITE_OTHER; break;
    case SEL_GLOBAL: site->listKind = SITE_GLOBALS; break;
    case SEL_NOT_SPECIFIED: site->listKind = SITE_DECLARED; break;
    default: site->listKind = SITE_LOCALS; break;
  }
  ResolveArgumentSite(site);
  return true;
}

// An element reference: the index and the selector come from the stack, the selector being the
// constant `selector`.
bool ElementSite(uint32_t operand, int32_t selector, VMVarSite* site) {
  if ((operand & (kVarWhole | kVarSelectorInWord | kVarSelectorBias)) != 0) return false;
  if (!StepSelector(selector)) return false;
  // The selector is the immediate of a word WholeSite reads it from.
  return WholeSite(static_cast<uint32_t>(static_cast<uint16_t>(selector)), operand | kVarWhole | kVarSelectorInWord, site);
}

// A whole-variable reference to a user variable whose selector is the item on the stack (not
// biased): the selector names the instance.
bool FieldOperand(uint32_t operand) {
  return (operand & (kVarWhole | kVarSelectorInWord | kVarSelectorBias)) == kVarWhole &&
         static_cast<int32_t>(operand & kVarIdMask) >= kBuiltinVariableIdLimit;
}

// The selector of an element reference: the constant raw int item under its index.
bool ConstantSelector(const VMNode* nodes, const int32_t* items, int32_t depth, int32_t* selector) {
  if (depth < 2) return false;
  const VMNode& index = nodes[items[depth - 1]];
  const VMNode& below = nodes[items[depth - 2]];
  if (!index.isInt || below.kind != STEP_NODE_INT) return false;
  *selector = below.i;
  return true;
}

// The stack bytes of the item a node leaves.
int32_t ItemBytes(const VMNode& n) { return n.isInt ? 4 : n.isValue ? 16 : 8; }

// The case tests of a switch from `at` (a dup.v) on, as STEP_CASES takes them: appended to
// `cases`, with the step's case fields, its last word and the word after it set. False when not
// even one case test is there. The tests end at a word a branch reaches (other than the first),
// at a constant of the other kind (number or text) than the first case's, or after
// kVMStepMaxCases of them.
bool BuildCases(const Words& w, const GrowArray<uint8_t>& leader, int64_t pc, int64_t at, VMStep* step,
                GrowArray<VMCase>* cases) {
  VMCase found[kVMStepMaxCases];
  int32_t count = 0;
  bool texts = false;
  int64_t p = at;
  while (count < kVMStepMaxCases && w.Has(p, 4)) {
    if (p != pc && leader[static_cast<int32_t>(p / 4)]) break;
    const uint32_t dup = w.Word(p);
    if (WordOpcode(dup) != OP_DUP || WordT1(dup) != VT_VAR || WordImmediate(dup) != 0) break;
    if (!w.Has(p + 4, 4) || leader[static_cast<int32_t>((p + 4) / 4)]) break;
    const uint32_t push = w.Word(p + 4);
    if (WordOpcode(push) != OP_PUSH) break;
    VMCase test{};
    const uint8_t pushType = WordT1(push);
    bool text = false;
    int64_t compareAt;
    if (pushType == VT_ERROR) {
      test.k = WordImmediate(push);
      compareAt = p + 8;
    } else if (pushType == VT_INT && w.Has(p + 4, 8)) {
      test.k = w.Int(p + 8);
      compareAt = p + 12;
    } else if (pushType == VT_DOUBLE && w.Has(p + 4, 12)) {
      test.k = w.Double(p + 8);
      compareAt = p + 16;
    } else if (pushType == VT_STRING && w.Has(p + 4, 8)) {
      test.text = w.Int(p + 8);
      text = true;
      compareAt = p + 12;
    } else {
      break;
    }
    if (!w.Has(compareAt, 8) || leader[static_cast<int32_t>(compareAt / 4)] ||
        leader[static_cast<int32_t>(compareAt / 4) + 1]) {
      break;
    }
    const uint32_t compare = w.Word(compareAt), branch = w.Word(compareAt + 4);
    const uint8_t constantType = pushType == VT_ERROR ? static_cast<uint8_t>(VT_INT) : pushType;
    if (!IsComparison(WordOpcode(compare)) || WordT1(compare) != constantType || WordT2(compare) != VT_VAR ||
        (WordOpcode(branch) != OP_BT && WordOpcode(branch) != OP_BF)) {
      break;
    }
    const int64_t target = BranchTarget(w, compareAt + 4, branch);
    if (target < 0 || (count > 0 && text != texts)) break;
    texts = text;
    test.compare = WordOpcode(compare);
    test.jumpIfTrue = WordOpcode(branch) == OP_BT;
    test.branchPc = static_cast<int32_t>(compareAt + 4);
    test.target = static_cast<int32_t>(target);
    found[count++] = test;
    p = compareAt + 8;
  }
  if (count == 0) return false;
  step->kind = STEP_CASES;
  step->caseFirst = cases->Count();
  step->caseCount = static_cast<uint8_t>(count);
  step->caseTexts = texts;
  for (int32_t k = 0; k < count; ++k) cases->Push(found[k]);
  cases->Push(VMCase{});  // the default's
  // The value, its copy and the constant.
  step->peak = std::max(step->peak, 40);
  const int64_t defaultAt = p;
  const uint32_t jump = w.Has(defaultAt, 4) ? w.Word(defaultAt) : 0;
  const int64_t defaultTarget = WordOpcode(jump) == OP_B ? BranchTarget(w, defaultAt, jump) : -1;
  if (defaultTarget >= 0 && !leader[static_cast<int32_t>(defaultAt / 4)]) {
    step->caseDefault = true;
    step->target = static_cast<int32_t>(defaultTarget);
    step->lastPc = static_cast<int32_t>(defaultAt);
    step->next = static_cast<int32_t>(defaultAt + 4);
  } else {
    step->lastPc = found[count - 1].branchPc;
    step->next = static_cast<int32_t>(defaultAt);
  }
  return true;
}

// Gives the step the items an operation needs that lie on the stack under everything the step
// pushed (a built-in's result, with what was pushed under its arguments): nodes reading them are
// put first, the deepest first, and the items the step made stay above them. False when the step
// has no room for them.
bool TakeStackItems(VMStep* step, VMNode* nodes, int32_t* items, int32_t* depth, int32_t need) {
  const int32_t missing = need - *depth;
  if (missing <= 0) return true;
  if (step->nodeCount + missing > kVMTranslateMaxNodes || step->taken + missing > kVMStepMaxNodes) return false;
  for (int32_t k = step->nodeCount - 1; k >= 0; --k) nodes[k + missing] = nodes[k];
  for (int32_t k = *depth - 1; k >= 0; --k) items[k + missing] = items[k] + missing;
  for (int32_t k = 0; k < missing; ++k) {
    VMNode& node = nodes[k];
    node = VMNode{};
    node.kind = STEP_NODE_STACK;
    node.isValue = true;
    node.i = step->taken + missing - 1 - k;  // items below the top at the step's start
    items[k] = k;
  }
  step->nodeCount = static_cast<uint8_t>(step->nodeCount + missing);
  step->taken = static_cast<uint8_t>(step->taken + missing);
  step->general = true;
  *depth += missing;
  return true;
}

// Whether a step may take items off the stack: branch steps, stores into a whole variable, built-in
// calls, script calls and joins (the step loop runs those with the stack at hand). Only a step right after a call
// takes any: there the call's result lies on the stack, and the steps reach it straight from the
// call (elsewhere the words' own fast paths do better than entering the steps for one pop).
bool TakesStackItems(const VMStep& step) {
  return step.kind == STEP_BRANCH || step.kind == STEP_NATIVE || step.kind == STEP_CALL || step.kind == STEP_JOIN_TOP ||
         (step.kind == STEP_STORE && !step.storeElement && !step.storeField);
}

// Whether every constant text among a step's nodes is a built-in call step's item of its own (the
// only place a STEP_NODE_TEXT is run).
bool TextsAreNativeItems(const VMStep& step, const VMNode* nodes) {
  for (int32_t k = 0; k < step.nodeCount; ++k) {
    if (nodes[k].kind != STEP_NODE_TEXT) continue;
    if (step.kind != STEP_NATIVE) return false;
    bool item = false;
    for (int32_t j = 0; j < step.nativeItems; ++j) item = item || step.argNodes[j] == k;
    if (!item) return false;
  }
  return true;
}

// A raw int constant pushed at `at` (push.e or push.i) within the code: its node written, and the
// bytes the push takes; 0 (the node left) for any other word.
int64_t RawIntPush(const Words& w, int64_t at, VMNode* node) {
  if (!w.Has(at, 4)) return 0;
  const uint32_t push = w.Word(at);
  if (WordOpcode(push) != OP_PUSH || (WordT1(push) != VT_ERROR && WordT1(push) != VT_INT)) return 0;
  if (WordT1(push) == VT_INT && !w.Has(at, 8)) return 0;
  *node = VMNode{};
  node->kind = STEP_NODE_INT;
  node->isInt = true;
  node->i = WordT1(push) == VT_ERROR ? WordImmediate(push) : w.Int(at + 4);
  return WordT1(push) == VT_ERROR ? 4 : 8;
}

// Whether a word is dup.i of one unit (the copy of a raw int on top).
bool IsDupOfRawInt(uint32_t dup) {
  return WordOpcode(dup) == OP_DUP && WordT1(dup) == VT_INT && WordT2(dup) == 0 && WordImmediate(dup) == 0;
}

// A STEP_COUNT_DOWN at pc, when the words there are `push k; sub.i.i; dup.i; conv.i.b; bt L` (or
// bf), k a raw int constant, none of the words after the push a branch target: the loop's end
// that `repeat` compiles to. A popz.i right after the branch is covered too (it may be a branch
// target: a step covers it only where it falls through into it). False otherwise.
bool BuildCountDown(const Words& w, const GrowArray<uint8_t>& leader, int64_t pc, VMStep* step, VMNode* nodes) {
  const int64_t bytes = RawIntPush(w, pc, &nodes[0]);
  if (bytes == 0) return false;
  const int64_t at = pc + bytes;
  if (!w.Has(at, 16)) return false;
  for (int64_t word = at; word < at + 16; word += 4) {
    if (leader[static_cast<int32_t>(word / 4)]) return false;
  }
  const uint32_t sub = w.Word(at), dup = w.Word(at + 4), conv = w.Word(at + 8), branch = w.Word(at + 12);
  if (WordOpcode(sub) != OP_SUB || WordT1(sub) != VT_INT || WordT2(sub) != VT_INT) return false;
  if (!IsDupOfRawInt(dup)) return false;
  if (WordOpcode(conv) != OP_CONV || WordT1(conv) != VT_INT || WordT2(conv) != VT_BOOL) return false;
  if (WordOpcode(branch) != OP_BT && WordOpcode(branch) != OP_BF) return false;
  const int64_t target = BranchTarget(w, at + 12, branch);
  if (target < 0) return false;
  step->kind = STEP_COUNT_DOWN;
  step->nodeCount = 1;
  step->jumpIfTrue = WordOpcode(branch) == OP_BT;
  step->target = static_cast<int32_t>(target);
  step->lastPc = static_cast<int32_t>(at + 12);
  const int64_t after = at + 16;
  const bool pops = w.Has(after, 4) && WordOpcode(w.Word(after)) == OP_POPZ && WordT1(w.Word(after)) == VT_INT;
  step->next = static_cast<int32_t>(pops ? after + 4 : after);
  step->peak = 4;  // k, and the counter's copy
  return true;
}

// A STEP_COUNT_TEST at pc, when the words there are `dup.i; push c; s<comparison>.i.i; bt END` (or
// bf), c a raw int constant (push.e or push.i), after the count's push `push k` (a raw int constant)
// or `push.v v; conv.v.i` (a whole variable), or with the count on the stack already: a repeat's
// test of its count. None of the words but the first may be a branch target. False otherwise.
bool BuildCountTest(const Words& w, const GrowArray<uint8_t>& leader, int64_t pc, VMStep* step, VMNode* nodes) {
  const auto inside = [&leader](int64_t at) { return leader[static_cast<int32_t>(at / 4)] != 0; };
  int64_t at = pc;
  int32_t count = 0;
  const uint32_t first = w.Word(pc);
  if (WordOpcode(first) == OP_PUSH && WordT1(first) == VT_VAR) {
    if (!w.Has(pc, 16) || inside(pc + 8)) return false;
    const uint32_t conv = w.Word(pc + 8);
    if (WordOpcode(conv) != OP_CONV || WordT1(conv) != VT_VAR || WordT2(conv) != VT_INT) return false;
    if (!WholeSite(first, static_cast<uint32_t>(w.Int(pc + 4)), &step->sites[0])) {
      step->sites[0] = VMVarSite{};
      return false;
    }
    nodes[0] = VMNode{};
    nodes[0].kind = STEP_NODE_VAR;
    nodes[0].isValue = true;
    nodes[0].site = 0;
    step->siteCount = 1;
    count = 1;
    at = pc + 12;
  } else if (WordOpcode(first) == OP_PUSH) {
    const int64_t bytes = RawIntPush(w, pc, &nodes[0]);
    if (bytes == 0) return false;
    count = 1;
    at = pc + bytes;
  }
  const auto refuse = [step]() {
    step->sites[0] = VMVarSite{};
    step->siteCount = 0;
    return false;
  };
  if (!w.Has(at, 4) || (at != pc && inside(at))) return refuse();
  const uint32_t dup = w.Word(at);
  if (!IsDupOfRawInt(dup)) return refuse();
  const int64_t bytes = inside(at + 4) ? 0 : RawIntPush(w, at + 4, &nodes[count]);
  if (bytes == 0) return refuse();
  const int64_t compareAt = at + 4 + bytes;
  if (!w.Has(compareAt, 8) || inside(compareAt) || inside(compareAt + 4)) return refuse();
  const uint32_t compare = w.Word(compareAt), branch = w.Word(compareAt + 4);
  if (!IsComparison(WordOpcode(compare)) || WordT1(compare) != VT_INT || WordT2(compare) != VT_INT) return refuse();
  if (WordOpcode(branch) != OP_BT && WordOpcode(branch) != OP_BF) return refuse();
  const int64_t target = BranchTarget(w, compareAt + 4, branch);
  if (target < 0) return refuse();
  step->kind = STEP_COUNT_TEST;
  step->nodeCount = static_cast<uint8_t>(count + 1);
  step->compare = WordOpcode(compare);
  step->jumpIfTrue = WordOpcode(branch) == OP_BT;
  step->target = static_cast<int32_t>(target);
  step->lastPc = static_cast<int32_t>(compareAt + 4);
  step->next = static_cast<int32_t>(compareAt + 8);
  // The count where pushed (a variable's value first, 16 bytes), its copy and c.
  step->peak = step->siteCount != 0 ? 16 : 4 * count + 8;
  return true;
}

// Builds the step that starts at pc, when the words there form one whose inner words are no
// branch target, its nodes (up to kVMTranslateMaxNodes) in `nodes` rather than the step's own.
// False otherwise.
bool BuildStep(const Words& w, const GrowArray<uint8_t>& leader, int64_t pc, VMStep* step, VMNode* nodes,
               GrowArray<VMCase>* cases) {
  *step = VMStep{};
  step->pc = static_cast<int32_t>(pc);
  const uint32_t first = w.Word(pc);
  const uint8_t firstOp = WordOpcode(first);
  if ((firstOp == OP_ADD || firstOp == OP_SUB || firstOp == OP_MUL) && WordT1(first) == VT_VAR &&
      WordT2(first) == VT_VAR && w.Has(pc + 4, 4) && !leader[static_cast<int32_t>(pc / 4) + 1]) {
    // add.v.v; ret.v (or sub, mul): the return of the operator on the two values on the stack.
    // (Followed by anything else, the operator takes its two items off the stack, below.)
    const uint32_t ret = w.Word(pc + 4);
    if (WordOpcode(ret) == OP_RET && WordT1(ret) == VT_VAR) {
      step->kind = STEP_RETURN;
      step->returnOp = firstOp;
      step->lastPc = step->pc + 4;
      step->next = step->pc + 8;
      return true;
    }
  }
  if (BuildCountDown(w, leader, pc, step, nodes) || BuildCountTest(w, leader, pc, step, nodes)) return true;
  if (firstOp == OP_POPZ && WordT1(first) == VT_INT) {
    step->kind = STEP_DROP;
    step->lastPc = step->pc;
    step->next = step->pc + 4;
    return true;
  }
  if (WordOpcode(first) == OP_POPZ && WordT1(first) == VT_VAR) {
    step->kind = STEP_DISCARD;
    step->lastPc = step->pc;
    step->next = step->pc + 4;
    return true;
  }
  if (firstOp == OP_RET && WordT1(first) == VT_VAR) {
    step->kind = STEP_RETURN_TOP;
    step->lastPc = step->pc;
    step->next = step->pc + 4;
    return true;
  }
  if (firstOp == OP_EXIT) {
    step->kind = STEP_EXIT;
    step->lastPc = step->pc;
    step->next = step->pc + 4;
    return true;
  }
  if (firstOp == OP_POP && WordT1(first) == VT_VAR && WordT2(first) == VT_VAR && w.Has(pc + 4, 4) && pc >= 8 &&
      WordOpcode(w.Word(pc - 8)) == OP_CALL &&
      WholeSite(first, static_cast<uint32_t>(w.Int(pc + 4)), &step->sites[0])) {
    // The store of the whole value a call left on the stack into a whole variable (only right after
    // a call word: a pop elsewhere is most often inside a longer step, whose words reach it only
    // when that step could not run).
    step->kind = STEP_STORE_TOP;
    step->siteCount = 1;
    step->lastPc = step->pc;
    step->next = step->pc + 8;
    return true;
  }
  if (firstOp == OP_ADD && WordT1(first) == VT_VAR && WordT2(first) == VT_STRING && pc >= 8 &&
      WordOpcode(w.Word(pc - 8)) == OP_CALL && w.Has(pc + 4, 8) && !leader[static_cast<int32_t>(pc / 4) + 1]) {
    // `x = "text" + f(...)`: the add of the call's result to the raw text pushed before the call,
    // and the pop of the joined text into a whole variable.
    const uint32_t pop = w.Word(pc + 4);
    if (WordOpcode(pop) == OP_POP && WordT1(pop) == VT_VAR && WordT2(pop) == VT_VAR &&
        WholeSite(pop, static_cast<uint32_t>(w.Int(pc + 8)), &step->sites[0])) {
      step->kind = STEP_JOIN_TOP;
      step->siteCount = 1;
      step->taken = 2;
      step->lastPc = step->pc + 4;
      step->next = step->pc + 12;
      return true;
    }
    step->sites[0] = VMVarSite{};
  }
  // b, and the popenv that goes on with a with pass (the one leaving the block is no step).
  const bool nextInstance = firstOp == OP_POPENV && WordTypes(first) != kPopEnvLeaveType;
  if (WordOpcode(first) == OP_B || nextInstance) {
    const int64_t target = BranchTarget(w, pc, first);
    if (target < 0) return false;
    step->kind = nextInstance ? STEP_NEXT_INSTANCE : STEP_JUMP;
    step->lastPc = step->pc;
    step->next = step->pc + 4;
    step->target = static_cast<int32_t>(target);
    return true;
  }
  // The items the words push, as the indices of the nodes that leave them.
  int32_t items[kVMTranslateMaxNodes];
  int32_t depth = 0;
  int64_t at = pc;
  for (;;) {
    if (at != pc && leader[static_cast<int32_t>(at / 4)]) return false;
    int32_t bytes = 0;
    for (int32_t k = 0; k < depth; ++k) bytes += ItemBytes(nodes[items[k]]);
    if (bytes > step->peak) step->peak = bytes;
    if (!w.Has(at, 4)) return false;
    const int64_t size = InstructionSize(w, at);
    if (size == 0) return false;
    const uint32_t word = w.Word(at);
    const uint8_t opcode = WordOpcode(word), t1 = WordT1(word), t2 = WordT2(word);
    if (opcode == OP_PUSH) {
      if (step->nodeCount >= kVMTranslateMaxNodes) return false;
      VMNode& node = nodes[step->nodeCount];
      node = VMNode{};
      if (t1 == VT_ERROR) {
        node.kind = STEP_NODE_INT;
        node.isInt = true;
        node.i = WordImmediate(word);
      } else if (t1 == VT_INT) {
        node.kind = STEP_NODE_INT;
        node.isInt = true;
        node.i = w.Int(at + 4);
      } else if (t1 == VT_DOUBLE) {
        node.kind = STEP_NODE_DOUBLE;
        node.d = w.Double(at + 4);
      } else if (t1 == VT_STRING && w.Has(at, 8) && w.Has(at + size, 4) &&
                 !leader[static_cast<int32_t>((at + size) / 4)] && WordOpcode(w.Word(at + size)) == OP_CONV &&
                 WordT1(w.Word(at + size)) == VT_STRING && WordT2(w.Word(at + size)) == VT_VAR) {
        // A text constant made a whole value (kept only as a built-in call's item).
        node.kind = STEP_NODE_TEXT;
        node.isValue = true;
        node.i = w.Int(at + 4);
        step->general = true;
        items[depth++] = step->nodeCount++;
        at += size + InstructionSize(w, at + size);
        continue;
      } else if (t1 == VT_STRING) {
        // A text constant compared with the whole variable pushed just before it: one node
        // leaving the comparison's truth value, in place of the variable's.
        if (depth < 1 || items[depth - 1] != step->nodeCount - 1) return false;
        VMNode& variable = nodes[step->nodeCount - 1];
        const int64_t compareAt = at + size;
        if (variable.kind != STEP_NODE_VAR || !w.Has(compareAt, 4) || leader[static_cast<int32_t>(compareAt / 4)]) {
          return false;
        }
        const uint32_t compare = w.Word(compareAt);
        if (!IsComparison(WordOpcode(compare)) || WordT1(compare) != VT_STRING || WordT2(compare) != VT_VAR) {
          return false;
        }
        const uint8_t site = variable.site;
        variable = TruthNode(STEP_NODE_TEXT_COMPARE, WordOpcode(compare));
        variable.site = site;
        variable.i = w.Int(at + 4);
        step->general = true;
        at = compareAt + 4;
        continue;
      } else if (t1 == VT_VAR) {
        if (step->siteCount >= kVMStepMaxNodes) return false;
        const uint32_t operand = static_cast<uint32_t>(w.Int(at + 4));
        int32_t selector = 0;
        if (WholeSite(word, operand, &step->sites[step->siteCount])) {
          node.kind = STEP_NODE_VAR;
        } else if (ConstantSelector(nodes, items, depth, &selector) &&
                   ElementSite(operand, selector, &step->sites[step->siteCount])) {
          node.kind = STEP_NODE_ELEM;
          step->general = true;
          depth -= 2;
        } else if (FieldOperand(operand) && depth >= 1 && nodes[items[depth - 1]].isInt &&
                   !nodes[items[depth - 1]].isBool) {
          // A user variable of the instance the raw int below names: no site of its own.
          node.kind = STEP_NODE_FIELD;
          node.i = static_cast<int32_t>(operand & kVarIdMask);
          node.isValue = true;
          step->general = true;
          items[depth - 1] = step->nodeCount++;
          at += size;
          continue;
        } else {
          return false;
        }
        node.isValue = true;
        node.site = step->siteCount++;
      } else {
        return false;
      }
      items[depth++] = step->nodeCount++;
      at += size;
      continue;
    }
    if (opcode == OP_DUP && t1 == VT_VAR) {
      // A switch's case tests, on the value already on the stack, on the one real the step
      // computed, or on one whole variable's value.
      if (depth == 1) {
        const VMNode& value = nodes[items[0]];
        const bool variable = value.kind == STEP_NODE_VAR && step->nodeCount == 1;
        if (!value.isValue || (value.kind != STEP_NODE_OP && !variable)) return false;
      } else if (depth != 0) {
        return false;
      }
      return BuildCases(w, leader, pc, at, step, cases);
    }
    if (IsArithmetic(opcode)) {
      if (!TakeStackItems(step, nodes, items, &depth, 2)) return false;
      if (depth < 2 || step->nodeCount >= kVMTranslateMaxNodes) return false;
      const VMNode& right = nodes[items[depth - 1]];
      const VMNode& left = nodes[items[depth - 2]];
      if (t1 != ItemType(right) || t2 != ItemType(left)) return false;
      VMNode& node = nodes[step->nodeCount];
      node = VMNode{};
      node.kind = STEP_NODE_OP;
      node.op = opcode;
      node.leftInt = left.isInt;
      node.rightInt = right.isInt;
      node.isInt = left.isInt && right.isInt;
      node.isValue = !node.isInt && (left.isValue || right.isValue);
      depth -= 2;
      items[depth++] = step->nodeCount++;
      at += size;
      continue;
    }
    if (IsLogical(opcode) && t1 == VT_BOOL && t2 == VT_BOOL) {
      // and, or or xor of two truth values (on other types they are the bitwise operators).
      if (depth < 2 || step->nodeCount >= kVMTranslateMaxNodes) return false;
      if (!nodes[items[depth - 1]].isBool || !nodes[items[depth - 2]].isBool) return false;
      nodes[step->nodeCount] = TruthNode(STEP_NODE_LOGIC, opcode);
      step->general = true;
      depth -= 2;
      items[depth++] = step->nodeCount++;
      at += size;
      continue;
    }
    if (opcode == OP_NOT && t1 == VT_BOOL) {
      // not of a truth value (on other types it is the bitwise not).
      if (depth < 1 || step->nodeCount >= kVMTranslateMaxNodes || !nodes[items[depth - 1]].isBool) return false;
      nodes[step->nodeCount] = TruthNode(STEP_NODE_NOT, opcode);
      step->general = true;
      items[depth - 1] = step->nodeCount++;
      at += size;
      continue;
    }
    if (opcode == OP_NEG && (t1 == VT_VAR || t1 == VT_DOUBLE)) {
      // The real or double below negated (neg on other types goes the general way).
      if (depth < 1 || step->nodeCount >= kVMTranslateMaxNodes) return false;
      const VMNode& operand = nodes[items[depth - 1]];
      if (operand.isBool || operand.isInt || ItemType(operand) != t1) return false;
      VMNode& node = nodes[step->nodeCount];
      node = VMNode{};
      node.kind = STEP_NODE_NEG;
      node.isValue = operand.isValue;
      step->general = true;
      items[depth - 1] = step->nodeCount++;
      at += size;
      continue;
    }
    if (opcode == OP_CONV && t2 == VT_BOOL && (t1 == VT_VAR || t1 == VT_DOUBLE || t1 == VT_INT)) {
      // A number as a truth value.
      if (depth < 1 || step->nodeCount >= kVMTranslateMaxNodes) return false;
      const VMNode& operand = nodes[items[depth - 1]];
      if (operand.isBool || ItemType(operand) != t1) return false;
      VMNode& node = nodes[step->nodeCount];
      node = TruthNode(STEP_NODE_TRUTH, opcode);
      node.leftInt = operand.isInt;
      step->general = true;
      items[depth - 1] = step->nodeCount++;
      at += size;
      continue;
    }
    if ((opcode == OP_BT || opcode == OP_BF) && depth == 1 && nodes[items[0]].isBool) {
      // The branch on the one truth value the step made.
      const int64_t target = BranchTarget(w, at, word);
      if (target < 0) return false;
      step->kind = STEP_BRANCH;
      step->compare = 0;
      step->jumpIfTrue = opcode == OP_BT;
      step->leftInt = true;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + 4);
      step->target = static_cast<int32_t>(target);
      return true;
    }
    if (opcode == OP_CONV && t2 == VT_VAR && (t1 == VT_INT || t1 == VT_DOUBLE) && depth >= 1 &&
        items[depth - 1] == step->nodeCount - 1 && nodes[items[depth - 1]].kind != STEP_NODE_OP &&
        !nodes[items[depth - 1]].isValue && !nodes[items[depth - 1]].isBool) {
      // A raw constant made a whole value holding it as a real: a constant leaf of its own.
      VMNode& node = nodes[items[depth - 1]];
      if (ItemType(node) != t1 || (node.kind != STEP_NODE_INT && node.kind != STEP_NODE_DOUBLE)) return false;
      if (node.kind == STEP_NODE_INT) node.d = node.i;
      node.kind = STEP_NODE_DOUBLE;
      node.isInt = false;
      node.isValue = true;
      at += size;
      continue;
    }
    if (opcode == OP_CONV && t1 == VT_VAR && t2 == VT_INT) {
      if (depth < 1 || step->nodeCount >= kVMTranslateMaxNodes || !nodes[items[depth - 1]].isValue) return false;
      VMNode& node = nodes[step->nodeCount];
      node = VMNode{};
      node.kind = STEP_NODE_CONV;
      node.isInt = true;
      step->general = true;
      items[depth - 1] = step->nodeCount++;
      at += size;
      continue;
    }
    if (opcode == OP_POP && t1 == VT_VAR && depth == 3 && w.Has(at, 8)) {
      // The store of the item the step made into an element.
      const VMNode& value = nodes[items[0]];
      int32_t selector = 0;
      if (t2 != ItemType(value) || !ConstantSelector(nodes, items, depth, &selector)) return false;
      if (step->siteCount >= kVMStepMaxNodes + 1) return false;
      if (!ElementSite(static_cast<uint32_t>(w.Int(at + 4)), selector, &step->sites[step->siteCount])) return false;
      step->kind = STEP_STORE;
      step->storeSite = step->siteCount++;
      step->storeElement = true;
      step->general = true;
      step->resultInt = value.isInt;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (opcode == OP_POP && t1 == VT_VAR && depth == 2 && w.Has(at, 8) &&
        FieldOperand(static_cast<uint32_t>(w.Int(at + 4)))) {
      // The store of the item the step made into a user variable of the instance the raw int
      // above it names.
      const VMNode& value = nodes[items[0]];
      const VMNode& selector = nodes[items[1]];
      if (t2 != ItemType(value) || !selector.isInt || selector.isBool) return false;
      step->kind = STEP_STORE;
      step->storeField = true;
      step->fieldId = static_cast<int32_t>(static_cast<uint32_t>(w.Int(at + 4)) & kVarIdMask);
      step->general = true;
      step->resultInt = value.isInt;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (opcode == OP_POP) {
      // The store of the one item the step made (a pop of a call's result is STEP_STORE_TOP).
      if (depth != 1 || t1 != VT_VAR || !w.Has(at, 8)) return false;
      const VMNode& value = nodes[items[0]];
      if (t2 != ItemType(value)) return false;
      if (!WholeSite(word, static_cast<uint32_t>(w.Int(at + 4)), &step->sites[step->siteCount])) return false;
      step->kind = STEP_STORE;
      step->storeSite = step->siteCount++;
      const VMVarSite& stored = step->sites[step->storeSite];
      step->storeIsFirstRead = nodes[0].kind == STEP_NODE_VAR && nodes[0].site == 0 &&
                               step->sites[0].id == stored.id && step->sites[0].selector == stored.selector;
      step->resultInt = value.isInt;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (opcode == OP_CALL && t1 == VT_INT && size == 8 && w.Int(at + 4) >= 0 && w.Int(at + 4) < kScriptCallBase) {
      // A built-in call on the items the step made, all of them reals computed or whole variables
      // (the arguments on top, what was pushed before them under them).
      const int32_t argc = WordImmediateBits(word);
      if (depth < argc || depth > kVMStepMaxNodes) return false;
      int32_t texts = 0;
      for (int32_t k = 0; k < depth; ++k) {
        const VMNode& argument = nodes[items[k]];
        if (!argument.isValue) return false;
        if (argument.kind == STEP_NODE_TEXT) {
          if (++texts > kVMStepMaxTexts) return false;
          step->nativeConsts = 2;
        } else if (argument.kind == STEP_NODE_DOUBLE) {
          step->nativeConsts = std::max<uint8_t>(step->nativeConsts, 1);
        } else if (argument.kind != STEP_NODE_OP && argument.kind != STEP_NODE_VAR) {
          return false;
        }
        step->argNodes[k] = static_cast<uint8_t>(items[k]);
      }
      step->general = true;
      step->kind = STEP_NATIVE;
      step->argc = argc;
      step->nativeItems = static_cast<uint8_t>(depth);
      step->callNumber = w.Int(at + 4);
      step->peak = std::max(step->peak, 16 * depth + 16);
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (opcode == OP_CALL && t1 == VT_INT && size == 8) {
      // A script call on the items the step made, all of them arguments that are reals: computed,
      // constants made values, or whole variables.
      const int32_t argc = WordImmediateBits(word);
      const int32_t number = w.Int(at + 4);
      // Arguments pushed before a call whose result is among them lie on the stack.
      if (argc <= kArgumentSlotCount && !TakeStackItems(step, nodes, items, &depth, argc)) return false;
      if (depth < argc || depth > kVMStepMaxNodes || argc > kArgumentSlotCount || number < kScriptCallBase ||
          number >= kScriptExecuteCall) {
        return false;
      }
      bool leaves = false;
      for (int32_t k = 0; k < depth; ++k) {
        const VMNode& argument = nodes[items[k]];
        if (!argument.isValue) return false;
        if (argument.kind != STEP_NODE_OP && argument.kind != STEP_NODE_VAR && argument.kind != STEP_NODE_DOUBLE &&
            argument.kind != STEP_NODE_STACK) {
          return false;
        }
        // Items pushed before the arguments: reals computed, constants made values, whole variables.
        if (k < depth - argc && argument.kind == STEP_NODE_STACK) return false;
        if (argument.kind == STEP_NODE_VAR) step->callVars = true;
        if (argument.kind != STEP_NODE_OP) leaves = true;
        step->argNodes[k] = static_cast<uint8_t>(items[k]);
      }
      // Leaves as arguments, or three leaves, are not one of the evaluator's short shapes.
      if (leaves || (step->nodeCount == 3 && nodes[2].kind != STEP_NODE_OP)) step->general = true;
      if (depth > argc) {
        // The items under the arguments are pushed by the step's routine for whole variables.
        step->callVars = true;
        step->general = true;
        step->nativeItems = static_cast<uint8_t>(depth);
      }
      step->kind = STEP_CALL;
      step->argc = argc;
      step->callNumber = number;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (opcode == OP_RET && t1 == VT_VAR) {
      // The return of the one whole value the step made.
      // (a computed real, or one whole variable's value as it is held)
      if (depth != 1) return false;
      const VMNode& value = nodes[items[0]];
      if (!value.isValue) return false;
      if (value.kind != STEP_NODE_OP && !(step->nodeCount == 1 && value.kind == STEP_NODE_VAR)) return false;
      step->kind = STEP_RETURN;
      step->lastPc = static_cast<int32_t>(at);
      step->next = static_cast<int32_t>(at + size);
      return true;
    }
    if (IsComparison(opcode)) {
      if (!TakeStackItems(step, nodes, items, &depth, 2)) return false;
      if (depth < 2) return false;
      const VMNode& right = nodes[items[depth - 1]];
      const VMNode& left = nodes[items[depth - 2]];
      if (t1 != ItemType(right) || t2 != ItemType(left)) return false;
      // A truth value compared with a number follows rules of its own: such words get no step.
      if (left.isBool != right.isBool) return false;
      const int64_t branchAt = at + 4;
      const uint32_t branch = w.Has(branchAt, 4) ? w.Word(branchAt) : 0;
      const bool branches = depth == 2 && w.Has(branchAt, 4) && !leader[static_cast<int32_t>(branchAt / 4)] &&
                            (WordOpcode(branch) == OP_BT || WordOpcode(branch) == OP_BF);
      if (!branches) {
        // A comparison inside a longer condition (or stored): a node leaving its truth value.
        if (step->nodeCount >= kVMTranslateMaxNodes) return false;
        VMNode& node = nodes[step->nodeCount];
        node = TruthNode(STEP_NODE_COMPARE, opcode);
        node.leftInt = left.isInt;
        node.rightInt = right.isInt;
        step->general = true;
        depth -= 2;
        items[depth++] = step->nodeCount++;
        at += size;
        continue;
      }
      // The comparison of the two items the step made, and the branch that takes its truth value.
      const int64_t target = BranchTarget(w, branchAt, branch);
      if (target < 0) return false;
      step->kind = STEP_BRANCH;
      step->compare = opcode;
      step->jumpIfTrue = WordOpcode(branch) == OP_BT;
      step->leftInt = left.isInt;
      step->rightInt = right.isInt;
      step->lastPc = static_cast<int32_t>(branchAt);
      step->next = static_cast<int32_t>(branchAt + 4);
      step->target = static_cast<int32_t>(target);
      return true;
    }
    return false;
  }
}

bool IsConstant(const VMNode& n) { return n.kind == STEP_NODE_INT || n.kind == STEP_NODE_DOUBLE; }

// The index term at n[k] (of `count` nodes): `v conv.v.i`, or `v k add; conv.v.i` or `v k sub;
// conv.v.i` with v a whole variable and k a constant. Answers its length (0 for none) with v's
// site and the offset the term adds to v (-k for sub: v - k and v + -k are the same double).
int32_t IndexTerm(const VMNode* n, int32_t k, int32_t count, uint8_t* site, double* offset) {
  if (k + 2 > count || n[k].kind != STEP_NODE_VAR) return 0;
  *site = n[k].site;
  if (n[k + 1].kind == STEP_NODE_CONV) {
    *offset = 0.0;
    return 2;
  }
  if (k + 4 > count || !IsConstant(n[k + 1]) || n[k + 2].kind != STEP_NODE_OP || n[k + 2].leftInt ||
      (n[k + 2].op != OP_ADD && n[k + 2].op != OP_SUB) || n[k + 3].kind != STEP_NODE_CONV) {
    return 0;
  }
  const double constant = n[k + 1].kind == STEP_NODE_INT ? n[k + 1].i : n[k + 1].d;
  *offset = n[k + 2].op == OP_ADD ? constant : -constant;
  return 4;
}

// Folds element indexes into index nodes, in the `count` nodes at `n`: each run `t1 push k;
// mul.i.i; t2 add.i.i` of two index terms (IndexTerm) and a raw int k becomes one
// STEP_NODE_INDEX, and a lone term that an element read takes (or, in an element store, the
// store's index) one STEP_NODE_INDEX1. The run is the whole subtree of its last node (the nodes
// are in postfix order), so the node leaves the same item where that one left it. Answers the
// count left.
int32_t FuseIndexes(VMNode* n, int32_t count, bool storeElement) {
  for (int32_t k = 0; k < count; ++k) {
    uint8_t site = 0, site2 = 0;
    double offset = 0.0, offset2 = 0.0;
    const int32_t first = IndexTerm(n, k, count, &site, &offset);
    if (first == 0) continue;
    const int32_t at = k + first;
    int32_t second = 0;
    if (at + 2 < count && n[at].kind == STEP_NODE_INT && n[at + 1].kind == STEP_NODE_OP && n[at + 1].op == OP_MUL &&
        n[at + 1].leftInt && n[at + 1].rightInt) {
      second = IndexTerm(n, at + 2, count, &site2, &offset2);
    }
    const int32_t end = at + 2 + second;
    VMNode index{};
    int32_t length;
    if (second != 0 && end < count && n[end].kind == STEP_NODE_OP && n[end].op == OP_ADD && n[end].leftInt &&
        n[end].rightInt) {
      index.kind = STEP_NODE_INDEX;
      index.site2 = site2;
      index.i = n[at].i;
      index.d2 = offset2;
      length = end + 1 - k;
    } else if ((at < count && n[at].kind == STEP_NODE_ELEM) || (storeElement && at == count)) {
      index.kind = STEP_NODE_INDEX1;
      length = first;
    } else {
      continue;
    }
    index.isInt = true;
    index.site = site;
    index.d = offset;
    n[k] = index;
    for (int32_t j = k + 1; j + length - 1 < count; ++j) n[j] = n[j + length - 1];
    count -= length - 1;
  }
  return count;
}

bool SameVariable(const VMVarSite& a, const VMVarSite& b) { return a.id == b.id && a.selector == b.selector; }

// The step at pc, or null.
VMStep* StepAt(VMDecoded* out, int64_t pc) {
  if (pc < 0 || pc + 4 > out->size) return nullptr;
  const int32_t index = out->stepAt[static_cast<int32_t>(pc / 4)];
  return index != 0 ? &out->steps[index - 1] : nullptr;
}

// The site of `site`'s variable among the first `count` sites of `into`, added when it is not
// there yet; -1 when there is no room.
int32_t MergedSite(VMVarSite* into, int32_t* count, const VMVarSite& site) {
  for (int32_t k = 0; k < *count; ++k) {
    if (SameVariable(into[k], site)) return k;
  }
  if (*count >= kVMStepMaxNodes + 1) return -1;
  into[*count] = site;
  return (*count)++;
}

// Gives a step fused from a counting loop and its body the loop's own part (its counter's step,
// test and exits), and puts it in place of the step at `start`. The stack peak is the larger of
// the fused step's own, the body's and the loop's.
void PushLoopStep(const VMStep& loop, const VMStep& body, int64_t start, VMStep* fused, VMDecoded* out) {
  fused->loopOp = loop.nodes[2].op;
  fused->loopBy = loop.nodes[1].d;
  fused->loopLimit = loop.nodes[3].d;
  fused->compare = loop.compare;
  fused->jumpIfTrue = loop.jumpIfTrue;
  fused->testPc = loop.testPc;
  fused->loopPc = loop.pc;
  fused->bodyLastPc = body.lastPc;
  fused->peak = std::max({fused->peak, body.peak, loop.peak});
  fused->target = loop.target;
  fused->next = loop.next;
  fused->lastPc = loop.lastPc;
  out->steps.Push(*fused);
  out->stepAt[static_cast<int32_t>(start / 4)] = out->steps.Count();
}

// When the loop step at `loopIndex` sends the loop back to a body that is one store of constants,
// variables and operators ending right at the increment, a STEP_LOOP_BODY at the body's first word
// runs body and loop end together (the body keeps its own step for when that one cannot run).
void FuseLoopBody(VMDecoded* out, int32_t loopIndex) {
  const VMStep loop = out->steps[loopIndex];
  for (const int32_t start : {loop.target, loop.next}) {
    const VMStep* found = StepAt(out, start);
    if (found == nullptr || start == loop.pc || found->kind != STEP_STORE || found->next != loop.pc ||
        found->general || found->storeElement) {
      continue;
    }
    const VMStep body = *found;
    VMStep fused = body;
    fused.kind = STEP_LOOP_BODY;
    fused.body = out->stepAt[static_cast<int32_t>(start / 4)];
    int32_t sites = 0;
    bool fits = true;
    for (int32_t k = 0; k < body.nodeCount && fits; ++k) {
      if (body.nodes[k].kind != STEP_NODE_VAR) continue;
      const int32_t merged = MergedSite(fused.sites, &sites, body.sites[body.nodes[k].site]);
      fits = merged >= 0;
      fused.nodes[k].site = static_cast<uint8_t>(merged);
      fused.loopReads |= 1u << merged;
    }
    const int32_t stored = fits ? MergedSite(fused.sites, &sites, body.sites[body.storeSite]) : -1;
    const int32_t counted = stored >= 0 ? MergedSite(fused.sites, &sites, loop.sites[loop.storeSite]) : -1;
    if (counted < 0) return;
    fused.siteCount = static_cast<uint8_t>(sites);
    fused.storeSite = static_cast<uint8_t>(stored);
    fused.loopSite = static_cast<uint8_t>(counted);
    fused.loopReads |= 1u << counted;
    PushLoopStep(loop, body, start, &fused, out);
    return;
  }
}

// Pass 3: `x = x +/- k; b H` where H tests `x <comparison> constant` (or a whole variable) and
// branches becomes one step at the increment's pc (the increment and the test keep their own
// steps for code that reaches them otherwise, and for when the loop step's guards fail).
void FuseLoops(VMDecoded* out) {
  const int32_t count = out->steps.Count();
  for (int32_t i = 0; i < count; ++i) {
    const VMStep store = out->steps[i];
    if (store.kind != STEP_STORE || store.nodeCount != 3 || !store.storeIsFirstRead) continue;
    if (store.nodes[0].kind != STEP_NODE_VAR || !IsConstant(store.nodes[1]) || store.nodes[2].kind != STEP_NODE_OP ||
        (store.nodes[2].op != OP_ADD && store.nodes[2].op != OP_SUB)) {
      continue;
    }
    const VMStep* jump = StepAt(out, store.next);
    if (jump == nullptr || jump->kind != STEP_JUMP) continue;
    const VMStep* test = StepAt(out, jump->target);
    if (test == nullptr || test->kind != STEP_BRANCH || test->nodeCount != 2) continue;
    const VMVarSite& counted = store.sites[store.storeSite];
    const auto counts = [&](const VMNode& n) {
      return n.kind == STEP_NODE_VAR && SameVariable(test->sites[n.site], counted);
    };
    // (the counter on the test's right, against a variable on its left: `i <= j` after `j -= 1`)
    const bool counterRight = !counts(test->nodes[0]) && counts(test->nodes[1]) &&
                              test->nodes[0].kind == STEP_NODE_VAR && !test->general && !test->leftInt;
    if (!counts(test->nodes[0]) && !counterRight) continue;
    VMStep loop = store;
    loop.nodes[3] = test->nodes[counterRight ? 0 : 1];
    loop.counterRight = counterRight;
    if (!counterRight && IsConstant(test->nodes[1])) {
      loop.kind = STEP_LOOP;
      // Both constants as doubles (exact for a raw int).
      if (loop.nodes[3].kind == STEP_NODE_INT) loop.nodes[3].d = loop.nodes[3].i;
    } else if (counterRight || (test->nodes[1].kind == STEP_NODE_VAR && !test->general && !test->rightInt)) {
      // A limit of the counter's name (in any list: self's and other's may be one instance) is
      // read by the test after the store; the step reads it before, so such a loop keeps its steps.
      const VMVarSite& limit = test->sites[loop.nodes[3].site];
      if (limit.id == counted.id || loop.siteCount > kVMStepMaxNodes) continue;
      loop.kind = STEP_LOOP_VAR;
      loop.nodes[3].site = loop.siteCount;
      loop.sites[loop.siteCount++] = limit;
    } else {
      continue;
    }
    if (loop.nodes[1].kind == STEP_NODE_INT) loop.nodes[1].d = loop.nodes[1].i;
    loop.nodeCount = 4;
    loop.compare = test->compare;
    loop.jumpIfTrue = test->jumpIfTrue;
    loop.rightInt = test->rightInt;
    loop.testPc = test->pc;
    if (test->peak > loop.peak) loop.peak = test->peak;
    loop.target = test->target;
    loop.next = test->next;
    loop.lastPc = test->lastPc;
    out->steps.Push(loop);
    out->stepAt[static_cast<int32_t>(store.pc / 4)] = out->steps.Count();
    if (loop.kind == STEP_LOOP) FuseLoopBody(out, out->steps.Count() - 1);
  }
}

// Pass 3b: a loop step whose body is one element step ending right at the increment becomes one
// STEP_ELEMENT_LOOP at the body's first word (the body keeps its own step, unreached from there).
void FuseElementLoops(VMDecoded* out) {
  const int32_t count = out->steps.Count();
  for (int32_t i = 0; i < count; ++i) {
    const VMStep loop = out->steps[i];
    if (loop.kind != STEP_LOOP) continue;
    for (const int32_t start : {loop.target, loop.next}) {
      // An increment `y = y +/- k` may come first.
      const VMStep* first = StepAt(out, start);
      const bool increment = first != nullptr && first->kind == STEP_STORE && !first->general &&
                             first->storeIsFirstRead && first->nodeCount == 3 &&
                             first->nodes[0].kind == STEP_NODE_VAR && IsConstant(first->nodes[1]) &&
                             first->nodes[2].kind == STEP_NODE_OP &&
                             (first->nodes[2].op == OP_ADD || first->nodes[2].op == OP_SUB) && first->next != loop.pc;
      const VMStep* body = increment ? StepAt(out, first->next) : first;
      if (body == nullptr || start == loop.pc || body->kind != STEP_STORE || body->next != loop.pc ||
          VMElementShapeOf(*body) == ELEMENT_NONE || body->siteCount + 2 > kVMStepMaxNodes + 1) {
        continue;
      }
      VMStep fused = *body;
      fused.kind = STEP_ELEMENT_LOOP;
      fused.pc = start;
      fused.elementPc = body->pc;
      fused.loopSite = fused.siteCount;
      fused.sites[fused.siteCount++] = loop.sites[loop.storeSite];
      if (increment) {
        fused.preSite = fused.siteCount;
        fused.sites[fused.siteCount++] = first->sites[first->storeSite];
        fused.preOp = first->nodes[2].op;
        fused.preBy = first->nodes[1].kind == STEP_NODE_INT ? first->nodes[1].i : first->nodes[1].d;
        fused.preLastPc = first->lastPc;
      }
      if (increment && first->peak > fused.peak) fused.peak = first->peak;
      PushLoopStep(loop, *body, start, &fused, out);
      break;
    }
  }
}

// Pass 4: `if (v <comparison> constant)` whose fall-through is the return of v becomes one step
// at the branch's pc (the return keeps its own step for code that reaches it otherwise, and for
// when the fused step's return guards fail).
void FuseTestReturns(VMDecoded* out) {
  const int32_t count = out->steps.Count();
  for (int32_t i = 0; i < count; ++i) {
    const VMStep test = out->steps[i];
    if (test.kind != STEP_BRANCH || test.general || test.nodeCount != 2 || test.nodes[0].kind != STEP_NODE_VAR ||
        !IsConstant(test.nodes[1]) || test.leftInt) {
      continue;
    }
    if (StepAt(out, test.pc) != &out->steps[i]) continue;  // a loop step starts here
    const VMStep* ret = StepAt(out, test.next);
    if (ret == nullptr || ret->kind != STEP_RETURN || ret->returnOp != 0 || ret->nodeCount != 1 ||
        ret->nodes[0].kind != STEP_NODE_VAR || !SameVariable(ret->sites[ret->nodes[0].site], test.sites[test.nodes[0].site])) {
      continue;
    }
    VMStep fused = test;
    fused.kind = STEP_TEST_RETURN;
    // The constant as a double too (exact for a raw int).
    if (fused.nodes[1].kind == STEP_NODE_INT) fused.nodes[1].d = fused.nodes[1].i;
    fused.returnLastPc = ret->lastPc;
    fused.returnNext = ret->next;
    out->steps.Push(fused);
    out->stepAt[static_cast<int32_t>(test.pc / 4)] = out->steps.Count();
  }
}

// Pass 4b (before test-and-returns, which give way to it): `if (a <comparison> b)` of two leaves
// (whole variables or constants, compared as reals) whose fall-through is the return of one whole
// variable and whose target is another such return, or a step this pass made, becomes one
// STEP_SELECT_RETURN at the branch's pc (the branch and the returns keep their own steps, for when
// it cannot run). The steps are taken from the last on, so that a chain of such tests
// (`if (v < lo) return lo; if (v > hi) return hi; return v`) is made from its end, of at most
// kVMSelectChainMax steps; a step goes on only into steps made before it, so the chain ends
// (LinkSelectReturns links it).
void FuseSelectReturns(VMDecoded* out) {
  const auto isLeaf = [](const VMNode& n) { return n.kind == STEP_NODE_VAR || IsConstant(n); };
  const auto isVariableReturn = [](const VMStep* ret) {
    return ret != nullptr && ret->kind == STEP_RETURN && ret->returnOp == 0 && !ret->general && ret->taken == 0 &&
           ret->nodeCount == 1 && ret->nodes[0].kind == STEP_NODE_VAR;
  };
  for (int32_t i = out->steps.Count() - 1; i >= 0; --i) {
    const VMStep test = out->steps[i];
    const bool compares = test.compare == OP_SLT || test.compare == OP_SLE || test.compare == OP_SEQ ||
                          test.compare == OP_SNE || test.compare == OP_SGE || test.compare == OP_SGT;
    if (test.kind != STEP_BRANCH || test.general || test.taken != 0 || !compares || test.nodeCount != 2 ||
        !isLeaf(test.nodes[0]) || !isLeaf(test.nodes[1]) || test.leftInt || test.rightInt ||
        test.siteCount + 2 > kVMStepMaxNodes + 1) {
      continue;
    }
    if (StepAt(out, test.pc) != &out->steps[i]) continue;  // a loop step starts here
    const VMStep* fallen = StepAt(out, test.next);
    const VMStep* jumped = StepAt(out, test.target);
    bool chained = jumped != nullptr && jumped->kind == STEP_SELECT_RETURN;
    if (chained) {
      // (the chain at the target, by the numbers its steps note: it has at most one step fewer
      // than the most a chain holds)
      int32_t links = 1;
      for (const VMStep* link = jumped; link->targetStep != 0; link = &out->steps[link->targetStep - 1]) ++links;
      if (links >= kVMSelectChainMax) continue;
    }
    if (!isVariableReturn(fallen) || (!chained && !isVariableReturn(jumped))) continue;
    VMStep fused = test;
    fused.kind = STEP_SELECT_RETURN;
    fused.sites[fused.siteCount++] = fallen->sites[fallen->nodes[0].site];
    if (!chained) fused.sites[fused.siteCount++] = jumped->sites[jumped->nodes[0].site];
    // (the step at the target, by number until LinkSelectReturns links it)
    fused.targetStep = chained ? out->stepAt[static_cast<int32_t>(test.target / 4)] : 0;
    fused.peak = std::max({test.peak, fallen->peak, jumped->peak});
    out->steps.Push(fused);
    out->stepAt[static_cast<int32_t>(test.pc / 4)] = out->steps.Count();
  }
}

// Pass 5: an element branch whose fall-through is `x = x +/- c` and then the b back to it
// becomes one STEP_SCAN_LOOP at the branch's pc (the three keep their own steps, for when the
// scan loop cannot run).
void FuseScanLoops(VMDecoded* out) {
  const int32_t count = out->steps.Count();
  for (int32_t i = 0; i < count; ++i) {
    const VMStep test = out->steps[i];
    if (test.kind != STEP_BRANCH || !VMIsElementBranch(test) || StepAt(out, test.pc) != &out->steps[i]) continue;
    const VMStep* store = StepAt(out, test.next);
    if (store == nullptr || store->kind != STEP_STORE || store->general || !store->storeIsFirstRead ||
        store->storeElement || store->storeField || store->nodeCount != 3 || store->nodes[0].kind != STEP_NODE_VAR ||
        !IsConstant(store->nodes[1]) || store->nodes[2].kind != STEP_NODE_OP ||
        (store->nodes[2].op != OP_ADD && store->nodes[2].op != OP_SUB) || test.siteCount >= kVMStepMaxNodes + 1) {
      continue;
    }
    const VMStep* jump = StepAt(out, store->next);
    if (jump == nullptr || jump->kind != STEP_JUMP || jump->target != test.pc) continue;
    VMStep fused = test;
    fused.kind = STEP_SCAN_LOOP;
    fused.loopSite = fused.siteCount;
    fused.sites[fused.siteCount++] = store->sites[store->storeSite];
    fused.loopOp = store->nodes[2].op;
    fused.loopBy = store->nodes[1].kind == STEP_NODE_INT ? store->nodes[1].i : store->nodes[1].d;
    fused.loopPc = store->pc;
    fused.testPc = jump->pc;
    fused.peak = std::max({test.peak, store->peak, jump->peak});
    out->steps.Push(fused);
    out->stepAt[static_cast<int32_t>(test.pc / 4)] = out->steps.Count();
  }
}

}  // namespace

// `push.s k` right before a built-in call step on reals alone (none under its arguments) whose
// successor is a join (STEP_JOIN_TOP): a copy of the call's step standing at the push, covering it
// too (nativeJoinText, k in fieldId), so that the text is joined from the string table without
// being copied onto the stack. The call's own step stays where it was, for when the words run the
// push. The call's first word must be no branch target.
void CoverJoinTexts(const Words& w, const GrowArray<uint8_t>& leader, const GrowArray<int32_t>& rawTexts,
                    VMDecoded* out) {
  for (int32_t r = 0; r < rawTexts.Count(); ++r) {
    const int64_t push = rawTexts[r];
    const int64_t at = push + 8;
    if (!w.Has(at, 4) || leader[static_cast<int32_t>(at / 4)] || out->stepAt[static_cast<int32_t>(push / 4)] != 0) {
      continue;
    }
    const int32_t index = out->stepAt[static_cast<int32_t>(at / 4)];
    if (index == 0) continue;
    VMStep call = out->steps[index - 1];
    if (call.kind != STEP_NATIVE || call.taken != 0 || call.nativeItems != call.argc || call.nativeConsts > 1 ||
        call.next + 4 > w.size) {
      continue;
    }
    const int32_t then = out->stepAt[static_cast<int32_t>(call.next / 4)];
    if (then == 0 || out->steps[then - 1].kind != STEP_JOIN_TOP) continue;
    call.pc = static_cast<int32_t>(push);
    call.nativeJoinText = true;
    call.fieldId = w.Int(push + 4);
    call.fuseState = kVMFuseJoin;
    call.peak += 16;  // the raw text's item, where the words push it
    out->steps.Push(call);
    out->stepAt[static_cast<int32_t>(push / 4)] = out->steps.Count();
  }
}

VMElementShape VMElementShapeOf(const VMStep& step) {
  const VMNode* n = step.nodes;
  if (step.kind != STEP_STORE && step.kind != STEP_ELEMENT_LOOP) return ELEMENT_NONE;
  if (step.storeElement) {
    if (step.nodeCount != 3 || n[1].kind != STEP_NODE_INT || n[2].kind != STEP_NODE_INDEX || n[2].d != 0.0 ||
        n[2].d2 != 0.0) {
      return ELEMENT_NONE;
    }
    const VMElementShape shape = n[0].kind == STEP_NODE_INT      ? ELEMENT_STORE_INT
                                 : n[0].kind == STEP_NODE_DOUBLE ? ELEMENT_STORE_DOUBLE
                                 : n[0].kind == STEP_NODE_VAR    ? ELEMENT_STORE_VAR
                                                                 : ELEMENT_NONE;
    const int indexSite = shape == ELEMENT_STORE_VAR ? 1 : 0;
    if (shape == ELEMENT_NONE || (indexSite == 1 && n[0].site != 0) || n[2].site != indexSite ||
        n[2].site2 != indexSite + 1 || step.storeSite != indexSite + 2) {
      return ELEMENT_NONE;
    }
    return shape;
  }
  if (step.nodeCount != 5 || !step.storeIsFirstRead || n[0].kind != STEP_NODE_VAR || n[1].kind != STEP_NODE_INT ||
      n[2].kind != STEP_NODE_INDEX || n[2].d != 0.0 || n[2].d2 != 0.0 || n[3].kind != STEP_NODE_ELEM ||
      n[4].kind != STEP_NODE_OP || n[0].site != 0 ||
      n[2].site != 1 || n[2].site2 != 2 || n[3].site != 3 || n[4].leftInt || n[4].rightInt) {
    return ELEMENT_NONE;
  }
  switch (n[4].op) {
    case OP_ADD: return ELEMENT_ADD;
    case OP_SUB: return ELEMENT_SUB;
    case OP_MUL: return ELEMENT_MUL;
    default: return ELEMENT_NONE;
  }
}

// Marks the case steps of one whole variable whose pushed value nothing reads (VMStep::
// valueUnread): walking the steps from where the tests go on, each a store, a branch or a jump
// taking no items off the stack (so each leaves the stack as it found it and reads nothing under
// its own items), or a built-in call followed by a step that takes its result and what it pushed
// under its arguments, nothing more (a discard or a store of the result alone, or a store or
// branch taking those items: `f(a);`, `x = f(a);`, `s += f(a);`, `if (f(a) < k)`), up to the
// first discard step that is no call's, with every case's, the default's and every branch's
// target between the walk's start and that discard, and none at a step taking a call's result.
void MarkUnreadSwitchValues(VMDecoded* out) {
  constexpr int32_t kMaxWalk = 256;  // steps looked at per switch
  int32_t takers[kMaxWalk];          // the pcs of the steps taking a call's result
  int32_t targets[kMaxWalk + kVMStepMaxCases + 1];
  for (int32_t k = 0; k < out->steps.Count(); ++k) {
    VMStep& cases = out->steps[k];
    if (cases.kind != STEP_CASES || cases.nodeCount != 1 || cases.nodes[0].kind != STEP_NODE_VAR) continue;
    const int64_t start = cases.next;
    int32_t takerCount = 0, targetCount = 0;
    if (cases.caseDefault) targets[targetCount++] = cases.target;
    for (int32_t c = 0; c < cases.caseCount; ++c) targets[targetCount++] = out->cases[cases.caseFirst + c].target;
    auto stepAtPc = [out](int64_t pc) -> const VMStep* {
      if (pc < 0 || pc / 4 >= out->stepAt.Count()) return nullptr;
      const int32_t index = out->stepAt[static_cast<int32_t>(pc / 4)];
      return index != 0 ? &out->steps[index - 1] : nullptr;
    };
    int64_t pc = start;
    for (int32_t walked = 0; walked < kMaxWalk; ++walked) {
      const VMStep* found = stepAtPc(pc);
      if (found == nullptr) break;
      const VMStep& step = *found;
      if (step.kind == STEP_DISCARD) {
        bool inside = true;
        for (int32_t t = 0; t < targetCount; ++t) {
          inside = inside && targets[t] >= start && targets[t] <= pc;
          for (int32_t u = 0; u < takerCount; ++u) inside = inside && targets[t] != takers[u];
        }
        cases.valueUnread = inside;
        break;
      }
      if (step.kind == STEP_NATIVE && step.taken == 0 && step.nativeItems >= step.argc && step.next > pc) {
        // The call's result, and the step taking it (with what the call pushed under its
        // arguments) off the stack.
        const VMStep* taker = stepAtPc(step.next);
        if (taker == nullptr || taker->next <= step.next || takerCount == kMaxWalk) break;
        const int32_t under = step.nativeItems - step.argc;
        const bool takesResult =
            ((taker->kind == STEP_DISCARD || taker->kind == STEP_STORE_TOP) && under == 0) ||
            (taker->taken == 1 + under &&
             (taker->kind == STEP_BRANCH || (taker->kind == STEP_STORE && !taker->storeElement && !taker->storeField)));
        if (!takesResult) break;
        takers[takerCount++] = step.next;
        if (taker->kind == STEP_BRANCH) targets[targetCount++] = taker->target;
        pc = taker->next;
        continue;
      }
      if ((step.kind != STEP_STORE && step.kind != STEP_BRANCH && step.kind != STEP_JUMP) || step.taken != 0 ||
          step.next <= pc) {
        break;
      }
      if (step.kind != STEP_STORE) targets[targetCount++] = step.target;
      pc = step.next;
    }
  }
}

// Makes the jumps whose target holds a discard step STEP_JUMP_DISCARD: `break` in a switch, whose
// popz.v the jump's run then takes in.
void MarkJumpsToDiscards(VMDecoded* out) {
  for (int32_t k = 0; k < out->steps.Count(); ++k) {
    VMStep& jump = out->steps[k];
    if (jump.kind != STEP_JUMP || jump.target < 0 || jump.target / 4 >= out->stepAt.Count()) continue;
    const int32_t index = out->stepAt[jump.target / 4];
    if (index != 0 && out->steps[index - 1].kind == STEP_DISCARD) jump.kind = STEP_JUMP_DISCARD;
  }
}

// Marks the case bodies (and defaults) the lean case routines run with the tests (VMCase::body):
// a target holding one store step taking no items off the stack whose next word holds a discard
// step or a jump to one, or holding that discard or jump itself. The store leaves the stack as it
// finds it, so the popz.v drops the value the tests pushed, whichever switch's end it is. A store
// gets a copy going on past the popz.v; the case step's peak covers the store's over the value.
void MarkCaseBodies(VMDecoded* out) {
  auto stepAtPc = [out](int64_t pc) -> int32_t {
    if (pc < 0 || pc / 4 >= out->stepAt.Count()) return 0;
    return out->stepAt[static_cast<int32_t>(pc / 4)];
  };
  // The popz.v's pc where the step (1 + its index) is a discard or a jump to one, else -1.
  auto endOf = [out](int32_t index, bool* jumps) -> int32_t {
    if (index == 0) return -1;
    const VMStep& step = out->steps[index - 1];
    *jumps = step.kind == STEP_JUMP_DISCARD;
    return step.kind == STEP_DISCARD ? step.pc : *jumps ? step.target : -1;
  };
  const int32_t stepCount = out->steps.Count();
  for (int32_t k = 0; k < stepCount; ++k) {
    if (out->steps[k].kind != STEP_CASES) continue;
    const int32_t count = out->steps[k].caseCount;
    for (int32_t c = 0; c <= count; ++c) {
      const VMStep& cases = out->steps[k];
      if (c == count && !cases.caseDefault) break;
      const int64_t target = c < count ? out->cases[cases.caseFirst + c].target : cases.target;
      const int32_t first = stepAtPc(target);
      bool jumps = false;
      int32_t end = endOf(first, &jumps);
      int32_t bodyStep = 0;
      if (end < 0 && first != 0) {
        const VMStep& store = out->steps[first - 1];
        if (store.kind != STEP_STORE || store.taken != 0 || store.next <= target) continue;
        end = endOf(stepAtPc(store.next), &jumps);
        if (end < 0) continue;
        VMStep copy = store;
        copy.next = end + 4;
        copy.lastPc = end;
        out->steps.Push(copy);
        bodyStep = out->steps.Count();
        VMStep& step = out->steps[k];
        step.peak = std::max(step.peak, 16 + copy.peak);
      }
      if (end < 0) continue;
      VMCase& test = out->cases[out->steps[k].caseFirst + c];
      test.body = jumps ? kVMCaseBodyJumpEnd : kVMCaseBodyEnd;
      test.bodyStep = bodyStep;
      test.end = end;
    }
  }
}

// Gives each switch of kVMCaseTableMinCases cases or more that all test equality with integer
// constants, each jumping when it holds, and span at most kVMCaseTableSpan values its table
// (kVMCaseTableSpan): the first case of a value wins, as the walk finds it.
void BuildCaseTables(VMDecoded* out) {
  for (int32_t k = 0; k < out->steps.Count(); ++k) {
    const VMStep& step = out->steps[k];
    if (step.kind != STEP_CASES || step.caseTexts || step.caseCount < kVMCaseTableMinCases) continue;
    VMCase* cases = &out->cases[step.caseFirst];
    double low = 0.0, high = 0.0;
    bool fits = true;
    for (int32_t c = 0; c < step.caseCount && fits; ++c) {
      const double value = cases[c].k;
      fits = cases[c].compare == OP_SEQ && cases[c].jumpIfTrue && value >= -2147483648.0 && value <= 2147483647.0 &&
             value == static_cast<double>(static_cast<int32_t>(value));
      low = c == 0 ? value : std::min(low, value);
      high = c == 0 ? value : std::max(high, value);
    }
    if (!fits || high - low >= kVMCaseTableSpan) continue;
    const int32_t least = static_cast<int32_t>(low), span = static_cast<int32_t>(high - low) + 1;
    const int32_t at = out->caseTables.Count();
    out->caseTables.SetCount(static_cast<int64_t>(at) + 2 + span);
    int32_t* table = &out->caseTables[at];
    table[0] = least;
    table[1] = span;
    std::fill(table + 2, table + 2 + span, -1);
    for (int32_t c = step.caseCount - 1; c >= 0; --c) table[2 + static_cast<int32_t>(cases[c].k) - least] = c;
    cases[0].table = at + 1;
  }
}

namespace {

// Whether a step is a counting loop's end (a constant or a variable limit).
bool IsLoopEnd(const VMStep& step) { return step.kind == STEP_LOOP || step.kind == STEP_LOOP_VAR; }

// Gives store, branch, jump and scan loop steps the steps after them that their routine may go on
// into (VMStep::followNext, followTarget; a scan loop, which ends at its target alone, only the
// latter, its loopBy taking the former's place): a store, branch, jump or scan loop step standing at
// the step's next word (or its branch's target) further on in the code, neither taking items off
// the stack, or a text switch's tests there (which leave the stack as they found it where they run
// as such: see VM_Steps.cpp TextCasesOn), or a counting loop's end there taking none (which goes
// on into no step). As each one goes on into the next with a call, no step starts more than
// kVMFollowDepth of them in a row: the steps are walked from the end of the code, each one's depth
// the most of those it goes on into plus one. A step's stack peak takes those of the steps it goes
// on into, as the step loop checks the first one's only.
void LinkFollowers(VMDecoded* out, int32_t wordCount) {
  GrowArray<uint8_t> depth;
  depth.SetCount(out->steps.Count() + 1);
  std::memset(&depth[0], 0, static_cast<size_t>(out->steps.Count()) + 1);
  auto follows = [](const VMStep& step) {
    return (step.kind == STEP_STORE || step.kind == STEP_BRANCH || step.kind == STEP_JUMP ||
            step.kind == STEP_SCAN_LOOP) &&
           step.taken == 0;
  };
  auto textCases = [](const VMStep& step) { return step.kind == STEP_CASES && step.caseTexts && step.nodeCount == 1; };
  for (int32_t word = wordCount - 1; word >= 0; --word) {
    const int32_t index = out->stepAt[word];
    if (index == 0) continue;
    VMStep& step = out->steps[index - 1];
    if (step.pc != word * 4) continue;
    if (step.kind == STEP_CASES) {
      // A case body's store copy (VMCase::bodyStep) goes on past the switch's popz.v into the
      // step standing at its next word: one that follows, or a loop's end (which takes no items
      // either). The case step runs the copy over its value, so its peak takes the copy's; its
      // depth takes the copies' followers'.
      depth[index] = 1;
      for (int32_t c = 0; c <= step.caseCount; ++c) {
        const int32_t copyIndex = out->cases[step.caseFirst + c].bodyStep;
        if (copyIndex == 0) continue;
        VMStep& copy = out->steps[copyIndex - 1];
        const int32_t at = copy.next;
        if (at <= copy.pc || at / 4 >= wordCount || at % 4 != 0) continue;
        const int32_t then = out->stepAt[at / 4];
        if (then == 0 || out->steps[then - 1].pc != at || depth[then] + 1 > kVMFollowDepth) continue;
        const VMStep& found = out->steps[then - 1];
        if (!follows(found) && !(IsLoopEnd(found) && found.taken == 0)) continue;
        copy.followNext = &out->steps[then - 1];
        copy.peak = std::max(copy.peak, found.peak);
        step.peak = std::max(step.peak, 16 + copy.peak);
        depth[index] = std::max<uint8_t>(depth[index], static_cast<uint8_t>(depth[then] + 1));
      }
      continue;
    }
    if (!follows(step)) continue;
    VMStep* found[2] = {nullptr, nullptr};
    const bool scan = step.kind == STEP_SCAN_LOOP;
    const int32_t at[2] = {step.kind == STEP_JUMP || scan ? -1 : step.next, step.kind != STEP_STORE ? step.target : -1};
    for (int k = 0; k < 2; ++k) {
      if (at[k] <= step.pc || at[k] / 4 >= wordCount || at[k] % 4 != 0) continue;
      const int32_t then = out->stepAt[at[k] / 4];
      if (then == 0 || out->steps[then - 1].pc != at[k]) continue;
      const VMStep& there = out->steps[then - 1];
      if (!follows(there) && !textCases(there) && !(IsLoopEnd(there) && there.taken == 0)) continue;
      if (depth[then] + 1 > kVMFollowDepth) continue;
      found[k] = &out->steps[then - 1];
      depth[index] = std::max<uint8_t>(depth[index], static_cast<uint8_t>(depth[then] + 1));
      step.peak = std::max(step.peak, found[k]->peak);
    }
    if (!scan) step.followNext = found[0];
    step.followTarget = found[1];
  }
  depth.Free();
}

// Gives each STEP_SELECT_RETURN whose target holds another (FuseSelectReturns noted its number in
// targetStep) that step in followTarget, once every step is pushed (the steps do not move after);
// the others get null there.
void LinkSelectReturns(VMDecoded* out) {
  for (int32_t k = 0; k < out->steps.Count(); ++k) {
    VMStep& step = out->steps[k];
    if (step.kind != STEP_SELECT_RETURN) continue;
    step.followTarget = step.targetStep != 0 ? &out->steps[step.targetStep - 1] : nullptr;
    step.targetStep = 0;
  }
}

// The translation's step table (VMDecoded::stepAt) and its loop steps' bodies (VMStep::body), which
// the passes above fill with step numbers (1 + the index), one table entry a word, name the steps
// by place (VM_StepPlace) from here on, the table holding one entry a byte of the code's `size`
// (the words' entries at multiples of 4). A translation of more steps than places name keeps
// none: its words run one by one.
void PlaceSteps(VMDecoded* out, int32_t size) {
  const bool kept = out->steps.Count() <= kVMMaxSteps;
  if (!kept) {
    out->steps.Free();
    out->cases.Free();
    out->caseTables.Free();
  }
  GrowArray<int32_t> byByte;
  byByte.SetCount(static_cast<int64_t>(size) + 1);  // cleared
  if (kept) {
    for (int32_t k = 0; k < out->stepAt.Count() && int64_t{k} * 4 <= size; ++k) {
      byByte[k * 4] = VM_StepPlace(out->stepAt[k]);
    }
    for (int32_t k = 0; k < out->steps.Count(); ++k) out->steps[k].body = VM_StepPlace(out->steps[k].body);
  }
  out->stepAt = std::move(byByte);
}

}  // namespace

void VMTranslate(const uint32_t* words, int32_t size, VMDecoded* out) {
  out->words = words;
  out->size = size;
  const Words w{reinterpret_cast<const uint8_t*>(words), size > 0 ? size : 0};
  const int32_t wordCount = static_cast<int32_t>(w.size / 4);
  if (wordCount <= 0) return;
  // Pass 1: the words that branches reach start steps, never sit inside one. The branches are
  // the instructions met walking the code from its start (an operand word that happens to look
  // like a branch is none). A step runs its words in order whatever else jumps where, so this
  // only keeps steps from covering where a jump lands; code that jumps into an operand runs
  // word by word from there.
  GrowArray<uint8_t> leader;
  leader.SetCount(wordCount + 1);
  std::memset(&leader[0], 0, static_cast<size_t>(wordCount) + 1);
  for (int64_t pc = 0; pc + 4 <= w.size;) {
    const uint32_t word = w.Word(pc);
    if (IsBranchForm(WordOpcode(word))) {
      const int64_t target = pc + 4 * static_cast<int64_t>(WordBranchOffset(word));
      if (target >= 0 && target <= w.size && (target & 3) == 0) leader[static_cast<int32_t>(target / 4)] = 1;
    }
    const int64_t size = InstructionSize(w, pc);
    if (size == 0) break;
    pc += size;
  }
  // Pass 2: a step wherever the words form one, walking instruction by instruction.
  out->stepAt.SetCount(wordCount + 1);
  std::memset(&out->stepAt[0], 0, static_cast<size_t>(wordCount + 1) * sizeof(int32_t));
  VMStep step;
  VMNode nodes[kVMTranslateMaxNodes];
  bool afterCall = false;  // the instruction before pc is a call (whose result a step may take)
  GrowArray<int32_t> rawTexts;  // the push.s words (of raw texts)
  for (int64_t pc = 0; pc + 4 <= w.size;) {
    if (BuildStep(w, leader, pc, &step, nodes, &out->cases) && TextsAreNativeItems(step, nodes) &&
        (step.taken == 0 || (afterCall && TakesStackItems(step))) && (step.kind != STEP_RETURN_TOP || afterCall)) {
      int32_t count = step.nodeCount;
      // (argNodes name nodes by place)
      if (step.kind != STEP_NATIVE && !(step.kind == STEP_CALL && step.callVars)) {
        count = FuseIndexes(nodes, count, step.storeElement);
        // The first node may have become an index.
        if (count == 0 || nodes[0].kind != STEP_NODE_VAR) step.storeIsFirstRead = false;
      }
      if (count <= kVMStepMaxNodes) {
        step.nodeCount = static_cast<uint8_t>(count);
        std::copy(nodes, nodes + count, step.nodes);
        out->steps.Push(step);
        out->stepAt[static_cast<int32_t>(pc / 4)] = out->steps.Count();
      } else if (step.kind == STEP_CASES) {
        out->cases.SetCount(step.caseFirst);  // the tests of a step not kept
      }
    }
    const int64_t size = InstructionSize(w, pc);
    if (size == 0) break;
    afterCall = WordOpcode(w.Word(pc)) == OP_CALL;
    if (WordOpcode(w.Word(pc)) == OP_PUSH && WordT1(w.Word(pc)) == VT_STRING && size == 8) {
      rawTexts.Push(static_cast<int32_t>(pc));
    }
    pc += size;
  }
  CoverJoinTexts(w, leader, rawTexts, out);
  rawTexts.Free();
  leader.Free();
  FuseLoops(out);
  FuseElementLoops(out);
  FuseSelectReturns(out);
  FuseTestReturns(out);
  FuseScanLoops(out);
  if (out->cases.Count() > 0) {
    // Code with switches: their values, and the breaks to their ends.
    MarkUnreadSwitchValues(out);
    MarkJumpsToDiscards(out);
    MarkCaseBodies(out);
    BuildCaseTables(out);
  }
  if (size % 4 == 0) {
    // Running off the end returns as an exit there would.
    VMStep end;
    end.kind = STEP_EXIT;
    end.pc = size;
    end.lastPc = size;
    end.next = size;
    out->steps.Push(end);
    out->stepAt[wordCount] = out->steps.Count();
  }
  // A built-in call step goes on to the step after it, when there is one.
  for (int32_t k = 0; k < out->steps.Count(); ++k) {
    VMStep& step = out->steps[k];
    const int64_t next = step.next;
    if (step.kind == STEP_NATIVE && next + 4 <= w.size) step.nativeGoesOn = out->stepAt[static_cast<int32_t>(next / 4)] != 0;
  }
  LinkFollowers(out, wordCount);
  LinkSelectReturns(out);
  PlaceSteps(out, static_cast<int32_t>(w.size));
  const int32_t first = out->steps.Count() > 0 ? out->stepAt[0] : 0;
  if (first != 0) {
    const VMStep& step = VM_StepAt(&out->steps[0], first);
    out->startsWithReturn = step.pc == 0 && ((step.kind == STEP_RETURN && step.returnOp == 0) ||
                                             step.kind == STEP_SELECT_RETURN);
  }
}

VMDecoded* VMDecodedFor(VMBuffer* code) {
  VMDecoded* decoded = code->m_decoded;
  if (decoded != nullptr && decoded->words == code->m_data && decoded->size == code->m_size) return decoded;
  VMFreeDecoded(decoded);
  decoded = new VMDecoded();
  VMTranslate(code->m_data, code->m_size, decoded);
  code->m_decoded = decoded;
  VM_NoteScriptChange();  // call steps keep the steps they found
  return decoded;
}

namespace {

// Groups the sites that `joins` takes, among those that found a node by then, by `key` (sites of
// one key one group, in increasing key order) into `listed` and `groups`, and gives each site its
// group in the field `group` (0 past what it holds).
// Each group is listed with an even number of entries, an odd one with its last site twice, so
// that the hand-over writes its sites two at a time (writing a site twice writes the same).
template <typename Joins, typename Key>
void GroupSites(VMDecoded* decoded, Joins joins, Key key, uint16_t VMVarSite::*group, GrowArray<VMVarSite*>* listed,
                GrowArray<VMLocalGroup>* groups) {
  GrowArray<VMVarSite*> sites;
  for (int32_t s = 0; s < decoded->steps.Count(); ++s) {
    VMStep& step = decoded->steps[s];
    for (int32_t k = 0; k < step.siteCount && k <= kVMStepMaxNodes; ++k) {
      VMVarSite& site = step.sites[k];
      if (!site.builtin && site.id >= kBuiltinVariableIdLimit && site.node != nullptr && joins(site)) sites.Push(&site);
    }
  }
  std::stable_sort(sites.Data(), sites.Data() + sites.Count(),
                   [&key](const VMVarSite* a, const VMVarSite* b) { return key(*a) < key(*b); });
  // (room for all at once, each group at most one entry more than its sites: the groups' pointers
  // into it stay where they are)
  GrowArray<VMVarSite*> entries;
  entries.Reserve(2 * static_cast<int64_t>(sites.Count()));
  for (int32_t begin = 0; begin < sites.Count();) {
    int32_t end = begin + 1;
    while (end < sites.Count() && key(*sites[end]) == key(*sites[begin])) ++end;
    const int32_t first = entries.Count();
    for (int32_t k = begin; k < end; ++k) entries.Push(sites[k]);
    if ((end - begin) & 1) entries.Push(sites[end - 1]);
    groups->Push(VMLocalGroup{entries.Data() + first, entries.Data() + entries.Count()});
    const int32_t number = groups->Count();
    if (number <= UINT16_MAX) {
      for (int32_t k = begin; k < end; ++k) sites[k]->*group = static_cast<uint16_t>(number);
    }
    begin = end;
  }
  *listed = std::move(entries);
}

}  // namespace

void VMGroupLocalSites(VMDecoded* decoded) {
  if (decoded->localGroups.Count() != 0 || decoded->listGroups.Count() != 0) return;
  GroupSites(
      decoded, [](const VMVarSite& site) { return site.listKind == SITE_LOCALS; },
      [](const VMVarSite& site) { return site.id; }, &VMVarSite::localGroup, &decoded->localSites,
      &decoded->localGroups);
  // Another list's site keeps the node of the list it was found in as long as a locals' site does
  // (the same four fields), so the list sites take the nodes the same way.
  GroupSites(
      decoded,
      [](const VMVarSite& site) {
        return site.listKind == SITE_GLOBALS || site.listKind == SITE_SELF || site.listKind == SITE_OTHER ||
               site.listKind == SITE_DECLARED;
      },
      [](const VMVarSite& site) { return (static_cast<int64_t>(site.listKind) << 32) | static_cast<uint32_t>(site.id); },
      &VMVarSite::listGroup, &decoded->listSites, &decoded->listGroups);
  if (g_VM.localSharing.decoded == decoded) g_VM.localSharing.groups = decoded->localGroups.Data();
}

namespace {

// The translation holding the running step `step`: the one a store ran in last, or the running
// context's code's, which the steps run are unless code runs in another context than the
// innermost; null when neither holds it. A step belongs to one translation, whose sites are the
// ones the running code's steps reach.
VMDecoded* FindDecodedHolding(const VMStep& step) {
  const VMLocalSharing& sharing = g_VM.localSharing;
  if (&step >= sharing.begin && &step < sharing.end) return sharing.decoded;
  const VMExecContext* context = g_VM.current;
  if (context == nullptr || context->code == nullptr) return nullptr;
  VMDecoded* decoded = context->code->m_decoded;
  if (decoded == nullptr) return nullptr;
  const VMStep* steps = decoded->steps.Data();
  if (&step < steps || &step >= steps + decoded->steps.Count()) return nullptr;
  g_VM.localSharing = {steps, steps + decoded->steps.Count(), decoded, decoded->localGroups.Data()};
  return decoded;
}

}  // namespace

// The stored site keeps the node first. Before its translation grouped the local sites (group 0),
// a new local is counted, and the sites are grouped at the count that calls for it.
bool VMShareNewLocalFinding(VMVarSite& stored, const VMStep& step, __m128i listEpoch, __m128i nodeStamp) {
  VMKeepFound(&stored, listEpoch, nodeStamp);
  VMDecoded* decoded = FindDecodedHolding(step);
  if (decoded == nullptr) return true;
  const uint16_t group = stored.localGroup;
  if (group != 0) return VMKeepFoundInGroup(decoded->localGroups.Data(), group, listEpoch, nodeStamp);
  if (decoded->localsAdded < kVMLocalsBeforeSharing && ++decoded->localsAdded == kVMLocalsBeforeSharing)
    VMGroupLocalSites(decoded);
  return true;
}

bool VMShareNewLocal(const VMStep& step, VMVarSite& stored, const CVariableList* list, VariableNode* node,
                     uint64_t stamp) {
  return VMShareNewLocalInline(step, stored, list, node, stamp);
}

void VMFreeDecoded(VMDecoded* decoded) {
  if (decoded == nullptr) return;
  if (g_VM.localSharing.decoded == decoded) g_VM.localSharing = VMLocalSharing{};
  decoded->steps.Free();
  decoded->stepAt.Free();
  decoded->cases.Free();
  decoded->caseTables.Free();
  decoded->localSites.Free();
  decoded->localGroups.Free();
  decoded->listSites.Free();
  decoded->listGroups.Free();
  delete decoded;
}
