// A script call's plan: a call step whose arguments and locals are linked with fewer reads and
// stores, its items read as the plan says, without the evaluator's loop. RunSteps (VM_Steps.cpp)
// reaches it through RunCallWithVariables; PrepareStep through BuildCallPlan.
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

// ---- A script call's plan ----
//
// A call step with whole variables among its items (kShapeCallVars) whose items (at most
// kVMChainMaxOps) are each a whole variable, a real constant, an item taken off the stack, one
// add, sub, mul or div of two such leaves, or a leaf mod a positive integer constant has their
// shape worked out at its first run (BuildCallPlan): chain[k] says how item k is read, as for the
// lean unit's plan (a script call step has no register form either), and fuseState, which only
// built-in call steps use otherwise, is kVMFusePlanned + the count of items, past kCallPlanLeafForm
// more where every item is a whole variable or a constant and none is taken (RunPlannedCall's
// leaf form, which tells the two apart with one test). RunCallWithVariables then reads the items
// as the plan says, without the evaluator's loop.
// The item codes past the lean plan's: an item taken off the stack (its node in `left`), and a
// leaf mod a constant (the mod's node in `dst`, its reciprocal there, PrepareNodes). A leaf taken
// off the stack is marked in `divisor` (its node in `left` or `right`), and its half of `magic`
// holds its byte offset from the stack top: it is read where it lies (TakenHoldReals checks the
// items first).
constexpr uint8_t kCallPlanStack = 4, kCallPlanMod = 5;
constexpr uint32_t kCallPlanStackLeft = 4, kCallPlanStackRight = 8;
// A leaf mod a constant whose leaf is a whole variable has a code of its own (the constant in
// `divisor` then, its reciprocal in `generation`), and so has an operator for each kind of its two
// leaves (kCallPlanOperands + 3 * left + right, each a CallPlanLeafKind): the read takes each leaf
// as its code says, without testing `divisor`.
enum CallPlanLeafKind : uint8_t { CALL_LEAF_VAR, CALL_LEAF_CONST, CALL_LEAF_STACK, CALL_LEAF_KINDS };
constexpr uint8_t kCallPlanModVar = 6, kCallPlanOperands = 7;

// A planned step's fuseState past kVMFusePlanned + kCallPlanAnyForm (and kVMChainMaxOps more) runs
// RunPlannedCallAny alone: its items' sites seldom hold the run's mark (most often a call step in
// a called script, where each run is a new one, reading its locals). Past kVMFusePlanned +
// kCallPlanLeafForm, a plan of at most kCallPlanFewItems items, each a whole variable or a
// constant, none taken (BuildCallPlan). From kVMFusePlanned + kCallPlanCountedForm, the fast form
// and the leaf form again for a plan of at most kCallPlanFewItems items passing one to four
// arguments, the count of arguments in the state too (CallPlanCountedState).
constexpr uint8_t kCallPlanAnyForm = kVMChainMaxOps + 1;
constexpr uint8_t kCallPlanLeafForm = 2 * kCallPlanAnyForm;
constexpr uint8_t kCallPlanCountedForm = 3 * kCallPlanAnyForm;
constexpr int32_t kCallPlanFewItems = 6;
constexpr uint8_t CallPlanCountedState(bool leaves, int32_t items, int32_t argc) {
  return static_cast<uint8_t>(kVMFusePlanned + kCallPlanCountedForm + ((leaves ? kCallPlanFewItems : 0) + items - 1) * 4 +
                              argc - 1);
}
static_assert(kVMFusePlanned + kCallPlanCountedForm + 2 * kCallPlanFewItems * 4 - 1 <= 255,
              "the forms' states fit the step's byte");

// One leaf of a planned script call item (node `k`): a whole variable, a constant (an int one
// only as an operand) or an item taken off the stack, noted in `p` as its left or right; false
// for any other node.
[[gnu::cold]] bool PlanCallLeaf(const VMNode& n, int32_t k, bool operand, bool right, VMChainOp* p) {
  bool isConst = false;
  uint8_t& place = right ? p->right : p->left;
  if (n.kind == STEP_NODE_STACK) {
    if (n.micro != kMicroDouble) return false;
    place = static_cast<uint8_t>(k);
    p->divisor |= right ? kCallPlanStackRight : kCallPlanStackLeft;
    return true;
  }
  if (!PlanLeaf(n, operand, &place, right ? &p->rightConst : &p->leftConst, &isConst)) return false;
  if (isConst) p->divisor |= right ? kLeanPlanConstRight : kLeanPlanConstLeft;
  return true;
}

}  // namespace

// Works out a script call step's plan (above): fuseState kVMFusePlanned + its items and the plan
// written when every item has a planned form, else kVMFuseSeen (the step runs through its nodes).
[[gnu::cold]] void BuildCallPlan(VMStep& step) {
  step.fuseState = kVMFuseSeen;
  const int32_t items = step.nativeItems != 0 ? step.nativeItems : step.argc;
  if (items < 1 || items > kVMChainMaxOps || step.kind != STEP_CALL) return;
  // The stack nodes lie the deepest first (TakeStackItems): node k is item taken - 1 - k, so the
  // items taken are those TakenHoldReals checks.
  for (int32_t k = 0; k < step.taken; ++k) {
    if (step.nodes[k].kind != STEP_NODE_STACK || step.nodes[k].i != step.taken - 1 - k) return;
  }
  VMChainOp plan[kVMChainMaxOps];
  int32_t k = 0;  // the node
  for (int32_t item = 0; item < items; ++item) {
    VMChainOp& p = plan[item];
    p = VMChainOp{};
    const int32_t last = step.argNodes[item];
    if (last == k) {
      // A leaf that is the item.
      const VMNode& n = step.nodes[k];
      if (!PlanCallLeaf(n, k, false, false, &p)) return;
      p.code = (p.divisor & kCallPlanStackLeft) != 0   ? kCallPlanStack
               : (p.divisor & kLeanPlanConstLeft) != 0 ? kLeanPlanConst
                                                      : kLeanPlanVar;
    } else if (last == k + 2 && step.nodes[last].kind == STEP_NODE_OP) {
      const VMNode& op = step.nodes[last];
      if (!PlanCallLeaf(step.nodes[k], k, true, false, &p) || !PlanCallLeaf(step.nodes[k + 1], k + 1, true, true, &p))
        return;
      // The leaves' raw ints as the operator reads them: only constants are raw ints here.
      const bool leftInt = step.nodes[k].kind == STEP_NODE_INT, rightInt = step.nodes[k + 1].kind == STEP_NODE_INT;
      if (op.isInt || !op.isValue || op.leftInt != leftInt || op.rightInt != rightInt) return;
      const auto kindOf = [&p](uint32_t stack, uint32_t constant) {
        return (p.divisor & stack) != 0 ? CALL_LEAF_STACK : (p.divisor & constant) != 0 ? CALL_LEAF_CONST : CALL_LEAF_VAR;
      };
      const uint8_t leftKind = kindOf(kCallPlanStackLeft, kLeanPlanConstLeft);
      if (op.micro == kMicroModConst) {
        p.code = leftKind == CALL_LEAF_VAR ? kCallPlanModVar : kCallPlanMod;
        p.dst = static_cast<uint8_t>(last);
      } else {
        const bool arith = op.op == OP_ADD || op.op == OP_SUB || op.op == OP_MUL || op.op == OP_DIV;
        if (!arith || (leftInt && rightInt)) return;
        p.code = static_cast<uint8_t>(kCallPlanOperands + CALL_LEAF_KINDS * leftKind +
                                      kindOf(kCallPlanStackRight, kLeanPlanConstRight));
        p.dst = op.op;
      }
    } else {
      return;
    }
    p.magic = PlanSiteOffsets(p.left, p.right);  // (a place a constant has is not read)
    // A stack leaf's half: its item's byte offset from the stack top.
    if ((p.divisor & kCallPlanStackLeft) != 0)
      p.magic = (p.magic & ~uint64_t{0xFFFFFFFFu}) | uint64_t{16u * static_cast<uint32_t>(step.nodes[p.left].i)};
    if ((p.divisor & kCallPlanStackRight) != 0)
      p.magic = (p.magic & uint64_t{0xFFFFFFFFu}) | (uint64_t{16u * static_cast<uint32_t>(step.nodes[p.right].i)} << 32);
    if (p.code == kCallPlanModVar) {
      // The constant and its reciprocal in the slot itself (its leaves' kinds are in the code).
      const VMNode& n = step.nodes[p.dst];
      p.divisor = static_cast<uint32_t>(n.i);
      p.generation = n.magic;
    }
    k = last + 1;
  }
  if (k != step.nodeCount) return;
  bool leaves = items <= kCallPlanFewItems && step.taken == 0;
  for (int32_t item = 0; item < items; ++item) {
    step.chain[item] = plan[item];
    leaves = leaves && (plan[item].code == kLeanPlanVar || plan[item].code == kLeanPlanConst);
  }
  if (items <= kCallPlanFewItems && step.argc >= 1 && step.argc <= 4 && step.argc <= items) {
    step.fuseState = CallPlanCountedState(leaves, items, step.argc);
  } else {
    step.fuseState = static_cast<uint8_t>(kVMFusePlanned + (leaves ? kCallPlanLeafForm : 0) + items);
  }
}

namespace {

// A planned script call item's leaf (its left or right, kRight): its real. False where it is a
// variable that does not hold a real.
// kMarked: a variable is read only from a site that holds the run's mark (false otherwise, nothing
// called), and an item taken off the stack is read only where its kind word is a real's (the
// caller checked its tag only: TakenTagsHolding).
template <bool kRight, bool kMarked = false>
[[gnu::always_inline]] inline bool CallPlanLeaf(const StepContext& c, VMStep& step, const uint8_t* sp,
                                                const VMChainOp& p, double* out, StepReads* reads) {
  constexpr uint32_t kConst = kRight ? kLeanPlanConstRight : kLeanPlanConstLeft;
  constexpr uint32_t kStack = kRight ? kCallPlanStackRight : kCallPlanStackLeft;
  if ((p.divisor & kConst) != 0) {
    *out = kRight ? p.rightConst : p.leftConst;
    return true;
  }
  if ((p.divisor & kStack) != 0) {
    const uint8_t* item = sp + static_cast<uint32_t>(kRight ? p.magic >> 32 : p.magic);
    if (kMarked && (KindWordAt(item) & kValueKindMask) != VALUE_REAL) return false;
    *out = Load<double>(item);
    return true;
  }
  uint32_t unused = 0;
  VMVarSite& site = PlanSiteAt(step, static_cast<uint32_t>(kRight ? p.magic >> 32 : p.magic));
  if constexpr (kMarked) {
    return MarkedPlanSite(c, site, out, reads, &unused);
  } else {
    return PlanSite(c, site, out, reads, &unused);
  }
}

// CallPlanLeaf for a leaf whose kind the item's code tells (kKind, a CallPlanLeafKind).
template <uint8_t kKind, bool kRight, bool kMarked>
[[gnu::always_inline]] inline bool CallPlanLeafOf(const StepContext& c, VMStep& step, const uint8_t* sp,
                                                  const VMChainOp& p, double* out, StepReads* reads) {
  const uint32_t offset = static_cast<uint32_t>(kRight ? p.magic >> 32 : p.magic);
  if constexpr (kKind == CALL_LEAF_CONST) {
    *out = kRight ? p.rightConst : p.leftConst;
    return true;
  } else if constexpr (kKind == CALL_LEAF_STACK) {
    const uint8_t* item = sp + offset;
    if (kMarked && (KindWordAt(item) & kValueKindMask) != VALUE_REAL) return false;
    *out = Load<double>(item);
    return true;
  } else {
    uint32_t unused = 0;
    if constexpr (kMarked) {
      return MarkedPlanSite(c, PlanSiteAt(step, offset), out, reads, &unused);
    } else {
      return PlanSite(c, PlanSiteAt(step, offset), out, reads, &unused);
    }
  }
}

// An operator item's real (opcode in `dst`), its leaves of the kinds kLeft and kRight.
template <uint8_t kLeft, uint8_t kRight, bool kMarked>
[[gnu::always_inline]] inline bool CallPlanOperation(const StepContext& c, VMStep& step, const uint8_t* sp,
                                                     const VMChainOp& p, double* out, StepReads* reads) {
  double x = 0.0, y = 0.0;
  if (!CallPlanLeafOf<kLeft, false, kMarked>(c, step, sp, p, &x, reads) ||
      !CallPlanLeafOf<kRight, true, kMarked>(c, step, sp, p, &y, reads))
    return false;
  return VMRealArithBy(p.dst, x, y, out);
}

// A mod item's real: x mod the positive integer constant `divisor` (its reciprocal `magic`), as
// VMModByConstant gives it. kMarked (the routine that makes no call): false, nothing called, where
// x is not an integer in the 32-bit range, whose remainder takes a library call.
template <bool kMarked>
[[gnu::always_inline]] inline bool CallPlanModBy(double x, uint32_t divisor, uint64_t magic, double* out) {
  if constexpr (kMarked) {
    int32_t whole;
    if (!VMWholeInt32(x, &whole)) return false;
    *out = VMWholeRemainderReal(VMModWholeByConstant(whole, divisor, magic), x);
  } else {
    *out = VMModByConstant(x, divisor, magic, static_cast<double>(divisor));
  }
  return true;
}

// A planned script call item (the plan's slot `p`), the items taken off the stack checked
// (TakenHoldReals): its real and the kind word its push would copy. False where it has no fast answer (a variable
// not holding a real, a division by zero). kMarked: as for CallPlanLeaf.
template <bool kMarked = false>
[[gnu::always_inline]] inline bool CallPlanItem(const StepContext& c, VMStep& step, const uint8_t* sp,
                                                const VMChainOp& p, double* out, uint32_t* kindWord,
                                                StepReads* reads) {
  switch (p.code) {
    case kLeanPlanVar:
      if constexpr (kMarked) {
        return MarkedPlanSite(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), out, reads, kindWord);
      } else {
        return PlanSite(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), out, reads, kindWord);
      }
    case kLeanPlanConst:
      *out = p.leftConst;
      *kindWord = VALUE_REAL;
      return true;
    case kCallPlanStack: {
      const uint8_t* item = sp + static_cast<uint32_t>(p.magic);
      const uint32_t kind = KindWordAt(item);
      // (marked: a plain real's kind word only, as MarkedPlanSite takes it)
      if (kMarked && kind != VALUE_REAL) return false;
      *out = Load<double>(item);
      *kindWord = kMarked ? uint32_t{VALUE_REAL} : kind;  // as it lies there
      return true;
    }
    case kCallPlanMod: {
      double x = 0.0;
      if (!CallPlanLeaf<false, kMarked>(c, step, sp, p, &x, reads)) return false;
      const VMNode& n = step.nodes[p.dst];
      if (!CallPlanModBy<kMarked>(x, static_cast<uint32_t>(n.i), n.magic, out)) return false;
      *kindWord = VALUE_REAL;
      return true;
    }
    case kCallPlanModVar: {
      double x = 0.0;
      if (!CallPlanLeafOf<CALL_LEAF_VAR, false, kMarked>(c, step, sp, p, &x, reads)) return false;
      if (!CallPlanModBy<kMarked>(x, p.divisor, p.generation, out)) return false;
      *kindWord = VALUE_REAL;
      return true;
    }
#define CALL_PLAN_OPERATION(left, right)                                          \
  case kCallPlanOperands + CALL_LEAF_KINDS * (left) + (right):                    \
    *kindWord = VALUE_REAL;                                                       \
    return CallPlanOperation<left, right, kMarked>(c, step, sp, p, out, reads);
      CALL_PLAN_OPERATION(CALL_LEAF_VAR, CALL_LEAF_VAR)
      CALL_PLAN_OPERATION(CALL_LEAF_VAR, CALL_LEAF_CONST)
      CALL_PLAN_OPERATION(CALL_LEAF_VAR, CALL_LEAF_STACK)
      CALL_PLAN_OPERATION(CALL_LEAF_CONST, CALL_LEAF_VAR)
      CALL_PLAN_OPERATION(CALL_LEAF_CONST, CALL_LEAF_CONST)
      CALL_PLAN_OPERATION(CALL_LEAF_CONST, CALL_LEAF_STACK)
      CALL_PLAN_OPERATION(CALL_LEAF_STACK, CALL_LEAF_VAR)
      CALL_PLAN_OPERATION(CALL_LEAF_STACK, CALL_LEAF_CONST)
      CALL_PLAN_OPERATION(CALL_LEAF_STACK, CALL_LEAF_STACK)
#undef CALL_PLAN_OPERATION
    default: __builtin_unreachable();  // (BuildCallPlan gives every item one of the codes above)
  }
}

// A call step of a plan with kItems items (0: any count up to kVMChainMaxOps), the callee as it
// was found last: its items read as the plan says and the call made as RunCall<true> makes it.
// Where a guard of the plan fails, the step runs through its nodes (RunCallWithNodes), which
// decides as it always has.
template <int32_t kItems>
[[gnu::noinline]] uint8_t* RunPlannedCallAny(VMExecContext* context, const StepContext& c, VMStep& step,
                                             uint8_t* sp) {
  if (step.taken != 0 && !TakenHoldReals(*c.m, sp, step.taken)) return nullptr;
  double reals[kVMChainMaxOps];
  uint32_t kinds[kVMChainMaxOps];
  StepReads reads;
  if constexpr (kItems != 0) {
#pragma GCC unroll 8
    for (int32_t k = 0; k < kItems; ++k) {
      if (!CallPlanItem(c, step, sp, step.chain[k], &reals[k], &kinds[k], &reads)) [[unlikely]]
        return RunCallWithNodes(context, c, step, sp);
    }
  } else {
    const int32_t items = step.nativeItems != 0 ? step.nativeItems : step.argc;  // (as BuildCallPlan counts them)
    for (int32_t k = 0; k < items; ++k) {
      if (!CallPlanItem(c, step, sp, step.chain[k], &reals[k], &kinds[k], &reads)) [[unlikely]]
        return RunCallWithNodes(context, c, step, sp);
    }
  }
  return CallWithVariables<false>(context, c, step, sp, step.callee, reals, kinds, reads);
}

// RunPlannedCall's fast form failed: RunPlannedCallAny runs the step, and after kVMStepMissLimit
// failures close together the step keeps to it. Its successes are not counted (that would cost
// every call): failures count as close together while fewer than kCallPlanMissGap marks
// (StepContext::stamp, new at every call and return) were handed out since the last one, the low
// bits of whose mark `rest` keeps (a step with an inline shape never rests: NoteMiss).
constexpr uint16_t kCallPlanMissGap = 64;
template <int32_t kItems>
[[gnu::noinline]] uint8_t* PlannedCallMissed(VMExecContext* context, const StepContext& c, VMStep& step,
                                                        uint8_t* sp) {
  const uint16_t now = static_cast<uint16_t>(c.stamp);
  if (static_cast<uint16_t>(now - step.rest) > kCallPlanMissGap) step.misses = 0;
  step.rest = now;
  if (++step.misses >= kVMStepMissLimit) {
    step.misses = 0;
    step.fuseState = static_cast<uint8_t>(kVMFusePlanned + kCallPlanAnyForm + kItems);
  }
  return RunPlannedCallAny<kItems>(context, c, step, sp);
}

// RunPlannedCallAny for the usual call, making no call of its own (and so keeping few of its
// caller's registers): at most four arguments passed and slots in use (and items taken, for a plan
// of more than four items), no profiler, and every variable read from a site that holds the run's
// mark. Anything else, or an item without a fast answer, hands the step to RunPlannedCallAny,
// nothing having changed.
// kLeaves: the plan's leaf form (kCallPlanLeafForm): each item a whole variable or a constant.
// kArgc: the step's count of arguments, one to four, where its state says it (0: read from it).
template <int32_t kItems, bool kLeaves = false, int32_t kArgc = 0>
[[gnu::noinline]] uint8_t* RunPlannedCall(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp) {
  static_assert(kArgc <= kItems && kArgc <= 4, "a counted form passes at most four of its items");
  if constexpr (kItems == 0) {
    return RunPlannedCallAny<0>(context, c, step, sp);
  } else {
    const int32_t taken = step.taken;
    if (g_profilerFlag.active || g_VM.argumentsUsed > 4 ||
        (kItems > 4 && ((kArgc == 0 && step.argc > 4) || (!kLeaves && taken > 4)))) [[unlikely]]
      return PlannedCallMissed<kItems>(context, c, step, sp);
    // (each item taken is a leaf of an item, whose read tests its kind word: BuildCallPlan; the
    // leaf form takes none)
    uint8_t* takenTags = nullptr;
    if (!kLeaves && taken != 0) {
      takenTags = TakenTagsHolding(*c.m, sp, taken);
      if (takenTags == nullptr) return nullptr;
    }
    double reals[kVMChainMaxOps];
    uint32_t kinds[kVMChainMaxOps];
    StepReads reads;
    // The leaf form with its count of arguments known writes each item under the arguments into
    // the unit it goes to as it reads it, its tags left: the units past the stack top are free (the
    // step loop saw room for the step's peak), so a guard failing after it has changed nothing.
    constexpr bool kLayBelow = kLeaves && kArgc != 0 && kItems > kArgc;
#pragma GCC unroll 8
    for (int32_t k = 0; k < kItems; ++k) {
      const VMChainOp& p = step.chain[k];
      if (kLeaves && p.code == kLeanPlanConst) {
        reals[k] = p.leftConst;
        kinds[k] = VALUE_REAL;
      } else if (kLeaves ? !MarkedPlanSite(c, PlanSiteAt(step, static_cast<uint32_t>(p.magic)), &reals[k], &reads, &kinds[k])
                         : !CallPlanItem<true>(c, step, sp, p, &reals[k], &kinds[k], &reads)) [[unlikely]] {
        return PlannedCallMissed<kItems>(context, c, step, sp);
      }
      if (kLayBelow && k < kItems - kArgc) {
        uint8_t* unit = sp - 16 * (k + 1);
        Store(unit, std::bit_cast<uint64_t>(reals[k]));
        Store(unit + 8, uint32_t{0});
        Store(unit + 12, kinds[k]);
      }
    }
    // (a plan of the few items passing one to four arguments has its counted form: BuildCallPlan)
    if constexpr (kArgc != 0) {
      return CallWithVariables<false, true, kItems, kArgc, kLeaves, kLayBelow>(context, c, step, sp, step.callee, reals,
                                                                               kinds, reads, takenTags, taken);
    } else {
      return CallWithVariables<false, true>(context, c, step, sp, step.callee, reals, kinds, reads, takenTags);
    }
  }
}

// The routine of a call step with whole variables among its arguments (kShapeCallVars) by its
// fuseState: for a plan (kVMFusePlanned + its count of items), RunPlannedCall for the count, up
// to six unrolled; past kCallPlanAnyForm more, RunPlannedCallAny by the count; past
// kCallPlanLeafForm more, RunPlannedCall's leaf form; from kCallPlanCountedForm, both forms with
// the count of arguments known; for any other state, through its nodes (RunCallWithNodes).
using PlannedCallRoutine = uint8_t* (*)(VMExecContext*, const StepContext&, VMStep&, uint8_t*);
// The counted forms of a plan of kItems items, fast and leaf, for each count of arguments it may pass.
template <int32_t kItems, int32_t kArgc = 1>
constexpr void PutCountedRoutines(std::array<PlannedCallRoutine, 256>& routines) {
  if constexpr (kArgc <= kItems && kArgc <= 4) {
    routines[CallPlanCountedState(false, kItems, kArgc)] = &RunPlannedCall<kItems, false, kArgc>;
    routines[CallPlanCountedState(true, kItems, kArgc)] = &RunPlannedCall<kItems, true, kArgc>;
    PutCountedRoutines<kItems, kArgc + 1>(routines);
  }
}
constexpr std::array<PlannedCallRoutine, 256> MakePlannedCallRoutines() {
  constexpr PlannedCallRoutine kFast[kVMChainMaxOps] = {
      &RunPlannedCall<1>, &RunPlannedCall<2>, &RunPlannedCall<3>, &RunPlannedCall<4>, &RunPlannedCall<5>,
      &RunPlannedCall<6>, &RunPlannedCall<0>, &RunPlannedCall<0>, &RunPlannedCall<0>};
  constexpr PlannedCallRoutine kAny[kVMChainMaxOps] = {
      &RunPlannedCallAny<1>, &RunPlannedCallAny<2>, &RunPlannedCallAny<3>, &RunPlannedCallAny<4>, &RunPlannedCallAny<5>,
      &RunPlannedCallAny<6>, &RunPlannedCallAny<0>, &RunPlannedCallAny<0>, &RunPlannedCallAny<0>};
  constexpr PlannedCallRoutine kLeaf[kCallPlanFewItems] = {
      &RunPlannedCall<1, true>, &RunPlannedCall<2, true>, &RunPlannedCall<3, true>,
      &RunPlannedCall<4, true>, &RunPlannedCall<5, true>, &RunPlannedCall<6, true>};
  std::array<PlannedCallRoutine, 256> routines{};
  for (PlannedCallRoutine& routine : routines) routine = &RunCallWithNodes;
  for (int32_t k = 0; k < kVMChainMaxOps; ++k) {
    routines[kVMFusePlanned + 1 + k] = kFast[k];
    routines[kVMFusePlanned + kCallPlanAnyForm + 1 + k] = kAny[k];
  }
  for (int32_t k = 0; k < kCallPlanFewItems; ++k) routines[kVMFusePlanned + kCallPlanLeafForm + 1 + k] = kLeaf[k];
  PutCountedRoutines<1>(routines);
  PutCountedRoutines<2>(routines);
  PutCountedRoutines<3>(routines);
  PutCountedRoutines<4>(routines);
  PutCountedRoutines<5>(routines);
  PutCountedRoutines<6>(routines);
  static_assert(kCallPlanFewItems == 6, "each count of the few");
  return routines;
}
constexpr std::array<PlannedCallRoutine, 256> kPlannedCallRoutines = MakePlannedCallRoutines();
static_assert(kVMChainMaxOps == 9, "one routine for each count a plan takes");

}  // namespace

// A call step with whole variables among its arguments (kShapeCallVars): with the callee as it
// was found last, its fuseState's routine (kPlannedCallRoutines); else through its nodes
// (RunCallWithNodes), which looks the callee up again.
[[gnu::noinline]] uint8_t* RunCallWithVariables(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp) {
  if (step.calleeGeneration != g_VM.scriptGeneration) [[unlikely]]
    return RunCallWithNodes(context, c, step, sp);
  return kPlannedCallRoutines[step.fuseState](context, c, step, sp);
}

}  // namespace vmrun
