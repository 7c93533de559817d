// The planned runs of the machine's decoded steps: the lean unit's plan (a built-in call step and
// the steps that take its result, run as one) and the planned call of the smaller or the larger
// of two reals alone. RunSteps (VM_Steps.cpp) reaches them through LeanNativeStep. A script
// call's plan is in VM_StepsCalls.cpp; what both plans read with is in VM_PlanReads.h.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <utility>
#include "code/Code_Function.h"
#include "code/Code_State.h"
#include "code/GameData_Strings.h"
#include "code/Script_Main.h"
#include "code/VM_Arith.h"
#include "code/VM_Decoded.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_Frame.h"
#include "code/VM_LocalSharing.h"
#include "code/VM_Machine.h"
#include "code/VM_Ops.h"
#include "code/VM_PlanReads.h"
#include "code/VM_Stack.h"
#include "code/VM_StepReads.h"
#include "code/VM_StepRoutines.h"
#include "code/VM_VariableRules.h"
#include "code/VM_Variables.h"
#include "code/VM_With.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "option/Option_Main.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "variable/Instance_Class.h"
#include "variable/Instance_Select.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_Names.h"

namespace vmrun {

namespace {

// ---- The lean unit's plan ----
//
// A built-in call step of the lean form whose items (at most kLeanPlanItems) are each a whole
// variable, a real constant or one add, sub, mul or div of two such leaves has their shape worked
// out once, when its successor is looked at (BuildLeanPlan), and runs LeanPlanRun: chain[k] (a
// built-in call step has no register form of its own) says how item k is read, and
// chain[kLeanPlanThen] how the successor takes the result and the items under the arguments.
constexpr int32_t kLeanPlanItems = 3;
constexpr int kLeanPlanThen = kVMChainMaxOps - 1;
// The slot saying how the built-in is called once the step is ready (MarkPlanReady): its direct
// form in `magic` (0: none).
constexpr int kLeanPlanCall = kLeanPlanThen - 1;
// The two slots noting the steps the unit may go on to (GoOnAfterPlan): their codes say what
// stands there, nothing noted (kGoOnNone), a built-in call step (kGoOnNative) or a step the step
// loop runs as its routine runs it (kGoOnRoutine: RunsAsRoutine), after which the step at the pc
// it leaves may be a built-in call step; `magic` holds the step's address, `divisor` its pc.
// kGoOnStepBack: a kGoOnRoutine step that is a store `x = x + k` or `x = x - k` going on into a
// jump (IsStepBack: a loop's count), which GoOnAfterPlan makes itself where it can (StepBackRun);
// `leftSite` holds the store's site of x, `rightConst` the constant added (-k for the
// subtraction). kGoOnLoopBelow: a kGoOnRoutine step that is a loop step testing x < constant
// (LoopBelowStep), which GoOnAfterPlan makes itself where it can (LoopBelowMarked).
constexpr int kLeanPlanGoOn = kLeanPlanItems;
constexpr uint8_t kGoOnNone = 0, kGoOnNative = 1, kGoOnRoutine = 2, kGoOnStepBack = 3, kGoOnLoopBelow = 4;
static_assert(kLeanPlanGoOn + 1 < kLeanPlanCall);
// An operator on a variable and a constant right of it (i * 3, n - 1) has a code of its own for
// each operator, so that the read chooses its arithmetic once: kLeanPlanVarConst + the operator's
// place in kLeanPlanVarConstOps (`dst` and the other fields as for kLeanPlanOp).
constexpr uint8_t kLeanPlanVarConst = 8;
constexpr uint8_t kLeanPlanVarConstOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
// How the successor runs (the code of chain[kLeanPlanThen], whose `magic` holds the successor's
// address where there is one): `x = a op b` on two items (opcode in `dst`: add, sub, mul or div;
// the successor's site of x in `storeSite`), `a <comparison> b` and its branch (opcode in `dst`),
// either with its operands in `left` and `right` as places among the items, the result's place
// the one after the last item's; any other step taking items through its routine
// (RunTakenOnReals); the result stored into a whole variable; the result dropped.
constexpr uint8_t kLeanThenRoutine = 0, kLeanThenStoreOp = 1, kLeanThenBranch = 2, kLeanThenStoreTop = 3,
                  kLeanThenDiscard = 4;
// A planned routine's successor code left to the plan (no routine of its own for it).
constexpr uint8_t kLeanThenAny = 0xff;
// In chain[kLeanPlanThen].divisor: the slot says how the successor runs (a plan made with one).
// It stays valid for the texts form the step may turn to: the plan depends on the nodes and the
// successor, not on what the variables hold.
constexpr uint32_t kLeanPlanThenReady = 1;
// Also there, for an operator's store (kLeanThenStoreOp): the variable stored into is the whole
// variable read as the item at the operator's left place (`s += f(a)`), so that the store may take
// the node that read found.
constexpr uint32_t kLeanPlanStoreIntoLeft = 2;

// The fuse state of a planned step with `items` items (1 to kLeanPlanItems), `argc` of them
// arguments: it chooses the step's LeanPlanRun. `alone`: the call runs without its successor (a
// step no unit takes, such as the return of the result), its result pushed (fuseWith stays 0).
// `variables` (with a successor only): every item is a whole variable, read without looking at
// its form. `then` (with a successor only): a successor code with a routine of its own
// (kLeanPlanThenCodes), else kLeanThenAny.
// The blocks: with its successor, alone, on variables; then one for each code of
// kLeanPlanThenCodes on variables, and one for each on any items.
constexpr int32_t kLeanPlanRow = kLeanPlanItems + 1;
constexpr uint8_t kLeanPlanAlone = kLeanPlanRow * kLeanPlanRow;
constexpr uint8_t kLeanPlanThenCodes[] = {kLeanThenBranch, kLeanThenStoreOp, kLeanThenDiscard};
constexpr int32_t kLeanPlanBlocks = 3 + 2 * static_cast<int32_t>(std::size(kLeanPlanThenCodes));
constexpr uint8_t LeanPlanState(int32_t items, int32_t argc, bool alone = false, bool variables = false,
                                uint8_t then = kLeanThenAny) {
  int32_t block = alone ? 1 : variables ? 2 : 0;
  for (size_t j = 0; j < std::size(kLeanPlanThenCodes); ++j) {
    if (!alone && kLeanPlanThenCodes[j] == then)
      block = 3 + static_cast<int32_t>(j) + (variables ? 0 : static_cast<int32_t>(std::size(kLeanPlanThenCodes)));
  }
  return static_cast<uint8_t>(kVMFusePlanned + block * kLeanPlanAlone + items * kLeanPlanRow + argc);
}

// The texts form's fuse state: past the planned ones, one for each of the commonest counts of
// items and arguments (kLeanTextsShapes), so that its routine reads them without a loop
// (LeanTextsRun); kVMFuseLeanTexts for any other. Past those, the same counts once more for a
// step whose built-in has a direct form (`direct`) and whose items are each a leaf of their own
// (DirectTextsRun).
constexpr std::pair<int32_t, int32_t> kLeanTextsShapes[] = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};
constexpr uint8_t kLeanTextsFirst = kVMFusePlanned + kLeanPlanBlocks * kLeanPlanAlone;
constexpr uint8_t kDirectTextsFirst = kLeanTextsFirst + std::size(kLeanTextsShapes);
constexpr uint8_t LeanTextsState(int32_t items, int32_t argc, bool direct = false) {
  for (size_t k = 0; k < std::size(kLeanTextsShapes); ++k) {
    if (kLeanTextsShapes[k].first == items && kLeanTextsShapes[k].second == argc)
      return static_cast<uint8_t>((direct ? kDirectTextsFirst : kLeanTextsFirst) + k);
  }
  return kVMFuseLeanTexts;
}

// The fuse states of a planned step alone (LeanPlanState's `alone`) of two items, both arguments,
// whose built-in's reals form answers the smaller or the larger of them (BuiltinRealsOp): one for
// each, past the texts forms' (ExtremeAloneRun).
constexpr uint8_t kLeanPlanSmallerAlone = kDirectTextsFirst + std::size(kLeanTextsShapes);
constexpr uint8_t kLeanPlanLargerAlone = kLeanPlanSmallerAlone + 1;

// The fuse state of a planned step alone (BuildLeanPlan's plan without a successor written).
[[gnu::cold]] uint8_t LeanPlanAloneState(const VMStep& step) {
  if (step.nativeItems == 2 && step.argc == 2 && step.callNumber >= 0 && step.callNumber < g_VM.functionCount) {
    const uint8_t op = g_VM.functions[step.callNumber].realsOp;
    if (op == BUILTIN_REALS_SMALLER) return kLeanPlanSmallerAlone;
    if (op == BUILTIN_REALS_LARGER) return kLeanPlanLargerAlone;
  }
  return LeanPlanState(step.nativeItems, step.argc, true);
}

// Whether two sites of steps that run one after the other in a run name the same variable of the
// same list, so that both find the same node: a user variable of the locals, the globals, self,
// other or the declared globals (never an argument or an instance's field), by the same id.
[[gnu::cold]] bool SameListVariable(const VMVarSite& a, const VMVarSite& b) {
  return a.listKind <= SITE_DECLARED && !a.builtin && SameVariable(a, b);
}

// Whether a store step the step loop runs as its routine is `x = x + k` or `x = x - k` on a whole
// variable read first (k an int or real constant: StoreBinary), going on into a jump that goes on
// into nothing further (VMStep::followNext), as a for loop's count and its jump back to its test
// stand (the jump may go anywhere). None of the fields looked at changes once the steps are
// prepared (a step with an inline shape never rests). *added: the constant added, -k for a sub.
[[gnu::cold]] bool IsStepBack(const VMStep& store, double* added) {
  const VMStep* jump = store.followNext;
  if (store.kind != STEP_STORE || store.shape == 0 || !store.storeIsFirstRead || store.taken != 0 ||
      jump == nullptr || jump->shape != kShapeJump || jump->followTarget != nullptr)
    return false;
  const StepRoutine jumpRoutine = reinterpret_cast<StepRoutine>(jump->handler);
  if (jumpRoutine != &Jump && jumpRoutine != &JumpOn) return false;
  const StepRoutine routine = reinterpret_cast<StepRoutine>(store.handler);
  const VMNode& k = store.nodes[1];
  if (routine == &StoreBinary<LEAF_VAR, LEAF_INT, OP_ADD>) {
    *added = static_cast<double>(k.i);
  } else if (routine == &StoreBinary<LEAF_VAR, LEAF_INT, OP_SUB>) {
    *added = -static_cast<double>(k.i);
  } else if (routine == &StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_ADD>) {
    *added = k.d;
  } else if (routine == &StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_SUB>) {
    *added = -k.d;
  } else {
    return false;
  }
  return true;
}

// Works out a lean built-in call step's plan (above) with its successor `then` (null: the call
// alone): true, and the plan written, when every item and the successor have a planned form.
[[gnu::cold]] bool BuildLeanPlan(VMStep& step, VMStep* successor) {
  const int32_t items = step.nativeItems;
  if (items < 1 || items > kLeanPlanItems || step.argc > items) return false;
  VMChainOp plan[kLeanPlanItems];
  int32_t k = 0;  // the node
  for (int32_t item = 0; item < items; ++item) {
    VMChainOp& p = plan[item];
    p = VMChainOp{};
    bool isConst = false;
    if (k + 2 < step.nodeCount && step.nodes[k + 2].kind == STEP_NODE_OP) {
      const VMNode& op = step.nodes[k + 2];
      const bool arith = op.op == OP_ADD || op.op == OP_SUB || op.op == OP_MUL || op.op == OP_DIV;
      if (!arith || op.isInt || !op.isValue || (op.leftInt && op.rightInt)) return false;
      bool rightConst = false;
      if (!PlanLeaf(step.nodes[k], true, &p.left, &p.leftConst, &isConst) ||
          !PlanLeaf(step.nodes[k + 1], true, &p.right, &p.rightConst, &rightConst))
        return false;
      // The leaves' raw ints as the operator reads them: only constants are raw ints here.
      const bool leftInt = step.nodes[k].kind == STEP_NODE_INT, rightInt = step.nodes[k + 1].kind == STEP_NODE_INT;
      if (op.leftInt != leftInt || op.rightInt != rightInt) return false;
      p.code = kLeanPlanOp;
      p.dst = op.op;
      p.divisor = (isConst ? kLeanPlanConstLeft : 0u) | (rightConst ? kLeanPlanConstRight : 0u);
      if (p.divisor == kLeanPlanConstRight) {
        for (size_t j = 0; j < std::size(kLeanPlanVarConstOps); ++j) {
          if (kLeanPlanVarConstOps[j] == op.op) p.code = static_cast<uint8_t>(kLeanPlanVarConst + j);
        }
      }
      k += 3;
    } else if (k < step.nodeCount && PlanLeaf(step.nodes[k], false, &p.left, &p.leftConst, &isConst)) {
      p.code = isConst ? kLeanPlanConst : kLeanPlanVar;
      k += 1;
    } else {
      return false;
    }
    if (step.argNodes[item] != k - 1) return false;
    p.magic = PlanSiteOffsets(p.left, p.right);
  }
  if (k != step.nodeCount) return false;
  VMChainOp after{};
  after.code = kLeanThenRoutine;
  if (successor == nullptr) {
    for (int32_t item = 0; item < items; ++item) step.chain[item] = plan[item];
    step.chain[kLeanPlanThen] = after;
    return true;
  }
  VMStep& then = *successor;
  after.divisor = kLeanPlanThenReady;
  after.magic = reinterpret_cast<uintptr_t>(successor);  // (steps never move once translated)
  if (then.shape == kShapeStoreTop) {
    after.code = kLeanThenStoreTop;
  } else if (then.shape == kShapeDiscard) {
    after.code = kLeanThenDiscard;
  } else if (then.taken == 2) {
    // The item `depth` under the result is item below - depth (LookForFusedSuccessor checked the
    // depths: none is deeper than the items under the arguments).
    const int32_t below = items - step.argc;
    auto place = [&](int32_t depth) { return static_cast<uint8_t>(depth == 0 ? items : below - depth); };
    after.left = place(then.nodes[0].i);
    after.right = place(then.nodes[1].i);
    const VMNode& op = then.nodes[2];
    if (then.nodeCount == 3 && then.kind == STEP_STORE && op.kind == STEP_NODE_OP && !op.leftInt && !op.rightInt &&
        (op.op == OP_ADD || op.op == OP_SUB || op.op == OP_MUL || op.op == OP_DIV)) {
      after.code = kLeanThenStoreOp;
      after.dst = op.op;
      after.storeSite = &then.sites[then.storeSite];
      if (after.left < below && plan[after.left].code == kLeanPlanVar &&
          SameListVariable(step.sites[plan[after.left].left], then.sites[then.storeSite]))
        after.divisor |= kLeanPlanStoreIntoLeft;
    } else if (then.nodeCount == 2 && then.kind == STEP_BRANCH && then.compare != 0) {
      after.code = kLeanThenBranch;
      after.dst = then.compare;
    }
  }
  for (int32_t item = 0; item < items; ++item) step.chain[item] = plan[item];
  step.chain[kLeanPlanThen] = after;
  // The successor's words run over the result and the items under the arguments: the step's own
  // peak covers them too, so that the step loop's test of it is the unit's (LeanPlanRun tests no
  // room of its own). A higher peak only lets the words run where the stack is near its end.
  step.peak = std::max(step.peak, then.peak + 16 * (items - step.argc + 1));
  return true;
}

// Whether a built-in call step and the built-in call step at its successor `then` may run as one
// unit (PairNativeRun): the call takes nothing off the stack, and `then` takes its result alone
// off the stack (any items pushed under the call's arguments stay under it).
[[gnu::cold]] bool IsNativePair(const VMStep& step, const VMStep& then) {
  return then.kind == STEP_NATIVE && then.taken == 1 && then.nodeCount > 0 && then.nodes[0].kind == STEP_NODE_STACK &&
         then.nodes[0].i == 0 && step.taken == 0;
}

// A built-in call step's nativeLeafFrom: walking back from its last node, the nodes that are each
// the item of their own place (argNodes) and a leaf.
[[gnu::cold]] uint8_t LeafItemsFrom(const VMStep& step) {
  int32_t node = step.nodeCount, item = step.nativeItems;
  while (node > 0 && item > 0 && step.argNodes[item - 1] == node - 1) {
    const uint8_t kind = step.nodes[node - 1].kind;
    if (kind != STEP_NODE_VAR && kind != STEP_NODE_DOUBLE && kind != STEP_NODE_TEXT) break;
    --node;
    --item;
  }
  return static_cast<uint8_t>(node);
}

// Looks once at the step at a built-in call step's successor for FusedSuccessor: the step that may
// run as one unit with the call, a popz of the result (kShapeDiscard), a step taking the result
// and items pushed under the call's arguments only (kShapeTaken: `s += f(a)`, `if (i < f(a))`) or
// the store of the result into a whole variable (kShapeStoreTop: `c = f(a)`). No such shape ever
// changes once chosen. A built-in call taking the result alone makes a pair (kVMFusePair).
[[gnu::cold, gnu::noinline]] void LookForFusedSuccessor(VMDecoded* decoded, VMStep& step) {
  step.fuseState = kVMFuseSeen;
  step.fuseWith = 0;
  if (!step.nativeGoesOn) return;
  const int32_t index = VM_StepNumber(decoded->stepAt[step.next]);
  if (index == 0) return;
  VMStep& then = decoded->steps[index - 1];
  if (then.handler == nullptr) PrepareStep(then);
  if (index > UINT16_MAX) return;
  const int32_t below = step.nativeItems - step.argc;
  if (then.kind == STEP_JOIN_TOP) {
    // The join takes the result and the raw text pushed before the call's items.
    // (fuseWith stays 0: no other routine runs the join with the call.)
    if (below == 0 && step.taken == 0 && step.nativeConsts < 2) step.fuseState = kVMFuseJoin;
    return;
  }
  if (IsNativePair(step, then)) {
    step.nativeLeafFrom = LeafItemsFrom(step);
    then.nativeLeafFrom = LeafItemsFrom(then);
    step.fuseWith = static_cast<uint16_t>(index);
    step.fuseState = kVMFusePair;
    return;
  }
  if (then.shape == kShapeDiscard || then.shape == kShapeStoreTop ||
      (then.shape == kShapeTaken && then.kind != STEP_JOIN_TOP && then.taken <= below + 1)) {
    step.fuseWith = static_cast<uint16_t>(index);
  } else {
    // No unit with this successor (`return f(a + b)`, a call whose result another takes with
    // more): the call alone is planned where its items are, the result pushed for the successor.
    if (step.taken == 0 && step.nativeConsts <= 1 && BuildLeanPlan(step, nullptr))
      step.fuseState = LeanPlanAloneState(step);
    return;
  }
  // The lean unit (LeanNativeRun): every item the successor takes is the result or one of those
  // under the arguments, and it takes them all.
  const int32_t fused = then.shape == kShapeTaken ? then.taken - 1 : 0;
  if (step.taken != 0 || step.nativeConsts > 1 || fused != below) return;
  if (then.shape == kShapeTaken) {
    for (int32_t j = 0; j < then.taken; ++j) {
      if (then.nodes[j].i < 0 || then.nodes[j].i > fused) return;
    }
  }
  if (!BuildLeanPlan(step, &then)) {
    step.fuseState = kVMFuseLean;
    return;
  }
  // The steps at the successor's next and target words, as the step loop would find them, where
  // GoOnAfterPlan may go on from: a built-in call step, or a step it runs through its routine.
  const auto noteAt = [&](VMChainOp& note, int64_t at) {
    note = VMChainOp{};
    if (at < 0 || at >= decoded->stepAt.Count()) return;
    const int32_t place = decoded->stepAt[static_cast<int32_t>(at)];
    if (place == 0) return;
    VMStep& there = VM_StepAt(&decoded->steps[0], place);
    if (there.kind == STEP_NATIVE) {
      note.code = kGoOnNative;
    } else if (GoesOn(there) || there.kind == STEP_LOOP) {
      if (there.handler == nullptr) PrepareStep(there);
      if (RunsAsRoutine(there)) note.code = kGoOnRoutine;
      if (note.code == kGoOnRoutine && IsStepBack(there, &note.rightConst)) {
        note.code = kGoOnStepBack;
        note.leftSite = &there.sites[there.nodes[0].site];
      }
      // (a loop step's shape never changes: it never rests)
      if (note.code == kGoOnRoutine && there.shape == kShapeLoopBelow &&
          there.handler == reinterpret_cast<void (*)()>(&LoopBelowStep))
        note.code = kGoOnLoopBelow;
    }
    if (note.code == kGoOnNone) return;
    note.magic = reinterpret_cast<uintptr_t>(&there);
    note.divisor = static_cast<uint32_t>(at);
  };
  noteAt(step.chain[kLeanPlanGoOn], then.next);
  noteAt(step.chain[kLeanPlanGoOn + 1], then.target);
  bool variables = true;
  for (int32_t item = 0; item < step.nativeItems; ++item) variables &= step.chain[item].code == kLeanPlanVar;
  step.fuseState = LeanPlanState(step.nativeItems, step.argc, false, variables, step.chain[kLeanPlanThen].code);
}

// The step that runs as one unit with a built-in call step (CallFused), or null: one found by
// LookForFusedSuccessor, while the built-in keeps the run (keepsRun); never the second call of a
// pair (PairNativeRun runs that one).
[[gnu::always_inline]] inline VMStep* FusedSuccessor(VMDecoded* decoded, VMStep& step,
                                                     const BuiltinFunctionEntry& entry) {
  if (step.fuseState == kVMFuseUnseen) [[unlikely]]
    LookForFusedSuccessor(decoded, step);
  if (step.fuseWith == 0 || step.fuseState == kVMFusePair || !entry.keepsRun) return nullptr;
  return &decoded->steps[step.fuseWith - 1];
}

// Whether the steps may go on with the run's mark after a built-in that keeps the run: the run
// was not stopped, no debugger is connected and the stack did not move under the call (none of
// which such a built-in does itself).
[[gnu::always_inline]] inline bool RunGoesOn(const VMExecContext* context, const Machine& m) {
  return !context->stopped && !g_Debug.debugger.connected && context->stackBase == m.base;
}


// A built-in's result moved into the whole variable of a STEP_STORE_TOP step as RunStoreTop moves
// it off the stack. True when it did; false, nothing changed, wherever RunStoreTop fails.
[[gnu::noinline]] bool StoreResultTop(const StepContext& c, VMStep& step, const ScriptValue& result) {
  VariableNode* node = StoreTopNode(c, step, result.kind);
  if (node == nullptr) return false;
  Variable_ClearArrayIndexError();
  node->value.bits = result.bits;
  node->value.kind = result.kind;
  return true;
}

// A built-in call step and its successor `then` (FusedSuccessor) as one unit, the arguments being
// all reals or lent: the items under the arguments that `then` does not take pushed, the built-in
// called (InvokeBuiltin), then, while the run goes on as after any call of a built-in that keeps
// it (not stopped, no debugger, the same stack), `then` run on the result and the items it takes
// straight from where the call has them (a real result and real items; a discarded real or text;
// a real or a text stored into a whole variable, StoreResultTop), *ran set. Otherwise (a guard of
// `then` failing among them) the rest is pushed, the stack is as CallLending leaves it and *ran
// stays false. Answers the stack top.
[[gnu::always_inline]] inline uint8_t* CallFused(VMExecContext* context, const StepContext& c, VMStep& step,
                                                 VMStep& then, uint8_t* sp, const double* reals, const uint32_t* kinds,
                                                 const VariableNode* const* texts, bool lent, int64_t* pc,
                                                 int64_t* last, bool* ran) {
  const int32_t below = step.nativeItems - step.argc;
  const int32_t fused = then.shape == kShapeTaken ? then.taken - 1 : 0;  // items under the result it takes
  const int32_t kept = below - fused;
  for (int32_t k = kept; k < below; ++k) {
    if (texts[k] != nullptr) return CallLending(context, c, step, sp, reals, kinds, texts, lent);
  }
  sp = PushStepItems(c, sp, kept, reals, kinds, texts);
  ScriptValue result = InvokeBuiltin(context, step, sp, reals, kinds, texts, lent);
  const Machine& m = *c.m;
  // The room the word loop checks `then` against, with the items and the result pushed.
  const int64_t room = sp - 16 * static_cast<int64_t>(fused + 1) - m.base - kVMStackReserve;
  if (RunGoesOn(context, m) && then.peak <= room) [[likely]] {
    const ValueKind kind = result.Kind();
    if (then.shape == kShapeStoreTop) {
      if (StoreResultTop(c, then, result)) {
        *last = then.pc;
        *pc = then.next;
        *ran = true;
        context->sp = sp;
        return sp;
      }
    } else if (then.shape == kShapeDiscard) {
      if (kind == VALUE_REAL || kind == VALUE_STRING) {
        if (kind == VALUE_STRING) ReleaseValue(&result);
        *last = then.pc;
        *pc = then.next;
        *ran = true;
        context->sp = sp;
        return sp;
      }
    } else if (kind == VALUE_REAL) {
      bool items = true;
      for (int32_t j = 0; j < then.taken; ++j) {
        const int32_t depth = then.nodes[j].i;
        if (depth < 0 || depth > fused) {
          items = false;
          break;
        }
        then.nodes[j].d = depth == 0 ? result.real : reals[below - depth];
      }
      if (items && RunTakenOnReals(c, then, pc, last)) {
        *ran = true;
        context->sp = sp;
        return sp;
      }
    }
  }
  sp = PushStepItems(c, sp, fused, reals + kept, kinds + kept, texts + kept);
  sp = vm::PushValue(context, sp, result);
  context->sp = sp;
  return sp;
}

// A built-in call step's items read again after its nodes failed (EvaluateNodes): its whole
// variables that are items of their own and hold texts noted in `texts` for the call to lend (*lend
// set when one is an argument) or copy, every other item's kind word as its push copies it; false
// when anything else has no fast answer.
[[gnu::noinline]] bool ReadItemsWithTexts(const StepContext& c, VMStep& step, Registers* r, StepReads* reads,
                                          uint32_t* kinds, const VariableNode** texts, VariableNode* held,
                                          bool* lend) {
  const int32_t items = step.nativeItems;
  for (int32_t k = 0; k < items; ++k) texts[k] = nullptr;
  if (!EvaluateFirstNodes<true>(c, step, r, reads, step.nodeCount, texts, held)) return false;
  for (int32_t k = 0; k < items; ++k) {
    kinds[k] = VALUE_REAL;
    if (texts[k] != nullptr) {
      *lend = *lend || k >= items - step.argc;
      continue;
    }
    const VMNode& n = step.nodes[step.argNodes[k]];
    double again = 0.0;
    if (n.kind == STEP_NODE_VAR && !ReadSite(c, step.sites[n.site], &again, reads, nullptr, &kinds[k])) return false;
  }
  return true;
}

// A built-in call step (STEP_NATIVE), run by the step loop: the items it takes off the stack
// read, the items it pushes computed and pushed as the words push them (the arguments on top),
// then the call made as call.i makes it. Answers the stack top after the call (the result in
// place of the arguments), or null when a guard failed (an item that is neither a real nor a whole
// variable's text held in a list; a built-in that is not there), nothing
// having changed then. With the step at the call's successor run as one unit with the call
// (CallFused), *ran is set and *pc and *last are that step's.
[[gnu::always_inline]] inline uint8_t* RunNative(VMExecContext* context, const StepContext& c, VMStep& step,
                                                 uint8_t* sp, VMDecoded* decoded, int64_t* pc, int64_t* last,
                                                 bool* ran) {
  const int32_t number = step.callNumber;
  if (number >= g_VM.functionCount || g_VM.functions[number].func == nullptr) return nullptr;
  const int32_t argc = step.argc;
  const int32_t items = step.nativeItems;
  Registers r;
  r.d[0] = 0.0;
  uint32_t kinds[kVMStepMaxNodes];
  const VariableNode* texts[kVMStepMaxNodes];  // an item that is a variable's text
  bool lend = false;                           // an argument is one
  StepReads reads;
  VariableNode held[kVMStepMaxTexts];  // the constant texts among the items (ReadItemsWithTexts)
  if (step.nodeCount == items && step.nativeConsts == 0) {
    // Every item a whole variable, each read as its push reads it.
    for (int32_t k = 0; k < items; ++k) {
      VariableNode* node = nullptr;
      kinds[k] = VALUE_REAL;
      texts[k] = nullptr;
      if (ReadSite(c, step.sites[step.nodes[k].site], &r.d[k], &reads, &node, &kinds[k])) continue;
      if (node == nullptr || node->value.Kind() != VALUE_STRING) return nullptr;
      texts[k] = node;
      lend = lend || k >= items - argc;
    }
  } else {
    if (step.taken != 0 && !LoadTaken(c, step, sp)) return nullptr;
    if (step.nativeConsts < 2 && EvaluateNodes<true>(c, step, &r, &reads)) [[likely]] {
      for (int32_t k = 0; k < items; ++k) {
        kinds[k] = VALUE_REAL;
        texts[k] = nullptr;
        const VMNode& n = step.nodes[step.argNodes[k]];
        // A whole variable's kind word as the push copies it (a held real's may carry marks).
        double again = 0.0;
        if (n.kind == STEP_NODE_VAR && !ReadSiteArgumentFirst(c, step.sites[n.site], &again, &reads, &kinds[k]))
          return nullptr;
      }
    } else if (!ReadItemsWithTexts(c, step, &r, &reads, kinds, texts, held, &lend)) {
      return nullptr;
    }
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  if (step.taken != 0) {
    // The items taken hold reals, which own nothing.
    c.m->TagRawBytes(sp, 16 * step.taken);
    sp += 16 * step.taken;
  }
  // Arguments that are all reals, or a built-in reading them only: straight into the call's array.
  if (!lend || g_VM.functions[number].readsArguments) {
    VMStep* then = FusedSuccessor(decoded, step, g_VM.functions[number]);
    if (then != nullptr) return CallFused(context, c, step, *then, sp, r.d, kinds, texts, lend, pc, last, ran);
    return CallLending(context, c, step, sp, r.d, kinds, texts, lend);
  }
  sp = PushStepItems(c, sp, items, r.d, kinds, texts);
  context->pc = step.lastPc;
  context->nextPc = step.next;
  // (the general call may enter a script: the context has the running code's words first)
  VMReadCodeWords(context);
  return VMCallBuiltin(context, sp, argc, number);
}

// Whether the run of steps may go on after a built-in call step: the built-in left the run going
// (not stopped, no debugger, fast paths and steps on), over the same code, frame, locals,
// instances and stack, and the call word's successor next. The words are the code buffer's: in
// code a call step entered, the context's are left behind (VMExecContext::words).
[[gnu::always_inline]] inline bool NativeLeftRun(const VMExecContext* context, const Machine& m,
                                                 const VMDecoded* decoded, const VMStep& step) {
  return !context->stopped && !g_Debug.debugger.connected && g_VM.fastPaths && g_VM.decodedSteps && !g_VM.trace &&
         context->nextPc == step.next && context->frame == m.frame && context->locals == m.locals &&
         context->self == m.self && context->other == m.other && context->stackBase == m.base &&
         context->stackTags == m.tags && context->code != nullptr && context->code->m_decoded == decoded &&
         context->code->m_data == decoded->words && context->code->m_size == decoded->size;
}

// A built-in call step as the step loop runs it (kept out of the loop, whose values stay in
// registers): answers the stack top after the call, or null when a guard failed (nothing changed;
// a step failing again and again is passed over for a while). The steps go on after the call (*pc
// its successor) when a step follows it: after a built-in that keeps the run, with the run's mark
// kept; after any other when NativeLeftRun holds, the step context then holding a fresh mark and
// the lists read again, as the built-in may have cleared or replaced them. Else *pc is -1: the
// word loop goes on from the context.
[[gnu::always_inline]] inline uint8_t* EndNative(VMExecContext* context, StepContext& c, const Machine& m,
                                                  VMDecoded* decoded, VMStep& step, uint8_t* after, int64_t* pc,
                                                  int64_t* last);

[[gnu::noinline]] uint8_t* NativeStep(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                      VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  bool ran = false;
  uint8_t* after = RunNative(context, c, step, sp, decoded, pc, last, &ran);
  if (after == nullptr) {
    if (++step.misses >= kVMStepMissLimit) {
      step.misses = 0;
      step.rest = kVMStepRest;
    }
    return nullptr;
  }
  if (ran) return after;  // and the step after it, the run's mark kept
  return EndNative(context, c, m, decoded, step, after, pc, last);
}

// The end of a built-in call step whose successor did not run with it, the result pushed (`after`
// the stack top): where the steps go on, as NativeStep says.
[[gnu::always_inline]] inline uint8_t* EndNative(VMExecContext* context, StepContext& c, const Machine& m,
                                                  VMDecoded* decoded, VMStep& step, uint8_t* after, int64_t* pc,
                                                  int64_t* last) {
  // No step at the call's successor (`return f(...)`): the word loop goes on there in any case.
  if (!step.nativeGoesOn) {
    *pc = -1;
    *last = -1;
    return after;
  }
  // A built-in that keeps the run (keepsRun) left the code, frame, instances and every variable
  // list as they were: the sites keep the run's mark. Only a stop, a debugger or a stack grown
  // under the call (none of which such a built-in does itself) sends the word loop on.
  if (g_VM.functions[step.callNumber].keepsRun && RunGoesOn(context, m)) [[likely]] {
    *last = step.lastPc;
    *pc = step.next;
    return after;
  }
  if (!NativeLeftRun(context, m, decoded, step)) {
    *pc = -1;
    *last = -1;
    return after;
  }
  c.lists[SITE_LOCALS] = m.locals;
  c.lists[SITE_GLOBALS] = g_variable.globals;
  c.SetInstances(m.self, m.other);
  c.stamp = c.floor = c.ready = VM_NextStepStamp();
  *last = step.lastPc;
  *pc = step.next;
  return after;
}

// LeanNativeRun's end where its successor did not run with the call: the items under the result
// that the successor would have taken (`fused` of them, the reals and kind words from `reals`,
// `kinds`) and the result pushed, then on as NativeStep goes on.
[[gnu::noinline, gnu::cold]] uint8_t* LeanNativeEnd(VMExecContext* context, StepContext& c, const Machine& m,
                                                    VMDecoded* decoded, VMStep& step, uint8_t* sp, int32_t fused,
                                                    const double* reals, const uint32_t* kinds,
                                                    const ScriptValue& result, int64_t* pc, int64_t* last) {
  const VariableNode* none[kVMStepMaxNodes] = {};
  sp = PushStepItems(c, sp, fused, reals, kinds, none);
  sp = vm::PushValue(context, sp, result);
  context->sp = sp;
  return EndNative(context, c, m, decoded, step, sp, pc, last);
}

// A LeanNativeRun item that is a constant text (STEP_NODE_TEXT) the string table holds, as
// NoteTextConstant finds it: its text in *text. False for an index the table does not hold or an
// entry without a text (the words deal with those), or another node.
[[gnu::noinline]] bool LeanTextConstant(const VMNode& n, const char** text) {
  return n.kind == STEP_NODE_TEXT && StringTable_Get(n.i, text) && *text != nullptr;
}

// LeanNativeRun's items where an operator computes one: the nodes run as EvaluateFirstNodes runs
// them, each whole variable's kind word noted as its push copies it (a held real's may carry
// marks). False when any item has no fast answer.
[[gnu::noinline]] bool EvaluateLeanItems(const StepContext& c, VMStep& step, double* reals, uint32_t* kinds,
                                         StepReads* reads) {
  const int32_t items = step.nativeItems;
  const int32_t count = step.nodeCount;
  Registers r;
  if (!EvaluateFirstNodes<false, true>(c, step, &r, reads, count, nullptr, nullptr, kinds)) return false;
  for (int32_t k = 0; k < items; ++k) reals[k] = r.d[k];
  return true;
}

// The text result of a lean unit's call moved into the whole variable of its STEP_STORE_TOP
// successor over the text that variable holds, the old text's block freed: what StoreResultTop
// does, without its calls. Falls back to it for a site not marked in this run or a variable
// holding anything but a text (true when either stored, false with nothing changed).
[[gnu::always_inline]] inline bool StoreTextResult(const StepContext& c, VMStep& then, const ScriptValue& result) {
  const VMVarSite& site = then.sites[0];
  if (site.stamp == c.stamp && site.node->value.Kind() == VALUE_STRING) [[likely]] {
    VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    char* old = node->value.str;
    Variable_ClearArrayIndexError();
    node->value.bits = result.bits;
    node->value.kind = result.kind;
    MemoryManager::Free(old);
    return true;
  }
  return StoreResultTop(c, then, result);
}

// A built-in call step turned to its texts form (LeanTextsState). Where its built-in has a direct
// form and its successor stores the answer into a whole variable, the step standing at the store's
// next word is noted in the call step's followNext (which a call step has no other use for), where
// a store could go on into it (as LinkFollowers and KeepFollowers choose): DirectTextsRun goes on
// into it once it stored an answer.
[[gnu::noinline, gnu::cold]] void TurnToTexts(VMDecoded* decoded, VMStep& step, const VMStep& then, bool direct) {
  step.fuseState = LeanTextsState(step.nativeItems, step.argc, direct);
  step.followNext = nullptr;
  if (!direct) return;
  // The successor's words run over the result and the items under the arguments: the step's own
  // peak covers them (as BuildLeanPlan makes it), so that DirectTextsRun tests no room of its own.
  step.peak = std::max(step.peak, then.peak + 16 * (step.nativeItems - step.argc + 1));
  if (then.shape != kShapeStoreTop || then.next <= then.pc || then.next % 4 != 0 ||
      then.next >= decoded->stepAt.Count())
    return;
  const int32_t place = decoded->stepAt[then.next];
  if (place == 0) return;
  VMStep& follow = VM_StepAt(&decoded->steps[0], place);
  if (follow.pc != then.next || !GoesOn(follow) || follow.taken != 0) return;
  if (follow.handler == nullptr) PrepareStep(follow);
  if (!RunsAsRoutine(follow)) return;
  step.followNext = &follow;
  // The call's unit leaves the stack as it found it: its own peak covers the step it goes on into,
  // as a store's covers its followers' (LinkFollowers).
  step.peak = std::max(step.peak, follow.peak);
}

// A lean unit's successor on the call's result and the items under the arguments (`reals`,
// `below` of them), as CallFused runs it: true when it ran (*pc and *last its), false when a guard
// of it failed, nothing changed then. kTextStore: a text result stored over a text moves in
// (StoreTextResult).
template <bool kTextStore>
[[gnu::always_inline]] inline bool RunLeanSuccessor(const StepContext& c, VMStep& then, ScriptValue& result,
                                                    const double* reals, int32_t below, int64_t* pc, int64_t* last) {
  const ValueKind kind = result.Kind();
  bool ran = false;
  if (then.shape == kShapeTaken) {
    if (kind == VALUE_REAL) {
      for (int32_t j = 0; j < then.taken; ++j) {
        const int32_t depth = then.nodes[j].i;
        then.nodes[j].d = depth == 0 ? result.real : reals[below - depth];
      }
      ran = RunTakenOnReals(c, then, pc, last);
    }
  } else if (then.shape == kShapeStoreTop) {
    ran = kTextStore && kind == VALUE_STRING ? StoreTextResult(c, then, result) : StoreResultTop(c, then, result);
  } else if (kind == VALUE_REAL || kind == VALUE_STRING) {  // kShapeDiscard
    if (kind == VALUE_STRING) ReleaseValue(&result);
    ran = true;
  }
  if (ran) [[likely]] {
    if (then.shape != kShapeTaken) {
      *last = then.pc;
      *pc = then.next;
    }
  }
  return ran;
}

// A built-in call step of the lean form (kVMFuseLean, kVMFuseLeanTexts), while the built-in keeps
// the run, no profiler runs and the successor has room: every item read, then the call made as
// InvokeBuiltin makes it, then the successor run on the result as CallFused runs it, or else the
// items and the result pushed and the steps going on as NativeStep says. With kTexts, a whole
// variable's text or a constant text among the arguments of a built-in that only reads them is
// passed to it as it is; without, the first such text turns the step to kVMFuseLeanTexts and runs
// it so (the items of reals alone keep their shorter routine). A text anywhere else turns the
// step back to NativeStep for good, as a built-in that does not keep the run does. Nothing changes
// before every guard has held; any other case is NativeStep's.
template <bool kTexts>
[[gnu::noinline]] uint8_t* LeanNativeRun(VMExecContext* context, StepContext& c, const Machine& m,
                                         VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  const int32_t number = step.callNumber;
  if (number >= g_VM.functionCount || g_profilerFlag.active) [[unlikely]]
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[number];
  VMStep& then = decoded->steps[step.fuseWith - 1];
  const int32_t items = step.nativeItems;
  const int32_t argc = step.argc;
  const int32_t below = items - argc;  // all taken by `then` with the result
  const int64_t room = sp - 16 * static_cast<int64_t>(below + 1) - m.base - kVMStackReserve;
  if (entry.func == nullptr || !entry.keepsRun || then.peak > room) [[unlikely]] {
    if (entry.func == nullptr || !entry.keepsRun) step.fuseState = kVMFuseSeen;
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  }
  double reals[kVMStepMaxNodes];
  uint32_t kinds[kVMStepMaxNodes];
  const char* texts[kVMStepMaxNodes];  // the items' texts (kinds VALUE_STRING)
  const bool lend = entry.readsArguments;
  bool lent = false;  // an argument is a text (kTexts only)
  StepReads reads;
  if (step.nodeCount == items) {
    // Every item a leaf of its own: a whole variable or a constant made a real; among the
    // arguments of a built-in that only reads them, a variable's text or a constant text too.
    for (int32_t k = 0; k < items; ++k) {
      const VMNode& n = step.nodes[k];
      kinds[k] = VALUE_REAL;
      if (n.kind == STEP_NODE_DOUBLE) {
        reals[k] = n.d;
      } else if (n.kind != STEP_NODE_VAR || !ReadSite(c, step.sites[n.site], &reals[k], &reads, nullptr, &kinds[k]))
          [[unlikely]] {
        if constexpr (!kTexts) {
          if (lend && k >= below) {
            // (every item a leaf of its own here)
            TurnToTexts(decoded, step, then, entry.direct != nullptr);
            return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
          }
          step.fuseState = kVMFuseSeen;
          return NativeStep(context, c, m, decoded, step, sp, pc, last);
        }
        // A variable's read that found its node in a list stamped the site (SiteNode).
        const VariableNode* held = n.kind == STEP_NODE_VAR ? StampedNode(c, step.sites[n.site]) : nullptr;
        if (lend && k >= below && held != nullptr && held->value.Kind() == VALUE_STRING) {
          texts[k] = held->value.str;
        } else if (!lend || k < below || !LeanTextConstant(n, &texts[k])) {
          step.fuseState = kVMFuseSeen;
          return NativeStep(context, c, m, decoded, step, sp, pc, last);
        }
        kinds[k] = VALUE_STRING;
        lent = true;
      }
    }
  } else if (!EvaluateLeanItems(c, step, reals, kinds, &reads)) [[unlikely]] {
    step.fuseState = kVMFuseSeen;
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  // The call, as InvokeBuiltin makes it (no profiler to tell): the last item first.
  ScriptValue args[kVMStepMaxNodes];
  for (int32_t j = 0; j < argc; ++j) {
    const int32_t k = items - 1 - j;
    args[j].real = reals[k];
    args[j].flags = 0;
    args[j].kind = kinds[k];
  }
  if (kTexts && lent) {
    for (int32_t j = 0; j < argc; ++j) {
      if (kinds[items - 1 - j] == VALUE_STRING) args[j].str = const_cast<char*>(texts[items - 1 - j]);
    }
  }
  ScriptValue result = CallEntry(context, step, entry, sp, argc, args);
  if (!lend) {
    for (int32_t j = 0; j < argc; ++j) {
      if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
    }
  }
  g_VM.current = context;
  if (RunGoesOn(context, m)) [[likely]] {
    if (RunLeanSuccessor<false>(c, then, result, reals, below, pc, last)) [[likely]] {
      context->sp = sp;
      return sp;
    }
  }
  return LeanNativeEnd(context, c, m, decoded, step, sp, below, reals, kinds, result, pc, last);
}

// A pair's call's items under its leaves (PairNativeRun): its nodes before nativeLeafFrom run as
// EvaluateFirstNodes runs them, each whole variable's kind word noted as its push copies it; a
// whole variable's text or a constant text (held in `held`) that is an item of its own noted in
// `texts` (*lent set), among the arguments of a built-in that only reads them (`lend`). False
// when any item has no fast answer.
[[gnu::noinline]] bool EvaluatePairNodes(const StepContext& c, VMStep& step, bool lend, Registers* r, uint32_t* kinds,
                                         const VariableNode** texts, VariableNode* held, bool* lent,
                                         StepReads* reads) {
  const int32_t computed = step.nativeItems - (step.nodeCount - step.nativeLeafFrom);
  for (int32_t k = 0; k < computed; ++k) texts[k] = nullptr;
  if (!EvaluateFirstNodes<true, true>(c, step, r, reads, step.nativeLeafFrom, texts, held, kinds)) return false;
  const int32_t below = step.nativeItems - step.argc;
  for (int32_t k = 0; k < computed; ++k) {
    if (texts[k] == nullptr) continue;
    if (!lend || k < below) return false;
    kinds[k] = VALUE_REAL;
    *lent = true;
  }
  return true;
}

// A pair's call's items from its nodes at nativeLeafFrom on, each a leaf of its own: a whole
// variable's real with its kind word as its push copies it, or a constant's; among the arguments
// of a built-in that only reads them (`lend`), a whole variable's text or a constant text the
// string table holds (into `held`), noted in `texts` with *lent set. False for anything else.
[[gnu::always_inline]] inline bool ReadPairLeaves(const StepContext& c, VMStep& step, bool lend, Registers* r,
                                                  uint32_t* kinds, const VariableNode** texts, VariableNode* held,
                                                  bool* lent, StepReads* reads) {
  const int32_t items = step.nativeItems;
  const int32_t below = items - step.argc;
  const int32_t first = items - (step.nodeCount - step.nativeLeafFrom);  // the first leaf item
  const VMNode* nodes = step.nodes + (step.nativeLeafFrom - first);         // item k's node at nodes[k]
  int32_t used = 0;
  for (int32_t k = first; k < items; ++k) {
    const VMNode& n = nodes[k];
    kinds[k] = VALUE_REAL;
    texts[k] = nullptr;
    if (n.kind == STEP_NODE_VAR) {
      VariableNode* node = nullptr;
      if (ReadSite(c, step.sites[n.site], &r->d[k], reads, &node, &kinds[k])) [[likely]]
        continue;
      if (!lend || k < below || node == nullptr || node->value.Kind() != VALUE_STRING) return false;
      texts[k] = node;
    } else if (n.kind == STEP_NODE_DOUBLE) {
      r->d[k] = n.d;
      continue;
    } else {
      const char* text = nullptr;
      if (!lend || k < below || used >= kVMStepMaxTexts || !LeanTextConstant(n, &text)) return false;
      VariableNode& constant = held[used++];
      constant.value.str = const_cast<char*>(text);
      constant.value.flags = 0;
      constant.value.kind = VALUE_STRING;
      texts[k] = &constant;
    }
    kinds[k] = VALUE_REAL;
    r->d[k] = 0.0;
    *lent = true;
  }
  return true;
}

// A pair's call's items read (EvaluatePairNodes, then ReadPairLeaves), `held` with room for the
// constant texts of both: false when any item has no fast answer. The second call's first item,
// the first call's result alone or under an operator with a constant (`g(k) + 1`), is computed
// here, as the operator's node computes it.
[[gnu::always_inline]] inline bool ReadPairItems(const StepContext& c, VMStep& step, bool lend, Registers* r,
                                                 uint32_t* kinds, const VariableNode** texts, VariableNode* held,
                                                 bool* lent, StepReads* reads) {
  const VMNode* n = step.nodes;
  if (step.taken != 0 && step.nativeLeafFrom == 1) {
    r->d[0] = n[0].d;
    kinds[0] = VALUE_REAL;
    texts[0] = nullptr;
  } else if (step.taken != 0 && step.nativeLeafFrom == 3 && n[2].kind == STEP_NODE_OP &&
             (n[1].kind == STEP_NODE_INT || n[1].kind == STEP_NODE_DOUBLE)) {
    int32_t whole = 0;
    if (!Operate(n[2], 0, n[0].d, n[1].i, n[1].d, &whole, &r->d[0])) return false;
    kinds[0] = VALUE_REAL;
    texts[0] = nullptr;
  } else if (step.nativeLeafFrom != 0 && !EvaluatePairNodes(c, step, lend, r, kinds, texts, held, lent, reads)) {
    return false;
  }
  return ReadPairLeaves(c, step, lend, r, kinds, texts, held + kVMStepMaxTexts, lent, reads);
}

// PairNativeRun's end where the second call does not run with the first: the first's result
// pushed, then on as NativeStep goes on (the second call's step next, as after any call).
[[gnu::noinline, gnu::cold]] uint8_t* PairBreak(VMExecContext* context, StepContext& c, const Machine& m,
                                                VMDecoded* decoded, VMStep& step, uint8_t* sp,
                                                const ScriptValue& result, int64_t* pc, int64_t* last) {
  sp = vm::PushValue(context, sp, result);
  context->sp = sp;
  return EndNative(context, c, m, decoded, step, sp, pc, last);
}

// A built-in call step of a pair (kVMFusePair) and the built-in call step at its successor
// (`outer`), which takes its result alone, as one unit while both built-ins keep the run, no
// profiler runs and the outer step has room: the call's items read (a whole variable's text or a
// constant text lent to a built-in that only reads its arguments), the items under its arguments
// pushed and the call made as InvokeBuiltin makes it; then, while the run goes on and the result is a real, the outer step's
// items read with the result as its stack item, and the outer call made as NativeStep makes it
// (with the step after it as one unit where it has one). Where the outer step's items fail after
// the first call, the result is pushed and the steps go on at the outer step as after any call
// (PairBreak); any guard failing before the first call sends the step to NativeStep, nothing
// changed.
[[gnu::noinline]] uint8_t* PairNativeGeneral(VMExecContext* context, StepContext& c, const Machine& m,
                                             VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc,
                                             int64_t* last) {
  VMStep& outer = decoded->steps[step.fuseWith - 1];
  const int32_t number = step.callNumber;
  const int32_t outerNumber = outer.callNumber;
  if (number >= g_VM.functionCount || outerNumber >= g_VM.functionCount || g_profilerFlag.active) [[unlikely]]
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[number];
  const BuiltinFunctionEntry& outerEntry = g_VM.functions[outerNumber];
  // The outer step starts with the items under the arguments and the result pushed.
  const int32_t below = step.nativeItems - step.argc;
  const int64_t room = sp - 16 * static_cast<int64_t>(below + 1) - m.base - kVMStackReserve;
  const bool keep = entry.func != nullptr && entry.keepsRun && outerEntry.func != nullptr && outerEntry.keepsRun;
  if (!keep || outer.peak > room) [[unlikely]] {
    if (!keep) {
      step.fuseState = kVMFuseSeen;
      step.fuseWith = 0;
    }
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  }
  Registers r;
  uint32_t kinds[kVMStepMaxNodes];
  const VariableNode* texts[kVMStepMaxNodes];  // an item that is a variable's or a constant's text
  VariableNode held[2 * kVMStepMaxTexts];      // the constant texts among the items
  StepReads reads;
  bool lent = false;
  if (!ReadPairItems(c, step, entry.readsArguments, &r, kinds, texts, held, &lent, &reads)) [[unlikely]]
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  if (below != 0) sp = PushStepItems(c, sp, below, r.d, kinds, texts);  // reals (ReadPairItems)
  const ScriptValue result = InvokeBuiltin(context, step, sp, r.d, kinds, texts, lent);
  if (!RunGoesOn(context, m) || result.Kind() != VALUE_REAL) [[unlikely]]
    return PairBreak(context, c, m, decoded, step, sp, result, pc, last);
  // The outer step on the result, as it would take it off the stack.
  outer.nodes[0].d = result.real;
  StepReads outerReads;
  bool outerLent = false;
  if (!ReadPairItems(c, outer, outerEntry.readsArguments, &r, kinds, texts, held, &outerLent, &outerReads)) [[unlikely]]
    return PairBreak(context, c, m, decoded, step, sp, result, pc, last);
  if (outerReads.any) Variable_SetInstanceMissing(false);
  if (outerReads.list) Variable_ClearArrayIndexError();
  VMStep* then = FusedSuccessor(decoded, outer, outerEntry);
  bool ran = false;
  uint8_t* after = then != nullptr
                       ? CallFused(context, c, outer, *then, sp, r.d, kinds, texts, outerLent, pc, last, &ran)
                       : CallLending(context, c, outer, sp, r.d, kinds, texts, outerLent);
  if (ran) return after;  // and the step after it, the run's mark kept
  return EndNative(context, c, m, decoded, outer, after, pc, last);
}

// The leaf items of a pair's call from item `first` on (its node at nodes[k - first]) read straight
// into its argument array (the last item first, `argc` of them, as InvokeBuiltin lays them): a
// whole variable whose site holds the run's mark, holding a real (its kind word as the push copies
// it) or a text (lent), or a real constant or a constant text the string table holds. *read set
// when a variable was read. False for any other item, nothing changed but the array.
[[gnu::always_inline]] inline bool PairDirectLeaves(const StepContext& c, const VMStep& step, const VMNode* nodes,
                                                    int32_t first, int32_t argc, ScriptValue* args, bool* read) {
  const uint64_t stamp = c.stamp;
  for (int32_t k = first; k < argc; ++k) {
    const VMNode& n = nodes[k - first];
    ScriptValue& arg = args[argc - 1 - k];
    arg.flags = 0;
    if (n.kind == STEP_NODE_VAR) {
      const VMVarSite& site = step.sites[n.site];
      if (site.stamp != stamp) [[unlikely]]
        return false;
      const ScriptValue& value = site.node->value;  // never null on a stamped site (SiteNode)
      const ValueKind held = value.Kind();
      if (held != VALUE_REAL && held != VALUE_STRING) [[unlikely]]
        return false;
      arg.bits = value.bits;
      arg.kind = held == VALUE_REAL ? value.kind : VALUE_STRING;  // a held real's word may carry marks
      *read = true;
    } else if (n.kind == STEP_NODE_DOUBLE) {
      arg.real = n.d;
      arg.kind = VALUE_REAL;
    } else {
      const char* text = nullptr;
      if (!LeanTextConstant(n, &text)) [[unlikely]]
        return false;
      arg.str = const_cast<char*>(text);
      arg.kind = VALUE_STRING;
    }
  }
  return true;
}

// PairNativeRun's guards that only a new run of steps may change (StepContext::ready), checked once
// for the run, the step marked ready when they hold: both built-ins there with direct forms, only
// reading their arguments and keeping the run, no profiler running; the first call's items its
// arguments, each a leaf; the outer call's first item the first call's result, alone or under an
// operator with a constant, the rest its arguments, each a leaf. Nothing a run goes on over changes
// them: a built-in that keeps the run leaves the function table and the profiler as they were, and
// the step's shape is its own.
[[gnu::noinline, gnu::cold]] bool MarkPairReady(const StepContext& c, VMStep& step, const VMStep& outer) {
  const int32_t number = step.callNumber;
  const int32_t outerNumber = outer.callNumber;
  const int32_t argc = step.argc;
  const int32_t outerArgc = outer.argc;
  if (number >= g_VM.functionCount || outerNumber >= g_VM.functionCount || g_profilerFlag.active ||
      argc < 1 || step.nativeItems != argc || step.nodeCount != argc || outer.nativeItems != outerArgc ||
      (outer.nativeLeafFrom != 1 && outer.nativeLeafFrom != 3) || outer.nodeCount - outer.nativeLeafFrom != outerArgc - 1)
    return false;
  const BuiltinFunctionEntry& entry = g_VM.functions[number];
  const BuiltinFunctionEntry& outerEntry = g_VM.functions[outerNumber];
  if (entry.direct == nullptr || outerEntry.direct == nullptr || !entry.readsArguments ||
      !outerEntry.readsArguments || !entry.keepsRun || !outerEntry.keepsRun || entry.func == nullptr ||
      outerEntry.func == nullptr)
    return false;
  const VMNode* o = outer.nodes;
  if (outer.nativeLeafFrom == 3 &&
      (o[2].kind != STEP_NODE_OP || (o[1].kind != STEP_NODE_INT && o[1].kind != STEP_NODE_DOUBLE)))
    return false;
  step.ready = c.ready;
  return true;
}

// The outer call's first item of a pair ready for its run (MarkPairReady): the first call's result
// `x`, alone or under the operator with its constant, as the operator's node computes it; false
// where it gives nothing (a division by zero).
[[gnu::always_inline]] inline bool PairFirstItem(const VMStep& outer, double x, double* first) {
  if (outer.nativeLeafFrom != 3) {
    *first = x;
    return true;
  }
  const VMNode* o = outer.nodes;
  const VMNode& op = o[2];
  if (!op.leftInt && (op.op == OP_ADD || op.op == OP_SUB || op.op == OP_MUL)) [[likely]] {
    *first = VMRealAddSubMul(op.op, x, op.rightInt ? static_cast<double>(o[1].i) : o[1].d);
    return true;
  }
  int32_t whole = 0;
  return Operate(op, 0, x, o[1].i, o[1].d, &whole, first);
}

// A pair (PairNativeRun) whose two built-ins have direct forms and only read their arguments, whose
// calls push nothing under their arguments and whose items are leaves (the outer call's first
// being the first call's result, alone or under an operator with a constant), checked once for the
// run (MarkPairReady): the first call's leaves read straight into its argument array
// (PairDirectLeaves) and its direct form asked; then the outer call's the same way, made by its
// direct form or else as LeanTextsRun makes a call, and its successor run as a lean unit's
// (RunLeanSuccessor). Before the first direct form has answered, any guard failing hands the pair
// to PairNativeGeneral, nothing changed; after it, the first result is pushed and the outer step
// runs on its own (PairBreak), or the outer result is pushed and the steps go on as NativeStep
// says.
[[gnu::noinline]] uint8_t* PairNativeRun(VMExecContext* context, StepContext& c, const Machine& m,
                                         VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  VMStep& outer = decoded->steps[step.fuseWith - 1];
  const int64_t room = sp - 16 - m.base - kVMStackReserve;  // the result pushed for the outer step
  const int32_t argc = step.argc;  // (at least 1 once ready: tested again, so the arguments are known written)
  if ((step.ready != c.ready && !MarkPairReady(c, step, outer)) || outer.peak > room || argc < 1) [[unlikely]]
    return PairNativeGeneral(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  const BuiltinFunctionEntry& outerEntry = g_VM.functions[outer.callNumber];
  const int32_t outerArgc = outer.argc;
  ScriptValue args[kVMStepMaxNodes];
  bool read = false;
  if (!PairDirectLeaves(c, step, step.nodes, 0, argc, args, &read)) [[unlikely]]
    return PairNativeGeneral(context, c, m, decoded, step, sp, pc, last);
  ScriptValue result = RealValue(0.0);
  if (!entry.direct(&result, argc, args)) [[unlikely]]
    return PairNativeGeneral(context, c, m, decoded, step, sp, pc, last);
  if (read) {
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
  }
  // The outer call's first item: the result, alone or under the operator with its constant.
  double first = 0.0;
  read = false;
  if (result.Kind() != VALUE_REAL || !PairFirstItem(outer, result.real, &first) ||
      !PairDirectLeaves(c, outer, outer.nodes + outer.nativeLeafFrom, 1, outerArgc, args, &read)) [[unlikely]] {
    context->pc = step.lastPc;
    context->nextPc = step.next;
    return PairBreak(context, c, m, decoded, step, sp, result, pc, last);
  }
  ScriptValue& item = args[outerArgc - 1];
  item.real = first;
  item.flags = 0;
  item.kind = VALUE_REAL;
  if (read) {
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
  }
  const double none[1] = {0.0};  // no items under the arguments
  const uint32_t noKinds[1] = {VALUE_REAL};
  ScriptValue answer = RealValue(0.0);
  if (!outerEntry.direct(&answer, outerArgc, args)) [[unlikely]] {
    answer = CallEntry(context, outer, outerEntry, sp, outerArgc, args);
    g_VM.current = context;
    if (!RunGoesOn(context, m)) [[unlikely]]
      return LeanNativeEnd(context, c, m, decoded, outer, sp, 0, none, noKinds, answer, pc, last);
  }
  // The outer step's successor on its result, where it runs as one unit with the call and takes
  // nothing else.
  if (VMStep* then = FusedSuccessor(decoded, outer, outerEntry); then != nullptr && then->peak <= room) [[likely]] {
    bool ran = false;
    const ValueKind kind = answer.Kind();
    if (then->shape == kShapeTaken) {
      if (kind == VALUE_REAL && then->taken == 1 && then->nodes[0].i == 0) {
        then->nodes[0].d = answer.real;
        ran = RunTakenOnReals(c, *then, pc, last);  // (*pc and *last its own)
      }
    } else {
      if (then->shape == kShapeStoreTop) {
        ran = StoreResultTop(c, *then, answer);
      } else if (then->shape == kShapeDiscard && (kind == VALUE_REAL || kind == VALUE_STRING)) {
        if (kind == VALUE_STRING) ReleaseValue(&answer);
        ran = true;
      }
      if (ran) {
        *last = then->pc;
        *pc = then->next;
      }
    }
    if (ran) [[likely]] {
      context->sp = sp;
      return sp;
    }
  }
  context->pc = outer.lastPc;
  context->nextPc = outer.next;
  return LeanNativeEnd(context, c, m, decoded, outer, sp, 0, none, noKinds, answer, pc, last);
}

// A planned item (the plan's slot `p`): its real and the kind word its push would copy. False
// where it has no fast answer (a variable not holding a real, a division by zero).
// kVariables: the plan's items are all whole variables. `found` as PlanSite takes it, for a whole
// variable. kNoCall: as PlanSite takes it.
template <bool kArguments, bool kVariables, bool kNoCall = false>
[[gnu::always_inline]] inline bool PlanItem(const StepContext& c, VMStep& step, const VMChainOp& p, double* out,
                                            uint32_t* kindWord, StepReads* reads, VariableNode** found = nullptr) {
  if (kVariables || p.code == kLeanPlanVar)
    return PlanSite<kArguments, true, kNoCall>(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), out, reads,
                                               kindWord, found);
  *kindWord = VALUE_REAL;
  double x, y;
  uint32_t unused = 0;
  // A variable and a constant (i * 3, n - 1): one site read, no leaf tested again.
  const auto variableThen = [&](double* value) __attribute__((always_inline)) {
    return PlanSite<kArguments, true, kNoCall>(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), value, reads,
                                               &unused);
  };
  if (p.code != kLeanPlanOp) {
    switch (p.code) {
      case kLeanPlanVarConst + 0: return variableThen(&x) && VMRealArith<kLeanPlanVarConstOps[0]>(x, p.rightConst, out);
      case kLeanPlanVarConst + 1: return variableThen(&x) && VMRealArith<kLeanPlanVarConstOps[1]>(x, p.rightConst, out);
      case kLeanPlanVarConst + 2: return variableThen(&x) && VMRealArith<kLeanPlanVarConstOps[2]>(x, p.rightConst, out);
      case kLeanPlanVarConst + 3: return variableThen(&x) && VMRealArith<kLeanPlanVarConstOps[3]>(x, p.rightConst, out);
      default: *out = p.leftConst; return true;  // kLeanPlanConst
    }
  }
  static_assert(std::size(kLeanPlanVarConstOps) == 4, "one case for each");
  x = p.leftConst;
  y = p.rightConst;
  if ((p.divisor & kLeanPlanConstLeft) == 0 &&
      !PlanSite<kArguments, true, kNoCall>(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), &x, reads, &unused))
    return false;
  if ((p.divisor & kLeanPlanConstRight) == 0 &&
      !PlanSite<kArguments, true, kNoCall>(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic >> 32)), &y, reads,
                                           &unused))
    return false;
  return VMRealArithBy(p.dst, x, y, out);
}

// A planned unit's items in order: those under the arguments into `reals` and `kinds` (with the
// nodes they were found in where kNodes, for an operator's store), the arguments into the call's
// array `args` (the kind word of one that is not a whole variable written already). False at the
// first with no fast answer; else the read flags settled as the reads leave them. kArguments,
// kVariables, kNoCall: as PlanItem takes them.
template <int32_t kItems, int32_t kBelow, bool kArguments, bool kVariables, bool kNoCall, bool kNodes>
[[gnu::always_inline]] inline bool PlanItems(const StepContext& c, VMStep& step, double* reals, uint32_t* kinds,
                                             ScriptValue* args, StepReads* reads, VariableNode** nodes) {
#pragma GCC unroll 4
  for (int32_t k = 0; k < kItems; ++k) {
    double* real = k < kBelow ? &reals[k] : &args[kItems - 1 - k].real;
    uint32_t unusedKind = VALUE_REAL;
    uint32_t* kind = k < kBelow                                        ? &kinds[k]
                     : kVariables || step.chain[k].code == kLeanPlanVar ? &args[kItems - 1 - k].kind
                                                                        : &unusedKind;
    if (!PlanItem<kArguments, kVariables, kNoCall>(c, step, step.chain[k], real, kind, reads,
                                                   kNodes && k < kBelow ? &nodes[k] : nullptr)) [[unlikely]]
      return false;
  }
  // The read flags the reads leave (every item a variable: each read that answered read one).
  const bool missing = kVariables || reads->any;
  if (missing && reads->list) {
    Variable_ClearReadFlags();
  } else {
    if (missing) Variable_SetInstanceMissing(false);
    if (reads->list) Variable_ClearArrayIndexError();
  }
  return true;
}

// A planned unit's built-in called the usual way over the call's array `args`, what the arguments
// own released where the built-in does not keep them.
template <int32_t kArgc>
[[gnu::always_inline]] inline ScriptValue CallPlanEntry(VMExecContext* context, VMStep& step, uint8_t* sp,
                                                        ScriptValue* args) {
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  ScriptValue result = CallEntry(context, step, entry, sp, kArgc, args);
  if (!entry.readsArguments) {
    for (int32_t j = 0; j < kArgc; ++j) {
      if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
    }
  }
  g_VM.current = context;
  return result;
}

// A planned step's successor on the result and the kBelow items under it (reals, the result's
// real after them), as CallFused runs it: true when it ran (*pc and *last its), false when a guard
// of it failed, nothing changed then.
// kThen: the plan's successor code where the routine was chosen for it, else kLeanThenAny (read
// from the plan).
// `storeNode` (kLeanThenStoreOp only; null for none): the node of the variable an operator's store
// goes into, which an item's read found holding a real in this unit, nothing having run since that
// could change a variable (kLeanPlanStoreIntoLeft: a direct or reals form's answer).
// kLeaveWords (kThen kLeanThenDiscard only): a discard leaves *pc and *last as they were, for the
// caller to write (the discard's are its pc and next).
template <int32_t kItems, int32_t kBelow, uint8_t kThen = kLeanThenAny, bool kLeaveWords = false>
[[gnu::always_inline]] inline bool RunPlannedThen(const StepContext& c, const VMChainOp& plan, VMStep& then,
                                                  ScriptValue& result, const double* reals, int64_t* pc,
                                                  int64_t* last, VariableNode* storeNode = nullptr) {
  const ValueKind kind = result.Kind();
  const StepReads& none = kNoReads;  // (one record: none is made at each run)
  const uint8_t code = kThen != kLeanThenAny ? kThen : plan.code;
  switch (code) {
    case kLeanThenStoreOp:
    case kLeanThenBranch: {
      if (kind != VALUE_REAL) return false;
      const double a = reals[plan.left];
      const double b = reals[plan.right];
      if (code == kLeanThenBranch) {
        const double g = VMNumberDifference(false, false, 0, a, 0, b);
        const double e = g_variable.MathEpsilon;
        // A routine chosen for the branch tests a loop's `<` before the others' table.
        const bool truth = kThen == kLeanThenBranch && plan.dst == OP_SLT ? g < -e : VMCompareDifference(plan.dst, g, e);
        return CommitBranch(then, truth, none, pc, last);
      }
      double value = 0.0;
      bool done;
      switch (plan.dst) {
        case OP_ADD: done = VMRealArith<OP_ADD>(a, b, &value); break;
        case OP_SUB: done = VMRealArith<OP_SUB>(a, b, &value); break;
        case OP_MUL: done = VMRealArith<OP_MUL>(a, b, &value); break;
        default: done = VMRealArith<OP_DIV>(a, b, &value); break;
      }
      if (kThen == kLeanThenStoreOp && storeNode != nullptr) {
        // A real there owns nothing: the value replaces it, as CommitStoreInto stores it. (The
        // item's read from the list cleared the flags a store clears.)
        if (!done) return false;
        SetReal(&storeNode->value, value);
        *last = then.lastPc;
        *pc = then.next;
        return true;
      }
      // (a routine chosen for the store finds its site in the plan)
      VMVarSite& site = kThen == kLeanThenStoreOp ? *plan.storeSite : then.sites[then.storeSite];
      return done && CommitStoreInto(c, then, ListNode(c, site), value, none, pc, last);
    }
    case kLeanThenRoutine:
      if (kind != VALUE_REAL) return false;
      for (int32_t j = 0; j < then.taken; ++j) {
        const int32_t depth = then.nodes[j].i;
        then.nodes[j].d = reals[depth == 0 ? kItems : kBelow - depth];
      }
      return RunTakenOnReals(c, then, pc, last);
    case kLeanThenStoreTop:
      if (!StoreResultTop(c, then, result)) return false;
      break;
    default:  // kLeanThenDiscard
      if (kind != VALUE_REAL && kind != VALUE_STRING) return false;
      if (kind == VALUE_STRING) ReleaseValue(&result);
      static_assert(!kLeaveWords || kThen == kLeanThenDiscard);
      if constexpr (kLeaveWords) return true;
      break;
  }
  *last = then.pc;
  *pc = then.next;
  return true;
}

// A planned call's result pushed whole, as CallLending pushes it (the step or word after it reads
// it whole), and the steps going on at the call's successor.
inline uint8_t* PushPlannedResult(VMExecContext* context, const VMStep& step, uint8_t* sp, const ScriptValue& result,
                                  int64_t* pc, int64_t* last) {
  sp = vm::PushValue(context, sp, result);
  context->sp = sp;
  *last = step.lastPc;
  *pc = step.next;
  return sp;
}
// The same for a result the built-in's direct or reals form answered: nothing was called that could
// move the stack, so it is the one `m` holds and the value's four tags are one store.
inline uint8_t* PushAnsweredResult(VMExecContext* context, const Machine& m, const VMStep& step, uint8_t* sp,
                                   const ScriptValue& result, int64_t* pc, int64_t* last) {
  sp = PushValue(m, sp, result);
  context->sp = sp;
  *last = step.lastPc;
  *pc = step.next;
  return sp;
}

// Whether a planned step's built-in may be called the planned way: it is there and keeps the run
// (and so has an implementation: MarkBuiltinKeepsRun), and no profiler runs.
[[gnu::always_inline]] inline bool PlanCallMayRun(const VMStep& step) {
  const int32_t number = step.callNumber;
  return number < g_VM.functionCount && !g_profilerFlag.active && g_VM.functions[number].keepsRun;
}

// PlanCallMayRun once for a run of steps (StepContext::ready): the step is marked ready when it
// holds. Nothing a run of steps goes on over changes it: a built-in that keeps the run leaves the
// function table and the profiler as they were, and any other ends the run or gives it a new
// mark, as do calls and returns.
// How a planned step's built-in is called once it may run (NotePlanCall): the code of its plan's
// call slot (kLeanPlanCall) says which form `magic` holds, its direct form (BuiltinDirect, null
// for none) or its reals form for the step's count of arguments (BuiltinReals: the planned items
// are always reals), which it then has.
constexpr uint8_t kPlanCallDirect = 0, kPlanCallReals = 1;
[[gnu::cold]] VMChainOp& NotePlanCall(VMStep& step) {
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  VMChainOp& call = step.chain[kLeanPlanCall];
  const BuiltinReals reals = BuiltinRealsOf(entry, step.argc);
  call.code = reals != nullptr ? kPlanCallReals : kPlanCallDirect;
  call.magic = reals != nullptr ? reinterpret_cast<uintptr_t>(reals) : reinterpret_cast<uintptr_t>(entry.direct);
  return call;
}

// Its built-in's form is noted in the plan (NotePlanCall) for the run.
[[gnu::noinline, gnu::cold]] bool MarkPlanReady(const StepContext& c, VMStep& step) {
  if (!PlanCallMayRun(step)) return false;
  NotePlanCall(step);
  step.ready = c.ready;
  return true;
}

// PlanCallMayRun for a planned step without a successor (LeanPlanRun's kAlone form), its answer kept
// while the built-in table stays as it was: most often the step is the one call of a called
// script's run, so every run has a new mark (StepContext::ready) and MarkPlanReady's would not
// last. The built-in's form is noted (NotePlanCall) with the table's generation
// (VMState::builtinGeneration) in the plan; a profiler is looked for at every call.
[[gnu::noinline, gnu::cold]] bool MarkAloneReady(VMStep& step) {
  if (!PlanCallMayRun(step)) return false;
  NotePlanCall(step).generation = g_VM.builtinGeneration;
  return true;
}

// A built-in call step of the planned form (kVMFusePlanned) with kItems items, kArgc of them
// arguments: LeanNativeRun<false> with the items read as the plan says and the successor run as
// it says, without their loops. Any guard failing before the call sends the step to
// LeanNativeRun<false>, which deals with it as it does for the lean form (a text among the
// arguments, a built-in that does not keep the run, a profiler, no room).
// kAlone (no successor in the unit): the items under the arguments pushed, the call made, its
// result pushed and the steps going on at the successor as NativeStep goes on after a built-in
// that keeps the run; any guard failing before the call sends the step to NativeStep.
// kVariables: every item is a whole variable (LeanPlanState).
using NativeRoutine = uint8_t* (*)(VMExecContext*, StepContext&, const Machine&, VMDecoded*, VMStep&, uint8_t*,
                                   int64_t*, int64_t*);
// The routine of a built-in call step reached from a planned unit's end (GoOnAfterPlan): its own
// (kNativeRoutines), one that does not go on to a further step for a planned one.
NativeRoutine ChainedRoutine(uint8_t fuseState);

// The go-on slot of a planned unit's plan noting a step run as its routine runs it (kGoOnRoutine,
// kGoOnStepBack, kGoOnLoopBelow) at `at` (kLeanPlanGoOn), or null.
[[gnu::always_inline]] inline const VMChainOp* GoOnRoutineAt(const VMStep& step, int64_t at) {
  const VMChainOp* notes = &step.chain[kLeanPlanGoOn];
  if (notes[0].code >= kGoOnRoutine && at == static_cast<int64_t>(notes[0].divisor)) return &notes[0];
  if (notes[1].code >= kGoOnRoutine && at == static_cast<int64_t>(notes[1].divisor)) return &notes[1];
  return nullptr;
}

// A kGoOnStepBack note's store and jump made as their routines make them (StoreBinary going on
// into Jump): true where the store's site holds this run's mark, its variable a real, the store's
// peak is within `room` and the jump's branch counted does not pump the window's messages; false,
// nothing changed, for anything else (the store's routine then decides).
[[gnu::always_inline]] inline bool StepBackRun(const StepContext& c, const VMChainOp& note, int64_t room,
                                               int64_t* pc, int64_t* last) {
  const VMStep& store = *reinterpret_cast<const VMStep*>(static_cast<uintptr_t>(note.magic));
  const VMVarSite& site = *note.leftSite;
  const uint32_t counter = g_VM.branchCounter;
  if (site.stamp != c.stamp || site.node->value.Kind() != VALUE_REAL || store.peak > room ||
      (counter + 1) % kPumpEveryBranches == 0) [[unlikely]]
    return false;
  ScriptValue& held = site.node->value;  // never null on a stamped site
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&held, held.real + note.rightConst);  // a real: it owns nothing
  g_VM.branchCounter = counter + 1;
  const VMStep& jump = *store.followNext;
  *last = jump.pc;
  *pc = jump.target;
  return true;
}

// The most rounds a planned unit runs again at its own pc (GoOnAfterPlan) before it hands back
// to the step loop.
constexpr int32_t kPlanMostRounds = 4096;

// A kGoOnStepBack or kGoOnLoopBelow note's step made here (StepBackRun; LoopBelowMarked, its peak
// within `room`): true once made, the word it goes on at in *to and the last word it ran in *from
// (the step loop's *pc and *last left as they were); false, nothing changed, for any other note
// or a guard failing.
[[gnu::always_inline]] inline bool InlineGoOn(const StepContext& c, const VMChainOp& note, int64_t room, int64_t* to,
                                              int64_t* from) {
  if (note.code == kGoOnStepBack) return StepBackRun(c, note, room, to, from);
  if (note.code != kGoOnLoopBelow) return false;
  VMStep& routine = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(note.magic));
  return routine.peak <= room && LoopBelowMarked(c, routine, to, from);
}

// A kGoOnStepBack or kGoOnLoopBelow note made inline (InlineGoOn) in an earlier round of the same
// PlanRoundsRun, held for the rounds after it: the node its variable's site held through the run's
// mark (the run keeps its mark while the rounds go on), the constant added (-k for a subtraction:
// x - k is x + -k exactly) and the words it may go on at, none of which the rounds change (its
// peak was within the same room then). A step back goes on at `to` having run `from`; a loop
// step, having run `from`, at `to` where its test's truth is `jumpIfTrue`, else at `other`.
// `note` null: none held.
struct HeldGoOn {
  const VMChainOp* note = nullptr;
  VariableNode* node = nullptr;
  double added = 0.0;
  double below = 0.0;  // the loop step's constant x is tested against
  int64_t to = 0, from = 0, other = 0;
  bool jumpIfTrue = false;
};

// Holds the note InlineGoOn has just made (*to and *from as it left them).
[[gnu::always_inline]] inline void HoldGoOn(const VMChainOp& note, int64_t to, int64_t from, HeldGoOn* held) {
  held->note = &note;
  if (note.code == kGoOnStepBack) {
    held->node = note.leftSite->node;
    held->added = note.rightConst;
    held->to = to;
    held->from = from;
    return;
  }
  const VMStep& loop = *reinterpret_cast<const VMStep*>(static_cast<uintptr_t>(note.magic));
  held->node = loop.sites[0].node;
  held->added = loop.nodes[2].op == OP_ADD ? loop.nodes[1].d : -loop.nodes[1].d;
  held->below = loop.nodes[3].d;
  held->to = loop.target;
  held->from = loop.lastPc;
  held->other = loop.next;
  held->jumpIfTrue = loop.jumpIfTrue;
}

// The held note made again (kLoop: a kGoOnLoopBelow note, as LoopBelowMarked makes it; else a
// step back, as StepBackRun makes it): the guards left to test (its variable a real, no branch
// counted pumping the window's messages) and the same changes; false, nothing changed, where one
// fails.
template <bool kLoop>
[[gnu::always_inline]] inline bool HeldGoOnRun(const HeldGoOn& held, int64_t* to, int64_t* from) {
  ScriptValue& value = held.node->value;
  const uint32_t counter = g_VM.branchCounter;
  const bool pumps = kLoop ? (counter + 2) % kPumpEveryBranches < 2 : (counter + 1) % kPumpEveryBranches == 0;
  if (value.Kind() != VALUE_REAL || pumps) [[unlikely]]
    return false;
  const double x = value.real + held.added;
  g_VM.branchCounter = counter + (kLoop ? 2 : 1);
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&value, x);  // a real: it owns nothing
  *from = held.from;
  if constexpr (kLoop) {
    const bool truth = VMCompareDifference(OP_SLT, x - held.below, g_variable.MathEpsilon);
    *to = truth == held.jumpIfTrue ? held.to : held.other;
  } else {
    *to = held.to;
  }
  return true;
}

// InlineGoOn for a PlanRoundsRun's rounds: a note held from an earlier round made from what it
// holds (HeldGoOnRun), any other as InlineGoOn makes it, then held in its place.
[[gnu::always_inline]] inline bool RoundsInlineGoOn(const StepContext& c, const VMChainOp& note, int64_t room,
                                                    int64_t* to, int64_t* from, HeldGoOn* held) {
  const bool isHeld = &note == held->note;
  if (note.code == kGoOnStepBack) {
    if (isHeld) return HeldGoOnRun<false>(*held, to, from);
  } else if (note.code == kGoOnLoopBelow) {
    if (isHeld) return HeldGoOnRun<true>(*held, to, from);
  } else {
    return false;  // (as InlineGoOn answers any other note)
  }
  if (!InlineGoOn(c, note, room, to, from)) return false;
  HoldGoOn(note, *to, *from, held);
  return true;
}

// A planned unit's end, its successor `then` run (*pc its next or target), as the step loop
// would go on from it, saving its rounds: where a go-on slot of the plan (kLeanPlanGoOn: at the
// successor's next word, kLeanPlanGoOn + 1: at its target) notes
// - a built-in call step the step loop would run now (not resting, its peak within the room
//   left), it runs here through its routine (ChainedRoutine: it goes on no further itself); where
//   it leaves the stack as it found it and its own plan notes a step of the kind below at *pc,
//   that one runs next;
// - a store, branch, jump or loop end the step loop runs as its routine runs it (kGoOnRoutine;
//   not resting, its peak within the room left), its routine runs here; where it leads back to
//   this unit's own pc, *again is set: the unit runs once more (the caller's loop, at most
//   kPlanMostRounds rounds), as the step loop would run it next.
// Wherever a step is not one of those, or its guards fail (nothing changed then), the step loop
// takes over at *pc with the stack top answered, as after any built-in call step it runs: null or
// a negative *pc from a call's routine go back to it unchanged. kChained: the unit was itself
// reached so, and returns to the unit it was reached from. The context's stack top is sp already
// (LeanPlanRun sets it once for its rounds; none of the steps run here moves it where it goes on).
// `room`: the stack's room above sp, as the step loop works it out (the stack never moves while a
// unit runs: its built-in's direct or reals form answered).
// A discard (kLeanThenDiscard) comes here with *pc and *last unwritten (RunPlannedThen's
// kLeaveWords): they are written here unless a step made inline (InlineGoOn) writes its own.
// *owed: where *again is set by a step made inline, the last word it ran, which *last and *pc (the
// unit's own pc) are owed until the caller writes them (the next round writes its own first,
// unless a guard sends it elsewhere); -1 where *again is set with *pc and *last written.
template <uint8_t kThen, bool kChained>
[[gnu::always_inline]] inline uint8_t* GoOnAfterPlan(VMExecContext* context, StepContext& c, const Machine& m,
                                                     VMDecoded* decoded, const VMStep& step, const VMStep& then,
                                                     uint8_t* sp, int64_t room, int64_t* pc, int64_t* last,
                                                     bool* again, int64_t* owed) {
  if constexpr (!kChained) {
    const VMChainOp* note;
    int64_t to = 0, from = 0;
    // A step made inline: the unit runs again where it leads back to it, its words owed.
    const auto madeInline = [&]() __attribute__((always_inline)) {
      if (to == static_cast<int64_t>(step.pc)) {
        *again = true;
        *owed = from;
      } else {
        *last = from;
        *pc = to;
      }
    };
    bool inlineTried = false;  // (the note's inline step failed its guards already)
    if constexpr (kThen == kLeanThenDiscard) {
      note = &step.chain[kLeanPlanGoOn];  // (it goes on at its next word only)
      if (InlineGoOn(c, *note, room, &to, &from)) {
        madeInline();
        return sp;
      }
      *last = then.pc;
      *pc = then.next;
      inlineTried = true;
    } else if constexpr (kThen == kLeanThenStoreOp) {
      note = &step.chain[kLeanPlanGoOn];  // (it goes on at its next word only)
    } else {
      note = *pc == then.next     ? &step.chain[kLeanPlanGoOn]
             : *pc == then.target ? &step.chain[kLeanPlanGoOn + 1]
                                  : nullptr;
    }
    if (note == nullptr || note->code == kGoOnNone) return sp;
    if (note->code == kGoOnNative) {
      VMStep& next = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(note->magic));
      if (next.shape != kShapeNative || next.rest != 0 || next.peak > room) return sp;
      uint8_t* after = ChainedRoutine(next.fuseState)(context, c, m, decoded, next, sp, pc, last);
      if (after != sp) return after;
      // A call that gave the run a new mark (a built-in that does not keep it) hands over: the
      // unit's next round, which would read nothing of its own again, runs from the step loop.
      if (step.ready != c.ready) return sp;
      note = GoOnRoutineAt(next, *pc);  // (none at a negative *pc: the notes' words are never negative)
      if (note == nullptr) return sp;
      inlineTried = false;
    }
    if (!inlineTried && InlineGoOn(c, *note, room, &to, &from)) {
      madeInline();
      return sp;
    }
    VMStep& routine = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(note->magic));
    if (routine.handler == reinterpret_cast<void (*)()>(&Resting) || routine.peak > room ||
        !reinterpret_cast<StepRoutine>(routine.handler)(c, routine, pc, last))
      return sp;
    *again = *pc == step.pc;
    *owed = -1;
  }
  return sp;
}

// kThen: the successor's code where the routine is chosen for it (kLeanPlanThenCodes), else
// kLeanThenAny. kChained: reached from another planned unit's end (GoOnAfterPlan), it goes on to
// no further step.
template <int32_t kItems, int32_t kArgc, bool kAlone, bool kVariables = false, uint8_t kThen = kLeanThenAny,
          bool kChained = false>
[[gnu::noinline]] uint8_t* LeanPlanRun(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                       VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  constexpr int32_t kBelow = kItems - kArgc;  // all taken by the successor with the result
  constexpr auto fallBack = kAlone ? &NativeStep : &LeanNativeRun<false>;
  int32_t rounds = kPlanMostRounds;
  const int64_t room = sp - m.base - kVMStackReserve;  // (for the steps it goes on to)
  double reals[kItems + 1];  // the items under the arguments, then the result's real at kItems
  uint32_t kinds[kItems];
  if constexpr (kBelow == 0) {
    reals[0] = 0.0;  // (nothing under the arguments, but the arrays are passed on)
    kinds[0] = VALUE_REAL;
  }
  if constexpr (!kAlone && !kChained) context->sp = sp;  // (the stack top at every round's end)
  // The call's array, as InvokeBuiltin passes it (no profiler to tell): the last item first. The
  // arguments are read straight into it (the successor takes only the items under them); nothing
  // but the reads writes it on the way that runs another round.
  ScriptValue args[kArgc > 0 ? kArgc : 1];
  for (int32_t j = 0; j < kArgc; ++j) args[j].flags = 0;
  // The last word a step made inline ran at the end of the round before, leading back to this
  // unit: *last and *pc (the unit's own) are owed until the round writes its own (-1: none owed;
  // GoOnAfterPlan). Every way out before that writes them first.
  int64_t owed = -1;
  const auto settle = [&]() __attribute__((always_inline)) {
    if (owed >= 0) {
      *last = owed;
      *pc = step.pc;
    }
  };
  // An item that is not a whole variable is a real: its kind word in the call's array is written
  // once for every round.
  for (int32_t k = kBelow; k < kItems; ++k) {
    if (!kVariables && step.chain[k].code != kLeanPlanVar) args[kItems - 1 - k].kind = VALUE_REAL;
  }
  // The step's own peak covers the items and the result the call alone pushes, and the
  // successor's words with the plan (BuildLeanPlan).
  if constexpr (kAlone) {
    if ((step.chain[kLeanPlanCall].generation != g_VM.builtinGeneration || g_profilerFlag.active) &&
        !MarkAloneReady(step)) [[unlikely]]
      return fallBack(context, c, m, decoded, step, sp, pc, last);
  } else {
    if (step.ready != c.ready && !MarkPlanReady(c, step)) [[unlikely]] {
      settle();
      return fallBack(context, c, m, decoded, step, sp, pc, last);
    }
  }
  // A further round starts here, the step still marked ready: the steps run on the way were made
  // by routines here, none of which changes the run's mark, the built-in table or the profiler,
  // or a built-in call step that kept the mark (GoOnAfterPlan).
round:
  const VMChainOp& after = step.chain[kLeanPlanThen];
  // The successor, read where it is used (after the call: nothing to keep across it). (The alone
  // form has no successor: the reference is never read.)
  const auto thenStep = [&]() __attribute__((always_inline)) -> VMStep& {
    return kAlone ? decoded->steps[0] : *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(after.magic));
  };
  StepReads reads;
  // An operator's store: the nodes the items under the arguments were found in (null where a read
  // found none through the mark), for the store into one of them (kLeanPlanStoreIntoLeft).
  constexpr bool kNodes = kThen == kLeanThenStoreOp && kBelow > 0;
  VariableNode* nodes[kBelow > 0 ? kBelow : 1] = {};
  if (!PlanItems<kItems, kBelow, kAlone, kVariables, false, kNodes>(c, step, reals, kinds, args, &reads, nodes))
      [[unlikely]] {
    settle();
    return fallBack(context, c, m, decoded, step, sp, pc, last);
  }
  if constexpr (kAlone) {
    // Reals only, each with its kind word, as PushStepItems pushes them.
    for (int32_t k = 0; k < kBelow; ++k) sp = PushValueParts(m, sp, std::bit_cast<uint64_t>(reals[k]), 0, kinds[k]);
  }
  // The built-in's direct or reals form: no call to set up, nothing to release, and the run goes
  // on as it was (it reports nothing and stops nothing). *runAgain: the unit runs once more.
  // `answer` is read, never kept: the successor's value, while the hand-over below takes a value of
  // its own, so that a real answer needs no record in memory on the way that goes on.
  const auto answered = [&](ScriptValue answer, bool* runAgain) __attribute__((always_inline)) -> uint8_t* {
    if constexpr (kAlone) return PushAnsweredResult(context, m, step, sp, answer, pc, last);
    VMStep& then = thenStep();
    // (a discard reads no item)
    if constexpr (kThen != kLeanThenDiscard) reals[kItems] = answer.real;
    // (only a direct or reals form answered: no variable changed since the items were read)
    VariableNode* storeNode = nullptr;
    if constexpr (kNodes) {
      if ((after.divisor & kLeanPlanStoreIntoLeft) != 0) storeNode = nodes[after.left];
    }
    // (a discard's words are written where it goes on, GoOnAfterPlan)
    constexpr bool kLeaveWords = kThen == kLeanThenDiscard && !kChained;
    if (RunPlannedThen<kItems, kBelow, kThen, kLeaveWords>(c, after, then, answer, reals, pc, last, storeNode))
        [[likely]] {
      uint8_t* out =
          GoOnAfterPlan<kThen, kChained>(context, c, m, decoded, step, then, sp, room, pc, last, runAgain, &owed);
      if (*runAgain && (--rounds == 0 || step.rest != 0)) [[unlikely]] {
        *runAgain = false;
        settle();
      }
      return out;
    }
    settle();
    // Where the words go on after the call, as a call made the usual way leaves it.
    context->pc = step.lastPc;
    context->nextPc = step.next;
    ScriptValue result = answer;
    return LeanNativeEnd(context, c, m, decoded, step, sp, kBelow, reals, kinds, result, pc, last);
  };
  const VMChainOp& call = step.chain[kLeanPlanCall];
  if (call.code == kPlanCallReals) {
    const BuiltinRealsAnswer got = reinterpret_cast<BuiltinReals>(static_cast<uintptr_t>(call.magic))(args);
    if (got.answered) [[likely]] {
      bool runAgain = false;
      uint8_t* out = answered(RealValue(got.real), &runAgain);
      if (runAgain) goto round;
      return out;
    }
  } else if (call.magic != 0) {
    ScriptValue answer = RealValue(0.0);
    if (reinterpret_cast<BuiltinDirect>(static_cast<uintptr_t>(call.magic))(&answer, kArgc, args)) {
      bool runAgain = false;
      uint8_t* out = answered(answer, &runAgain);
      if (runAgain) goto round;
      return out;
    }
  }
  if constexpr (!kAlone) settle();
  ScriptValue result = CallPlanEntry<kArgc>(context, step, sp, args);
  if constexpr (kAlone) {
    if (RunGoesOn(context, m)) [[likely]] return PushPlannedResult(context, step, sp, result, pc, last);
    return LeanNativeEnd(context, c, m, decoded, step, sp, 0, reals, kinds, result, pc, last);
  } else {
    reals[kItems] = result.real;
    if (RunGoesOn(context, m) && RunPlannedThen<kItems, kBelow, kThen>(c, after, thenStep(), result, reals, pc, last))
        [[likely]] {
      context->sp = sp;
      return sp;
    }
    return LeanNativeEnd(context, c, m, decoded, step, sp, kBelow, reals, kinds, result, pc, last);
  }
}

// ---- A chained unit's rounds ----
//
// A planned unit reached from another one's end (LeanPlanRun's kChained) runs most often with every
// site holding the run's mark and its built-in's direct or reals form answering: ChainedPlanRun
// runs that way alone, with no call on it but the form's, so that its rounds keep few values across
// that call (and save and restore few registers). Anything else (the step not marked ready, an item
// with no fast answer, a site without the mark, a whole variable whose real carries more in its
// kind word) hands the step to LeanPlanRun, nothing having
// changed; the ways out after the call run as LeanPlanRun's, in cold helpers, context and decoded
// steps taken from one record (PlanAway), the machine from the step context (StepContext::m).
struct PlanAway {
  VMExecContext* context;
  VMDecoded* decoded;
  ScriptValue* args;  // the call's array, as the unit read it
};

template <auto kRoutine>
[[gnu::noinline, gnu::cold]] uint8_t* PlanHandOverAway(const PlanAway& away, StepContext& c, VMStep& step,
                                                       uint8_t* sp, int64_t* pc, int64_t* last) {
  return kRoutine(away.context, c, *c.m, away.decoded, step, sp, pc, last);
}

// The form's answer its successor did not take (null: the reals form's, the real after the items,
// reals[items]): the words go on after the call as a call made the usual way leaves them, then
// LeanNativeEnd.
[[gnu::noinline, gnu::cold]] uint8_t* PlanAnsweredEndAway(const PlanAway& away, StepContext& c, VMStep& step,
                                                          uint8_t* sp, int32_t fused, int32_t items,
                                                          const double* reals, const uint32_t* kinds,
                                                          const ScriptValue* answer, int64_t* pc, int64_t* last) {
  away.context->pc = step.lastPc;
  away.context->nextPc = step.next;
  ScriptValue result = answer != nullptr ? *answer : RealValue(reals[items]);
  return LeanNativeEnd(away.context, c, *c.m, away.decoded, step, sp, fused, reals, kinds, result, pc, last);
}

// The call made the usual way (the form declined, or there is none), the arguments read into the
// record's array.
template <int32_t kItems, int32_t kArgc, uint8_t kThen>
[[gnu::noinline, gnu::cold]] uint8_t* PlanCallAway(const PlanAway& away, StepContext& c, VMStep& step, uint8_t* sp,
                                                   double* reals, const uint32_t* kinds, int64_t* pc, int64_t* last) {
  constexpr int32_t kBelow = kItems - kArgc;
  ScriptValue* args = away.args;
  VMExecContext* context = away.context;
  const Machine& m = *c.m;
  const VMChainOp& after = step.chain[kLeanPlanThen];
  ScriptValue result = CallPlanEntry<kArgc>(context, step, sp, args);
  reals[kItems] = result.real;
  VMStep& then = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(after.magic));
  if (RunGoesOn(context, m) && RunPlannedThen<kItems, kBelow, kThen>(c, after, then, result, reals, pc, last))
      [[likely]] {
    context->sp = sp;
    return sp;
  }
  return LeanNativeEnd(context, c, m, away.decoded, step, sp, kBelow, reals, kinds, result, pc, last);
}

// (a planned unit's usual rounds read and leave with these too: below)
template <int32_t kItems, int32_t kBelow, bool kVariables, bool kNodes>
bool MarkedPlanItems(const StepContext& c, VMStep& step, double* reals, ScriptValue* args, VariableNode** nodes);
template <int32_t kItems, int32_t kArgc, uint8_t kThen>
uint8_t* PlanRoundCallAway(const PlanAway& away, StepContext& c, VMStep& step, uint8_t* sp, double* reals,
                           int64_t owed, int64_t* pc, int64_t* last);
template <int32_t kItems, int32_t kBelow>
uint8_t* PlanRoundAnsweredAway(const PlanAway& away, StepContext& c, VMStep& step, uint8_t* sp, double* reals,
                               double real, const ScriptValue* answer, int64_t owed, int64_t* pc, int64_t* last);

template <int32_t kItems, int32_t kArgc, bool kVariables, uint8_t kThen>
[[gnu::noinline]] uint8_t* ChainedPlanRun(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                          VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  constexpr int32_t kBelow = kItems - kArgc;
  constexpr auto general = &LeanPlanRun<kItems, kArgc, false, kVariables, kThen, true>;
  if (step.ready != c.ready) [[unlikely]]
    return general(context, c, m, decoded, step, sp, pc, last);
  // As LeanPlanRun reads them (one round: no go-on), each item a plain real (MarkedPlanItems), so
  // that the call's array has its kind words written before the reads and the items' are not kept
  // (the ways out take them all VALUE_REAL, as the usual rounds' do).
  double reals[kItems + 1];
  if constexpr (kBelow == 0) reals[0] = 0.0;
  ScriptValue args[kArgc > 0 ? kArgc : 1];
  PlanAway away{context, decoded, args};
  if constexpr (kArgc == 0) args[0] = RealValue(0.0);  // (passed, never read)
  for (int32_t j = 0; j < kArgc; ++j) {
    args[j].flags = 0;
    args[j].kind = VALUE_REAL;
  }
  constexpr bool kNodes = kThen == kLeanThenStoreOp && kBelow > 0;
  VariableNode* nodes[kBelow > 0 ? kBelow : 1];  // (read only after the reads, which fill them)
  if (!MarkedPlanItems<kItems, kBelow, kVariables, kNodes>(c, step, reals, args, nodes)) [[unlikely]]
    return PlanHandOverAway<general>(away, c, step, sp, pc, last);
  const VMChainOp& after = step.chain[kLeanPlanThen];
  // The successor run with the form's answer (no variable changed since the items were read).
  // kReals: the reals form's answer, its real kept at reals[kItems] for the way out.
  const auto answered = [&]<bool kReals>(ScriptValue answer) __attribute__((always_inline)) -> uint8_t* {
    VMStep& then = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(after.magic));
    if constexpr (kReals || kThen != kLeanThenDiscard) reals[kItems] = answer.real;
    VariableNode* storeNode = nullptr;
    if constexpr (kNodes) {
      if ((after.divisor & kLeanPlanStoreIntoLeft) != 0) [[likely]] storeNode = nodes[after.left];
    }
    if (RunPlannedThen<kItems, kBelow, kThen>(c, after, then, answer, reals, pc, last, storeNode)) [[likely]]
      return sp;
    return PlanRoundAnsweredAway<kItems, kBelow>(away, c, step, sp, reals, answer.real, kReals ? nullptr : &answer,
                                                 -1, pc, last);
  };
  const VMChainOp& call = step.chain[kLeanPlanCall];
  // The values used after the call but the step and the step context left in memory (the words'
  // pointers where they were passed) and read back after it, rather than kept in registers the
  // unit would save and restore at every round.
  asm("" : "+m"(away), "+m"(nodes), "+m"(sp), "+m"(pc), "+m"(last));
  if (call.code == kPlanCallReals) {
    const BuiltinRealsAnswer got = reinterpret_cast<BuiltinReals>(static_cast<uintptr_t>(call.magic))(args);
    if (got.answered) [[likely]] return answered.template operator()<true>(RealValue(got.real));
  } else if (call.magic != 0) {
    ScriptValue answer = RealValue(0.0);
    if (reinterpret_cast<BuiltinDirect>(static_cast<uintptr_t>(call.magic))(&answer, kArgc, args))
      return answered.template operator()<false>(answer);
  }
  return PlanRoundCallAway<kItems, kArgc, kThen>(away, c, step, sp, reals, -1, pc, last);
}

// ---- A planned unit's usual rounds ----
//
// A planned unit with a successor code of its own (kLeanPlanThenCodes), run by the step loop,
// most often runs round after round with every site holding the run's mark, each whole variable
// a plain real, its built-in's direct or reals form answering and the steps after it made as
// GoOnAfterPlan makes them: PlanRoundsRun runs those rounds alone, with no call on its way but
// the form's and the routines of the steps it goes on to, the words it writes kept in registers
// until a call or a way out needs them. Anything else before the form's call (the step not
// marked ready, no form, an item with no such answer) hands the step, at the start of a round
// and nothing having changed, to LeanPlanRun, which then runs it as the step loop would; the ways
// out after the call run as LeanPlanRun's, in cold helpers.

// Settles the words a step made inline left owed (`owed`, -1 for none), as LeanPlanRun does
// before any way out.
[[gnu::always_inline]] inline void SettleOwedWords(const VMStep& step, int64_t owed, int64_t* pc, int64_t* last) {
  if (owed >= 0) {
    *last = owed;
    *pc = step.pc;
  }
}

template <auto kRoutine>
[[gnu::noinline, gnu::cold]] uint8_t* PlanRoundHandOver(const PlanAway& away, StepContext& c, VMStep& step,
                                                        uint8_t* sp, int64_t owed, int64_t* pc, int64_t* last) {
  SettleOwedWords(step, owed, pc, last);
  return kRoutine(away.context, c, *c.m, away.decoded, step, sp, pc, last);
}

// The form declined: the call made the usual way (PlanCallAway), each item a plain real.
template <int32_t kItems, int32_t kArgc, uint8_t kThen>
[[gnu::noinline, gnu::cold]] uint8_t* PlanRoundCallAway(const PlanAway& away, StepContext& c, VMStep& step,
                                                        uint8_t* sp, double* reals, int64_t owed, int64_t* pc,
                                                        int64_t* last) {
  SettleOwedWords(step, owed, pc, last);
  uint32_t kinds[kItems];
  for (uint32_t& kind : kinds) kind = VALUE_REAL;
  return PlanCallAway<kItems, kArgc, kThen>(away, c, step, sp, reals, kinds, pc, last);
}

// The form's answer its successor did not take (null: the reals form's, `real`): as
// PlanAnsweredEndAway, each item a plain real.
template <int32_t kItems, int32_t kBelow>
[[gnu::noinline, gnu::cold]] uint8_t* PlanRoundAnsweredAway(const PlanAway& away, StepContext& c, VMStep& step,
                                                            uint8_t* sp, double* reals, double real,
                                                            const ScriptValue* answer, int64_t owed, int64_t* pc,
                                                            int64_t* last) {
  SettleOwedWords(step, owed, pc, last);
  uint32_t kinds[kItems];
  for (uint32_t& kind : kinds) kind = VALUE_REAL;
  reals[kItems] = real;
  return PlanAnsweredEndAway(away, c, step, sp, kBelow, kItems, reals, kinds, answer, pc, last);
}

// A planned unit's items read from sites holding the run's mark only, each whole variable a plain
// real (VALUE_REAL, nothing in its upper byte: the kind word every item then has), as PlanItems
// reads them (nodes as it notes them where kNodes); false, nothing changed, at the first item
// with no such answer. The read flags settled as PlanItems leaves them.
template <int32_t kItems, int32_t kBelow, bool kVariables, bool kNodes>
[[gnu::always_inline]] inline bool MarkedPlanItems(const StepContext& c, VMStep& step, double* reals, ScriptValue* args,
                                                   VariableNode** nodes) {
  StepReads reads;
#pragma GCC unroll 4
  for (int32_t k = 0; k < kItems; ++k) {
    double* real = k < kBelow ? &reals[k] : &args[kItems - 1 - k].real;
    const VMChainOp& p = step.chain[k];
    if (kVariables || p.code == kLeanPlanVar) {
      const VMVarSite& site = PlanSiteAt(step, static_cast<uint32_t>(p.magic));
      if (site.stamp != c.stamp) [[unlikely]]
        return false;
      VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
      if (node->value.kind != VALUE_REAL) [[unlikely]]
        return false;
      *real = node->value.real;
      reads.any = true;
      reads.list = true;
      if constexpr (kNodes) {
        if (k < kBelow) nodes[k] = node;
      }
    } else {
      uint32_t unused = VALUE_REAL;
      if (!PlanItem<false, false, true>(c, step, p, real, &unused, &reads)) [[unlikely]]
        return false;
    }
  }
  // (a read through the mark sets both flags)
  if (kVariables || reads.any) Variable_ClearReadFlags();
  return true;
}

// Whether MarkedPlanItems' reads of a planned unit's items may be held for the rounds after
// (HeldPlanItems): each item a whole variable, a constant or a variable and a constant
// (kLeanPlanVarConst). The nodes the variables' sites hold then go into `held` (null for a
// constant), as a read through the run's mark has just found them.
template <int32_t kItems, bool kVariables>
[[gnu::always_inline]] inline bool HoldPlanItems(VMStep& step, VariableNode** held) {
  for (int32_t k = 0; k < kItems; ++k) {
    const VMChainOp& p = step.chain[k];
    if (!kVariables && p.code == kLeanPlanConst) {
      held[k] = nullptr;
      continue;
    }
    if (!kVariables && p.code != kLeanPlanVar &&
        (p.code < kLeanPlanVarConst || p.code >= kLeanPlanVarConst + std::size(kLeanPlanVarConstOps)))
      return false;
    held[k] = PlanSiteAt(step, static_cast<uint32_t>(p.magic)).node;  // (the left site's: a variable's)
  }
  return true;
}

// MarkedPlanItems for a unit whose items' nodes a round of the same PlanRoundsRun found through the
// run's mark (HoldPlanItems: `held`, in the items' order): each node's value read where it is, with
// no site looked at; false, nothing changed but the items written, where MarkedPlanItems would
// answer false. The read flags settled as MarkedPlanItems leaves them.
template <int32_t kItems, int32_t kBelow, bool kVariables, bool kNodes>
[[gnu::always_inline]] inline bool HeldPlanItems(const VMStep& step, VariableNode* const* held, double* reals,
                                                 ScriptValue* args, VariableNode** nodes) {
  bool read = kVariables;
#pragma GCC unroll 4
  for (int32_t k = 0; k < kItems; ++k) {
    double* real = k < kBelow ? &reals[k] : &args[kItems - 1 - k].real;
    const VMChainOp& p = step.chain[k];
    if (kVariables || p.code == kLeanPlanVar) {
      const ScriptValue& value = held[k]->value;
      if (value.kind != VALUE_REAL) [[unlikely]]
        return false;
      *real = value.real;
      read = true;
      if constexpr (kNodes) {
        if (k < kBelow) nodes[k] = held[k];
      }
      continue;
    }
    if (p.code == kLeanPlanConst) {
      *real = p.leftConst;
      continue;
    }
    const ScriptValue& value = held[k]->value;
    if (value.Kind() != VALUE_REAL) [[unlikely]]
      return false;
    read = true;
    bool done;
    switch (p.code) {
      case kLeanPlanVarConst + 0: done = VMRealArith<kLeanPlanVarConstOps[0]>(value.real, p.rightConst, real); break;
      case kLeanPlanVarConst + 1: done = VMRealArith<kLeanPlanVarConstOps[1]>(value.real, p.rightConst, real); break;
      case kLeanPlanVarConst + 2: done = VMRealArith<kLeanPlanVarConstOps[2]>(value.real, p.rightConst, real); break;
      default: done = VMRealArith<kLeanPlanVarConstOps[3]>(value.real, p.rightConst, real); break;
    }
    if (!done) [[unlikely]]
      return false;
  }
  if (read) Variable_ClearReadFlags();
  return true;
}

// MarkedPlanItems for items whose sites may not hold the run's mark yet (a new run's first round):
// the items read as LeanPlanRun reads them (PlanItems, which marks the sites it reads), true where
// each of them is a plain real, as MarkedPlanItems answers; else false, the unit then handed to
// LeanPlanRun, which reads them again.
template <int32_t kItems, int32_t kBelow, bool kVariables, bool kNodes>
[[gnu::noinline, gnu::cold]] bool ReadPlanItemsAway(const StepContext& c, VMStep& step, double* reals, ScriptValue* args,
                                                    VariableNode** nodes) {
  uint32_t kinds[kItems];
  StepReads reads;
  VariableNode* found[kBelow > 0 ? kBelow : 1] = {};
  if (!PlanItems<kItems, kBelow, false, kVariables, false, kNodes>(c, step, reals, kinds, args, &reads, found))
    return false;
  for (int32_t k = 0; k < kBelow; ++k) {
    if (kinds[k] != VALUE_REAL) return false;
    if constexpr (kNodes) nodes[k] = found[k];
  }
  for (int32_t j = 0; j < kItems - kBelow; ++j) {
    if (args[j].kind != VALUE_REAL) return false;
  }
  return true;
}

template <int32_t kItems, int32_t kArgc, bool kVariables, uint8_t kThen>
[[gnu::noinline]] uint8_t* PlanRoundsRun(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                         VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  static_assert(kThen == kLeanThenBranch || kThen == kLeanThenStoreOp || kThen == kLeanThenDiscard);
  constexpr int32_t kBelow = kItems - kArgc;
  constexpr auto general = &LeanPlanRun<kItems, kArgc, false, kVariables, kThen>;
  // (the call slot is the run's once the step is marked ready: MarkPlanReady changes nothing else,
  // and LeanPlanRun would mark it first)
  if ((step.ready != c.ready && !MarkPlanReady(c, step)) ||
      (step.chain[kLeanPlanCall].code != kPlanCallReals && step.chain[kLeanPlanCall].magic == 0)) [[unlikely]]
    return general(context, c, m, decoded, step, sp, pc, last);
  const int64_t room = sp - m.base - kVMStackReserve;  // (for the steps it goes on to)
  context->sp = sp;  // (the stack top at every round's end, as LeanPlanRun sets it first)
  double reals[kItems + 1];  // the items under the arguments, then the result's real at kItems
  if constexpr (kBelow == 0) reals[0] = 0.0;  // (nothing under the arguments, but the array is passed on)
  // The call's array, the last item first: every item read here is a plain real, its kind word
  // written once.
  ScriptValue args[kArgc > 0 ? kArgc : 1];
  if constexpr (kArgc == 0) args[0] = RealValue(0.0);  // (passed, never read)
  for (int32_t j = 0; j < kArgc; ++j) {
    args[j].flags = 0;
    args[j].kind = VALUE_REAL;
  }
  PlanAway away{context, decoded, args};
  constexpr bool kNodes = kThen == kLeanThenStoreOp && kBelow > 0;
  VariableNode* nodes[kBelow > 0 ? kBelow : 1] = {};
  int32_t rounds = kPlanMostRounds;
  // The last word a step made inline ran, leading back to this unit: *last and *pc (the unit's
  // own) are owed (-1: none owed), as in LeanPlanRun.
  int64_t owed = -1;
  // The items' nodes once a round read them all through the run's mark (HoldPlanItems). The run
  // keeps its mark while the rounds go on (the one call that may give it a new one, a chained
  // step's, ends them then), so the sites keep those nodes: later rounds read the nodes alone.
  VariableNode* held[kItems] = {};
  bool holding = false;
  HeldGoOn back;  // (RoundsInlineGoOn)
  for (;;) {
    if (!(holding && HeldPlanItems<kItems, kBelow, kVariables, kNodes>(step, held, reals, args, nodes))) {
      if (MarkedPlanItems<kItems, kBelow, kVariables, kNodes>(c, step, reals, args, nodes)) {
        holding = HoldPlanItems<kItems, kVariables>(step, held);
      } else if (!ReadPlanItemsAway<kItems, kBelow, kVariables, kNodes>(c, step, reals, args, nodes)) [[unlikely]] {
        return PlanRoundHandOver<general>(away, c, step, sp, owed, pc, last);
      }
    }
    const VMChainOp& after = step.chain[kLeanPlanThen];
    const VMChainOp& call = step.chain[kLeanPlanCall];
    // The words the successor and the steps after it write, in registers until a call or a way
    // out takes them.
    int64_t to = 0, from = 0;
    // The successor run with the form's answer (no variable changed since the items were read);
    // false where it did not run (nothing changed then).
    const auto ranThen = [&](ScriptValue& answer) __attribute__((always_inline)) {
      VMStep& then = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(after.magic));
      if constexpr (kThen != kLeanThenDiscard) reals[kItems] = answer.real;
      VariableNode* storeNode = nullptr;
      if constexpr (kNodes) {
        if ((after.divisor & kLeanPlanStoreIntoLeft) != 0) storeNode = nodes[after.left];
      }
      constexpr bool kLeaveWords = kThen == kLeanThenDiscard;
      return RunPlannedThen<kItems, kBelow, kThen, kLeaveWords>(c, after, then, answer, reals, &to, &from, storeNode);
    };
    if (call.code == kPlanCallReals) {
      const BuiltinRealsAnswer got = reinterpret_cast<BuiltinReals>(static_cast<uintptr_t>(call.magic))(args);
      if (!got.answered) [[unlikely]]
        return PlanRoundCallAway<kItems, kArgc, kThen>(away, c, step, sp, reals, owed, pc, last);
      ScriptValue answer = RealValue(got.real);
      if (!ranThen(answer)) [[unlikely]]
        return PlanRoundAnsweredAway<kItems, kBelow>(away, c, step, sp, reals, got.real, nullptr, owed, pc, last);
    } else {
      ScriptValue answer = RealValue(0.0);
      if (!reinterpret_cast<BuiltinDirect>(static_cast<uintptr_t>(call.magic))(&answer, kArgc, args)) [[unlikely]]
        return PlanRoundCallAway<kItems, kArgc, kThen>(away, c, step, sp, reals, owed, pc, last);
      if (!ranThen(answer)) [[unlikely]]
        return PlanRoundAnsweredAway<kItems, kBelow>(away, c, step, sp, reals, answer.real, &answer, owed, pc, last);
    }
    // On as GoOnAfterPlan goes (the successor's words in `to` and `from`, a discard's unwritten).
    const VMStep& then = *reinterpret_cast<const VMStep*>(static_cast<uintptr_t>(after.magic));
    const VMChainOp* note;
    bool inlineTried = false;  // (the note's inline step failed its guards already)
    bool madeInline = false;  // (a discard's step made inline, its words in `to` and `from`)
    if constexpr (kThen == kLeanThenDiscard) {
      note = &step.chain[kLeanPlanGoOn];  // (it goes on at its next word only)
      int64_t inTo = 0, inFrom = 0;
      if (RoundsInlineGoOn(c, *note, room, &inTo, &inFrom, &back)) {
        to = inTo;
        from = inFrom;
        madeInline = true;
      } else {
        to = then.next;
        from = then.pc;
        inlineTried = true;
      }
    } else if constexpr (kThen == kLeanThenStoreOp) {
      note = &step.chain[kLeanPlanGoOn];
    } else {
      note = to == then.next ? &step.chain[kLeanPlanGoOn] : to == then.target ? &step.chain[kLeanPlanGoOn + 1] : nullptr;
    }
    if (!madeInline) {
      // The words written where the step loop or a routine may read them.
      const auto written = [&]() __attribute__((always_inline)) {
        *pc = to;
        *last = from;
      };
      if (note == nullptr || note->code == kGoOnNone) {
        written();
        return sp;
      }
      if (note->code == kGoOnNative) {
        VMStep& next = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(note->magic));
        written();
        if (next.shape != kShapeNative || next.rest != 0 || next.peak > room) return sp;
        uint8_t* out = ChainedRoutine(next.fuseState)(context, c, m, decoded, next, sp, pc, last);
        if (out != sp) return out;
        // A call that gave the run a new mark (a built-in that does not keep it) hands over.
        if (step.ready != c.ready) return sp;
        note = GoOnRoutineAt(next, *pc);  // (none at a negative *pc: the notes' words are never negative)
        if (note == nullptr) return sp;
        inlineTried = false;
      } else {
        written();
      }
      // *pc and *last written from here on: a step made inline writes its own or leads back.
      if (!inlineTried && RoundsInlineGoOn(c, *note, room, &to, &from, &back)) {
        if (to != static_cast<int64_t>(step.pc)) {
          *last = from;
          *pc = to;
          return sp;
        }
        owed = from;
      } else {
        VMStep& routine = *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(note->magic));
        if (routine.handler == reinterpret_cast<void (*)()>(&Resting) || routine.peak > room ||
            !reinterpret_cast<StepRoutine>(routine.handler)(c, routine, pc, last) || *pc != step.pc)
          return sp;
        owed = -1;
      }
    } else if (to == static_cast<int64_t>(step.pc)) {
      owed = from;  // (a discard's step made inline leads back here)
    } else {
      *last = from;
      *pc = to;
      return sp;
    }
    if (--rounds == 0 || step.rest != 0) [[unlikely]] {
      SettleOwedWords(step, owed, pc, last);
      return sp;
    }
  }
}

// ---- A planned call of the smaller or the larger of two reals, alone ----
//
// A planned step alone (LeanPlanState's `alone`) of two items, both arguments, whose built-in's
// reals form answers the smaller or the larger of them (BuiltinRealsOp) has a fuse state of its
// own for each (LeanPlanAloneState), whose routine (ExtremeAloneRun) works the answer out itself
// where LeanPlanRun would call the form. The built-in is looked at again whenever the built-in
// table changes (the call slot's generation, as MarkAloneReady notes it): where its form no longer
// answers so, the step goes back to LeanPlanRun's state for good.
template <bool kLarger>
[[gnu::noinline]] uint8_t* ExtremeAloneRun(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                           VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last);

// ExtremeAloneRun's step whose call slot was noted in another table's generation or with a
// profiler running: noted again (MarkAloneReady), its built-in looked at, and run as its state
// then says (NativeStep where the planned call may not run, as for LeanPlanRun).
template <bool kLarger>
[[gnu::noinline, gnu::cold]] uint8_t* ExtremeAloneNoted(VMExecContext* context, StepContext& c, const Machine& m,
                                                        VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc,
                                                        int64_t* last) {
  if (!MarkAloneReady(step)) return NativeStep(context, c, m, decoded, step, sp, pc, last);
  const uint8_t op = kLarger ? BUILTIN_REALS_LARGER : BUILTIN_REALS_SMALLER;
  if (step.chain[kLeanPlanCall].code != kPlanCallReals || g_VM.functions[step.callNumber].realsOp != op) {
    step.fuseState = LeanPlanState(2, 2, true);
    return LeanPlanRun<2, 2, true>(context, c, m, decoded, step, sp, pc, last);
  }
  return ExtremeAloneRun<kLarger>(context, c, m, decoded, step, sp, pc, last);
}

// LeanPlanRun<2, 2, true> for a built-in whose reals form answers the smaller (or, kLarger, the
// larger) of its two arguments: the answer worked out here and pushed, each variable read where it
// is (an argument or a site holding the run's mark: no call made). Where a read has no such
// answer or an argument's kind word carries marks, LeanPlanRun runs the step, nothing having
// changed.
template <bool kLarger>
[[gnu::noinline]] uint8_t* ExtremeAloneRun(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                           VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (step.chain[kLeanPlanCall].generation != g_VM.builtinGeneration || g_profilerFlag.active) [[unlikely]]
    return ExtremeAloneNoted<kLarger>(context, c, m, decoded, step, sp, pc, last);
  // The call's array holds the last item first: item 1 is args[0], item 0 args[1].
  StepReads reads;
  double first, second;
  uint32_t firstKind, secondKind;
  if (!PlanItem<true, false, true>(c, step, step.chain[0], &second, &secondKind, &reads) ||
      !PlanItem<true, false, true>(c, step, step.chain[1], &first, &firstKind, &reads) ||
      (firstKind | secondKind) != VALUE_REAL) [[unlikely]]
    return LeanPlanRun<2, 2, true>(context, c, m, decoded, step, sp, pc, last);
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  const double answer = (kLarger ? second > first : second < first) ? second : first;
  return PushAnsweredResult(context, m, step, sp, RealValue(answer), pc, last);
}

// The text a direct form may write its answer over (BuiltinDirect): that of the whole variable a
// STEP_STORE_TOP successor stores the answer into, where its site holds the run's mark (so the
// store takes the answer as StoreTextResult does) and the text is none of the arguments; else
// null.
[[gnu::always_inline]] inline char* GivenText(const StepContext& c, const VMStep& then, const ScriptValue* args,
                                             int32_t argc) {
  if (then.shape != kShapeStoreTop) return nullptr;
  const VMVarSite& site = then.sites[0];
  if (site.stamp != c.stamp || site.node->value.Kind() != VALUE_STRING) return nullptr;
  char* text = site.node->value.str;
  for (int32_t j = 0; j < argc; ++j) {
    if (args[j].Kind() == VALUE_STRING && args[j].str == text) return nullptr;
  }
  return text;
}

// What DirectOverGivenText did: the direct form declined, answered (in its `answer`), or wrote its
// answer over the given text, which is then stored.
constexpr int kDirectDeclined = 0, kDirectAnswered = 1, kDirectStored = 2;

// A direct form that takes a text (BuiltinDirect) asked for a lean unit's call, handed the text
// GivenText finds. Where it wrote its answer over that text, the store is done as StoreTextResult
// would do it (the append's remembered length no longer the text's) and the caller goes on after
// the successor; otherwise the given text is still the variable's.
// Inline for DirectTextsRun; DirectOverGivenText is its out-of-line form.
[[gnu::always_inline]] inline int DirectOverGivenTextInline(const StepContext& c, BuiltinDirect direct,
                                                            const VMStep& then, const ScriptValue* args,
                                                            int32_t argc, ScriptValue* answer) {
  char* given = GivenText(c, then, args, argc);
  if (given != nullptr) {
    answer->str = given;
    answer->kind = VALUE_STRING;
  }
  if (!direct(answer, argc, args)) return kDirectDeclined;
  if (given == nullptr || answer->str != given || answer->Kind() != VALUE_STRING) return kDirectAnswered;
  Variable_ClearArrayIndexError();
  then.sites[0].node->value.kind = VALUE_STRING;
  if (g_VM.appendText == given) [[unlikely]]
    g_VM.appendText = nullptr;
  return kDirectStored;
}
[[gnu::noinline]] int DirectOverGivenText(const StepContext& c, BuiltinDirect direct, const VMStep& then,
                                          const ScriptValue* args, int32_t argc, ScriptValue* answer) {
  return DirectOverGivenTextInline(c, direct, then, args, argc, answer);
}

// LeanTextsRun's successor on the call's result: a comparison's branch or an operator's store
// the step's plan made (kLeanPlanThenReady) as LeanPlanRun runs it (reals[kItems] taking the
// result's real), any other as RunLeanSuccessor<true> runs it.
template <int32_t kItems, int32_t kArgc>
[[gnu::always_inline]] inline bool RunTextsSuccessor(const StepContext& c, const VMStep& step, VMStep& then,
                                                     ScriptValue& result, double* reals, int32_t below, int64_t* pc,
                                                     int64_t* last) {
  if constexpr (kItems != 0) {
    const VMChainOp& plan = step.chain[kLeanPlanThen];
    if ((plan.divisor & kLeanPlanThenReady) != 0 && (plan.code == kLeanThenBranch || plan.code == kLeanThenStoreOp)) {
      reals[kItems] = result.real;  // (RunPlannedThen takes a real result only)
      return RunPlannedThen<kItems, kItems - kArgc>(c, plan, then, result, reals, pc, last);
    }
  }
  return RunLeanSuccessor<true>(c, then, result, reals, below, pc, last);
}

// The texts form's items read (LeanTextsRun, DirectTextsRun): each a variable holding a real, or a
// text where it is an argument, or a constant; the items under the arguments into `reals` and
// `kinds`, the arguments into `args` (the last item first, as InvokeBuiltin passes them). False,
// with nothing changed, where an item is none of those or a variable's site lacks the run's mark.
[[gnu::always_inline]] inline bool ReadTextsItems(const StepContext& c, const VMStep& step, int32_t items,
                                                  int32_t below, ScriptValue* args, double* reals, uint32_t* kinds) {
  reals[0] = 0.0;  // (none under the arguments: nothing to read, but the arrays are passed on)
  kinds[0] = VALUE_REAL;
  const uint64_t stamp = c.stamp;
  bool read = false;  // a variable was read (each from a list: its site holds the mark)
#pragma GCC unroll 4
  for (int32_t k = 0; k < items; ++k) {
    const VMNode& n = step.nodes[k];
    uint64_t bits;
    uint32_t kind = VALUE_REAL;
    if (n.kind == STEP_NODE_VAR) {
      const VMVarSite& site = step.sites[n.site];
      if (site.stamp != stamp) [[unlikely]]
        return false;
      const ScriptValue& value = site.node->value;  // never null on a stamped site (SiteNode)
      const ValueKind held = value.Kind();
      if (held != VALUE_REAL && (held != VALUE_STRING || k < below)) [[unlikely]]
        return false;
      bits = value.bits;
      kind = held == VALUE_REAL ? value.kind : VALUE_STRING;  // a held real's word may carry marks
      read = true;
    } else if (n.kind == STEP_NODE_DOUBLE) {
      bits = std::bit_cast<uint64_t>(n.d);
    } else {
      const char* text = nullptr;
      if (k < below || !LeanTextConstant(n, &text)) [[unlikely]]
        return false;
      bits = reinterpret_cast<uintptr_t>(text);
      kind = VALUE_STRING;
    }
    if (k < below) {
      reals[k] = std::bit_cast<double>(bits);
      kinds[k] = kind;
    } else {
      ScriptValue& arg = args[items - 1 - k];
      arg.bits = bits;
      arg.flags = 0;
      arg.kind = kind;
    }
  }
  if (read) {
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
  }
  return true;
}

// The texts form of the lean unit (kVMFuseLeanTexts) where every item is a leaf of its own and
// every variable among them was read in this run already (its site holds the mark): each read
// once, straight into the call's argument array (the items under the arguments into `reals`,
// which only the successor takes), then the call and the successor as LeanNativeRun<true> makes
// them. An unmarked site, any item that is not a real, a text argument or a constant, or a guard
// of the call failing hands the whole step to LeanNativeRun<true> before anything has changed,
// which decides as it always has. kItems and kArgc, where not 0, are the step's item and argument
// counts (LeanTextsStep chooses), so that the items are read without a loop.
template <int32_t kItems, int32_t kArgc>
[[gnu::noinline]] uint8_t* LeanTextsRun(VMExecContext* context, StepContext& c, const Machine& m,
                                        VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  constexpr int32_t kRoom = kItems != 0 ? kItems : kVMStepMaxNodes;  // the arguments' array
  const int32_t number = step.callNumber;
  const int32_t items = kItems != 0 ? kItems : step.nativeItems;
  if (step.nodeCount != items || number >= g_VM.functionCount || g_profilerFlag.active) [[unlikely]]
    return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[number];
  VMStep& then = decoded->steps[step.fuseWith - 1];
  const int32_t argc = kItems != 0 ? kArgc : step.argc;
  const int32_t below = items - argc;  // all taken by `then` with the result
  const int64_t room = sp - 16 * static_cast<int64_t>(below + 1) - m.base - kVMStackReserve;
  if (entry.func == nullptr || !entry.keepsRun || !entry.readsArguments || then.peak > room) [[unlikely]]
    return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
  ScriptValue args[kRoom];            // the last item first, as InvokeBuiltin passes them
  double reals[kVMStepMaxNodes];      // the items under the arguments (the successor's depths index them)
  uint32_t kinds[kVMStepMaxNodes];
  if (!ReadTextsItems(c, step, items, below, args, reals, kinds)) [[unlikely]]
    return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
  if (entry.direct != nullptr) {
    // The built-in's direct form, as LeanPlanRun asks it: no call to set up, and the run goes on.
    ScriptValue answer = RealValue(0.0);
    bool answered;
    if (entry.directTakesText) {
      const int done = DirectOverGivenText(c, entry.direct, then, args, argc, &answer);
      if (done == kDirectStored) {
        *last = then.pc;
        *pc = then.next;
        context->sp = sp;
        return sp;
      }
      answered = done == kDirectAnswered;
    } else {
      answered = entry.direct(&answer, argc, args);
    }
    if (answered) {
      if (RunTextsSuccessor<kItems, kArgc>(c, step, then, answer, reals, below, pc, last)) [[likely]] {
        context->sp = sp;
        return sp;
      }
      context->pc = step.lastPc;
      context->nextPc = step.next;
      return LeanNativeEnd(context, c, m, decoded, step, sp, below, reals, kinds, answer, pc, last);
    }
  }
  ScriptValue result = CallEntry(context, step, entry, sp, argc, args);
  g_VM.current = context;
  if (RunGoesOn(context, m)) [[likely]] {
    if (RunTextsSuccessor<kItems, kArgc>(c, step, then, result, reals, below, pc, last)) [[likely]] {
      context->sp = sp;
      return sp;
    }
  }
  return LeanNativeEnd(context, c, m, decoded, step, sp, below, reals, kinds, result, pc, last);
}

// A lean unit with texts: a step whose first site holds this run's mark most often finds them all
// marked (LeanTextsRun's reads); one coming after a built-in that took a fresh mark reads them all
// as ReadSite reads.
// kItems, kArgc: the step's counts where its fuse state says them (LeanTextsState), else 0.
template <int32_t kItems, int32_t kArgc>
[[gnu::noinline]] uint8_t* LeanTextsStep(VMExecContext* context, StepContext& c, const Machine& m, VMDecoded* decoded,
                                         VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (step.sites[0].stamp == c.stamp) return LeanTextsRun<kItems, kArgc>(context, c, m, decoded, step, sp, pc, last);
  return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
}

// PlanCallMayRun once for a run of steps, as MarkPlanReady marks a planned step, where the
// built-in also has a direct form, only reads its arguments and the step's `items` items are
// each a leaf of their own. A mark MarkPlanReady left in the same run means the same: the step
// turned to this form in that run, and turned only where those held, nothing a run goes on over
// changing them.
[[gnu::noinline, gnu::cold]] bool MarkDirectTextsReady(const StepContext& c, VMStep& step, int32_t items) {
  if (!PlanCallMayRun(step) || step.nodeCount != items) return false;
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  if (entry.direct == nullptr || !entry.readsArguments) return false;
  step.ready = c.ready;
  return true;
}

// DirectTextsRun's end once its successor ran (the context's stack top set): where the plan the
// step was fused with noted a built-in call step at the word the successor left *pc at
// (kLeanPlanGoOn, kLeanPlanGoOn + 1; both 0 unless LookForFusedSuccessor made that plan, which a
// step has for good once made), that step runs now as the step loop would run it (GoOnAfterPlan's
// test), through its chained routine, which goes on to no further call step.
[[gnu::always_inline]] inline uint8_t* GoOnAfterTexts(VMExecContext* context, StepContext& c, const Machine& m,
                                                      VMDecoded* decoded, const VMStep& step, const VMStep& then,
                                                      uint8_t* sp, int64_t* pc, int64_t* last) {
  const uintptr_t at = *pc == then.next     ? step.chain[kLeanPlanGoOn].magic
                       : *pc == then.target ? step.chain[kLeanPlanGoOn + 1].magic
                                            : 0;
  if (at == 0) return sp;
  VMStep& next = *reinterpret_cast<VMStep*>(at);
  if (next.shape != kShapeNative || next.rest != 0 || next.peak > sp - m.base - kVMStackReserve) return sp;
  return ChainedRoutine(next.fuseState)(context, c, m, decoded, next, sp, pc, last);
}

// The texts form of a step with kItems leaves of their own, kArgc of them arguments, whose
// built-in has a direct form: the step marked ready for the run (MarkDirectTextsReady), each item read
// as LeanTextsRun reads it, then the direct form asked as LeanTextsRun asks it, handed the text
// of the STEP_STORE_TOP successor's variable where it takes one (GivenText): an answer written
// over that text is the store done; any other answer runs the successor as LeanTextsRun runs it.
// Any guard failing before the direct form is asked, or the direct form declining, hands the
// step to LeanTextsStep or LeanTextsRun with nothing changed, which decide as they always have.
// Once the successor ran, the step goes on into a built-in call step after it (GoOnAfterTexts)
// unless kChained: reached so itself (ChainedRoutine).
template <int32_t kItems, int32_t kArgc, bool kChained>
[[gnu::noinline]] uint8_t* DirectTextsRun(VMExecContext* context, StepContext& c, const Machine& m,
                                          VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  constexpr int32_t kBelow = kItems - kArgc;  // all taken by `then` with the result
  if (step.ready != c.ready && !MarkDirectTextsReady(c, step, kItems)) [[unlikely]]
    return LeanTextsStep<kItems, kArgc>(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  const BuiltinDirect direct = entry.direct;
  VMStep& then = decoded->steps[step.fuseWith - 1];  // (its room within the step's peak: TurnToTexts)
  ScriptValue args[kArgc];        // the last item first, as InvokeBuiltin passes them
  double reals[kVMStepMaxNodes];  // the items under the arguments (the successor's depths index them)
  uint32_t kinds[kVMStepMaxNodes];
  if (!ReadTextsItems(c, step, kItems, kBelow, args, reals, kinds)) [[unlikely]]
    return LeanTextsStep<kItems, kArgc>(context, c, m, decoded, step, sp, pc, last);
  ScriptValue answer = RealValue(0.0);
  const int done = !entry.directTakesText ? (direct(&answer, kArgc, args) ? kDirectAnswered : kDirectDeclined)
                                          : DirectOverGivenTextInline(c, direct, then, args, kArgc, &answer);
  if (done == kDirectDeclined) [[unlikely]]
    return LeanTextsRun<kItems, kArgc>(context, c, m, decoded, step, sp, pc, last);
  if (done == kDirectStored) {
    *last = then.pc;
    *pc = then.next;
    context->sp = sp;
    // On into the step after the store (TurnToTexts; the step's peak covers it), as the step
    // loop would run it next: where its guards fail, nothing changed, and the step loop finds it
    // at *pc and runs it again.
    if (VMStep* follow = step.followNext) reinterpret_cast<StepRoutine>(follow->handler)(c, *follow, pc, last);
    return sp;
  }
  if (RunTextsSuccessor<kItems, kArgc>(c, step, then, answer, reals, kBelow, pc, last)) [[likely]] {
    context->sp = sp;
    if constexpr (!kChained) return GoOnAfterTexts(context, c, m, decoded, step, then, sp, pc, last);
    return sp;
  }
  context->pc = step.lastPc;
  context->nextPc = step.next;
  return LeanNativeEnd(context, c, m, decoded, step, sp, kBelow, reals, kinds, answer, pc, last);
}

// DirectTextsRun where the step's first site holds this run's mark; else the step read as
// LeanTextsStep sends it (after a built-in that took a fresh mark).
template <int32_t kItems, int32_t kArgc, bool kChained>
[[gnu::noinline]] uint8_t* DirectTextsStep(VMExecContext* context, StepContext& c, const Machine& m,
                                           VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (step.sites[0].stamp == c.stamp)
    return DirectTextsRun<kItems, kArgc, kChained>(context, c, m, decoded, step, sp, pc, last);
  return LeanNativeRun<true>(context, c, m, decoded, step, sp, pc, last);
}

// The join of `left` (leftLength bytes) and `right` (rightLength bytes) stored into the join's
// variable (STEP_JOIN_TOP), as the pop stores it: written over the text the variable holds where
// its block has the room (MemoryManager::FitText), else into a new block moved over it; then
// `result`, where there is one (the built-in's answer holding `right`), released. False (nothing
// changed, the result still the caller's) for a variable that is not there or holds anything but
// a text, or a joined text longer than the machine allows.
[[gnu::always_inline]] inline bool JoinInto(const StepContext& c, VMStep& then, const char* left, size_t leftLength,
                                            const char* right, size_t rightLength, ScriptValue* result) {
  VMVarSite& site = then.sites[0];
  VariableNode* node = site.builtin ? nullptr : ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_STRING) return false;
  const size_t length = leftLength + rightLength;
  if (static_cast<int64_t>(length) > kVMMaxTextLength) return false;
  char* old = node->value.str;
  // (neither raw text is the variable's: `left` is the string table's or the stack's, `right` a
  // new block or the caller's own bytes)
  char* text = old != nullptr && MemoryManager::FitText(old, length) ? old : MemoryManager::NewText(length);
  if (leftLength > 0) std::memcpy(text, left, leftLength);
  if (rightLength > 0) std::memcpy(text + leftLength, right, rightLength);
  text[length] = '\0';
  if (result != nullptr) {
    MemoryManager::Free(result->str);
    result->bits = 0;  // released, as ReleaseValue leaves it
    result->kind = VALUE_UNDEFINED;
  }
  Variable_ClearArrayIndexError();
  node->value.str = text;
  node->value.kind = VALUE_STRING;
  if (text != old) {
    MemoryManager::Free(old);
  } else if (g_VM.appendText == old) {
    g_VM.appendText = nullptr;  // the append's remembered length is no longer the text's
  }
  return true;
}

// The join of a built-in call's text result: `left` and the result's text joined (JoinInto), the
// result released.
[[gnu::noinline]] bool JoinResult(const StepContext& c, VMStep& then, const char* left, size_t leftLength,
                                  ScriptValue& result) {
  const char* right = result.str;
  return JoinInto(c, then, left, leftLength, right, right != nullptr ? std::strlen(right) : 0, &result);
}

// The join of the text a built-in's text form wrote (BuiltinText): `left` and those `length`
// bytes joined (JoinInto).
[[gnu::noinline]] bool JoinWritten(const StepContext& c, VMStep& then, const char* left, size_t leftLength,
                                   const char* written, size_t length) {
  return JoinInto(c, then, left, leftLength, written, length, nullptr);
}

// A join step covering the push of its raw text (nativeJoinText) keeps that text as StringTable_Get
// answers it, and its length, in its chain's first operation (a join step has no plan): in `text`
// and `divisor`, in the table's generation held in `magic`.
constexpr int32_t kJoinRawText = 0;

// The raw text of a join step covering its push looked up now and kept (kJoinRawText); false
// (nothing kept) for an index the table does not hold, a null text or one longer than a joined
// text may be.
[[gnu::noinline, gnu::cold]] bool ResolveJoinText(VMStep& step) {
  const char* text = nullptr;
  if (!StringTable_Get(step.fieldId, &text) || text == nullptr) return false;
  const size_t length = std::strlen(text);
  if (static_cast<int64_t>(length) > kVMMaxTextLength) return false;
  VMChainOp& raw = step.chain[kJoinRawText];
  raw.text = text;
  raw.divisor = static_cast<uint32_t>(length);
  raw.magic = TextTableGeneration();
  return true;
}

// A join step's item form, noted in its chain's second operation (`code`) at its first run: not
// looked at yet, any nodes (EvaluateLeanItems), or one item `(u op v) op2 w` of three leaves
// (PairItem).
constexpr int32_t kJoinItemForm = 1;
constexpr uint8_t kJoinItemsUnseen = 0, kJoinItemsNodes = 1, kJoinItemsPair = 2;

// A leaf of a join's pair item: a whole variable, or a constant read as its operator reads it.
[[gnu::cold]] bool IsJoinLeaf(const VMNode& n) {
  return (n.kind == STEP_NODE_VAR && n.micro == kMicroVar) || (n.kind == STEP_NODE_INT && n.micro == kMicroInt) ||
         (n.kind == STEP_NODE_DOUBLE && n.micro == kMicroDouble);
}

// Notes a join step's item form (kJoinItemForm) and answers whether it is the pair item: one item
// of five nodes, `(u op v) op2 w` (IsPairItem) of join leaves.
[[gnu::noinline, gnu::cold]] bool NoteJoinItems(VMStep& step) {
  const bool pair = step.nativeItems == 1 && step.argc == 1 && step.nodeCount == 5 && IsPairItem(step.nodes, IsJoinLeaf);
  step.chain[kJoinItemForm].code = pair ? kJoinItemsPair : kJoinItemsNodes;
  return pair;
}

// A join step's call passed over for a while (VMStep::rest): a step that also covers the push of the
// raw text (nativeJoinText) never runs as NativeStep runs a call, as that would not push it; the
// words run in its place.
[[gnu::noinline, gnu::cold]] uint8_t* RestJoin(VMStep& step) {
  step.rest = kVMStepRest;
  return nullptr;
}

// A built-in call step whose successor is a join (kVMFuseJoin): while the built-in keeps the run,
// no profiler runs and the join has room, its items (reals) read as LeanNativeRun reads them, the
// call made as InvokeBuiltin makes it (or, for a built-in with a text form, the text it writes taken
// in place of the call's answer), then a text result joined (JoinResult, JoinWritten) with the raw text
// under it (taken off the stack as the add takes it: its block freed), or, for a step covering the
// push of that text too (nativeJoinText), with the string table's text, which is then never
// copied; the steps go on after the join. A text item, or a built-in that does not keep the run or
// is not there, turns the step back to NativeStep for good (one covering the push is passed over
// for a while instead, nothing changed, the words pushing the text and the call's own step running
// after it). A result that is no text, or a join that cannot run, leaves the raw text and the
// result pushed and the steps going on as NativeStep says (the join then runs as its words).
[[gnu::noinline]] uint8_t* JoinNativeRun(VMExecContext* context, StepContext& c, const Machine& m,
                                         VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  const int32_t number = step.callNumber;
  const bool covered = step.nativeJoinText;
  if (number >= g_VM.functionCount || g_profilerFlag.active) [[unlikely]]
    return covered ? RestJoin(step) : NativeStep(context, c, m, decoded, step, sp, pc, last);
  const BuiltinFunctionEntry& entry = g_VM.functions[number];
  VMStep& then = VM_StepAt(&decoded->steps[0], decoded->stepAt[step.next]);
  const int32_t items = step.nativeItems;
  const int32_t argc = step.argc;
  const int64_t room = sp - 16 - m.base - kVMStackReserve;
  // The raw text: the string table's (kept in the step), or the item on top of the stack.
  const char* left = nullptr;
  bool found;
  if (covered) {
    found = step.chain[kJoinRawText].magic == TextTableGeneration() || ResolveJoinText(step);
    left = step.chain[kJoinRawText].text;
  } else {
    found = m.Used(sp) >= 4 && *m.TagAt(sp) == vm::TAG_STRING && vm::StringPeek(context, Load<uint32_t>(sp), &left);
  }
  if (entry.func == nullptr || !entry.keepsRun || then.peak > room || !found) [[unlikely]] {
    if (covered) return RestJoin(step);
    if (entry.func == nullptr || !entry.keepsRun) step.fuseState = kVMFuseSeen;
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  }
  double reals[kVMStepMaxNodes];
  uint32_t kinds[kVMStepMaxNodes];
  StepReads reads;
  bool read = true;
  if (step.nodeCount == items) {
    for (int32_t k = 0; k < items && read; ++k) {
      const VMNode& n = step.nodes[k];
      kinds[k] = VALUE_REAL;
      reals[k] = n.d;
      read = n.kind == STEP_NODE_DOUBLE ||
             (n.kind == STEP_NODE_VAR && ReadSite(c, step.sites[n.site], &reals[k], &reads, nullptr, &kinds[k]));
    }
  } else if (const uint8_t form = step.chain[kJoinItemForm].code;
             form == kJoinItemsPair || (form == kJoinItemsUnseen && NoteJoinItems(step))) {
    kinds[0] = VALUE_REAL;
    read = PairItem(c, step, step.nodes, &reals[0], &reads) || EvaluateLeanItems(c, step, reals, kinds, &reads);
  } else {
    read = EvaluateLeanItems(c, step, reals, kinds, &reads);
  }
  if (!read) [[unlikely]] {
    if (covered) return RestJoin(step);
    step.fuseState = kVMFuseSeen;
    return NativeStep(context, c, m, decoded, step, sp, pc, last);
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  ScriptValue args[kVMStepMaxNodes];
  for (int32_t j = 0; j < argc; ++j) {
    const int32_t k = items - 1 - j;
    args[j].real = reals[k];
    args[j].flags = 0;
    args[j].kind = kinds[k];
  }
  const size_t leftLength = covered ? step.chain[kJoinRawText].divisor : left != nullptr ? std::strlen(left) : 0;
  // A built-in with a text form writes its answer here, to be joined without a call or a block
  // of its own; where it writes none, or the join cannot run, the call is made as below.
  bool joined = false;
  if (const BuiltinText text = BuiltinTextOf(entry)) {
    char written[kBuiltinTextRoom];
    char* const end = written + sizeof(written);
    const char* first = text(argc, args, end);
    joined = first != nullptr && JoinWritten(c, then, left, leftLength, first, static_cast<size_t>(end - first));
  }
  ScriptValue result = RealValue(0.0);
  if (!joined) {
    result = CallEntry(context, step, entry, sp, argc, args);
    if (!entry.readsArguments) {
      for (int32_t j = 0; j < argc; ++j) {
        if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
      }
    }
    g_VM.current = context;
    joined = RunGoesOn(context, m) && result.Kind() == VALUE_STRING && JoinResult(c, then, left, leftLength, result);
  }
  if (joined) [[likely]] {
    if (!covered) {
      char* raw = nullptr;
      if (vm::StringTake(context, Load<uint32_t>(sp), &raw)) MemoryManager::Free(raw);
      m.TagRawBytes(sp, 4);
      sp += 4;
    }
    context->sp = sp;
    *last = then.lastPc;
    *pc = then.next;
    return sp;
  }
  if (covered) sp = vm::PushString(context, sp, DuplicateString(left));
  return LeanNativeEnd(context, c, m, decoded, step, sp, 0, reals, kinds, result, pc, last);
}

// A built-in call step's routine by its fuse state: NativeStep, PairNativeRun for a pair,
// LeanNativeRun and LeanTextsStep for the lean forms, then LeanPlanRun by items and arguments,
// with its successor, alone, then with its successor on whole variables only (LeanPlanState;
// NativeStep where argc would exceed items, which no plan has), then LeanTextsStep by the texts
// form's counts (LeanTextsState), then DirectTextsStep by the same counts.
template <size_t k, bool kChained = false>
constexpr NativeRoutine NativeRoutineFor() {
  if constexpr (k == kVMFuseLean) {
    return &LeanNativeRun<false>;
  } else if constexpr (k == kVMFuseLeanTexts) {
    return &LeanTextsStep<0, 0>;
  } else if constexpr (k == kLeanPlanSmallerAlone || k == kLeanPlanLargerAlone) {
    return &ExtremeAloneRun<k == kLeanPlanLargerAlone>;
  } else if constexpr (k >= kDirectTextsFirst) {
    constexpr auto shape = kLeanTextsShapes[k - kDirectTextsFirst];
    return &DirectTextsStep<shape.first, shape.second, kChained>;
  } else if constexpr (k >= kLeanTextsFirst) {
    constexpr auto shape = kLeanTextsShapes[k - kLeanTextsFirst];
    return &LeanTextsStep<shape.first, shape.second>;
  } else if constexpr (k == kVMFusePair) {
    return &PairNativeRun;
  } else if constexpr (k == kVMFuseJoin) {
    return &JoinNativeRun;
  } else if constexpr (k < kVMFusePlanned) {
    return &NativeStep;
  } else {
    constexpr int32_t block = static_cast<int32_t>(k - kVMFusePlanned) / kLeanPlanAlone;
    constexpr int32_t plan = static_cast<int32_t>(k - kVMFusePlanned) % kLeanPlanAlone;
    constexpr int32_t items = plan / kLeanPlanRow;
    constexpr int32_t argc = plan % kLeanPlanRow;
    constexpr int32_t codes = static_cast<int32_t>(std::size(kLeanPlanThenCodes));
    constexpr bool variables = block == 2 || (block >= 3 && block < 3 + codes);
    constexpr uint8_t then = block < 3 ? kLeanThenAny : kLeanPlanThenCodes[(block - 3) % codes];
    if constexpr (items >= 1 && argc <= items) {
      if constexpr (kChained && block != 1) return &ChainedPlanRun<items, argc, variables, then>;
      if constexpr (!kChained && then != kLeanThenAny) return &PlanRoundsRun<items, argc, variables, then>;
      return &LeanPlanRun<items, argc, block == 1, variables, then>;
    }
    return &NativeStep;
  }
}
template <bool kChained, size_t... k>
constexpr std::array<NativeRoutine, sizeof...(k)> NativeRoutineTable(std::index_sequence<k...>) {
  return {NativeRoutineFor<k, kChained>()...};
}
constexpr size_t kFuseStates = kLeanPlanLargerAlone + 1;
constexpr auto kNativeRoutines = NativeRoutineTable<false>(std::make_index_sequence<kFuseStates>{});
constexpr auto kChainedRoutines = NativeRoutineTable<true>(std::make_index_sequence<kFuseStates>{});
// (a built-in call step's state is always one of the table's, as for LeanNativeStep)
inline NativeRoutine ChainedRoutine(uint8_t fuseState) { return kChainedRoutines[fuseState]; }
static_assert(LeanPlanState(kLeanPlanItems, kLeanPlanItems, false, false, kLeanPlanThenCodes[std::size(kLeanPlanThenCodes) - 1]) <
              kLeanTextsFirst);
static_assert(kFuseStates <= 256, "fuse states fit their byte");

}  // namespace

// A built-in call step as the step loop runs it: its fuse state's routine (kNativeRoutines).
// Its own routine, so that the step loop pays no more than the call.
[[gnu::noinline]] uint8_t* LeanNativeStep(VMExecContext* context, StepContext& c, const Machine& m,
                                          VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  return kNativeRoutines[step.fuseState](context, c, m, decoded, step, sp, pc, last);
}

}  // namespace vmrun
