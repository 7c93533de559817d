// The machine's decoded steps at run time: each kind of step's routine, the step evaluator and
// its register form, the element steps and element loops, call and return steps, and the loop
// that runs steps one after another (RunSteps) until one hands back to the word loop.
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

namespace {

// An argument site read through the registry: later reads take the slot found straight.
[[gnu::cold, gnu::noinline]] void ResolveArgumentSite(VMVarSite& site, const ScriptValue* slot) {
  site.listKind = SITE_ARGUMENT;
  site.argumentOfOther = site.selector == SEL_OTHER;
  site.argument = slot;
  site.epoch = g_VM.argumentIds.keys[site.argumentOfOther];
}

// The instance a built-in variable's site reads or writes: self or other, or self for no selector
// (a built-in's id is never a declared global); null for any other selector or a missing
// instance.
inline CInstance* BuiltinInstance(const StepContext& c, const VMVarSite& site) {
  if (!site.builtin || site.id >= g_variable.builtinCount) return nullptr;
  switch (site.selector) {
    case SEL_SELF:
    case SEL_NOT_SPECIFIED: return c.m->self;
    case SEL_OTHER: return c.m->other;
    default: return nullptr;
  }
}

// A built-in variable of self or other (x, speed, ...) read through its getter, as the general
// read reads it (which leaves the array-index flag as it is); false where that does not give a
// real.
[[gnu::noinline]] bool ReadBuiltinSite(const StepContext& c, const VMVarSite& site, double* out, uint32_t* kindWord) {
  CInstance* instance = BuiltinInstance(c, site);
  if (instance == nullptr) return false;
  const BuiltinVariableGetter getter = g_variable.builtins[site.id].getter;
  if (getter == nullptr) return false;
  ScriptValue value = RealValue(0.0);
  if (!getter(instance, kWholeValueIndex, &value) || value.Kind() != VALUE_REAL) {
    ReleaseValue(&value);
    return false;
  }
  *out = value.real;
  if (kindWord != nullptr) *kindWord = value.kind;
  return true;
}

// A real stored into a built-in variable of self or other through its setter, as the general
// store makes it; false where the general store must run (no setter, or one that refuses: the
// general store then tries again and reports it).
[[gnu::noinline]] bool StoreBuiltinSite(const StepContext& c, VMVarSite& site, double value) {
  CInstance* instance = BuiltinInstance(c, site);
  if (instance == nullptr) return false;
  const BuiltinVariableEntry& entry = g_variable.builtins[site.id];
  if (entry.canSet != 1 || entry.setter == nullptr) return false;
  const ScriptValue stored = RealValue(value);
  Variable_ClearArrayIndexError();
  if (!entry.setter(instance, kWholeValueIndex, &stored) || g_variable.arrayIndexError.flag != 0) return false;
  // A float field with a real setter: later stores (and reads) take the field's instance straight.
  if (entry.floatField != nullptr && entry.realSetter != nullptr) {
    site.listKind = SITE_FIELD;
    site.argumentOfOther = site.selector == SEL_OTHER;
    site.epoch = kVMSiteNoEpoch;  // no argument mark (ReadSiteArgumentFirst)
  }
  return true;
}

// A built-in variable of self or other kept in a float field of the instance (x, y, speed, ...),
// read straight from the field, as its getter reads it; false for any other built-in variable or
// a missing instance. Kept out of line, out of the way of the reads of lists and argument slots.
[[gnu::noinline]] bool ReadFloatFieldSite(const StepContext& c, VMVarSite& site, double* out,
                                          uint32_t* kindWord) {
  CInstance* instance = BuiltinInstance(c, site);
  if (instance == nullptr) return false;
  float CInstance::*field = g_variable.builtins[site.id].floatField;
  if (field == nullptr) return false;
  *out = instance->*field;
  if (kindWord != nullptr) *kindWord = VALUE_REAL;
  // Later reads take the field straight (ReadSite); the id is inside the registry's table, which
  // keeps its size, so the check there needs no bound.
  site.listKind = SITE_FIELD;
  site.argumentOfOther = site.selector == SEL_OTHER;
  site.epoch = kVMSiteNoEpoch;  // no argument mark (ReadSiteArgumentFirst)
  return true;
}

// A site whose selector reaches no list: an argument slot read through the registry (later reads
// take the slot found straight) or another built-in variable of self or other.
[[gnu::noinline, gnu::cold]] bool ReadUnlistedSite(const StepContext& c, VMVarSite& site, double* out,
                                                   uint32_t* kindWord) {
  if (site.id >= kBuiltinVariableIdLimit) return false;
  const ScriptValue* slot = ArgumentSlot(*c.m, site.selector, site.id);
  if (slot == nullptr) return ReadBuiltinSite(c, site, out, kindWord);
  if (slot->Kind() != VALUE_REAL) return false;
  ResolveArgumentSite(site, slot);
  *out = slot->real;
  if (kindWord != nullptr) *kindWord = slot->kind;
  return true;
}

// What a step's reads did, for the error flags they clear.
struct StepReads {
  bool any = false;   // a variable was read (clears the instance-missing flag)
  bool list = false;  // one was read from a list (clears the array-index flag too)
};
// No read: for a step whose reads were dealt with before it (a planned unit's successor).
constexpr StepReads kNoReads;

// The real a whole-variable push would push, as PushVariable reads it; false where that read is
// not a real (or not set, under the option), or goes through a built-in other than an argument.
// With `kindWord`, the kind word the push would copy too (a held real's may carry marks).
// kPlaced: a list's node found through PlacedSiteNode (for the routines kept out of the step loop).
template <bool kPlaced = false>
[[gnu::always_inline]] inline bool ReadSite(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                            VariableNode** found = nullptr, uint32_t* kindWord = nullptr) {
  reads->any = true;
  if (site.stamp == c.stamp) [[likely]] {
    VariableNode* stamped = site.node;  // never null on a stamped site (SiteNode)
    reads->list = true;
    if (found != nullptr) *found = stamped;
    if (stamped->value.Kind() != VALUE_REAL) return false;
    *out = stamped->value.real;
    if (kindWord != nullptr) *kindWord = stamped->value.kind;
    return true;
  }
  if (site.listKind == SITE_ARGUMENT) {
    // The slot found for the site, while the registry and the instance are there.
    if (site.epoch == c.argumentGeneration[site.argumentOfOther]) [[likely]] {
      const ScriptValue& slot = *site.argument;
      if (slot.Kind() != VALUE_REAL) return false;
      *out = slot.real;
      if (kindWord != nullptr) *kindWord = slot.kind;
      return true;
    }
  }
  if (site.listKind == SITE_FIELD) {
    // The field found for the site, while the instance is there and the registry names it.
    const CInstance* instance = c.instances[site.argumentOfOther];
    float CInstance::*field = g_variable.builtins[site.id].floatField;
    if (instance != nullptr && field != nullptr) [[likely]] {
      *out = instance->*field;
      if (kindWord != nullptr) *kindWord = VALUE_REAL;
      return true;
    }
  }
  CVariableList* list = SiteList(c, site);
  if (list == nullptr) [[unlikely]] {
    // Read into a value of its own, so that `out` stays a register in the callers.
    double value;
    if (!ReadFloatFieldSite(c, site, &value, kindWord) && !ReadUnlistedSite(c, site, &value, kindWord)) return false;
    *out = value;
    return true;
  }
  reads->list = true;
  VariableNode* node = kPlaced ? PlacedSiteNode(c, list, site) : SiteNode(c, list, site);
  if (found != nullptr) *found = node;
  if (node == nullptr) {
    if (g_Options.uninitialisedVariables) return false;
    *out = 0.0;
    if (kindWord != nullptr) *kindWord = VALUE_REAL;
    return true;
  }
  if (node->value.Kind() != VALUE_REAL) return false;
  *out = node->value.real;
  if (kindWord != nullptr) *kindWord = node->value.kind;
  return true;
}

// ReadSite's answer as values (returned in registers): whether it read a real, the real and its
// kind word, and the flags it set.
struct SiteRead {
  double value;
  uint32_t kind;
  bool ok;
  bool any;
  bool list;
};
[[gnu::noinline]] SiteRead ReadSiteApart(const StepContext& c, VMVarSite& site) {
  SiteRead answer{0.0, VALUE_REAL, false, false, false};
  StepReads reads;
  answer.ok = ReadSite(c, site, &answer.value, &reads, nullptr, &answer.kind);
  answer.any = reads.any;
  answer.list = reads.list;
  return answer;
}

// ReadSite for the sites of call and return steps, which most often read an argument: an argument
// site read through self or no selector is tried first. Only such a site holds self's mark
// (VMArgumentIds::keys), so the mark alone tells it; any other site goes through ReadSite (with
// kApart, out of line: for the step loop's call and return steps, whose other reads are rare).
template <bool kApart = false>
[[gnu::always_inline]] inline bool ReadSiteArgumentFirst(const StepContext& c, VMVarSite& site, double* out,
                                                         StepReads* reads, uint32_t* kindWord = nullptr) {
  if (site.epoch == c.argumentGeneration[0]) [[likely]] {
    reads->any = true;
    const ScriptValue& slot = *site.argument;
    if (slot.Kind() != VALUE_REAL) return false;
    *out = slot.real;
    if (kindWord != nullptr) *kindWord = slot.kind;
    return true;
  }
  if constexpr (kApart) {
    const SiteRead read = ReadSiteApart(c, site);
    reads->any |= read.any;
    reads->list |= read.list;
    if (!read.ok) return false;
    *out = read.value;
    if (kindWord != nullptr) *kindWord = read.kind;
    return true;
  } else {
    return ReadSite(c, site, out, reads, nullptr, kindWord);
  }
}

// A call or return step's one read, argument-first as ReadSiteArgumentFirst<true> makes it, for a
// step that has no guard left after it: the real in *out and its kind word in *kind, and the flags
// the read clears cleared; false, nothing changed, where the read fails. A self argument's read,
// the usual one, clears its one flag without testing a flag it noted.
[[gnu::always_inline]] inline bool ReadStepSite(const StepContext& c, VMVarSite& site, double* out, uint32_t* kind) {
  if (site.epoch == c.argumentGeneration[0]) [[likely]] {
    const ScriptValue& slot = *site.argument;
    if (slot.Kind() != VALUE_REAL) return false;
    *out = slot.real;
    *kind = slot.kind;
    Variable_SetInstanceMissing(false);
    return true;
  }
  const SiteRead read = ReadSiteApart(c, site);
  if (!read.ok) return false;
  if (read.any) Variable_SetInstanceMissing(false);
  if (read.list) Variable_ClearArrayIndexError();
  *out = read.value;
  *kind = read.kind;
  return true;
}

// The step's registers: the items its nodes leave, raw ints in `i`, doubles and reals in `d`.
struct Registers {
  double d[kVMStepMaxNodes];
  int32_t i[kVMStepMaxNodes];
};

// An operator node on its two items.
inline bool Operate(const VMNode& n, int32_t li, double ld, int32_t ri, double rd, int32_t* oi, double* od) {
  return VMArithBy(n.op, n.leftInt, n.rightInt, li, ld, ri, rd, oi, od);
}

constexpr int kStepOpCountForMicro = 6;

// An element at a non-negative index of the array a variable's node holds, read as a real (an
// array nobody owns becomes the variable's, as the list's read makes it); false when the read
// would not give a real that way (an index out of range, not a real). ReadElementAt takes the
// element the index found (null for none).
[[gnu::always_inline]] inline bool ReadElementAt(VariableNode* node, const ScriptValue* element, double* out,
                                                 StepReads* reads) {
  if (element == nullptr || element->Kind() != VALUE_REAL) return false;
  VMClaimForRead(&node->value);
  reads->any = true;
  reads->list = true;
  *out = element->real;
  return true;
}
[[gnu::always_inline]] inline bool ReadElementOf(VariableNode* node, int32_t index, double* out, StepReads* reads) {
  return ReadElementAt(node, VMElementAt(node->value.arr, index), out, reads);
}
// The node of the variable a site names when it holds an array; null otherwise.
[[gnu::always_inline]] inline VariableNode* ArrayNode(const StepContext& c, VMVarSite& site) {
  if (site.builtin) return nullptr;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY || node->value.arr == nullptr) return nullptr;
  return node;
}
// An element of an array a site's variable holds, read as a real (an array nobody owns becomes
// the variable's, as the list's read makes it); false when the read would not give a real that
// way (no such variable, no array, an index out of range), which the general read deals with.
[[gnu::always_inline]] inline bool ReadElement(const StepContext& c, VMVarSite& site, int32_t index, double* out,
                                               StepReads* reads) {
  if (index < 0) return false;
  VariableNode* node = ArrayNode(c, site);
  return node != nullptr && ReadElementOf(node, index, out, reads);
}

// The node of user variable `id` of the instance an id from the stack names, as the general
// read and store find it (an instance not destroyed); null for a selector that names no instance
// by its id, or an instance without the variable.
[[gnu::always_inline]] inline VariableNode* FieldNode(int32_t selector, int32_t id) {
  if (selector < kSelectFirstInstanceId) return nullptr;
  const CInstance* instance = Instance_FindNotDestroyed(selector);
  if (instance == nullptr || instance->i_variables == nullptr) return nullptr;
  return instance->i_variables->Lookup(id);
}

// FieldNode for the register form (ChainStep), with the instance an id names kept
// (g_VM.keptInstance) from one look-up to the next: steps reading and writing variables of one
// instance (`p.a += p.b; p = p.next`) look its id up once, without a call.
// On a miss the id map itself is asked: Instance_Find's own last answer names the same instance
// as the kept one would, so it would miss too.
// The id map is asked straight (its place never changes), so that the look-up makes no call.
InstanceIdMap& g_stepIdMap = Instance_IdMap();
[[gnu::always_inline]] inline CInstance* KeepInstanceInline(int32_t selector) {
  CInstance* found = g_stepIdMap.Find(selector);
  g_VM.keptInstance = {selector, Hash_LastVersion(), found};
  return found;
}
[[gnu::noinline]] CInstance* KeepInstance(int32_t selector) { return KeepInstanceInline(selector); }
[[gnu::always_inline]] inline VariableNode* KeptFieldNode(int32_t selector, int32_t id) {
  if (selector < kSelectFirstInstanceId) return nullptr;
  const VMKeptInstance& kept = g_VM.keptInstance;
  const CInstance* instance = selector == kept.id && kept.version == Hash_LastVersion() ? kept.instance
                                                                                         : KeepInstance(selector);
  if (instance == nullptr || instance->i_marked != 0 || instance->i_variables == nullptr) return nullptr;
  return instance->i_variables->Lookup(id);
}

// A field node's read: the real the variable holds; false for anything else (a variable not
// set, a text, no such instance), which the general read deals with.
[[gnu::always_inline]] inline bool ReadField(int32_t selector, int32_t id, double* out, StepReads* reads) {
  const VariableNode* node = FieldNode(selector, id);
  if (node == nullptr || node->value.Kind() != VALUE_REAL) return false;
  reads->any = true;
  reads->list = true;
  *out = node->value.real;
  return true;
}

// A text comparison node: the text the site's variable holds compared with the constant text,
// where both are held (the words' pushes would copy them); false for a variable holding anything
// else or not set, or a built-in's, which the words deal with.
[[gnu::noinline]] bool CompareSiteText(const StepContext& c, VMVarSite& site, const VMNode& n,
                                                   int32_t* truth, StepReads* reads) {
  if (site.builtin) return false;
  const VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_STRING) return false;
  const char* text = nullptr;
  if (!StringTable_Get(n.i, &text)) return false;
  reads->any = true;
  reads->list = true;
  *truth = VMCompareTexts(n.op, node->value.str, text) ? 1 : 0;
  return true;
}

// The nodes' cases in the step evaluator (VMNode::micro): the leaves, then per operator in the
// order add, sub, mul, div, rem, mod four cases by the operands' types (left int: +2, right
// int: +1).
constexpr uint8_t kMicroInt = 0, kMicroDouble = 1, kMicroVar = 2, kMicroOps = 3;
constexpr uint8_t kMicroConv = kMicroOps + kStepOpCountForMicro * 4, kMicroElement = kMicroConv + 1;
constexpr uint8_t kMicroIndex = kMicroElement + 1;
// The nodes leaving truth values: a comparison, and, or, xor, not, a real or a raw int as a truth
// value.
constexpr uint8_t kMicroCompare = kMicroIndex + 1, kMicroAnd = kMicroCompare + 1, kMicroOr = kMicroAnd + 1;
constexpr uint8_t kMicroXor = kMicroOr + 1, kMicroNot = kMicroXor + 1, kMicroTruthReal = kMicroNot + 1;
constexpr uint8_t kMicroTruthInt = kMicroTruthReal + 1, kMicroNeg = kMicroTruthInt + 1;
constexpr uint8_t kMicroField = kMicroNeg + 1;
constexpr uint8_t kMicroIndex1 = kMicroField + 1;
constexpr uint8_t kMicroTextCompare = kMicroIndex1 + 1;
// mod of a real by the positive integer constant just below it (the constant in VMNode::i, its
// reciprocal in VMNode::magic).
constexpr uint8_t kMicroModConst = kMicroTextCompare + 1;
// A constant text (STEP_NODE_TEXT): only a built-in call step's items read with texts run it.
constexpr uint8_t kMicroText = kMicroModConst + 1;

// An operator node on the items at depth `left` and `left` + 1, leaving its item at `left`.
template <uint8_t kOp, bool kLeftInt, bool kRightInt>
[[gnu::always_inline]] inline bool Micro(Registers* r, int left) {
  int32_t li = 0, ri = 0;
  double ld = 0.0, rd = 0.0;
  if constexpr (kLeftInt) li = r->i[left]; else ld = r->d[left];
  if constexpr (kRightInt) ri = r->i[left + 1]; else rd = r->d[left + 1];
  return VMArith<kOp, kLeftInt, kRightInt>(li, ld, ri, rd, &r->i[left], &r->d[left]);
}

// An operator node on its two items, chosen by its micro (an operator's, not kMicroModConst) and
// run inline: as Operate runs it. With kCalls false (OperateNoCall) only the operators that run with
// no call (add, sub, mul, div, rem): false for any other, as for a division by zero.
template <bool kCalls = true>
[[gnu::always_inline]] inline bool OperateInline(const VMNode& n, int32_t li, double ld, int32_t ri, double rd,
                                                 int32_t* oi, double* od) {
  switch (n.micro) {
#define OPERATE_CASE(index, op)                                                             \
  case kMicroOps + (index) * 4 + 0:                                                         \
    return (kCalls || op != OP_MOD) && VMArith<op, false, false>(li, ld, ri, rd, oi, od);   \
  case kMicroOps + (index) * 4 + 1:                                                         \
    return (kCalls || op != OP_MOD) && VMArith<op, false, true>(li, ld, ri, rd, oi, od);    \
  case kMicroOps + (index) * 4 + 2:                                                         \
    return (kCalls || op != OP_MOD) && VMArith<op, true, false>(li, ld, ri, rd, oi, od);    \
  case kMicroOps + (index) * 4 + 3:                                                         \
    return (kCalls || op != OP_MOD) && VMArith<op, true, true>(li, ld, ri, rd, oi, od);
    OPERATE_CASE(0, OP_ADD)
    OPERATE_CASE(1, OP_SUB)
    OPERATE_CASE(2, OP_MUL)
    OPERATE_CASE(3, OP_DIV)
    OPERATE_CASE(4, OP_REM)
    OPERATE_CASE(5, OP_MOD)
#undef OPERATE_CASE
    default:
      if constexpr (kCalls) return Operate(n, li, ld, ri, rd, oi, od);
      return false;
  }
}

// A leaf node's item; with kArgumentsFirst its variable is read as ReadSiteArgumentFirst reads it.
template <bool kArgumentsFirst = false, bool kPlaced = false>
[[gnu::always_inline]] inline bool Leaf(const StepContext& c, VMStep& step, const VMNode& n, int32_t* i, double* d,
                                        StepReads* reads) {
  switch (n.kind) {
    case STEP_NODE_INT: *i = n.i; return true;
    case STEP_NODE_DOUBLE: *d = n.d; return true;
    default:
      if constexpr (kArgumentsFirst)
        return ReadSiteArgumentFirst(c, step.sites[n.site], d, reads);
      else
        return ReadSite<kPlaced>(c, step.sites[n.site], d, reads);
  }
}

// A one-index node's index, int(v + d); false where v is no real. Kept out of the evaluator,
// which the call and return steps take in.
[[gnu::noinline]] bool ReadIndex1(const StepContext& c, VMStep& step, const VMNode& n, int32_t* index,
                                  StepReads* reads) {
  double v = 0.0;
  if (!ReadSite(c, step.sites[n.site], &v, reads)) return false;
  *index = num::TruncInt32(v + n.d);
  return true;
}

// x mod the positive integer constant of a kMicroModConst node. Kept out of the evaluator, which
// the built-in call steps take in.
[[gnu::noinline]] double ModConstantNode(double x, const VMNode& n) {
  return VMModByConstant(x, static_cast<uint32_t>(n.i), n.magic, n.i);
}

// Whether the five nodes from `n` on are an item `(u op v) op2 w` of three leaves: u, v, op, w,
// op2 (op2 on op's item and w), each leaf as `isLeaf` takes it, each operator one of the six with
// its operands' kinds those of the items below it (an int constant is a raw int item, a variable
// or an operator's real result is not), op2 leaving a real (a mod by a positive integer constant
// on op's real, or an operator not on two raw ints).
template <typename IsLeaf>
[[gnu::cold]] bool IsPairItem(const VMNode* n, IsLeaf isLeaf) {
  auto isOp = [](const VMNode& k) {
    return k.kind == STEP_NODE_OP && k.micro >= kMicroOps && k.micro < kMicroOps + kStepOpCountForMicro * 4;
  };
  if (!isLeaf(n[0]) || !isLeaf(n[1]) || !isOp(n[2]) || !isLeaf(n[3])) return false;
  if (n[2].leftInt != (n[0].kind == STEP_NODE_INT) || n[2].rightInt != (n[1].kind == STEP_NODE_INT)) return false;
  const bool firstWhole = n[2].leftInt && n[2].rightInt;  // op leaves a raw int
  if (n[4].micro == kMicroModConst) return n[3].kind != STEP_NODE_VAR && !firstWhole;
  return isOp(n[4]) && n[4].leftInt == firstWhole && n[4].rightInt == (n[3].kind == STEP_NODE_INT) &&
         !(n[4].leftInt && n[4].rightInt);
}

// An item `(u op v) op2 w` (IsPairItem, its five nodes from `n` on) read and computed as its nodes
// compute it, without the evaluator's loop: false where it has no fast answer (a variable not
// holding a real, a division by zero). kPlaced: its variables read as Leaf's kPlaced reads them.
template <bool kPlaced = false>
[[gnu::always_inline]] inline bool PairItem(const StepContext& c, VMStep& step, const VMNode* n, double* out,
                                            StepReads* reads) {
  int32_t ui = 0, vi = 0, wi = 0, xi = 0, unused = 0;
  double ud = 0.0, vd = 0.0, wd = 0.0, xd = 0.0;
  if (!Leaf<false, kPlaced>(c, step, n[0], &ui, &ud, reads) || !Leaf<false, kPlaced>(c, step, n[1], &vi, &vd, reads) ||
      !OperateInline(n[2], ui, ud, vi, vd, &xi, &xd) || !Leaf<false, kPlaced>(c, step, n[3], &wi, &wd, reads)) {
    return false;
  }
  if (n[4].micro == kMicroModConst) {
    *out = ModConstantNode(xd, n[4]);
    return true;
  }
  return OperateInline(n[4], xi, xd, wi, wd, &unused, out);
}

// A built-in call step's variable node k, read at `depth`, that is itself the step's item there
// (a whole variable pushed as an argument or under the arguments) and holds a text in its list:
// the text noted in texts[depth] for the call to lend or copy, real 0 in its register. False for
// any other node or value.
[[gnu::noinline]] bool NoteTextItem(const StepContext& c, VMStep& step, int k, int depth, Registers* r,
                                    StepReads* reads, const VariableNode** texts) {
  if (depth >= step.nativeItems || step.argNodes[depth] != k) return false;
  VariableNode* node = nullptr;
  double unused = 0.0;
  if (ReadSite(c, step.sites[step.nodes[k].site], &unused, reads, &node)) return false;
  if (node == nullptr || node->value.Kind() != VALUE_STRING) return false;
  texts[depth] = node;
  r->d[depth] = 0.0;
  return true;
}

// A built-in call step's constant text node k (STEP_NODE_TEXT), at `depth`, that is its item there:
// the string table's text held in the next of `held` (one a text; `used` counts them) and noted
// in texts[depth] for the call to lend or copy, real 0 in its register. False for an index the
// table does not hold or an entry without a text (the words deal with those).
[[gnu::noinline]] bool NoteTextConstant(VMStep& step, int k, int depth, Registers* r, const VariableNode** texts,
                                        VariableNode* held, int* used) {
  if (depth >= step.nativeItems || step.argNodes[depth] != k || *used >= kVMStepMaxTexts) return false;
  const char* text = nullptr;
  if (!StringTable_Get(step.nodes[k].i, &text) || text == nullptr) return false;
  VariableNode& node = held[(*used)++];
  node.value.str = const_cast<char*>(text);
  node.value.flags = 0;
  node.value.kind = VALUE_STRING;
  texts[depth] = &node;
  r->d[depth] = 0.0;
  return true;
}

// Runs the first `count` of the step's nodes as the instructions would compute them, leaving
// their items in the registers; false (nothing changed but the sites' caches) when a read or an
// operator has no fast answer. With kTexts (a built-in call step's nodes), a whole variable that
// is an item of its own and holds a text is noted in `texts` (NoteTextItem) rather than failing,
// and so is a constant text that is an item of its own (NoteTextConstant, held in `held`). With
// kKinds, every node notes in kinds[depth] the kind word of the item it leaves: a whole
// variable's as its push would copy it, any other's VALUE_REAL (a stack node's too: the caller
// takes that one from the stack), so that each item finds its own there when the nodes are done.
// With kArgumentsFirst (the nodes of steps that run right after a call, when the sites' stamps
// are stale), a whole variable is read as ReadSiteArgumentFirst reads it.
template <bool kTexts = false, bool kKinds = false, bool kArgumentsFirst = false>
[[gnu::always_inline]] inline bool EvaluateFirstNodes(const StepContext& c, VMStep& step, Registers* r,
                                                      StepReads* reads, int count,
                                                      const VariableNode** texts = nullptr,
                                                      VariableNode* held = nullptr, uint32_t* kinds = nullptr) {
  int depth = 0;
  [[maybe_unused]] int used = 0;
  for (int k = 0; k < count; ++k) {
    const VMNode& n = step.nodes[k];
    switch (n.micro) {
      case kMicroInt: r->i[depth++] = n.i; break;
      case kMicroDouble: r->d[depth++] = n.d; break;
      case kMicroVar:
        if (!(kArgumentsFirst ? ReadSiteArgumentFirst(c, step.sites[n.site], &r->d[depth], reads,
                                                      kKinds ? &kinds[depth] : nullptr)
                              : ReadSite(c, step.sites[n.site], &r->d[depth], reads, nullptr,
                                         kKinds ? &kinds[depth] : nullptr))) {
          if constexpr (!kTexts)
            return false;
          else if (!NoteTextItem(c, step, k, depth, r, reads, texts))
            return false;
        }
        ++depth;
        continue;  // its kind word noted (kKinds)
#define MICRO_OP(index, op)                                                            \
  case kMicroOps + (index) * 4 + 0: {                                                  \
    if (!Micro<op, false, false>(r, --depth - 1)) return false;                        \
    break;                                                                             \
  }                                                                                    \
  case kMicroOps + (index) * 4 + 1: {                                                  \
    if (!Micro<op, false, true>(r, --depth - 1)) return false;                         \
    break;                                                                             \
  }                                                                                    \
  case kMicroOps + (index) * 4 + 2: {                                                  \
    if (!Micro<op, true, false>(r, --depth - 1)) return false;                         \
    break;                                                                             \
  }                                                                                    \
  case kMicroOps + (index) * 4 + 3: {                                                  \
    if (!Micro<op, true, true>(r, --depth - 1)) return false;                          \
    break;                                                                             \
  }
      MICRO_OP(0, OP_ADD)
      MICRO_OP(1, OP_SUB)
      MICRO_OP(2, OP_MUL)
      MICRO_OP(3, OP_DIV)
      MICRO_OP(4, OP_REM)
      MICRO_OP(5, OP_MOD)
#undef MICRO_OP
      case kMicroConv: r->i[depth - 1] = num::TruncInt32(r->d[depth - 1]); break;
      case kMicroIndex: {
        // int(v + d) * stride + int(w + d2), wrapping as mul.i.i and add.i.i do.
        double v = 0.0, w = 0.0;
        if (!ReadSite(c, step.sites[n.site], &v, reads) || !ReadSite(c, step.sites[n.site2], &w, reads)) return false;
        r->i[depth++] = num::WrapAdd32(num::WrapMul32(num::TruncInt32(v + n.d), n.i), num::TruncInt32(w + n.d2));
        break;
      }
      case kMicroIndex1:
        if (!ReadIndex1(c, step, n, &r->i[depth], reads)) return false;
        ++depth;
        break;
      case kMicroModConst:
        --depth;
        r->d[depth - 1] = ModConstantNode(r->d[depth - 1], n);
        break;
      case kMicroText:
        if constexpr (!kTexts)
          return false;
        else if (!NoteTextConstant(step, k, depth, r, texts, held, &used))
          return false;
        ++depth;
        break;
      case kMicroCompare: {
        // As the general comparison decides on two numbers or two truth values.
        --depth;
        const double g = VMNumberDifference(n.leftInt, n.rightInt, r->i[depth - 1], r->d[depth - 1], r->i[depth],
                                            r->d[depth]);
        r->i[depth - 1] = VMCompareDifference(n.op, g, g_variable.MathEpsilon) ? 1 : 0;
        break;
      }
      case kMicroAnd: --depth; r->i[depth - 1] = VMTruthLogic(OP_AND, r->i[depth - 1], r->i[depth]); break;
      case kMicroOr: --depth; r->i[depth - 1] = VMTruthLogic(OP_OR, r->i[depth - 1], r->i[depth]); break;
      case kMicroXor: --depth; r->i[depth - 1] = VMTruthLogic(OP_XOR, r->i[depth - 1], r->i[depth]); break;
      case kMicroNot: r->i[depth - 1] = r->i[depth - 1] == 0 ? 1 : 0; break;
      case kMicroTruthReal: r->i[depth - 1] = VMRealTruth(r->d[depth - 1]); break;
      case kMicroTruthInt: r->i[depth - 1] = r->i[depth - 1] > 0 ? 1 : 0; break;
      case kMicroNeg: r->d[depth - 1] = -r->d[depth - 1]; break;
      case kMicroField:
        // The instance id is on top; the variable's real takes its place.
        if (!ReadField(r->i[depth - 1], n.i, &r->d[depth - 1], reads)) return false;
        break;
      case kMicroTextCompare:
        if (!CompareSiteText(c, step.sites[n.site], n, &r->i[depth], reads)) return false;
        ++depth;
        break;
      case kMicroElement:
        // The index is on top, the selector (resolved in the site) under it.
        depth -= 2;
        if (!ReadElement(c, step.sites[n.site], r->i[depth + 1], &r->d[depth], reads)) return false;
        ++depth;
        break;
      default: return false;
    }
    // Any node but a whole variable leaves an item that is no variable's copy: a real's kind word.
    if constexpr (kKinds) kinds[depth - 1] = VALUE_REAL;
  }
  return true;
}

// Runs the step's nodes as the instructions would compute them, leaving the items in the
// registers; false (nothing changed but the sites' caches) when a read or an operator has no fast
// answer. The common shapes (one or two leaves and at most one operator) keep their items in
// machine registers. With kArgumentsFirst, whole variables are read as ReadSiteArgumentFirst reads them.
template <bool kArgumentsFirst = false>
[[gnu::always_inline]] inline bool EvaluateNodes(const StepContext& c, VMStep& step, Registers* r, StepReads* reads) {
  if (!step.general && step.nodeCount <= 3 && step.nodes[step.nodeCount - 1].kind != STEP_NODE_OP) {
    // Leaves only (a comparison's two, or a stored constant).
    if (!Leaf<kArgumentsFirst>(c, step, step.nodes[0], &r->i[0], &r->d[0], reads)) return false;
    return step.nodeCount < 2 || Leaf<kArgumentsFirst>(c, step, step.nodes[1], &r->i[1], &r->d[1], reads);
  }
  if (!step.general && step.nodeCount == 3) {
    int32_t li = 0, ri = 0;
    double ld = 0.0, rd = 0.0;
    if (!Leaf<kArgumentsFirst>(c, step, step.nodes[0], &li, &ld, reads) ||
        !Leaf<kArgumentsFirst>(c, step, step.nodes[1], &ri, &rd, reads))
      return false;
    return Operate(step.nodes[2], li, ld, ri, rd, &r->i[0], &r->d[0]);
  }
  return EvaluateFirstNodes<false, false, kArgumentsFirst>(c, step, r, reads, step.nodeCount);
}

// ---- Step routines ----
//
// Each runs one step: on success it moves *pc past the step (or to its branch target) and sets
// *last to the step's last instruction; false when a guard failed (nothing changed then).
using StepRoutine = bool (*)(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);

// A call's first store into a local: the running code's locals list taken from the pool, as the
// words' first reference to a local takes it, so that the store is made at once rather than
// failing and running again once the step loop has taken the list. The step loop's machine and
// step context (RunSteps' own, which it reads again after every routine) take it too. Null, with
// nothing taken, where the innermost running context is not the one the steps run over.
[[gnu::noinline]] CVariableList* TakeLocals(const StepContext& c) {
  VMExecContext* context = g_VM.current;
  if (context == nullptr || context->frame != c.m->frame || context->stackBase != c.m->base) return nullptr;
  CVariableList* list = context->locals;
  if (list == nullptr) {
    list = VMAcquirePooledLocals();
    if (list == nullptr) list = VMAcquireLocals();
    context->locals = list;
  }
  const_cast<Machine*>(c.m)->locals = list;
  const_cast<StepContext&>(c).lists[SITE_LOCALS] = list;
  return list;
}

// What the routines below take of a step's reads (StepReads::any): the step loop passes its record,
// the routines that end in a tail call pass the flag itself (Reads = bool), which needs no frame.
[[gnu::always_inline]] inline bool ReadsAny(const StepReads& reads) { return reads.any; }
[[gnu::always_inline]] inline bool ReadsAny(bool any) { return any; }

// The store's site keeps the node it made, for the rest of the run (a local's node goes to every
// site of its variable in the running translation: VMShareNewLocal, inline with kInline).
template <bool kInline>
[[gnu::always_inline]] inline bool KeepNewNode(const StepContext& c, const VMStep& step, VMVarSite& site,
                                               CVariableList* list, VariableNode* node) {
  if (site.listKind == SITE_LOCALS) {
    if constexpr (kInline) return VMShareNewLocalInline(step, site, list, node, c.stamp);
    return VMShareNewLocal(step, site, list, node, c.stamp);
  }
  site.list = list;
  site.epoch = list->m_Epoch;
  site.stamp = c.stamp;
  site.node = node;
  return true;
}

// The pop's store of the step's result into a user variable its list does not hold (CommitStore
// looked the site up and found none): the variable is added holding the real, as the pop adds it
// (VMStoreInList: a new node's value made the real, its spare word as a new node has it). Adding a
// node leaves every other node where it is, so the sites' caches stay good, and the site keeps the
// new node for its later reads in this run. False when the site reaches no list (a missing
// instance, locals not taken yet). CommitNewVariableAny serves any user variable's site;
// CommitNewVariable, the way a call's locals are made, fills and links a node from the free list
// in place for a site of a fixed list, and hands a new local's node on to its variable's other
// sites (VMShareNewLocal); a call's first local and any other case go through
// CommitNewVariableFirst.
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitNewVariableAny(const StepContext& c, VMStep& step, double value,
                                                       Reads reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  CVariableList* list = SiteList(c, site);
  if (list == nullptr) return false;
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  // Adding a node leaves the list's epoch as it is.
  site.list = list;
  site.epoch = list->m_Epoch;
  site.stamp = c.stamp;
  site.node = list->AddAbsentReal(site.id, value);
  return true;
}
// CommitNewVariable where the fast way does not serve: a site of a list that is not fixed at
// translation, a call's first local (the running code's locals list taken here), or an empty
// free list. Apart, so that CommitNewVariable saves few registers and calls nothing but
// VMShareNewLocal, as its last act.
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitNewVariableFirst(const StepContext& c, VMStep& step, double value,
                                                         Reads reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (site.listKind > SITE_OTHER) return CommitNewVariableAny<Reads>(c, step, value, reads, pc, last);
  CVariableList* list = c.lists[site.listKind];
  if (list == nullptr) {
    if (site.listKind != SITE_LOCALS) return false;
    list = TakeLocals(c);
    if (list == nullptr) return false;
  }
  VariableNode* node = list->AddAbsentRealFromFree(site.id, value);
  if (node == nullptr) return CommitNewVariableAny<Reads>(c, step, value, reads, pc, last);
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  return KeepNewNode<false>(c, step, site, list, node);
}
// CommitNewVariable's work once its guards have passed: the node linked into `list` (the free list
// holds one), the step's effects, and the node kept by the site (and handed to the variable's
// other sites). kLocal: the caller knows the site to be a local's (SITE_LOCALS), whose node is
// handed on inline; kEmptyList: the caller knows the list to hold no node and the free list one.
template <typename Reads, bool kLocal = false, bool kEmptyList = false>
[[gnu::always_inline]] inline bool AddNewVariable(const StepContext& c, VMStep& step, VMVarSite& site,
                                                  CVariableList* list, double value, Reads reads, int64_t* pc,
                                                  int64_t* last) {
  // Nothing can fail from here on. The step's own effects go first, so that few values stay live
  // across the node's linking and the routine saves no registers.
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = step.next;
  VariableNode* node =
      kEmptyList ? list->AddRealToEmptyList(site.id, value) : list->AddAbsentRealFromFree(site.id, value);
  if constexpr (kLocal) return VMShareNewLocalInline(step, site, list, node, c.stamp);
  return KeepNewNode<std::is_same_v<Reads, bool>>(c, step, site, list, node);
}
// A call's first local, its site a user variable's of the running code's locals, which are not
// taken yet: the list taken from the pool where TakeLocals takes it (its usual case, which calls
// nothing), and the store made then as CommitNewVariable makes it; any other case through
// CommitNewVariableFirst.
[[gnu::always_inline]] inline bool AddFirstLocal(const StepContext& c, VMStep& step, double value, bool readsAny,
                                                 int64_t* pc, int64_t* last) {
  VMExecContext* context = g_VM.current;
  if (g_variable.freeNodes != nullptr && context != nullptr && context->frame == c.m->frame &&
      context->stackBase == c.m->base && context->locals == nullptr) [[likely]] {
    CVariableList* list = VMAcquirePooledLocals();
    if (list != nullptr) [[likely]] {
      context->locals = list;
      const_cast<Machine*>(c.m)->locals = list;
      const_cast<StepContext&>(c).lists[SITE_LOCALS] = list;
      // (The pool gives a list only when it is empty, and the free list was not.)
      return AddNewVariable<bool, true, true>(c, step, step.sites[step.storeSite], list, value, readsAny, pc, last);
    }
  }
  return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
}
// AddFirstLocal for a routine that ends in a tail call, where the store's site is a user
// variable's (the site of a list not fixed at translation, and a list already taken, through
// CommitNewVariableFirst).
[[gnu::noinline]] bool CommitFirstLocal(const StepContext& c, VMStep& step, double value, bool readsAny, int64_t* pc,
                                        int64_t* last) {
  if (step.sites[step.storeSite].listKind == SITE_LOCALS && c.lists[SITE_LOCALS] == nullptr) [[likely]]
    return AddFirstLocal(c, step, value, readsAny, pc, last);
  return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
}
// AddFirstLocal for a site known to be a user variable's of the running code's locals, which are
// not taken yet.
[[gnu::noinline]] bool CommitFirstOwnLocal(const StepContext& c, VMStep& step, double value, bool readsAny,
                                           int64_t* pc, int64_t* last) {
  return AddFirstLocal(c, step, value, readsAny, pc, last);
}
template <typename Reads>
[[gnu::noinline]] bool CommitNewVariable(const StepContext& c, VMStep& step, double value, Reads reads,
                                         int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  // A user variable's site of a list fixed at translation reaches c.lists[listKind] (SiteList).
  CVariableList* list = site.listKind <= SITE_OTHER ? c.lists[site.listKind] : nullptr;
  if (list == nullptr || g_variable.freeNodes == nullptr) [[unlikely]] {
    if constexpr (std::is_same_v<Reads, bool>) return CommitFirstLocal(c, step, value, reads, pc, last);
    return CommitNewVariableFirst<Reads>(c, step, value, reads, pc, last);
  }
  return AddNewVariable(c, step, site, list, value, reads, pc, last);
}

// The pop's store of the step's result into a built-in variable of self or other: its setter the
// step's last act. False when the site names none.
template <typename Reads>
[[gnu::noinline]] bool CommitBuiltinSetter(const StepContext& c, VMStep& step, double value, Reads reads,
                                           int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (SiteList(c, site) != nullptr) return false;
  if (!StoreBuiltinSite(c, site, value)) return false;
  if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The pop's store of the step's result where its list holds no node for the site: a user variable
// added (CommitNewVariable), a built-in variable kept in a float field with a real setter
// (SITE_FIELD), or another built-in variable of self or other (CommitBuiltinSetter). False when
// the site names none. The step loop passes its record of the reads; the routines that end in
// it, as a tail call, pass StepReads::any itself, which leaves them without a frame for it (and a
// new local's node is handed to its sites inline then).
template <typename Reads>
[[gnu::noinline, gnu::cold]] bool CommitAbsentStore(const StepContext& c, VMStep& step, double value, Reads reads,
                                                    int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.storeSite];
  if (!site.builtin) return CommitNewVariable<Reads>(c, step, value, reads, pc, last);
  if (site.listKind == SITE_FIELD) {
    // The setter's work on the real, as the general store's setter does it once it has read the
    // value (it cannot refuse a real). It touches the instance only, so the step's own effects
    // go first and nothing is kept across the call.
    CInstance* instance = c.instances[site.argumentOfOther];
    const BuiltinVariableRealSetter store = g_variable.builtins[site.id].realSetter;
    if (instance != nullptr && store != nullptr) [[likely]] {
      Variable_ClearArrayIndexError();
      if (ReadsAny(reads)) Variable_SetInstanceMissing(false);
      *last = step.lastPc;
      *pc = step.next;
      store(instance, value);
      return true;
    }
  }
  return CommitBuiltinSetter<Reads>(c, step, value, reads, pc, last);
}

// The pop's store of the step's result into `node`, the stored variable's (a real over a value that
// owns nothing; the spare word stays); null where the list holds no node for it.
[[gnu::always_inline]] inline bool CommitStoreInto(const StepContext& c, VMStep& step, VariableNode* node, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (node == nullptr) [[unlikely]]
    return CommitAbsentStore<const StepReads&>(c, step, value, reads, pc, last);
  if (!VMOwnsNothing(node->value)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// CommitStoreInto for a node known to be there, with the flag of StepReads::any.
[[gnu::always_inline]] inline bool CommitStoreFound(const VMStep& step, VariableNode* node, double value,
                                                    bool readsAny, int64_t* pc, int64_t* last) {
  if (!VMOwnsNothing(node->value)) return false;
  if (readsAny) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

// The pop's store of the step's result, its variable's node found through the site.
template <bool kPlaced = false>
[[gnu::always_inline]] inline bool CommitStore(const StepContext& c, VMStep& step, double value, const StepReads& reads,
                                               int64_t* pc, int64_t* last) {
  return CommitStoreInto(c, step, ListNode<kPlaced>(c, step.sites[step.storeSite]), value, reads, pc, last);
}

// CommitAbsentStore as a tail call's last act, a user variable's straight to CommitNewVariable.
[[gnu::always_inline]] inline bool CommitAbsentTail(const StepContext& c, VMStep& step, double value, bool readsAny,
                                                    int64_t* pc, int64_t* last) {
  if (!step.sites[step.storeSite].builtin) return CommitNewVariable<bool>(c, step, value, readsAny, pc, last);
  return CommitAbsentStore<bool>(c, step, value, readsAny, pc, last);
}

// CommitStoreLooking for a site of a list that may hold its variable: as CommitStoreTail stores it.
[[gnu::noinline]] bool CommitStoreLookingUp(const StepContext& c, VMStep& step, double value, bool readsAny,
                                            int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  VariableNode* node = ListNode(c, site);
  if (node == nullptr) [[unlikely]]
    return CommitAbsentTail(c, step, value, readsAny, pc, last);
  return CommitStoreFound(step, node, value, readsAny, pc, last);
}

// A user variable's site of the running code's locals (SITE_LOCALS, not a built-in's id): the two
// bytes read as one.
[[gnu::always_inline]] inline bool IsUserLocalSite(const VMVarSite& site) {
  static_assert(offsetof(VMVarSite, builtin) == offsetof(VMVarSite, listKind) + 1 && SITE_LOCALS == 0 &&
                sizeof(site.listKind) == 1 && sizeof(site.builtin) == 1);
  uint16_t both;
  std::memcpy(&both, reinterpret_cast<const unsigned char*>(&site) + offsetof(VMVarSite, listKind), sizeof both);
  return both == 0;
}

// The store of CommitStoreMarked where the stored site lacks this run's mark. A user variable of
// the running code's locals the list lacks is made at once, in the routine that looked it up:
// linked into its bucket, which it finds empty (a bucket holding nodes goes on in
// CommitStoreLookingUp), or through CommitFirstOwnLocal where the locals are not taken yet. Any
// other site as CommitStore looks it up. It needs no frame, so the routines that end in it keep
// none.
[[gnu::always_inline]] inline bool CommitStoreLooking(const StepContext& c, VMStep& step, double value,
                                                            bool readsAny, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (IsUserLocalSite(site)) [[likely]] {
    CVariableList* list = c.lists[SITE_LOCALS];
    if (list == nullptr) return CommitFirstOwnLocal(c, step, value, readsAny, pc, last);
    VariableNode*& head = list->m_Buckets[static_cast<uint32_t>(site.id) & (CVariableList::kBucketCount - 1)];
    if (head != nullptr) return CommitStoreLookingUp(c, step, value, readsAny, pc, last);
    VariableNode* node = g_variable.freeNodes;
    if (node == nullptr) [[unlikely]]
      return CommitNewVariableFirst<bool>(c, step, value, readsAny, pc, last);
    // Nothing can fail from here on. The step's own effects go first, so that few values stay
    // live across the node's linking.
    if (readsAny) Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    *last = step.lastPc;
    *pc = step.next;
    list->AddRealToEmptyBucket(node, head, site.id, value);
    return VMShareNewLocalInline(step, site, list, node, c.stamp);
  }
  return CommitStoreLookingUp(c, step, value, readsAny, pc, last);
}

// CommitStore as a routine's last act: a variable the list lacks goes on in a tail call, which
// needs no frame for the reads (a new local's node is handed to its sites inline then).
[[gnu::always_inline]] inline bool CommitStoreTail(const StepContext& c, VMStep& step, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  VariableNode* node = ListNode(c, step.sites[step.storeSite]);
  if (node == nullptr) [[unlikely]]
    return CommitAbsentTail(c, step, value, reads.any, pc, last);
  return CommitStoreInto(c, step, node, value, reads, pc, last);
}

// CommitStoreTail for the stores that most often make a call's locals (a whole variable's or an
// element's value): a site without this run's mark goes on in CommitStoreLooking, inline.
[[gnu::always_inline]] inline bool CommitStoreMarked(const StepContext& c, VMStep& step, double value,
                                                     const StepReads& reads, int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[step.storeSite];
  if (site.stamp != c.stamp) [[unlikely]]
    return CommitStoreLooking(c, step, value, reads.any, pc, last);
  return CommitStoreFound(step, site.node, value, reads.any, pc, last);  // never null on a stamped site
}

// CommitStore for the register form (ChainStep). Where the stored variable's site lacks the run's
// mark but the first node read that variable in this run (a with pass's body, which each
// instance's run marks afresh), the store takes the node the read found (the same variable, so
// the same list and node) rather than looking the variable up again.
[[gnu::always_inline]] inline bool CommitChainStore(const StepContext& c, VMStep& step, double value,
                                                    const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  VariableNode* node;
  if (site.stamp == c.stamp) [[likely]] {
    node = site.node;  // never null on a stamped site
  } else if (step.storeIsFirstRead && step.sites[0].stamp == c.stamp) {
    node = step.sites[0].node;
  } else {
    node = ListNode(c, site);
  }
  return CommitStoreInto(c, step, node, value, reads, pc, last);
}

// The pop's store of the step's result into an element that exists, or is the next of its row
// with room for it, of an array the variable holds and owns, and that holds nothing it owns (as
// VMStoreInList stores it in place); false otherwise (the store's own routine then claims, grows or
// converts the array, or reports the index). CommitElementAt stores into the element found (null
// for none).
[[gnu::always_inline]] inline bool CommitElementAt(VMStep& step, ScriptValue* element, double value,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (element == nullptr || !VMOwnsNothing(*element)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(element, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}
[[gnu::always_inline]] inline bool CommitElement(const StepContext& c, VMStep& step, double value, int32_t index,
                                                 const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (index < 0 || site.builtin) return false;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY) return false;
  // A row grown here by one element holds real 0, which the store below may overwrite.
  return CommitElementAt(step, VMOwnElement(&node->value, index), value, reads, pc, last);
}
// CommitCell takes the element's row and column (both 0 or more, the column below
// kArrayRowStride) in place of its index.
[[gnu::always_inline]] inline bool CommitCell(const StepContext& c, VMStep& step, double value, int32_t row,
                                              int32_t column, const StepReads& reads, int64_t* pc, int64_t* last) {
  VMVarSite& site = step.sites[step.storeSite];
  if (site.builtin) return false;
  VariableNode* node = ListNode(c, site);
  if (node == nullptr || node->value.Kind() != VALUE_ARRAY) return false;
  return CommitElementAt(step, VMOwnElementAtCell(&node->value, row, column), value, reads, pc, last);
}

// The pop's store of the step's result into a user variable of the instance an id from the
// stack names, over a value that owns nothing; false otherwise (no such instance or variable, a
// text or an array held), which the general store deals with.
[[gnu::always_inline]] inline bool CommitFieldNode(VMStep& step, double value, VariableNode* node,
                                                   const StepReads& reads, int64_t* pc, int64_t* last) {
  if (node == nullptr || !VMOwnsNothing(node->value)) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(&node->value, value);
  *last = step.lastPc;
  *pc = step.next;
  return true;
}
[[gnu::always_inline]] inline bool CommitField(VMStep& step, double value, int32_t selector, const StepReads& reads,
                                               int64_t* pc, int64_t* last) {
  return CommitFieldNode(step, value, FieldNode(selector, step.fieldId), reads, pc, last);
}

// The comparison's branch, counted as the general handlers count it.
[[gnu::always_inline]] inline bool CommitBranch(VMStep& step, bool truth, const StepReads& reads, int64_t* pc,
                                                int64_t* last) {
  if (!CountBranch()) return false;
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  *last = step.lastPc;
  *pc = truth == step.jumpIfTrue ? step.target : step.next;
  return true;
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

// x = a[...], the element a real or a text: the element read as the push reads it (a text
// copied, an array nobody owns made the variable's) and stored as the pop stores it. A text goes
// only over a text the variable holds, so a variable found holding a real in this run of steps
// still holds one (element steps rely on it); a real goes as CommitStore stores it.
// The index form chooses how the index is found: by the evaluator, or (ELEMENT_INDEX_MOD) as
// `int(v mod k)` (IsModIndexElement) or (ELEMENT_INDEX_ONE) as `int(v + d)` of a one-index node
// (IsOneIndexElement), or (ELEMENT_INDEX_PAIR) as `int((u op v) op2 w)` of three leaves
// (IsPairIndexElement), read and computed as the nodes below the element compute it, without the
// evaluator's loop.
enum ElementIndexForm { ELEMENT_INDEX_NODES, ELEMENT_INDEX_MOD, ELEMENT_INDEX_ONE, ELEMENT_INDEX_PAIR };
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

// The end of a lean routine that ran: it goes on into the step now at *pc when the translator
// found it there and the step's first run kept it (VMStep::followNext or followTarget, as `then`),
// running that step's routine as the step loop would run it next, and answers what it answers.
// A step whose guards fail there changes nothing: the step loop hands over at its pc, and notes
// the failure as that step's (NoteMiss).
[[gnu::always_inline]] inline bool GoOn(const StepContext& c, VMStep* then, int64_t* pc, int64_t* last) {
  if (then != nullptr) return reinterpret_cast<StepRoutine>(then->handler)(c, *then, pc, last);
  return true;
}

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

// An element read at a one-index node (the selector's constant, the index node, the element) at
// nodes[k].
bool IsElementAt(const VMNode* n, int k) {
  return n[k].kind == STEP_NODE_INT && n[k + 1].kind == STEP_NODE_INDEX1 && n[k + 2].kind == STEP_NODE_ELEM;
}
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

// a[v + k] = x: the reads and the store StoreAny makes, in the same order, without the
// evaluator's loop. kValue is the value's form: an element (`b[w + j]`, nodes 0-2), a whole
// variable, or a constant.
enum ElementStoreValue { STORE_FROM_ELEMENT, STORE_FROM_VARIABLE, STORE_FROM_CONSTANT };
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
constexpr int kElementRead = STORE_FROM_CONSTANT + 1;
template <int kValue>
struct ElementOneSites {
  static constexpr int kValueIndex = 0;  // (of an element copied)
  static constexpr int kValueArray = 1;  // (of an element copied)
  static constexpr int kValueVariable = 0;
  static constexpr int kIndex = kValue == STORE_FROM_ELEMENT ? 2 : kValue == STORE_FROM_VARIABLE ? 1 : 0;
  static constexpr int kArray = 1;  // (of a read)
  static constexpr int kStored = kValue == kElementRead ? 2 : kIndex + 1;
};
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

bool SameVariable(const VMVarSite& a, const VMVarSite& b);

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
// then). kFixed: the sites lie as ElementOneSites gives them.
template <int kValue, bool kFixed>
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
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  SetReal(element, value);
  *last = step.lastPc;
  *pc = step.next;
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
// out of the array or holds no real. kFixed: the sites lie as ElementOneSites gives them.
template <bool kFixed>
[[gnu::always_inline]] inline bool ReadElementOneReady(const VMStep& step, int64_t* pc, int64_t* last) {
  using Sites = ElementOneSites<kElementRead>;
  const VMNode& index = step.nodes[1];
  const int32_t at = TruncateIndex(ReadyReal(step, ElementSiteNumber<kFixed>(index.site, Sites::kIndex)) + index.d);
  if (at < 0) return false;
  const int array = ElementSiteNumber<kFixed>(step.nodes[step.nodeCount - 1].site, Sites::kArray);
  const ScriptValue* element = VMElementAtQuick(step.sites[array].node->value.arr, at);
  if (element == nullptr || element->Kind() != VALUE_REAL) return false;
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  // x holds a real through the run (MarkElementReadReady), so only the number changes.
  step.sites[ElementSiteNumber<kFixed>(step.storeSite, Sites::kStored)].node->value.real = element->real;
  *last = step.lastPc;
  *pc = step.next;
  return true;
}

template <bool kFixed>
[[gnu::noinline]] bool ReadElementOneChecking(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (MarkAtSecondRun<&MarkElementReadReady<kFixed>>(c, step) && ReadElementOneReady<kFixed>(step, pc, last)) return true;
  return StoreElementLean<ELEMENT_INDEX_ONE>(c, step, pc, last);
}

// x = a[v + k]: the checked form once the sites are checked in the run (then on into the step
// after it, VMStep::followNext), else StoreElementLean. kFixed: the sites lie as ElementOneSites
// gives them.
template <bool kFixed>
bool ReadElementOne(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && ReadElementOneReady<kFixed>(step, pc, last)) [[likely]]
    return GoOn(c, step.followNext, pc, last);
  return ReadElementOneChecking<kFixed>(c, step, pc, last);
}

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

// The nodes of `a[v mod k]` (IsModIndexElement), the element last.
constexpr int kModIndexNodes = 6;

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

// if a[v + k] <comparison> w: the checked form once the sites are checked in the run, else
// BranchElementChecked.
bool BranchElement(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (step.ready == c.ready && BranchElementReady(step, pc, last)) [[likely]] return true;
  return BranchElementChecking(c, step, pc, last);
}

// StoreElementOne's routine for the step's value form and the order of its sites.
template <int kValue>
StepRoutine ElementStoreOneRoutineOf(const VMStep& step) {
  return HasElementOneSites<kValue>(step) ? &StoreElementOne<kValue, true> : &StoreElementOne<kValue, false>;
}
StepRoutine ElementStoreOneRoutine(const VMStep& step) {
  if (step.nodeCount == 5) return ElementStoreOneRoutineOf<STORE_FROM_ELEMENT>(step);
  if (step.nodes[0].kind == STEP_NODE_VAR) return ElementStoreOneRoutineOf<STORE_FROM_VARIABLE>(step);
  return ElementStoreOneRoutineOf<STORE_FROM_CONSTANT>(step);
}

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

// A loop step testing x < constant (kShapeLoopBelow) made as LoopBody makes it, where the
// variable's site holds this run's mark and a real and no branch counted pumps the window's
// messages, calling nothing: true once made; false, nothing changed, for anything else.
[[gnu::always_inline]] inline bool LoopBelowMarked(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  const VMVarSite& site = step.sites[0];
  const uint32_t counter = g_VM.branchCounter;
  // Neither counter + 1 nor counter + 2 is a multiple of the pump's period (a power of two, so that
  // the count's wrap keeps the remainders: counter + 1 is one where counter + 2 leaves 1).
  static_assert((kPumpEveryBranches & (kPumpEveryBranches - 1)) == 0);
  if (site.stamp == c.stamp && site.node->value.Kind() == VALUE_REAL && (counter + 2) % kPumpEveryBranches >= 2)
      [[likely]] {
    ScriptValue& held = site.node->value;
    const double value = step.nodes[2].op == OP_ADD ? held.real + step.nodes[1].d : held.real - step.nodes[1].d;
    g_VM.branchCounter = counter + 2;
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    SetReal(&held, value);
    const bool truth = VMCompareDifference(OP_SLT, value - step.nodes[3].d, g_variable.MathEpsilon);
    *last = step.lastPc;
    *pc = truth == step.jumpIfTrue ? step.target : step.next;
    return true;
  }
  return false;
}

// The routine of a loop step testing x < constant (kShapeLoopBelow): LoopBelowMarked, anything
// else through LoopStep, which decides as before.
bool LoopBelowStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last) {
  if (LoopBelowMarked(c, step, pc, last)) [[likely]]
    return true;
  return LoopStep(c, step, pc, last);
}

// Leaves by kind, known at compile time.
enum LeafMode { LEAF_INT, LEAF_DOUBLE, LEAF_VAR, LEAF_MODES };

template <int kMode, bool kPlaced = false>
[[gnu::always_inline]] inline bool LeafT(const StepContext& c, VMStep& step, const VMNode& n, int32_t* i, double* d,
                                         StepReads* reads) {
  if constexpr (kMode == LEAF_INT) {
    *i = n.i;
    return true;
  } else if constexpr (kMode == LEAF_DOUBLE) {
    *d = n.d;
    return true;
  } else {
    return ReadSite<kPlaced>(c, step.sites[n.site], d, reads);
  }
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

// A step that always leaves its words to the general path.
bool HandOver(const StepContext&, VMStep&, int64_t*, int64_t*) { return false; }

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

// The comparisons in table order.
constexpr uint8_t kStepCompares[] = {OP_SLT, OP_SLE, OP_SEQ, OP_SNE, OP_SGE, OP_SGT};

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
// ---- Steps in register form ----
//
// A step whose operators all compute on doubles runs as its VMStep::chain: one case per operator
// and operand modes, each reading its operands where they are (a variable, a constant, a register
// an earlier operator wrote), so no leaf is copied into a register first. The variables are read
// in another order than the words read them; reads change nothing but the sites' caches, and
// every read happens before anything is stored, so the outcome is the same.

// The chain's cases: per operator in the order add, sub, mul, div, rem, mod, then mod by a
// positive integer constant, then the comparison, nine cases each (left mode * 3 + right mode);
// then the store. Then the leaves read into a register (the result of the operator just before,
// for what follows): an element at an index node (left: the array's site, right: the index
// node), a user variable of the instance a variable names (left: the field node, right: the
// variable's site); and the stores into an element at the last node's index and into a user
// variable of the instance the variable of the last nodes names.
constexpr int kChainModConst = 6, kChainCompare = 7;
constexpr uint8_t kChainStore = (kChainCompare + 1) * CHAIN_MODES * CHAIN_MODES;
constexpr uint8_t kChainElement = kChainStore + 1, kChainField = kChainElement + 1;
constexpr uint8_t kChainStoreElement = kChainField + 1, kChainStoreField = kChainStoreElement + 1;
// An element read at an index node of two indexes at the row stride, with the node's offsets in
// leftConst and rightConst: of the array the read before found, at the variables that read read
// (near: `g[i + 1, j]` after `g[i - 1, j]`), or one that reads both (cell: the first `g[i, j]`).
// Each is followed by the same read joined with the operator add, sub or mul after it, of the
// value before it (left mode, in VMChainOp::magic: a register or a site, or a constant's bits) and
// the element, one case per operator and left mode.
constexpr int kChainNearOps = 3;
constexpr uint8_t kChainElementNear = kChainStoreField + 1, kChainNearOp = kChainElementNear + 1;
constexpr uint8_t kChainElementCell = kChainNearOp + kChainNearOps * CHAIN_MODES, kChainCellOp = kChainElementCell + 1;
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

// Whether two sites name the same variable (so read in one step they give the same value).
bool SameVariable(const VMVarSite& a, const VMVarSite& b) {
  return a.id == b.id && a.selector == b.selector && a.listKind == b.listKind && a.builtin == b.builtin;
}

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

bool ChainFieldStep(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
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

// The end of a return step's register form (BuildChain's `returned`): the result of the last
// operation is the value returned. Past every case ChainStep runs (it never runs a return step's
// form); BuildReturnChain gives it ReturnChainValue's own code.
constexpr uint8_t kChainReturn = kChainCellOp + kChainNearOps * CHAIN_MODES;
// ReturnChainValue's end: past the div cases, as it runs add, sub, mul and div alone.
constexpr uint8_t kReturnChainEnd = 4 * CHAIN_MODES * CHAIN_MODES;

// Builds the step's register form; false when the step has none (an operator on two raw ints, a
// conversion other than an instance id's, an element at an index no index node gives, or a store
// of anything but an operator's result or a leaf read into a register).
// `returned`: the form of a return step (STEP_RETURN) of an operator's result, which ends with
// kChainReturn; only that kind then.
[[gnu::cold]] bool BuildChain(VMStep* step, bool returned = false) {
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

// ---- Conditions in register form ----
//
// A branch on a truth value made only of comparisons of variables and constants, joined by and,
// or, xor and not, runs as its VMStep::chain in truth form: one operation per comparison (its
// operands read where they are) and per logical operator, the truth values kept as bits of one
// register. Every comparison is computed, as the words compute both sides, and every read happens
// before the branch is taken.

// The truth form's operations (VMChainOp::code): a comparison by its operands' modes (variable or
// constant) plus the place of its opcode in kStepCompares (the opcode in dst too), the logical
// operators, and the branch on the last truth value.
// A text variable compared with a text constant (TRUTH_TEXT) is one operation too: the site in
// left, the opcode in dst, the constant's string index in divisor, and its text as looked up last
// in `text`, in the string table's generation `magic`.
enum TruthCode : uint8_t {
  TRUTH_VAR_VAR = 0,
  TRUTH_VAR_CONST = 6,
  TRUTH_CONST_VAR = 12,
  TRUTH_AND = 18,
  TRUTH_OR,
  TRUTH_XOR,
  TRUTH_NOT,
  TRUTH_BRANCH,
  TRUTH_TEXT
};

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

// The string table's generation, as StringTable_Generation answers it, read in place: a text
// comparison checks it at every run, and a call there costs the truth form its registers.
[[gnu::always_inline]] inline uint64_t TextTableGeneration() { return g_code.strings.generation; }

// Whether two texts are equal as VMCompareTexts's OP_SEQ decides it (a null text equal to an
// empty one only).
[[gnu::always_inline]] inline bool TextsEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr || *a == '\0') && (b == nullptr || *b == '\0');
  return *a == *b && std::strcmp(a, b) == 0;
}

// A text comparison as VMCompareTexts decides it, equality first by the first characters.
[[gnu::always_inline]] inline bool TextTruth(uint8_t opcode, const char* a, const char* b) {
  if (opcode == OP_SEQ) return TextsEqual(a, b);
  if (opcode == OP_SNE) return !TextsEqual(a, b);
  return VMCompareTexts(opcode, a, b);
}

// Runs a truth form. TruthSteps<true> is the routine of a step that reads user variables only: it
// reads only sites that hold this run's mark, the common case once the run has passed the step,
// and so keeps nothing across a call and saves no register. At the first other site it hands the
// whole step to TruthSteps<false>, whose reads go every way ReadSite goes; that is safe because
// nothing is written before the branch is taken. A step reading a built-in (an argument, a float
// field), whose site never holds the mark, runs TruthSteps<false> from the start. kTexts: the form
// has text comparisons (a routine of its own, so that the forms on numbers keep their code).
template <bool kMarkedOnly, bool kTexts = false>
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

// `x = (a op b) op c` and `x = c op (a op b)` with a, b and c user variables or constants and
// the operators add, sub, mul and div: the store of a register form of two operations in a lean
// routine. The last chain slot's `left` holds which leaves are constants (kLeanConstA, B, C) and
// whether the first result is the second operation's right operand (kLeanAccRight). Guards as
// the register form's; at a site without this run's mark the step runs its register form.
constexpr uint8_t kLeanConstA = 1, kLeanConstB = 2, kLeanConstC = 4, kLeanAccRight = 8;
constexpr uint8_t kLeanStoreOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
constexpr int kLeanStoreOpCount = sizeof(kLeanStoreOps) / sizeof(kLeanStoreOps[0]);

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
  double a, b, leaf;
  TruthRead read = LeanLeaf(c, step, (flags & kLeanConstA) != 0, first.left, first.leftConst, &a);
  if (read == TRUTH_READ_REAL) read = LeanLeaf(c, step, (flags & kLeanConstB) != 0, first.right, first.rightConst, &b);
  if (read == TRUTH_READ_REAL) {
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
  if (!VMArith<kSecond, false, false>(0, accRight ? leaf : acc, 0, accRight ? acc : leaf, &unused, &value)) return false;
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

// The lean routine of a store step whose register form is two operations of the kinds LeanStore
// runs, into a whole variable; null for any other.
[[gnu::cold]] StepRoutine LeanStoreRoutine(VMStep* step) {
  if (step->kind != STEP_STORE || step->nodeCount != 5 || step->storeElement || step->storeField) return nullptr;
  const VMChainOp& first = step->chain[0];
  const VMChainOp& second = step->chain[1];
  if (step->chain[2].code != kChainStore) return nullptr;
  // An operation's place in kLeanStoreOps and its operands' modes, from its code.
  auto split = [](uint8_t code, int* op, int* left, int* right) {
    if (code >= kChainModConst * CHAIN_MODES * CHAIN_MODES) return false;
    const uint8_t opcode = kStepOps[code / (CHAIN_MODES * CHAIN_MODES)];
    *op = -1;
    for (int k = 0; k < kLeanStoreOpCount; ++k) {
      if (kLeanStoreOps[k] == opcode) *op = k;
    }
    *left = code / CHAIN_MODES % CHAIN_MODES;
    *right = code % CHAIN_MODES;
    return *op >= 0;
  };
  int op1, l1, r1, op2, l2, r2;
  if (!split(first.code, &op1, &l1, &r1) || !split(second.code, &op2, &l2, &r2)) return nullptr;
  auto leaf = [](int mode) { return mode == CHAIN_VAR || mode == CHAIN_CONST; };
  if (!leaf(l1) || !leaf(r1)) return nullptr;
  const bool accLeft = l2 == CHAIN_ACC, accRight = r2 == CHAIN_ACC;
  const int third = accRight ? l2 : r2;
  if (accLeft == accRight || !leaf(third)) return nullptr;
  if (l1 == CHAIN_CONST && r1 == CHAIN_CONST && third == CHAIN_CONST) return nullptr;
  // Only user variables hold the run's mark.
  if ((l1 == CHAIN_VAR && step->sites[first.left].builtin) || (r1 == CHAIN_VAR && step->sites[first.right].builtin) ||
      (third == CHAIN_VAR && step->sites[accRight ? second.left : second.right].builtin)) {
    return nullptr;
  }
  VMChainOp& lean = step->chain[kVMChainMaxOps - 1];
  lean = VMChainOp{};
  lean.left = static_cast<uint8_t>((l1 == CHAIN_CONST ? kLeanConstA : 0) | (r1 == CHAIN_CONST ? kLeanConstB : 0) |
                                   (third == CHAIN_CONST ? kLeanConstC : 0) | (accRight ? kLeanAccRight : 0));
  return kLeanStores[op1 * kLeanStoreOpCount + op2];
}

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
      step.kind == STEP_JOIN_TOP || step.kind == STEP_SELECT_RETURN) {
    return &HandOver;  // run by the step loop itself
  }
  if (step.kind == STEP_SCAN_LOOP) return ScanRoutine(step);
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
    if (IsPairIndexElement(step)) return &StoreElementPairLean;
    return &StoreElementValue<ELEMENT_INDEX_NODES>;
  }
  if (IsElementBranch(step)) return &BranchElement;
  if (IsElementStoreOne(step)) return ElementStoreOneRoutine(step);
  // Only a general step's nodes read elements and instances' variables.
  if (step.general) {
    if (!BuildChain(&step)) return step.kind == STEP_STORE ? &StoreAny : &BranchAny;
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

// The shapes run inline by RunSteps: x = v op k, x = v op w, and v compared with k or w. Ids from
// 15 on not listed here are the shapes below.
#define STEP_SHAPES(X)                                 \
  X(1, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_ADD)    \
  X(2, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_SUB)    \
  X(3, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_MUL)    \
  X(4, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_ADD)    \
  X(5, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_SUB)    \
  X(6, true, StoreBinaryBody, LEAF_VAR, LEAF_VAR, OP_MUL)    \
  X(7, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SLT)   \
  X(8, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SLE)   \
  X(9, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SGT)   \
  X(10, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SGE)  \
  X(11, false, BranchBinaryBody, LEAF_VAR, LEAF_INT, OP_SEQ)  \
  X(12, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SLT)  \
  X(13, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SLE)  \
  X(14, false, BranchBinaryBody, LEAF_VAR, LEAF_VAR, OP_SGT)  \
  X(30, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_REM)    \
  X(31, true, StoreBinaryBody, LEAF_VAR, LEAF_INT, OP_DIV)
constexpr uint8_t kShapeJump = 15;
constexpr uint8_t kShapeLoop = 16;
constexpr uint8_t kShapeLoopBelow = 17;  // a loop step testing x < constant
constexpr uint8_t kShapeCall = 18;        // RunCall
constexpr uint8_t kShapeCallOneSum = 19;  // RunCall of one argument `v + k` or `v - k`
constexpr uint8_t kShapeReturn = 20;      // RunReturn
constexpr uint8_t kShapeTestReturn = 21;  // RunTestReturn
constexpr uint8_t kShapeLoopBody = 22;    // LoopWithBody
constexpr uint8_t kShapeCases = 23;       // kCasesRoutines
constexpr uint8_t kShapeDiscard = 24;     // RunDiscard
constexpr uint8_t kShapeNative = 25;      // RunNative
constexpr uint8_t kShapeCallVars = 26;    // RunCallWithVariables
constexpr uint8_t kShapeStoreTop = 27;    // RunStoreTop
constexpr uint8_t kShapeTaken = 28;         // RunTaken
constexpr uint8_t kShapeExit = 29;          // RunExit
constexpr uint8_t kShapeNextInstance = 32;  // VMWithNextInstance
constexpr uint8_t kShapeJumpDiscard = 40;   // RunJumpDiscard
constexpr uint8_t kShapeCaseSum = 60;       // a case body's store copy RunCaseBody adds itself (MarkCaseStore)
constexpr uint8_t kShapeCaseSet = 61;       // a case body's store copy RunCaseBody stores itself (MarkCaseStore)
constexpr uint8_t kShapeCasePair = 62;      // a case body's store copy RunCasePair makes (MarkCaseStore)
static_assert(kShapeCasePair < UINT8_MAX, "no step has the shape byte's last value (RunSteps' switch)");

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

// The routine of a step passed over for now: its words run one by one, until its own routine and
// shape come back after VMStep::rest visits.
bool Resting(const StepContext&, VMStep& step, int64_t*, int64_t*) {
  if (--step.rest == 0) {
    step.handler = step.restHandler;
    step.shape = step.restShape;
  }
  return false;
}

// Whether the step's fields name steps it may go on into (VMStep::followNext, followTarget).
[[gnu::always_inline]] inline bool GoesOn(const VMStep& step) {
  return step.kind == STEP_STORE || step.kind == STEP_BRANCH || step.kind == STEP_JUMP ||
         step.kind == STEP_SCAN_LOOP;
}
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

[[gnu::cold]] void BuildCallPlan(VMStep& step);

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

void PrepareStep(VMStep& step);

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

// A return step's fuseState where RunReturn takes its value out of line (ReturnedOutOfLine): a
// STEP_RETURN_TOP, a STEP_SELECT_RETURN and a return whose register form is built
// (BuildReturnChain).
constexpr uint8_t kReturnOutOfLine = kVMFusePlanned;

// ReturnSelected's case for a comparison it has none for (the translator makes none such): past
// its cases, one for each mode of the leaves, comparison, way the branch jumps and whether the
// step is the last of its chain.
constexpr uint8_t kSelectAny = 4 * std::size(kStepCompares) * 4;

// Notes a STEP_SELECT_RETURN's leaves for ReturnSelected and marks it kReturnOutOfLine: the
// compared leaves in chain[0] (left and right: CHAIN_VAR with the site, or CHAIN_CONST with the
// constant) and the case of their modes, comparison, jumpIfTrue and whether it ends its chain (no
// followTarget) in its code, the returned sites in
// chain[1] (leftSite where the branch falls through, rightSite where it jumps to a return rather
// than to followTarget). The steps never move once translated.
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
  if (compared.left == CHAIN_VAR) {
    compared.leftSite = &step.sites[n[0].site];
  } else {
    compared.leftConst = n[0].kind == STEP_NODE_INT ? n[0].i : n[0].d;
  }
  if (compared.right == CHAIN_VAR) {
    compared.rightSite = &step.sites[n[1].site];
  } else {
    compared.rightConst = n[1].kind == STEP_NODE_INT ? n[1].i : n[1].d;
  }
  if (step.followTarget != nullptr) {
    returned.leftSite = &step.sites[step.siteCount - 1];
  } else {
    returned.leftSite = &step.sites[step.siteCount - 2];
    returned.rightSite = &step.sites[step.siteCount - 1];
  }
  step.fuseState = kReturnOutOfLine;
}

// Marks a STEP_RETURN_TOP kReturnOutOfLine, builds a STEP_SELECT_RETURN and the rest of its chain
// (BuildSelectReturn), and builds the register form of a return step of an
// operator's result (BuildChain's `returned`) where its operations are add, sub, mul and div
// only, over leaves of its own (no element or instance's variable: a general step keeps its
// nodes), marking it too; a return that has none is left as it was.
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
    // ReturnChainArguments' reads (the steps never move once translated).
    if (modes / CHAIN_MODES == CHAIN_VAR) p->leftSite = &step.sites[p->left];
    if (modes % CHAIN_MODES == CHAIN_VAR) p->rightSite = &step.sites[p->right];
  }
  step.fuseState = kReturnOutOfLine;
}

// Gives a step its routine and inline shape at its first run.
[[gnu::cold]] void PrepareStep(VMStep& step) {
  PrepareNodes(&step);
  step.handler = reinterpret_cast<void (*)()>(ChooseRoutine(step));
  step.shape = ShapeOf(step);
  if (step.shape == kShapeCallVars) BuildCallPlan(step);
  if (step.shape == kShapeReturn) BuildReturnChain(step);
  KeepFollowers(step);
  step.followSameInstance = FollowsSameInstance(step);
  if (step.shape == kShapeCallOneSum && step.nodes[1].kind == STEP_NODE_INT) step.nodes[1].d = step.nodes[1].i;
  PrepareCaseValue(&step);
}

// The one whole value a script's items hold (the result of the call before a STEP_RETURN_TOP),
// taken off the stack to be moved to the caller as the ret word moves it; false (nothing changed)
// where the items are anything else.
[[gnu::always_inline]] inline bool TakeReturnedValue(const Machine& m, uint8_t* sp, ScriptValue* value) {
  if (m.Used(sp) != 16 || *m.TagAt(sp) != vm::TAG_VALUE) return false;
  *value = vm::LoadValue(sp);
  *m.TagAt(sp) = vm::TAG_RAW;
  return true;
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

// ReturnChainValue for the usual return of arguments and constants: a chain whose operands are
// self's arguments (sites holding self's mark, VMArgumentIds::keys), constants and the operator
// before's result is computed here, in registers and without a call; a chain with an operand in
// a register, a site without self's mark, an argument that is not a real or a division by zero
// hands the whole step to ReturnChainValue, nothing having changed.
[[gnu::noinline]] bool ReturnChainArguments(const StepContext& c, VMStep& step, ScriptValue* out) {
#define ARGS_ROW(name, lm) &&args_full, &&name##_##lm##_1, &&name##_##lm##_2, &&name##_##lm##_3
#define ARGS_LABELS(name) &&args_full, &&args_full, &&args_full, &&args_full, ARGS_ROW(name, 1), ARGS_ROW(name, 2), ARGS_ROW(name, 3)
  static const void* const kLabels[] = {
      ARGS_LABELS(args_add), ARGS_LABELS(args_sub), ARGS_LABELS(args_mul), ARGS_LABELS(args_div), &&args_end,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kReturnChainEnd + 1, "a label per case");
  static_assert(CHAIN_REG == 0 && CHAIN_VAR == 1 && CHAIN_CONST == 2 && CHAIN_ACC == 3, "the rows' order");
#undef ARGS_LABELS
#undef ARGS_ROW
  const VMChainOp* op = step.chain;
  const uint64_t selfKey = c.argumentGeneration[0];
  double acc = 0.0, x, y;
  int32_t unused;
#define ARGS_LOAD(mode, siteOf, constant, to)                                  \
  if constexpr (mode == CHAIN_VAR) {                                           \
    const VMVarSite& site = *(siteOf);                                         \
    if (site.epoch != selfKey) [[unlikely]]                                    \
      goto args_full;                                                          \
    const ScriptValue& slot = *site.argument;                                  \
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
    ARGS_LOAD(lm, op->leftSite, op->leftConst, x)                                           \
    ARGS_LOAD(rm, op->rightSite, op->rightConst, y)                                         \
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
[[gnu::always_inline]] inline const VMVarSite* PickSite(bool pick, const VMVarSite* yes, const VMVarSite* no) {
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
[[gnu::always_inline]] inline void NoteSelected(const VMVarSite*& site, uint32_t& branches, const VMVarSite* reached) {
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
[[gnu::always_inline]] inline void NoteFallThrough(const VMVarSite*& site, uint32_t& branches, bool stop,
                                                   const VMVarSite* const& returned) {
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

// The value of a STEP_SELECT_RETURN (no items on the stack): its two leaves compared as the
// branch compares them, on along its chain (followTarget) while the branches jump there, each
// branch counted as the general handlers count it, and the value of the variable the return
// they lead to returns, with its kind word as the return's push copies it. Self's arguments
// (sites holding self's mark) and constants are read here, without a call, each step through the
// case of its leaves' modes, comparison, way of jumping and place in its chain (chain[0].code);
// any other site hands the whole step to ReturnSelectedAny. False where a guard failed (the
// message pump's branch among them, a read that is not a real), nothing changed then but the
// sites' caches.
//
// Which return the comparisons lead to costs no branch: every step of the chain is compared, and
// the first that falls through to its return picks it (`site`, null until one has), chosen by a
// conditional move (PickSite, NoteSelected) rather than by a jump. A later step's read that fails
// after an earlier one fell through leaves the answer as it is (the branches do not get there).
[[gnu::noinline]] bool ReturnSelected(const StepContext& c, VMStep& first, ScriptValue* out) {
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
  const VMStep* step = &first;
  const VMVarSite* site = nullptr;
  double x, y;
  bool stop;
  goto* kLabels[step->chain[0].code];
#define SELECT_READ(isVariable, siteOf, constant, to)                             \
  if (isVariable) {                                                             \
    const VMVarSite& read = *(siteOf);                                          \
    if (read.epoch != selfKey || read.argument->Kind() != VALUE_REAL) [[unlikely]] \
      goto unread;                                                              \
    to = read.argument->real;                                                   \
  } else {                                                                      \
    to = constant;                                                              \
  }
// (the case for modes m, comparison k, jumpIfTrue j and, where l is 1, the chain's last step)
#define SELECT_CASE(m, k, j, l)                                                          \
  select_##m##_##k##_##j##_##l : {                                                       \
    const VMChainOp& compared = step->chain[0];                                          \
    SELECT_READ((m & 2) == 0, compared.leftSite, compared.leftConst, x)                  \
    SELECT_READ((m & 1) == 0, compared.rightSite, compared.rightConst, y)                \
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
  NoteFallThrough(site, branches, stop, step->chain[1].leftSite);
  step = step->followTarget;
  goto* kLabels[step->chain[0].code];
unread:
  if (site == nullptr) goto any;
  goto returned;
decided_last:
  NoteSelected(site, branches, PickSite(stop, step->chain[1].leftSite, step->chain[1].rightSite));
returned:
  if (site->epoch != selfKey || site->argument->Kind() != VALUE_REAL) [[unlikely]]
    goto any;
  if (!CountBranches(branches)) return false;
  Variable_SetInstanceMissing(false);
  out->real = site->argument->real;
  out->flags = 0;
  out->kind = site->argument->kind;
  return true;
any:
  return ReturnSelectedAny(c, first, out);
}

// The value of a return step RunReturn hands out of line (kReturnOutOfLine): a STEP_RETURN_TOP's
// (TakeReturnedValue), or, with no items on the stack, a STEP_SELECT_RETURN's (ReturnSelected) or
// a return in register form's (ReturnChainArguments). False where a guard failed, nothing changed
// then. Kept out of the way of the other returns.
[[gnu::noinline]] bool ReturnedOutOfLine(const StepContext& c, VMStep& step, uint8_t* sp, ScriptValue* value) {
  const Machine& m = *c.m;
  if (step.kind == STEP_RETURN_TOP) return TakeReturnedValue(m, sp, value);
  if (m.Used(sp) != 0) return false;
  if (step.kind == STEP_SELECT_RETURN) return ReturnSelected(c, step, value);
  return ReturnChainArguments(c, step, value);
}

// Whether the first unit of each of the `taken` items whose tags start at `tags` is tagged a
// value: for two to four items with two loads (the second overlapping the first for three).
[[gnu::always_inline]] inline bool TakenTagsAreValues(const uint8_t* tags, int32_t taken) {
  if (taken >= 2 && taken <= 4) {
    constexpr uint64_t kFirst = 0x000000FF000000FFu, kValues = uint64_t{0x0000000100000001u} * vm::TAG_VALUE;
    const uint64_t low = Load<uint64_t>(tags) & kFirst, high = Load<uint64_t>(tags + 4 * taken - 8) & kFirst;
    return ((low ^ kValues) | (high ^ kValues)) == 0;
  }
  for (int32_t k = 0; k < taken; ++k) {
    if (tags[4 * k] != vm::TAG_VALUE) return false;
  }
  return true;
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

// Reads the items a step takes off the stack (VMStep::taken) into its stack nodes' d: false
// (nothing changed) unless each is a whole value holding a real within the running code's items.
[[gnu::always_inline]] inline bool LoadTaken(const StepContext& c, VMStep& step, const uint8_t* sp) {
  const Machine& m = *c.m;
  if (m.Used(sp) < 16 * static_cast<int64_t>(step.taken)) return false;
  for (int32_t k = 0; k < step.taken; ++k) {
    const uint8_t* item = sp + 16 * static_cast<int64_t>(step.nodes[k].i);
    if (*m.TagAt(item) != vm::TAG_VALUE || (KindWordAt(item) & kValueKindMask) != VALUE_REAL) return false;
    step.nodes[k].d = Load<double>(item);
  }
  return true;
}

// Whether the `taken` items on top of the stack are each a whole value holding a real within the
// running code's items, as LoadTaken checks them, left where they lie: the kind words tested
// together, then the tags.
[[gnu::always_inline]] inline bool TakenHoldReals(const Machine& m, const uint8_t* sp, int32_t taken) {
  if (m.Used(sp) < 16 * static_cast<int64_t>(taken)) return false;
  uint32_t kinds = 0;
  for (int32_t k = 0; k < taken; ++k) kinds |= KindWordAt(sp + 16 * static_cast<int64_t>(k));
  if ((kinds & kValueKindMask) != VALUE_REAL) return false;
  return TakenTagsAreValues(m.TagAt(sp), taken);
}

// TakenHoldReals without the kind words, for callers that test each item's kind word as they
// read it: the room, and each item's first unit tagged a value. Answers the items' tags, or null
// where they do not hold.
[[gnu::always_inline]] inline uint8_t* TakenTagsHolding(const Machine& m, const uint8_t* sp, int32_t taken) {
  if (m.Used(sp) < 16 * static_cast<int64_t>(taken)) return nullptr;
  uint8_t* tags = m.TagAt(sp);
  return TakenTagsAreValues(tags, taken) ? tags : nullptr;
}

// Pushes a call step's first `count` items as their words push them: a variable's text
// copied, as the list's read copies it; a real with its kind word.
inline uint8_t* PushStepItems(const StepContext& c, uint8_t* sp, int32_t count, const double* reals,
                              const uint32_t* kinds, const VariableNode* const* texts) {
  for (int32_t k = 0; k < count; ++k) {
    if (texts[k] != nullptr) {
      ScriptValue copy = RealValue(0.0);
      GetValueElement(&copy, &texts[k]->value, kWholeValueIndex);
      sp = PushValue(*c.m, sp, copy);
      continue;
    }
    uint64_t bits;
    std::memcpy(&bits, &reals[k], sizeof(bits));
    sp = PushValueParts(*c.m, sp, bits, 0, kinds[k]);
  }
  return sp;
}

// The end of a call step with whole variables among its arguments, taking items off the stack or
// pushing items under its arguments (the reals of all it pushes already in `arguments`, the kind
// words its whole variables' pushes would copy in `kinds`, as the nodes' evaluation left them):
// the kind words of the other items set, the items taken, the items under the arguments pushed,
// then the call made. kStackKinds: the kind words of the items taken off the stack that are items
// of their own are still to be read from the stack (the evaluator's loop does not note them).
// kFew: the caller has seen that at most four arguments are passed and at most four slots in use,
// and that no profiler runs: nothing here makes a call. (Items taken past the fourth then keep
// their tags: they are popped, and nothing reads them.)
// kItems, kArgc: the caller has seen that the step has kItems items and passes kArgc arguments
// (0: both counts are read from the step). kNoneTaken: the step takes no items off the stack.
// `takenTags`, where not null: the tags of the items taken, found by the caller. `takenCount`, where
// not negative: the step's count of items taken, as the caller read it.
// kBelowLaid (with kNoneTaken): the caller wrote the items under the arguments where they go, tags
// aside (as LayBelowItem writes one).
template <bool kStackKinds = true, bool kFew = false, int32_t kItems = 0, int32_t kArgc = 0, bool kNoneTaken = false,
          bool kBelowLaid = false>
[[gnu::always_inline]] inline uint8_t* CallWithVariables(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp,
                                             CCode* callee, const double* arguments, uint32_t* kinds, StepReads reads,
                                             uint8_t* takenTags = nullptr, int32_t takenCount = -1) {
  static_assert((kItems == 0) == (kArgc == 0) && kArgc <= kItems, "both counts known, or neither");
  // The items under the arguments (nativeItems), then the arguments, in the order pushed.
  const int32_t argc = kArgc != 0 ? kArgc : step.argc;
  const int32_t items = kItems != 0 ? kItems : step.nativeItems != 0 ? step.nativeItems : step.argc;
  const int32_t below = items - argc;
  // The evaluator noted every item's kind word but a stack node's: a stack node is a leaf at its
  // own depth (nodes 0 to taken - 1), so item k is stack node k wherever it is an item at all.
  if constexpr (kStackKinds) {
    for (int32_t k = 0; k < step.taken; ++k) {
      const VMNode& n = step.nodes[k];
      if (step.argNodes[k] == k) kinds[k] = KindWordAt(sp + 16 * static_cast<int64_t>(n.i));  // as it lies there
    }
  }
  if (reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
  // The items taken hold reals, which own nothing: their units become raw, an item's four tags at
  // once (an item's tags lie 4 bytes from the next one's; the tags are found once, as a store
  // through them could be the machine's for all the compiler knows).
  const int32_t taken = kNoneTaken ? 0 : takenCount >= 0 ? takenCount : step.taken;
  // (the usual call takes nothing and pushes nothing under its arguments: no tags to find)
  if (taken != 0 || below != 0) {
    uint8_t* tags = takenTags != nullptr ? takenTags : c.m->TagAt(sp);
    if (taken == 0) {
      // (only items under the arguments)
    } else if (kFew && taken == 1) {
      Store(tags, uint32_t{0x01010101u} * vm::TAG_RAW);
    } else if (taken >= 2 && taken <= 4) {
      // (the commonest counts: two stores, the second overlapping the first for three)
      constexpr uint64_t kRaw8 = uint64_t{0x0101010101010101u} * vm::TAG_RAW;
      Store(tags, kRaw8);
      Store(tags + 4 * taken - 8, kRaw8);
    } else if (!kFew) {
      for (int32_t k = 0; k < taken; ++k) Store(tags + 4 * k, uint32_t{0x01010101u} * vm::TAG_RAW);
    }
    sp += 16 * taken;
    tags += 4 * taken;
    // Reals only, each with its kind word, tagged as PushStepItems pushes them (TagValue).
    const uint8_t valueTags[4] = {vm::TAG_VALUE, vm::TAG_RAW, vm::TAG_RAW, vm::TAG_RAW};
    for (int32_t k = 0; k < below; ++k) {
      sp -= 16;
      tags -= 4;
      if constexpr (!kBelowLaid) {
        Store(sp, std::bit_cast<uint64_t>(arguments[k]));
        Store(sp + 8, uint32_t{0});
        Store(sp + 12, kinds[k]);
      }
      std::memcpy(tags, valueTags, sizeof(valueTags));
    }
  }
  return vm::EnterScriptWithReals<true, kFew>(context, sp, step.lastPc, step.next, c.stamp, argc,
                                              arguments + below, callee, kinds + below);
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
  return vm::EnterScriptWithReals(context, sp, step.lastPc, step.next, c.stamp, step.argc, r.d, callee);
}

// A call step with whole variables among its arguments (kShapeCallVars) run through its nodes:
// the one without a plan (RunCallWithVariables), or whose plan's guards failed.
[[gnu::noinline]] uint8_t* RunCallWithNodes(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp) {
  return RunCall<true>(context, c, step, sp, false);
}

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

// The built-in of a call step called as call.i calls it (CallNative), but with the arguments (the
// step's last argc items) put straight into the call's array (a variable's text lent to it rather
// than copied, `lent` saying whether any is) instead of onto the stack, which holds no arguments
// during the call and whose top is `sp`: answers the result, which the caller owns.
[[gnu::always_inline]] inline ScriptValue InvokeBuiltin(VMExecContext* context, const VMStep& step, uint8_t* sp,
                                                        const double* reals, const uint32_t* kinds,
                                                        const VariableNode* const* texts, bool lent) {
  const int32_t argc = step.argc;
  // As CallNative lays them: the last pushed first.
  ScriptValue args[kVMStepMaxNodes];
  const int32_t top = step.nativeItems - 1;
  for (int32_t j = 0; j < argc; ++j) {
    args[j].real = reals[top - j];
    args[j].flags = 0;
    args[j].kind = kinds[top - j];
  }
  if (lent) {
    for (int32_t j = 0; j < argc; ++j) {
      if (texts[top - j] != nullptr) {
        args[j].str = texts[top - j]->value.str;
        args[j].kind = VALUE_STRING;
      }
    }
  }
  context->pc = step.lastPc;
  context->nextPc = step.next;
  context->sp = sp;
  g_VM.current = context;
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  g_VM.CurrentBuiltinName = entry.name;
  ScriptValue result = RealValue(0.0);
  if (g_profilerFlag.active) CProfiler::Push(kProfileKindBuiltin, step.callNumber);
  entry.func(&result, context->self, context->other, argc, argc > 0 ? args : nullptr);
  if (g_profilerFlag.active) CProfiler::Pop();
  // What the call's array owns (a built-in that does not only read its arguments may have put a
  // value of its own there), as CallNative frees it. Its arguments are all reals: no text is lent.
  if (!entry.readsArguments) {
    for (int32_t j = 0; j < argc; ++j) {
      if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
    }
  }
  g_VM.current = context;
  return result;
}

// A lean unit's call of its built-in (no profiler runs): the context says where the call stands,
// as a built-in's errors and the words after it read it, and the built-in is called on `args`
// (argc of them, the last item first). Answers the result, which the caller owns.
[[gnu::always_inline]] inline ScriptValue CallEntry(VMExecContext* context, const VMStep& step,
                                                    const BuiltinFunctionEntry& entry, uint8_t* sp, int32_t argc,
                                                    ScriptValue* args) {
  context->pc = step.lastPc;
  context->nextPc = step.next;
  context->sp = sp;
  g_VM.current = context;
  g_VM.CurrentBuiltinName = entry.name;
  ScriptValue result = RealValue(0.0);
  entry.func(&result, context->self, context->other, argc, argc > 0 ? args : nullptr);
  return result;
}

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
// An item's form (its chain slot's code): a variable (site in `left`), a constant (leftConst), or
// an operator (opcode in `dst`) on two leaves, each a variable (site in `left`, `right`) or a
// constant (leftConst, rightConst; kLeanPlanConstLeft, kLeanPlanConstRight in `divisor`). `magic`
// holds where the sites lie in the step's sites as byte offsets (PlanSiteOffsets), the left one
// in its low half, so that a read finds its site without working the index out.
constexpr uint8_t kLeanPlanVar = 1, kLeanPlanConst = 2, kLeanPlanOp = 3;
constexpr uint32_t kLeanPlanConstLeft = 1, kLeanPlanConstRight = 2;
// An operator on a variable and a constant right of it (i * 3, n - 1) has a code of its own for
// each operator, so that the read chooses its arithmetic once: kLeanPlanVarConst + the operator's
// place in kLeanPlanVarConstOps (`dst` and the other fields as for kLeanPlanOp).
constexpr uint8_t kLeanPlanVarConst = 8;
constexpr uint8_t kLeanPlanVarConstOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
constexpr uint64_t PlanSiteOffsets(uint8_t left, uint8_t right) {
  return (static_cast<uint64_t>(left) * sizeof(VMVarSite)) | ((static_cast<uint64_t>(right) * sizeof(VMVarSite)) << 32);
}
// The site at a byte offset PlanSiteOffsets gave.
[[gnu::always_inline]] inline VMVarSite& PlanSiteAt(VMStep& step, uint32_t offset) {
  return *reinterpret_cast<VMVarSite*>(reinterpret_cast<char*>(step.sites) + offset);
}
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

// A leaf of a planned item: a whole variable or a constant made a real (an int constant is one
// only as an operand, where the operator reads it as a double). False for any other node.
[[gnu::cold]] bool PlanLeaf(const VMNode& n, bool operand, uint8_t* site, double* constant, bool* isConst) {
  if (n.kind == STEP_NODE_VAR && n.micro == kMicroVar) {
    *site = n.site;
    *isConst = false;
    return true;
  }
  *isConst = true;
  if (n.kind == STEP_NODE_DOUBLE && n.micro == kMicroDouble) {
    *constant = n.d;
    return true;
  }
  if (operand && n.kind == STEP_NODE_INT && n.micro == kMicroInt) {
    *constant = static_cast<double>(n.i);
    return true;
  }
  return false;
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

VariableNode* FreeTextForTop(const StepContext& c, VMStep& step, uint32_t kind);

// The variable of a STEP_STORE_TOP step ready to take a value of the kind word `kind`: a real over
// a value that owns nothing, a text over a text (freed here). Null, nothing changed, for anything
// else, or a variable that is not there yet, is built-in, or holds another kind.
[[gnu::always_inline]] inline VariableNode* StoreTopNode(const StepContext& c, VMStep& step, uint32_t kind) {
  VariableNode* node;
  if ((kind & kValueKindMask) == VALUE_REAL) [[likely]] {
    node = ListNode(c, step.sites[0]);
    if (node == nullptr || !VMOwnsNothing(node->value)) return nullptr;
  } else if ((node = FreeTextForTop(c, step, kind)) == nullptr) {
    return nullptr;
  }
  return node;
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
  return VMCallBuiltin(context, sp, argc, number);
}

// STEP_STORE_TOP of a text over a text (`c = string_char_at(s, i)` in a loop): the variable's
// text freed for the one on the stack to be moved in. Answers the variable, or null (nothing
// changed) unless the value on the stack is a text and the variable is there and holds a text.
[[gnu::noinline]] VariableNode* FreeTextForTop(const StepContext& c, VMStep& step, uint32_t kind) {
  if ((kind & kValueKindMask) != VALUE_STRING) return nullptr;
  VariableNode* node = ListNode(c, step.sites[0]);
  if (node == nullptr || node->value.Kind() != VALUE_STRING) return nullptr;
  ReleaseValue(&node->value);
  return node;
}

// The store of the whole value on top of the stack into a whole variable (STEP_STORE_TOP), run by
// the step loop, as it pops the value: answers the stack top after it, or null (nothing changed)
// where the pop must run as a word. It moves a real over a value that owns nothing or a text over a
// text; anything else on the stack, or a variable that is not there yet, is built-in, or holds
// another kind, goes to the pop (so a variable found holding a real in a run of steps still holds
// one).
[[gnu::always_inline]] inline uint8_t* RunStoreTop(const StepContext& c, VMStep& step, uint8_t* sp, int64_t* pc,
                                                   int64_t* last) {
  const Machine& m = *c.m;
  if (m.Used(sp) < 16 || *m.TagAt(sp) != vm::TAG_VALUE) return nullptr;
  const uint32_t kind = KindWordAt(sp);
  VariableNode* node = StoreTopNode(c, step, kind);
  if (node == nullptr) return nullptr;
  Variable_ClearArrayIndexError();
  node->value.bits = Load<uint64_t>(sp);
  node->value.kind = kind;
  m.TagRawBytes(sp, 16);
  *last = step.pc;
  *pc = step.next;
  return sp + 16;
}

// Whether the run of steps may go on after a built-in call step: the built-in left the run going
// (not stopped, no debugger, fast paths and steps on), over the same code, frame, locals,
// instances and stack, and the call word's successor next.
[[gnu::always_inline]] inline bool NativeLeftRun(const VMExecContext* context, const Machine& m,
                                                 const VMDecoded* decoded, const VMStep& step) {
  return !context->stopped && !g_Debug.debugger.connected && g_VM.fastPaths && g_VM.decodedSteps && !g_VM.trace &&
         context->nextPc == step.next && context->frame == m.frame && context->locals == m.locals &&
         context->self == m.self && context->other == m.other && context->stackBase == m.base &&
         context->stackTags == m.tags && context->code != nullptr && context->code->m_decoded == decoded &&
         context->words == decoded->words && context->codeSize == decoded->size;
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

// A planned item's whole variable read as ReadSite reads it, for a site without the run's mark:
// an argument site first, as the sites of a called script's steps never hold the run's mark and
// most often read its arguments.
// The read of any other site is a routine of its own, so that an argument's read needs no frame.
[[gnu::noinline]] bool ReadPlanSiteListed(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                          uint32_t* kindWord) {
  return ReadSite(c, site, out, reads, nullptr, kindWord);
}
[[gnu::noinline]] bool ReadPlanSite(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                    uint32_t* kindWord) {
  if (site.epoch == c.argumentGeneration[0]) [[likely]] {  // as ReadSiteArgumentFirst tells it
    reads->any = true;
    const ScriptValue& slot = *site.argument;
    if (slot.Kind() != VALUE_REAL) return false;
    *out = slot.real;
    *kindWord = slot.kind;
    return true;
  }
  return ReadPlanSiteListed(c, site, out, reads, kindWord);
}

// A planned item's whole variable: a site with the run's mark read where it is, any other
// through ReadPlanSite. False where the read is not a real.
// kArguments: an argument site is read here too, and first (as ReadPlanSite reads it), for steps
// that most often run in a called script, where no site holds the run's mark.
// kOwnAnswer: ReadPlanSite answers into values of its own, copied to *out and *kindWord where it
// read, so that a caller's item whose address is taken only here may stay in a register.
// `found`, where given (holding null): the node read, where the read found one through the mark.
// kNoCall: any other site answers false, nothing read (so that the caller makes no call).
template <bool kArguments = false, bool kOwnAnswer = false, bool kNoCall = false>
[[gnu::always_inline]] inline bool PlanSite(const StepContext& c, VMVarSite& site, double* out, StepReads* reads,
                                            uint32_t* kindWord, VariableNode** found = nullptr) {
  if constexpr (kArguments) {
    if (site.epoch == c.argumentGeneration[0]) [[likely]] {  // as ReadSiteArgumentFirst tells it
      reads->any = true;
      const ScriptValue& slot = *site.argument;
      if (slot.Kind() != VALUE_REAL) return false;
      *out = slot.real;
      *kindWord = slot.kind;
      return true;
    }
  }
  if (site.stamp == c.stamp) [[likely]] {
    VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
    reads->any = true;
    reads->list = true;
    if (node->value.Kind() != VALUE_REAL) return false;
    *out = node->value.real;
    *kindWord = node->value.kind;
    if (found != nullptr) *found = node;
    return true;
  }
  if constexpr (kNoCall) return false;
  // (its own flags, so that the caller's stay out of memory on the marked path)
  StepReads slow;
  bool read;
  if constexpr (kOwnAnswer) {
    double got = 0.0;
    uint32_t gotKind = VALUE_REAL;
    read = ReadPlanSite(c, site, &got, &slow, &gotKind);
    if (read) {
      *out = got;
      *kindWord = gotKind;
    }
  } else {
    read = ReadPlanSite(c, site, out, &slow, kindWord);
  }
  reads->any |= slow.any;
  reads->list |= slow.list;
  return read;
}

// PlanSite for a site that holds the run's mark only: false, nothing called, for any other.
[[gnu::always_inline]] inline bool MarkedPlanSite(const StepContext& c, const VMVarSite& site, double* out,
                                                  StepReads* reads, uint32_t* kindWord) {
  if (site.stamp != c.stamp) return false;
  const VariableNode* node = site.node;  // never null on a stamped site (SiteNode)
  reads->any = true;
  reads->list = true;
  if (node->value.Kind() != VALUE_REAL) return false;
  *out = node->value.real;
  *kindWord = node->value.kind;
  return true;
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
      if (kMarked && (kind & kValueKindMask) != VALUE_REAL) return false;
      *out = Load<double>(item);
      *kindWord = kind;  // as it lies there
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

// A call step with whole variables among its arguments (kShapeCallVars): with the callee as it
// was found last, its fuseState's routine (kPlannedCallRoutines); else through its nodes
// (RunCallWithNodes), which looks the callee up again.
[[gnu::noinline]] uint8_t* RunCallWithVariables(VMExecContext* context, const StepContext& c, VMStep& step, uint8_t* sp) {
  if (step.calleeGeneration != g_VM.scriptGeneration) [[unlikely]]
    return RunCallWithNodes(context, c, step, sp);
  return kPlannedCallRoutines[step.fuseState](context, c, step, sp);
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
again:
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
  const VMChainOp& after = step.chain[kLeanPlanThen];
  // (the alone form has no successor: the reference is never read)
  VMStep& then = kAlone ? decoded->steps[0] : *reinterpret_cast<VMStep*>(static_cast<uintptr_t>(after.magic));
  StepReads reads;
  // An operator's store: the nodes the items under the arguments were found in (null where a read
  // found none through the mark), for the store into one of them (kLeanPlanStoreIntoLeft).
  constexpr bool kNodes = kThen == kLeanThenStoreOp && kBelow > 0;
  VariableNode* nodes[kBelow > 0 ? kBelow : 1] = {};
#pragma GCC unroll 4
  for (int32_t k = 0; k < kItems; ++k) {
    double* real = k < kBelow ? &reals[k] : &args[kItems - 1 - k].real;
    uint32_t* kind = k < kBelow ? &kinds[k] : &args[kItems - 1 - k].kind;
    if (!PlanItem<kAlone, kVariables>(c, step, step.chain[k], real, kind, &reads,
                                      kNodes && k < kBelow ? &nodes[k] : nullptr)) [[unlikely]] {
      settle();
      return fallBack(context, c, m, decoded, step, sp, pc, last);
    }
  }
  // (every item a variable: each read that answered read one)
  if (kVariables || reads.any) Variable_SetInstanceMissing(false);
  if (reads.list) Variable_ClearArrayIndexError();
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
    reals[kItems] = answer.real;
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
      if (runAgain) goto again;
      return out;
    }
  } else if (call.magic != 0) {
    ScriptValue answer = RealValue(0.0);
    if (reinterpret_cast<BuiltinDirect>(static_cast<uintptr_t>(call.magic))(&answer, kArgc, args)) {
      bool runAgain = false;
      uint8_t* out = answered(answer, &runAgain);
      if (runAgain) goto again;
      return out;
    }
  }
  if constexpr (!kAlone) settle();
  const BuiltinFunctionEntry& entry = g_VM.functions[step.callNumber];
  ScriptValue result = CallEntry(context, step, entry, sp, kArgc, args);
  if (!entry.readsArguments) {
    for (int32_t j = 0; j < kArgc; ++j) {
      if (!VMOwnsNothing(args[j])) ReleaseValue(&args[j]);
    }
  }
  g_VM.current = context;
  if constexpr (kAlone) {
    if (RunGoesOn(context, m)) [[likely]] return PushPlannedResult(context, step, sp, result, pc, last);
    return LeanNativeEnd(context, c, m, decoded, step, sp, 0, reals, kinds, result, pc, last);
  } else {
    reals[kItems] = result.real;
    if (RunGoesOn(context, m) && RunPlannedThen<kItems, kBelow, kThen>(c, after, then, result, reals, pc, last)) [[likely]] {
      context->sp = sp;
      return sp;
    }
    return LeanNativeEnd(context, c, m, decoded, step, sp, kBelow, reals, kinds, result, pc, last);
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
    if constexpr (items >= 1 && argc <= items)
      return &LeanPlanRun<items, argc, block == 1, variables, then, kChained && block != 1>;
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

// A built-in call step as the step loop runs it: its fuse state's routine (kNativeRoutines).
// Its own routine, so that the step loop pays no more than the call.
[[gnu::noinline]] uint8_t* LeanNativeStep(VMExecContext* context, StepContext& c, const Machine& m,
                                          VMDecoded* decoded, VMStep& step, uint8_t* sp, int64_t* pc, int64_t* last) {
  return kNativeRoutines[step.fuseState](context, c, m, decoded, step, sp, pc, last);
}

}  // namespace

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
// step) and the stack top then (case and discard steps push and pop a switch's value);
// place->last is the last instruction a step covered. Call and return steps switch the running
// code here and the steps go on in the new code: place->switched then says so, with context->sp the
// new stack top (context->pc and nextPc are not kept up to date by them: *last and the pc
// answered say where the run is). Both go through one pointer, so that setting either is one store.
// Kept apart from the word loop so that its few values stay in registers.
[[gnu::noinline]] StepsEnd RunSteps(const Machine& start, VMDecoded* decoded, int64_t pc, int64_t size, StepsPlace* place,
                                    VMExecContext* context, uint8_t* top) {
  // The stack top lives where the context keeps it: the few steps that move it read it there, and
  // it takes no register from the values every step reads.
  context->sp = top;
  uint8_t*& sp = context->sp;
  int64_t* const last = &place->last;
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
    if (pc > size) return {pc, sp};
    int32_t at = stepAt[pc];
    if (at == 0) return {pc, sp};
  found:
    VMStep& step = VM_StepAt(steps, at);
    if (step.peak > room) return {pc, sp};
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
          return {pc, sp};
        }
        uint8_t* after = LeanNativeStep(context, c, m, decoded, step, sp, &pc, last);
        if (after == nullptr) return {pc, sp};
        if (pc < 0) {
          // The built-in may have changed anything (even stopped the run): the word loop reads the
          // context again and goes on where the general call would.
          place->switched = true;
          return {context->nextPc, after};
        }
        sp = after;
        goto stacked;
      }
      case kShapeTaken: [[unlikely]] {
        uint8_t* after = RunTaken(c, step, sp, &pc, last);
        if (after == nullptr) return {pc, sp};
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
        if (after == nullptr) return {pc, sp};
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
          return {pc, sp};
        }
        uint8_t* after = RunStoreTop(c, step, sp, &pc, last);
        if (after == nullptr) {
          if (++step.misses >= kVMStepMissLimit) {
            step.misses = 0;
            step.rest = kVMStepRest;
          }
          return {pc, sp};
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
        if (next == nullptr) return {pc, sp};
        context->self = next;
        context->sp = sp;
        place->switched = true;
        *last = step.lastPc;
        pc = step.target;
        m.self = next;
        c.SetInstances(m.self, m.other);
        c.stamp = c.ready = VM_NextStepStamp();
        continue;
      }
      case kShapeCallVars: [[unlikely]] {
        uint8_t* after = RunCallWithVariables(context, c, step, sp);
        if (after == nullptr) return {pc, sp};
        sp = after;
        goto entered;
      }
      case kShapeCallOneSum: {
        // Its own copy of the call, the one argument's sum folded in.
        uint8_t* after = RunCall<false>(context, c, step, sp, true);
        if (after == nullptr) return {pc, sp};
        sp = after;
        goto entered;
      }
      case kShapeCall: {
        uint8_t* after;
        after = RunCall<false>(context, c, step, sp, false);
        if (after == nullptr) return {pc, sp};
        sp = after;
      entered:
        // The callee runs from its start, its frame at the new top (the context's stack top
        // already), over the same stack and instances, without a locals list yet; a fresh mark,
        // as it runs over other locals (the frame keeps the caller's). The context's pcs are
        // the caller's still: *last is the callee's start, as the words' call leaves it.
        place->switched = true;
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
          if (next->steps.Count() == 0) return {pc, sp};  // code without steps runs word by word
          decoded = next;
          stepAt = &decoded->stepAt[0];
          steps = &decoded->steps[0];
          size = context->codeSize;
        }
        room = roomAt(sp);
        continue;
      }
      case kShapeReturn:
      case kShapeTestReturn:
      case kShapeExit: {
        ScriptValue value;
        if (step.shape == kShapeReturn) {
          if (!RunReturn(context, c, step, sp, &value)) return {pc, sp};
        } else if (step.shape == kShapeExit) {
          if (!RunExit(context, c, sp, &value)) return {pc, sp};
        } else {
          bool returning = false;
          if (!RunTestReturn(context, c, m, step, sp, &pc, last, &value, &returning)) return {pc, sp};
          if (!returning) continue;  // the branch alone
        }
        // One unwind for the three: the caller's code, locals and slots back, the value pushed
        // where the frame ends. Self and other stay (UnwindFrame's kInstancesKept): see below.
        bool codeChanged = false;
        uint8_t* const left = vm::UnwindFrame<true, false, true>(context, &codeChanged);
        uint8_t* after = vm::PushReturned(context, left + kVMFrameSize, value);
        // The caller's code goes on after its call, over its own frame, locals and instances,
        // with the mark it ran with before the call where it may (StepContext::floor): the frame
        // left (the callee's, `left`) keeps it, the returned value lying past it.
        // The context's pcs were left as the callee's: the frame's record gives the caller's call
        // word (*last, as the words' return leaves it) and the one after it.
        const uint64_t callerStamp = Load<uint64_t>(left + offsetof(VMCallFrame, callerStamp));
        sp = after;
        context->sp = sp;
        place->switched = true;
        *last = Load<int32_t>(left + offsetof(VMCallFrame, callPc));
        pc = Load<int32_t>(left + offsetof(VMCallFrame, returnPc));
        m.frame = context->frame;
        m.locals = context->locals;
        c.lists[SITE_LOCALS] = m.locals;
        // Self and other are the callee's, which a call keeps: the one step that moves self (the
        // with pass's next instance) keeps the pass's record on the callee's items, and a return
        // step runs only over none, so they are the caller's too.
        c.ready = VM_NextStepStamp();
        c.stamp = callerStamp >= c.floor ? callerStamp : c.ready;
        // The unwound frame gave back the caller's code buffer with its own words and size: a
        // recursive call's caller runs the same steps.
        if (codeChanged) {
          if (context->code == nullptr) return {pc, sp};
          decoded = StepsOf(context);
          if (decoded->steps.Count() == 0) return {pc, sp};
          stepAt = &decoded->stepAt[0];
          steps = &decoded->steps[0];
          size = context->codeSize;
        }
        room = roomAt(sp);
        continue;
      }
      // The last value of the shape's byte, which no step has, has a case of its own (the word
      // loop runs the step), so that the jump table has an entry for every value of the byte and
      // the dispatch makes no range test.
      case UINT8_MAX: [[unlikely]]
        return {pc, sp};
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
      return {pc, sp};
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
    if (pc > size) return {pc, sp};
    at = stepAt[pc];
    if (at == 0) return {pc, sp};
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
