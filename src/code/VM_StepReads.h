// What the step files (VM_Steps.cpp and the VM_Steps*.cpp beside it) share for reading a step's
// operands: the reads of a step's variable sites (lists, fields, built-in variables, argument
// slots) with the marks that let later reads take the node found straight, the element and field
// reads, and the node evaluator that computes a step's items in registers (Registers). Each
// answers false where the read or the operator has no fast answer; the general words then run.
// Internal to the step files; nothing else includes it. The reads and the routines kept out of
// line here (ReadFloatFieldSite, ReadSiteApart, ...) are defined in VM_Steps.cpp. Everything here
// runs on the main thread, which is the only one that runs script code.
#pragma once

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

// The id map is asked straight (its place never changes), so that the look-up makes no call.
extern InstanceIdMap& g_stepIdMap;

// Each step file keeps its own copy of what follows (internal linkage, as in one file), so that
// the compiler fits the calls of the routines kept out of line to their callers there.
namespace {

// An argument site read through the registry: later reads take the slot found straight.
[[gnu::cold, gnu::noinline]] inline void ResolveArgumentSite(VMVarSite& site, const ScriptValue* slot) {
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
[[gnu::noinline]] inline bool ReadBuiltinSite(const StepContext& c, const VMVarSite& site, double* out, uint32_t* kindWord) {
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
[[gnu::noinline]] inline bool StoreBuiltinSite(const StepContext& c, VMVarSite& site, double value) {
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
[[gnu::noinline]] inline bool ReadFloatFieldSite(const StepContext& c, VMVarSite& site, double* out,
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
[[gnu::noinline, gnu::cold]] inline bool ReadUnlistedSite(const StepContext& c, VMVarSite& site, double* out,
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
[[gnu::noinline]] inline SiteRead ReadSiteApart(const StepContext& c, VMVarSite& site) {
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
[[gnu::always_inline]] inline CInstance* KeepInstanceInline(int32_t selector) {
  CInstance* found = g_stepIdMap.Find(selector);
  g_VM.keptInstance = {selector, Hash_LastVersion(), found};
  return found;
}
[[gnu::noinline]] inline CInstance* KeepInstance(int32_t selector) { return KeepInstanceInline(selector); }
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
[[gnu::noinline]] inline bool CompareSiteText(const StepContext& c, VMVarSite& site, const VMNode& n,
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
[[gnu::noinline]] inline bool ReadIndex1(const StepContext& c, VMStep& step, const VMNode& n, int32_t* index,
                                  StepReads* reads) {
  double v = 0.0;
  if (!ReadSite(c, step.sites[n.site], &v, reads)) return false;
  *index = num::TruncInt32(v + n.d);
  return true;
}

// x mod the positive integer constant of a kMicroModConst node. Kept out of the evaluator, which
// the built-in call steps take in.
[[gnu::noinline]] inline double ModConstantNode(double x, const VMNode& n) {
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
[[gnu::noinline]] inline bool NoteTextItem(const StepContext& c, VMStep& step, int k, int depth, Registers* r,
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
[[gnu::noinline]] inline bool NoteTextConstant(VMStep& step, int k, int depth, Registers* r, const VariableNode** texts,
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

}  // namespace

}  // namespace vmrun
