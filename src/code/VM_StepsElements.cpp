// The machine's element steps: stores and reads of one array element at a one-index, mod or pair
// index, branches on an element, the scan loops over an array's elements, and the element steps
// and loops at an index node (stores and sums into an element). PrepareStep (VM_Steps.cpp) gives
// a step one of these through ScanRoutine, ElementRoutine and the element checks.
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

// The rest of CopyTextInPlace, from byte `at` of the text on (the bytes before it copied):
// true when the block has room for the whole text, false where a new block is needed. A short
// rest is copied byte by byte as far as the block reaches; a longer one is measured and copied
// whole.
[[gnu::always_inline]] inline bool CopyTextTailBody(ScriptValue* held, const ScriptValue& from, size_t at) {
  constexpr size_t kByteRun = 16;
  const size_t size = static_cast<size_t>(MemoryManager::GetSize(held->str));
  char* block = held->str;
  const char* text = from.str;
  const size_t stop = std::min(size, at + kByteRun);
  for (; at < stop; ++at) {
    const char next = text[at];
    block[at] = next;
    if (next == '\0') {
      held->kind = from.kind;
      return true;
    }
  }
  if (at >= size) return false;
  const size_t bytes = at + std::strlen(text + at) + 1;
  if (bytes > size) return false;
  std::memcpy(block + at, text + at, bytes - at);
  held->kind = from.kind;
  return true;
}

[[gnu::noinline]] bool CopyTextTail(ScriptValue* held, const ScriptValue& from, size_t at) {
  return CopyTextTailBody(held, from, at);
}

// A copy of the text `from` holds written over the text `held` holds, into held's own block: what
// CopyValue and then the store would leave, without a new block and the old one's free. The
// block has room for the text it holds, so a text no longer is copied as it is read; past that,
// as far as GetSize says the block reaches (0 for a block not ours). False where a new block is
// needed: the block then holds a part of the new text, and the caller lets it go.
[[gnu::always_inline]] inline bool CopyTextInPlace(ScriptValue* held, const ScriptValue& from) {
  char* block = held->str;
  const char* text = from.str;
  if (block == nullptr || text == nullptr) return false;  // (a text copied onto itself stays as it is)
  size_t at = 0;
  for (;; ++at) {
    const char old = block[at];
    const char next = text[at];
    block[at] = next;
    if (next == '\0') {
      held->kind = from.kind;
      return true;
    }
    if (old == '\0') break;  // block[at] was the old text's end: the block may end here
  }
  return CopyTextTail(held, from, at + 1);
}

}  // namespace

// x = a[...], the element a real or a text: the element read as the push reads it (a text
// copied, an array nobody owns made the variable's) and stored as the pop stores it. A text goes
// only over a text the variable holds, so a variable found holding a real in this run of steps
// still holds one (element steps rely on it); a real goes as CommitStore stores it.
// The index form chooses how the index is found: by the evaluator, or (ELEMENT_INDEX_MOD) as
// `int(v mod k)` (IsModIndexElement) or (ELEMENT_INDEX_ONE) as `int(v + d)` of a one-index node
// (IsOneIndexElement), or (ELEMENT_INDEX_PAIR) as `int((u op v) op2 w)` of three leaves
// (IsPairIndexElement), read and computed as the nodes below the element compute it, without the
// evaluator's loop.
template <int kIndexForm>
bool StoreElementValue(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  StepReads reads;
  int32_t index;
  if constexpr (kIndexForm == ELEMENT_INDEX_ONE) {
    const VMNode& n = step.nodes[1];
    double v = 0.0;
    if (!ReadSite<true>(c, step.sites[n.site], &v, &reads)) return false;
    index = num::TruncInt32(v + n.d);
  } else if constexpr (kIndexForm == ELEMENT_INDEX_MOD) {
    const VMNode& mod = step.nodes[3];
    double v = 0.0;
    if (!ReadSite<true>(c, step.sites[step.nodes[1].site], &v, &reads)) return false;
    int32_t whole;
    index = VMWholeInt32(v, &whole) ? VMModWholeByConstant(whole, static_cast<uint32_t>(mod.i), mod.magic)
                                    : num::TruncInt32(VMModByConstant(v, static_cast<uint32_t>(mod.i), mod.magic, mod.i));
  } else if constexpr (kIndexForm == ELEMENT_INDEX_PAIR) {
    // Nodes 1-5: the item (IsPairIndexElement), then the conv.
    double y = 0.0;
    if (!PairItem<true>(c, step, step.nodes + 1, &y, &reads)) return false;
    index = num::TruncInt32(y);
  } else {
    Registers r;
    r.i[0] = r.i[1] = 0;  // every path writes the items it leaves; this keeps the compiler sure of it
    // The nodes below the element leave its selector and its index.
    if (!EvaluateFirstNodes(c, step, &r, &reads, step.nodeCount - 1)) return false;
    index = r.i[1];
  }
  VMVarSite& site = step.sites[step.nodes[step.nodeCount - 1].site];
  if (index < 0 || site.builtin) return false;
  VariableNode* node = ListNode<true>(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY || node->value.arr == nullptr) return false;
  const ScriptValue* element = VMElementAt(node->value.arr, index);
  if (element == nullptr) return false;
  reads.any = true;
  reads.list = true;
  if (element->Kind() == VALUE_REAL) {
    const double value = element->real;
    VMClaimForRead(&node->value);
    return CommitStoreMarked(c, step, value, reads, pc, last);
  }
  if (element->Kind() != VALUE_STRING) return false;
  VariableNode* stored = ListNode(c, step.sites[step.storeSite]);
  if (stored == nullptr || stored->value.Kind() != VALUE_STRING) return false;
  VMClaimForRead(&node->value);
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  if (!CopyTextInPlace(&stored->value, *element)) {
    ScriptValue copy{};
    CopyValue(&copy, element);
    ReleaseValue(&stored->value);
    stored->value.bits = copy.bits;
    stored->value.kind = copy.kind;
  }
  *last = step.lastPc;
  *pc = step.next;
  return true;
}
template bool StoreElementValue<ELEMENT_INDEX_NODES>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// The end of StoreElementLean's text store where the text goes past the old one's end (`at`, the
// bytes before it copied) or either text is null: as StoreElementValue ends it (kGoOn: then on
// into the step after it, VMStep::followNext).
template <bool kGoOn>
[[gnu::noinline]] bool StoreElementTextRest(const StepContext& c, VMStep& step, const ScriptValue& from, size_t at,
                                            int64_t* pc, int64_t* last) {
  ScriptValue* held = &step.sites[step.storeSite].node->value;
  if (held->str == nullptr || from.str == nullptr || !CopyTextTailBody(held, from, at)) {
    ScriptValue copy{};
    CopyValue(&copy, &from);
    ReleaseValue(held);
    held->bits = copy.bits;
    held->kind = copy.kind;
  }
  *last = step.lastPc;
  *pc = step.next;
  if constexpr (kGoOn) return GoOn(c, step.followNext, pc, last);
  return true;
}

// StoreElementLean's store once the index (0 or more) is found and the array's variable holds an
// array: the element and the stored variable both reals, or both texts, the store made calling
// nothing but in its last act; anything else goes to StoreElementValue, which decides as before.
// kGoOn: a store made goes on into the step after it (VMStep::followNext). kFirstRow: the index
// is below kArrayRowStride, so the element is in the first row.
template <int kIndexForm, bool kGoOn = false, bool kFirstRow = false>
[[gnu::always_inline]] inline bool StoreElementLeanAt(const StepContext& c, VMStep& step, ScriptValue& array,
                                                      int32_t index, ScriptValue& held, int64_t* pc, int64_t* last) {
  const ScriptValue* element = kFirstRow ? VMElementAtCell(array.arr, 0, index) : VMElementAt(array.arr, index);
  if (element == nullptr || element->Kind() != held.Kind()) return StoreElementValue<kIndexForm>(c, step, pc, last);
  if (element->Kind() == VALUE_REAL) {
    VMClaimForRead(&array);
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    held.real = element->real;  // (held a real already: the kinds are the same)
    *last = step.lastPc;
    *pc = step.next;
    if constexpr (kGoOn) return GoOn(c, step.followNext, pc, last);
    return true;
  }
  if (element->Kind() != VALUE_STRING) return StoreElementValue<kIndexForm>(c, step, pc, last);
  VMClaimForRead(&array);
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  // CopyTextInPlace's loop, its rest in StoreElementTextRest.
  char* block = held.str;
  const char* text = element->str;
  size_t at = 0;
  if (block != nullptr && text != nullptr) [[likely]] {
    for (;; ++at) {
      const char old = block[at];
      const char next = text[at];
      block[at] = next;
      if (next == '\0') {
        held.kind = element->kind;
        *last = step.lastPc;
        *pc = step.next;
        if constexpr (kGoOn) return GoOn(c, step.followNext, pc, last);
        return true;
      }
      if (old == '\0') break;
    }
    ++at;
  }
  return StoreElementTextRest<kGoOn>(c, step, *element, at, pc, last);
}

// ListNode<true> for an array's site of the element steps and scans: a node found for a user
// variable of another list than the locals goes to the other sites of the variable in the running
// steps too (VMShareListNode), which then find it at once in this run.
[[gnu::always_inline]] inline VariableNode* SharedListNode(const StepContext& c, const VMStep& step, VMVarSite& site) {
  if (site.stamp == c.stamp) [[likely]] return site.node;  // never null on a stamped site
  CVariableList* list = SiteList(c, site);
  if (list == nullptr) return nullptr;
  VariableNode* node = PlacedSiteNode(c, list, site);
  if (node != nullptr) VMShareListNode(step, site, list, node, c.stamp);
  return node;
}

// StoreElementLean's store where the stored variable's site lacks the run's mark (most often a
// local of the call not made yet): an element holding a real stored as StoreElementValue stores
// it, the new variable made in a tail call; anything else goes to StoreElementValue.
template <int kIndexForm>
[[gnu::always_inline]] inline bool StoreElementLeanMarked(const StepContext& c, VMStep& step, ScriptValue& array,
                                                          int32_t index, int64_t* pc, int64_t* last) {
  const ScriptValue* element = VMElementAt(array.arr, index);
  if (element == nullptr || element->Kind() != VALUE_REAL) return StoreElementValue<kIndexForm>(c, step, pc, last);
  const double value = element->real;
  VMClaimForRead(&array);
  StepReads reads;
  reads.any = true;
  reads.list = true;
  return CommitStoreMarked(c, step, value, reads, pc, last);
}

// The lean routines' store once the index is found: the array's variable found through its site
// (through its place where the site lacks the run's mark, as StoreElementValue finds it), then
// StoreElementLeanAt, or StoreElementLeanMarked for a stored variable's site without the mark.
// Anything else goes to StoreElementValue.
template <int kIndexForm>
[[gnu::always_inline]] inline bool StoreElementLeanFind(const StepContext& c, VMStep& step, int32_t index,
                                                        int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.nodes[step.nodeCount - 1].site];
  if (index < 0 || site.builtin) return StoreElementValue<kIndexForm>(c, step, pc, last);
  VariableNode* node = SharedListNode(c, step, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY || node->value.arr == nullptr) [[unlikely]]
    return StoreElementValue<kIndexForm>(c, step, pc, last);
  const VMVarSite& into = step.sites[step.storeSite];
  if (into.stamp != c.stamp) return StoreElementLeanMarked<kIndexForm>(c, step, node->value, index, pc, last);
  return StoreElementLeanAt<kIndexForm>(c, step, node->value, index, into.node->value, pc, last);
}

// StoreElementValue for the index forms ELEMENT_INDEX_MOD and ELEMENT_INDEX_ONE where the index
// variable's site holds the run's mark and its node a real (for the mod a whole one in the 32-bit
// range), and the element and the stored variable both reals, or both texts, or the element a real
// and the stored variable's site without the mark: the same store, calling nothing but in its
// last act. Anything else goes to StoreElementValue, which decides as before.
template <int kIndexForm>
[[gnu::noinline]] bool StoreElementLean(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMNode& n = step.nodes[1];
  const VMVarSite& from = step.sites[n.site];
  if (from.stamp != c.stamp || from.node->value.Kind() != VALUE_REAL) [[unlikely]]
    return StoreElementValue<kIndexForm>(c, step, pc, last);
  const double v = from.node->value.real;
  int32_t index;
  if constexpr (kIndexForm == ELEMENT_INDEX_MOD) {
    const VMNode& mod = step.nodes[3];
    int32_t whole;
    if (!VMWholeInt32(v, &whole)) return StoreElementValue<kIndexForm>(c, step, pc, last);
    index = VMModWholeByConstant(whole, static_cast<uint32_t>(mod.i), mod.magic);
  } else {
    index = num::TruncInt32(v + n.d);
  }
  return StoreElementLeanFind<kIndexForm>(c, step, index, pc, last);
}

// A leaf of an index item read with no call: a constant, or a variable whose site holds the run's
// mark and whose node holds a real; false for anything else.
[[gnu::always_inline]] inline bool MarkedLeaf(const StepContext& c, const VMStep& step, const VMNode& n, int32_t* i,
                                              double* d) {
  switch (n.kind) {
    case STEP_NODE_INT: *i = n.i; return true;
    case STEP_NODE_DOUBLE: *d = n.d; return true;
    case STEP_NODE_VAR: {
      const VMVarSite& site = step.sites[n.site];
      if (site.stamp != c.stamp || site.node->value.Kind() != VALUE_REAL) return false;
      *d = site.node->value.real;
      return true;
    }
    default: return false;
  }
}

// OperateInline for the operators that run with no call.
[[gnu::always_inline]] inline bool OperateNoCall(const VMNode& n, int32_t li, double ld, int32_t ri, double rd,
                                                 int32_t* oi, double* od) {
  return OperateInline<false>(n, li, ld, ri, rd, oi, od);
}

}  // namespace

// StoreElementValue's ELEMENT_INDEX_PAIR form where the index's item reads only constants and
// variables whose sites hold the run's mark and whose nodes hold reals, through operators that
// run with no call, and the store is one StoreElementLeanFind makes: the same store, calling
// nothing but in its last act. Anything else goes to StoreElementValue, which decides as before.
[[gnu::noinline]] bool StoreElementPairLean(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMNode* n = step.nodes + 1;  // the item (IsPairIndexElement), then the conv
  int32_t ui = 0, vi = 0, wi = 0, xi = 0, unused = 0;
  double ud = 0.0, vd = 0.0, wd = 0.0, xd = 0.0, y = 0.0;
  if (!MarkedLeaf(c, step, n[0], &ui, &ud) || !MarkedLeaf(c, step, n[1], &vi, &vd) ||
      !OperateNoCall(n[2], ui, ud, vi, vd, &xi, &xd) || !MarkedLeaf(c, step, n[3], &wi, &wd) ||
      !OperateNoCall(n[4], xi, xd, wi, wd, &unused, &y)) [[unlikely]] {
    return StoreElementValue<ELEMENT_INDEX_PAIR>(c, step, pc, last);
  }
  return StoreElementLeanFind<ELEMENT_INDEX_PAIR>(c, step, num::TruncInt32(y), pc, last);
}

namespace {

// StoreElementPairLean for an index `(u op v) op2 k` of two variables u and v and an int constant
// k (op add, sub or mul; op2 add, sub, mul or div, k from 2 up for div, its reciprocal in op2's
// node: PairIndexElementRoutine): the operators on the two reals as the nodes compute them, with
// no look at the nodes' kinds; a div on a whole x in the 32-bit range through the reciprocal (the
// quotient truncated, as DivInt64 truncates it). Anything else (a variable without the run's mark
// or holding no real, a div on any other x) goes to StoreElementPairLean, which decides as before.
template <uint8_t kOp, uint8_t kOp2>
[[gnu::noinline]] bool StoreElementPairVars(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMNode* n = step.nodes + 1;  // the item (IsPairIndexElement), then the conv
  const VMVarSite& u = step.sites[n[0].site];
  const VMVarSite& v = step.sites[n[1].site];
  if (u.stamp != c.stamp || v.stamp != c.stamp || u.node->value.Kind() != VALUE_REAL ||
      v.node->value.Kind() != VALUE_REAL) [[unlikely]] {
    return StoreElementPairLean(c, step, pc, last);
  }
  int32_t unused = 0;
  double x = 0.0;
  VMArith<kOp, false, false>(0, u.node->value.real, 0, v.node->value.real, &unused, &x);  // (no div: always made)
  int32_t index;
  if constexpr (kOp2 == OP_REM) {
    int32_t whole;
    if (!VMWholeInt32(x, &whole)) [[unlikely]]
      return StoreElementPairLean(c, step, pc, last);
    const uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
    const uint32_t quotient = num::DivByReciprocal(magnitude, n[4].magic);  // (below 2^31: k is 2 or more)
    index = whole < 0 ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
  } else {
    double y = 0.0;
    VMArith<kOp2, false, true>(0, x, n[3].i, 0.0, &unused, &y);
    index = num::TruncInt32(y);
  }
  return StoreElementLeanFind<ELEMENT_INDEX_PAIR>(c, step, index, pc, last);
}

// StoreElementPairVars's form for op2 (add, sub, mul or div), op given.
template <uint8_t kOp>
StepRoutine PairVarsFor(uint8_t op2) {
  switch (op2) {
    case OP_ADD: return &StoreElementPairVars<kOp, OP_ADD>;
    case OP_SUB: return &StoreElementPairVars<kOp, OP_SUB>;
    case OP_MUL: return &StoreElementPairVars<kOp, OP_MUL>;
    case OP_REM: return &StoreElementPairVars<kOp, OP_REM>;
    default: return nullptr;
  }
}

}  // namespace

// The routine of a step of IsPairIndexElement's shape: StoreElementPairVars where its index is
// `(u op v) op2 k` of its forms (noting k's reciprocal for a div), else StoreElementPairLean.
StepRoutine PairIndexElementRoutine(VMStep& step) {
  VMNode* n = step.nodes + 1;
  const auto opOf = [](const VMNode& node, bool rightInt) {
    const int micro = node.micro - kMicroOps;
    if (node.kind != STEP_NODE_OP || micro < 0 || micro >= kStepOpCountForMicro * 4 || micro % 4 != (rightInt ? 1 : 0))
      return uint8_t{0};
    return kStepOps[micro / 4];
  };
  const uint8_t op = opOf(n[2], false), op2 = opOf(n[4], true);
  if (n[0].kind != STEP_NODE_VAR || n[1].kind != STEP_NODE_VAR || n[3].kind != STEP_NODE_INT ||
      (op2 == OP_REM && n[3].i < 2)) {
    return &StoreElementPairLean;
  }
  StepRoutine routine = nullptr;
  switch (op) {
    case OP_ADD: routine = PairVarsFor<OP_ADD>(op2); break;
    case OP_SUB: routine = PairVarsFor<OP_SUB>(op2); break;
    case OP_MUL: routine = PairVarsFor<OP_MUL>(op2); break;
    default: break;
  }
  if (routine == nullptr) return &StoreElementPairLean;
  if (op2 == OP_REM) n[4].magic = num::ModReciprocal(static_cast<uint32_t>(n[3].i));
  return routine;
}

namespace {

// An element read at a one-index node (the selector's constant, the index node, the element) at
// nodes[k].
bool IsElementAt(const VMNode* n, int k) {
  return n[k].kind == STEP_NODE_INT && n[k + 1].kind == STEP_NODE_INDEX1 && n[k + 2].kind == STEP_NODE_ELEM;
}
}  // namespace

bool IsLeafNode(const VMNode& n) {
  return n.kind == STEP_NODE_VAR || n.kind == STEP_NODE_INT || n.kind == STEP_NODE_DOUBLE;
}

// The shape of BranchElement: `a[v + k] <comparison> w`, the element of a constant selector's
// array at a whole variable's index (plus or minus a constant), w a whole variable, a constant or
// another such element; or a leaf compared with such an element.
bool IsElementBranch(const VMStep& step) {
  const VMNode* n = step.nodes;
  if (step.kind != STEP_BRANCH || step.compare == 0) return false;
  if (step.nodeCount == 4) return (IsElementAt(n, 0) && IsLeafNode(n[3])) || (IsLeafNode(n[0]) && IsElementAt(n, 1));
  return step.nodeCount == 6 && IsElementAt(n, 0) && IsElementAt(n, 3);
}

namespace {

// A constant leaf's value as ElementOperand takes it: its raw int where the node leaves one, else
// its double.
[[gnu::always_inline]] inline double ConstantLeafReal(const VMNode& n) {
  const int32_t i = n.kind == STEP_NODE_INT ? n.i : 0;
  const double d = n.kind == STEP_NODE_INT ? 0.0 : n.d;
  return n.isInt ? static_cast<double>(i) : d;
}

// One side of an element comparison from nodes[*k] on: an element read (moving *k past its three
// nodes) or a leaf; false where the read has no fast answer.
[[gnu::always_inline]] inline bool ElementOperand(const StepContext& c, VMStep& step, int* k, bool* isInt,
                                                  int32_t* i, double* d, StepReads* reads) {
  const VMNode& n = step.nodes[*k];
  if (n.kind == STEP_NODE_INT && step.nodes[*k + 1].kind == STEP_NODE_INDEX1) {
    const VMNode& index = step.nodes[*k + 1];
    double v = 0.0;
    *k += 3;
    *isInt = false;
    return ReadSite(c, step.sites[index.site], &v, reads) &&
           ReadElement(c, step.sites[step.nodes[*k - 1].site], num::TruncInt32(v + index.d), d, reads);
  }
  *k += 1;
  *isInt = n.isInt;
  return Leaf(c, step, n, i, d, reads);
}

// if a[v + k] <comparison> w: the reads BranchAny makes, in the same order, without the
// evaluator's loop (BranchElement runs it where its checked form does not).
bool BranchElementChecked(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  StepReads reads;
  int k = 0;
  bool leftInt = false, rightInt = false;
  int32_t li = 0, ri = 0;
  double ld = 0.0, rd = 0.0;
  if (!ElementOperand(c, step, &k, &leftInt, &li, &ld, &reads)) return false;
  if (!ElementOperand(c, step, &k, &rightInt, &ri, &rd, &reads)) return false;
  const double g = VMNumberDifference(leftInt, rightInt, li, ld, ri, rd);
  return CommitBranch(step, VMCompareDifference(step.compare, g, g_variable.MathEpsilon), reads, pc, last);
}

bool ScanLoopChecked(const StepContext& c, VMStep& step, VariableNode* counted, bool ran, int64_t* pc, int64_t* last);

// The end of a counted scan's passes (the counter `x` in a register from `start` branches to
// `counter`): the branches counted, the flags cleared and the array claimed (as the read claims
// it) once, the counter stored where a pass ran; then the branch taken, or ScanLoopChecked going on
// from the pass that stopped.
[[gnu::always_inline]] inline bool EndCountedScan(const StepContext& c, VMStep& step, VariableNode* counted,
                                                  ScriptValue* holder, uint32_t start, uint32_t counter, double x,
                                                  bool taken, int64_t* pc, int64_t* last) {
  VMClaimForRead(holder);
  g_VM.branchCounter = counter;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  const bool ran = counter - start >= 2;
  if (ran) SetReal(&counted->value, x);
  if (!taken) return ScanLoopChecked(c, step, counted, ran, pc, last);
  *last = step.lastPc;
  *pc = step.target;
  return GoOn(c, step.followTarget, pc, last);
}

// The counter's signed step, and the index node of a scan loop of one element and a leaf (the
// element on either side).
[[gnu::always_inline]] inline double ScanStep(const VMStep& step) {
  return step.loopOp == OP_ADD ? step.loopBy : -step.loopBy;
}
[[gnu::always_inline]] inline const VMNode& ScanIndex(const VMStep& step) {
  return step.nodes[step.nodes[1].kind == STEP_NODE_INDEX1 ? 1 : 2];
}

// The passes of a STEP_SCAN_LOOP of one element and a leaf (see ScanFast) whose element index is
// the counter itself (`a[x + k]`) and whose leaf the loop does not store (a constant or another
// variable, read once): the counter is kept in a register and stored once, when the passes stop.
// The comparison is `element - leaf` against kCompare (a left leaf's comparison turned around),
// the branch taken when it gives kJumpIfTrue. The passes stop before a branch that would pump the
// window's messages, so both counts of a pass are checked before it; the passes' branches and b's
// are counted, the flags cleared and the array claimed (as the read claims it) once at the end.
// Where a pass after the first cannot run this way, the checked way goes on from it; answers -1
// (nothing done) where the first cannot, else the step's outcome as ScanLoop answers it.
template <uint8_t kCompare, bool kJumpIfTrue>
[[gnu::noinline]] int CountedScan(const StepContext& c, VMStep& step, VariableNode* counted, ScriptValue* holder,
                                   double leaf, int64_t* pc, int64_t* last) {
  const ValueArray* array = holder->arr;
  const double offset = ScanIndex(step).d;
  const double by = ScanStep(step);
  const double epsilon = g_variable.MathEpsilon;
  const uint32_t start = g_VM.branchCounter;
  uint32_t counter = start;
  double x = counted->value.real;
  // An index that truncates into the first row finds its element there straight.
  const ScriptValue* firstRow = array->rowCount > 0 ? array->rows[0].elements : nullptr;
  const double firstEnd = array->rowCount > 0 ? std::min(array->rows[0].length, kArrayRowStride) : 0;
  bool taken = false;
  for (;;) {
    // Neither (counter + 1) nor (counter + 2) a multiple of the pump's period.
    if (((counter + 2) & (kPumpEveryBranches - 1)) <= 1) break;
    const double v = x + offset;
    const ScriptValue* element;
    if (v > -1.0 && v < firstEnd) {
      element = firstRow + static_cast<int32_t>(v);
    } else {
      const int32_t at = num::TruncInt32(v);
      if (at < 0) break;
      element = VMElementAt(array, at);
      if (element == nullptr) break;
    }
    if (element->Kind() != VALUE_REAL) break;
    if (VMCompareDifference(kCompare, element->real - leaf, epsilon) == kJumpIfTrue) {
      counter += 1;
      taken = true;
      break;
    }
    counter += 2;
    x += by;
  }
  if (counter == start) return -1;
  return EndCountedScan(c, step, counted, holder, start, counter, x, taken, pc, last);
}
static_assert((kPumpEveryBranches & (kPumpEveryBranches - 1)) == 0, "the pump's period is a power of two");

using CountedScanRoutine = int (*)(const StepContext& c, VMStep& step, VariableNode* counted, ScriptValue* holder,
                                    double leaf, int64_t* pc, int64_t* last);
constexpr CountedScanRoutine kCountedScans[6][2] = {
    {&CountedScan<OP_SLT, false>, &CountedScan<OP_SLT, true>}, {&CountedScan<OP_SLE, false>, &CountedScan<OP_SLE, true>},
    {&CountedScan<OP_SEQ, false>, &CountedScan<OP_SEQ, true>}, {&CountedScan<OP_SNE, false>, &CountedScan<OP_SNE, true>},
    {&CountedScan<OP_SGE, false>, &CountedScan<OP_SGE, true>}, {&CountedScan<OP_SGT, false>, &CountedScan<OP_SGT, true>},
};
static_assert(OP_SLE == OP_SLT + 1 && OP_SEQ == OP_SLT + 2 && OP_SNE == OP_SLT + 3 && OP_SGE == OP_SLT + 4 &&
              OP_SGT == OP_SLT + 5);

}  // namespace

// The opcode comparing the same two items the other way round (`a < b` is `b > a`); on a
// difference, the same comparison of the difference negated, which is exact.
uint8_t TurnedCompare(uint8_t opcode) {
  switch (opcode) {
    case OP_SLT: return OP_SGT;
    case OP_SLE: return OP_SGE;
    case OP_SGE: return OP_SLE;
    case OP_SGT: return OP_SLT;
    default: return opcode;  // OP_SEQ, OP_SNE
  }
}

namespace {

// ScanFast's passes where the counter is not the element's index or is the leaf: every value read
// through its node, pass after pass. Where a pass cannot run this way, the checked way goes on
// from it.
[[gnu::noinline]] bool ScanReadPasses(const StepContext& c, VMStep& step, VariableNode* counted, ScriptValue* holder,
                                      const double* indexValue, const double* leafValue, double constant, bool ran,
                                      int64_t* pc, int64_t* last) {
  const bool elementFirst = step.nodes[1].kind == STEP_NODE_INDEX1;
  const double offset = ScanIndex(step).d;
  const double by = ScanStep(step);
  const ValueArray* array = holder->arr;
  VariableState& variables = g_variable;
  for (;;) {
    const uint32_t counter = g_VM.branchCounter;
    const int32_t at = num::TruncInt32(*indexValue + offset);
    if (at < 0 || (counter + 1) % kPumpEveryBranches == 0) break;
    const ScriptValue* element = VMElementAt(array, at);
    if (element == nullptr || element->Kind() != VALUE_REAL) break;
    if (leafValue != nullptr) constant = *leafValue;
    const double g = elementFirst ? element->real - constant : constant - element->real;
    if (VMCompareDifference(step.compare, g, variables.MathEpsilon) == step.jumpIfTrue) {
      VMClaimForRead(holder);
      g_VM.branchCounter = counter + 1;
      variables.instanceMissing = 0;
      variables.arrayIndexError.flag = 0;
      *last = step.lastPc;
      *pc = step.target;
      return true;
    }
    if ((counter + 2) % kPumpEveryBranches == 0) break;
    VMClaimForRead(holder);
    g_VM.branchCounter = counter + 2;
    variables.instanceMissing = 0;
    variables.arrayIndexError.flag = 0;
    SetReal(&counted->value, counted->value.real + by);
    ran = true;
  }
  return ScanLoopChecked(c, step, counted, ran, pc, last);
}

// The passes of a STEP_SCAN_LOOP of one element and a leaf whose variables are in lists, from the
// next pass to the end: their kinds are checked once, before it (the index and the leaf reals, the
// array an array), since the loop stores only reals into its counter, which then is no array.
// Answers the step's outcome as ScanLoop answers it, or -1 (nothing done but the sites' caches)
// where a variable is not in a list or holds another kind.
[[gnu::always_inline]] inline int ScanFast(const StepContext& c, VMStep& step, VariableNode* counted, bool ran,
                                           int64_t* pc, int64_t* last) {
  const bool elementFirst = step.nodes[1].kind == STEP_NODE_INDEX1;
  const VMNode& index = ScanIndex(step);
  const VMNode& leaf = step.nodes[elementFirst ? 3 : 0];
  VMVarSite& arraySite = step.sites[step.nodes[elementFirst ? 2 : 3].site];
  if (arraySite.builtin) return -1;
  VariableNode* indexNode = ListNode(c, step.sites[index.site]);
  VariableNode* arrayNode = ListNode(c, arraySite);
  if (indexNode == nullptr || arrayNode == nullptr) return -1;
  VariableNode* leafNode = nullptr;
  double constant = leaf.kind == STEP_NODE_INT ? leaf.i : leaf.d;
  if (leaf.kind == STEP_NODE_VAR) {
    leafNode = ListNode(c, step.sites[leaf.site]);
    if (leafNode == nullptr || leafNode->value.Kind() != VALUE_REAL) return -1;
    constant = leafNode->value.real;
  }
  ScriptValue* holder = &arrayNode->value;
  if (indexNode->value.Kind() != VALUE_REAL || holder->Kind() != VALUE_ARRAY || holder->arr == nullptr) return -1;
  if (indexNode == counted && leafNode != counted) {
    const uint8_t compare = elementFirst ? step.compare : TurnedCompare(step.compare);
    return kCountedScans[compare - OP_SLT][step.jumpIfTrue](c, step, counted, holder, constant, pc, last);
  }
  return ScanReadPasses(c, step, counted, holder, &indexNode->value.real,
                        leafNode != nullptr ? &leafNode->value.real : nullptr, constant, ran, pc, last);
}

// ScanLoop's passes the checked way, from the first pass that ScanFast could not run (passes ran
// before it when `ran`).
[[gnu::noinline]] bool ScanLoopChecked(const StepContext& c, VMStep& step, VariableNode* counted, bool ran,
                                       int64_t* pc, int64_t* last) {
  const double by = ScanStep(step);
  for (;;) {
    StepReads reads;
    int k = 0;
    bool leftInt = false, rightInt = false;
    int32_t li = 0, ri = 0;
    double ld = 0.0, rd = 0.0;
    const uint32_t counter = g_VM.branchCounter;
    if (!ElementOperand(c, step, &k, &leftInt, &li, &ld, &reads) ||
        !ElementOperand(c, step, &k, &rightInt, &ri, &rd, &reads) || (counter + 1) % kPumpEveryBranches == 0) {
      break;
    }
    const double g = VMNumberDifference(leftInt, rightInt, li, ld, ri, rd);
    if (VMCompareDifference(step.compare, g, g_variable.MathEpsilon) == step.jumpIfTrue) {
      g_VM.branchCounter = counter + 1;
      if (reads.any) Variable_SetInstanceMissing(false);
      if (reads.list) Variable_ClearArrayIndexError();
      *last = step.lastPc;
      *pc = step.target;
      return true;
    }
    if ((counter + 2) % kPumpEveryBranches == 0) break;
    g_VM.branchCounter = counter + 2;
    // The increment reads and stores x in its list, which clears both flags.
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    SetReal(&counted->value, counted->value.real + by);
    ran = true;
    if (step.nodeCount == 4) {
      // The passes after it may run the fast way (which comes back here only at a pass this loop
      // cannot run either).
      const int outcome = ScanFast(c, step, counted, true, pc, last);
      if (outcome >= 0) return outcome != 0;
    }
  }
  if (ran) {
    *last = step.testPc;
    *pc = step.pc;
  }
  return false;
}

// A STEP_SCAN_LOOP: the element branch as BranchElement tests it, and while it falls through the
// increment `x = x +/- c` as StoreBinaryBody stores it and the b back, pass after pass, each
// branch counted. A pass whose guards fail (the branch's reads, a branch that would pump the
// window's messages) stops the step at the branch, with the passes before done; x must hold a
// real from the start (the loop stores only reals into it). One element against a leaf, all in
// lists, runs its passes through ScanFast.
[[gnu::noinline]] bool ScanLoop(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  VariableNode* counted = ListNode(c, step.sites[step.loopSite]);
  if (counted == nullptr || counted->value.Kind() != VALUE_REAL) return false;
  if (step.nodeCount == 4) {
    const int outcome = ScanFast(c, step, counted, false, pc, last);
    if (outcome >= 0) return outcome != 0;
  }
  return ScanLoopChecked(c, step, counted, false, pc, last);
}

// A whole number a step's constant holds that a counted scan's int index may move by: |d| at most
// 2^20 (so no sum of it with an int32 overflows an int64), and not 0 (so the counter's sum never
// turns on the sign of a zero).
bool IsScanWhole(double d) { return d != 0.0 && d >= -1048576.0 && d <= 1048576.0 && d == static_cast<int32_t>(d); }

// num::TruncInt32 as the processor's truncation gives it: out of range or NaN, that gives
// INT32_MIN too.
[[gnu::always_inline]] inline int32_t TruncateIndex(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// The real a site checked for the step's checked form holds.
[[gnu::always_inline]] inline double ReadyReal(const VMStep& step, int site) { return step.sites[site].node->value.real; }

// The sites of a scan loop of one element and a leaf, in the order the translator gives them (the
// leaf's, when a variable, the index's and the array's, in the order of their nodes, then the
// counter's): ScanRoutine takes ScanCounted only for a step whose sites lie so, which then finds
// them without reading their numbers. kElementFirst and kLeafVariable as ScanCounted's.
template <bool kElementFirst, bool kLeafVariable>
struct ScanSites {
  static constexpr int kLeaf = kElementFirst ? 2 : 0;  // (a variable leaf's)
  static constexpr int kIndex = kElementFirst || !kLeafVariable ? 0 : 1;
  static constexpr int kArray = kIndex + 1;
  static constexpr int kCounter = kLeafVariable ? 3 : 2;
};
// The value a scan loop's elements are compared with: its leaf variable's real (a site the scan's
// checks found holding one) or its constant.
template <bool kElementFirst, bool kLeafVariable>
[[gnu::always_inline]] inline double ScanLeafValue(const VMStep& step) {
  const VMNode& leaf = step.nodes[kElementFirst ? 3 : 0];
  return kLeafVariable ? step.sites[ScanSites<kElementFirst, kLeafVariable>::kLeaf].node->value.real
         : leaf.kind == STEP_NODE_INT ? leaf.i
                                      : leaf.d;
}
template <bool kElementFirst, bool kLeafVariable>
bool HasScanSites(const VMStep& step) {
  using Sites = ScanSites<kElementFirst, kLeafVariable>;
  const VMNode* n = step.nodes;
  return n[kElementFirst ? 1 : 2].site == Sites::kIndex && n[kElementFirst ? 2 : 3].site == Sites::kArray &&
         (!kLeafVariable || n[kElementFirst ? 3 : 0].site == Sites::kLeaf) && step.loopSite == Sites::kCounter;
}

// Checks a scan loop's sites for ScanCounted (see MarkElementStepReady for what stays true of them
// in a run): the counter the index's variable and holding a real, a variable leaf another one
// holding a real, the array's variable holding an array of one row or more it owns. Marks the step
// ready for this run when they do. kElementFirst and kLeafVariable as ScanCounted's.
template <bool kElementFirst, bool kLeafVariable>
[[gnu::always_inline]] inline bool MarkScanReady(const StepContext& c, VMStep& step) {
  using Sites = ScanSites<kElementFirst, kLeafVariable>;
  VariableNode* counted = ListNode<true>(c, step.sites[Sites::kCounter]);
  VariableNode* array = SharedListNode(c, step, step.sites[Sites::kArray]);
  // The index's site names the counter's variable in the same list (ScanRoutine), so it finds the
  // same node: it is not looked up here.
  if (counted == nullptr || counted->value.Kind() != VALUE_REAL || array == nullptr ||
      array->value.Kind() != VALUE_ARRAY || array->value.arr == nullptr || array->value.arr->owner != &array->value ||
      array->value.arr->rowCount <= 0) {
    return false;
  }
  if constexpr (kLeafVariable) {
    VariableNode* leaf = ListNode<true>(c, step.sites[Sites::kLeaf]);
    if (leaf == nullptr || leaf == counted || leaf->value.Kind() != VALUE_REAL) return false;
  }
  step.ready = c.ready;
  return true;
}

// A counted scan's passes over the first row of `length` elements from the element at *at, the
// element stepping by `by`, while the pump's branch count stays clear of them: true where a pass
// was taken; *counter and *at as the passes left them.
template <uint8_t kCompare, bool kJumpIfTrue>
[[gnu::always_inline]] inline bool FirstRowPasses(const ValueRow& first, uint64_t length, int64_t by, double leafValue,
                                                  double epsilon, uint32_t* counter, int64_t* at) {
  while (static_cast<uint64_t>(*at) < length) {
    // Neither (counter + 1) nor (counter + 2) a multiple of the pump's period.
    if (((*counter + 2) & (kPumpEveryBranches - 1)) <= 1) break;
    const ScriptValue* element = first.elements + *at;
    if (element->Kind() != VALUE_REAL) break;
    if (VMCompareDifference(kCompare, element->real - leafValue, epsilon) == kJumpIfTrue) {
      *counter += 1;
      return true;
    }
    *counter += 2;
    *at += by;
  }
  return false;
}

// A STEP_SCAN_LOOP found at preparation to be of one element and a leaf whose index is the counter
// plus a whole constant, stepping by a whole constant (ScanRoutine; kCompare is the comparison of
// `element - leaf`), its sites checked in this run (MarkScanReady): the passes run as
// CountedScan runs them, a whole counter's on an int index while it lies in the first row: x + k *
// by is exact in both forms for whole numbers this small. Any other case goes through ScanLoop.
// kElementFirst: the element is the comparison's left side (nodes 0-2, the leaf node 3), else its
// right (the leaf node 0); kLeafVariable: the leaf is a variable, else a constant. Its sites lie as
// ScanSites gives them.
template <uint8_t kCompare, bool kJumpIfTrue, bool kElementFirst, bool kLeafVariable>
[[gnu::noinline]] bool ScanCountedAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  using Sites = ScanSites<kElementFirst, kLeafVariable>;
  const VMNode& index = step.nodes[kElementFirst ? 1 : 2];
  VariableNode* counted = step.sites[Sites::kCounter].node;
  const double leafValue = ScanLeafValue<kElementFirst, kLeafVariable>(step);
  ScriptValue* holder = &step.sites[Sites::kArray].node->value;
  const ValueArray* array = holder->arr;
  const double epsilon = g_variable.MathEpsilon;
  const uint32_t start = g_VM.branchCounter;
  uint32_t counter = start;
  double x = counted->value.real;
  bool taken = false;
  const int32_t whole = TruncateIndex(x);
  if (static_cast<double>(whole) == x && array->rowCount > 0) {
    const int64_t offset = step.scanOffset;
    const int64_t by = step.scanBy;
    const ValueRow& first = array->rows[0];
    const uint64_t length = static_cast<uint32_t>(std::min(first.length, kArrayRowStride));
    int64_t at = whole + offset;
    taken = FirstRowPasses<kCompare, kJumpIfTrue>(first, length, by, leafValue, epsilon, &counter, &at);
    x = static_cast<double>(at - offset);
  }
  if (!taken) {
    // The rest as CountedScan runs it (an index past the first row, an element of another kind,
    // the pump), from where the passes above stopped.
    const double offset = index.d;
    const double by = ScanStep(step);
    for (;;) {
      if (((counter + 2) & (kPumpEveryBranches - 1)) <= 1) break;
      const int32_t at = num::TruncInt32(x + offset);
      if (at < 0) break;
      const ScriptValue* element = VMElementAt(array, at);
      if (element == nullptr || element->Kind() != VALUE_REAL) break;
      if (VMCompareDifference(kCompare, element->real - leafValue, epsilon) == kJumpIfTrue) {
        counter += 1;
        taken = true;
        break;
      }
      counter += 2;
      x += by;
    }
    if (counter == start) return ScanLoop(c, step, pc, last);
  }
  return EndCountedScan(c, step, counted, holder, start, counter, x, taken, pc, last);
}

template <uint8_t kCompare, bool kJumpIfTrue, bool kElementFirst, bool kLeafVariable, int kBy>
bool ScanCounted(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// ScanCounted where the step's sites are not yet checked in this run: checks them, then runs it.
template <uint8_t kCompare, bool kJumpIfTrue, bool kElementFirst, bool kLeafVariable, int kBy>
[[gnu::noinline]] bool ScanCountedMarking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (!MarkScanReady<kElementFirst, kLeafVariable>(c, step)) return ScanLoop(c, step, pc, last);
  return ScanCounted<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable, kBy>(c, step, pc, last);
}

// A STEP_SCAN_LOOP of ScanCountedAny's shape: once its sites are checked in the run, the passes of a
// whole counter whose index lies in the first row, on an int index while it stays there. Where
// they stop untaken, ScanLoopChecked goes on from the pass that stopped them; where the first
// cannot run, ScanCountedAny runs the step. Every way out is a tail call (no call returns here),
// so the passes keep fewer of the caller's registers. kBy: the counter's step when it is 1 or -1
// (ScanRoutine), else 0 (the step's scanBy).
template <uint8_t kCompare, bool kJumpIfTrue, bool kElementFirst, bool kLeafVariable, int kBy>
bool ScanCounted(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  using Sites = ScanSites<kElementFirst, kLeafVariable>;
  if (step.ready != c.ready) [[unlikely]]
    return ScanCountedMarking<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable, kBy>(c, step, pc, last);
  const double x = step.sites[Sites::kCounter].node->value.real;
  const int32_t whole = TruncateIndex(x);
  const ValueArray* array = step.sites[Sites::kArray].node->value.arr;
  if (static_cast<double>(whole) != x) [[unlikely]]
    return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
  const ValueRow& first = array->rows[0];  // (one row or more: MarkScanReady)
  const uint64_t length = static_cast<uint32_t>(std::min(first.length, kArrayRowStride));
  if constexpr (kBy != 0) {
    // The element walks the row by a pointer, counting nothing: the passes only read, so where
    // one is taken their count comes from where the walk stopped. Where the walk stops untaken (the
    // row's end, an element of another kind), or the passes reach the pump's branch count,
    // nothing has changed and ScanCountedAny runs the step. Few values stay live across the
    // passes, so the routine saves no registers.
    const int64_t at = whole + static_cast<int64_t>(step.scanOffset);
    if (static_cast<uint64_t>(at) >= length) [[unlikely]]
      return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
    const double leafValue = ScanLeafValue<kElementFirst, kLeafVariable>(step);
    const double epsilon = g_variable.MathEpsilon;
    const ScriptValue* const from = first.elements + at;
    const ScriptValue* const stop = kBy > 0 ? first.elements + (length - 1) : first.elements;
    const ScriptValue* element = from;
    for (;;) {
      if (element->Kind() != VALUE_REAL) [[unlikely]]
        return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
      if (VMCompareDifference(kCompare, element->real - leafValue, epsilon) == kJumpIfTrue) break;
      if (element == stop) [[unlikely]]
        return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
      element += kBy;
    }
    // What the end needs from memory (the nodes, the counter's value, the flags' state) is read
    // again here rather than held in registers across the passes.
    asm volatile("" ::: "memory");
    const uint32_t passes = static_cast<uint32_t>((element - from) * kBy);  // untaken ones, then the taken
    // Neither (counter + 1) nor (counter + 2) before any pass a multiple of the pump's period: the
    // last such count, start + 2 * passes + 2, still below the next multiple after start.
    const uint32_t start = g_VM.branchCounter;
    if ((start & (kPumpEveryBranches - 1)) + 2 * passes + 2 >= kPumpEveryBranches) [[unlikely]]
      return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
    // The branches counted and the flags cleared as EndCountedScan does; the array needs no claim,
    // since it stays owned by its variable through the run (MarkScanReady).
    g_VM.branchCounter = start + 2 * passes + 1;
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    if (passes != 0) {
      // The counter holds a real through the run (MarkScanReady), so only the number changes.
      ScriptValue* counter = &step.sites[Sites::kCounter].node->value;
      counter->real += static_cast<double>(kBy * static_cast<int32_t>(passes));
    }
    *last = step.lastPc;
    *pc = step.target;
    return GoOn(c, step.followTarget, pc, last);
  } else {
    const double leafValue = ScanLeafValue<kElementFirst, kLeafVariable>(step);
    const double epsilon = g_variable.MathEpsilon;
    const int64_t by = step.scanBy;
    const uint32_t start = g_VM.branchCounter;
    uint32_t counter = start;
    int64_t at = whole + static_cast<int64_t>(step.scanOffset);
    const bool taken = FirstRowPasses<kCompare, kJumpIfTrue>(first, length, by, leafValue, epsilon, &counter, &at);
    if (counter == start) [[unlikely]]
      return ScanCountedAny<kCompare, kJumpIfTrue, kElementFirst, kLeafVariable>(c, step, pc, last);
    return EndCountedScan(c, step, step.sites[Sites::kCounter].node, &step.sites[Sites::kArray].node->value, start,
                          counter, static_cast<double>(at - step.scanOffset), taken, pc, last);
  }
}

// ScanCounted's routine for a step's comparison, branch sense, element side, leaf kind and step.
template <uint8_t kCompare, bool kJumpIfTrue, int kBy>
StepRoutine ScanCountedForm(bool elementFirst, bool leafVariable) {
  if (elementFirst) {
    return leafVariable ? &ScanCounted<kCompare, kJumpIfTrue, true, true, kBy>
                        : &ScanCounted<kCompare, kJumpIfTrue, true, false, kBy>;
  }
  return leafVariable ? &ScanCounted<kCompare, kJumpIfTrue, false, true, kBy>
                      : &ScanCounted<kCompare, kJumpIfTrue, false, false, kBy>;
}
template <uint8_t kCompare, bool kJumpIfTrue>
StepRoutine ScanCountedForm(int by, bool elementFirst, bool leafVariable) {
  if (by == 1) return ScanCountedForm<kCompare, kJumpIfTrue, 1>(elementFirst, leafVariable);
  if (by == -1) return ScanCountedForm<kCompare, kJumpIfTrue, -1>(elementFirst, leafVariable);
  return ScanCountedForm<kCompare, kJumpIfTrue, 0>(elementFirst, leafVariable);
}
template <uint8_t kCompare>
StepRoutine ScanCountedForm(bool jumpIfTrue, int by, bool elementFirst, bool leafVariable) {
  return jumpIfTrue ? ScanCountedForm<kCompare, true>(by, elementFirst, leafVariable)
                    : ScanCountedForm<kCompare, false>(by, elementFirst, leafVariable);
}
StepRoutine ScanCountedRoutine(uint8_t compare, bool jumpIfTrue, int by, bool elementFirst, bool leafVariable) {
  switch (compare) {
    case OP_SLT: return ScanCountedForm<OP_SLT>(jumpIfTrue, by, elementFirst, leafVariable);
    case OP_SLE: return ScanCountedForm<OP_SLE>(jumpIfTrue, by, elementFirst, leafVariable);
    case OP_SEQ: return ScanCountedForm<OP_SEQ>(jumpIfTrue, by, elementFirst, leafVariable);
    case OP_SNE: return ScanCountedForm<OP_SNE>(jumpIfTrue, by, elementFirst, leafVariable);
    case OP_SGE: return ScanCountedForm<OP_SGE>(jumpIfTrue, by, elementFirst, leafVariable);
    case OP_SGT: return ScanCountedForm<OP_SGT>(jumpIfTrue, by, elementFirst, leafVariable);
    default: return nullptr;
  }
}

}  // namespace

// A STEP_SCAN_LOOP's routine: ScanCounted where its shape allows (one element and a leaf, the index
// the counter's variable plus a whole constant, a whole step, an array of a user variable, the sites
// in the translator's order), else ScanLoop. For ScanCounted it keeps the index's constant and the
// signed step as ints (scanOffset, scanBy).
StepRoutine ScanRoutine(VMStep& step) {
  if (step.nodeCount != 4) return &ScanLoop;
  const bool elementFirst = step.nodes[1].kind == STEP_NODE_INDEX1;
  const VMNode& index = ScanIndex(step);
  const VMNode& leaf = step.nodes[elementFirst ? 3 : 0];
  const VMVarSite& counted = step.sites[step.loopSite];
  const VMVarSite& indexSite = step.sites[index.site];
  if (step.sites[step.nodes[elementFirst ? 2 : 3].site].builtin || indexSite.id != counted.id ||
      indexSite.selector != counted.selector || indexSite.listKind != counted.listKind) {
    return &ScanLoop;
  }
  if (leaf.kind == STEP_NODE_VAR && step.sites[leaf.site].id == counted.id) return &ScanLoop;
  if (!IsScanWhole(ScanStep(step)) || !(index.d == 0.0 || IsScanWhole(index.d))) return &ScanLoop;
  const bool variable = leaf.kind == STEP_NODE_VAR;
  if (!(elementFirst ? variable ? HasScanSites<true, true>(step) : HasScanSites<true, false>(step)
                     : variable ? HasScanSites<false, true>(step) : HasScanSites<false, false>(step))) {
    return &ScanLoop;
  }
  const uint8_t compare = elementFirst ? step.compare : TurnedCompare(step.compare);
  const int by = static_cast<int32_t>(ScanStep(step));
  const StepRoutine routine = ScanCountedRoutine(compare, step.jumpIfTrue, by, elementFirst, leaf.kind == STEP_NODE_VAR);
  if (routine == nullptr) return &ScanLoop;
  step.scanOffset = static_cast<int32_t>(index.d);
  step.scanBy = by;
  return routine;
}

// The shape of StoreElementOne: `a[v + k] = x` into an element of a constant selector's array at
// a whole variable's index (plus or minus a constant), x a whole variable, a constant or such an
// element (`a[j] = b[i]`).
bool IsElementStoreOne(const VMStep& step) {
  const VMNode* n = step.nodes;
  if (step.kind != STEP_STORE || !step.storeElement) return false;
  const int value = step.nodeCount - 2;  // the nodes leaving the value
  if (n[value].kind != STEP_NODE_INT || n[value + 1].kind != STEP_NODE_INDEX1) return false;
  return (value == 1 && IsLeafNode(n[0])) || (value == 3 && IsElementAt(n, 0));
}

namespace {

// a[v + k] = x: the reads and the store StoreAny makes, in the same order, without the
// evaluator's loop. kValue is the value's form: an element (`b[w + j]`, nodes 0-2), a whole
// variable, or a constant.
template <int kValue>
[[gnu::always_inline]] inline bool StoreElementOneBody(const StepContext& c, VMStep& step, int64_t* pc,
                                                       int64_t* last) {
  StepReads reads;
  double value = 0.0;
  constexpr int kIndex = kValue == STORE_FROM_ELEMENT ? 4 : 2;
  if constexpr (kValue == STORE_FROM_ELEMENT) {
    const VMNode& from = step.nodes[1];
    double w = 0.0;
    if (!ReadSite<true>(c, step.sites[from.site], &w, &reads) ||
        !ReadElement(c, step.sites[step.nodes[2].site], num::TruncInt32(w + from.d), &value, &reads)) {
      return false;
    }
  } else if constexpr (kValue == STORE_FROM_VARIABLE) {
    if (!ReadSite<true>(c, step.sites[step.nodes[0].site], &value, &reads)) return false;
  } else {
    value = ConstantLeafReal(step.nodes[0]);
  }
  const VMNode& index = step.nodes[kIndex];
  double v = 0.0;
  if (!ReadSite<true>(c, step.sites[index.site], &v, &reads)) return false;
  return CommitElement(c, step, value, num::TruncInt32(v + index.d), reads, pc, last);
}

// The sites of a one-index element store (StoreElementOne, kValue its value's form) or read
// (ReadElementOne, kValue kElementRead) in the order the translator gives them: each read's in
// the order of its nodes, the stored one last. A routine chosen for a step whose sites lie so
// (HasElementOneSites) finds them without reading their numbers.
template <int kValue>
struct ElementOneSites {
  static constexpr int kValueIndex = 0;  // (of an element copied)
  static constexpr int kValueArray = 1;  // (of an element copied)
  static constexpr int kValueVariable = 0;
  static constexpr int kIndex = kValue == STORE_FROM_ELEMENT ? 2 : kValue == STORE_FROM_VARIABLE ? 1 : 0;
  static constexpr int kArray = 1;  // (of a read)
  static constexpr int kStored = kValue == kElementRead ? 2 : kIndex + 1;
};
}  // namespace

template <int kValue>
bool HasElementOneSites(const VMStep& step) {
  using Sites = ElementOneSites<kValue>;
  const VMNode* n = step.nodes;
  if (step.storeSite != Sites::kStored) return false;
  if constexpr (kValue == kElementRead) return n[1].site == Sites::kIndex && n[2].site == Sites::kArray;
  if constexpr (kValue == STORE_FROM_ELEMENT) {
    if (n[1].site != Sites::kValueIndex || n[2].site != Sites::kValueArray) return false;
  } else if constexpr (kValue == STORE_FROM_VARIABLE) {
    if (n[0].site != Sites::kValueVariable) return false;
  }
  return n[kValue == STORE_FROM_ELEMENT ? 4 : 2].site == Sites::kIndex;
}
template bool HasElementOneSites<kElementRead>(const VMStep& step);

namespace {

// A site number of an element step: `given`, read from the step, or with kFixed the one the
// sites' order gives (ElementOneSites).
template <bool kFixed>
[[gnu::always_inline]] inline int ElementSiteNumber(int given, int fixed) {
  return kFixed ? fixed : given;
}

// The node of a site holding a real, or of one holding an array of one row or more its variable
// owns (kArray), found for the element steps' checked forms; null otherwise.
template <bool kArray>
[[gnu::always_inline]] inline VariableNode* ReadyNode(const StepContext& c, const VMStep& step, VMVarSite& site) {
  if (kArray && site.builtin) return nullptr;
  VariableNode* node = kArray ? SharedListNode(c, step, site) : ListNode<true>(c, site);
  if (node == nullptr) return nullptr;
  if constexpr (kArray) {
    const ValueArray* array = node->value.Kind() == VALUE_ARRAY ? node->value.arr : nullptr;
    if (array == nullptr || array->owner != &node->value || array->rowCount <= 0) return nullptr;
  } else if (node->value.Kind() != VALUE_REAL) {
    return nullptr;
  }
  return node;
}

// StoreElementOne's checked form (see MarkElementStepReady for what stays true of its sites in a
// run): the value's variable (or the index variable of the element copied) and the index
// variable holding reals, the element's array and the stored one held and owned by their
// variables. Marks the step ready for this run when they are. An element copied within one array
// (`a[i] = a[j]`) finds the array's node once: the stored site takes it as found (in the same
// list, as the two name the same variable).
// kFixed: the sites lie as ElementOneSites gives them.
template <int kValue, bool kFixed>
[[gnu::always_inline]] inline bool MarkElementStoreReady(const StepContext& c, VMStep& step) {
  using Sites = ElementOneSites<kValue>;
  constexpr int kIndex = kValue == STORE_FROM_ELEMENT ? 4 : 2;
  if constexpr (kValue != STORE_FROM_CONSTANT) {
    const int value = kValue == STORE_FROM_ELEMENT ? ElementSiteNumber<kFixed>(step.nodes[1].site, Sites::kValueIndex)
                                                   : ElementSiteNumber<kFixed>(step.nodes[0].site, Sites::kValueVariable);
    if (ReadyNode<false>(c, step, step.sites[value]) == nullptr) return false;
  }
  VMVarSite& stored = step.sites[ElementSiteNumber<kFixed>(step.storeSite, Sites::kStored)];
  bool storedFound = false;
  if constexpr (kValue == STORE_FROM_ELEMENT) {
    VMVarSite& from = step.sites[ElementSiteNumber<kFixed>(step.nodes[2].site, Sites::kValueArray)];
    VariableNode* array = ReadyNode<true>(c, step, from);
    if (array == nullptr) return false;
    if (stored.stamp != c.stamp) {
      if (SameVariable(stored, from)) {
        stored.list = nullptr;  // (found here, not by its own look-up: see PlacedSiteNode)
        stored.node = array;
        stored.stamp = c.stamp;
        storedFound = true;
      }
    } else {
      storedFound = stored.node == array;  // (the same node, checked just now)
    }
  }
  if (ReadyNode<false>(c, step, step.sites[ElementSiteNumber<kFixed>(step.nodes[kIndex].site, Sites::kIndex)]) == nullptr ||
      (!storedFound && ReadyNode<true>(c, step, stored) == nullptr)) {
    return false;
  }
  step.ready = c.ready;
  return true;
}

// a[v + k] = x in the checked form: the nodes read straight; false where the element copied is out
// of its array or holds no real, or the stored one may not be written in place (nothing changed
// then). kFixed: the sites lie as ElementOneSites gives them. kPart: the store alone, as a part of
// ReadElementStoreTwo (which clears the flags and writes the pcs).
template <int kValue, bool kFixed, bool kPart = false>
[[gnu::always_inline]] inline bool StoreElementOneReady(const VMStep& step, int64_t* pc, int64_t* last) {
  using Sites = ElementOneSites<kValue>;
  constexpr int kIndex = kValue == STORE_FROM_ELEMENT ? 4 : 2;
  double value;
  if constexpr (kValue == STORE_FROM_ELEMENT) {
    const VMNode& from = step.nodes[1];
    const int32_t at = TruncateIndex(ReadyReal(step, ElementSiteNumber<kFixed>(from.site, Sites::kValueIndex)) + from.d);
    if (at < 0) return false;
    const int array = ElementSiteNumber<kFixed>(step.nodes[2].site, Sites::kValueArray);
    const ScriptValue* element = VMElementAtQuick(step.sites[array].node->value.arr, at);
    if (element == nullptr || element->Kind() != VALUE_REAL) return false;
    value = element->real;
  } else if constexpr (kValue == STORE_FROM_VARIABLE) {
    value = ReadyReal(step, ElementSiteNumber<kFixed>(step.nodes[0].site, Sites::kValueVariable));
  } else {
    value = ConstantLeafReal(step.nodes[0]);
  }
  const VMNode& index = step.nodes[kIndex];
  const int32_t at = TruncateIndex(ReadyReal(step, ElementSiteNumber<kFixed>(index.site, Sites::kIndex)) + index.d);
  if (at < 0) return false;
  // A row grown here by one element holds real 0, which the store below overwrites. The array
  // stays its variable's, with its rows, through the run (see MarkElementStepReady).
  const int stored = ElementSiteNumber<kFixed>(step.storeSite, Sites::kStored);
  ScriptValue* element = VMOwnedElementQuick(step.sites[stored].node->value.arr, at);
  if (element == nullptr || !VMOwnsNothing(*element)) return false;
  if constexpr (!kPart) {
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
  }
  SetReal(element, value);
  if constexpr (!kPart) {
    *last = step.lastPc;
    *pc = step.next;
  }
  return true;
}

// VMStep::ready of a step that checks its sites at its second run in a run of steps, before it
// holds the run's mark: the mark inverted after the first run (the nodes found then), the mark with
// this bit after a check that failed (not checked again in the run). Marks stay below both.
constexpr uint64_t kReadyRefused = uint64_t{1} << 62;

// For a step whose checked form did not run: true when its sites were checked (kMark) just now and
// passed, at the step's second run in this run of steps, when the first has found their nodes. A
// step run once per call costs what it did, and one whose sites never pass is checked once a run.
template <bool (*kMark)(const StepContext&, VMStep&)>
[[gnu::always_inline]] inline bool MarkAtSecondRun(const StepContext& c, VMStep& step) {
  if (step.ready == ~c.ready) {
    if (kMark(c, step)) return true;
    step.ready = c.ready | kReadyRefused;
  } else if (step.ready != c.ready && step.ready != (c.ready | kReadyRefused)) {
    step.ready = ~c.ready;
  }
  return false;
}

// For a step whose checked form did not run: true when its sites were checked (kMark) just now and
// passed, at the step's first run in this run of steps (the nodes found through their places) or,
// where they did not pass then, at its second. A step whose sites never pass is checked twice a
// run; one whose checked form could not make what it did (an element out of its array) is not
// checked again.
template <bool (*kMark)(const StepContext&, VMStep&)>
[[gnu::always_inline]] inline bool MarkAtFirstRun(const StepContext& c, VMStep& step) {
  if (step.ready == c.ready || step.ready == (c.ready | kReadyRefused)) return false;
  if (kMark(c, step)) return true;
  step.ready = step.ready == ~c.ready ? c.ready | kReadyRefused : ~c.ready;
  return false;
}

// The same store with each read checked again.
template <int kValue>
[[gnu::noinline]] bool StoreElementOneAny(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  return StoreElementOneBody<kValue>(c, step, pc, last);
}

// The same store the first time in a run (on into the step after it once made the checked way), or
// where its checked form cannot make it: each read checked again (StoreElementOneAny). The sites
// are checked here, with no call.
template <int kValue, bool kFixed>
[[gnu::noinline]] bool StoreElementOneChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (MarkAtFirstRun<&MarkElementStoreReady<kValue, kFixed>>(c, step) &&
      StoreElementOneReady<kValue, kFixed>(step, pc, last)) {
    return GoOn(c, step.followNext, pc, last);
  }
  return StoreElementOneAny<kValue>(c, step, pc, last);
}

// (once stored the checked way, on into the step after it: VMStep::followNext)
template <int kValue, bool kFixed>
bool StoreElementOne(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && StoreElementOneReady<kValue, kFixed>(step, pc, last)) [[likely]]
    return GoOn(c, step.followNext, pc, last);
  return StoreElementOneChecking<kValue, kFixed>(c, step, pc, last);
}

// x = a[v + k] (StoreElementLean's ELEMENT_INDEX_ONE form) in its checked form: v holding a real,
// a holding an array it owns, x holding a real (which it keeps in the run: see MarkElementStepReady).
// kFixed: the sites lie as ElementOneSites gives them.
template <bool kFixed>
[[gnu::noinline]] bool MarkElementReadReady(const StepContext& c, VMStep& step) {
  using Sites = ElementOneSites<kElementRead>;
  if (ReadyNode<false>(c, step, step.sites[ElementSiteNumber<kFixed>(step.nodes[1].site, Sites::kIndex)]) == nullptr ||
      ReadyNode<true>(c, step, step.sites[ElementSiteNumber<kFixed>(step.nodes[step.nodeCount - 1].site, Sites::kArray)]) ==
          nullptr ||
      ReadyNode<false>(c, step, step.sites[ElementSiteNumber<kFixed>(step.storeSite, Sites::kStored)]) == nullptr) {
    return false;
  }
  step.ready = c.ready;
  return true;
}

// The read and the store with the nodes read straight; false (nothing changed) where the element is
// out of the array or holds no real. kFixed: the sites lie as ElementOneSites gives them. kPart: as
// StoreElementOneReady's.
template <bool kFixed, bool kPart = false>
[[gnu::always_inline]] inline bool ReadElementOneReady(const VMStep& step, int64_t* pc, int64_t* last) {
  using Sites = ElementOneSites<kElementRead>;
  const VMNode& index = step.nodes[1];
  const int32_t at = TruncateIndex(ReadyReal(step, ElementSiteNumber<kFixed>(index.site, Sites::kIndex)) + index.d);
  if (at < 0) return false;
  const int array = ElementSiteNumber<kFixed>(step.nodes[step.nodeCount - 1].site, Sites::kArray);
  const ScriptValue* element = VMElementAtQuick(step.sites[array].node->value.arr, at);
  if (element == nullptr || element->Kind() != VALUE_REAL) return false;
  if constexpr (!kPart) {
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
  }
  // x holds a real through the run (MarkElementReadReady), so only the number changes.
  step.sites[ElementSiteNumber<kFixed>(step.storeSite, Sites::kStored)].node->value.real = element->real;
  if constexpr (!kPart) {
    *last = step.lastPc;
    *pc = step.next;
  }
  return true;
}

// ReadElementOne where the sites are not yet checked in the run: at the step's second run they are
// checked, and once they pass the read is made in the checked form, then on into the step after it
// (VMStep::followNext), as the checked form goes on; else StoreElementLean.
template <bool kFixed>
[[gnu::noinline]] bool ReadElementOneChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (MarkAtSecondRun<&MarkElementReadReady<kFixed>>(c, step) && ReadElementOneReady<kFixed>(step, pc, last))
    return GoOn(c, step.followNext, pc, last);
  return StoreElementLean<ELEMENT_INDEX_ONE>(c, step, pc, last);
}

}  // namespace

// x = a[v + k]: the checked form once the sites are checked in the run (then on into the step
// after it, VMStep::followNext), else StoreElementLean. kFixed: the sites lie as ElementOneSites
// gives them.
template <bool kFixed>
bool ReadElementOne(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && ReadElementOneReady<kFixed>(step, pc, last)) [[likely]]
    return GoOn(c, step.followNext, pc, last);
  return ReadElementOneChecking<kFixed>(c, step, pc, last);
}
template bool ReadElementOne<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool ReadElementOne<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// x = a[v + k] going on into an element copied, then a variable stored, each into an element
// (`t = a[i]; a[i] = a[j]; a[j] = t`, the steps as ElementOneSites lays them out:
// ReadStoreTwoRoutine): where all three hold the run's ready mark, each makes its store as its
// checked form makes it, one after the other, the flags cleared once and the pcs written once,
// then on into the step after the third. Where the read cannot run so, ReadElementOne runs the
// step; where a store cannot, the steps before it stand done and the store's own routine runs it,
// as the first would have gone on into it.
bool ReadElementStoreTwo(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  VMStep& second = *step.followNext;
  VMStep& third = *second.followNext;
  if (step.ready != c.ready || second.ready != c.ready || third.ready != c.ready ||
      !ReadElementOneReady<true, true>(step, pc, last)) [[unlikely]] {
    return ReadElementOne<true>(c, step, pc, last);
  }
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  if (!StoreElementOneReady<STORE_FROM_ELEMENT, true, true>(second, pc, last)) [[unlikely]] {
    *last = step.lastPc;
    *pc = step.next;
    return GoOn(c, &second, pc, last);
  }
  if (!StoreElementOneReady<STORE_FROM_VARIABLE, true, true>(third, pc, last)) [[unlikely]] {
    *last = second.lastPc;
    *pc = second.next;
    return GoOn(c, &third, pc, last);
  }
  *last = third.lastPc;
  *pc = third.next;
  return GoOn(c, third.followNext, pc, last);
}

}  // namespace

// ReadElementStoreTwo for a step whose routine is ReadElementOne<true>, going on into a step whose
// routine is StoreElementOne<STORE_FROM_ELEMENT, true>, going on into one whose routine is
// StoreElementOne<STORE_FROM_VARIABLE, true>; else null.
[[gnu::cold]] StepRoutine ReadStoreTwoRoutine(const VMStep& step) {
  const auto routine = [](const VMStep* s) { return s != nullptr ? reinterpret_cast<StepRoutine>(s->handler) : nullptr; };
  if (routine(&step) != &ReadElementOne<true>) return nullptr;
  const VMStep* second = step.followNext;
  if (routine(second) != &StoreElementOne<STORE_FROM_ELEMENT, true>) return nullptr;
  if (routine(second->followNext) != &StoreElementOne<STORE_FROM_VARIABLE, true>) return nullptr;
  return &ReadElementStoreTwo;
}

namespace {

// x = a[v mod k] (StoreElementLean's ELEMENT_INDEX_MOD form) in its checked form: v holding a real,
// a holding an array it owns, x a user variable found (see MarkElementStepReady for what stays
// true of them in the run; x may hold a real or a text, as the element it takes).
[[gnu::noinline]] bool MarkElementModReady(const StepContext& c, VMStep& step) {
  VMVarSite& into = step.sites[step.storeSite];
  if (ReadyNode<false>(c, step, step.sites[step.nodes[1].site]) == nullptr ||
      ReadyNode<true>(c, step, step.sites[step.nodes[step.nodeCount - 1].site]) == nullptr || into.builtin ||
      ListNode(c, into) == nullptr) {
    return false;
  }
  step.ready = c.ready;
  return true;
}

[[gnu::noinline]] bool ReadElementModChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  MarkAtSecondRun<&MarkElementModReady>(c, step);
  return StoreElementLean<ELEMENT_INDEX_MOD>(c, step, pc, last);
}

}  // namespace

// x = a[v mod k]: the nodes read straight once the sites are checked in the run (an index that is
// not a whole number in the 32-bit range, or below 0, goes to StoreElementValue), else
// StoreElementLean. A store made there goes on into the step after it (VMStep::followNext).
// kFirstRow: k is at most kArrayRowStride, so the index is in the first row.
template <bool kFirstRow>
bool ReadElementMod(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready != c.ready) [[unlikely]] return ReadElementModChecking(c, step, pc, last);
  int32_t whole;
  if (!VMWholeInt32(ReadyReal(step, step.nodes[1].site), &whole)) [[unlikely]] {
    return StoreElementValue<ELEMENT_INDEX_MOD>(c, step, pc, last);
  }
  const VMNode& mod = step.nodes[3];
  const int32_t index = VMModWholeByConstant(whole, static_cast<uint32_t>(mod.i), mod.magic);
  if (index < 0) [[unlikely]] return StoreElementValue<ELEMENT_INDEX_MOD>(c, step, pc, last);
  return StoreElementLeanAt<ELEMENT_INDEX_MOD, true, kFirstRow>(c, step,
                                                                 step.sites[step.nodes[kModIndexNodes - 1].site].node->value,
                                                                 index, step.sites[step.storeSite].node->value, pc, last);
}
template bool ReadElementMod<true>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
template bool ReadElementMod<false>(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

namespace {

// BranchElement's checked form: each element's index variable holding a real and its array held
// and owned by its variable, a variable leaf holding a real.
[[gnu::noinline]] bool MarkElementBranchReady(const StepContext& c, VMStep& step) {
  for (int k = 0; k < step.nodeCount;) {
    const VMNode& n = step.nodes[k];
    if (n.kind == STEP_NODE_INT && step.nodes[k + 1].kind == STEP_NODE_INDEX1) {
      if (ReadyNode<false>(c, step, step.sites[step.nodes[k + 1].site]) == nullptr ||
          ReadyNode<true>(c, step, step.sites[step.nodes[k + 2].site]) == nullptr) {
        return false;
      }
      k += 3;
    } else {
      if (n.kind == STEP_NODE_VAR && ReadyNode<false>(c, step, step.sites[n.site]) == nullptr) return false;
      k += 1;
    }
  }
  step.ready = c.ready;
  return true;
}

// One side of an element comparison in the checked form, from nodes[*k] on (moving *k past it): an
// element (false where it is out of its array or holds no real) or a leaf, as a double (the
// comparison's other side is an element, so ElementOperand's difference is a difference of doubles).
[[gnu::always_inline]] inline bool ReadyOperand(const VMStep& step, int* k, double* d) {
  const VMNode& n = step.nodes[*k];
  if (n.kind == STEP_NODE_INT && step.nodes[*k + 1].kind == STEP_NODE_INDEX1) {
    const VMNode& index = step.nodes[*k + 1];
    const ValueArray* array = step.sites[step.nodes[*k + 2].site].node->value.arr;
    *k += 3;
    const int32_t at = TruncateIndex(ReadyReal(step, index.site) + index.d);
    if (at < 0) return false;
    const ScriptValue* element = VMElementAt(array, at);
    if (element == nullptr || element->Kind() != VALUE_REAL) return false;
    *d = element->real;
    return true;
  }
  *k += 1;
  if (n.kind == STEP_NODE_VAR) {
    *d = ReadyReal(step, n.site);
  } else {
    *d = ConstantLeafReal(n);
  }
  return true;
}

[[gnu::always_inline]] inline bool BranchElementReady(VMStep& step, int64_t* pc, int64_t* last) {
  int k = 0;
  double left, right;
  if (!ReadyOperand(step, &k, &left) || !ReadyOperand(step, &k, &right) || !CountBranch()) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  const bool truth = VMCompareDifference(step.compare, left - right, g_variable.MathEpsilon);
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return true;
}

[[gnu::noinline]] bool BranchElementChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (MarkAtSecondRun<&MarkElementBranchReady>(c, step) && BranchElementReady(step, pc, last)) return true;
  return BranchElementChecked(c, step, pc, last);
}

}  // namespace

// if a[v + k] <comparison> w: the checked form once the sites are checked in the run, else
// BranchElementChecked.
bool BranchElement(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && BranchElementReady(step, pc, last)) [[likely]] return true;
  return BranchElementChecking(c, step, pc, last);
}

namespace {

// The forms of a side of an element branch: an element read at a one-index node (three nodes, the
// index's site then the array's), a variable (one node and site) or a constant (one node).
enum BranchSide : int { kSideElement, kSideVariable, kSideConstant };

// Where the right side of an element branch of the sides kLeft and kRight starts: its first node
// and, in the translator's order of the sites (each side's in the order of its nodes), its first
// site.
template <int kLeft>
struct BranchRight {
  static constexpr int kNode = kLeft == kSideElement ? 3 : 1;
  static constexpr int kSite = kLeft == kSideElement ? 2 : kLeft == kSideVariable ? 1 : 0;
};

// ReadyOperand for a side of the form kSide at node kNode whose sites start at kSite.
template <int kSide, int kNode, int kSite>
[[gnu::always_inline]] inline bool ReadySide(const VMStep& step, double* d) {
  if constexpr (kSide == kSideElement) {
    const int32_t at = TruncateIndex(ReadyReal(step, kSite) + step.nodes[kNode + 1].d);
    if (at < 0) return false;
    // (an array of one row or more: MarkElementBranchReady)
    const ScriptValue* element = VMElementAtQuick(step.sites[kSite + 1].node->value.arr, at);
    if (element == nullptr || element->Kind() != VALUE_REAL) return false;
    *d = element->real;
  } else if constexpr (kSide == kSideVariable) {
    *d = ReadyReal(step, kSite);
  } else {
    *d = ConstantLeafReal(step.nodes[kNode]);
  }
  return true;
}

// BranchElement for a step whose sides have the forms kLeft and kRight and whose sites lie in the
// translator's order (ElementBranchRoutine), comparing by kCompare: the checked form reads the
// sides with no look at the nodes' kinds or sites' numbers, then the step goes on into the one at
// the word it went to (VMStep::followNext, followTarget). Anything else as BranchElement makes it.
template <uint8_t kCompare, int kLeft, int kRight>
bool BranchElementLaid(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  using Right = BranchRight<kLeft>;
  double left, right;
  if (step.ready != c.ready || !ReadySide<kLeft, 0, 0>(step, &left) ||
      !ReadySide<kRight, Right::kNode, Right::kSite>(step, &right) || !CountBranch()) [[unlikely]] {
    return BranchElementChecking(c, step, pc, last);
  }
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  if (VMCompareDifference(kCompare, left - right, g_variable.MathEpsilon) == step.jumpIfTrue) {
    *pc = step.target;
    return GoOn(c, step.followTarget, pc, last);
  }
  *pc = step.next;
  return GoOn(c, step.followNext, pc, last);
}

// The form of the side of an element branch at nodes[k], and whether its sites are the ones from
// *site on (moving *site past them).
BranchSide SideAt(const VMStep& step, int k, int* site, bool* laid) {
  const VMNode* n = step.nodes;
  if (n[k].kind == STEP_NODE_INT && n[k + 1].kind == STEP_NODE_INDEX1) {
    *laid = *laid && n[k + 1].site == *site && n[k + 2].site == *site + 1;
    *site += 2;
    return kSideElement;
  }
  if (n[k].kind == STEP_NODE_VAR) {
    *laid = *laid && n[k].site == *site;
    *site += 1;
    return kSideVariable;
  }
  return kSideConstant;
}

template <uint8_t kCompare>
StepRoutine BranchElementLaidFor(BranchSide left, BranchSide right) {
  if (left == kSideElement) {
    if (right == kSideElement) return &BranchElementLaid<kCompare, kSideElement, kSideElement>;
    if (right == kSideVariable) return &BranchElementLaid<kCompare, kSideElement, kSideVariable>;
    return &BranchElementLaid<kCompare, kSideElement, kSideConstant>;
  }
  if (right != kSideElement) return nullptr;
  if (left == kSideVariable) return &BranchElementLaid<kCompare, kSideVariable, kSideElement>;
  return &BranchElementLaid<kCompare, kSideConstant, kSideElement>;
}

}  // namespace

// BranchElement's routine for a step of IsElementBranch's shape: BranchElementLaid for its sides'
// forms and comparison where its sites lie in the translator's order, else BranchElement.
StepRoutine ElementBranchRoutine(const VMStep& step) {
  int site = 0;
  bool laid = true;
  const BranchSide left = SideAt(step, 0, &site, &laid);
  const BranchSide right = SideAt(step, left == kSideElement ? 3 : 1, &site, &laid);
  StepRoutine routine = nullptr;
  if (laid && site == step.siteCount) {
    switch (step.compare) {
      case OP_SLT: routine = BranchElementLaidFor<OP_SLT>(left, right); break;
      case OP_SLE: routine = BranchElementLaidFor<OP_SLE>(left, right); break;
      case OP_SEQ: routine = BranchElementLaidFor<OP_SEQ>(left, right); break;
      case OP_SNE: routine = BranchElementLaidFor<OP_SNE>(left, right); break;
      case OP_SGE: routine = BranchElementLaidFor<OP_SGE>(left, right); break;
      case OP_SGT: routine = BranchElementLaidFor<OP_SGT>(left, right); break;
      default: break;
    }
  }
  return routine != nullptr ? routine : &BranchElement;
}

namespace {

// StoreElementOne's routine for the step's value form and the order of its sites.
template <int kValue>
StepRoutine ElementStoreOneRoutineOf(const VMStep& step) {
  return HasElementOneSites<kValue>(step) ? &StoreElementOne<kValue, true> : &StoreElementOne<kValue, false>;
}
}  // namespace

StepRoutine ElementStoreOneRoutine(const VMStep& step) {
  if (step.nodeCount == 5) return ElementStoreOneRoutineOf<STORE_FROM_ELEMENT>(step);
  if (step.nodes[0].kind == STEP_NODE_VAR) return ElementStoreOneRoutineOf<STORE_FROM_VARIABLE>(step);
  return ElementStoreOneRoutineOf<STORE_FROM_CONSTANT>(step);
}

namespace {

// The element index an index node leaves: int(v) * stride + int(w), wrapping as mul.i.i and
// add.i.i do.
[[gnu::always_inline]] inline bool IndexOf(const StepContext& c, VMStep& step, const VMNode& n, int32_t* index,
                                           StepReads* reads) {
  double v = 0.0, w = 0.0;
  if (!ReadSite(c, step.sites[n.site], &v, reads) || !ReadSite(c, step.sites[n.site2], &w, reads)) return false;
  *index = num::WrapAdd32(num::WrapMul32(num::TruncInt32(v), n.i), num::TruncInt32(w));
  return true;
}

// Element steps in their checked form. Within one run of steps a variable's node, once found,
// stays (StampedNode), and more holds: steps store only reals into whole variables and refuse
// to store over an array, so a variable found holding a real still holds one, and an array
// found held and owned by a variable stays that variable's with the same row list; rows only
// lengthen inside the room they have (a row that must move goes the general way, which ends the
// run). So an element step whose sites were all found so once in a run (VMStep::ready holds the
// run's ready mark, StepContext::ready) reads the nodes and the array without checking them
// again.

// Checks the step's sites for its checked form: `reals` sites from the first holding reals, then
// the site `reals` holding an array it owns. Marks the step ready for this run when they do.
[[gnu::noinline]] bool MarkElementStepReady(const StepContext& c, VMStep& step, int reals) {
  for (int k = 0; k < reals; ++k) {
    VariableNode* node = ListNode(c, step.sites[k]);
    if (node == nullptr || node->value.Kind() != VALUE_REAL) return false;
  }
  VMVarSite& site = step.sites[reals];
  if (site.builtin) return false;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY || node->value.arr == nullptr ||
      node->value.arr->owner != &node->value) {
    return false;
  }
  step.ready = c.ready;
  return true;
}

// The element index of the two reals, as an index node computes it.
[[gnu::always_inline]] inline int32_t ReadyIndex(const VMStep& step, int site, int32_t stride) {
  return num::WrapAdd32(num::WrapMul32(TruncateIndex(ReadyReal(step, site)), stride),
                        TruncateIndex(ReadyReal(step, site + 1)));
}

// a[v, w] = x, with x a variable or a constant, in the checked form (sites: x when a variable,
// v, w, then a); false when the index is out of the array's rows or the element may not be
// written in place here.
template <int kValue>
[[gnu::always_inline]] inline bool StoreElementReady(VMStep& step, int64_t* pc, int64_t* last) {
  constexpr int kIndexSite = kValue == LEAF_VAR ? 1 : 0;
  const double value = kValue == LEAF_VAR ? ReadyReal(step, 0)
                       : kValue == LEAF_INT ? static_cast<double>(step.nodes[0].i)
                                            : step.nodes[0].d;
  const int32_t index = ReadyIndex(step, kIndexSite, step.nodes[2].i);
  const ValueArray* array = step.sites[kIndexSite + 2].node->value.arr;
  const uint32_t row = static_cast<uint32_t>(index) / kArrayRowStride;
  const int32_t column = static_cast<int32_t>(static_cast<uint32_t>(index) % kArrayRowStride);
  if (index < 0 || row >= static_cast<uint32_t>(array->rowCount)) return false;
  ValueRow& slot = array->rows[row];
  ScriptValue* element = &slot.elements[column];
  if (column < slot.length) {
    if (element->Kind() == VALUE_STRING || element->Kind() == VALUE_ARRAY) return false;
  } else {
    // The next element of the row, in the room it has (the row's growth takes each new memory
    // step).
    if (column != slot.length || column >= slot.capacity || column % kRowMemoryStep == 0) return false;
    slot.length = column + 1;
    element->flags = 0;
  }
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  element->real = value;
  element->kind = VALUE_REAL;
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The same store the first time in a run, or where its checked form cannot make it: each check
// again, the way StoreAny makes them (false where the general store must run).
template <int kValue>
[[gnu::noinline]] bool StoreElementChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready != c.ready && MarkElementStepReady(c, step, kValue == LEAF_VAR ? 3 : 2) &&
      StoreElementReady<kValue>(step, pc, last)) {
    return true;
  }
  int32_t i = 0, index = 0;
  double d = 0.0;
  StepReads reads;
  if (!LeafT<kValue>(c, step, step.nodes[0], &i, &d, &reads)) return false;
  if (!IndexOf(c, step, step.nodes[2], &index, &reads)) return false;
  return CommitElement(c, step, kValue == LEAF_INT ? static_cast<double>(i) : d, index, reads, pc, last);
}

// a[v, w] = x: the value, the index and the store, as StoreAny runs the three nodes.
template <int kValue>
bool StoreElementIndex(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && StoreElementReady<kValue>(step, pc, last)) [[likely]] return true;
  return StoreElementChecking<kValue>(c, step, pc, last);
}

// Stores x op y (add, sub or mul) as x's real, the operands read, and moves past the step.
template <uint8_t kOp>
[[gnu::always_inline]] inline bool Accumulate(const VMStep& step, VariableNode* stored, double x, double y,
                                              int64_t* pc, int64_t* last) {
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  stored->value.real = kOp == OP_ADD ? x + y : kOp == OP_SUB ? x - y : x * y;
  stored->value.kind = VALUE_REAL;
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// x = x op a[v, w] (add, sub or mul) in the checked form (sites: x, v, w, then a); false when the
// element is out of the array or holds no real.
template <uint8_t kOp>
[[gnu::always_inline]] inline bool AccumulateElementReady(VMStep& step, int64_t* pc, int64_t* last) {
  const int32_t index = ReadyIndex(step, 1, step.nodes[2].i);
  const ValueArray* array = step.sites[3].node->value.arr;
  const uint32_t row = static_cast<uint32_t>(index) / kArrayRowStride;
  const int32_t column = static_cast<int32_t>(static_cast<uint32_t>(index) % kArrayRowStride);
  if (index < 0 || row >= static_cast<uint32_t>(array->rowCount) || column >= array->rows[row].length) return false;
  const ScriptValue& element = array->rows[row].elements[column];
  if (element.Kind() != VALUE_REAL) return false;
  VariableNode* stored = step.sites[0].node;
  return Accumulate<kOp>(step, stored, stored->value.real, element.real, pc, last);
}

// The same the first time in a run, or where the checked form cannot run it: the read of x
// finds the node the store writes.
template <uint8_t kOp>
[[gnu::noinline]] bool AccumulateElementChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready != c.ready && MarkElementStepReady(c, step, 3) && AccumulateElementReady<kOp>(step, pc, last)) {
    return true;
  }
  StepReads reads;
  VariableNode* stored = nullptr;
  double x = 0.0, y = 0.0;
  int32_t index = 0;
  if (!ReadSite(c, step.sites[step.nodes[0].site], &x, &reads, &stored) || stored == nullptr) return false;
  if (!IndexOf(c, step, step.nodes[2], &index, &reads)) return false;
  if (!ReadElement(c, step.sites[step.nodes[3].site], index, &y, &reads)) return false;
  // The read found a real there, so the store replaces nothing the variable owns.
  return Accumulate<kOp>(step, stored, x, y, pc, last);
}

template <uint8_t kOp>
bool AccumulateElement(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && AccumulateElementReady<kOp>(step, pc, last)) [[likely]] return true;
  return AccumulateElementChecking<kOp>(c, step, pc, last);
}

// The routine for a store into an element of two indexes, or for an accumulation of such an
// element into a variable, when the step is one; null otherwise.
// The body of an element loop, once: its checked form, else each check again; false when the
// general path must run it.
template <uint8_t kShape>
[[gnu::always_inline]] inline bool ElementBody(const StepContext& c, VMStep& step) {
  int64_t pc = 0, last = 0;  // the loop decides where to go on
  constexpr int kLeaf = kShape == ELEMENT_STORE_INT ? LEAF_INT : kShape == ELEMENT_STORE_DOUBLE ? LEAF_DOUBLE : LEAF_VAR;
  constexpr uint8_t kOp = kShape == ELEMENT_ADD ? OP_ADD : kShape == ELEMENT_SUB ? OP_SUB : OP_MUL;
  if constexpr (kShape <= ELEMENT_STORE_VAR) {
    return (step.ready == c.ready && StoreElementReady<kLeaf>(step, &pc, &last)) ||
           StoreElementChecking<kLeaf>(c, step, &pc, &last);
  } else {
    return (step.ready == c.ready && AccumulateElementReady<kOp>(step, &pc, &last)) ||
           AccumulateElementChecking<kOp>(c, step, &pc, &last);
  }
}

// A STEP_ELEMENT_LOOP: the body, then the loop's end as LoopBody runs it, pass after pass. A body
// that must run the general way stops the step at the body's first word, a loop end whose branch
// would pump the window's messages at the increment, each with the passes before done.
template <uint8_t kShape>
bool ElementLoop(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  VariableNode* counted = ListNode(c, step.sites[step.loopSite]);
  if (counted == nullptr || counted->value.Kind() != VALUE_REAL) return false;
  VariableNode* increased = nullptr;
  if (step.preOp != 0) {
    increased = ListNode(c, step.sites[step.preSite]);
    if (increased == nullptr || increased->value.Kind() != VALUE_REAL) return false;
  }
  // Held here, so that the stores through the nodes do not make the loop read the reference again.
  VariableState& variables = g_variable;
  bool ran = false;
  for (;;) {
    if (increased != nullptr) {
      // y = y +/- k, as StoreBinaryBody stores it (the body stores only reals, so y still holds one).
      const double y = increased->value.real;
      variables.instanceMissing = 0;
      variables.arrayIndexError.flag = 0;
      increased->value.real = step.preOp == OP_ADD ? y + step.preBy : y - step.preBy;
      increased->value.kind = VALUE_REAL;
    }
    if (!ElementBody<kShape>(c, step)) {
      if (increased != nullptr) {
        *last = step.preLastPc;
        *pc = step.elementPc;
        return false;
      }
      if (ran) {
        *last = step.lastPc;
        *pc = step.pc;
      }
      return false;
    }
    // The body stores only reals, so the loop variable still holds one.
    const double x = counted->value.real;
    const double value = step.loopOp == OP_ADD ? x + step.loopBy : x - step.loopBy;
    const uint32_t counter = g_VM.branchCounter;
    if ((counter + 1) % kPumpEveryBranches == 0 || (counter + 2) % kPumpEveryBranches == 0) {
      *last = step.bodyLastPc;
      *pc = step.loopPc;
      return false;
    }
    g_VM.branchCounter = counter + 2;
    variables.instanceMissing = 0;
    variables.arrayIndexError.flag = 0;
    counted->value.real = value;
    counted->value.kind = VALUE_REAL;
    ran = true;
    const bool truth = VMCompareDifference(step.compare, value - step.loopLimit, variables.MathEpsilon);
    const int64_t to = truth == step.jumpIfTrue ? step.target : step.next;
    if (to != step.pc) {
      *last = step.lastPc;
      *pc = to;
      return true;
    }
  }
}

}  // namespace

// The routine for an element step or an element loop, when the step is one; null otherwise.
[[gnu::cold]] StepRoutine ElementRoutine(const VMStep& step) {
  const bool loop = step.kind == STEP_ELEMENT_LOOP;
  switch (VMElementShapeOf(step)) {
    case ELEMENT_STORE_INT: return loop ? &ElementLoop<ELEMENT_STORE_INT> : &StoreElementIndex<LEAF_INT>;
    case ELEMENT_STORE_DOUBLE: return loop ? &ElementLoop<ELEMENT_STORE_DOUBLE> : &StoreElementIndex<LEAF_DOUBLE>;
    case ELEMENT_STORE_VAR: return loop ? &ElementLoop<ELEMENT_STORE_VAR> : &StoreElementIndex<LEAF_VAR>;
    case ELEMENT_ADD: return loop ? &ElementLoop<ELEMENT_ADD> : &AccumulateElement<OP_ADD>;
    case ELEMENT_SUB: return loop ? &ElementLoop<ELEMENT_SUB> : &AccumulateElement<OP_SUB>;
    case ELEMENT_MUL: return loop ? &ElementLoop<ELEMENT_MUL> : &AccumulateElement<OP_MUL>;
    default: return nullptr;
  }
}

}  // namespace vmrun
