// The machine's decoded steps at run time: the loop that runs steps one after another (RunSteps)
// until one hands back to the word loop, with what it runs inline (the shapes of two leaves and
// one operator, jumps, loops, call and return steps); the plain stores and branches; the choice
// of each step's routine and shape at its first run (PrepareStep); the select-return and
// return-chain values; switch, discard and store-top steps and the built-in call's entry. The
// element steps (VM_StepsElements.cpp), the register forms (VM_StepsRegister.cpp) and the planned
// runs (VM_StepsPlans.cpp, VM_StepsCalls.cpp) are apart; what the files share is in
// VM_StepReads.h and VM_StepRoutines.h.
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

bool NamesLocals(const VMStep& step);

// The step files' id map (VM_StepReads.h).
InstanceIdMap& g_stepIdMap = Instance_IdMap();

namespace {

// ---- Step routines ----

// CommitStore as a routine's last act: a variable the list lacks goes on in a tail call, which
// needs no frame for the reads (a new local's node is handed to its sites inline then).
[[gnu::always_inline]] inline bool CommitStoreTail(const StepContext& c, VMStep& step, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  VariableNode* node = ListNode(c, step.sites[step.storeSite]);
  if (node == nullptr) [[unlikely]]
    return CommitAbsentTail(c, step, value, reads.any, pc, last);
  return CommitStoreInto(c, step, node, value, reads, pc, last);
}

[[gnu::always_inline]] inline bool CommitField(VMStep& step, double value, int32_t selector, const StepReads& reads,
                                               int64_t* pc, int64_t* last) {
  return CommitFieldNode(step, value, FieldNode(selector, step.fieldId), reads, pc, last);
}

bool StoreAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  Registers r;
  r.i[0] = r.i[1] = 0;  // every path writes the items it leaves; this keeps the compiler sure of it
  r.d[0] = r.d[1] = 0.0;
  StepReads reads;
  if (!EvaluateNodes(c, step, &r, &reads)) return false;
  const double value = step.resultInt ? static_cast<double>(r.i[0]) : r.d[0];
  if (step.storeElement) return CommitElement(c, step, value, r.i[2], reads, pc, last);
  if (step.storeField) return CommitField(step, value, r.i[1], reads, pc, last);
  return CommitStore(c, step, value, reads, pc, last);
}

bool BranchAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  Registers r;
  r.i[0] = r.i[1] = 0;  // every path writes the items it leaves; this keeps the compiler sure of it
  r.d[0] = r.d[1] = 0.0;
  StepReads reads;
  if (!EvaluateNodes(c, step, &r, &reads)) return false;
  if (step.compare == 0) return CommitBranch(step, r.i[0] != 0, reads, pc, last);  // the truth value left
  const double g = VMNumberDifference(step.leftInt, step.rightInt, r.i[0], r.d[0], r.i[1], r.d[1]);
  return CommitBranch(step, VMCompareDifference(step.compare, g, g_variable.MathEpsilon), reads, pc, last);
}

}  // namespace

bool Jump(const StepContext&, VMStep& step, int64_t* pc, int64_t* last) {
  if (!CountBranch()) return false;
  *last = step.pc;
  *pc = step.target;
  return true;
}

// A jump's routine (the step loop runs the jump inline): the jump, then on into the step at its
// target when that stands further on (VMStep::followTarget).
bool JumpOn(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (!Jump(c, step, pc, last)) return false;
  return GoOn(c, step.followTarget, pc, last);
}

namespace {

// The end of a counting loop: the increment stored, the branch back counted, the test and its
// branch counted and taken. Every guard (the variable holds a real, neither count pumps the
// window's messages) is checked before anything changes.
template <uint8_t kCompare>
[[gnu::always_inline]] inline bool LoopBody(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  StepReads reads;
  VariableNode* node = nullptr;
  double x = 0.0;
  if (!ReadSite(c, step.sites[0], &x, &reads, &node) || node == nullptr) return false;
  // The translator keeps both constants as doubles too (a raw int one exactly).
  const double value = step.nodes[2].op == OP_ADD ? x + step.nodes[1].d : x - step.nodes[1].d;
  const uint32_t counter = g_VM.branchCounter;
  if ((counter + 1) % kPumpEveryBranches == 0 || (counter + 2) % kPumpEveryBranches == 0) return false;
  g_VM.branchCounter = counter + 2;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);  // a real: it owns nothing
  const double g = value - step.nodes[3].d;
  const bool truth = VMCompareDifference(kCompare != 0 ? kCompare : step.compare, g, g_variable.MathEpsilon);
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return true;
}

[[gnu::noinline]] bool LoopStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  return LoopBody<0>(c, step, pc, last);
}

}  // namespace

// The routine of a loop step testing x < constant (kShapeLoopBelow): LoopBelowMarked, anything
// else through LoopStep, which decides as before.
bool LoopBelowStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (LoopBelowMarked(c, step, pc, last)) [[likely]]
    return true;
  return LoopStep(c, step, pc, last);
}

namespace {

// The routine of a counting loop's end whose limit is a whole variable (STEP_LOOP_VAR): as
// LoopBody, with the limit read from its site before anything is stored.
bool LoopVarStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const uint32_t counter = g_VM.branchCounter;
  if ((counter + 1) % kPumpEveryBranches == 0 || (counter + 2) % kPumpEveryBranches == 0) return false;
  StepReads reads;
  VariableNode* node = nullptr;
  double x = 0.0, limit = 0.0;
  if (!ReadSite(c, step.sites[0], &x, &reads, &node) || node == nullptr) return false;
  if (!ReadSite(c, step.sites[step.nodes[3].site], &limit, &reads)) return false;
  const double value = step.nodes[2].op == OP_ADD ? x + step.nodes[1].d : x - step.nodes[1].d;
  g_VM.branchCounter = counter + 2;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  const double g = step.counterRight ? limit - value : value - limit;
  const bool truth = VMCompareDifference(step.compare, g, g_variable.MathEpsilon);
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return true;
}

// x = a constant or a whole variable.
template <int kMode>
[[gnu::noinline]] bool StoreLeaf(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  int32_t i = 0;
  double d = 0.0;
  StepReads reads;
  if (!LeafT<kMode, true>(c, step, step.nodes[0], &i, &d, &reads)) return false;
  return CommitStoreTail(c, step, kMode == LEAF_INT ? static_cast<double>(i) : d, reads, pc, last);
}

// x = a whole variable: StoreLeaf, with the reads that call nothing made here (a site holding this
// run's mark, an argument's slot), so that the routine needs no frame; any other read through
// StoreLeaf.
bool StoreLeafVariable(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMVarSite& from = step.sites[step.nodes[0].site];
  const ScriptValue* held;
  if (from.stamp == c.stamp) [[likely]] {
    held = &from.node->value;  // never null on a stamped site
  } else if (from.listKind == SITE_ARGUMENT && from.epoch == c.argumentGeneration[from.argumentOfOther]) {
    held = from.argument;
  } else {
    return StoreLeaf<LEAF_VAR>(c, step, pc, last);
  }
  if (held->Kind() != VALUE_REAL) return false;
  StepReads reads;
  reads.any = true;
  return CommitStoreMarked(c, step, held->real, reads, pc, last);
}

// x = a op b.
template <int kLeft, int kRight, uint8_t kOp>
[[gnu::always_inline]] inline bool StoreBinaryBody(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  constexpr bool kLeftInt = kLeft == LEAF_INT, kRightInt = kRight == LEAF_INT;
  int32_t li = 0, ri = 0, oi = 0;
  double ld = 0.0, rd = 0.0, od = 0.0;
  StepReads reads;
  VariableNode* stored = nullptr;
  if constexpr (kLeft == LEAF_VAR) {
    // x = x op b: the node the read found is the one the store writes.
    if (!ReadSite(c, step.sites[step.nodes[0].site], &ld, &reads, &stored)) return false;
  } else {
    if (!LeafT<kLeft>(c, step, step.nodes[0], &li, &ld, &reads)) return false;
  }
  if (!LeafT<kRight>(c, step, step.nodes[1], &ri, &rd, &reads)) return false;
  if (!VMArith<kOp, kLeftInt, kRightInt>(li, ld, ri, rd, &oi, &od)) return false;
  const double value = kLeftInt && kRightInt ? static_cast<double>(oi) : od;
  if (kLeft == LEAF_VAR && stored != nullptr && step.storeIsFirstRead) {
    if (!VMOwnsNothing(stored->value)) return false;
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    SetReal(&stored->value, value);
    *last = step.lastPc;
    *pc = step.next;
    return true;
  }
  return CommitStore(c, step, value, reads, pc, last);
}

// x = a op b as StoreBinaryBody makes it, kept out of line for StoreBinary's other cases.
template <int kLeft, int kRight, uint8_t kOp>
[[gnu::noinline]] bool StoreBinaryAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  return StoreBinaryBody<kLeft, kRight, kOp>(c, step, pc, last);
}

// A lean routine's read of a whole variable's site holding this run's mark (null for any other
// site): its node, whose value's kind the caller looks at.
[[gnu::always_inline]] inline const VariableNode* MarkedNode(const StepContext& c, const VMVarSite& site) {
  return site.stamp == c.stamp ? site.node : nullptr;  // never null on a stamped site
}

// The right leaf of StoreBinary's and BranchBinary's lean paths, into *ri (an int constant) or
// *rd: a constant, or a variable whose site holds this run's mark and whose value is a real.
enum class LeanLeaf { kRead, kUnmarked, kNotReal };
template <int kRight>
[[gnu::always_inline]] inline LeanLeaf LeanRightLeaf(const StepContext& c, const VMStep& step, int32_t* ri,
                                                     double* rd) {
  if constexpr (kRight == LEAF_VAR) {
    const VariableNode* right = MarkedNode(c, step.sites[step.nodes[1].site]);
    if (right == nullptr) [[unlikely]]
      return LeanLeaf::kUnmarked;
    if (right->value.Kind() != VALUE_REAL) [[unlikely]]
      return LeanLeaf::kNotReal;
    *rd = right->value.real;
  } else if constexpr (kRight == LEAF_INT) {
    *ri = step.nodes[1].i;
  } else {
    *rd = step.nodes[1].d;
  }
  return LeanLeaf::kRead;
}

}  // namespace

// The routine of x = a op b (the step loop runs the commonest shapes inline, StoreBinaryBody),
// which a routine before it may go on into: `x = x op k` and `x = x op w` on sites holding this
// run's mark are made here, then the step goes on into the one after it (VMStep::followNext);
// any other case as StoreBinaryBody makes it, which ends there.
template <int kLeft, int kRight, uint8_t kOp>
bool StoreBinary(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if constexpr (kLeft == LEAF_VAR) {
    const VMVarSite& stored = step.sites[step.nodes[0].site];
    if (!step.storeIsFirstRead || stored.stamp != c.stamp) [[unlikely]]
      return StoreBinaryAny<kLeft, kRight, kOp>(c, step, pc, last);
    VariableNode* node = stored.node;  // never null on a stamped site
    if (node->value.Kind() != VALUE_REAL) [[unlikely]]
      return false;
    int32_t ri = 0, unused;
    double rd = 0.0, value;
    const LeanLeaf right = LeanRightLeaf<kRight>(c, step, &ri, &rd);
    if (right == LeanLeaf::kUnmarked) [[unlikely]]
      return StoreBinaryAny<kLeft, kRight, kOp>(c, step, pc, last);
    if (right == LeanLeaf::kNotReal) [[unlikely]]
      return false;
    if (!VMArith<kOp, false, kRight == LEAF_INT>(0, node->value.real, ri, rd, &unused, &value)) return false;
    // The store into the node read (a real owns nothing), as StoreBinaryBody makes it.
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    SetReal(&node->value, value);
    *last = step.lastPc;
    *pc = step.next;
  } else {
    if (!StoreBinaryBody<kLeft, kRight, kOp>(c, step, pc, last)) return false;
  }
  return GoOn(c, step.followNext, pc, last);
}
template bool StoreBinary<LEAF_VAR, LEAF_INT, OP_ADD>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool StoreBinary<LEAF_VAR, LEAF_INT, OP_SUB>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_ADD>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_SUB>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// if a cmp b, branching.
template <int kLeft, int kRight, uint8_t kCompare>
[[gnu::always_inline]] inline bool BranchBinaryBody(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  constexpr bool kLeftInt = kLeft == LEAF_INT, kRightInt = kRight == LEAF_INT;
  int32_t li = 0, ri = 0;
  double ld = 0.0, rd = 0.0;
  StepReads reads;
  if (!LeafT<kLeft>(c, step, step.nodes[0], &li, &ld, &reads)) return false;
  if (!LeafT<kRight>(c, step, step.nodes[1], &ri, &rd, &reads)) return false;
  const double g = VMNumberDifference(kLeftInt, kRightInt, li, ld, ri, rd);
  return CommitBranch(step, VMCompareDifference(kCompare, g, g_variable.MathEpsilon), reads, pc, last);
}

template <int kLeft, int kRight, uint8_t kCompare>
[[gnu::noinline]] bool BranchBinaryAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  return BranchBinaryBody<kLeft, kRight, kCompare>(c, step, pc, last);
}

// Its routine, which a routine before it may go on into (as StoreBinary): `v cmp k` and
// `v cmp w` on sites holding this run's mark are made here, then the step goes on into the one at
// the word it went to; any other case as BranchBinaryBody makes it.
template <int kLeft, int kRight, uint8_t kCompare>
bool BranchBinary(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if constexpr (kLeft == LEAF_VAR) {
    const VariableNode* left = MarkedNode(c, step.sites[step.nodes[0].site]);
    if (left == nullptr) [[unlikely]]
      return BranchBinaryAny<kLeft, kRight, kCompare>(c, step, pc, last);
    if (left->value.Kind() != VALUE_REAL) [[unlikely]]
      return false;
    int32_t ri = 0;
    double rd = 0.0;
    const LeanLeaf right = LeanRightLeaf<kRight>(c, step, &ri, &rd);
    if (right == LeanLeaf::kUnmarked) [[unlikely]]
      return BranchBinaryAny<kLeft, kRight, kCompare>(c, step, pc, last);
    if (right == LeanLeaf::kNotReal) [[unlikely]]
      return false;
    const double g = VMNumberDifference(false, kRight == LEAF_INT, 0, left->value.real, ri, rd);
    StepReads reads;
    reads.any = reads.list = true;
    if (!CommitBranch(step, VMCompareDifference(kCompare, g, g_variable.MathEpsilon), reads, pc, last)) return false;
  } else {
    if (!BranchBinaryBody<kLeft, kRight, kCompare>(c, step, pc, last)) return false;
  }
  return GoOn(c, *pc == step.next ? step.followNext : step.followTarget, pc, last);
}

// A step that always leaves its words to the general path.
bool HandOver(const StepContext&, VMStep&, int64_t*, int64_t*) { return false; }

template <int kLeft, int kRight, size_t... k>
constexpr std::array<StepRoutine, kStepOpCount> StoreRow(std::index_sequence<k...>) {
  return {&StoreBinary<kLeft, kRight, kStepOps[k]>...};
}
template <int kLeft, int kRight, size_t... k>
constexpr std::array<StepRoutine, kStepOpCount> BranchRow(std::index_sequence<k...>) {
  return {&BranchBinary<kLeft, kRight, kStepCompares[k]>...};
}
template <bool kStore, int kLeft, int kRight>
constexpr std::array<StepRoutine, kStepOpCount> Row() {
  if constexpr (kStore) return StoreRow<kLeft, kRight>(std::make_index_sequence<kStepOpCount>());
  else return BranchRow<kLeft, kRight>(std::make_index_sequence<kStepOpCount>());
}
template <bool kStore>
constexpr std::array<std::array<std::array<StepRoutine, kStepOpCount>, LEAF_MODES>, LEAF_MODES> Table() {
  return {{{Row<kStore, LEAF_INT, LEAF_INT>(), Row<kStore, LEAF_INT, LEAF_DOUBLE>(), Row<kStore, LEAF_INT, LEAF_VAR>()},
           {Row<kStore, LEAF_DOUBLE, LEAF_INT>(), Row<kStore, LEAF_DOUBLE, LEAF_DOUBLE>(),
            Row<kStore, LEAF_DOUBLE, LEAF_VAR>()},
           {Row<kStore, LEAF_VAR, LEAF_INT>(), Row<kStore, LEAF_VAR, LEAF_DOUBLE>(), Row<kStore, LEAF_VAR, LEAF_VAR>()}}};
}
constexpr auto kStoreBinaryTable = Table<true>();
constexpr auto kBranchBinaryTable = Table<false>();

int LeafModeOf(const VMNode& n) {
  return n.kind == STEP_NODE_INT ? LEAF_INT : n.kind == STEP_NODE_DOUBLE ? LEAF_DOUBLE : LEAF_VAR;
}
bool TextCasesOn(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// The routine for the step's shape: a specialised one for two leaves and one operator (or two
// leaves compared), the register form for longer expressions computed on doubles, else the
// general ones.
[[gnu::cold]] StepRoutine ChooseRoutine(VMStep& step) {
  const VMNode* n = step.nodes;
  // (a text switch's tests have a routine for the steps going on into them: TextCasesOn)
  if (step.kind == STEP_CASES && step.caseTexts && step.nodeCount == 1) return &TextCasesOn;
  if (step.kind == STEP_CASES || step.kind == STEP_DISCARD || step.kind == STEP_NATIVE || step.kind == STEP_STORE_TOP ||
      step.kind == STEP_EXIT || step.kind == STEP_NEXT_INSTANCE || step.kind == STEP_RETURN_TOP ||
      step.kind == STEP_JOIN_TOP || step.kind == STEP_SELECT_RETURN || step.kind == STEP_COUNT_DOWN ||
      step.kind == STEP_COUNT_TEST || step.kind == STEP_DROP) {
    return &HandOver;  // run by the step loop itself
  }
  if (step.kind == STEP_SCAN_LOOP) return ScanRoutine(step);
  if (step.kind == STEP_LOOP_VAR) return &LoopVarStep;
  if (StepRoutine element = ElementRoutine(step)) return element;
  if (step.kind == STEP_ELEMENT_LOOP) return &HandOver;  // the translator makes none such
  if (BuildTruth(&step)) {
    const bool userOnly =
        std::none_of(step.sites, step.sites + step.siteCount, [](const VMVarSite& site) { return site.builtin; });
    bool texts = false;
    for (const VMChainOp* op = step.chain; op->code != TRUTH_BRANCH; ++op) texts = texts || op->code == TRUTH_TEXT;
    if (texts) {
      if (!userOnly) return &TruthSteps<false, true>;
      if (StepRoutine lean = LeanTextTruthRoutine(&step)) return lean;
      return &TruthSteps<true, true>;
    }
    if (userOnly) {
      if (StepRoutine lean = LeanTruthRoutine(&step, false)) return lean;
      return &TruthSteps<true>;
    }
    // Built-in variables that the registry keeps in float fields are read straight by the lean
    // form of two comparisons (once a read has found the field, SITE_FIELD).
    const bool fieldsOnly = std::all_of(step.sites, step.sites + step.siteCount, [](const VMVarSite& site) {
      return !site.builtin || (site.id >= 0 && site.id < kMaxBuiltinVariables &&
                               g_variable.builtins[site.id].floatField != nullptr);
    });
    if (fieldsOnly) {
      if (StepRoutine lean = LeanTruthRoutine(&step, true)) return lean;
    }
    return &TruthSteps<false>;
  }
  if (step.kind == STEP_STORE && !step.storeElement && !step.storeField &&
      step.nodes[step.nodeCount - 1].kind == STEP_NODE_ELEM) {
    if (IsModIndexElement(step)) {
      return step.nodes[3].i <= kArrayRowStride ? &ReadElementMod<true> : &ReadElementMod<false>;
    }
    if (IsOneIndexElement(step)) {
      return HasElementOneSites<kElementRead>(step) ? &ReadElementOne<true> : &ReadElementOne<false>;
    }
    if (IsPairIndexElement(step)) return PairIndexElementRoutine(step);
    return &StoreElementValue<ELEMENT_INDEX_NODES>;
  }
  if (IsElementBranch(step)) return ElementBranchRoutine(step);
  if (IsElementStoreOne(step)) return ElementStoreOneRoutine(step);
  // Only a general step's nodes read elements and instances' variables.
  if (step.general) {
    if (!BuildChain(&step)) return step.kind == STEP_STORE ? &StoreAny : &BranchAny;
    if (StepRoutine lean = LeanStoreElementRoutine(&step)) return lean;
    return IsLeanFieldChain(step) ? &ChainFieldStep : &ChainStep<true>;
  }
  if (step.nodeCount > 3 && BuildChain(&step)) {
    if (StepRoutine lean = LeanModRoutine(&step)) return lean;
    if (StepRoutine lean = LeanStoreRoutine(&step)) return lean;
    if (StepRoutine lean = LeanStore3Routine(&step)) return lean;
    return &ChainStep<false>;
  }
  switch (step.kind) {
    case STEP_JUMP: return &JumpOn;
    case STEP_STORE:
      if (step.nodeCount == 3 && n[0].kind != STEP_NODE_OP && n[1].kind != STEP_NODE_OP && n[2].kind == STEP_NODE_OP) {
        const int op = IndexIn(kStepOps, n[2].op);
        if (op >= 0) return kStoreBinaryTable[LeafModeOf(n[0])][LeafModeOf(n[1])][op];
      }
      if (step.nodeCount == 1 && !step.storeElement && n[0].kind != STEP_NODE_OP) {
        static constexpr StepRoutine kLeaves[] = {&StoreLeaf<LEAF_INT>, &StoreLeaf<LEAF_DOUBLE>, &StoreLeafVariable};
        return kLeaves[LeafModeOf(n[0])];
      }
      return &StoreAny;
    case STEP_BRANCH:
      if (step.nodeCount == 2) {
        const int compare = IndexIn(kStepCompares, step.compare);
        if (compare >= 0) return kBranchBinaryTable[LeafModeOf(n[0])][LeafModeOf(n[1])][compare];
      }
      return &BranchAny;
    case STEP_LOOP: return step.compare == OP_SLT ? &LoopBelowStep : &LoopStep;
    case STEP_LOOP_BODY:
      BuildLoopBody(&step);
      return &Jump;  // run by the step loop itself (kShapeLoopBody)
    default: return &Jump;  // calls and returns are run by the fast loop itself (RunCall, RunReturn)
  }
}

// The inline shape of a step, or 0 for one that runs through its routine.
[[gnu::cold]] uint8_t ShapeOf(const VMStep& step) {
  if (step.taken != 0 && step.kind == STEP_CALL) return kShapeCallVars;  // which takes the items
  if (step.taken != 0 && step.kind != STEP_NATIVE) return kShapeTaken;
  if (step.kind == STEP_JUMP) return kShapeJump;
  if (step.kind == STEP_JUMP_DISCARD) return kShapeJumpDiscard;
  if (step.kind == STEP_RETURN || step.kind == STEP_RETURN_TOP || step.kind == STEP_SELECT_RETURN) return kShapeReturn;
  if (step.kind == STEP_TEST_RETURN) return kShapeTestReturn;
  if (step.kind == STEP_CALL) {
    const VMNode* n = step.nodes;
    const bool oneSum = step.argc == 1 && step.nodeCount == 3 && !step.general && n[0].kind == STEP_NODE_VAR &&
                        (n[1].kind == STEP_NODE_INT || n[1].kind == STEP_NODE_DOUBLE) && n[2].kind == STEP_NODE_OP &&
                        (n[2].op == OP_ADD || n[2].op == OP_SUB);
    if (step.callVars) return kShapeCallVars;
    return oneSum ? kShapeCallOneSum : kShapeCall;
  }
  if (step.kind == STEP_LOOP) return step.compare == OP_SLT ? kShapeLoopBelow : kShapeLoop;
  if (step.kind == STEP_LOOP_BODY) return kShapeLoopBody;
  if (step.kind == STEP_CASES) return kShapeCases;
  if (step.kind == STEP_DISCARD) return kShapeDiscard;
  if (step.kind == STEP_NATIVE) return kShapeNative;
  if (step.kind == STEP_STORE_TOP) return kShapeStoreTop;
  if (step.kind == STEP_EXIT) return kShapeExit;
  if (step.kind == STEP_NEXT_INSTANCE) return kShapeNextInstance;
  if (step.kind == STEP_COUNT_DOWN) return kShapeCountDown;
  if (step.kind == STEP_COUNT_TEST) return kShapeCountTest;
  if (step.kind == STEP_DROP) return kShapeDrop;
  if (step.general) return 0;
  const bool store = step.kind == STEP_STORE && step.nodeCount == 3 && step.nodes[2].kind == STEP_NODE_OP;
  const bool branch = step.kind == STEP_BRANCH && step.nodeCount == 2;
  if (!store && !branch) return 0;
  const int left = LeafModeOf(step.nodes[0]), right = LeafModeOf(step.nodes[1]);
  if (store && (step.nodes[0].kind == STEP_NODE_OP || step.nodes[1].kind == STEP_NODE_OP)) return 0;
  const uint8_t op = store ? step.nodes[2].op : step.compare;
#define STEP_SHAPE(id, isStore, body, l, r, o) \
  if (store == isStore && left == l && right == r && op == o) return id;
  STEP_SHAPES(STEP_SHAPE)
#undef STEP_SHAPE
  return 0;
}

}  // namespace

// The routine of a step passed over for now: its words run one by one, until its own routine and
// shape come back after VMStep::rest visits.
bool Resting(const StepContext&, VMStep& step, int64_t*, int64_t*) {
  if (--step.rest == 0) {
    step.handler = step.restHandler;
    step.shape = step.restShape;
  }
  return false;
}

namespace {

// The step a step that goes on may go on into at its next word: none for a scan loop (which ends at
// its target, and keeps its step in followNext's place).
[[gnu::always_inline]] inline VMStep* FollowNextOf(const VMStep& step) {
  return step.kind == STEP_SCAN_LOOP ? nullptr : step.followNext;
}

// The step standing at pc among `ran` and those it may have gone on into (VMStep::followNext,
// followTarget, each further on in the code, at most kVMFollowDepth deep; a text switch's tests
// run as such go on through their case bodies' store copies: TextCasesOn), or null.
[[gnu::cold]] VMStep* FollowerAt(VMStep* ran, int64_t pc) {
  if (ran == nullptr || ran->pc > pc) return nullptr;
  if (ran->pc == pc) return ran;
  if (ran->kind == STEP_CASES && ran->caseForm == kVMCaseFormTexts) {
    for (int32_t k = 0; k <= ran->caseCount; ++k) {
      const VMStep* store = ran->caseList[k].bodyStore;
      if (store == nullptr) continue;
      if (VMStep* found = FollowerAt(store->followNext, pc)) return found;
    }
    return nullptr;
  }
  if (!GoesOn(*ran)) return nullptr;
  if (VMStep* found = FollowerAt(FollowNextOf(*ran), pc)) return found;
  return FollowerAt(ran->followTarget, pc);
}

// A step's guards failed in its routine: after kVMStepMissLimit such failures it is passed over
// for a while. A failure at the branch that pumps the window's messages says nothing of the step
// and is not counted. `ran` is the step the loop ran and pc where the failed one stands: a step it
// went on into, else `ran` itself (which may have run on before it stopped, as loop steps do).
[[gnu::noinline, gnu::cold]] void NoteMiss(VMStep& ran, int64_t pc) {
  VMStep* failed = nullptr;
  if (ran.pc != pc && GoesOn(ran)) failed = FollowerAt(&ran, pc);
  VMStep& step = failed != nullptr ? *failed : ran;
  if (step.shape != 0) return;  // steps with inline cases never rest
  const uint32_t next = g_VM.branchCounter + 1;
  if (next % kPumpEveryBranches == 0 || (next + 1) % kPumpEveryBranches == 0) return;
  if (step.rest != 0 || ++step.misses < kVMStepMissLimit) return;
  step.misses = 0;
  step.rest = kVMStepRest;
  step.restHandler = step.handler;
  step.restShape = step.shape;
  step.handler = reinterpret_cast<void (*)()>(&Resting);
  step.shape = 0;
}

// A switch's value `v mod k` (v a whole variable, k a positive integer constant) is computed
// through k's reciprocal: the case step's chain[0] holds k (its divisor not 0 then).
[[gnu::cold]] void PrepareCaseValue(VMStep* step) {
  const VMNode* n = step->nodes;
  if (step->kind != STEP_CASES || step->general || step->nodeCount != 3 || n[0].kind != STEP_NODE_VAR ||
      (n[1].kind != STEP_NODE_INT && n[1].kind != STEP_NODE_DOUBLE) || n[2].kind != STEP_NODE_OP || n[2].op != OP_MOD) {
    return;
  }
  const double k = n[1].kind == STEP_NODE_INT ? n[1].i : n[1].d;
  if (!(k >= 1.0 && k <= 2147483647.0) || k != static_cast<double>(static_cast<int32_t>(k))) return;
  VMChainOp& op = step->chain[0];
  op = VMChainOp{};
  op.divisor = static_cast<uint32_t>(k);
  op.magic = num::ModReciprocal(op.divisor);
  op.rightConst = k;
}

// Whether the step's inline shape runs what its routine runs (the routine then goes on into the
// step after it, StoreBinary, BranchBinary).
constexpr bool ShapeIsRoutine(uint8_t shape) {
  switch (shape) {
#define STEP_SHAPE(id, isStore, body, left, right, op) case id:
    STEP_SHAPES(STEP_SHAPE)
#undef STEP_SHAPE
    return true;
    default: return false;
  }
}

}  // namespace

// Whether the step's routine makes what the step loop makes of the step (the jump's inline case
// runs Jump, which JumpOn runs before it goes on): what a lean routine going on into the step may
// call in its place.
[[gnu::cold]] bool RunsAsRoutine(const VMStep& step) {
  if (step.handler == nullptr || step.taken != 0) return false;
  const StepRoutine routine = reinterpret_cast<StepRoutine>(step.handler);
  if (step.shape == kShapeJump) return routine == &Jump || routine == &JumpOn;
  if (step.shape == kShapeLoop) return routine == &LoopStep;
  if (step.shape == kShapeLoopBelow) return routine == &LoopBelowStep;
  if (step.shape == kShapeCases) return routine == &TextCasesOn;
  if (ShapeIsRoutine(step.shape)) return true;
  return step.shape == 0 && routine != &HandOver;
}

namespace {

// Keeps, of the steps the translator found for a store or branch step to go on into
// (VMStep::followNext, followTarget), those the step loop runs through their routine, preparing
// them now. Each goes on into steps further on in the code only, so this ends.
[[gnu::cold]] void KeepFollowers(VMStep& step) {
  if (!GoesOn(step)) return;
  for (VMStep** follow : {&step.followNext, &step.followTarget}) {
    if (follow == &step.followNext && step.kind == STEP_SCAN_LOOP) continue;
    VMStep* then = *follow;
    if (then == nullptr) continue;
    if (then->handler == nullptr) PrepareStep(*then);
    if (!RunsAsRoutine(*then)) *follow = nullptr;
  }
}

// A return step's fuseState where a routine of its own takes its value, out of the step loop
// (ReturnedOutOfLine, VMStep::returnRoutine): a STEP_RETURN_TOP, a STEP_SELECT_RETURN and a return
// whose register form is built (BuildReturnChain).
constexpr uint8_t kReturnOutOfLine = kVMFusePlanned;

// Such a routine (VMStep::returnRoutine): the value returned in *value, or false where a guard
// failed, nothing having changed then. Its items are taken; `sp` is the stack top.
using ReturnRoutine = bool (*)(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* value);
bool ReturnTop(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* value);
bool ReturnSelected(const StepContext& c, VMStep& first, uint8_t* sp, ScriptValue* out);
bool ReturnChainArguments(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* out);

// ReturnSelected's case for a comparison it has none for (the translator makes none such): past
// its cases, one for each mode of the leaves, comparison, way the branch jumps and whether the
// step is the last of its chain.
constexpr uint8_t kSelectAny = 4 * std::size(kStepCompares) * 4;

// The mark (VMArgumentIds::keys) under which a return in register form or a STEP_SELECT_RETURN
// found every site it reads to be an argument slot of self's, each slot then noted in the chain in
// place of its site (VMChainOp::leftSlot, rightSlot), or kVMSiteNoEpoch before: in chain[0].magic,
// which neither form uses otherwise. A site holding self's mark reads the same slot for as long
// as the mark holds, so one test of the step's mark stands for those of each of its sites.
[[gnu::always_inline]] inline uint64_t& SlotsMark(VMStep& step) { return step.chain[0].magic; }

// Notes a STEP_SELECT_RETURN's leaves for ReturnSelected and marks it kReturnOutOfLine: the
// compared leaves in chain[0] (left and right: CHAIN_VAR, or CHAIN_CONST with the constant) and
// the case of their modes, comparison, jumpIfTrue and whether it ends its chain (no followTarget)
// in its code; the slots of the variable leaves and of the returns (chain[1]: leftSlot where the
// branch falls through, rightSlot where it jumps to a return rather than to followTarget) are
// noted once found for the chain from it on (SelectSlots). The steps never move once translated.
[[gnu::cold]] void BuildSelectReturn(VMStep& step) {
  VMChainOp& compared = step.chain[0];
  VMChainOp& returned = step.chain[1];
  compared = VMChainOp{};
  returned = VMChainOp{};
  const VMNode* n = step.nodes;
  compared.left = n[0].kind == STEP_NODE_VAR ? CHAIN_VAR : CHAIN_CONST;
  compared.right = n[1].kind == STEP_NODE_VAR ? CHAIN_VAR : CHAIN_CONST;
  // (the modes: both variables, a constant on the right, on the left, both constants)
  const int modes = (compared.left == CHAIN_CONST ? 2 : 0) + (compared.right == CHAIN_CONST ? 1 : 0);
  const int comparison = IndexIn(kStepCompares, step.compare);
  compared.code = comparison < 0 ? kSelectAny
                                 : static_cast<uint8_t>(((modes * std::size(kStepCompares) + comparison) * 2 +
                                                         (step.jumpIfTrue ? 1 : 0)) * 2 +
                                                        (step.followTarget == nullptr ? 1 : 0));
  if (compared.left == CHAIN_CONST) compared.leftConst = n[0].kind == STEP_NODE_INT ? n[0].i : n[0].d;
  if (compared.right == CHAIN_CONST) compared.rightConst = n[1].kind == STEP_NODE_INT ? n[1].i : n[1].d;
  SlotsMark(step) = kVMSiteNoEpoch;
  step.fuseState = kReturnOutOfLine;
}

// The sites a STEP_SELECT_RETURN reads: its compared leaves (null for a constant), then its
// returns (the one where the branch falls through; the one where it jumps, or null where it goes
// on into followTarget).
struct SelectReads {
  const VMVarSite* site[4];
  explicit SelectReads(const VMStep& step)
      : site{step.chain[0].left == CHAIN_VAR ? &step.sites[step.nodes[0].site] : nullptr,
             step.chain[0].right == CHAIN_VAR ? &step.sites[step.nodes[1].site] : nullptr,
             &step.sites[step.siteCount - (step.followTarget != nullptr ? 1 : 2)],
             step.followTarget != nullptr ? nullptr : &step.sites[step.siteCount - 1]} {}
};

// Whether every site that the STEP_SELECT_RETURN chain from `first` on reads holds `mark`, self's
// argument mark: each step's slots are noted in its chain then, and the mark in first's
// (SlotsMark); false, nothing changed, where one does not. (A step further on keeps the mark of
// its own chain: one noted under an older mark than its slots is never the one in force.)
[[gnu::cold, gnu::noinline]] bool SelectSlots(VMStep& first, uint64_t mark) {
  for (const VMStep* step = &first; step != nullptr; step = step->followTarget) {
    for (const VMVarSite* site : SelectReads(*step).site) {
      if (site != nullptr && site->epoch != mark) return false;
    }
  }
  for (VMStep* step = &first; step != nullptr; step = step->followTarget) {
    const SelectReads reads(*step);
    // (a constant leaf keeps its constant)
    if (reads.site[0] != nullptr) step->chain[0].leftSlot = reads.site[0]->argument;
    if (reads.site[1] != nullptr) step->chain[0].rightSlot = reads.site[1]->argument;
    step->chain[1].leftSlot = reads.site[2]->argument;
    step->chain[1].rightSlot = reads.site[3] != nullptr ? reads.site[3]->argument : nullptr;
  }
  SlotsMark(first) = mark;
  return true;
}

// Whether every site a return in register form reads holds `mark`, self's argument mark: their
// slots are noted in its chain then (each operation's leftSlot, rightSlot), and the mark with them
// (SlotsMark); false, nothing changed, where one does not.
[[gnu::cold, gnu::noinline]] bool ReturnChainSlots(VMStep& step, uint64_t mark) {
  for (const VMChainOp* p = step.chain; p->code != kReturnChainEnd; ++p) {
    const uint8_t modes = p->code % (CHAIN_MODES * CHAIN_MODES);
    if (modes / CHAIN_MODES == CHAIN_VAR && step.sites[p->left].epoch != mark) return false;
    if (modes % CHAIN_MODES == CHAIN_VAR && step.sites[p->right].epoch != mark) return false;
  }
  for (VMChainOp* p = step.chain; p->code != kReturnChainEnd; ++p) {
    const uint8_t modes = p->code % (CHAIN_MODES * CHAIN_MODES);
    if (modes / CHAIN_MODES == CHAIN_VAR) p->leftSlot = step.sites[p->left].argument;
    if (modes % CHAIN_MODES == CHAIN_VAR) p->rightSlot = step.sites[p->right].argument;
  }
  SlotsMark(step) = mark;
  return true;
}

// Marks a STEP_RETURN_TOP kReturnOutOfLine, builds a STEP_SELECT_RETURN and the rest of its chain
// (BuildSelectReturn), and builds the register form of a return step of an
// operator's result (BuildChain's `returned`) where its operations are add, sub, mul and div
// only, over leaves of its own (no element or instance's variable: a general step keeps its
// nodes), marking it too; a return that has none is left as it was (GiveReturnRoutine gives each
// one marked its routine).
[[gnu::cold]] void BuildReturnChain(VMStep& step) {
  if (step.kind == STEP_RETURN_TOP) step.fuseState = kReturnOutOfLine;
  if (step.kind == STEP_SELECT_RETURN) {
    // The steps of its chain too, one after another (a chain may be long): those from the first
    // one built on were built with it.
    for (VMStep* link = &step; link != nullptr && link->fuseState != kReturnOutOfLine; link = link->followTarget) {
      BuildSelectReturn(*link);
    }
    return;
  }
  if (step.kind != STEP_RETURN || step.returnOp != 0 || step.nodeCount < 2 || step.general) return;
  if (!BuildChain(&step, true)) return;
  VMChainOp* op = step.chain;
  for (; op->code != kChainReturn; ++op) {
    if (op->code >= kReturnChainEnd) return;
  }
  // (the end notes whether the chain reads a variable: every run that gets there read them all)
  op->code = kReturnChainEnd;
  op->divisor = 0;
  for (VMChainOp* p = step.chain; p != op; ++p) {
    const uint8_t modes = p->code % (CHAIN_MODES * CHAIN_MODES);
    if (modes / CHAIN_MODES == CHAIN_VAR || modes % CHAIN_MODES == CHAIN_VAR) op->divisor = 1;
  }
  // (ReturnChainArguments' slots, noted once found: ReturnChainSlots)
  SlotsMark(step) = kVMSiteNoEpoch;
  step.fuseState = kReturnOutOfLine;
}

// Gives a return step that BuildReturnChain marked kReturnOutOfLine the routine of its kind.
[[gnu::cold]] void GiveReturnRoutine(VMStep& step) {
  if (step.fuseState != kReturnOutOfLine) return;
  const ReturnRoutine routine = step.kind == STEP_RETURN_TOP      ? &ReturnTop
                                : step.kind == STEP_SELECT_RETURN ? &ReturnSelected
                                                                  : &ReturnChainArguments;
  step.returnRoutine = reinterpret_cast<void (*)()>(routine);
}

}  // namespace

// Gives a step its routine and inline shape at its first run.
[[gnu::cold]] void PrepareStep(VMStep& step) {
  PrepareNodes(&step);
  step.handler = reinterpret_cast<void (*)()>(ChooseRoutine(step));
  step.shape = ShapeOf(step);
  if (step.shape == kShapeCallVars) BuildCallPlan(step);
  if (step.shape == kShapeReturn) {
    BuildReturnChain(step);
    GiveReturnRoutine(step);
  }
  KeepFollowers(step);
  if (StepRoutine two = ReadStoreTwoRoutine(step)) step.handler = reinterpret_cast<void (*)()>(two);
  step.followSameInstance = FollowsSameInstance(step);
  if (step.shape == kShapeCallOneSum && step.nodes[1].kind == STEP_NODE_INT) step.nodes[1].d = step.nodes[1].i;
  PrepareCaseValue(&step);
}

namespace {

// The one whole value a script's items hold (the result of the call before a STEP_RETURN_TOP),
// taken off the stack to be moved to the caller as the ret word moves it; false (nothing changed)
// where the items are anything else.
[[gnu::always_inline]] inline bool TakeReturnedValue(const Machine& m, uint8_t* sp, ScriptValue* value) {
  if (m.Used(sp) != 16 || *m.TagAt(sp) != vm::TAG_VALUE) return false;
  *value = vm::LoadValue(sp);
  *m.TagAt(sp) = vm::TAG_RAW;
  return true;
}

// ReturnChainArguments for a step whose slots are not noted under self's mark: noted
// (ReturnChainSlots) and the step run again, or handed to ReturnChainValue where a site does not
// hold the mark. Apart, so that the usual run keeps no registers across a call.
[[gnu::cold, gnu::noinline]] bool ReturnChainNoting(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* out) {
  if (!ReturnChainSlots(step, c.argumentGeneration[0])) return ReturnChainValue(c, step, out);
  return ReturnChainArguments(c, step, sp, out);
}

// ReturnChainValue for the usual return of arguments and constants: a chain whose operands are
// self's arguments (sites holding self's mark, VMArgumentIds::keys: their slots read straight,
// as ReturnChainSlots noted them under the mark), constants and the operator before's result is
// computed here, in registers and without a call; a chain with an operand in a register, a site
// without self's mark, an argument that is not a real or a division by zero hands the whole step
// to ReturnChainValue, nothing having changed. False, nothing changed, where the script has items on
// the stack (`sp` is not its frame).
[[gnu::noinline]] bool ReturnChainArguments(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* out) {
#define ARGS_ROW(name, lm) &&args_full, &&name##_##lm##_1, &&name##_##lm##_2, &&name##_##lm##_3
#define ARGS_LABELS(name) &&args_full, &&args_full, &&args_full, &&args_full, ARGS_ROW(name, 1), ARGS_ROW(name, 2), ARGS_ROW(name, 3)
  static const void* const kLabels[] = {
      ARGS_LABELS(args_add), ARGS_LABELS(args_sub), ARGS_LABELS(args_mul), ARGS_LABELS(args_div), &&args_end,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kReturnChainEnd + 1, "a label per case");
  static_assert(CHAIN_REG == 0 && CHAIN_VAR == 1 && CHAIN_CONST == 2 && CHAIN_ACC == 3, "the rows' order");
#undef ARGS_LABELS
#undef ARGS_ROW
  if (c.m->Used(sp) != 0) return false;
  const VMChainOp* op = step.chain;
  const uint64_t selfKey = c.argumentGeneration[0];
  if (SlotsMark(step) != selfKey) [[unlikely]]
    return ReturnChainNoting(c, step, sp, out);
  double acc = 0.0, x, y;
  int32_t unused;
#define ARGS_LOAD(mode, slotOf, constant, to)                                  \
  if constexpr (mode == CHAIN_VAR) {                                           \
    const ScriptValue& slot = *(slotOf);                                       \
    if (slot.Kind() != VALUE_REAL) [[unlikely]]                                \
      goto args_full;                                                          \
    to = slot.real;                                                            \
  } else if constexpr (mode == CHAIN_CONST) {                                  \
    to = constant;                                                             \
  } else {                                                                     \
    to = acc;                                                                  \
  }
#define ARGS_CASE(name, opcode, lm, rm)                                                     \
  name##_##lm##_##rm : {                                                                    \
    ARGS_LOAD(lm, op->leftSlot, op->leftConst, x)                                           \
    ARGS_LOAD(rm, op->rightSlot, op->rightConst, y)                                         \
    if (!VMArith<opcode, false, false>(0, x, 0, y, &unused, &acc)) [[unlikely]]             \
      goto args_full;                                                                       \
    ++op;                                                                                   \
    goto* kLabels[op->code];                                                                \
  }
#define ARGS_CASES(name, opcode)                                                                          \
  ARGS_CASE(name, opcode, 1, 1) ARGS_CASE(name, opcode, 1, 2) ARGS_CASE(name, opcode, 1, 3)              \
  ARGS_CASE(name, opcode, 2, 1) ARGS_CASE(name, opcode, 2, 2) ARGS_CASE(name, opcode, 2, 3)              \
  ARGS_CASE(name, opcode, 3, 1) ARGS_CASE(name, opcode, 3, 2) ARGS_CASE(name, opcode, 3, 3)
  goto* kLabels[op->code];
  ARGS_CASES(args_add, OP_ADD)
  ARGS_CASES(args_sub, OP_SUB)
  ARGS_CASES(args_mul, OP_MUL)
  ARGS_CASES(args_div, OP_DIV)
args_end:
  // (reads.any is whether the chain reads a variable, which its end notes; an argument read leaves
  // the array index error as it is)
  if (op->divisor != 0) Variable_SetInstanceMissing(false);
  *out = RealValue(acc);
  return true;
args_full:
  return ReturnChainValue(c, step, out);
#undef ARGS_CASES
#undef ARGS_CASE
#undef ARGS_LOAD
}

// Counts `count` branches as the general handlers count them, one by one; false (nothing
// counted) when one of them is the branch that pumps the window's messages.
inline bool CountBranches(uint32_t count) {
  if (kPumpEveryBranches - g_VM.branchCounter % kPumpEveryBranches <= count) return false;
  g_VM.branchCounter += count;
  return true;
}

// A STEP_SELECT_RETURN's compared leaf, a constant or a whole variable read as the words read it
// (the flags the read clears noted in `reads`): false where it is not a real.
[[gnu::always_inline]] inline bool SelectLeaf(const StepContext& c, VMStep& step, const VMNode& n, double* out,
                                              StepReads* reads) {
  if (n.kind == STEP_NODE_VAR) return ReadSiteArgumentFirst<true>(c, step.sites[n.site], out, reads);
  *out = n.kind == STEP_NODE_INT ? n.i : n.d;
  return true;
}

// ReturnSelected for any sites: each read as the words read it (through the list, the registry or
// the argument slots), the flags the reads clear cleared once the branches are counted.
[[gnu::noinline]] bool ReturnSelectedAny(const StepContext& c, VMStep& first, ScriptValue* out) {
  StepReads reads;
  uint32_t branches = 0;
  VMStep* step = &first;
  VMVarSite* site;
  for (;;) {
    double x, y;
    if (!SelectLeaf(c, *step, step->nodes[0], &x, &reads) || !SelectLeaf(c, *step, step->nodes[1], &y, &reads)) {
      return false;
    }
    ++branches;
    const bool truth = VMCompareDifference(step->compare, x - y, g_variable.MathEpsilon);
    if (truth != step->jumpIfTrue) {
      // (the site returned where the branch falls through: the last but one, or the last where
      // the step goes on into another)
      site = &step->sites[step->siteCount - (step->followTarget != nullptr ? 1 : 2)];
      break;
    }
    if (step->followTarget == nullptr) {
      site = &step->sites[step->siteCount - 1];
      break;
    }
    step = step->followTarget;
  }
  double value;
  uint32_t kind = VALUE_REAL;
  if (!ReadSiteArgumentFirst<true>(c, *site, &value, &reads, &kind)) return false;
  if (!CountBranches(branches)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  out->real = value;
  out->flags = 0;
  out->kind = kind;
  return true;
}

// `yes` where `pick` holds, else `no`, by a conditional move: no branch for the processor to
// predict (left to itself the compiler jumps over the load of `yes`).
[[gnu::always_inline]] inline const ScriptValue* PickSite(bool pick, const ScriptValue* yes, const ScriptValue* no) {
#if defined(__x86_64__)
  asm("test %[pick], %[pick]\n\tcmovne %[yes], %[no]" : [no] "+r"(no) : [pick] "r"(pick), [yes] "r"(yes) : "cc");
  return no;
#else
  return pick ? yes : no;
#endif
}

// One more step of a select-return chain reached while `site` is null (no step before fell
// through to its return): its branch counted and `reached` (its return, or null where it goes
// on) taken as the site; nothing changed where `site` is set. Without a branch.
[[gnu::always_inline]] inline void NoteSelected(const ScriptValue*& site, uint32_t& branches,
                                                const ScriptValue* reached) {
#if defined(__x86_64__)
  // (below 1 is null: the carry chooses and counts)
  asm("cmp $1, %[site]\n\tcmovb %[reached], %[site]\n\tadc $0, %[branches]"
      : [site] "+r"(site), [branches] "+r"(branches)
      : [reached] "r"(reached)
      : "cc");
#else
  const bool none = site == nullptr;
  branches += none;
  site = none ? reached : site;
#endif
}

// NoteSelected for a step the chain goes on from: `reached` is its return where it falls through
// (`stop`), else null. In one scratch register, as the chain's walk keeps the others busy.
[[gnu::always_inline]] inline void NoteFallThrough(const ScriptValue*& site, uint32_t& branches, bool stop,
                                                   const ScriptValue* const& returned) {
#if defined(__x86_64__)
  uint64_t reached = stop;
  // (reached: all ones where it falls through, then its return or null)
  asm("neg %[reached]\n\tand %[returned], %[reached]\n\tcmp $1, %[site]\n\tcmovb %[reached], %[site]\n\t"
      "adc $0, %[branches]"
      : [site] "+r"(site), [branches] "+r"(branches), [reached] "+r"(reached)
      : [returned] "m"(returned)
      : "cc");
#else
  NoteSelected(site, branches, stop ? returned : nullptr);
#endif
}

// ReturnSelected for a chain whose slots are not noted under self's mark: noted (SelectSlots) and
// the step run again, or handed to ReturnSelectedAny where a site does not hold the mark. Apart,
// so that the usual run keeps no registers across a call.
[[gnu::cold, gnu::noinline]] bool ReturnSelectedNoting(const StepContext& c, VMStep& first, uint8_t* sp,
                                                       ScriptValue* out) {
  if (!SelectSlots(first, c.argumentGeneration[0])) return ReturnSelectedAny(c, first, out);
  return ReturnSelected(c, first, sp, out);
}

// The value of a STEP_SELECT_RETURN (no items on the stack): its two leaves compared as the
// branch compares them, on along its chain (followTarget) while the branches jump there, each
// branch counted as the general handlers count it, and the value of the variable the return
// they lead to returns, with its kind word as the return's push copies it. Self's arguments
// (sites holding self's mark: their slots read straight, as SelectSlots noted them under the mark)
// and constants are read here, without a call, each step through the case of its leaves' modes,
// comparison, way of jumping and place in its chain (chain[0].code); a chain with any other site
// hands the whole step to ReturnSelectedAny. False where a guard failed (the
// message pump's branch among them, a read that is not a real), nothing changed then but the
// sites' caches.
//
// Which return the comparisons lead to costs no branch: every step of the chain is compared, and
// the first that falls through to its return picks it (`site`, null until one has), chosen by a
// conditional move (PickSite, NoteSelected) rather than by a jump. A later step's read that fails
// after an earlier one fell through leaves the answer as it is (the branches do not get there).
// False, nothing changed, where the script has items on the stack (`sp` is not its frame).
[[gnu::noinline]] bool ReturnSelected(const StepContext& c, VMStep& first, uint8_t* sp, ScriptValue* out) {
#define SELECT_WAYS(m, k) \
  &&select_##m##_##k##_0_0, &&select_##m##_##k##_0_1, &&select_##m##_##k##_1_0, &&select_##m##_##k##_1_1
#define SELECT_ROW(m) \
  SELECT_WAYS(m, 0), SELECT_WAYS(m, 1), SELECT_WAYS(m, 2), SELECT_WAYS(m, 3), SELECT_WAYS(m, 4), SELECT_WAYS(m, 5)
  static const void* const kLabels[] = {SELECT_ROW(0), SELECT_ROW(1), SELECT_ROW(2), SELECT_ROW(3), &&any};
#undef SELECT_ROW
#undef SELECT_WAYS
  static_assert(std::size(kLabels) == kSelectAny + 1, "a label per case");
  const uint64_t selfKey = c.argumentGeneration[0];
  const double e = g_variable.MathEpsilon;
  uint32_t branches = 0;
  VMStep* step = &first;
  const ScriptValue* site = nullptr;
  double x, y;
  bool stop;
  if (c.m->Used(sp) != 0) return false;
  if (SlotsMark(first) != selfKey) [[unlikely]]
    return ReturnSelectedNoting(c, first, sp, out);
  goto* kLabels[step->chain[0].code];
#define SELECT_READ(isVariable, slotOf, constant, to)                           \
  if (isVariable) {                                                             \
    const ScriptValue& read = *(slotOf);                                        \
    if (read.Kind() != VALUE_REAL) [[unlikely]]                                 \
      goto unread;                                                              \
    to = read.real;                                                             \
  } else {                                                                      \
    to = constant;                                                              \
  }
// (the case for modes m, comparison k, jumpIfTrue j and, where l is 1, the chain's last step)
#define SELECT_CASE(m, k, j, l)                                                          \
  select_##m##_##k##_##j##_##l : {                                                       \
    const VMChainOp& compared = step->chain[0];                                          \
    SELECT_READ((m & 2) == 0, compared.leftSlot, compared.leftConst, x)                  \
    SELECT_READ((m & 1) == 0, compared.rightSlot, compared.rightConst, y)                \
    stop = VMCompareDifferenceFlat(kStepCompares[k], x - y, e) != (j != 0);              \
    if (l != 0) goto decided_last;                                                       \
    goto decided_more;                                                                   \
  }
#define SELECT_CASE_WAYS(m, k) \
  SELECT_CASE(m, k, 0, 0) SELECT_CASE(m, k, 0, 1) SELECT_CASE(m, k, 1, 0) SELECT_CASE(m, k, 1, 1)
#define SELECT_CASES(m)                                                                      \
  SELECT_CASE_WAYS(m, 0) SELECT_CASE_WAYS(m, 1) SELECT_CASE_WAYS(m, 2) SELECT_CASE_WAYS(m, 3) \
  SELECT_CASE_WAYS(m, 4) SELECT_CASE_WAYS(m, 5)
  SELECT_CASES(0)
  SELECT_CASES(1)
  SELECT_CASES(2)
  SELECT_CASES(3)
#undef SELECT_CASES
#undef SELECT_CASE_WAYS
#undef SELECT_CASE
#undef SELECT_READ
decided_more:
  // A step the chain goes on from: its return where it is the first to fall through.
  NoteFallThrough(site, branches, stop, step->chain[1].leftSlot);
  step = step->followTarget;
  goto* kLabels[step->chain[0].code];
unread:
  if (site == nullptr) goto any;
  goto returned;
decided_last:
  NoteSelected(site, branches, PickSite(stop, step->chain[1].leftSlot, step->chain[1].rightSlot));
returned:
  if (site->Kind() != VALUE_REAL) [[unlikely]]
    goto any;
  if (!CountBranches(branches)) return false;
  Variable_SetInstanceMissing(false);
  out->real = site->real;
  out->flags = 0;
  out->kind = site->kind;
  return true;
any:
  return ReturnSelectedAny(c, first, out);
}

}  // namespace

uint8_t* FoldLeafCallApart(const StepContext& c, const VMStep& call, uint8_t* sp, int32_t argc,
                           const double* arguments, const uint32_t* kinds) {
  const VMDecoded* callee = call.calleeSteps;
  VMStep& ret = VM_StepAt(const_cast<VMStep*>(callee->steps.Data()), callee->stepAt[0]);
  const int32_t used = g_VM.argumentsUsed;
  // (a return prepared with its routine, whose slots are noted under the mark self's arguments
  // hold now: every site it reads is one of self's argument slots)
  if (g_profilerFlag.active || ret.fuseState != kReturnOutOfLine || SlotsMark(ret) != c.argumentGeneration[0] ||
      static_cast<uint32_t>(used | argc) > 4u) {
    return nullptr;
  }
  static_assert(4 <= kArgumentSlotCount, "four slots kept whole");
  uint8_t* slots = reinterpret_cast<uint8_t*>(g_VM.argumentSlots);
  uint8_t kept[4 * 16];
  std::memcpy(kept, slots, sizeof(kept));  // (the slots past `used` are all zero)
  // The arguments are reals, as a call step's always are (their kind words may carry marks): the
  // slots take them as the call's entry writes them, and the return's routine reads each slot's
  // kind as it would in the script.
  const int32_t count = g_VM.argumentCount;
  vm::WriteArgumentSlotsInline<true>(argc, used, arguments, kinds);
  g_VM.argumentCount = argc;
  g_VM.argumentsUsed = argc;
  ScriptValue value;
  // (the script's own stack top is its frame, which holds no items yet)
  const bool made = reinterpret_cast<ReturnRoutine>(ret.returnRoutine)(c, ret, c.m->frame, &value);
  // The arguments own nothing: the caller's slots come back whole.
  std::memcpy(slots, kept, sizeof(kept));
  g_VM.argumentCount = count;
  g_VM.argumentsUsed = used;
  if (!made) return nullptr;
  return VMFoldedTop(vm::PushReturned(*c.m, sp, value));
}

namespace {

// The value of a STEP_RETURN_TOP (TakeReturnedValue), as its routine (ReturnRoutine).
[[gnu::noinline]] bool ReturnTop(const StepContext& c, VMStep&, uint8_t* sp, ScriptValue* value) {
  return TakeReturnedValue(*c.m, sp, value);
}

// The value of a return step RunReturn hands out of line (kReturnOutOfLine), through the routine
// of its kind (GiveReturnRoutine): a jump, with nothing kept of its own.
[[gnu::noinline]] bool ReturnedOutOfLine(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* value) {
  return reinterpret_cast<ReturnRoutine>(step.returnRoutine)(c, step, sp, value);
}

// A return step (the fast loop runs it, as it changes the running code, and unwinds the frame
// after): the value returned in *value, or false when a guard failed, nothing having changed
// then. The guards: a script frame to return from whose items are only the value returned (or the
// two values summed, or for STEP_RETURN_TOP the one whole value they hold), the values read and
// computed as the words would. The items are taken.
[[gnu::always_inline]] inline bool RunReturn(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                             ScriptValue* returned) {
  const Machine& m = *c.m;
  if (context->callDepth == 0) return false;
  ScriptValue value;
  if (step.returnOp != 0) {
    // The operator on the two values the script's items are, then the return of its result.
    // Both items whole values holding reals (TakenHoldReals), the right one on top.
    if (m.Used(sp) != 32) return false;
    uint8_t* tags = m.TagAt(sp);
    if (((KindWordAt(sp) | KindWordAt(sp + 16)) & kValueKindMask) != VALUE_REAL || !TakenTagsAreValues(tags, 2)) {
      return false;
    }
    // The operator takes both items: their eight units raw (the three after each first are already).
    // The value goes straight out, field by field (RealValue is not always inlined here), so that
    // it stays in registers (`value` lies in memory for ReturnedOutOfLine).
    const double sum = VMRealAddSubMul(step.returnOp, Load<double>(sp + 16), Load<double>(sp));
    Store(tags, uint64_t{0x0101010101010101u} * vm::TAG_RAW);
    returned->real = sum;
    returned->flags = 0;
    returned->kind = VALUE_REAL;
    return true;
  } else if (step.fuseState == kReturnOutOfLine) {
    if (!ReturnedOutOfLine(c, step, sp, &value)) return false;
  } else {
    if (m.Used(sp) != 0) return false;
    Registers r;
    r.d[0] = 0.0;  // every path writes the items it leaves; this keeps the compiler sure of it
    StepReads reads;
    if (step.nodeCount == 1) {
      // One variable's value, as its push copies it, the step's last guard its read.
      double x = 0.0;
      uint32_t kind = VALUE_REAL;
      if (!ReadStepSite(c, step.sites[step.nodes[0].site], &x, &kind)) return false;
      *returned = RealValue(x);
      returned->kind = kind;
      return true;
    } else {
      if (!EvaluateNodes(c, step, &r, &reads)) return false;
      value = RealValue(r.d[0]);
    }
    if (reads.any) Variable_SetInstanceMissing(false);
    if (reads.list) Variable_ClearArrayIndexError();
  }
  *returned = value;
  return true;
}

// The returned value, pushed where the callee's frame ends, leaves the frame's record whole: the
// step loop reads the caller's mark and pcs from it after the return.
static_assert(offsetof(VMCallFrame, callerStamp) + sizeof(uint64_t) <= kVMFrameSize - 16,
              "a returned value lies past the frame's record");

// An exit step (run by the fast loop, as it changes the running code): whether the frame is to
// be unwound with real 0 returned, as the word's return makes them; false (nothing changed) where
// the words' own way must run: no script frame to return from (the run ends), or items of the
// script's own to release.
[[gnu::always_inline]] inline bool RunExit(VMExecContext* context, const StepContext& c, uint8_t* sp,
                                           ScriptValue* returned) {
  if (context->callDepth == 0 || c.m->Used(sp) != 0) return false;
  returned->real = 0.0;
  returned->flags = 0;
  returned->kind = VALUE_REAL;
  return true;
}

// A test-and-return step (run by the fast loop, as its return changes the running code): false
// when a guard failed, nothing having changed then. When the branch jumps, or the return's guards
// (a script frame to return from, no items of the script's own) do not hold, it is the branch
// alone (*returning stays false); else *returning is set and *returned is the value the loop
// returns after unwinding the frame.
[[gnu::always_inline]] inline bool RunTestReturn(VMExecContext* context, const StepContext& c, const Machine& m,
                                                 VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last,
                                                 ScriptValue* returned, bool* returning) {
  // Both ways count a branch: the one that pumps goes the general way before anything is read.
  // The branch is counted before the read, which clears its flags and so must be the last guard;
  // a read that fails takes the count back, leaving nothing changed.
  const uint32_t counted = g_VM.branchCounter + 1;
  if (counted % kPumpEveryBranches == 0) return false;
  g_VM.branchCounter = counted;
  double x = 0.0;
  uint32_t kind = VALUE_REAL;
  if (!ReadStepSite(c, step.sites[step.nodes[0].site], &x, &kind)) {
    g_VM.branchCounter = counted - 1;
    return false;
  }
  // The translator keeps the constant as a double too (a raw int one exactly).
  // A guard `x < k`, the usual one, without the choice among the six (-g > e is g < -e).
  const double g = x - step.nodes[1].d, e = g_variable.MathEpsilon;
  bool truth;
  if (step.compare == OP_SLT) [[likely]] {
    truth = -g > e;
  } else {
    truth = VMCompareDifference(step.compare, g, e);
  }
  if (truth == step.jumpIfTrue || context->callDepth == 0 || m.Used(sp) != 0) {
    *last = step.lastPc;
    *pc = truth == step.jumpIfTrue ? step.target : step.next;
    return true;
  }
  // The value returned is the one compared, as the return's push copies it.
  returned->real = x;
  returned->flags = 0;
  returned->kind = kind;
  *returning = true;
  return true;
}

// A call step (run by the fast loop, as it changes the running code): answers the new stack top,
// or null when a guard failed, nothing having changed then. The guards: a script with code to
// call, the arguments read and computed as the words would, no stack growth due at any of the
// words covered (checked by the loop). `oneSum`: the one argument is `v + k` or `v - k` (the
// constant as a double in nodes[1].d).
template <bool kVariables>
[[gnu::always_inline]] inline uint8_t* RunCall(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                               bool oneSum) {
  // The script's code entry and its words, as the step found them last time unless a script or
  // its code changed since.
  CCode* callee = step.callee;
  if (step.calleeGeneration != g_VM.scriptGeneration) {
    callee = Script_GetCode(step.callNumber - kScriptCallBase);
    if (callee == nullptr) return nullptr;
    const VMBuffer* words = callee->m_code;
    if (words == nullptr || words->m_data == nullptr || words->m_size <= 0) return nullptr;
    step.calleeSteps = nullptr;
    step.callee = callee;
    step.calleeWords = words;
    step.calleeGeneration = g_VM.scriptGeneration;
  }
  if (oneSum) {
    // One argument (ShapeOf: step.argc is 1), its read the step's last guard.
    double x = 0.0;
    uint32_t kind = VALUE_REAL;
    if (!ReadStepSite(c, step.sites[step.nodes[0].site], &x, &kind)) return nullptr;
    const double sum = step.nodes[2].op == OP_ADD ? x + step.nodes[1].d : x - step.nodes[1].d;
    return vm::EnterScriptWithReal(context, sp, step.lastPc, step.next, c.stamp, sum, callee);
  }
  Registers r;
  r.d[0] = 0.0;
  StepReads reads;
  if (kVariables) {
    // Every node through the evaluator's loop, which notes the whole variables' kind words.
    uint32_t kinds[kVMStepMaxNodes];
    if (step.taken != 0 && !LoadTaken(c, step, sp)) return nullptr;
    if (!EvaluateFirstNodes<false, true>(c, step, &r, &reads, step.nodeCount, nullptr, nullptr, kinds)) return nullptr;
    return CallWithVariables(context, c, step, sp, callee, r.d, kinds, reads);
  } else if (step.nodeCount > 0 && !EvaluateNodes(c, step, &r, &reads)) {
    return nullptr;
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  if (!oneSum) {
    if (uint8_t* folded = FoldLeafCall(c, step, sp, step.argc, r.d, nullptr)) return folded;
  }
  return vm::EnterScriptWithReals(context, sp, step.lastPc, step.next, c.stamp, step.argc, r.d, callee);
}

}  // namespace

// A call step with whole variables among its arguments (kShapeCallVars) run through its nodes:
// the one without a plan (RunCallWithVariables), or whose plan's guards failed.
[[gnu::noinline]] uint8_t* RunCallWithNodes(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp) {
  return RunCall<true>(context, c, step, sp, false);
}

namespace {

// Marks a STEP_CASES step whose cases all test equality and jump when it holds (VMStep::compare
// OP_SEQ), as a switch's are, or not (kCasesMixed), and chooses its form (VMCaseForm). The copies
// of stores the lean routines run as case bodies (VMCase::bodyStep) are prepared here.
constexpr uint8_t kCasesMixed = 0xFF;

// Whether a case body's store copy is `x = x op (a op2 b)`, the stored variable the one read
// first: op add, sub or mul, op2 add, sub, mul, div or mod by a positive integer constant (the
// node's reciprocal), a and b user variables or constants, not both constants.
[[gnu::cold]] bool IsCasePairStore(const VMStep& store) {
  const VMNode* n = store.nodes;
  if (store.kind != STEP_STORE || store.general || store.nodeCount != 5 || !store.storeIsFirstRead ||
      store.storeElement || store.storeField || store.sites[store.storeSite].builtin) {
    return false;
  }
  auto leaf = [&](const VMNode& node) {
    if (node.kind == STEP_NODE_VAR) return !store.sites[node.site].builtin;
    return node.kind == STEP_NODE_INT || node.kind == STEP_NODE_DOUBLE;
  };
  const uint8_t outer = n[4].op, inner = n[3].op;
  return n[0].kind == STEP_NODE_VAR && !store.sites[n[0].site].builtin && leaf(n[1]) && leaf(n[2]) &&
         (n[1].kind == STEP_NODE_VAR || n[2].kind == STEP_NODE_VAR) && n[3].kind == STEP_NODE_OP &&
         n[4].kind == STEP_NODE_OP && (outer == OP_ADD || outer == OP_SUB || outer == OP_MUL) &&
         (inner == OP_ADD || inner == OP_SUB || inner == OP_MUL || inner == OP_DIV ||
          (inner == OP_MOD && n[3].micro == kMicroModConst && n[2].kind != STEP_NODE_VAR));
}

// A case body's store copy that is `x = x + k` or `x = x - k` (k a constant) through StoreBinary,
// the stored variable the one read, or `x = k` through StoreLeaf: RunCaseBody makes such a store
// itself (kShapeCaseSum, kShapeCaseSet) where the variable's site is stamped in the run and it
// holds a real (for `x = k`, anything owning nothing), k kept as a double in the constant's
// node. A copy that is `x = x op (a op2 b)` (IsCasePairStore) RunCasePair makes (kShapeCasePair),
// its constants kept as doubles in their nodes. Any other copy keeps its shape.
[[gnu::cold]] void MarkCaseStore(VMStep& store) {
  const StepRoutine routine = reinterpret_cast<StepRoutine>(store.handler);
  if (store.taken != 0) return;
  if (store.shape == 0 && IsCasePairStore(store)) {
    for (int at = 1; at <= 2; ++at) {
      VMNode& k = store.nodes[at];
      if (k.kind == STEP_NODE_INT) k.d = k.i;
    }
    store.shape = kShapeCasePair;
    return;
  }
  if (routine == &StoreLeaf<LEAF_INT> || routine == &StoreLeaf<LEAF_DOUBLE>) {
    VMNode& k = store.nodes[0];
    if (k.kind == STEP_NODE_INT) k.d = k.i;
    store.shape = kShapeCaseSet;
    return;
  }
  const bool sum = routine == &StoreBinary<LEAF_VAR, LEAF_INT, OP_ADD> ||
                   routine == &StoreBinary<LEAF_VAR, LEAF_INT, OP_SUB> ||
                   routine == &StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_ADD> ||
                   routine == &StoreBinary<LEAF_VAR, LEAF_DOUBLE, OP_SUB>;
  if (!sum || !store.storeIsFirstRead) return;
  VMNode& k = store.nodes[1];
  if (k.kind == STEP_NODE_INT) k.d = k.i;
  store.shape = kShapeCaseSum;
}

[[gnu::cold, gnu::noinline]] void MarkEqualityCases(VMStep& step, VMDecoded* decoded, VMCase* cases) {
  for (int32_t k = 0; k <= step.caseCount; ++k) {
    if (cases[k].bodyStep == 0) continue;
    VMStep& store = decoded->steps[cases[k].bodyStep - 1];
    PrepareStep(store);
    MarkCaseStore(store);
    cases[k].bodyStore = &store;
  }
  step.caseList = cases;
  step.compare = OP_SEQ;
  for (int32_t k = 0; k < step.caseCount; ++k) {
    if (cases[k].compare != OP_SEQ || !cases[k].jumpIfTrue) step.compare = kCasesMixed;
  }
  for (int32_t k = 0; k <= step.caseCount; ++k) {
    const int32_t tests = k < step.caseCount ? k + 1 : step.caseCount + (step.caseDefault ? 1 : 0);
    cases[k].branches = static_cast<uint8_t>(tests + (cases[k].body == kVMCaseBodyJumpEnd ? 1 : 0));
  }
  VMCase& none = cases[step.caseCount];
  none.branchPc = step.lastPc;
  none.target = step.caseDefault ? step.target : step.next;
  step.caseForm = kVMCaseFormGeneral;
  if (step.compare != OP_SEQ || step.caseCount == 0) return;
  if (step.caseTexts && step.nodeCount == 1) step.caseForm = kVMCaseFormTexts;
  if (!step.caseTexts && (step.nodeCount == 1 || step.chain[0].divisor != 0)) {
    step.caseForm = cases[0].table != 0 ? kVMCaseFormNumberTable : kVMCaseFormNumbers;
    bool wholes = step.caseForm == kVMCaseFormNumbers;
    for (int32_t k = 0; k < step.caseCount && wholes; ++k) {
      int32_t whole = 0;
      wholes = VMWholeInt32(cases[k].k, &whole);
    }
    if (!wholes) return;
    for (int32_t k = 0; k < step.caseCount; ++k) cases[k].whole = static_cast<int32_t>(cases[k].k);
    step.caseForm = kVMCaseFormWholes;
  }
}

// Looks each case text of an equality switch up in the string table (VMCase::resolved, a null
// text as an empty one, which TextsEqual takes alike), in order: true when every one is there.
[[gnu::cold, gnu::noinline]] bool ResolveCaseTexts(VMCase* cases, int32_t count, uint64_t generation) {
  for (int32_t k = 0; k < count; ++k) {
    const char* text = nullptr;
    if (!StringTable_Get(cases[k].text, &text)) return false;
    cases[k].resolved = text != nullptr ? text : "";
    cases[k].first = cases[k].resolved[0];
    cases[k].resolvedIn = generation;
  }
  return true;
}

// The first number case a real `x` meets by walking the equality tests; `count` when none holds.
[[gnu::always_inline]] inline int32_t WalkNumberCases(const VMCase* cases, int32_t count, double x) {
  const double epsilon = g_variable.MathEpsilon;
  int32_t k = 0;
  for (; k < count; ++k) {
    if (std::fabs(x - cases[k].k) <= epsilon) break;  // as -epsilon <= g && g <= epsilon, NaN too
  }
  return k;
}

// The first number case an integer value `whole` meets in a switch of the form kVMCaseFormWholes,
// the math epsilon allowing it; `count` when none holds.
[[gnu::always_inline]] inline int32_t WalkWholeCases(const VMCase* cases, int32_t count, int32_t whole) {
  const int64_t value = whole;
  int32_t k = 0;
  while (k < count && cases[k].whole != value) ++k;
  return k;
}

// The first number case a real `x` meets, by the switch's table where it has one, the value is
// an integer (`isWhole`, `whole`: VMWholeInt32) and the math epsilon allows it, else by walking
// the equality tests; `count` when none holds.
[[gnu::always_inline]] inline int32_t FindNumberCase(const VMDecoded* decoded, const VMCase* cases, int32_t count,
                                                     double x, bool isWhole, int32_t whole) {
  const double epsilon = g_variable.MathEpsilon;
  if (cases[0].table != 0 && isWhole && epsilon >= 0.0 && epsilon < 0.5) {
    // An integer value against integer constants (kVMCaseTableSpan): its case, if any, at once.
    const int32_t* table = &decoded->caseTables[cases[0].table - 1];
    const int64_t at = static_cast<int64_t>(whole) - table[0];
    const int32_t k = at >= 0 && at < table[1] ? table[2 + at] : -1;
    return k < 0 ? count : k;
  }
  return WalkNumberCases(cases, count, x);
}

// The end of a switch's case tests that found case k (count: none): the branches counted, the
// read flags cleared as a whole variable's read leaves them, and the step's next word chosen.
// False (nothing changed) where a branch counted pumps the window's messages.
[[gnu::always_inline]] inline bool FinishCases(const VMStep& step, const VMCase* cases, int32_t k, int64_t* pc,
                                               int64_t* last) {
  const int32_t count = step.caseCount;
  const bool jumped = k < count;
  if (!CountBranches(jumped ? k + 1 : count + (step.caseDefault ? 1 : 0))) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  if (jumped) {
    *last = cases[k].branchPc;
    *pc = cases[k].target;
  } else {
    *last = step.lastPc;
    *pc = step.caseDefault ? step.target : step.next;
  }
  return true;
}

// A switch's case tests (STEP_CASES), run by the step loop, as they may push the switch's value:
// answers the stack top after them, or null when a guard failed, nothing having changed then. The
// guards: the value (computed, a whole variable's, or a whole value on the stack) is a real for
// number cases and a text for text cases, as the case test of the word loop (CaseTest) takes
// them, and no branch counted pumps the window's messages. A variable's text is compared where it
// is and copied onto the stack after, as its push copies it.
[[gnu::noinline]] uint8_t* RunAnyCases(const StepContext& c, VMStep& step, VMDecoded* decoded, uint8_t* sp,
                                       int64_t* pc, int64_t* last) {
  VMCase* cases = &decoded->cases[step.caseFirst];
  StepReads reads;
  uint64_t bits;
  uint32_t kind;
  uint32_t kindWord = VALUE_REAL;         // the kind word the value is pushed with
  const ScriptValue* held = nullptr;       // a text a whole variable holds, copied when pushed
  if (step.nodeCount == 1) {
    // One whole variable's value, as its push reads it: a real, or a text compared where it is.
    VariableNode* found = nullptr;
    double x = 0.0;
    if (ReadSite(c, step.sites[step.nodes[0].site], &x, &reads, &found, &kindWord)) {
      std::memcpy(&bits, &x, sizeof(bits));
      kind = VALUE_REAL;
    } else if (found != nullptr && found->value.Kind() == VALUE_STRING) {
      held = &found->value;
      bits = held->bits;
      kind = VALUE_STRING;
    } else {
      return nullptr;
    }
  } else if (step.chain[0].divisor != 0) {
    // v mod k (PrepareCaseValue).
    double x = 0.0;
    if (!ReadSite(c, step.sites[step.nodes[0].site], &x, &reads)) return nullptr;
    const double value = ModConstant(x, step.chain[0]);
    std::memcpy(&bits, &value, sizeof(bits));
    kind = VALUE_REAL;
  } else if (step.nodeCount > 0) {
    Registers r;
    r.d[0] = 0.0;
    if (!EvaluateNodes(c, step, &r, &reads)) return nullptr;
    std::memcpy(&bits, &r.d[0], sizeof(bits));
    kind = VALUE_REAL;
  } else {
    if (c.m->Used(sp) < 16 || *c.m->TagAt(sp) != vm::TAG_VALUE) return nullptr;
    bits = Load<uint64_t>(sp);
    kind = KindWordAt(sp) & kValueKindMask;
  }
  const int32_t count = step.caseCount;
  int32_t k = 0;
  if (step.compare == 0) [[unlikely]] MarkEqualityCases(step, decoded, cases);
  const bool equality = step.compare == OP_SEQ;
  if (step.caseTexts) {
    if (kind != VALUE_STRING) return nullptr;
    const char* value;
    std::memcpy(&value, &bits, sizeof(value));
    // Each case's text is looked up once while the string table stays.
    const uint64_t generation = StringTable_Generation();
    for (; k < count; ++k) {
      VMCase& test = cases[k];
      if (test.resolvedIn != generation) [[unlikely]] {
        const char* text = nullptr;
        if (!StringTable_Get(test.text, &text)) return nullptr;
        // A null text as an empty one where equality alone is asked (RunTextCases relies on it).
        test.resolved = text == nullptr && equality ? "" : text;
        test.first = test.resolved != nullptr ? test.resolved[0] : '\0';
        test.resolvedIn = generation;
      }
      if (equality ? TextsEqual(value, test.resolved)
                   : VMCompareTexts(test.compare, value, test.resolved) == test.jumpIfTrue) {
        break;
      }
    }
  } else {
    if (kind != VALUE_REAL) return nullptr;
    double x;
    std::memcpy(&x, &bits, sizeof(x));
    if (equality) {
      int32_t whole = 0;
      const bool isWhole = VMWholeInt32(x, &whole);
      k = FindNumberCase(decoded, cases, count, x, isWhole, whole);
    } else {
      const double epsilon = g_variable.MathEpsilon;
      for (; k < count; ++k) {
        if (VMCompareDifference(cases[k].compare, x - cases[k].k, epsilon) == cases[k].jumpIfTrue) break;
      }
    }
  }
  const bool jumped = k < count;
  if (!CountBranches(jumped ? k + 1 : count + (step.caseDefault ? 1 : 0))) return nullptr;
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  if (held != nullptr && step.valueUnread) {
    // Nothing reads it before the switch's popz.v drops it (VMStep::valueUnread).
    sp = PushValueParts(*c.m, sp, 0, 0, VALUE_REAL);
  } else if (held != nullptr) {
    ScriptValue copy{};
    CopyValue(&copy, held);
    sp = PushValueParts(*c.m, sp, copy.bits, 0, copy.kind);
  } else if (step.nodeCount > 0) {
    sp = PushValueParts(*c.m, sp, bits, 0, kindWord);
  }
  if (jumped) {
    *last = cases[k].branchPc;
    *pc = cases[k].target;
  } else {
    *last = step.lastPc;
    *pc = step.caseDefault ? step.target : step.next;
  }
  return sp;
}

// RunCaseBody where the store's guards failed: the jump counted with the tests is taken back, and a
// store failing again and again stops being run with the tests (a local named before the running
// code took its locals list is no miss: the step loop takes the list when the store runs there).
// Answers the stack top, the value still pushed.
[[gnu::cold, gnu::noinline]] uint8_t* MissCaseBody(const StepContext& c, VMCase& test, VMStep& store, uint8_t* sp) {
  if (test.body == kVMCaseBodyJumpEnd) --g_VM.branchCounter;
  if ((c.lists[SITE_LOCALS] != nullptr || !NamesLocals(store)) && ++store.misses >= kVMStepMissLimit) {
    if (test.body == kVMCaseBodyJumpEnd) --test.branches;  // the jump is no longer counted with the tests
    test.body = kVMCaseBodyNone;
  }
  return sp;
}

// RunCaseBody for a store without an inline shape: through its routine.
// The routine may go on past the popz.v into the steps after it (VMStep::followNext): one of those
// failing leaves *pc past the body's first word, the store made, and the value is dropped then.
[[gnu::noinline]] uint8_t* RunCaseBodyRoutine(const StepContext& c, VMCase& test, VMStep& store, uint8_t* sp,
                                              int64_t* pc, int64_t* last) {
  const int64_t first = *pc;
  if (!reinterpret_cast<StepRoutine>(store.handler)(c, store, pc, last) && *pc == first) [[unlikely]] {
    return MissCaseBody(c, test, store, sp);
  }
  c.m->TagRawBytes(sp, 16);
  return sp + 16;
}

// A whole value's parts written at p, as PushValueParts writes them, its units' tags left as they are.
[[gnu::always_inline]] inline void WriteValueParts(uint8_t* p, uint64_t bits, uint32_t flags, uint32_t kind) {
  Store(p, bits);
  Store(p + 8, flags);
  Store(p + 12, kind);
}

// RunCaseBody for the bodies it does not end itself: the tests pushed the value, a real (sp the
// stack top after it), and counted the jump to the end. The store runs through its copy (its
// inline shape, as the step loop runs it, else its routine).
[[gnu::noinline]] uint8_t* RunCaseBodyAny(const StepContext& c, VMCase& test, uint8_t* sp, int64_t* pc,
                                          int64_t* last) {
  if (test.bodyStore == nullptr) {
    *last = test.end;
    *pc = static_cast<int64_t>(test.end) + 4;
  } else {
    VMStep& store = *test.bodyStore;
    bool done;
    switch (store.shape) {
#define CASE_BODY_SHAPE(id, isStore, body, left, right, op) \
  case id: done = isStore && body<left, right, op>(c, store, pc, last); break;
      STEP_SHAPES(CASE_BODY_SHAPE)
#undef CASE_BODY_SHAPE
      default: return RunCaseBodyRoutine(c, test, store, sp, pc, last);
    }
    if (!done) [[unlikely]] return MissCaseBody(c, test, store, sp);
  }
  c.m->TagRawBytes(sp, 16);
  return sp + 16;
}

// A leaf of a store RunCasePair makes: a constant's double, or the real a user variable whose
// site holds this run's mark holds; false for anything else.
[[gnu::always_inline]] inline bool CasePairLeaf(const StepContext& c, const VMStep& store, const VMNode& n,
                                                double* out) {
  if (n.kind != STEP_NODE_VAR) {
    *out = n.d;
    return true;
  }
  const VariableNode* node = MarkedNode(c, store.sites[n.site]);
  if (node == nullptr || node->value.Kind() != VALUE_REAL) return false;
  *out = node->value.real;
  return true;
}

// The end of a case body the lean routines made themselves (its store's copy made, the value
// dropped): the steps go on into the one after the switch's popz.v where the copy has it
// (VMStep::followNext), running its routine as the step loop would run it next. Where that step's
// guards fail it changed nothing: the step loop meets it at *pc. Answers the stack top.
[[gnu::always_inline]] inline uint8_t* CaseBodyGoOn(const StepContext& c, const VMStep& store, uint8_t* sp,
                                                    int64_t* pc, int64_t* last) {
  *last = store.lastPc;
  *pc = store.next;
  if (VMStep* then = store.followNext) reinterpret_cast<StepRoutine>(then->handler)(c, *then, pc, last);
  return sp;
}

// RunCaseBody for a store `x = x op (a op2 b)` (kShapeCasePair): made here, as the store's
// register form makes it, where every variable's site holds this run's mark and holds a real, a
// division's divisor is not too near zero and a mod's left operand is an integer in the 32-bit
// range; anything else runs the store through its copy (RunCaseBodyAny).
[[gnu::noinline]] uint8_t* RunCasePair(const StepContext& c, VMCase& test, const VMStep& store, uint8_t* sp,
                                       int64_t* pc, int64_t* last) {
  const VMNode* n = store.nodes;
  const VMVarSite& site = store.sites[n[0].site];
  double a, b;
  if (site.stamp == c.stamp && site.node->value.Kind() == VALUE_REAL && CasePairLeaf(c, store, n[1], &a) &&
      CasePairLeaf(c, store, n[2], &b)) [[likely]] {
    double inner = 0.0;
    bool done = true;
    switch (n[3].op) {
      case OP_ADD: inner = a + b; break;
      case OP_SUB: inner = a - b; break;
      case OP_MUL: inner = a * b; break;
      case OP_DIV: done = VMRealArith<OP_DIV>(a, b, &inner); break;
      default: {
        // mod by a positive integer constant (IsCasePairStore), through its reciprocal
        int32_t whole;
        done = VMWholeInt32(a, &whole);
        if (done) {
          const int32_t m = VMModWholeByConstant(whole, static_cast<uint32_t>(n[3].i), n[3].magic);
          inner = VMWholeRemainderReal(m, a);
        }
      }
    }
    if (done) [[likely]] {
      ScriptValue& held = site.node->value;
      SetReal(&held, VMRealAddSubMul(n[4].op, held.real, inner));
      return CaseBodyGoOn(c, store, sp, pc, last);
    }
  }
  TagValue(*c.m, sp - 16);
  return RunCaseBodyAny(c, test, sp - 16, pc, last);
}

// The body of the case a switch's lean tests chose (VMCase::body), run with them: the tests wrote
// the value, a real, in the 16 bytes below sp, untagged, counted the jump to the switch's popz.v
// with their branches, and set *pc to the body's first word. The store there runs through its
// copy, which goes on past the popz.v, then the value is dropped, as the popz.v drops it; a body
// that is the end alone drops it at once. A sum or a constant's store (MarkCaseStore) on a stamped
// variable is made here, the value never tagged, calling nothing: the tests have just cleared the
// read flags the store would clear; `x = x op (a op2 b)` is made by RunCasePair. Where the store's
// guards fail, the jump's count is taken back and the steps go on at the body's first word, the
// value pushed. Answers the stack top.
[[gnu::noinline]] uint8_t* RunCaseBody(const StepContext& c, VMCase& test, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (test.bodyStore != nullptr) [[likely]] {
    const VMStep& store = *test.bodyStore;
    if (store.shape == kShapeCaseSum) [[likely]] {
      const VMVarSite& site = store.sites[store.nodes[0].site];
      if (site.stamp == c.stamp && site.node->value.Kind() == VALUE_REAL) [[likely]] {
        ScriptValue& held = site.node->value;
        const double k = store.nodes[1].d;
        SetReal(&held, store.nodes[2].op == OP_ADD ? held.real + k : held.real - k);
        return CaseBodyGoOn(c, store, sp, pc, last);
      }
    } else if (store.shape == kShapeCaseSet) {
      const VMVarSite& site = store.sites[store.storeSite];
      if (site.stamp == c.stamp && VMOwnsNothing(site.node->value)) [[likely]] {
        SetReal(&site.node->value, store.nodes[0].d);
        return CaseBodyGoOn(c, store, sp, pc, last);
      }
    } else if (store.shape == kShapeCasePair) {
      return RunCasePair(c, test, store, sp, pc, last);
    }
  } else {
    *last = test.end;
    *pc = static_cast<int64_t>(test.end) + 4;
    return sp;
  }
  // The value pushed, the general way.
  TagValue(*c.m, sp - 16);
  return RunCaseBodyAny(c, test, sp - 16, pc, last);
}

// The end of a switch's lean case tests that stopped at `test` (the default's entry where none
// held), the value's bytes written below sp, untagged: the test's branches counted (VMCase::
// branches), the read flags cleared as a whole variable's read leaves them, the steps going on at
// its target, its body run with the tests (RunCaseBody) or else the value tagged. Null (nothing
// changed) where a branch counted pumps the window's messages. Only `test` of the tests is left
// to it, so the walk before it holds few values.
[[gnu::always_inline]] inline uint8_t* EndCases(const StepContext& c, VMCase& test, uint8_t* sp, int64_t* pc,
                                                int64_t* last) {
  if (!CountBranches(test.branches)) return nullptr;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = test.branchPc;
  *pc = test.target;
  if (test.body != kVMCaseBodyNone) return RunCaseBody(c, test, sp, pc, last);
  TagValue(*c.m, sp - 16);
  return sp - 16;
}

// RunAnyCases for kVMCaseFormNumbers (kTable: kVMCaseFormNumberTable, kWholes: kVMCaseFormWholes):
// the value a real a whole variable stamped in this run holds, or `v mod k` of it; anything else
// goes the general way. A switch without a table has a copy without its lookup, which keeps its
// few values in registers.
template <bool kTable, bool kWholes = false>
[[gnu::noinline]] uint8_t* RunNumberCases(const StepContext& c, VMStep& step, VMDecoded* decoded, uint8_t* sp,
                                          int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.nodes[0].site];
  if (site.stamp != c.stamp || site.node->value.Kind() != VALUE_REAL) [[unlikely]] {
    return RunAnyCases(c, step, decoded, sp, pc, last);
  }
  double x = site.node->value.real;
  uint32_t kindWord = site.node->value.kind;  // a held real's marks go with its push
  int32_t whole = 0;
  bool isWhole = VMWholeInt32(x, &whole);
  if (step.nodeCount != 1) {
    // A value other than an integer in the 32-bit range takes the general way, which calls out
    // for its remainder: this routine then calls nothing but in its last act.
    if (!isWhole) return RunAnyCases(c, step, decoded, sp, pc, last);
    const VMChainOp& mod = step.chain[0];
    whole = VMModWholeByConstant(whole, mod.divisor, mod.magic);
    x = VMWholeRemainderReal(whole, x);
    kindWord = VALUE_REAL;
  }
  // The value's bytes go below the stack top (in the room the step's peak holds), untagged: a
  // case body may drop it before it is tagged, and where the tests hand over they are no item.
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  WriteValueParts(sp - 16, bits, 0, kindWord);
  const VMCase* cases = &decoded->cases[step.caseFirst];
  int32_t k;
  if constexpr (kWholes) {
    const double epsilon = g_variable.MathEpsilon;
    k = isWhole && epsilon >= 0.0 && epsilon < 0.5 ? WalkWholeCases(cases, step.caseCount, whole)
                                                   : WalkNumberCases(cases, step.caseCount, x);
  } else {
    k = kTable ? FindNumberCase(decoded, cases, step.caseCount, x, isWhole, whole)
               : WalkNumberCases(cases, step.caseCount, x);
  }
  return EndCases(c, const_cast<VMCase&>(cases[k]), sp, pc, last);
}

// The first of `count` case texts equal to `value` (count: none), as TextsEqual decides it for
// texts that are not null, byte by byte: case texts are short, and most differ at the first,
// which each case keeps beside its text.
[[gnu::always_inline]] inline int32_t FindTextCase(const char* value, const VMCase* cases, int32_t count) {
  const char head = value[0];
  int32_t k = 0;
  for (; k < count; ++k) {
    if (cases[k].first != head) continue;
    if (head == '\0') return k;
    // The first bytes are equal and not the end: the rest from the second on.
    const char* b = cases[k].resolved;
    for (size_t at = 1; value[at] == b[at]; ++at) {
      if (value[at] == '\0') return k;
    }
  }
  return k;
}

// RunTextCases where the case texts are to be looked up again, the value is null (an empty
// text) or the switch's value is read: as RunTextCases, with calls.
[[gnu::noinline]] uint8_t* RunTextCasesAside(const StepContext& c, VMStep& step, VMDecoded* decoded, uint8_t* sp,
                                             int64_t* pc, int64_t* last) {
  VMCase* cases = &decoded->cases[step.caseFirst];
  const int32_t count = step.caseCount;
  const uint64_t generation = StringTable_Generation();
  if (cases[count - 1].resolvedIn != generation) {
    if (!ResolveCaseTexts(cases, count, generation)) return RunAnyCases(c, step, decoded, sp, pc, last);
  }
  const ScriptValue* held = &step.sites[step.nodes[0].site].node->value;
  int32_t k = 0;
  while (k < count && !TextsEqual(held->str, cases[k].resolved)) ++k;
  if (!FinishCases(step, cases, k, pc, last)) return nullptr;
  // Nothing reads the value before the switch's popz.v drops it (VMStep::valueUnread): real 0
  // in its place, else a copy, as the push makes it.
  if (step.valueUnread) return PushValueParts(*c.m, sp, 0, 0, VALUE_REAL);
  ScriptValue copy{};
  CopyValue(&copy, held);
  return PushValueParts(*c.m, sp, copy.bits, 0, copy.kind);
}

// RunAnyCases for kVMCaseFormTexts: the value a text a whole variable stamped in this run holds,
// compared where it is; anything else (or a case text the string table lacks) goes the general
// way. Calls nothing on its main path (RunTextCasesAside has the rest).
[[gnu::noinline]] uint8_t* RunTextCases(const StepContext& c, VMStep& step, VMDecoded* decoded, uint8_t* sp,
                                        int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.nodes[0].site];
  if (site.stamp != c.stamp || site.node->value.Kind() != VALUE_STRING) [[unlikely]] {
    return RunAnyCases(c, step, decoded, sp, pc, last);
  }
  const VMCase* cases = &decoded->cases[step.caseFirst];
  const int32_t count = step.caseCount;
  const char* value = site.node->value.str;
  // The cases' texts are looked up in order, while the string table stays: the last one looked
  // up in this generation means all are (a null one as an empty one: ResolveCaseTexts).
  if (cases[count - 1].resolvedIn != g_code.strings.generation || value == nullptr || !step.valueUnread) [[unlikely]] {
    return RunTextCasesAside(c, step, decoded, sp, pc, last);
  }
  WriteValueParts(sp - 16, 0, 0, VALUE_REAL);  // as RunNumberCases writes its value
  const int32_t k = FindTextCase(value, cases, count);
  return EndCases(c, const_cast<VMCase&>(cases[k]), sp, pc, last);
}

// A text switch's case tests as a step going on into them runs them (VMStep::followNext,
// followTarget), where the stack top is not at hand: they run only where nothing is left on the
// stack, so where RunTextCases would run them and the case met has a body run with the tests that
// is a sum or a constant's store (MarkCaseStore) whose guards hold, or the switch's end alone; the
// body then goes on past the switch's popz.v as RunCaseBody goes on, answering what the step after
// it answers. Anything else changes nothing and answers true, *pc still at the tests, so that the
// step loop runs them itself next. Such a hand-over weighs more than a success takes back: past
// kCasesOnMisses of them (two each, less one per success), the tests are passed over (CasesPass)
// for good.
constexpr uint16_t kCasesOnMisses = 64;

bool CasesPass(const StepContext&, VMStep&, int64_t*, int64_t*) { return true; }

[[gnu::noinline, gnu::cold]] bool MissCasesOn(VMStep& step) {
  step.misses = static_cast<uint16_t>(step.misses + 2);
  if (step.misses >= kCasesOnMisses) step.handler = reinterpret_cast<void (*)()>(&CasesPass);
  return true;
}

bool TextCasesOn(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.nodes[0].site];
  if (step.caseForm != kVMCaseFormTexts || site.stamp != c.stamp || site.node->value.Kind() != VALUE_STRING)
      [[unlikely]] {
    return MissCasesOn(step);
  }
  const VMCase* cases = step.caseList;
  const int32_t count = step.caseCount;
  const char* value = site.node->value.str;
  if (cases[count - 1].resolvedIn != g_code.strings.generation || value == nullptr || !step.valueUnread) [[unlikely]] {
    return MissCasesOn(step);
  }
  const VMCase& test = cases[FindTextCase(value, cases, count)];
  const VMStep* store = test.bodyStore;
  if (store == nullptr) [[unlikely]] {
    // A body that is the switch's end alone.
    if (test.body == kVMCaseBodyNone || !CountBranches(test.branches)) return MissCasesOn(step);
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    *last = test.end;
    *pc = static_cast<int64_t>(test.end) + 4;
    return true;
  }
  ScriptValue* held;
  double result;
  if (store->shape == kShapeCaseSum) {
    const VMVarSite& into = store->sites[store->nodes[0].site];
    if (into.stamp != c.stamp || into.node->value.Kind() != VALUE_REAL) [[unlikely]] return MissCasesOn(step);
    held = &into.node->value;
    const double k = store->nodes[1].d;
    result = store->nodes[2].op == OP_ADD ? held->real + k : held->real - k;
  } else if (store->shape == kShapeCaseSet) {
    const VMVarSite& into = store->sites[store->storeSite];
    if (into.stamp != c.stamp || !VMOwnsNothing(into.node->value)) [[unlikely]] return MissCasesOn(step);
    held = &into.node->value;
    result = store->nodes[0].d;
  } else {
    return MissCasesOn(step);
  }
  if (test.body == kVMCaseBodyNone || !CountBranches(test.branches)) [[unlikely]] return MissCasesOn(step);
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(held, result);
  if (step.misses != 0) --step.misses;
  *last = store->lastPc;
  *pc = store->next;
  // On into the step after the switch, as the routines going on go on (GoOn): where its guards
  // fail, the switch is done and *pc stands at that step (FollowerAt finds it there).
  return GoOn(c, store->followNext, pc, last);
}

// A switch's case tests (STEP_CASES), run by the step loop: the lean routine of its form
// (VMStep::caseForm), else RunAnyCases.
using CasesRoutine = uint8_t* (*)(const StepContext&, VMStep&, VMDecoded*, uint8_t*, int64_t*, int64_t*);
constexpr CasesRoutine kCasesRoutines[] = {
    &RunAnyCases,            // kVMCaseFormUnseen
    &RunAnyCases,            // kVMCaseFormGeneral
    &RunNumberCases<false>,  // kVMCaseFormNumbers
    &RunNumberCases<true>,   // kVMCaseFormNumberTable
    &RunTextCases,           // kVMCaseFormTexts
    &RunNumberCases<false, true>,  // kVMCaseFormWholes
};
static_assert(std::size(kCasesRoutines) == kVMCaseFormWholes + 1);

// The popz.v of a whole value holding a real or a text on top of the stack: true (the value
// released, its units raw) where that is what lies there, false (nothing changed) otherwise.
[[gnu::always_inline]] inline bool DiscardTop(const StepContext& c, uint8_t* sp) {
  if (c.m->Used(sp) < 16 || *c.m->TagAt(sp) != vm::TAG_VALUE) return false;
  const uint32_t kind = KindWordAt(sp) & kValueKindMask;
  if (kind == VALUE_STRING) {
    ScriptValue v = vm::LoadValue(sp);
    ReleaseValue(&v);
  } else if (kind != VALUE_REAL) {
    return false;
  }
  c.m->TagRawBytes(sp, 16);
  return true;
}

// Whether the top of the stack is a whole value holding a real: the case the discard routines
// take without a call (a text's release is a call: DiscardTop).
[[gnu::always_inline]] inline bool RealOnTop(const StepContext& c, const uint8_t* sp) {
  return c.m->Used(sp) >= 16 && *c.m->TagAt(sp) == vm::TAG_VALUE && (KindWordAt(sp) & kValueKindMask) == VALUE_REAL;
}

// RunDiscard for anything but a real on top.
[[gnu::noinline]] uint8_t* RunDiscardOther(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (!DiscardTop(c, sp)) return nullptr;
  *last = step.pc;
  *pc = step.next;
  return sp + 16;
}

// popz.v of a whole value holding a real or a text (STEP_DISCARD), run by the step loop: answers
// the stack top after it, or null (nothing changed) for anything else, which the word runs.
[[gnu::noinline]] uint8_t* RunDiscard(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (!RealOnTop(c, sp)) return RunDiscardOther(c, step, sp, pc, last);
  c.m->TagRawBytes(sp, 16);
  *last = step.pc;
  *pc = step.next;
  return sp + 16;
}

// RunJumpDiscard for anything but a real on top, its branch counted.
[[gnu::noinline]] uint8_t* RunJumpDiscardOther(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc,
                                               int64_t* last) {
  if (!DiscardTop(c, sp)) {
    *last = step.pc;
    *pc = step.target;
    return sp;
  }
  *last = step.target;
  *pc = static_cast<int64_t>(step.target) + 4;
  return sp + 16;
}

// A jump to a popz.v (STEP_JUMP_DISCARD, `break` in a switch), run by the step loop: the branch
// counted as Jump counts it, then the popz.v at its target run as RunDiscard runs it. Answers the
// stack top after them, or null (nothing changed) where the branch pumps the window's messages;
// where the popz would not run as a step (not a real or a text on top), the jump alone, its
// target's step then going its own way.
[[gnu::noinline]] uint8_t* RunJumpDiscard(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  if (!CountBranch()) return nullptr;
  if (!RealOnTop(c, sp)) return RunJumpDiscardOther(c, step, sp, pc, last);
  c.m->TagRawBytes(sp, 16);
  *last = step.target;
  *pc = static_cast<int64_t>(step.target) + 4;
  return sp + 16;
}

// The end of a pass of `repeat` (STEP_COUNT_DOWN): the raw int counter on top of the stack less
// the step's constant, written in place as sub.i.i leaves it, and the branch counted; *back tells
// whether the branch goes back to the pass's start (the counter above 0, conv.i.b's truth, as the
// branch takes it). False (nothing changed) where the top is no raw item of the running code or
// the branch pumps the window's messages: the words run then. The step loop moves pc and the top.
[[gnu::always_inline]] inline bool CountDown(const Machine& m, const VMStep& step, uint8_t* sp, bool* back) {
  if (m.Used(sp) < 4 || *m.TagAt(sp) != vm::TAG_RAW || !CountBranch()) [[unlikely]]
    return false;
  const int32_t counter = num::WrapSub32(Load<int32_t>(sp), step.nodes[0].i);
  Store(sp, counter);
  *back = (counter > 0) == step.jumpIfTrue;
  return true;
}

// popz.i (STEP_DROP), run by the step loop as the word runs it: the item's unit made raw, whatever
// it held. Answers the stack top after it, or null (nothing changed) where the running code's
// items hold less than the item.
[[gnu::always_inline]] inline uint8_t* Drop(const Machine& m, const VMStep& step, uint8_t* sp, int64_t* pc,
                                            int64_t* last) {
  if (m.Used(sp) < 4) [[unlikely]]
    return nullptr;
  *m.TagAt(sp) = vm::TAG_RAW;
  *last = step.pc;
  *pc = step.next;
  return sp + 4;
}

// A repeat's test of its count (STEP_COUNT_TEST), run by the step loop: the count (the raw int on
// top of the stack, a constant, or a whole variable's real truncated) compared with the step's
// constant as the words compare two raw ints, the branch counted and taken, and the count pushed
// as a raw int where the step pushes it. Answers the stack top after it, or null (nothing changed)
// where the count is not there or not a real, or the branch pumps the window's messages: the
// words run then.
[[gnu::noinline]] uint8_t* CountTest(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  const Machine& m = *c.m;
  const int32_t pushed = step.nodeCount - 1;  // the count's nodes
  StepReads reads;
  int32_t count;
  if (pushed == 0) {
    if (m.Used(sp) < 4 || *m.TagAt(sp) != vm::TAG_RAW) return nullptr;
    count = Load<int32_t>(sp);
  } else if (step.nodes[0].kind == STEP_NODE_INT) {
    count = step.nodes[0].i;
  } else {
    double real;
    if (!ReadSite(c, step.sites[0], &real, &reads)) return nullptr;
    count = num::TruncInt32(real);
  }
  const double g = VMNumberDifference(true, true, count, 0.0, step.nodes[pushed].i, 0.0);
  const bool truth = VMCompareDifference(step.compare, g, g_variable.MathEpsilon);
  if (!CountBranch()) return nullptr;
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return pushed == 0 ? sp : PushI32(m, sp, count);
}

}  // namespace

// A taken step's routine (kShapeTaken) on its items' reals, already in its stack nodes' `d`:
// true when it ran (*pc and *last set), false when a guard failed, nothing having changed then.
// Kept out of line: one copy serves RunTaken and CallFused.
[[gnu::noinline]] bool RunTakenOnReals(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const StepReads none;
  if (step.taken == 2 && step.nodeCount == 3 && step.kind == STEP_STORE && step.nodes[2].kind == STEP_NODE_OP) {
    // x = a op b on the two items: the operator as the evaluator runs it, without its loop.
    int32_t i = 0;
    double value = 0.0;
    if (!Operate(step.nodes[2], 0, step.nodes[0].d, 0, step.nodes[1].d, &i, &value)) return false;
    return CommitStore(c, step, value, none, pc, last);
  }
  if (step.taken == 2 && step.nodeCount == 2 && step.kind == STEP_BRANCH && step.compare != 0) {
    // a <comparison> b on the two items, and the branch.
    const double g = VMNumberDifference(false, false, 0, step.nodes[0].d, 0, step.nodes[1].d);
    return CommitBranch(step, VMCompareDifference(step.compare, g, g_variable.MathEpsilon), none, pc, last);
  }
  return reinterpret_cast<StepRoutine>(step.handler)(c, step, pc, last);
}

namespace {

// A branch step or a store into a whole variable that takes items off the stack (kShapeTaken),
// run by the step loop: the step's routine on the items' reals, then the items taken. Answers the
// stack top after it, or null when a guard failed, nothing having changed then.
[[gnu::noinline]] uint8_t* RunTaken(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  // A join runs only with the call before it (JoinNativeRun), which has the raw text's table.
  if (step.kind == STEP_JOIN_TOP) [[unlikely]]
    return nullptr;
  if (!LoadTaken(c, step, sp) || !RunTakenOnReals(c, step, pc, last)) return nullptr;
  // The items hold reals, which own nothing.
  const int32_t bytes = 16 * step.taken;
  c.m->TagRawBytes(sp, bytes);
  return sp + bytes;
}

}  // namespace

// The call of a built-in whose arguments are all reals, or that reads its arguments only
// (readsArguments) with an argument being a text a variable holds: the items under the arguments
// pushed as their words push them, then the built-in called (InvokeBuiltin) and its result pushed
// in the arguments' place. Nothing but the built-in runs while a text is lent, and it keeps and
// changes nothing.
[[gnu::noinline]] uint8_t* CallLending(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                       const double* reals, const uint32_t* kinds, const VariableNode* const* texts,
                                       bool lent) {
  sp = PushStepItems(c, sp, step.nativeItems - step.argc, reals, kinds, texts);
  ScriptValue result = InvokeBuiltin(context, step, sp, reals, kinds, texts, lent);
  sp = vm::PushValue(context, sp, result);
  context->sp = sp;
  return sp;
}

// Whether one of the step's sites is a local.
[[gnu::noinline, gnu::cold]] bool NamesLocals(const VMStep& step) {
  for (int k = 0; k < step.siteCount; ++k) {
    if (step.sites[k].listKind == SITE_LOCALS) return true;
  }
  return false;
}

// A store step run through its routine.
[[gnu::noinline]] bool RunAlone(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.handler == nullptr) PrepareStep(step);
  return reinterpret_cast<StepRoutine>(step.handler)(c, step, pc, last);
}

// Runs decoded steps from pc while there is one at pc and its guards hold: answers the pc where
// they stopped (a step whose guards failed, which then changed nothing, or a word without a
// step) and the last instruction a step covered (`lastBefore` where none ran), with
// context->sp the stack top then (case and discard steps push and pop a switch's value). Call
// and return steps switch the running code here and the steps go on in the new code:
// context->stepsSwitched then says so (context->pc and nextPc are not kept up to date by them:
// the last instruction and the pc answered say where the run is).
// Kept apart from the word loop so that its few values stay in registers.
[[gnu::noinline]] StepsEnd RunSteps(const Machine& start, VMDecoded* decoded, int64_t pc, int64_t size, int64_t lastBefore,
                                    VMExecContext* context, uint8_t* top) {
  // The stack top lives where the context keeps it: the few steps that move it read it there, and
  // it takes no register from the values every step reads.
  context->sp = top;
  uint8_t*& sp = context->sp;
  // The last instruction covered lives in this frame, beside pc: the routines are handed its
  // address, which takes no register.
  int64_t lastCovered = lastBefore;
  int64_t* const last = &lastCovered;
  Machine m = start;
  const uint64_t first = VM_NextStepStamp();
  // Field by field: SetInstances writes the instance fields, which are not cleared first.
  StepContext c;
  c.m = &m;
  c.lists[SITE_LOCALS] = m.locals;
  c.lists[SITE_GLOBALS] = g_variable.globals;
  c.stamp = c.floor = c.ready = first;
  c.SetInstances(m.self, m.other);
  const int32_t* stepAt = &decoded->stepAt[0];
  VMStep* steps = &decoded->steps[0];
  // A step runs only where none of its words would find the stack due to grow (the word loop
  // grows it, at the word where the general handlers would). The block's size is an int32_t, and
  // so is the room, compared with each step's peak as it lies in the step.
  const auto roomAt = [&m](const uint8_t* top) { return static_cast<int32_t>(top - m.base) - kVMStackReserve; };
  int32_t room = roomAt(sp);
  for (;;) {
    // (at pc == size, the step standing at the end of the code, if any)
    if (pc > size) return {pc, *last};
    int32_t at = stepAt[pc];
    if (at == 0) return {pc, *last};
  found:
    VMStep& step = VM_StepAt(steps, at);
    if (step.peak > room) return {pc, *last};
    // The most frequent shapes run inline; the others through their routine (a step not prepared
    // yet has shape 0 and no routine).
    bool done;
    switch (step.shape) {
#define STEP_SHAPE(id, isStore, body, left, right, op) \
  case id: done = body<left, right, op>(c, step, &pc, last); break;
      STEP_SHAPES(STEP_SHAPE)
#undef STEP_SHAPE
      case kShapeJump: done = Jump(c, step, &pc, last); break;
      case kShapeLoop: done = LoopBody<0>(c, step, &pc, last); break;
      case kShapeLoopBelow: done = LoopBody<OP_SLT>(c, step, &pc, last); break;
      case kShapeLoopBody: done = LoopWithBody(c, step, VM_StepAt(steps, step.body), &pc, last); break;
      case kShapeNative: [[unlikely]] {
        // A step whose arguments keep failing (texts) is passed over for a while.
        if (step.rest != 0) {
          --step.rest;
          return {pc, *last};
        }
        uint8_t* after = LeanNativeStep(context, c, m, decoded, step, sp, &pc, last);
        if (after == nullptr) return {pc, *last};
        if (pc < 0) {
          // The built-in may have changed anything (even stopped the run): the word loop reads the
          // context again and goes on where the general call would.
          context->stepsSwitched = true;
          return {context->nextPc, *last};
        }
        sp = after;
        goto stacked;
      }
      case kShapeTaken: [[unlikely]] {
        uint8_t* after = RunTaken(c, step, sp, &pc, last);
        if (after == nullptr) return {pc, *last};
        sp = after;
        goto stacked;
      }
      case kShapeCases:
      case kShapeDiscard:
      case kShapeJumpDiscard: [[unlikely]] {
        uint8_t* after;
        if (step.shape == kShapeCases) {
          after = kCasesRoutines[step.caseForm](c, step, decoded, sp, &pc, last);
        } else {
          after = step.shape == kShapeDiscard ? RunDiscard(c, step, sp, &pc, last)
                                              : RunJumpDiscard(c, step, sp, &pc, last);
        }
        if (after == nullptr) return {pc, *last};
        sp = after;
      stacked:
        // After a call or return step the word loop takes the stack top from the context.
        context->sp = sp;
        room = roomAt(sp);
        continue;
      }
      case kShapeStoreTop: {
        // A store whose value keeps failing (texts) is passed over for a while.
        if (step.rest != 0) {
          --step.rest;
          return {pc, *last};
        }
        uint8_t* after = RunStoreTop(c, step, sp, &pc, last);
        if (after == nullptr) {
          if (++step.misses >= kVMStepMissLimit) {
            step.misses = 0;
            step.rest = kVMStepRest;
          }
          return {pc, *last};
        }
        sp = after;
        context->sp = sp;
        room = roomAt(sp);
        continue;
      }
      case kShapeNextInstance: {
        // The with pass goes on with its next instance as self: the body's steps run again here,
        // with a fresh mark (self's list is another). The word loop reads self from the context.
        CInstance* next = VMWithNextInstance(context, sp);
        if (next == nullptr) return {pc, *last};
        context->self = next;
        context->sp = sp;
        context->stepsSwitched = true;
        *last = step.lastPc;
        pc = step.target;
        m.self = next;
        c.SetInstances(m.self, m.other);
        c.stamp = c.ready = VM_NextStepStamp();
        continue;
      }
      case kShapeCallVars: [[unlikely]] {
        uint8_t* after = RunCallWithVariables(context, c, step, sp);
        if (after == nullptr) return {pc, *last};
        if (VMIsFoldedTop(after)) [[unlikely]] {
          // Made without entering the script: the caller goes on after its call, the value pushed.
          *last = step.lastPc;
          pc = step.next;
          sp = after - 1;
          goto stacked;
        }
        sp = after;
        goto entered;
      }
      case kShapeCallOneSum: {
        // Its own copy of the call, the one argument's sum folded in.
        uint8_t* after = RunCall<false>(context, c, step, sp, true);
        if (after == nullptr) return {pc, *last};
        sp = after;
        goto entered;
      }
      case kShapeCall: {
        uint8_t* after;
        after = RunCall<false>(context, c, step, sp, false);
        if (after == nullptr) return {pc, *last};
        if (VMIsFoldedTop(after)) [[unlikely]] {
          // Made without entering the script, as a call with variables among its arguments may be.
          *last = step.lastPc;
          pc = step.next;
          sp = after - 1;
          goto stacked;
        }
        sp = after;
      entered:
        // The callee runs from its start, its frame at the new top (the context's stack top
        // already), over the same stack and instances, without a locals list yet; a fresh mark,
        // as it runs over other locals (the frame keeps the caller's). The context's pcs are
        // the caller's still: *last is the callee's start, as the words' call leaves it.
        context->stepsSwitched = true;
        *last = 0;
        pc = 0;
        m.frame = sp;
        m.locals = nullptr;
        c.lists[SITE_LOCALS] = nullptr;
        c.stamp = c.ready = VM_NextStepStamp();
        // Its steps, as the step found them last while the script generation holds (the
        // switches DecodedFor checks cannot change while steps run).
        // A recursive call runs the steps running now.
        VMDecoded* next = step.calleeSteps;
        if (next != decoded) {
          if (next == nullptr) {
            next = VMDecodedFor(context->code);
            step.calleeSteps = next;
          }
          if (next->steps.Count() == 0) return {pc, *last};  // code without steps runs word by word
          decoded = next;
          stepAt = &decoded->stepAt[0];
          steps = &decoded->steps[0];
          size = decoded->size;  // (the context's is left to the word loop)
        }
        room = roomAt(sp);
        continue;
      }
      case kShapeReturn:
      case kShapeTestReturn:
      case kShapeExit: {
        ScriptValue value;
        if (step.shape == kShapeReturn) {
          if (!RunReturn(context, c, step, sp, &value)) return {pc, *last};
        } else if (step.shape == kShapeExit) {
          if (!RunExit(context, c, sp, &value)) return {pc, *last};
        } else {
          bool returning = false;
          if (!RunTestReturn(context, c, m, step, sp, &pc, last, &value, &returning)) return {pc, *last};
          if (!returning) continue;  // the branch alone
        }
        // One unwind for the three: the caller's code, locals and slots back, the value pushed
        // where the frame ends. Self and other stay (UnwindFrame's kInstancesKept): see below.
        VMBuffer* changedCode = nullptr;
        uint8_t* const left = vm::UnwindFrame<true, false, true>(context, &changedCode);
        const bool codeChanged = changedCode != nullptr;
        // (the caller's frame and locals taken as the unwind wrote them last, before the push's
        // stores, which could alias them for all the compiler knows)
        m.frame = context->frame;
        m.locals = context->locals;
        c.lists[SITE_LOCALS] = m.locals;
        uint8_t* after = vm::PushReturned(m, left + kVMFrameSize, value);
        // The caller's code goes on after its call, over its own frame, locals and instances,
        // with the mark it ran with before the call where it may (StepContext::floor): the frame
        // left (the callee's, `left`) keeps it, the returned value lying past it.
        // The context's pcs were left as the callee's: the frame's record gives the caller's call
        // word (*last, as the words' return leaves it) and the one after it.
        const uint64_t callerStamp = Load<uint64_t>(left + offsetof(VMCallFrame, callerStamp));
        sp = after;
        context->sp = sp;
        context->stepsSwitched = true;
        *last = Load<int32_t>(left + offsetof(VMCallFrame, callPc));
        pc = Load<int32_t>(left + offsetof(VMCallFrame, returnPc));
        // Self and other are the callee's, which a call keeps: the one step that moves self (the
        // with pass's next instance) keeps the pass's record on the callee's items, and a return
        // step runs only over none, so they are the caller's too.
        c.ready = VM_NextStepStamp();
        c.stamp = callerStamp >= c.floor ? callerStamp : c.ready;
        // The unwound frame gave back the caller's code buffer where the caller runs another
        // entry: its steps, and the size of the words they were made from (the context's words
        // and size are left to the word loop); a recursive call's caller runs the same steps.
        if (codeChanged) {
          if (context->code == nullptr) return {pc, *last};
          decoded = StepsOf(changedCode);
          if (decoded->steps.Count() == 0) return {pc, *last};
          stepAt = &decoded->stepAt[0];
          steps = &decoded->steps[0];
          size = decoded->size;
        }
        room = roomAt(sp);
        // The caller's step after its call, looked up here as the loop's top would (a lookup of
        // its own, which lets the loop keep the step table in a register).
        if (pc > size) return {pc, *last};
        at = stepAt[pc];
        if (at == 0) return {pc, *last};
        goto found;
      }
      case kShapeCountDown: {
        // (the top held apart: the counter's store could alias the context's copy)
        uint8_t* const held = sp;
        bool back;
        if (!CountDown(m, step, held, &back)) [[unlikely]] return {pc, *last};
        if (back) [[likely]] {
          // The pass's first step, found once through the step table as the tail below finds it.
          *last = step.lastPc;
          pc = step.target;
          at = step.targetStep;
          if (at == 0) [[unlikely]] {
            if (pc > size || (at = stepAt[pc]) == 0) return {pc, *last};
            step.targetStep = at;
          }
          goto found;
        }
        // On past the branch, and past the counter's popz.i where the step covers it.
        *last = step.next - 4;
        pc = step.next;
        if (step.next != step.lastPc + 4) {
          sp = held + 4;
          room = roomAt(sp);
        }
        continue;
      }
      case kShapeCountTest:
      case kShapeDrop: {
        // A repeat's test of its count, and a counter's drop.
        uint8_t* after = step.shape == kShapeCountTest ? CountTest(c, step, sp, &pc, last) : Drop(m, step, sp, &pc, last);
        if (after == nullptr) [[unlikely]] return {pc, *last};
        sp = after;
        room = roomAt(sp);
        continue;
      }
      // The last value of the shape's byte, which no step has, has a case of its own (the word
      // loop runs the step), so that the jump table has an entry for every value of the byte and
      // the dispatch makes no range test.
      case UINT8_MAX: [[unlikely]]
        return {pc, *last};
      default:
        if (step.handler == nullptr) [[unlikely]] {
          PrepareStep(step);
          continue;
        }
        done = reinterpret_cast<StepRoutine>(step.handler)(c, step, &pc, last);
        break;
    }
    if (!done) [[unlikely]] {
      if (m.locals == nullptr && NamesLocals(step)) {
        // A local named before the running code took its locals list: the list is taken, as the
        // words' first reference to a local takes it, and the step runs again.
        m.locals = VMLocalsOf(context);
        c.lists[SITE_LOCALS] = m.locals;
        continue;
      }
      NoteMiss(step, pc);
      return {pc, *last};
    }
    // An inline shape or a routine ran, in the same code: the step at its next or target word as
    // it was found before (stepAt does not change once translated), so that the next step is
    // reached through the step's own fields rather than by waiting on the lookup of pc.
    if (pc == step.next) [[likely]] {
      at = step.nextStep;
    } else if (pc == step.target) {
      at = step.targetStep;
    } else {
      continue;
    }
    if (at != 0) [[likely]] goto found;
    // (first time only: pc and the step's words read again from memory here, so that the ways
    // into the look-up keep no values in registers for it)
    asm volatile("" : : : "memory");
    if (pc > size) return {pc, *last};
    at = stepAt[pc];
    if (at == 0) return {pc, *last};
    if (pc == step.next) {
      step.nextStep = at;
    } else {
      step.targetStep = at;
    }
    goto found;
  }
}

}  // namespace vmrun

bool VMIsElementBranch(const VMStep& step) { return vmrun::IsElementBranch(step); }
