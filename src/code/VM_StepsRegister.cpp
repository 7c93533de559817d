// The machine's steps in register form: a step whose operators all compute on doubles runs as
// its chain of operations (ChainStep and its lean forms), conditions and stores over a few
// comparisons and operators (TruthSteps, LeanTruth, LeanStore, ...), and the value of a return
// step in register form (ReturnChainValue). PrepareStep (VM_Steps.cpp) chooses among them
// through BuildChain, BuildTruth and the Lean...Routine choosers.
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

namespace {

// ---- Steps in register form ----
//
// A step whose operators all compute on doubles runs as its VMStep::chain: one case per operator
// and operand modes, each reading its operands where they are (a variable, a constant, a register
// an earlier operator wrote), so no leaf is copied into a register first. The variables are read
// in another order than the words read them; reads change nothing but the sites' caches, and
// every read happens before anything is stored, so the outcome is the same.

// An element read's or store's VMChainOp::divisor: it takes the values of the variables the index
// node before it read (the same variables), and (a read) the array the read before it found (the
// same variable), with its header as that read took it (the reads between change nothing). A
// store may take the element the last read found (kChainSameElement: the same variable's array at
// an index node of the same variables, offsets and stride): written in place while the variable
// owns the array (the read made an array nobody owned the variable's; one it shares goes the
// general way).
constexpr uint32_t kChainSameIndex = 1, kChainSameArray = 2, kChainSameElement = 4;

// num::TruncInt32 as the one x86 conversion: for NaN and values out of range it gives the most
// negative integer itself, the answer TruncInt32 checks the range for.
[[gnu::always_inline]] inline int32_t ChainTrunc(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// Rows below this many at kArrayRowStride columns give indexes that fit an int32 (so a row and a
// column in range are what the index they make splits into).
constexpr uint32_t kChainRowLimit = 65536;
static_assert(int64_t{kChainRowLimit} * kArrayRowStride <= int64_t{INT32_MAX} + 1, "row * stride + column fits");

// The element an index node (STEP_NODE_INDEX or STEP_NODE_INDEX1) names, as its row and column:
// the raw int index the evaluator computes, split as the element read splits it; false where a
// variable it reads is no real, or the index is negative. A two-index node at the array's row
// stride whose row and column are both in range gives them as they are (the index would split
// back into them). The variables' values are left in *v and *w; with `reuse` they are taken from
// there (the index node before read the same variables, and nothing has been stored since).
[[gnu::always_inline]] inline bool ChainCell(const StepContext& c, VMStep& step, const VMNode& n, bool reuse,
                                             double* v, double* w, int32_t* row, int32_t* column, StepReads* reads) {
  if (!reuse && !ReadSite(c, step.sites[n.site], v, reads)) return false;
  int32_t index;
  if (n.kind == STEP_NODE_INDEX1) {
    index = ChainTrunc(*v + n.d);
  } else {
    if (!reuse && !ReadSite(c, step.sites[n.site2], w, reads)) return false;
    const int32_t first = ChainTrunc(*v + n.d), second = ChainTrunc(*w + n.d2);
    if (n.i == kArrayRowStride && static_cast<uint32_t>(first) < kChainRowLimit &&
        static_cast<uint32_t>(second) < static_cast<uint32_t>(kArrayRowStride)) [[likely]] {
      *row = first;
      *column = second;
      return true;
    }
    index = num::WrapAdd32(num::WrapMul32(first, n.i), second);
  }
  if (index < 0) return false;
  *row = static_cast<int32_t>(static_cast<uint32_t>(index) / kArrayRowStride);
  *column = static_cast<int32_t>(static_cast<uint32_t>(index) % kArrayRowStride);
  return true;
}

}  // namespace

// Whether two sites name the same variable (so read in one step they give the same value).
bool SameVariable(const VMVarSite& a, const VMVarSite& b) {
  return a.id == b.id && a.selector == b.selector && a.listKind == b.listKind && a.builtin == b.builtin;
}

namespace {

// Whether index node b reads the same variables as index node a (so it may take a's values).
bool SameIndexVariables(const VMStep& step, const VMNode& a, const VMNode& b) {
  if (a.kind != b.kind || !SameVariable(step.sites[a.site], step.sites[b.site])) return false;
  return a.kind == STEP_NODE_INDEX1 || SameVariable(step.sites[a.site2], step.sites[b.site2]);
}

// The instance id a variable holding a real names, truncated as conv.v.i truncates it.
[[gnu::always_inline]] inline bool ChainInstance(const StepContext& c, VMStep& step, uint8_t site, int32_t* id,
                                                 StepReads* reads) {
  double v = 0.0;
  if (!ReadSite(c, step.sites[site], &v, reads)) return false;
  *id = ChainTrunc(v);
  return true;
}

template <int kMode>
[[gnu::always_inline]] inline bool ChainLoad(const StepContext& c, VMStep& step, const double* r, double acc,
                                             uint8_t index, double constant, double* out, StepReads* reads) {
  if constexpr (kMode == CHAIN_ACC) {
    *out = acc;
    return true;
  } else if constexpr (kMode == CHAIN_REG) {
    *out = r[index];
    return true;
  } else if constexpr (kMode == CHAIN_CONST) {
    *out = constant;
    return true;
  } else {
    return ReadSite(c, step.sites[index], out, reads);
  }
}

// A near read's element (kChainElementNear): the row and column the index node's offsets give
// from the variables the read before read, when both are in ChainCell's common range and the
// array has the element; null otherwise.
[[gnu::always_inline]] inline const ScriptValue* ChainNearElement(const ValueArray* arr, double v, double w,
                                                                  const VMChainOp& op) {
  const int32_t row = ChainTrunc(v + op.leftConst), column = ChainTrunc(w + op.rightConst);
  if (static_cast<uint32_t>(row) >= kChainRowLimit || static_cast<uint32_t>(column) >= kArrayRowStride) {
    return nullptr;
  }
  return VMElementAtCell(arr, row, column);
}

// A cell read's variables (kChainElementCell): the two its index node reads.
[[gnu::always_inline]] inline bool ChainCellVariables(const StepContext& c, VMStep& step, const VMChainOp& op,
                                                      double* v, double* w, StepReads* reads) {
  const VMNode& n = step.nodes[op.right];
  return ReadSite(c, step.sites[n.site], v, reads) && ReadSite(c, step.sites[n.site2], w, reads);
}

// A joined near or cell read's left operand (kChainNearOp, kChainCellOp), in the mode kMode, from
// VMChainOp::magic.
template <int kMode>
[[gnu::always_inline]] inline bool ChainNearLeft(const StepContext& c, VMStep& step, const double* r, double acc,
                                                 const VMChainOp& op, double* out, StepReads* reads) {
  if constexpr (kMode == CHAIN_ACC) {
    *out = acc;
    return true;
  } else if constexpr (kMode == CHAIN_REG) {
    *out = r[op.magic];
    return true;
  } else if constexpr (kMode == CHAIN_CONST) {
    *out = std::bit_cast<double>(op.magic);
    return true;
  } else {
    return ReadSite(c, step.sites[op.magic], out, reads);
  }
}

// What the chain's leaf reads pass on to the reads and stores after them (kLeaves).
// Left unset at the chain's start (ChainStep): an operation takes them only from a read before it
// (VMChainOp::divisor), which set them.
struct ChainLeaves {
  double iv, iw;         // the variables the last index node read
  VariableNode* field;  // the variable the last read of an instance's variable found
  VariableNode* array;  // the variable holding the array the last element read read
  const ValueArray* arr;          // its array (claimed for the read)
  const ScriptValue* element;     // the element it read (a real)
};
struct ChainNoLeaves {};

}  // namespace

// kLeaves: the chain may read elements and instances' variables and store into them (a step
// without them runs the lighter form).
template <bool kLeaves>
bool ChainStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
// (ReturnChainValue's table takes these labels too)
#define CHAIN_OP_LABELS(op)                                                                                   \
  &&op##_0_0, &&op##_0_1, &&op##_0_2, &&op##_0_3, &&op##_1_0, &&op##_1_1, &&op##_1_2, &&op##_1_3, &&op##_2_0, \
      &&op##_2_1, &&op##_2_2, &&op##_2_3, &&op##_3_0, &&op##_3_1, &&op##_3_2, &&op##_3_3
#define CHAIN_MODK_LABELS(lm) &&chain_fail, &&chain_fail, &&chain_modk_##lm, &&chain_fail
#define CHAIN_NEAR_LABELS(op) &&op##_0, &&op##_1, &&op##_2, &&op##_3
#define CHAIN_JOINED_LABELS(op) &&op##_0_joined, &&op##_1_joined, &&op##_2_joined, &&op##_3_joined
#define CHAIN_CELL_JOIN_LABELS &&chain_cell_join, &&chain_cell_join, &&chain_cell_join, &&chain_cell_join
  static const void* const kLabels[] = {
      CHAIN_OP_LABELS(chain_add), CHAIN_OP_LABELS(chain_sub), CHAIN_OP_LABELS(chain_mul),
      CHAIN_OP_LABELS(chain_div), CHAIN_OP_LABELS(chain_rem), CHAIN_OP_LABELS(chain_mod),
      CHAIN_MODK_LABELS(0),       CHAIN_MODK_LABELS(1),       CHAIN_MODK_LABELS(2),
      CHAIN_MODK_LABELS(3),       CHAIN_OP_LABELS(chain_cmp), &&chain_store,
      &&chain_element,            &&chain_field,              &&chain_store_element,
      &&chain_store_field,        &&chain_element_near,       CHAIN_NEAR_LABELS(chain_near_add),
      CHAIN_NEAR_LABELS(chain_near_sub), CHAIN_NEAR_LABELS(chain_near_mul),
      &&chain_element_cell,       CHAIN_CELL_JOIN_LABELS,     CHAIN_CELL_JOIN_LABELS,
      CHAIN_CELL_JOIN_LABELS,
  };
  // A joined cell read goes on as the joined near read of its operator and left mode does once it
  // has its element.
  static const void* const kJoined[] = {
      CHAIN_JOINED_LABELS(chain_near_add), CHAIN_JOINED_LABELS(chain_near_sub), CHAIN_JOINED_LABELS(chain_near_mul),
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kChainCellOp + kChainNearOps * CHAIN_MODES,
                "a label per case");
#undef CHAIN_CELL_JOIN_LABELS
#undef CHAIN_JOINED_LABELS
#undef CHAIN_NEAR_LABELS
#undef CHAIN_MODK_LABELS
  // acc is the last operator's result, kept in a machine register; every result is also written
  // to its register for an operator further on.
  double r[kVMStepMaxNodes];
  double acc = 0.0;
  StepReads reads;
  const VMChainOp* op = step.chain;
  double x, y;
  [[maybe_unused]] std::conditional_t<kLeaves, ChainLeaves, ChainNoLeaves> leaves;
  // No stores for the unset leaves: the empty statement tells the compiler they are written, which
  // the chain's order of operations ensures before any is taken.
  asm("" : "=m"(leaves));
  int32_t unused;
  [[maybe_unused]] int32_t at, row, column;
#define CHAIN_LOAD_BOTH(lm, rm)                                                          \
  if (!ChainLoad<lm>(c, step, r, acc, op->left, op->leftConst, &x, &reads) ||            \
      !ChainLoad<rm>(c, step, r, acc, op->right, op->rightConst, &y, &reads)) {          \
    return false;                                                                        \
  }
// An operator's case for each mode of its two operands, loaded by CHAIN_LOAD_BOTH (ReturnChainValue
// runs these cases too, with loads of its own).
#define CHAIN_CASE(name, opcode, lm, rm)                                                 \
  name##_##lm##_##rm : {                                                                 \
    CHAIN_LOAD_BOTH(lm, rm)                                                              \
    if (!VMArith<opcode, false, false>(0, x, 0, y, &unused, &acc)) return false;        \
    r[op->dst] = acc;                                                                    \
    ++op;                                                                                \
    goto* kLabels[op->code];                                                             \
  }
#define CHAIN_CASES_LEFT(name, opcode, lm)                                                              \
  CHAIN_CASE(name, opcode, lm, 0) CHAIN_CASE(name, opcode, lm, 1) CHAIN_CASE(name, opcode, lm, 2)        \
  CHAIN_CASE(name, opcode, lm, 3)
#define CHAIN_CASES(name, opcode)                                                                         \
  CHAIN_CASES_LEFT(name, opcode, 0) CHAIN_CASES_LEFT(name, opcode, 1) CHAIN_CASES_LEFT(name, opcode, 2)   \
  CHAIN_CASES_LEFT(name, opcode, 3)
#define CHAIN_MODK(lm)                                                                        \
  chain_modk_##lm : {                                                                         \
    if (!ChainLoad<lm>(c, step, r, acc, op->left, op->leftConst, &x, &reads)) return false;   \
    acc = ModConstant(x, *op);                                                                \
    r[op->dst] = acc;                                                                         \
    ++op;                                                                                     \
    goto* kLabels[op->code];                                                                  \
  }
#define CHAIN_COMPARE(lm, rm)                                                                                     \
  chain_cmp_##lm##_##rm : {                                                                                       \
    CHAIN_LOAD_BOTH(lm, rm)                                                                                       \
    return CommitBranch(step, VMCompareDifference(step.compare, x - y, g_variable.MathEpsilon), reads, pc, last); \
  }
#define CHAIN_COMPARES_LEFT(lm) CHAIN_COMPARE(lm, 0) CHAIN_COMPARE(lm, 1) CHAIN_COMPARE(lm, 2) CHAIN_COMPARE(lm, 3)
  // A near read joined with its operator (kChainNearOp): an element ChainNearElement finds no
  // real in goes the general way (the words), as the plain read would hand it over. A joined cell
  // read (kChainCellOp) reads its variables and array, and then goes on as the near one does.
#define CHAIN_NEAR_OP(name, opcode, lm)                                                         \
  name##_##lm : {                                                                               \
    if constexpr (kLeaves) {                                                                    \
      leaves.element = ChainNearElement(leaves.arr, leaves.iv, leaves.iw, *op);                 \
      if (leaves.element == nullptr || leaves.element->Kind() != VALUE_REAL) return false;      \
    } else {                                                                                    \
      return false;                                                                             \
    }                                                                                           \
  }                                                                                             \
  name##_##lm##_joined : {                                                                      \
    if constexpr (kLeaves) {                                                                    \
      y = leaves.element->real;                                                                 \
      if (!ChainNearLeft<lm>(c, step, r, acc, *op, &x, &reads)) return false;                   \
      if (!VMArith<opcode, false, false>(0, x, 0, y, &unused, &acc)) return false;              \
      r[op->dst] = acc;                                                                         \
      ++op;                                                                                     \
      goto* kLabels[op->code];                                                                  \
    } else {                                                                                    \
      return false;                                                                             \
    }                                                                                           \
  }
#define CHAIN_NEAR_OPS(name, opcode) \
  CHAIN_NEAR_OP(name, opcode, 0) CHAIN_NEAR_OP(name, opcode, 1) CHAIN_NEAR_OP(name, opcode, 2) CHAIN_NEAR_OP(name, opcode, 3)
  goto* kLabels[op->code];
  CHAIN_NEAR_OPS(chain_near_add, OP_ADD)
  CHAIN_NEAR_OPS(chain_near_sub, OP_SUB)
  CHAIN_NEAR_OPS(chain_near_mul, OP_MUL)
chain_cell_join:
  if constexpr (kLeaves) {
    if (!ChainCellVariables(c, step, *op, &leaves.iv, &leaves.iw, &reads)) return false;
    leaves.array = ArrayNode(c, step.sites[op->left]);
    if (leaves.array == nullptr) return false;
    leaves.arr = leaves.array->value.arr;
    leaves.element = ChainNearElement(leaves.arr, leaves.iv, leaves.iw, *op);
    if (leaves.element == nullptr || leaves.element->Kind() != VALUE_REAL) return false;
    VMClaimForRead(&leaves.array->value);
    reads.any = reads.list = true;
    goto* kJoined[op->code - kChainCellOp];
  } else {
    return false;
  }
  CHAIN_CASES(chain_add, OP_ADD)
  CHAIN_CASES(chain_sub, OP_SUB)
  CHAIN_CASES(chain_mul, OP_MUL)
  CHAIN_CASES(chain_div, OP_DIV)
  CHAIN_CASES(chain_rem, OP_REM)
  CHAIN_CASES(chain_mod, OP_MOD)
  CHAIN_MODK(0)
  CHAIN_MODK(1)
  CHAIN_MODK(2)
  CHAIN_MODK(3)
  CHAIN_COMPARES_LEFT(0)
  CHAIN_COMPARES_LEFT(1)
  CHAIN_COMPARES_LEFT(2)
  CHAIN_COMPARES_LEFT(3)
chain_element:
  if constexpr (kLeaves) {
    if (!ChainCell(c, step, step.nodes[op->right], (op->divisor & kChainSameIndex) != 0, &leaves.iv, &leaves.iw,
                   &row, &column, &reads)) {
      return false;
    }
    if ((op->divisor & kChainSameArray) == 0) {
      leaves.array = ArrayNode(c, step.sites[op->left]);
      if (leaves.array == nullptr) return false;
      leaves.arr = leaves.array->value.arr;
      leaves.element = VMElementAtCell(leaves.arr, row, column);
      if (!ReadElementAt(leaves.array, leaves.element, &acc, &reads)) return false;
    } else {
      // The same array, claimed by the read before.
      leaves.element = VMElementAtCell(leaves.arr, row, column);
      if (leaves.element == nullptr || leaves.element->Kind() != VALUE_REAL) return false;
      acc = leaves.element->real;
    }
    r[op->dst] = acc;
    ++op;
    goto* kLabels[op->code];
  } else {
    return false;
  }
chain_element_near:
  if constexpr (kLeaves) {
    // ChainCell's common case on the node's offsets, kept in the op; any other index (or none in
    // the array) is the plain read's.
    leaves.element = ChainNearElement(leaves.arr, leaves.iv, leaves.iw, *op);
    if (leaves.element == nullptr) goto chain_element;
    if (leaves.element->Kind() != VALUE_REAL) return false;
    acc = leaves.element->real;
    r[op->dst] = acc;
    ++op;
    goto* kLabels[op->code];
  } else {
    return false;
  }
chain_element_cell:
  if constexpr (kLeaves) {
    // ChainCell's and the plain read's common case, on the node's offsets kept in the op.
    if (!ChainCellVariables(c, step, *op, &leaves.iv, &leaves.iw, &reads)) return false;
    leaves.array = ArrayNode(c, step.sites[op->left]);
    if (leaves.array == nullptr) return false;
    leaves.arr = leaves.array->value.arr;
    leaves.element = ChainNearElement(leaves.arr, leaves.iv, leaves.iw, *op);
    if (leaves.element == nullptr) goto chain_element;
    if (!ReadElementAt(leaves.array, leaves.element, &acc, &reads)) return false;
    r[op->dst] = acc;
    ++op;
    goto* kLabels[op->code];
  } else {
    return false;
  }
chain_field:
  if constexpr (kLeaves) {
    if (!ChainInstance(c, step, op->right, &at, &reads)) return false;
    leaves.field = KeptFieldNode(at, step.nodes[op->left].i);
    if (leaves.field == nullptr || leaves.field->value.Kind() != VALUE_REAL) return false;
    reads.any = reads.list = true;
    acc = leaves.field->value.real;
    r[op->dst] = acc;
    ++op;
    goto* kLabels[op->code];
  } else {
    return false;
  }
chain_store:
  return CommitChainStore(c, step, acc, reads, pc, last);
chain_store_element:
  if constexpr (kLeaves) {
    if ((op->divisor & kChainSameElement) != 0 && leaves.arr->owner == &leaves.array->value) {
      // The element the last read found, a real: it owns nothing, so the real goes over it.
      if (reads.any) Variable_SetInstanceMissing(false);
      Variable_ClearArrayIndexError();
      SetReal(const_cast<ScriptValue*>(leaves.element), acc);
      *last = step.lastPc;
      *pc = step.next;
      return true;
    }
    if (!ChainCell(c, step, step.nodes[step.nodeCount - 1], (op->divisor & kChainSameIndex) != 0, &leaves.iv,
                   &leaves.iw, &row, &column, &reads)) {
      return false;
    }
    return CommitCell(c, step, acc, row, column, reads, pc, last);
  } else {
    return false;
  }
chain_store_field:
  if constexpr (kLeaves) {
    // The variable the last read found, when it read this one (VMChainOp::divisor 1).
    if (op->divisor != 0) return CommitFieldNode(step, acc, leaves.field, reads, pc, last);
    if (!ChainInstance(c, step, op->right, &at, &reads)) return false;
    return CommitFieldNode(step, acc, KeptFieldNode(at, step.fieldId), reads, pc, last);
  } else {
    return false;
  }
chain_fail:
  return false;
#undef CHAIN_NEAR_OPS
#undef CHAIN_NEAR_OP
#undef CHAIN_COMPARES_LEFT
#undef CHAIN_COMPARE
#undef CHAIN_MODK
#undef CHAIN_LOAD_BOTH
}
template bool ChainStep<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool ChainStep<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// The register form's lean path for its commonest shape with an instance's variable: the variable
// read first (`p.next`, `p.hp`), then operators that each take the result before them with a
// variable or a constant, then a store into a variable, a store into the variable read, or a
// comparison (`p = p.next`, `s += p.value`, `p.hp = (p.hp - 1) mod 9`, `if (p.hp <= 0)`). It
// computes what ChainStep<true> computes, in the same order, and its hot path makes no call but
// its last, so it keeps few registers: anything off that path (a site not marked in this run, a
// mod of a real that is no integer) goes to ChainStep<true>, which starts the step over (the reads
// before changed nothing); an id that is not the kept one is looked up in the id map. Once stored or
// branched it goes on into the step after it (GoOn), its last call.
// IsLeanFieldChain checks the shape.

template <bool kChecked>
bool ChainFieldRun(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last, const CInstance* instance);

// The end of a lean field step that stored: on into the step after it, from the instance this one
// found where that step names its instance the same way (VMStep::followSameInstance) and still
// runs the lean field routine; its variable holds what it held at this step's read.
[[gnu::always_inline]] inline bool GoOnField(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last,
                                             const CInstance* instance) {
  VMStep* const then = step.followNext;
  if (step.followSameInstance && then->handler == reinterpret_cast<void (*)()>(&ChainFieldStep)) {
    return ChainFieldRun<true>(c, *then, pc, last, instance);
  }
  return GoOn(c, then, pc, last);
}

// A marked site's real (ReadSite's first case); false for a site not marked in this run or a value
// that is no real.
[[gnu::always_inline]] inline bool ReadMarkedSite(const StepContext& c, const VMVarSite& site, double* out) {
  if (site.stamp != c.stamp) return false;
  const VariableNode* node = site.node;  // never null on a stamped site
  if (node->value.Kind() != VALUE_REAL) return false;
  *out = node->value.real;
  return true;
}

// ChainFieldStep from the instance its id named on: the variable's read, the operators, the
// store or the branch. kChecked: the instance is one the step before found and checked (it exists,
// is not marked destroyed and has its variables), which its stores of reals did not change.
// Out of line, one copy per kChecked, so that its table of cases has one set of labels.
template <bool kChecked>
[[gnu::noinline]] bool ChainFieldRun(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last,
                                     const CInstance* instance) {
  // The cases by VMChainOp::code: per operator and operand modes (the side that is not the result
  // before is a variable or a constant), the mod by a constant, the comparisons and the two stores;
  // any other code (IsLeanFieldChain makes none) goes to the general routine.
#define LEAN_FIELD_F &&general
#define LEAN_FIELD_F4 LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F
#define LEAN_FIELD_F16 LEAN_FIELD_F4, LEAN_FIELD_F4, LEAN_FIELD_F4, LEAN_FIELD_F4
  // Codes left * CHAIN_MODES + right of one kind: (var, acc) 7, (const, acc) 11, (acc, var) 13,
  // (acc, const) 14.
#define LEAN_FIELD_ROW(varAcc, constAcc, accVar, accConst)                                               \
  LEAN_FIELD_F4, LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F, varAcc, LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F, \
      constAcc, LEAN_FIELD_F, accVar, accConst, LEAN_FIELD_F
  static const void* const kCases[] = {
      LEAN_FIELD_ROW(&&add_var_acc, &&add_const_acc, &&add_acc_var, &&add_acc_const),
      LEAN_FIELD_ROW(&&sub_var_acc, &&sub_const_acc, &&sub_acc_var, &&sub_acc_const),
      LEAN_FIELD_ROW(&&mul_var_acc, &&mul_const_acc, &&mul_acc_var, &&mul_acc_const),
      LEAN_FIELD_ROW(&&div_var_acc, &&div_const_acc, &&div_acc_var, &&div_acc_const),
      LEAN_FIELD_F16,  // rem and mod of reals: ChainStep<true> (a mod may call out)
      LEAN_FIELD_F16,
      LEAN_FIELD_ROW(LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F, &&mod_const),
      LEAN_FIELD_ROW(&&compare_var_acc, &&compare_const_acc, &&compare_acc_var, &&compare_acc_const),
      &&storedVariable, LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F, &&storedField,
      LEAN_FIELD_F16, LEAN_FIELD_F16, LEAN_FIELD_F16, LEAN_FIELD_F16, LEAN_FIELD_F16, LEAN_FIELD_F16, LEAN_FIELD_F16,
      LEAN_FIELD_F4, LEAN_FIELD_F4, LEAN_FIELD_F, LEAN_FIELD_F, LEAN_FIELD_F,
  };
#undef LEAN_FIELD_ROW
#undef LEAN_FIELD_F16
#undef LEAN_FIELD_F4
#undef LEAN_FIELD_F
  static_assert(sizeof(kCases) / sizeof(kCases[0]) == 256, "a case per code");
  static_assert(kChainStore == 8 * CHAIN_MODES * CHAIN_MODES && kChainStoreField == kChainStore + 4,
                "the table's rows and stores");
  static_assert(kChainModConst == 6 && kChainCompare == 7, "the table's rows");
  // Every path that stores or branches has read an instance's variable.
  constexpr StepReads kRead = {true, true};
  if constexpr (!kChecked) {
    if (instance == nullptr || instance->i_marked != 0 || instance->i_variables == nullptr) return false;
  }
  const VMChainOp* op = step.chain;
  VariableNode* const field = instance->i_variables->Lookup(step.nodes[op->left].i);
  if (field == nullptr || field->value.Kind() != VALUE_REAL) return false;
  double acc = field->value.real;
  double x, y;
#define LEAN_FIELD_NEXT \
  ++op;                 \
  goto* kCases[op->code];
#define LEAN_FIELD_OPERATOR(name, opcode)                                                               \
  name##_acc_const:                                                                                     \
  if (!VMRealArith<opcode>(acc, op->rightConst, &acc)) return false;                                    \
  LEAN_FIELD_NEXT                                                                                       \
  name##_const_acc:                                                                                     \
  if (!VMRealArith<opcode>(op->leftConst, acc, &acc)) return false;                                     \
  LEAN_FIELD_NEXT                                                                                       \
  name##_acc_var:                                                                                       \
  if (!ReadMarkedSite(c, step.sites[op->right], &y)) return ChainStep<true>(c, step, pc, last);         \
  if (!VMRealArith<opcode>(acc, y, &acc)) return false;                                                 \
  LEAN_FIELD_NEXT                                                                                       \
  name##_var_acc:                                                                                       \
  if (!ReadMarkedSite(c, step.sites[op->left], &x)) return ChainStep<true>(c, step, pc, last);          \
  if (!VMRealArith<opcode>(x, acc, &acc)) return false;                                                 \
  LEAN_FIELD_NEXT
  LEAN_FIELD_NEXT
  LEAN_FIELD_OPERATOR(add, OP_ADD)
  LEAN_FIELD_OPERATOR(sub, OP_SUB)
  LEAN_FIELD_OPERATOR(mul, OP_MUL)
  LEAN_FIELD_OPERATOR(div, OP_DIV)
mod_const: {
  // VMModByConstant on an integer x, its magnitude's remainder taking x's sign (one
  // multiplication: fewer registers than VMModWholeByConstant's two).
  int32_t whole;
  if (!VMWholeInt32(acc, &whole)) return ChainStep<true>(c, step, pc, last);
  const int64_t wide = whole;
  const uint32_t m = num::ModByReciprocal(static_cast<uint32_t>(wide < 0 ? -wide : wide), op->magic, op->divisor);
  acc = VMWholeRemainderReal(whole < 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m), acc);
  LEAN_FIELD_NEXT
}
compare_acc_const:
  x = acc;
  y = op->rightConst;
  goto compare;
compare_const_acc:
  x = op->leftConst;
  y = acc;
  goto compare;
compare_acc_var:
  if (!ReadMarkedSite(c, step.sites[op->right], &y)) return ChainStep<true>(c, step, pc, last);
  x = acc;
  goto compare;
compare_var_acc:
  if (!ReadMarkedSite(c, step.sites[op->left], &x)) return ChainStep<true>(c, step, pc, last);
  y = acc;
  goto compare;
general:
  return ChainStep<true>(c, step, pc, last);
#undef LEAN_FIELD_OPERATOR
#undef LEAN_FIELD_NEXT
compare: {
  const bool truth = VMCompareDifference(step.compare, x - y, g_variable.MathEpsilon);
  if (!CommitBranch(step, truth, kRead, pc, last)) return false;
  return GoOn(c, truth == step.jumpIfTrue ? step.followTarget : step.followNext, pc, last);
}
storedVariable: {
  // The stored variable's node as CommitChainStore finds it on a marked site: the variable read
  // first is the one stored where the step says so (that site is marked whenever the step's
  // reads were; the store's own site is marked only by the general routine).
  const VMVarSite& site = step.sites[step.storeIsFirstRead ? 0 : step.storeSite];
  if (site.stamp != c.stamp) return ChainStep<true>(c, step, pc, last);
  VariableNode* const node = site.node;
  // CommitStoreInto on a node a marked site holds (never null), with no call.
  if (!VMOwnsNothing(node->value)) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, acc);
  *last = step.lastPc;
  *pc = step.next;
  return GoOnField(c, step, pc, last, instance);
}
storedField:
  // The variable read first, this one (VMChainOp::divisor 1: IsLeanFieldChain takes no other).
  if (op->divisor == 0) return ChainStep<true>(c, step, pc, last);
  if (!CommitFieldNode(step, acc, field, kRead, pc, last)) return false;
  return GoOnField(c, step, pc, last, instance);
}

}  // namespace

// The instance the id names: the kept one, or (an id missing it) the one the id map finds, kept
// from then on. Then on into ChainFieldRun.
[[gnu::noinline]] bool ChainFieldStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  double v;
  if (!ReadMarkedSite(c, step.sites[step.chain[0].right], &v)) return ChainStep<true>(c, step, pc, last);
  const int32_t at = ChainTrunc(v);
  if (at < kSelectFirstInstanceId) return false;  // names no instance by its id
  const VMKeptInstance& kept = g_VM.keptInstance;
  const CInstance* instance =
      at == kept.id && kept.version == Hash_LastVersion() ? kept.instance : KeepInstanceInline(at);
  return ChainFieldRun<false>(c, step, pc, last, instance);
}

// Whether a register form BuildChain made has the shape ChainFieldStep runs: an instance's
// variable read first, then operators each on the result before and a variable or a constant
// (the comparison last), then a store into a variable or into the instance's variable read.
[[gnu::cold]] bool IsLeanFieldChain(const VMStep& step) {
  const VMChainOp* op = step.chain;
  if (op->code != kChainField) return false;
  for (++op; op < step.chain + kVMChainMaxOps; ++op) {
    // A store into another instance's variable (`q.t = p.v`) needs that instance as well: the
    // general routine keeps the lean one's registers few.
    if (op->code == kChainStore) return true;
    if (op->code == kChainStoreField) return op->divisor != 0;
    if (op->code >= kChainStore) return false;
    const int kind = op->code / (CHAIN_MODES * CHAIN_MODES);
    const int left = (op->code / CHAIN_MODES) % CHAIN_MODES, right = op->code % CHAIN_MODES;
    if (kind == kChainModConst) {
      if (left != CHAIN_ACC || right != CHAIN_CONST) return false;
      continue;
    }
    // rem and mod of reals are left to ChainStep<true> (a mod may call out).
    if (kind > 3 && kind != kChainCompare) return false;
    if ((left == CHAIN_ACC) == (right == CHAIN_ACC)) return false;
    const int other = left == CHAIN_ACC ? right : left;
    if (other != CHAIN_VAR && other != CHAIN_CONST) return false;
    if (kind == kChainCompare) return true;
  }
  return false;
}

// Whether a lean field step (ChainFieldStep) may go on from the instance it found into the step it
// goes on into after a store (VMStep::followSameInstance): that one runs the same routine and
// names its instance by the same user variable, read the same way, and the store is into another
// variable (the variable stored, or the instance's variable read, has another id).
[[gnu::cold]] bool FollowsSameInstance(const VMStep& step) {
  const VMStep* then = step.followNext;
  if (step.kind != STEP_STORE || then == nullptr || then->kind != STEP_STORE) return false;
  const StepRoutine lean = &ChainFieldStep;
  if (step.handler != reinterpret_cast<void (*)()>(lean) || then->handler != reinterpret_cast<void (*)()>(lean)) {
    return false;
  }
  const VMVarSite& named = step.sites[step.chain[0].right];
  const VMVarSite& thenNamed = then->sites[then->chain[0].right];
  if (named.builtin || thenNamed.builtin || named.id != thenNamed.id || named.selector != thenNamed.selector ||
      named.listKind != thenNamed.listKind) {
    return false;
  }
  const VMChainOp* op = step.chain;
  while (op->code != kChainStore && op->code != kChainStoreField) {
    if (++op == step.chain + kVMChainMaxOps) return false;
  }
  const int32_t stored = op->code == kChainStore ? step.sites[step.storeSite].id : step.nodes[step.chain[0].left].i;
  return stored != named.id;
}

// Builds the step's register form; false when the step has none (an operator on two raw ints, a
// conversion other than an instance id's, an element at an index no index node gives, or a store
// of anything but an operator's result or a leaf read into a register).
// `returned`: the form of a return step (STEP_RETURN) of an operator's result, which ends with
// kChainReturn; only that kind then.
[[gnu::cold]] bool BuildChain(VMStep* step, bool returned) {
  const bool kindFits = returned ? step->kind == STEP_RETURN : step->kind == STEP_STORE || step->kind == STEP_BRANCH;
  if (!kindFits || step->resultInt) return false;
  // Items that only a leaf read into a register or a store takes: an index node's raw int
  // (`index`: the node), and a variable's instance id (`index`: the variable's site).
  constexpr uint8_t kItemIndex = CHAIN_MODES, kItemInstance = CHAIN_MODES + 1;
  struct Item {
    uint8_t mode;
    uint8_t index;
    double constant;
    int producer;  // CHAIN_REG: the operator that wrote it
  };
  Item items[kVMStepMaxNodes];
  int depth = 0, count = 0;
  int lastIndex = -1;  // the index node the last element read took
  int lastArray = -1;  // the site of the array the last element read read
  int lastField = -1;  // the operation of the last read of an instance's variable
  // Whether an element read or store at index node k takes the variables the one before read
  // (kChainSameIndex).
  auto reuseIndex = [&](int k) {
    const bool same = lastIndex >= 0 && SameIndexVariables(*step, step->nodes[lastIndex], step->nodes[k]);
    lastIndex = k;
    return same ? kChainSameIndex : 0u;
  };
  // A leaf read into the register of the item it replaces (the top `taken` items).
  auto readLeaf = [&](uint8_t code, uint8_t left, uint8_t right, int taken) {
    if (depth < taken || count >= kVMChainMaxOps - 1) return false;
    depth -= taken;
    VMChainOp& op = step->chain[count++];
    op = VMChainOp{};
    op.code = code;
    op.dst = static_cast<uint8_t>(depth);
    op.left = left;
    op.right = right;
    items[depth] = {CHAIN_REG, static_cast<uint8_t>(depth), 0.0, count - 1};
    ++depth;
    return true;
  };
  for (int k = 0; k < step->nodeCount; ++k) {
    const VMNode& n = step->nodes[k];
    switch (n.kind) {
      case STEP_NODE_INT: items[depth++] = {CHAIN_CONST, 0, static_cast<double>(n.i), -1}; break;
      case STEP_NODE_DOUBLE: items[depth++] = {CHAIN_CONST, 0, n.d, -1}; break;
      case STEP_NODE_VAR: items[depth++] = {CHAIN_VAR, n.site, 0.0, -1}; break;
      case STEP_NODE_INDEX:
      case STEP_NODE_INDEX1: items[depth++] = {kItemIndex, static_cast<uint8_t>(k), 0.0, -1}; break;
      case STEP_NODE_CONV:
        // Only a variable's instance id, for a user variable of that instance.
        if (depth < 1 || items[depth - 1].mode != CHAIN_VAR) return false;
        items[depth - 1].mode = kItemInstance;
        break;
      case STEP_NODE_ELEM: {
        // The selector (resolved in the site) and the index node below it.
        if (depth < 2 || items[depth - 1].mode != kItemIndex || items[depth - 2].mode != CHAIN_CONST) return false;
        const uint8_t indexNode = items[depth - 1].index;
        if (!readLeaf(kChainElement, n.site, indexNode, 2)) return false;
        const bool sameArray = lastArray >= 0 && SameVariable(step->sites[lastArray], step->sites[n.site]);
        lastArray = n.site;
        VMChainOp& read = step->chain[count - 1];
        read.divisor = reuseIndex(indexNode) | (sameArray ? kChainSameArray : 0u);
        const VMNode& at = step->nodes[indexNode];
        const bool near = read.divisor == (kChainSameIndex | kChainSameArray);
        if ((near || read.divisor == 0) && at.kind == STEP_NODE_INDEX && at.i == kArrayRowStride) {
          read.code = near ? kChainElementNear : kChainElementCell;
          read.leftConst = at.d;
          read.rightConst = at.d2;
        }
        break;
      }
      case STEP_NODE_FIELD:
        if (depth < 1 || items[depth - 1].mode != kItemInstance) return false;
        if (!readLeaf(kChainField, static_cast<uint8_t>(k), items[depth - 1].index, 1)) return false;
        lastField = count - 1;
        break;
      case STEP_NODE_OP: {
        const int opIndex = IndexIn(kStepOps, n.op);
        // A near or cell read taken by an add, sub or mul as its right operand, right after it,
        // joins it.
        const uint8_t lastCode = count >= 1 ? step->chain[count - 1].code : 0;
        if (!n.isInt && opIndex >= 0 && opIndex < kChainNearOps && depth >= 2 &&
            (lastCode == kChainElementNear || lastCode == kChainElementCell) && items[depth - 1].mode == CHAIN_REG &&
            items[depth - 1].producer == count - 1 && items[depth - 2].mode < CHAIN_MODES) {
          Item left = items[depth - 2];
          // The result of the operation before the read is still in the accumulator.
          if (left.mode == CHAIN_REG && left.producer == count - 2) left.mode = CHAIN_ACC;
          VMChainOp& op = step->chain[count - 1];
          const uint8_t joined = lastCode == kChainElementNear ? kChainNearOp : kChainCellOp;
          op.code = static_cast<uint8_t>(joined + opIndex * CHAIN_MODES + left.mode);
          op.dst = static_cast<uint8_t>(depth - 2);
          op.magic = left.mode == CHAIN_CONST ? std::bit_cast<uint64_t>(left.constant) : left.index;
          --depth;
          items[depth - 1] = {CHAIN_REG, static_cast<uint8_t>(depth - 1), 0.0, count - 1};
          break;
        }
        // The result of the operator just before is read from the accumulator.
        for (int d = depth - 2; d < depth; ++d) {
          if (d >= 0 && items[d].mode == CHAIN_REG && items[d].producer == count - 1) items[d].mode = CHAIN_ACC;
        }
        if (n.isInt || opIndex < 0 || depth < 2 || count >= kVMChainMaxOps - 1) return false;
        if (items[depth - 2].mode >= CHAIN_MODES || items[depth - 1].mode >= CHAIN_MODES) return false;
        const Item& left = items[depth - 2];
        const Item& right = items[depth - 1];
        VMChainOp& op = step->chain[count++];
        op = VMChainOp{};
        op.dst = static_cast<uint8_t>(depth - 2);
        op.left = left.index;
        op.right = right.index;
        op.leftConst = left.constant;
        op.rightConst = right.constant;
        const double k = right.constant;
        if (n.op == OP_MOD && right.mode == CHAIN_CONST && k >= 1.0 && k <= 2147483647.0 &&
            k == static_cast<double>(static_cast<int32_t>(k))) {
          op.code = static_cast<uint8_t>((kChainModConst * CHAIN_MODES + left.mode) * CHAIN_MODES + CHAIN_CONST);
          op.divisor = static_cast<uint32_t>(k);
          op.magic = num::ModReciprocal(op.divisor);
        } else {
          op.code = static_cast<uint8_t>((opIndex * CHAIN_MODES + left.mode) * CHAIN_MODES + right.mode);
        }
        --depth;
        items[depth - 1] = {CHAIN_REG, static_cast<uint8_t>(depth - 1), 0.0, count - 1};
        break;
      }
      default: return false;
    }
  }
  if (count == 0) return false;
  VMChainOp& end = step->chain[count];
  end = VMChainOp{};
  if (returned) {
    // The value returned is the result of the last operation (in the accumulator), alone.
    if (depth != 1 || items[0].mode != CHAIN_REG || items[0].producer != count - 1) return false;
    end.code = kChainReturn;
  } else if (step->kind == STEP_STORE) {
    // The stored value is the result of the last operation (in the accumulator), with the
    // element's selector and index or the instance's id above it.
    const int above = step->storeElement ? 2 : step->storeField ? 1 : 0;
    if (depth != 1 + above || items[0].mode != CHAIN_REG || items[0].producer != count - 1) return false;
    if (step->storeElement) {
      if (items[1].mode != CHAIN_CONST || items[2].mode != kItemIndex || items[2].index != step->nodeCount - 1) {
        return false;
      }
      end.code = kChainStoreElement;
      const VMNode& at = step->nodes[step->nodeCount - 1];
      const bool sameElement = lastIndex >= 0 && lastArray >= 0 &&
                               SameVariable(step->sites[lastArray], step->sites[step->storeSite]) &&
                               SameIndexVariables(*step, step->nodes[lastIndex], at) &&
                               step->nodes[lastIndex].d == at.d && step->nodes[lastIndex].d2 == at.d2 &&
                               step->nodes[lastIndex].i == at.i;
      end.divisor = reuseIndex(step->nodeCount - 1) | (sameElement ? kChainSameElement : 0u);
    } else if (step->storeField) {
      if (items[1].mode != kItemInstance) return false;
      end.code = kChainStoreField;
      end.right = items[1].index;
      // The store takes the variable the last read found when that read this variable of the
      // instance the same variable names.
      if (lastField >= 0 && step->nodes[step->chain[lastField].left].i == step->fieldId &&
          SameVariable(step->sites[step->chain[lastField].right], step->sites[end.right])) {
        end.divisor = 1;
      }
    } else {
      end.code = kChainStore;
    }
  } else {
    if (depth != 2) return false;
    if (items[0].mode >= CHAIN_MODES || items[1].mode >= CHAIN_MODES) return false;
    for (int d = 0; d < 2; ++d) {
      if (items[d].mode == CHAIN_REG && items[d].producer == count - 1) items[d].mode = CHAIN_ACC;
    }
    end.code = static_cast<uint8_t>((kChainCompare * CHAIN_MODES + items[0].mode) * CHAIN_MODES + items[1].mode);
    end.left = items[0].index;
    end.right = items[1].index;
    end.leftConst = items[0].constant;
    end.rightConst = items[1].constant;
  }
  return true;
}

namespace {

// ---- Conditions in register form ----
//
// A branch on a truth value made only of comparisons of variables and constants, joined by and,
// or, xor and not, runs as its VMStep::chain in truth form: one operation per comparison (its
// operands read where they are) and per logical operator, the truth values kept as bits of one
// register. Every comparison is computed, as the words compute both sides, and every read happens
// before the branch is taken.

// How a truth form's read of a variable went.
enum TruthRead : uint8_t { TRUTH_READ_REAL, TRUTH_READ_NOT_REAL, TRUTH_READ_UNMARKED };

// A truth form's read of a site. kMarkedOnly: only a site holding this run's mark is read (the
// node it holds); any other answers TRUTH_READ_UNMARKED, having changed nothing. Otherwise the
// read ReadSite makes.
template <bool kMarkedOnly>
[[gnu::always_inline]] inline TruthRead ReadTruthSite(const StepContext& c, uint64_t stamp, VMVarSite& site,
                                                      double* out, StepReads* reads) {
  if constexpr (kMarkedOnly) {
    if (site.stamp != stamp) [[unlikely]] return TRUTH_READ_UNMARKED;
    const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    if (node->value.Kind() != VALUE_REAL) [[unlikely]] return TRUTH_READ_NOT_REAL;
    *out = node->value.real;
    return TRUTH_READ_REAL;
  } else {
    return ReadSite(c, site, out, reads) ? TRUTH_READ_REAL : TRUTH_READ_NOT_REAL;
  }
}

// A TRUTH_TEXT operation's constant looked up in the string table as it is now; false (nothing
// kept) for an index the table does not hold.
[[gnu::noinline, gnu::cold]] bool ResolveTruthText(VMChainOp* op) {
  const char* text = nullptr;
  if (!StringTable_Get(static_cast<int32_t>(op->divisor), &text)) return false;
  op->text = text;
  op->magic = StringTable_Generation();
  return true;
}

// A text comparison as VMCompareTexts decides it, equality first by the first characters.
[[gnu::always_inline]] inline bool TextTruth(uint8_t opcode, const char* a, const char* b) {
  if (opcode == OP_SEQ) return TextsEqual(a, b);
  if (opcode == OP_SNE) return !TextsEqual(a, b);
  return VMCompareTexts(opcode, a, b);
}

}  // namespace

// Runs a truth form. TruthSteps<true> is the routine of a step that reads user variables only: it
// reads only sites that hold this run's mark, the common case once the run has passed the step,
// and so keeps nothing across a call and saves no register. At the first other site it hands the
// whole step to TruthSteps<false>, whose reads go every way ReadSite goes; that is safe because
// nothing is written before the branch is taken. A step reading a built-in (an argument, a float
// field), whose site never holds the mark, runs TruthSteps<false> from the start. kTexts: the form
// has text comparisons (a routine of its own, so that the forms on numbers keep their code).
template <bool kMarkedOnly, bool kTexts>
[[gnu::noinline]] bool TruthSteps(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  // A label per comparison, by its modes and opcode, then the logical operators and the branch.
#define TRUTH_COMPARE_LABELS(mode) \
  &&mode##_0, &&mode##_1, &&mode##_2, &&mode##_3, &&mode##_4, &&mode##_5
  static const void* const kLabels[] = {
      TRUTH_COMPARE_LABELS(var_var),
      TRUTH_COMPARE_LABELS(var_const),
      TRUTH_COMPARE_LABELS(const_var),
      &&truth_and,
      &&truth_or,
      &&truth_xor,
      &&truth_not,
      &&truth_branch,
      &&truth_text,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == TRUTH_TEXT + 1, "a label per code");
#undef TRUTH_COMPARE_LABELS
  StepReads reads;
  const uint64_t stamp = c.stamp;
  uint32_t bits = 0;  // the truth values left, the last in bit 0
  const double epsilon = g_variable.MathEpsilon;
  const VMChainOp* op = step.chain;
  double x, y;
#define TRUTH_NEXT     \
  ++op;                \
  goto* kLabels[op->code];
#define TRUTH_READ(index, out)                                                                        \
  {                                                                                                   \
    const TruthRead read = ReadTruthSite<kMarkedOnly>(c, stamp, step.sites[index], &out, &reads);     \
    if (read != TRUTH_READ_REAL) [[unlikely]] {                                                       \
      if (read == TRUTH_READ_UNMARKED) goto unmarked;                                                 \
      return false;                                                                                   \
    }                                                                                                 \
  }
#define TRUTH_COMPARE(mode, k, load)                                                                   \
  mode##_##k : {                                                                                       \
    load;                                                                                              \
    bits = (bits << 1) | (VMCompareDifference(kStepCompares[k], x - y, epsilon) ? 1u : 0u);           \
    TRUTH_NEXT                                                                                         \
  }
#define TRUTH_COMPARES(mode, load)                                                                        \
  TRUTH_COMPARE(mode, 0, load) TRUTH_COMPARE(mode, 1, load) TRUTH_COMPARE(mode, 2, load)                  \
  TRUTH_COMPARE(mode, 3, load) TRUTH_COMPARE(mode, 4, load) TRUTH_COMPARE(mode, 5, load)
  goto* kLabels[op->code];
  TRUTH_COMPARES(var_var, TRUTH_READ(op->left, x) TRUTH_READ(op->right, y))
  TRUTH_COMPARES(var_const, TRUTH_READ(op->left, x) y = op->rightConst)
  TRUTH_COMPARES(const_var, x = op->leftConst; TRUTH_READ(op->right, y))
truth_and:
  bits = (bits >> 1) & (bits | ~1u);
  TRUTH_NEXT
truth_or:
  bits = (bits >> 1) | (bits & 1u);
  TRUTH_NEXT
truth_xor:
  bits = (bits >> 1) ^ (bits & 1u);
  TRUTH_NEXT
truth_not:
  bits ^= 1u;
  TRUTH_NEXT
truth_text:
  if constexpr (!kTexts) {
    return false;  // never reached: only a form with text comparisons has this operation
  } else {
    // As CompareSiteText: a user variable holding a text, compared where both texts are.
    VMVarSite& site = step.sites[op->left];
    const VariableNode* node;
    if constexpr (kMarkedOnly) {
      if (site.stamp != stamp) [[unlikely]]
        goto unmarked;
      node = site.node;
    } else {
      if (site.builtin) return false;
      node = ListNode(c, site);
      if (node == nullptr) return false;
      reads.any = reads.list = true;
    }
    if (node->value.Kind() != VALUE_STRING) [[unlikely]]
      return false;
    // (op points into the step's own chain, which the lookup may fill in)
    VMChainOp* text = const_cast<VMChainOp*>(op);
    if (text->magic != TextTableGeneration() && !ResolveTruthText(text)) [[unlikely]]
      return false;
    bits = (bits << 1) | (TextTruth(op->dst, node->value.str, text->text) ? 1u : 0u);
    TRUTH_NEXT
  }
truth_branch:
  if constexpr (kMarkedOnly) {
    // Every comparison read a variable (BuildTruth makes none of two constants), each from a list.
    reads.any = reads.list = true;
  }
  return CommitBranch(step, (bits & 1u) != 0, reads, pc, last);
unmarked:
  if constexpr (kMarkedOnly) return TruthSteps<false, kTexts>(c, step, pc, last);
  return false;  // never reached: every read of TruthSteps<false> is a marked one or a whole one
#undef TRUTH_COMPARES
#undef TRUTH_COMPARE
#undef TRUTH_READ
#undef TRUTH_NEXT
}
template bool TruthSteps<false, false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool TruthSteps<false, true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool TruthSteps<true, false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool TruthSteps<true, true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// Conditions of two or three text comparisons, each of a user variable with a text constant,
// joined by any of &&, ||, ^^ and ! (`c == "o" || c == "e"`): a lean form beside the truth form
// (LeanTextTruthAll, LeanTextEquals). Its comparisons fill the last slots of the chain
// (LeanTextCompares), each a copy of its TRUTH_TEXT operation; the first slot's magic holds the
// string table's generation all the slots' texts were looked up in (so one check serves them
// all), and the last slot's `right` the table of the jumps over the truth values (the first
// comparison's the highest bit of the index, as LeanTruth's). kOne: every comparison reads the
// same variable, read once.
// A site without this run's mark, a variable not holding a text or a constant the table no
// longer holds hands the step to its truth form before anything has changed.
constexpr int kLeanTextMaxCompares = 3;

[[gnu::always_inline]] inline VMChainOp* LeanTextCompares(VMStep& step, int count) {
  return step.chain + (kVMChainMaxOps - count);
}

// The lean text comparisons' constants looked up in the string table as it is now, the
// generation noted in the first; false (the step then runs its truth form) where one is gone or
// null (the lean routines read each constant's first byte).
[[gnu::noinline, gnu::cold]] bool ResolveLeanTexts(VMChainOp* ops, int count) {
  for (int k = 0; k < count; ++k) {
    if (!ResolveTruthText(&ops[k]) || ops[k].text == nullptr) {
      ops[0].magic = 0;
      return false;
    }
  }
  ops[0].magic = StringTable_Generation();
  return true;
}

// The lean form's routine for any of the text opcodes (and for == and != where LeanTextEquals
// finds texts starting alike).
template <int kCompares, bool kOne>
[[gnu::noinline]] bool LeanTextTruthAll(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  VMChainOp* ops = LeanTextCompares(step, kCompares);
  const uint64_t stamp = c.stamp;
  const char* held[kCompares];
  for (int k = 0; k < (kOne ? 1 : kCompares); ++k) {
    const VMVarSite& site = step.sites[ops[k].left];
    if (site.stamp != stamp) [[unlikely]]
      return TruthSteps<true, true>(c, step, pc, last);
    const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    if (node->value.Kind() != VALUE_STRING) [[unlikely]]
      return TruthSteps<true, true>(c, step, pc, last);
    held[k] = node->value.str;
  }
  if (ops[0].magic != TextTableGeneration() && !ResolveLeanTexts(ops, kCompares)) [[unlikely]]
    return TruthSteps<true, true>(c, step, pc, last);
  uint32_t index = 0;
  for (int k = 0; k < kCompares; ++k) {
    index = index << 1 | (TextTruth(ops[k].dst, held[kOne ? 0 : k], ops[k].text) ? 1u : 0u);
  }
  // As CommitBranch (every comparison read a variable from a list), the jump read from the table.
  if (!CountBranch()) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  const bool jump = (ops[kCompares - 1].right >> index & 1u) != 0;
  *pc = jump ? step.target : step.next;
  return GoOn(c, jump ? step.followTarget : step.followNext, pc, last);
}

// LeanTextTruthAll for a form of == and != only, where most often no variable's text starts as
// its constant does: then no comparison finds its texts equal, and the jump is the one the form
// takes where none does (the first slot's `right`: its index in the table). Any comparison whose
// texts start alike (an empty text's terminator too), a null text, or any guard of the reads
// goes to LeanTextTruthAll before anything has changed.
template <int kCompares, bool kOne>
[[gnu::noinline]] bool LeanTextEquals(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp* ops = LeanTextCompares(step, kCompares);
  const uint64_t stamp = c.stamp;
  if (ops[0].magic != TextTableGeneration()) [[unlikely]]
    return LeanTextTruthAll<kCompares, kOne>(c, step, pc, last);
  for (int k = 0; k < kCompares; ++k) {
    if (kOne && k > 0) continue;
    const VMVarSite& site = step.sites[ops[k].left];
    if (site.stamp != stamp) [[unlikely]]
      return LeanTextTruthAll<kCompares, kOne>(c, step, pc, last);
    const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    const char* held = node->value.str;
    if (node->value.Kind() != VALUE_STRING || held == nullptr) [[unlikely]]
      return LeanTextTruthAll<kCompares, kOne>(c, step, pc, last);
    for (int j = kOne ? 0 : k; j < (kOne ? kCompares : k + 1); ++j) {
      if (*held == *ops[j].text) return LeanTextTruthAll<kCompares, kOne>(c, step, pc, last);
    }
  }
  // As CommitBranch (every comparison read a variable from a list), the jump read from the table.
  if (!CountBranch()) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  const bool jump = (ops[kCompares - 1].right >> ops[0].right & 1u) != 0;
  *pc = jump ? step.target : step.next;
  return GoOn(c, jump ? step.followTarget : step.followNext, pc, last);
}

// Conditions of two or three comparisons, each of a variable with a variable or a constant,
// joined by any of &&, ||, ^^ and ! (`px > 100 || px < 0`, `d > 10 && d < 20 || d < -5`): the
// commonest conditions of game loops run in a lean form beside their truth form. Its comparisons
// fill the last slots of the chain (LeanCompares), each `variable - variable` or `variable -
// constant`: a constant compared with a variable is turned round, its opcode with it (k - v is
// exactly -(v - k), so the comparison keeps its truth). The logical operators and the branch are
// one table of jumps over the comparisons' truth values, the first comparison's the highest bit of
// the index, in the last slot's divisor. The first two opcodes and the form (LeanForm) choose the
// routine; a third comparison's opcode is read.
// As in the truth form, every comparison is computed before the branch; at a site without this
// run's mark the step goes to its truth form, which reads every kind of site.
constexpr int kLeanMaxCompares = 3;

[[gnu::always_inline]] inline const VMChainOp* LeanCompares(const VMStep& step, int count) {
  return step.chain + (kVMChainMaxOps - count);
}

// A lean comparison's difference: its variable (site `left`) less the variable at site `right`
// (TRUTH_VAR_VAR) or the constant rightConst. Where a later comparison's variable is the first
// comparison's (magic 1: `v > a || v < b`), the first (kShare LEAN_SHARE_FIRST) leaves its
// variable's value in `*first` and that later one (LEAN_SHARE_LATER) takes it from there without
// reading it again.
enum LeanShare { LEAN_SHARE_FIRST, LEAN_SHARE_LATER };

// A lean comparison's read of a site: a site holding this run's mark (its node's real), or, for
// kFields, a built-in variable kept in a float field (SITE_FIELD) read as ReadSite reads it, which
// sets no `*listRead`. Any other site answers TRUTH_READ_UNMARKED, having changed nothing.
template <bool kFields>
[[gnu::always_inline]] inline TruthRead LeanRead(const StepContext& c, uint64_t stamp, const VMVarSite& site,
                                                 double* out, bool* listRead) {
  if constexpr (kFields) {
    if (site.stamp != stamp) {
      if (site.listKind != SITE_FIELD) return TRUTH_READ_UNMARKED;
      const CInstance* instance = c.instances[site.argumentOfOther];
      float CInstance::*field = g_variable.builtins[site.id].floatField;
      if (instance == nullptr || field == nullptr) [[unlikely]]
        return TRUTH_READ_UNMARKED;
      *out = instance->*field;
      return TRUTH_READ_REAL;
    }
    *listRead = true;
  } else {
    if (site.stamp != stamp) [[unlikely]]
      return TRUTH_READ_UNMARKED;
  }
  const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
  if (node->value.Kind() != VALUE_REAL) [[unlikely]]
    return TRUTH_READ_NOT_REAL;
  *out = node->value.real;
  return TRUTH_READ_REAL;
}

template <int kShare, bool kFields>
[[gnu::always_inline]] inline TruthRead LeanDifference(const StepContext& c, uint64_t stamp, VMStep& step,
                                                       const VMChainOp& op, double* g, double* first,
                                                       bool* listRead) {
  double x, y;
  if (kShare == LEAN_SHARE_LATER && op.magic != 0) {
    x = *first;
  } else {
    const TruthRead read = LeanRead<kFields>(c, stamp, step.sites[op.left], &x, listRead);
    if (read != TRUTH_READ_REAL) [[unlikely]]
      return read;
    if constexpr (kShare == LEAN_SHARE_FIRST) *first = x;
  }
  TruthRead read = TRUTH_READ_REAL;
  if (op.code == TRUTH_VAR_VAR) {
    read = LeanRead<kFields>(c, stamp, step.sites[op.right], &y, listRead);
    if (read != TRUTH_READ_REAL) [[unlikely]]
      return read;
  } else {
    y = op.rightConst;
  }
  *g = x - y;
  return TRUTH_READ_REAL;
}

// The forms of lean comparisons, each a routine of its own, so that a form looks only at what it
// may hold: LEAN_FORM_ANY reads each comparison's modes (TRUTH_VAR_VAR or TRUTH_VAR_CONST) and
// sharing (LeanDifference) from its slot; LEAN_FORM_CONSTS compares variables with constants, none
// sharing a read; LEAN_FORM_ONE compares one variable, read once, with constants
// (`v > a || v < b`).
enum LeanForm { LEAN_FORM_ANY, LEAN_FORM_CONSTS, LEAN_FORM_ONE };

// Runs a lean form of kCompares comparisons, the first two with the opcodes kFirst and kSecond.
// kFields: the form reads built-in variables too, those kept in float fields (x, y, ...)
// straight (LeanRead); at any other site the step goes to TruthSteps<false>. The last slot's
// divisor is the table of the jumps (the truth table turned over for a jump on false).
template <int kCompares, uint8_t kFirst, uint8_t kSecond, int kForm, bool kFields>
[[gnu::noinline]] bool LeanTruth(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp* ops = LeanCompares(step, kCompares);
  const uint64_t stamp = c.stamp;
  double g0 = 0.0, g1 = 0.0, g2 = 0.0;
  bool listRead = false;
  TruthRead read;
  if constexpr (kForm == LEAN_FORM_ANY) {
    double first = 0.0;
    read = LeanDifference<LEAN_SHARE_FIRST, kFields>(c, stamp, step, ops[0], &g0, &first, &listRead);
    if (read == TRUTH_READ_REAL)
      read = LeanDifference<LEAN_SHARE_LATER, kFields>(c, stamp, step, ops[1], &g1, &first, &listRead);
    if constexpr (kCompares == 3) {
      if (read == TRUTH_READ_REAL)
        read = LeanDifference<LEAN_SHARE_LATER, kFields>(c, stamp, step, ops[2], &g2, &first, &listRead);
    }
  } else if constexpr (kForm == LEAN_FORM_ONE) {
    double x = 0.0;
    read = LeanRead<kFields>(c, stamp, step.sites[ops[0].left], &x, &listRead);
    g0 = x - ops[0].rightConst;
    g1 = x - ops[1].rightConst;
    if constexpr (kCompares == 3) g2 = x - ops[2].rightConst;
  } else {
    double x = 0.0, y = 0.0, z = 0.0;
    read = LeanRead<kFields>(c, stamp, step.sites[ops[0].left], &x, &listRead);
    if (read == TRUTH_READ_REAL) read = LeanRead<kFields>(c, stamp, step.sites[ops[1].left], &y, &listRead);
    if constexpr (kCompares == 3) {
      if (read == TRUTH_READ_REAL) read = LeanRead<kFields>(c, stamp, step.sites[ops[2].left], &z, &listRead);
    }
    g0 = x - ops[0].rightConst;
    g1 = y - ops[1].rightConst;
    g2 = z - ops[2 % kCompares].rightConst;
  }
  if (read != TRUTH_READ_REAL) [[unlikely]] {
    if (read == TRUTH_READ_UNMARKED) return kFields ? TruthSteps<false>(c, step, pc, last) : TruthSteps<true>(c, step, pc, last);
    return false;
  }
  const double epsilon = g_variable.MathEpsilon;
  uint32_t index =
      (VMCompareDifference(kFirst, g0, epsilon) ? 2u : 0u) | (VMCompareDifference(kSecond, g1, epsilon) ? 1u : 0u);
  if constexpr (kCompares == 3) index = index << 1 | (VMCompareDifference(ops[2].dst, g2, epsilon) ? 1u : 0u);
  // As CommitBranch, the step's jump read from the table.
  if (!CountBranch()) return false;
  Variable_SetInstanceMissing(false);
  if (!kFields || listRead) Variable_ClearArrayIndexError();  // (a read from a list; without kFields, every read)
  *last = step.lastPc;
  const bool jump = (ops[kCompares - 1].divisor >> index & 1u) != 0;
  *pc = jump ? step.target : step.next;
  return GoOn(c, jump ? step.followTarget : step.followNext, pc, last);
}

constexpr int kStepCompareCount = sizeof(kStepCompares) / sizeof(kStepCompares[0]);

template <int kCompares, int kForm, bool kFields, size_t... k>
constexpr std::array<StepRoutine, kStepCompareCount * kStepCompareCount> LeanRow(std::index_sequence<k...>) {
  return {&LeanTruth<kCompares, kStepCompares[k / kStepCompareCount], kStepCompares[k % kStepCompareCount], kForm,
                     kFields>...};
}
constexpr auto kLeanIndices = std::make_index_sequence<kStepCompareCount * kStepCompareCount>{};
// The routines by count of comparisons (2 or 3) and form; those reading fields, for two comparisons.
constexpr std::array<StepRoutine, kStepCompareCount * kStepCompareCount> kLeanRoutines[2][3] = {
    {LeanRow<2, LEAN_FORM_ANY, false>(kLeanIndices), LeanRow<2, LEAN_FORM_CONSTS, false>(kLeanIndices),
     LeanRow<2, LEAN_FORM_ONE, false>(kLeanIndices)},
    {LeanRow<3, LEAN_FORM_ANY, false>(kLeanIndices), LeanRow<3, LEAN_FORM_CONSTS, false>(kLeanIndices),
     LeanRow<3, LEAN_FORM_ONE, false>(kLeanIndices)},
};
constexpr std::array<StepRoutine, kStepCompareCount * kStepCompareCount> kLeanFieldRoutines[2] = {
    LeanRow<2, LEAN_FORM_ANY, true>(kLeanIndices), LeanRow<2, LEAN_FORM_ONE, true>(kLeanIndices)};

}  // namespace

// Builds a branch step's truth form; false when it has none (anything but variables and
// constants compared and truth values joined, or more operations than the chain holds).
[[gnu::cold]] bool BuildTruth(VMStep* step) {
  if (step->kind != STEP_BRANCH || step->compare != 0) return false;
  struct Item {
    bool truth;
    uint8_t mode;  // a leaf: CHAIN_VAR or CHAIN_CONST
    uint8_t site;
    double constant;
  };
  Item items[kVMStepMaxNodes];
  int depth = 0, count = 0;
  for (int k = 0; k < step->nodeCount; ++k) {
    const VMNode& n = step->nodes[k];
    if (count >= kVMChainMaxOps - 1) return false;
    VMChainOp& op = step->chain[count];
    op = VMChainOp{};
    switch (n.kind) {
      case STEP_NODE_INT: items[depth++] = {false, CHAIN_CONST, 0, static_cast<double>(n.i)}; continue;
      case STEP_NODE_DOUBLE: items[depth++] = {false, CHAIN_CONST, 0, n.d}; continue;
      case STEP_NODE_VAR: items[depth++] = {false, CHAIN_VAR, n.site, 0.0}; continue;
      case STEP_NODE_COMPARE: {
        if (depth < 2 || items[depth - 2].truth || items[depth - 1].truth) return false;
        const Item& left = items[depth - 2];
        const Item& right = items[depth - 1];
        if (left.mode == CHAIN_CONST && right.mode == CHAIN_CONST) return false;
        const int compare = IndexIn(kStepCompares, n.op);
        if (compare < 0) return false;
        op.code = static_cast<uint8_t>(
            (left.mode == CHAIN_VAR ? (right.mode == CHAIN_VAR ? TRUTH_VAR_VAR : TRUTH_VAR_CONST) : TRUTH_CONST_VAR) +
            compare);
        op.dst = n.op;
        op.left = left.site;
        op.right = right.site;
        op.leftConst = left.constant;
        op.rightConst = right.constant;
        --depth;
        items[depth - 1] = {true, 0, 0, 0.0};
        break;
      }
      case STEP_NODE_LOGIC:
        if (depth < 2 || !items[depth - 2].truth || !items[depth - 1].truth) return false;
        op.code = n.op == OP_AND ? TRUTH_AND : n.op == OP_OR ? TRUTH_OR : TRUTH_XOR;
        --depth;
        break;
      case STEP_NODE_NOT:
        if (depth < 1 || !items[depth - 1].truth) return false;
        op.code = TRUTH_NOT;
        break;
      case STEP_NODE_TEXT_COMPARE:
        if (n.i < 0) return false;
        op.code = TRUTH_TEXT;
        op.dst = n.op;
        op.left = n.site;
        op.divisor = static_cast<uint32_t>(n.i);
        op.magic = 0;  // not looked up yet (string table generations start at 1)
        items[depth++] = {true, 0, 0, 0.0};
        break;
      default: return false;
    }
    ++count;
  }
  if (depth != 1 || !items[0].truth) return false;
  step->chain[count] = VMChainOp{};
  step->chain[count].code = TRUTH_BRANCH;
  return true;
}

namespace {

// `if (v mod k <comparison> c)` with v a user variable and k, c constants: the branch of a
// register form of two operations (the mod, then the comparison of its result with c, either side)
// in a lean routine. The comparison is turned round to `v mod k <comparison> c` where c is on the
// left (c - m is exactly -(m - c)); its constant goes in the last chain slot (kLeanModConst). The
// mod is the chain's own: through the reciprocal for a positive integer k (kReciprocal), else as
// the chain's mod computes it, a divisor too near zero handing over. At a site without this run's
// mark the step runs its register form, which reads every kind of site.
constexpr int kLeanModConst = kVMChainMaxOps - 1;

// LeanModBranch's mod on a real, not a whole number, or by any other constant (which may call
// the library's fmod): the whole step here, out of line, so that the routine saves no registers
// for it. It goes on into no other step.
template <uint8_t kCompare, bool kReciprocal>
[[gnu::noinline]] bool LeanModBranchAny(const StepContext&, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp& mod = step.chain[0];
  const double x = step.sites[mod.left].node->value.real;  // (marked, a real: LeanModBranch read it)
  double m;
  if constexpr (kReciprocal) {
    m = ModConstant(x, mod);
  } else {
    int32_t unused;
    if (!VMArith<OP_MOD, false, false>(0, x, 0, mod.rightConst, &unused, &m)) return false;
  }
  StepReads reads;
  reads.any = reads.list = true;
  const bool truth = VMCompareDifference(kCompare, m - step.chain[kLeanModConst].rightConst, g_variable.MathEpsilon);
  return CommitBranch(step, truth, reads, pc, last);
}

// A whole number's mod by a positive integer (through its reciprocal) is made here, and the step
// goes on into the one at the word it went to; anything else goes to LeanModBranchAny.
template <uint8_t kCompare, bool kReciprocal>
[[gnu::noinline]] bool LeanModBranch(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp& mod = step.chain[0];
  const VMVarSite& site = step.sites[mod.left];
  if (site.stamp != c.stamp) [[unlikely]]
    return ChainStep<false>(c, step, pc, last);
  const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
  if (node->value.Kind() != VALUE_REAL) [[unlikely]]
    return false;
  int32_t whole;
  if (!kReciprocal || !VMWholeInt32(node->value.real, &whole)) [[unlikely]]
    return LeanModBranchAny<kCompare, kReciprocal>(c, step, pc, last);
  const double m = VMWholeRemainderReal(VMModWholeByConstant(whole, mod.divisor, mod.magic), node->value.real);
  const bool truth = VMCompareDifference(kCompare, m - step.chain[kLeanModConst].rightConst, g_variable.MathEpsilon);
  // As CommitBranch, a variable read from a list.
  if (!CountBranch()) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  const bool jump = truth == step.jumpIfTrue;
  *pc = jump ? step.target : step.next;
  return GoOn(c, jump ? step.followTarget : step.followNext, pc, last);
}

template <bool kReciprocal, size_t... k>
constexpr std::array<StepRoutine, sizeof...(k)> LeanModRow(std::index_sequence<k...>) {
  return {&LeanModBranch<kStepCompares[k], kReciprocal>...};
}
constexpr auto kLeanModReciprocal = LeanModRow<true>(std::make_index_sequence<kStepCompareCount>{});
constexpr auto kLeanModAny = LeanModRow<false>(std::make_index_sequence<kStepCompareCount>{});

}  // namespace

// The lean routine of a branch step whose register form (BuildChain) is `v mod k` of a user
// variable and a constant, compared with a constant; null for any other.
[[gnu::cold]] StepRoutine LeanModRoutine(VMStep* step) {
  if (step->kind != STEP_BRANCH || step->nodeCount != 4) return nullptr;
  const VMChainOp& mod = step->chain[0];
  const VMChainOp& compare = step->chain[1];
  const uint8_t reciprocal = (kChainModConst * CHAIN_MODES + CHAIN_VAR) * CHAIN_MODES + CHAIN_CONST;
  const uint8_t any = static_cast<uint8_t>((IndexIn(kStepOps, OP_MOD) * CHAIN_MODES + CHAIN_VAR) * CHAIN_MODES + CHAIN_CONST);
  if (mod.code != reciprocal && mod.code != any) return nullptr;
  if (step->sites[mod.left].builtin) return nullptr;
  const uint8_t accConst = (kChainCompare * CHAIN_MODES + CHAIN_ACC) * CHAIN_MODES + CHAIN_CONST;
  const uint8_t constAcc = (kChainCompare * CHAIN_MODES + CHAIN_CONST) * CHAIN_MODES + CHAIN_ACC;
  uint8_t opcode = step->compare;
  double constant;
  if (compare.code == accConst) {
    constant = compare.rightConst;
  } else if (compare.code == constAcc) {
    constant = compare.leftConst;
    opcode = TurnedCompare(opcode);
  } else {
    return nullptr;
  }
  const int at = IndexIn(kStepCompares, opcode);
  if (at < 0) return nullptr;
  step->chain[kLeanModConst] = VMChainOp{};
  step->chain[kLeanModConst].rightConst = constant;
  return mod.code == reciprocal ? kLeanModReciprocal[at] : kLeanModAny[at];
}

namespace {

// `x = (a op b) op c` and `x = c op (a op b)` with a, b and c user variables or constants and
// the operators add, sub, mul and div, and `x = (a op b) mod k` for a positive integer constant k
// (the second operation's own, as the register form keeps it): the store of a register form of
// two operations in a lean routine. The last chain slot's `left` holds which leaves are constants
// (kLeanConstA, B, C) and whether the first result is the second operation's right operand
// (kLeanAccRight). Guards as the register form's; at a site without this run's mark the step runs
// its register form.
constexpr uint8_t kLeanConstA = 1, kLeanConstB = 2, kLeanConstC = 4, kLeanAccRight = 8;
constexpr uint8_t kLeanStoreOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
constexpr int kLeanStoreOpCount = sizeof(kLeanStoreOps) / sizeof(kLeanStoreOps[0]);
constexpr uint8_t kLeanModK = 0xff;  // the second operation's place for mod by a constant

[[gnu::always_inline]] inline TruthRead LeanLeaf(const StepContext& c, VMStep& step, bool constant, uint8_t site,
                                                 double value, double* out) {
  if (constant) {
    *out = value;
    return TRUTH_READ_REAL;
  }
  return ReadTruthSite<true>(c, c.stamp, step.sites[site], out, nullptr);
}

// LeanStore's store into a variable without this run's mark (CommitStore finds it), kept out of
// line so that the routine holds nothing across a call.
[[gnu::noinline]] bool LeanStoreAny(const StepContext& c, VMStep& step, double value, int64_t* pc, int64_t* last) {
  StepReads reads;
  reads.any = reads.list = true;  // a leaf at least is a variable read from a list
  return CommitStore(c, step, value, reads, pc, last);
}

template <uint8_t kFirst, uint8_t kSecond>
[[gnu::noinline]] bool LeanStore(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp& first = step.chain[0];
  const VMChainOp& second = step.chain[1];
  const uint8_t flags = step.chain[kVMChainMaxOps - 1].left;
  const bool accRight = (flags & kLeanAccRight) != 0;
  double a, b, leaf = 0.0;
  TruthRead read = LeanLeaf(c, step, (flags & kLeanConstA) != 0, first.left, first.leftConst, &a);
  if (read == TRUTH_READ_REAL) read = LeanLeaf(c, step, (flags & kLeanConstB) != 0, first.right, first.rightConst, &b);
  if (kSecond != kLeanModK && read == TRUTH_READ_REAL) {
    read = LeanLeaf(c, step, (flags & kLeanConstC) != 0, accRight ? second.left : second.right,
                    accRight ? second.leftConst : second.rightConst, &leaf);
  }
  if (read != TRUTH_READ_REAL) [[unlikely]] {
    if (read == TRUTH_READ_UNMARKED) return ChainStep<false>(c, step, pc, last);
    return false;
  }
  int32_t unused;
  double acc, value;
  if (!VMArith<kFirst, false, false>(0, a, 0, b, &unused, &acc)) return false;
  if constexpr (kSecond == kLeanModK) {
    value = ModConstant(acc, second);
  } else if (!VMArith<kSecond, false, false>(0, accRight ? leaf : acc, 0, accRight ? acc : leaf, &unused, &value)) {
    return false;
  }
  // The store into a variable marked in this run, as CommitStore makes it (a leaf at least is a
  // variable read from a list), then on into the step after it; any other goes through LeanStoreAny.
  const VMVarSite& stored = step.sites[step.storeSite];
  if (stored.stamp != c.stamp) [[unlikely]]
    return LeanStoreAny(c, step, value, pc, last);
  VariableNode* node = stored.node;  // never null on a stamped site
  if (!VMOwnsNothing(node->value)) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return GoOn(c, step.followNext, pc, last);
}

template <size_t... k>
constexpr std::array<StepRoutine, sizeof...(k)> LeanStoreTable(std::index_sequence<k...>) {
  return {&LeanStore<kLeanStoreOps[k / kLeanStoreOpCount], kLeanStoreOps[k % kLeanStoreOpCount]>...};
}
constexpr auto kLeanStores = LeanStoreTable(std::make_index_sequence<kLeanStoreOpCount * kLeanStoreOpCount>{});
template <size_t... k>
constexpr std::array<StepRoutine, sizeof...(k)> LeanStoreModTable(std::index_sequence<k...>) {
  return {&LeanStore<kLeanStoreOps[k], kLeanModK>...};
}
constexpr auto kLeanStoresMod = LeanStoreModTable(std::make_index_sequence<kLeanStoreOpCount>{});

}  // namespace

namespace {

// An operator's place in kLeanStoreOps, or -1 where it is none of them.
[[gnu::cold]] int LeanStoreOpPlace(uint8_t opcode) {
  for (int k = 0; k < kLeanStoreOpCount; ++k) {
    if (kLeanStoreOps[k] == opcode) return k;
  }
  return -1;
}

// Whether a lean routine's leaf of `mode` at `site` may be read: a constant, or a user variable
// (only those hold the run's mark).
[[gnu::cold]] bool LeanLeafUsable(const VMStep& step, int mode, uint8_t site) {
  return mode == CHAIN_CONST || (mode == CHAIN_VAR && !step.sites[site].builtin);
}

}  // namespace

// The lean routine of a store step whose register form is two operations of the kinds LeanStore
// runs (the second may be mod by a constant), into a whole variable; null for any other.
[[gnu::cold]] StepRoutine LeanStoreRoutine(VMStep* step) {
  if (step->kind != STEP_STORE || step->nodeCount != 5 || step->storeElement || step->storeField) return nullptr;
  const VMChainOp& first = step->chain[0];
  const VMChainOp& second = step->chain[1];
  if (step->chain[2].code != kChainStore) return nullptr;
  // An operation's place in kLeanStoreOps and its operands' modes, from its code.
  auto split = [](uint8_t code, int* op, int* left, int* right) {
    if (code >= kChainModConst * CHAIN_MODES * CHAIN_MODES) return false;
    *op = LeanStoreOpPlace(kStepOps[code / (CHAIN_MODES * CHAIN_MODES)]);
    *left = code / CHAIN_MODES % CHAIN_MODES;
    *right = code % CHAIN_MODES;
    return *op >= 0;
  };
  int op1, l1, r1, op2, l2, r2;
  if (second.code == (kChainModConst * CHAIN_MODES + CHAIN_ACC) * CHAIN_MODES + CHAIN_CONST) {
    // (a op b) mod k: a and b as below, k the mod's own.
    if (!split(first.code, &op1, &l1, &r1) || !LeanLeafUsable(*step, l1, first.left) ||
        !LeanLeafUsable(*step, r1, first.right) || (l1 == CHAIN_CONST && r1 == CHAIN_CONST)) {
      return nullptr;
    }
    VMChainOp& lean = step->chain[kVMChainMaxOps - 1];
    lean = VMChainOp{};
    lean.left = static_cast<uint8_t>((l1 == CHAIN_CONST ? kLeanConstA : 0) | (r1 == CHAIN_CONST ? kLeanConstB : 0));
    return kLeanStoresMod[op1];
  }
  if (!split(first.code, &op1, &l1, &r1) || !split(second.code, &op2, &l2, &r2)) return nullptr;
  const bool accLeft = l2 == CHAIN_ACC, accRight = r2 == CHAIN_ACC;
  const int third = accRight ? l2 : r2;
  if (accLeft == accRight || !LeanLeafUsable(*step, l1, first.left) || !LeanLeafUsable(*step, r1, first.right) ||
      !LeanLeafUsable(*step, third, accRight ? second.left : second.right)) {
    return nullptr;
  }
  if (l1 == CHAIN_CONST && r1 == CHAIN_CONST && third == CHAIN_CONST) return nullptr;
  VMChainOp& lean = step->chain[kVMChainMaxOps - 1];
  lean = VMChainOp{};
  lean.left = static_cast<uint8_t>((l1 == CHAIN_CONST ? kLeanConstA : 0) | (r1 == CHAIN_CONST ? kLeanConstB : 0) |
                                   (third == CHAIN_CONST ? kLeanConstC : 0) | (accRight ? kLeanAccRight : 0));
  return kLeanStores[op1 * kLeanStoreOpCount + op2];
}

namespace {

// `a[i] = v op w` and `a[i] = v mod k` with v and w user variables or constants (not both
// constants) and the operators add, sub, mul and div, or mod by a positive integer constant k (v
// a variable then): the store into an element of a register form of one operation, in a lean
// routine. The last chain slot's `left` holds which leaves are constants (kLeanConstA, B). The
// operation as the register form computes it, the element's index as ChainCell finds it and the
// store as CommitCell makes it, then on into the step after it; at a leaf without this run's mark
// the step runs its register form.
template <uint8_t kOp>
[[gnu::noinline]] bool LeanStoreElement(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMChainOp& first = step.chain[0];
  const uint8_t flags = step.chain[kVMChainMaxOps - 1].left;
  double a, b = 0.0;
  TruthRead read = LeanLeaf(c, step, (flags & kLeanConstA) != 0, first.left, first.leftConst, &a);
  if (kOp != kLeanModK && read == TRUTH_READ_REAL) {
    read = LeanLeaf(c, step, (flags & kLeanConstB) != 0, first.right, first.rightConst, &b);
  }
  if (read != TRUTH_READ_REAL) [[unlikely]] {
    if (read == TRUTH_READ_UNMARKED) return ChainStep<true>(c, step, pc, last);
    return false;
  }
  double value;
  if constexpr (kOp == kLeanModK) {
    value = ModConstant(a, first);
  } else {
    int32_t unused;
    if (!VMArith<kOp, false, false>(0, a, 0, b, &unused, &value)) return false;
  }
  StepReads reads;
  reads.any = reads.list = true;  // a leaf at least is a variable read from a list
  double v = 0.0, w = 0.0;
  int32_t row = 0, column = 0;
  if (!ChainCell(c, step, step.nodes[step.nodeCount - 1], false, &v, &w, &row, &column, &reads) ||
      !CommitCell(c, step, value, row, column, reads, pc, last)) {
    return false;
  }
  return GoOn(c, step.followNext, pc, last);
}

template <size_t... k>
constexpr std::array<StepRoutine, sizeof...(k) + 1> LeanStoreElementTable(std::index_sequence<k...>) {
  return {&LeanStoreElement<kLeanStoreOps[k]>..., &LeanStoreElement<kLeanModK>};
}
constexpr auto kLeanStoreElements = LeanStoreElementTable(std::make_index_sequence<kLeanStoreOpCount>{});

}  // namespace

// The lean routine of a store step into an element whose register form is one operation of the
// kinds LeanStoreElement runs; null for any other.
[[gnu::cold]] StepRoutine LeanStoreElementRoutine(VMStep* step) {
  if (step->kind != STEP_STORE || !step->storeElement || step->storeField) return nullptr;
  const VMChainOp& first = step->chain[0];
  const VMChainOp& end = step->chain[1];
  if (end.code != kChainStoreElement || end.divisor != 0) return nullptr;
  const int left = first.code / CHAIN_MODES % CHAIN_MODES, right = first.code % CHAIN_MODES;
  if (!LeanLeafUsable(*step, left, first.left) || !LeanLeafUsable(*step, right, first.right) ||
      (left == CHAIN_CONST && right == CHAIN_CONST)) {
    return nullptr;
  }
  int at = -1;
  if (first.code == (kChainModConst * CHAIN_MODES + CHAIN_VAR) * CHAIN_MODES + CHAIN_CONST) {
    at = kLeanStoreOpCount;
  } else if (first.code < kChainModConst * CHAIN_MODES * CHAIN_MODES) {
    at = LeanStoreOpPlace(kStepOps[first.code / (CHAIN_MODES * CHAIN_MODES)]);
  }
  if (at < 0) return nullptr;
  VMChainOp& lean = step->chain[kVMChainMaxOps - 1];
  lean = VMChainOp{};
  lean.left = static_cast<uint8_t>((left == CHAIN_CONST ? kLeanConstA : 0) | (right == CHAIN_CONST ? kLeanConstB : 0));
  return kLeanStoreElements[at];
}

namespace {

// `x = (a op b) op (c op d)` and `x = ((a op b) op c) op d` (each later operator taking the result
// before it on either side), with a, b, c and d user variables or constants, the operators add,
// sub, mul and div, and the last one also mod by a positive integer constant (d then that
// constant): the store of a register form of three operations in a lean routine. The leaves are
// copied, in the order the register form reads them, into two chain slots (kLean3Leaves: a and b
// in left and right, c and d in the next one), and the last slot holds which leaves are constants
// and the form (kLean3Flags), with a mod's constant as the register form keeps it. Guards as the
// register form's; at a site without this run's mark (the stored variable's too) the step runs
// its register form, which reads and stores every kind of site (and marks them). The stored
// variable is a user variable (a built-in's step runs its register form).
constexpr int kLean3Leaves = kVMChainMaxOps - 3;
constexpr uint8_t kLean3ConstA = 1, kLean3ConstB = 2, kLean3ConstC = 4, kLean3ConstD = 8;
constexpr uint8_t kLean3Nested = 16;    // the second operation takes the first's result (else both take leaves)
constexpr uint8_t kLean3AccRight2 = 32;  // nested: the first's result is the second's right operand
constexpr uint8_t kLean3AccRight3 = 64;  // nested: the second's result is the third's right operand
constexpr uint8_t kLean3ModK = 0xff;     // the third operation's place for mod by a constant
constexpr uint8_t kLean3Ops[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
constexpr int kLean3OpCount = sizeof(kLean3Ops) / sizeof(kLean3Ops[0]);

template <uint8_t kOp>
[[gnu::always_inline]] inline bool Lean3Apply(double x, double y, double* out) {
  int32_t unused;
  return VMArith<kOp, false, false>(0, x, 0, y, &unused, out);
}

// A step finding its stored variable without the mark this many runs in a row (a with pass's
// body, which every instance's run marks afresh, does at each run) keeps its register form as its
// routine. The count is the form slot's dst; a lean run sets it back to 0.
constexpr uint8_t kLean3UnmarkedLimit = 16;

[[gnu::noinline]] bool LeanStore3Unmarked(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  VMChainOp& form = step.chain[kVMChainMaxOps - 1];
  if (++form.dst >= kLean3UnmarkedLimit) step.handler = reinterpret_cast<void (*)()>(&ChainStep<false>);
  return ChainStep<false>(c, step, pc, last);
}

// Where a LeanStore3 step ready for its run (VMStep::ready) finds its leaves' reals: two slots
// after the register form's (three operations and the store), a and b in the first (leftReal,
// rightReal), c and d in the second, each the constant's place in the step or the real of the
// variable's node.
constexpr int kLean3Reals = 4;

// Marks a LeanStore3 step ready for its run at its second lean run there, as MarkAtSecondRun does
// for element steps (a step run once per call costs what it did): its leaves' places noted. Its
// sites hold the run's mark, its variable leaves and stored variable hold reals (the lean run
// read them, and stores the real now).
[[gnu::noinline]] void MarkLean3Ready(const StepContext& c, VMStep& step) {
  if (step.ready != ~c.ready) {
    step.ready = ~c.ready;
    return;
  }
  const VMChainOp& ab = step.chain[kLean3Leaves];
  const VMChainOp& cd = step.chain[kLean3Leaves + 1];
  const uint8_t flags = step.chain[kVMChainMaxOps - 1].left;
  auto place = [&](uint8_t constant, uint8_t site, const double& value) {
    return (flags & constant) != 0 ? &value : &step.sites[site].node->value.real;
  };
  step.chain[kLean3Reals].leftReal = place(kLean3ConstA, ab.left, ab.leftConst);
  step.chain[kLean3Reals].rightReal = place(kLean3ConstB, ab.right, ab.rightConst);
  step.chain[kLean3Reals + 1].leftReal = place(kLean3ConstC, cd.left, cd.leftConst);
  // (d of a mod is the mod's constant, not read)
  step.chain[kLean3Reals + 1].rightReal = place(kLean3ConstD, cd.right, cd.rightConst);
  step.ready = c.ready;
}

// kMarked: the stored variable's site was found marked already. A routine with a mod looks at it
// in an entry of its own: the mod's call makes its body save registers before anything else.
// Once a lean run has read every leaf and stored in this run of steps, the step is ready for the
// run (VMStep::ready holds StepContext::ready, as the element steps' checked forms): its sites
// keep their nodes and reals there (see MarkElementStepReady), so later runs read the nodes
// straight and store without checking them again.
template <uint8_t kFirst, uint8_t kSecond, uint8_t kThird, bool kMarked = false>
[[gnu::noinline]] bool LeanStore3(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  // The stored variable's mark first: a step whose sites lose it at every run (in a with pass,
  // which marks each instance's run afresh) goes to its register form at once.
  const VMVarSite& stored = step.sites[step.storeSite];
  if constexpr (!kMarked) {
    if (step.ready != c.ready && stored.stamp != c.stamp) [[unlikely]]
      return LeanStore3Unmarked(c, step, pc, last);
    if constexpr (kThird == kLean3ModK) return LeanStore3<kFirst, kSecond, kThird, true>(c, step, pc, last);
  }
  const VMChainOp& ab = step.chain[kLean3Leaves];
  const VMChainOp& cd = step.chain[kLean3Leaves + 1];
  VMChainOp& form = step.chain[kVMChainMaxOps - 1];
  const uint8_t flags = form.left;
  VariableNode* node = stored.node;  // never null on a stamped site
  const bool ready = step.ready == c.ready;
  double a, b, x, y = 0.0;
  if (ready) [[likely]] {
    a = *step.chain[kLean3Reals].leftReal;
    b = *step.chain[kLean3Reals].rightReal;
    x = *step.chain[kLean3Reals + 1].leftReal;
    if constexpr (kThird != kLean3ModK) y = *step.chain[kLean3Reals + 1].rightReal;
  } else {
    TruthRead read = LeanLeaf(c, step, (flags & kLean3ConstA) != 0, ab.left, ab.leftConst, &a);
    if (read == TRUTH_READ_REAL) read = LeanLeaf(c, step, (flags & kLean3ConstB) != 0, ab.right, ab.rightConst, &b);
    if (read == TRUTH_READ_REAL) read = LeanLeaf(c, step, (flags & kLean3ConstC) != 0, cd.left, cd.leftConst, &x);
    if (kThird != kLean3ModK && read == TRUTH_READ_REAL) {
      read = LeanLeaf(c, step, (flags & kLean3ConstD) != 0, cd.right, cd.rightConst, &y);
    }
    if (read != TRUTH_READ_REAL) [[unlikely]] {
      if (read == TRUTH_READ_NOT_REAL) return false;
      return ChainStep<false>(c, step, pc, last);
    }
  }
  double first, second, value;
  if (!Lean3Apply<kFirst>(a, b, &first)) return false;
  if (kThird != kLean3ModK && (flags & kLean3Nested) == 0) {
    if (!Lean3Apply<kSecond>(x, y, &second) || !Lean3Apply<kThird>(first, second, &value)) return false;
  } else {
    const bool right2 = (flags & kLean3AccRight2) != 0;
    if (!Lean3Apply<kSecond>(right2 ? x : first, right2 ? first : x, &second)) return false;
    if constexpr (kThird == kLean3ModK) {
      value = ModConstant(second, form);
    } else {
      const bool right3 = (flags & kLean3AccRight3) != 0;
      if (!Lean3Apply<kThird>(right3 ? y : second, right3 ? second : y, &value)) return false;
    }
  }
  // The pop's store, as CommitStore makes it on a marked site; a variable was read (a leaf at
  // least is one), from a list. A ready step's variable holds the real it stored before.
  if (!ready) {
    if (!VMOwnsNothing(node->value)) return false;
    form.dst = 0;  // (LeanStore3Unmarked)
    MarkLean3Ready(c, step);
  }
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return GoOn(c, step.followNext, pc, last);
}

template <size_t... k>
constexpr std::array<StepRoutine, sizeof...(k)> LeanStore3Table(std::index_sequence<k...>) {
  constexpr int kThirds = kLean3OpCount + 1;
  return {&LeanStore3<kLean3Ops[k / (kLean3OpCount * kThirds)], kLean3Ops[k / kThirds % kLean3OpCount],
                      (k % kThirds == kLean3OpCount ? kLean3ModK : kLean3Ops[k % kThirds % kLean3OpCount])>...};
}
constexpr auto kLeanStores3 =
    LeanStore3Table(std::make_index_sequence<kLean3OpCount * kLean3OpCount * (kLean3OpCount + 1)>{});

}  // namespace

// The lean routine of a store step whose register form is three operations of the forms
// LeanStore3 runs, into a whole variable; null for any other.
[[gnu::cold]] StepRoutine LeanStore3Routine(VMStep* step) {
  if (step->kind != STEP_STORE || step->nodeCount != 7 || step->storeElement || step->storeField ||
      step->sites[step->storeSite].builtin) {
    return nullptr;
  }
  const VMChainOp* ops = step->chain;
  if (ops[3].code != kChainStore) return nullptr;
  // An operation's place in kLean3Ops (kLean3OpCount for mod by a constant) and its operands'
  // modes, from its code.
  auto split = [](const VMChainOp& op, int* at, int* left, int* right) {
    *left = op.code / CHAIN_MODES % CHAIN_MODES;
    *right = op.code % CHAIN_MODES;
    if (op.code >= kChainModConst * CHAIN_MODES * CHAIN_MODES) {
      *at = kLean3OpCount;
      return op.code < kChainCompare * CHAIN_MODES * CHAIN_MODES;
    }
    const uint8_t opcode = kStepOps[op.code / (CHAIN_MODES * CHAIN_MODES)];
    *at = -1;
    for (int k = 0; k < kLean3OpCount; ++k) {
      if (kLean3Ops[k] == opcode) *at = k;
    }
    return *at >= 0;
  };
  int op[3], l[3], r[3];
  for (int k = 0; k < 3; ++k) {
    if (!split(ops[k], &op[k], &l[k], &r[k])) return nullptr;
  }
  auto leaf = [](int mode) { return mode == CHAIN_VAR || mode == CHAIN_CONST; };
  if (!leaf(l[0]) || !leaf(r[0]) || op[0] == kLean3OpCount || op[1] == kLean3OpCount) return nullptr;
  // The leaves a, b, c, d: mode, site and constant each.
  int mode[4] = {l[0], r[0], 0, CHAIN_CONST};
  uint8_t site[4] = {ops[0].left, ops[0].right, 0, 0};
  double constant[4] = {ops[0].leftConst, ops[0].rightConst, 0.0, 0.0};
  uint8_t flags = 0;
  if (leaf(l[1]) && leaf(r[1])) {
    // (a op b) op (c op d): the third takes the first's result from its register, the second's
    // from the accumulator.
    if (op[2] == kLean3OpCount || l[2] != CHAIN_REG || r[2] != CHAIN_ACC || ops[2].left != ops[0].dst) return nullptr;
    mode[2] = l[1];
    mode[3] = r[1];
    site[2] = ops[1].left;
    site[3] = ops[1].right;
    constant[2] = ops[1].leftConst;
    constant[3] = ops[1].rightConst;
  } else {
    // ((a op b) op c) op d, each later operation taking the one before from the accumulator.
    flags |= kLean3Nested;
    const bool right2 = r[1] == CHAIN_ACC, right3 = r[2] == CHAIN_ACC;
    if ((l[1] == CHAIN_ACC) == right2 || !leaf(right2 ? l[1] : r[1])) return nullptr;
    mode[2] = right2 ? l[1] : r[1];
    site[2] = right2 ? ops[1].left : ops[1].right;
    constant[2] = right2 ? ops[1].leftConst : ops[1].rightConst;
    if (right2) flags |= kLean3AccRight2;
    if (op[2] == kLean3OpCount) {
      if (l[2] != CHAIN_ACC) return nullptr;  // d stays the constant, kept with the mod
    } else {
      if ((l[2] == CHAIN_ACC) == right3 || !leaf(right3 ? l[2] : r[2])) return nullptr;
      mode[3] = right3 ? l[2] : r[2];
      site[3] = right3 ? ops[2].left : ops[2].right;
      constant[3] = right3 ? ops[2].leftConst : ops[2].rightConst;
      if (right3) flags |= kLean3AccRight3;
    }
  }
  bool anyVariable = false;
  for (int k = 0; k < 4; ++k) {
    if (mode[k] == CHAIN_CONST) {
      flags |= static_cast<uint8_t>(kLean3ConstA << k);
      continue;
    }
    // Only user variables hold the run's mark.
    if (step->sites[site[k]].builtin) return nullptr;
    anyVariable = true;
  }
  if (!anyVariable) return nullptr;
  VMChainOp form = op[2] == kLean3OpCount ? ops[2] : VMChainOp{};
  form.left = flags;
  form.dst = 0;  // runs in a row without the stored variable's mark (LeanStore3Unmarked)
  VMChainOp& ab = step->chain[kLean3Leaves];
  VMChainOp& cd = step->chain[kLean3Leaves + 1];
  ab = VMChainOp{};
  cd = VMChainOp{};
  ab.left = site[0];
  ab.right = site[1];
  ab.leftConst = constant[0];
  ab.rightConst = constant[1];
  cd.left = site[2];
  cd.right = site[3];
  cd.leftConst = constant[2];
  cd.rightConst = constant[3];
  step->chain[kVMChainMaxOps - 1] = form;
  return kLeanStores3[(op[0] * kLean3OpCount + op[1]) * (kLean3OpCount + 1) + op[2]];
}

namespace {

// The truth table of a truth form's first `count` operations, `compares` of them comparisons: the
// operations run, as TruthSteps runs them, on each combination of truth values (the first
// comparison's the highest bit of the combination), bit `combination` set where the form is true.
[[gnu::cold]] uint32_t LeanTruthTable(const VMStep& step, int count, int compares) {
  uint32_t table = 0;
  for (uint32_t combination = 0; combination < (1u << compares); ++combination) {
    uint32_t bits = 0;
    int k = 0;
    for (int j = 0; j < count; ++j) {
      switch (step.chain[j].code) {
        case TRUTH_AND: bits = (bits >> 1) & (bits | ~1u); break;
        case TRUTH_OR: bits = (bits >> 1) | (bits & 1u); break;
        case TRUTH_XOR: bits = (bits >> 1) ^ (bits & 1u); break;
        case TRUTH_NOT: bits ^= 1u; break;
        default: bits = (bits << 1) | ((combination >> (compares - 1 - k++)) & 1u); break;
      }
    }
    if ((bits & 1u) != 0) table |= 1u << combination;
  }
  return table;
}

}  // namespace

// Builds the lean form of a truth form that compares no texts, and answers its routine; null where
// the form has another number of comparisons or no room for them. `fields`: the form reads
// built-in variables kept in float fields (a form of two comparisons only).
[[gnu::cold]] StepRoutine LeanTruthRoutine(VMStep* step, bool fields) {
  int count = 0, compares = 0;
  int at[kLeanMaxCompares] = {};
  for (; step->chain[count].code != TRUTH_BRANCH; ++count) {
    const uint8_t code = step->chain[count].code;
    if (code == TRUTH_TEXT) return nullptr;
    if (code < TRUTH_AND) {
      if (compares == kLeanMaxCompares) return nullptr;
      at[compares++] = count;
    }
  }
  if (compares < 2 || count + 1 + compares > kVMChainMaxOps || (fields && compares != 2)) return nullptr;
  const uint32_t table = LeanTruthTable(*step, count, compares);
  uint8_t opcodes[kLeanMaxCompares] = {};
  VMChainOp* lean = step->chain + (kVMChainMaxOps - compares);
  for (int k = 0; k < compares; ++k) {
    const VMChainOp from = step->chain[at[k]];
    VMChainOp& to = lean[k];
    to = VMChainOp{};
    to.dst = from.dst;
    if (from.code < TRUTH_VAR_CONST) {
      to.code = TRUTH_VAR_VAR;
      to.left = from.left;
      to.right = from.right;
    } else if (from.code < TRUTH_CONST_VAR) {
      to.code = TRUTH_VAR_CONST;
      to.left = from.left;
      to.rightConst = from.rightConst;
    } else {
      to.code = TRUTH_VAR_CONST;
      to.left = from.right;
      to.rightConst = from.leftConst;
      to.dst = TurnedCompare(from.dst);
    }
    opcodes[k] = to.dst;
    // The first comparison's variable again: its value is taken from that read (LeanDifference).
    to.magic = k > 0 && SameVariable(step->sites[to.left], step->sites[lean[0].left]) ? 1 : 0;
  }
  // The jumps: where the step jumps on false, the truth table turned over.
  const uint32_t all = (1u << (1u << compares)) - 1u;
  lean[compares - 1].divisor = step->jumpIfTrue ? table : ~table & all;
  // (BuildTruth made comparisons of the six opcodes only)
  const int first = IndexIn(kStepCompares, opcodes[0]), second = IndexIn(kStepCompares, opcodes[1]);
  bool consts = true, shared = false, one = true;
  for (int k = 0; k < compares; ++k) {
    consts = consts && lean[k].code == TRUTH_VAR_CONST;
    shared = shared || lean[k].magic != 0;
    one = one && (k == 0 || lean[k].magic != 0);
  }
  const int form = !consts ? LEAN_FORM_ANY : one ? LEAN_FORM_ONE : shared ? LEAN_FORM_ANY : LEAN_FORM_CONSTS;
  const int pair = first * kStepCompareCount + second;
  if (fields) return kLeanFieldRoutines[form == LEAN_FORM_ONE ? 1 : 0][pair];
  return kLeanRoutines[compares - 2][form][pair];
}

// Builds the lean form of a truth form made only of text comparisons (LeanTextEquals,
// LeanTextTruthAll) and answers its routine; null where the form has another number of
// comparisons or no room for them.
[[gnu::cold]] StepRoutine LeanTextTruthRoutine(VMStep* step) {
  int count = 0, compares = 0;
  int at[kLeanTextMaxCompares] = {};
  for (; step->chain[count].code != TRUTH_BRANCH; ++count) {
    const uint8_t code = step->chain[count].code;
    if (code < TRUTH_AND) return nullptr;
    if (code == TRUTH_TEXT) {
      if (compares == kLeanTextMaxCompares) return nullptr;
      at[compares++] = count;
    }
  }
  if (compares < 2 || count + 1 + compares > kVMChainMaxOps) return nullptr;
  const uint32_t table = LeanTruthTable(*step, count, compares);
  VMChainOp* lean = LeanTextCompares(*step, compares);
  bool one = true;
  for (int k = 0; k < compares; ++k) {
    lean[k] = step->chain[at[k]];
    lean[k].magic = 0;  // not looked up yet (string table generations start at 1)
    lean[k].right = 0;
    one = one && SameVariable(step->sites[lean[k].left], step->sites[lean[0].left]);
  }
  // The jumps: where the step jumps on false, the truth table turned over.
  const uint32_t all = (1u << (1u << compares)) - 1u;
  lean[compares - 1].right = static_cast<uint8_t>(step->jumpIfTrue ? table : ~table & all);
  // Where every comparison is == or !=: the index of the truth values where no texts are equal.
  bool equalities = true;
  uint32_t none = 0;
  for (int k = 0; k < compares; ++k) {
    equalities = equalities && (lean[k].dst == OP_SEQ || lean[k].dst == OP_SNE);
    none = none << 1 | (lean[k].dst == OP_SNE ? 1u : 0u);
  }
  if (equalities) {
    lean[0].right = static_cast<uint8_t>(none);
    if (compares == 2) return one ? &LeanTextEquals<2, true> : &LeanTextEquals<2, false>;
    return one ? &LeanTextEquals<3, true> : &LeanTextEquals<3, false>;
  }
  if (compares == 2) return one ? &LeanTextTruthAll<2, true> : &LeanTextTruthAll<2, false>;
  return one ? &LeanTextTruthAll<3, true> : &LeanTextTruthAll<3, false>;
}

// Gives each node its case in the step evaluator.
[[gnu::cold]] void PrepareNodes(VMStep* step) {
  for (int k = 0; k < step->nodeCount; ++k) {
    VMNode& n = step->nodes[k];
    switch (n.kind) {
      case STEP_NODE_INT: n.micro = kMicroInt; break;
      case STEP_NODE_DOUBLE: n.micro = kMicroDouble; break;
      case STEP_NODE_VAR: n.micro = kMicroVar; break;
      case STEP_NODE_CONV: n.micro = kMicroConv; break;
      case STEP_NODE_ELEM: n.micro = kMicroElement; break;
      case STEP_NODE_INDEX: n.micro = kMicroIndex; break;
      case STEP_NODE_COMPARE: n.micro = kMicroCompare; break;
      case STEP_NODE_LOGIC: n.micro = n.op == OP_AND ? kMicroAnd : n.op == OP_OR ? kMicroOr : kMicroXor; break;
      case STEP_NODE_NOT: n.micro = kMicroNot; break;
      case STEP_NODE_TRUTH: n.micro = n.leftInt ? kMicroTruthInt : kMicroTruthReal; break;
      case STEP_NODE_NEG: n.micro = kMicroNeg; break;
      case STEP_NODE_FIELD: n.micro = kMicroField; break;
      case STEP_NODE_INDEX1: n.micro = kMicroIndex1; break;
      case STEP_NODE_STACK: n.micro = kMicroDouble; break;  // the item's real, put in d before each run
      case STEP_NODE_TEXT: n.micro = kMicroText; break;
      case STEP_NODE_TEXT_COMPARE: n.micro = kMicroTextCompare; break;
      default: {
        const int op = IndexIn(kStepOps, n.op);
        // The translator makes operator nodes of these six only.
        n.micro = static_cast<uint8_t>(kMicroOps + (op < 0 ? 0 : op) * 4 + (n.leftInt ? 2 : 0) + (n.rightInt ? 1 : 0));
        // A real mod a constant leaf (the right item, as the node just below) that is a positive
        // integer: through the constant's reciprocal.
        const VMNode* right = k > 0 ? &step->nodes[k - 1] : nullptr;
        const double divisor = right == nullptr                    ? 0.0
                               : right->kind == STEP_NODE_INT    ? right->i
                               : right->kind == STEP_NODE_DOUBLE ? right->d
                                                                 : 0.0;
        if (n.kind == STEP_NODE_OP && n.op == OP_MOD && !n.leftInt && !n.isInt && divisor >= 1.0 &&
            divisor <= 2147483647.0 && divisor == static_cast<double>(static_cast<int32_t>(divisor))) {
          n.micro = kMicroModConst;
          n.i = static_cast<int32_t>(divisor);
          n.magic = num::ModReciprocal(static_cast<uint32_t>(n.i));
        }
        break;
      }
    }
  }
}

// The nodes of `a[v + k]` (the element last): the selector's constant, the one-index node of the
// whole variable v and the constant k.
bool IsOneIndexElement(const VMStep& step) {
  const VMNode* n = step.nodes;
  return step.nodeCount == 3 && n[0].kind == STEP_NODE_INT && n[1].kind == STEP_NODE_INDEX1 &&
         n[2].kind == STEP_NODE_ELEM;
}

namespace {
}  // namespace

// The nodes of `a[v mod k]` (the element last, k a positive integer constant, PrepareNodes having
// chosen its mod's case): the selector's constant, the whole variable v, k, the mod, the conv.
bool IsModIndexElement(const VMStep& step) {
  const VMNode* n = step.nodes;
  return step.nodeCount == kModIndexNodes && n[0].micro == kMicroInt && n[1].micro == kMicroVar &&
         (n[2].micro == kMicroInt || n[2].micro == kMicroDouble) && n[3].micro == kMicroModConst &&
         n[4].micro == kMicroConv && n[5].kind == STEP_NODE_ELEM;
}

// The nodes of `a[(u op v) op2 w]` (the element last, u, v and w constants or whole variables,
// op and op2 any of the six operators, op2 leaving a real for the conv): the selector's constant,
// u, v, op, w, op2, the conv. Each operator's operand kinds are the items' below it.
bool IsPairIndexElement(const VMStep& step) {
  const VMNode* n = step.nodes;
  return step.nodeCount == 8 && n[0].kind == STEP_NODE_INT && n[6].micro == kMicroConv &&
         n[7].kind == STEP_NODE_ELEM && IsPairItem(n + 1, IsLeafNode);
}

// The value of a return step in register form (BuildReturnChain: add, sub, mul and div, then
// kReturnChainEnd), computed as ChainStep computes a store's, its leaves read argument-first (a
// return's most often are arguments): false where a read or an operation has no fast answer,
// nothing changed then but the sites' caches. The flags the reads clear are cleared.
[[gnu::noinline]] bool ReturnChainValue(const StepContext& c, VMStep& step, ScriptValue* out) {
  static const void* const kLabels[] = {
      CHAIN_OP_LABELS(ret_add), CHAIN_OP_LABELS(ret_sub), CHAIN_OP_LABELS(ret_mul),
      CHAIN_OP_LABELS(ret_div), &&ret_end,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kReturnChainEnd + 1, "a label per case");
#undef CHAIN_OP_LABELS
  double r[kVMStepMaxNodes];
  double acc = 0.0;
  StepReads reads;
  const VMChainOp* op = step.chain;
  double x, y;
  int32_t unused;
#define RETURN_LOAD(mode, index, constant, to)                                   \
  if constexpr (mode == CHAIN_VAR) {                                             \
    if (!ReadSiteArgumentFirst(c, step.sites[index], to, &reads)) return false;  \
  } else {                                                                       \
    ChainLoad<mode>(c, step, r, acc, index, constant, to, &reads);               \
  }
#define CHAIN_LOAD_BOTH(lm, rm)               \
  RETURN_LOAD(lm, op->left, op->leftConst, &x) \
  RETURN_LOAD(rm, op->right, op->rightConst, &y)
  goto* kLabels[op->code];
  CHAIN_CASES(ret_add, OP_ADD)
  CHAIN_CASES(ret_sub, OP_SUB)
  CHAIN_CASES(ret_mul, OP_MUL)
  CHAIN_CASES(ret_div, OP_DIV)
ret_end:
  // (reads.any is whether the chain reads a variable, which its end notes)
  if (op->divisor != 0) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  *out = RealValue(acc);
  return true;
#undef CHAIN_CASES
#undef CHAIN_CASES_LEFT
#undef CHAIN_CASE
#undef CHAIN_LOAD_BOTH
#undef RETURN_LOAD
}

}  // namespace vmrun
