#include "code/VM_WordLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

#include "code/Code_Function.h"
#include "code/GameData_Strings.h"
#include "code/Script_Main.h"
#include "code/VM_Arith.h"
#include "code/VM_Decoded.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_Frame.h"
#include "code/VM_Machine.h"
#include "code/VM_Ops.h"
#include "code/VM_Stack.h"
#include "code/VM_VariableRules.h"
#include "code/VM_Variables.h"
#include "debug/Debug_State.h"
#include "option/Option_Main.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_Names.h"

namespace vmrun {
namespace {

// ---- Argument slots ----

static_assert(kBuiltinVariableIdLimit <= kUserVariableBase, "declared globals are user variables");
//
// The built-in variables argument0 to argument15 read the call's argument slots through their
// getters. Their ids are looked up by name when the fast loop starts and the registry has changed
// since the last look-up, and each use checks that the id still has the getter found then, so a
// registry filled anew in another order only loses the shortcut. The ids found are kept in
// g_VM.argumentIds. The look-up runs once per registry change, so it stays out of the loop's code.
[[gnu::noinline, gnu::cold]] void FindArgumentIds() {
  VMArgumentIds found;
  found.registered = g_variable.builtinCount;
  found.generation = Variable_NextListEpoch();
  found.keys[0] = found.generation;
  found.keys[1] = ~found.generation;
  found.first = FindBuiltinVariable("argument0");
  if (found.first >= 0) {
    char name[16];
    for (int32_t i = 0; i < kArgumentSlotCount; ++i) {
      const int64_t id = static_cast<int64_t>(found.first) + i;
      if (id >= g_variable.builtinCount) break;
      const BuiltinVariableEntry& entry = g_variable.builtins[id];
      std::snprintf(name, sizeof(name), "argument%d", static_cast<int>(i));
      if (entry.name != nullptr && std::strcmp(entry.name, name) == 0) found.getters[i] = entry.getter;
    }
  }
  g_VM.argumentIds = found;
}

// The instance a built-in variable's reference reads or writes: self or other, or self for no
// selector (a built-in's id is never a declared global); null for any other selector or a
// missing instance, which go the general way.
inline CInstance* BuiltinInstance(const Machine& c, const VMReference& r) {
  switch (r.selector) {
    case SEL_SELF:
    case SEL_NOT_SPECIFIED: return c.self;
    case SEL_OTHER: return c.other;
    default: return nullptr;
  }
}

// push.v of a built-in variable of self or other (x, speed, alarm[i], ...): its getter's value,
// read as the general read reads it. Null, with nothing pushed, where the general handler must
// run (it reads again and reports a getter that fails).
[[gnu::noinline]] uint8_t* PushBuiltin(const Machine& c, const VMReference& r, uint8_t* sp) {
  CInstance* instance = BuiltinInstance(c, r);
  if (instance == nullptr || r.id >= g_variable.builtinCount) return nullptr;
  const BuiltinVariableGetter getter = g_variable.builtins[r.id].getter;
  if (getter == nullptr) return nullptr;
  ScriptValue value = RealValue(0.0);
  Variable_SetInstanceMissing(false);
  if (!getter(instance, r.index, &value)) {
    ReleaseValue(&value);
    return nullptr;
  }
  return PushValue(c, sp + r.taken, value);
}

// pop of a number into a built-in variable of self or other through its setter, as the general
// store makes it. False, with nothing stored, where the general handler must run: a variable
// without a setter, or a setter that refuses the value or the index (the general handler tries
// again and reports it; a refusal changes nothing).
inline bool StoreBuiltin(const Machine& c, const VMReference& r, const ScriptValue& value) {
  CInstance* instance = BuiltinInstance(c, r);
  if (instance == nullptr || r.id >= g_variable.builtinCount || value.Kind() != VALUE_REAL) return false;
  const BuiltinVariableEntry& entry = g_variable.builtins[r.id];
  if (entry.canSet != 1 || entry.setter == nullptr) return false;
  Variable_ClearArrayIndexError();
  return entry.setter(instance, r.index, &value) && g_variable.arrayIndexError.flag == 0;
}

// push.v: answers the new top, or null to leave the instruction to the general handler. Inlined
// into the loop: reads are the most frequent variable accesses.
[[gnu::always_inline]] inline uint8_t* PushVariable(const Machine& c, uint32_t word, uint32_t operand, uint8_t* sp) {
  // A selector naming an instance goes the general way.
  VMReference r;
  if ((operand & kVarSelectorBias) || !VMDecodeReference(word, operand, sp, c.frame - sp, &r)) return nullptr;
  CVariableList* list = ListFor(c, r.selector, r.id);
  if (list == nullptr) [[unlikely]] {
    if (r.id >= kBuiltinVariableIdLimit) return nullptr;
    // An argument slot holding a real, copied as its getter copies it (the getter's read leaves
    // the array-index flag as it is).
    const ScriptValue* slot = r.index == kWholeValueIndex ? ArgumentSlot(c, r.selector, r.id) : nullptr;
    if (slot == nullptr) return PushBuiltin(c, r, sp);
    if (slot->Kind() != VALUE_REAL) return nullptr;
    Variable_SetInstanceMissing(false);
    return PushValueParts(c, sp + r.taken, slot->bits, 0, slot->kind);
  }
  VariableNode* node = list->Lookup(r.id);
  if (r.index == kWholeValueIndex &&
      (node != nullptr ? node->value.Kind() == VALUE_REAL : !g_Options.uninitialisedVariables)) {
    // A real, or a variable not set yet (real 0): copied as the list's read copies it.
    Variable_SetInstanceMissing(false);
    Variable_ClearArrayIndexError();
    if (node == nullptr) return PushReal(c, sp + r.taken, 0.0);
    return PushValueParts(c, sp + r.taken, node->value.bits, 0, node->value.kind);
  }
  if (node != nullptr && r.index >= 0 && node->value.Kind() == VALUE_ARRAY && node->value.arr != nullptr) {
    // An element that is a real: the list's read, in place (which makes an array nobody owns
    // the variable's).
    const ScriptValue* element = VMElementAt(node->value.arr, r.index);
    if (element != nullptr && element->Kind() == VALUE_REAL) {
      VMClaimForRead(&node->value);
      Variable_SetInstanceMissing(false);
      Variable_ClearArrayIndexError();
      return PushValueParts(c, sp + r.taken, element->bits, 0, element->kind);
    }
  }
  ScriptValue value;
  if (node != nullptr && (r.index == kWholeValueIndex || node->value.Kind() == VALUE_ARRAY)) {
    // Any other whole value, or an element: the list's own read. One that fails changed nothing
    // the general handler will not do again, and that handler reports it.
    value = RealValue(0.0);
    Variable_SetInstanceMissing(false);
    if (!list->Get(r.id, r.index, &value)) {
      ReleaseValue(&value);
      return nullptr;
    }
  } else {
    return nullptr;
  }
  return PushValue(c, sp + r.taken, value);
}

// pop.v.* and pop.i.*: answers the new top, or null to leave the instruction to the general
// handler. Kept out of the loop's code, which stays small enough for the compiler to keep its
// state in registers.
[[gnu::noinline]] uint8_t* PopVariable(const Machine& c, uint32_t word, uint32_t operand, uint8_t* sp) {
  const uint8_t t1 = WordT1(word), t2 = WordT2(word);
  if (t1 != VT_VAR && t1 != VT_INT) return nullptr;
  const int32_t valueSize = VMStackSize(t2);
  if (valueSize == 0) return nullptr;
  // pop.v: the value was pushed first, the reference's items are above it; pop.i: the value was
  // pushed last.
  const uint8_t* referenceAt = t1 == VT_VAR ? sp : sp + valueSize;
  VMReference r;
  if ((operand & kVarSelectorBias) || !VMDecodeReference(word, operand, referenceAt, c.frame - referenceAt, &r)) {
    return nullptr;
  }
  if (c.Used(sp) < r.taken + valueSize) return nullptr;
  const uint8_t* valueAt = t1 == VT_VAR ? sp + r.taken : sp;

  ScriptValue value;
  switch (t2) {
    case VT_DOUBLE: value = RealValue(Load<double>(valueAt)); break;
    case VT_INT: value = RealValue(Load<int32_t>(valueAt)); break;
    case VT_LONG: value = RealValue(static_cast<double>(Load<int64_t>(valueAt))); break;
    case VT_BOOL: value = RealValue(Load<int32_t>(valueAt) != 0 ? 1.0 : 0.0); break;
    case VT_VAR:
      if (*c.TagAt(valueAt) != vm::TAG_VALUE) return nullptr;
      value.bits = Load<uint64_t>(valueAt);
      value.flags = Load<uint32_t>(valueAt + 8);
      value.kind = KindWordAt(valueAt);
      break;
    default: return nullptr;
  }
  // Negative element indices are reported by the general handler.
  if (r.index != kWholeValueIndex && r.index < 0) return nullptr;
  CVariableList* list = ListFor(c, r.selector, r.id);
  if (list == nullptr) {
    if (r.id >= kBuiltinVariableIdLimit || !StoreBuiltin(c, r, value)) return nullptr;
    const int32_t taken = r.taken + valueSize;
    c.TagRawBytes(sp, taken);
    return sp + taken;
  }
  // With a whole variable or an index of 0 or more the store cannot fail.
  bool moved;
  VMStoreInList(list, r.id, r.index, value, t2 == VT_VAR, &moved);
  if (t2 == VT_VAR && !moved) ReleaseValue(&value);  // the stack's copy, now stored
  const int32_t taken = r.taken + valueSize;
  c.TagRawBytes(sp, taken);
  return sp + taken;
}

// ---- Computing instructions ----

// add, sub, mul, div, mod and rem. Two raw ints compute in wrapping 32-bit arithmetic to a raw
// int (a zero divisor goes the general way, which reports it); otherwise both are read as doubles, and the
// result is a whole value when either operand was one, else a raw double.
template <uint8_t kOp>
inline uint8_t* Arithmetic(const Machine& c, uint32_t word, uint8_t* sp) {
  const uint8_t rightType = WordT1(word), leftType = WordT2(word);
  const int32_t rightSize = VMStackSize(rightType), leftSize = VMStackSize(leftType);
  if (rightSize == 0 || leftSize == 0 || c.Used(sp) < rightSize + leftSize) return nullptr;
  Number right{}, left{};
  if (!ReadNumber(c, sp, rightType, &right) || !ReadNumber(c, sp + rightSize, leftType, &left)) return nullptr;
  uint8_t* base = sp + rightSize + leftSize;
  // A division by zero is reported by the general handler.
  int32_t i = 0;
  double v = 0.0;
  if (!VMArithOn<kOp>(left.isInt, right.isInt, left.i, left.d, right.i, right.d, &i, &v)) return nullptr;
  if (left.isInt && right.isInt) return PushI32(c, base, i);
  if (left.isValue || right.isValue) return PushReal(c, base, v);
  base -= 8;
  Store(base, v);
  TagRaw8(c, base);
  return base;
}

// The text of an add operand at p of stack type `type`: a raw text item (its handle's text) or a
// whole value holding a text; false for anything else (a number, a handle the table does not
// hold), which the general handler types and reports.
inline bool PeekText(const Machine& c, const VMExecContext* context, const uint8_t* p, uint8_t type, const char** text) {
  if (type == VT_STRING) return vm::StringPeek(context, Load<uint32_t>(p), text);
  if (*c.TagAt(p) != vm::TAG_VALUE || (KindWordAt(p) & kValueKindMask) != VALUE_STRING) return false;
  std::memcpy(text, p, sizeof(*text));
  return true;
}

// Takes an add operand off the stack, as the general handler consumes it: a whole value's text is
// released, a raw text item's taken from the table and freed.
inline void TakeText(VMExecContext* context, const uint8_t* p, uint8_t type) {
  if (type == VT_STRING) {
    char* text = nullptr;
    if (vm::StringTake(context, Load<uint32_t>(p), &text)) MemoryManager::Free(text);
    return;
  }
  ScriptValue v = vm::LoadValue(p);
  ReleaseValue(&v);
}

// add of two texts, each a raw text item or a whole value holding a text: the joined text, left
// as a whole value when either operand was one, else as a raw text item (as the general handler
// leaves it). Null for anything else (numbers, a joined text longer than the machine allows),
// which goes the general way.
inline uint8_t* JoinTexts(const Machine& c, VMExecContext* context, uint32_t word, uint8_t* sp) {
  const uint8_t rightType = WordT1(word), leftType = WordT2(word);
  if ((rightType != VT_STRING && rightType != VT_VAR) || (leftType != VT_STRING && leftType != VT_VAR)) return nullptr;
  const int32_t rightSize = VMStackSize(rightType), leftSize = VMStackSize(leftType);
  if (c.Used(sp) < rightSize + leftSize) return nullptr;
  const char* right = nullptr;
  const char* left = nullptr;
  if (!PeekText(c, context, sp, rightType, &right) || !PeekText(c, context, sp + rightSize, leftType, &left)) {
    return nullptr;
  }
  const size_t leftLength = left != nullptr ? std::strlen(left) : 0;
  const size_t rightLength = right != nullptr ? std::strlen(right) : 0;
  if (static_cast<int64_t>(leftLength + rightLength) > kVMMaxTextLength) return nullptr;
  char* text = MemoryManager::NewText(leftLength + rightLength);
  if (leftLength > 0) std::memcpy(text, left, leftLength);
  if (rightLength > 0) std::memcpy(text + leftLength, right, rightLength);
  TakeText(context, sp, rightType);
  TakeText(context, sp + rightSize, leftType);
  uint8_t* base = sp + rightSize + leftSize;
  if (rightType == VT_VAR || leftType == VT_VAR) {
    uint64_t bits = 0;
    std::memcpy(&bits, &text, sizeof(text));
    return PushValueParts(c, base, bits, 0, VALUE_STRING);
  }
  const uint32_t handle = vm::StringAdd(context, text);
  base -= 4;
  Store(base, handle);
  *c.TagAt(base) = vm::TAG_STRING;
  return base;
}

// push.s: a copy of the string table's text as a raw text item; null for an index the table does
// not hold (the general handler reports it).
inline uint8_t* PushTableString(const Machine& c, VMExecContext* context, int32_t index, uint8_t* sp) {
  const char* text = nullptr;
  if (!StringTable_Get(index, &text)) return nullptr;
  const uint32_t handle = vm::StringAdd(context, DuplicateString(text));
  sp -= 4;
  Store(sp, handle);
  *c.TagAt(sp) = vm::TAG_STRING;
  return sp;
}

// slt, sle, seq, sne, sge and sgt on numbers; the raw int truth value is pushed.
template <uint8_t kOp>
inline uint8_t* Comparison(const Machine& c, uint32_t word, uint8_t* sp) {
  const uint8_t rightType = WordT1(word), leftType = WordT2(word);
  const int32_t rightSize = VMStackSize(rightType), leftSize = VMStackSize(leftType);
  if (rightSize == 0 || leftSize == 0 || c.Used(sp) < rightSize + leftSize) return nullptr;
  Number right{}, left{};
  if (!ReadNumber(c, sp, rightType, &right) || !ReadNumber(c, sp + rightSize, leftType, &left)) return nullptr;
  const double difference = VMNumberDifference(left.isInt, right.isInt, left.i, left.d, right.i, right.d);
  return PushI32(c, sp + rightSize + leftSize, VMCompareDifference(kOp, difference, g_variable.MathEpsilon) ? 1 : 0);
}

// conv.v.i, conv.i.b and conv.i.v.
inline uint8_t* Conversion(const Machine& c, uint32_t word, uint8_t* sp) {
  const uint8_t from = WordT1(word), to = WordT2(word);
  Number n{};
  if (from == VT_VAR && to == VT_INT) {
    if (c.Used(sp) < 16 || !ReadNumber(c, sp, VT_VAR, &n)) return nullptr;
    return PushI32(c, sp + 16, num::TruncInt32(n.d));
  }
  if (from == VT_INT && (to == VT_BOOL || to == VT_VAR)) {
    if (c.Used(sp) < 4) return nullptr;
    const int32_t i = Load<int32_t>(sp);
    return to == VT_BOOL ? PushI32(c, sp + 4, i > 0 ? 1 : 0) : PushReal(c, sp + 4, i);
  }
  return nullptr;
}

// dup.i of one or more raw ints.
inline uint8_t* Duplicate(const Machine& c, uint32_t word, uint8_t* sp) {
  const int32_t count = WordImmediate(word) + 1;
  if (count < 1) return nullptr;
  const int64_t bytes = static_cast<int64_t>(count) * 4;
  if (c.Used(sp) < bytes || sp - c.base < bytes + kVMStackReserve) return nullptr;
  std::memmove(sp - bytes, sp, static_cast<size_t>(bytes));
  c.TagRawBytes(sp - bytes, static_cast<int32_t>(bytes));
  return sp - bytes;
}

// dup.v of one whole value holding a real: the copy owns nothing, so it is the value's bytes.
inline uint8_t* DuplicateReal(const Machine& c, uint32_t word, uint8_t* sp) {
  if (WordImmediate(word) != 0 || c.Used(sp) < 16 || sp - c.base < 16 + kVMStackReserve) return nullptr;
  if (*c.TagAt(sp) != vm::TAG_VALUE || (KindWordAt(sp) & kValueKindMask) != VALUE_REAL) return nullptr;
  return PushValueParts(c, sp, Load<uint64_t>(sp), 0, KindWordAt(sp));
}

// `dup.v; push k; s<comparison>.*.v; bt / bf`, the test of one case of a switch: the value on
// the stack compared with the constant k, and the branch taken (and counted) on the answer. The
// value is compared where it lies, without the copy the dup would make (for a text, a new block),
// and the constant is read where the code holds it. Serves a real against push.e, push.i or
// push.d and a text against push.s; answers the word to run next (setting *last to the branch),
// or -1 with nothing changed for anything else, which runs word by word.
[[gnu::always_inline]] inline int64_t CaseTest(const Machine& c, const uint8_t* code, int64_t size, int64_t pc,
                                               uint32_t word, const uint8_t* sp, int64_t* last) {
  if (WordImmediate(word) != 0 || pc + 16 > size || c.Used(sp) < 16 || *c.TagAt(sp) != vm::TAG_VALUE) return -1;
  const uint32_t push = Load<uint32_t>(code + pc + 4);
  if (WordOpcode(push) != OP_PUSH) return -1;
  const uint8_t pushType = WordT1(push);
  int64_t at = pc + 4;  // the comparison word
  switch (pushType) {
    case VT_ERROR: at += 4; break;
    case VT_INT:
    case VT_STRING: at += 8; break;
    case VT_DOUBLE: at += 12; break;
    default: return -1;
  }
  if (at + 8 > size) return -1;
  const uint32_t compare = Load<uint32_t>(code + at), branch = Load<uint32_t>(code + at + 4);
  const uint8_t compareOp = WordOpcode(compare), branchOp = WordOpcode(branch);
  const uint8_t constantType = pushType == VT_ERROR ? static_cast<uint8_t>(VT_INT) : pushType;
  if (compareOp < OP_SLT || compareOp > OP_SGT || WordT1(compare) != constantType || WordT2(compare) != VT_VAR ||
      (branchOp != OP_BT && branchOp != OP_BF)) {
    return -1;
  }
  const uint32_t kind = KindWordAt(sp) & kValueKindMask;
  bool truth;
  if (pushType == VT_STRING) {
    const char* text = nullptr;
    if (kind != VALUE_STRING || !StringTable_Get(Load<int32_t>(code + pc + 8), &text)) return -1;
    truth = VMCompareTexts(compareOp, Load<const char*>(sp), text);
  } else {
    if (kind != VALUE_REAL) return -1;
    double k;
    switch (pushType) {
      case VT_ERROR: k = WordImmediate(push); break;
      case VT_INT: k = Load<int32_t>(code + pc + 8); break;
      default: k = Load<double>(code + pc + 8); break;
    }
    truth = VMCompareDifference(compareOp, Load<double>(sp) - k, g_variable.MathEpsilon);
  }
  const int64_t branchAt = at + 4;
  const int64_t target = branchAt + 4 * static_cast<int64_t>(WordBranchOffset(branch));
  const bool jump = truth == (branchOp == OP_BT);
  if ((jump && (target < 0 || target > size || (target & 3) != 0)) || !CountBranch()) return -1;
  *last = branchAt;
  return jump ? target : branchAt + 4;
}

// neg of a raw double or of a whole value holding a real, in place (the value keeps its kind word
// and spare word).
inline uint8_t* Negate(const Machine& c, uint32_t word, uint8_t* sp) {
  if (WordT1(word) == VT_VAR) {
    if (c.Used(sp) < 16 || *c.TagAt(sp) != vm::TAG_VALUE || (KindWordAt(sp) & kValueKindMask) != VALUE_REAL) {
      return nullptr;
    }
  } else if (c.Used(sp) < 8) {
    return nullptr;
  }
  Store(sp, -Load<double>(sp));
  return sp;
}

// and, or and xor of two truth values.
inline uint8_t* TruthLogic(const Machine& c, uint32_t word, uint8_t* sp) {
  if (c.Used(sp) < 8) return nullptr;
  return PushI32(c, sp + 8, VMTruthLogic(WordOpcode(word), Load<int32_t>(sp + 4), Load<int32_t>(sp)));
}

// popz of a raw item or a whole value.
inline uint8_t* Discard(const Machine& c, uint32_t word, uint8_t* sp) {
  const uint8_t type = WordT1(word);
  const int32_t itemSize = VMStackSize(type);
  if (c.Used(sp) < itemSize) return nullptr;
  if (type == VT_VAR) {
    if (*c.TagAt(sp) != vm::TAG_VALUE) return nullptr;
    ScriptValue v = vm::LoadValue(sp);
    ReleaseValue(&v);
  }
  c.TagRawBytes(sp, itemSize);
  return sp + itemSize;
}

// ---- Dispatch ----

// The instruction classes of the fast loop. The class of a word is read from a table indexed by
// its top 16 bits (opcode, second type, first type), so each handler knows its form.
enum FastClass : uint8_t {
  F_SLOW,    // no fast path
  F_PUSH_E,  // push.e
  F_PUSH_4,  // push.i .b .f
  F_PUSH_8,  // push.d .l
  F_PUSH_V,  // push.v
  F_PUSH_S,  // push.s
  F_POP,     // pop.v.* and pop.i.*
  F_ADD,
  F_SUB,
  F_MUL,
  F_DIV,
  F_REM,
  F_MOD,
  F_SLT,
  F_SLE,
  F_SEQ,
  F_SNE,
  F_SGE,
  F_SGT,
  F_CONV,
  F_DUP,
  F_DUP_V,  // dup.v
  F_NEG,    // neg.v, neg.d
  F_LOGIC,  // and.b.b, or.b.b, xor.b.b
  F_POPZ,
  F_B,
  F_BT,
  F_BF,
  F_CALL,  // call.i
  F_RET,   // ret.v
  F_ADD_TEXT,  // add with a raw text item on either side (add.v.v of texts is F_ADD's)
};

constexpr uint8_t ClassOf(uint32_t top) {
  const uint8_t opcode = static_cast<uint8_t>(top >> 8);
  const uint8_t t1 = top & 0xF, t2 = (top >> 4) & 0xF;
  const bool numeric = (t1 == VT_DOUBLE || t1 == VT_INT || t1 == VT_VAR) &&
                       (t2 == VT_DOUBLE || t2 == VT_INT || t2 == VT_VAR);
  switch (opcode) {
    case OP_PUSH:
      if (t1 == VT_ERROR) return F_PUSH_E;
      if (t1 == VT_INT || t1 == VT_BOOL || t1 == VT_FLOAT) return F_PUSH_4;
      if (t1 == VT_DOUBLE || t1 == VT_LONG) return F_PUSH_8;
      if (t1 == VT_VAR) return F_PUSH_V;
      if (t1 == VT_STRING) return F_PUSH_S;
      return F_SLOW;
    case OP_POP:
      return (t1 == VT_VAR || t1 == VT_INT) && t2 != VT_STRING && VMStackSize(t2) != 0 ? F_POP : F_SLOW;
    case OP_ADD:
      if (numeric) return F_ADD;
      return (t1 == VT_STRING || t1 == VT_VAR) && (t2 == VT_STRING || t2 == VT_VAR) ? F_ADD_TEXT : F_SLOW;
    case OP_SUB: return numeric ? F_SUB : F_SLOW;
    case OP_MUL: return numeric ? F_MUL : F_SLOW;
    case OP_DIV: return numeric ? F_DIV : F_SLOW;
    case OP_REM: return numeric ? F_REM : F_SLOW;
    case OP_MOD: return numeric ? F_MOD : F_SLOW;
    case OP_SLT: return numeric ? F_SLT : F_SLOW;
    case OP_SLE: return numeric ? F_SLE : F_SLOW;
    case OP_SEQ: return numeric ? F_SEQ : F_SLOW;
    case OP_SNE: return numeric ? F_SNE : F_SLOW;
    case OP_SGE: return numeric ? F_SGE : F_SLOW;
    case OP_SGT: return numeric ? F_SGT : F_SLOW;
    case OP_CONV:
      return (t1 == VT_VAR && t2 == VT_INT) || (t1 == VT_INT && (t2 == VT_BOOL || t2 == VT_VAR)) ? F_CONV : F_SLOW;
    case OP_DUP:
      if (t2 != 0) return F_SLOW;
      return t1 == VT_INT ? F_DUP : t1 == VT_VAR ? F_DUP_V : F_SLOW;
    case OP_AND:
    case OP_OR:
    case OP_XOR: return t1 == VT_BOOL && t2 == VT_BOOL ? F_LOGIC : F_SLOW;
    case OP_NEG: return t1 == VT_VAR || t1 == VT_DOUBLE ? F_NEG : F_SLOW;
    case OP_POPZ: return t1 != VT_STRING && VMStackSize(t1) != 0 ? F_POPZ : F_SLOW;
    // Branch words keep their offset in these bits: every value is the branch.
    case OP_B: return F_B;
    case OP_BT: return F_BT;
    case OP_BF: return F_BF;
    case OP_CALL: return t1 == VT_INT ? F_CALL : F_SLOW;
    case OP_RET: return t1 == VT_VAR ? F_RET : F_SLOW;
    default: return F_SLOW;
  }
}

struct ClassTable {
  uint8_t classes[65536] = {};
  constexpr ClassTable() {
    for (uint32_t top = 0; top < 65536; ++top) classes[top] = ClassOf(top);
  }
};
// Filled at start-up (too many steps for every compiler to evaluate as a constant).
const ClassTable kClassTable;

// ---- Fused steps ----
//
// A push of a real variable that the next instructions consume at once runs together with them
// as one step: `push.v b; op` with the left operand already on the stack, `push.v a; push b; op`,
// and the latter followed by the pop that stores the result or the branch that takes the truth
// value. Such a step does what the instructions one by one would do: the same result where it
// would be left, the same variable written, the same branch taken and counted, the error flags
// cleared as the reads clear them. Only the items that would have been pushed and consumed within
// the step are not written below the stack top, where nothing reads them.

// The whole variable a push.v or pop.v word refers to: its list and node (null while it is not
// set), when the reference has its selector in the word and the list is one the fast paths reach.
[[gnu::always_inline]] inline bool WholeVariable(const Machine& c, uint32_t word, uint32_t operand, CVariableList** list,
                          VariableNode** node) {
  if ((operand & (kVarWhole | kVarSelectorInWord | kVarSelectorBias)) != (kVarWhole | kVarSelectorInWord)) return false;
  const int32_t id = static_cast<int32_t>(operand & kVarIdMask);
  *list = ListFor(c, WordImmediate(word), id);
  if (*list == nullptr) return false;
  *node = (*list)->Lookup(id);
  return true;
}

// The real a whole-variable push would push (a variable not set yet reads as 0).
[[gnu::always_inline]] inline bool ReadWholeReal(const Machine& c, uint32_t word, uint32_t operand, double* out) {
  CVariableList* list;
  VariableNode* node;
  if (!WholeVariable(c, word, operand, &list, &node)) [[unlikely]] {
    // An argument slot: the fused steps clear the array-index flag after their reads, which the
    // getter's read does not, so the slot is read here only while the flag is clear anyway.
    const int32_t id = static_cast<int32_t>(operand & kVarIdMask);
    if (id >= kBuiltinVariableIdLimit || g_variable.arrayIndexError.flag != 0 ||
        (operand & (kVarWhole | kVarSelectorInWord | kVarSelectorBias)) != (kVarWhole | kVarSelectorInWord)) {
      return false;
    }
    const ScriptValue* slot = ArgumentSlot(c, WordImmediate(word), id);
    if (slot == nullptr || slot->Kind() != VALUE_REAL) return false;
    *out = slot->real;
    return true;
  }
  if (node == nullptr) {
    if (g_Options.uninitialisedVariables) return false;
    *out = 0.0;
    return true;
  }
  if (node->value.Kind() != VALUE_REAL) return false;
  *out = node->value.real;
  return true;
}

// pop.v.v of a real into a whole variable that exists and holds nothing it owns; false (nothing
// written) otherwise.
[[gnu::always_inline]] inline bool StoreWholeReal(const Machine& c, uint32_t word, uint32_t operand, double v) {
  if (WordT1(word) != VT_VAR || WordT2(word) != VT_VAR) return false;
  CVariableList* list;
  VariableNode* node;
  if (!WholeVariable(c, word, operand, &list, &node) || node == nullptr) return false;
  if (!VMOwnsNothing(node->value)) return false;
  Variable_ClearArrayIndexError();
  SetReal(&node->value, v);
  return true;
}

// `push.v s; push.s text; add.s.v; pop.v.v s` with s a whole variable holding a text: the text
// grows in its own block (which may move) instead of being copied onto the stack, joined into a
// new block and copied back. Answers the offset after the pop, or -1 when the four instructions
// are not that (nothing is changed then).
[[gnu::always_inline]] inline int64_t AppendText(const Machine& c, const uint8_t* code, int64_t size, int64_t pc,
                                                  uint32_t word, uint32_t operand) {
  if (pc + 28 > size) return -1;
  const uint32_t push = Load<uint32_t>(code + pc + 8);
  if (WordOpcode(push) != OP_PUSH || WordT1(push) != VT_STRING) return -1;
  const uint32_t add = Load<uint32_t>(code + pc + 16), pop = Load<uint32_t>(code + pc + 20);
  if (WordOpcode(add) != OP_ADD || WordT1(add) != VT_STRING || WordT2(add) != VT_VAR) return -1;
  if (WordOpcode(pop) != OP_POP || WordT1(pop) != VT_VAR || WordT2(pop) != VT_VAR) return -1;
  CVariableList* list;
  VariableNode* node;
  VariableNode* stored;
  if (!WholeVariable(c, word, operand, &list, &node) || node == nullptr || node->value.Kind() != VALUE_STRING) {
    return -1;
  }
  if (!WholeVariable(c, pop, Load<uint32_t>(code + pc + 24), &list, &stored) || stored != node) return -1;
  const char* text = nullptr;
  if (!StringTable_Get(Load<int32_t>(code + pc + 12), &text)) return -1;
  char* held = node->value.str;
  size_t heldLength = 0;
  if (held != nullptr) {
    const bool known = held == g_VM.appendText &&
                       g_VM.appendAllocations == MemoryManager::g_memory.AllocCount.load(std::memory_order_relaxed);
    heldLength = known ? static_cast<size_t>(g_VM.appendLength) : std::strlen(held);
  }
  const size_t textLength = text != nullptr ? std::strlen(text) : 0;
  const uint64_t joined = static_cast<uint64_t>(heldLength) + textLength;
  if (joined > static_cast<uint64_t>(kVMMaxTextLength)) return -1;  // reported by the general handler
  // The block grows by doubling, so that appends one after another reach the C runtime only now
  // and then; the room past the terminator is zero-filled.
  char* grown = held;
  if (held == nullptr || MemoryManager::OwnBlockSize(held) < joined + 1) {
    const uint64_t room = held != nullptr ? std::max<uint64_t>(joined + 1, 2ull * MemoryManager::OwnBlockSize(held)) : joined + 1;
    grown = static_cast<char*>(Grow_Resize(held, static_cast<int64_t>(std::min<uint64_t>(room, kVMMaxTextLength + 1)), 1));
  }
  if (textLength > 0) std::memcpy(grown + heldLength, text, textLength);
  grown[joined] = '\0';
  g_VM.appendText = grown;
  g_VM.appendLength = static_cast<int64_t>(joined);
  g_VM.appendAllocations = MemoryManager::g_memory.AllocCount.load(std::memory_order_relaxed);
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  node->value.str = grown;
  node->value.kind = VALUE_STRING;
  return pc + 28;
}

// `push.v s; push.s k; s<comparison>.s.v` with s a whole variable holding a text: the comparison
// of the variable's text with the constant's, read where they are held, without the two copies the
// pushes would make. Answers the offset after the comparison with its answer in *truth, or -1 when
// the words are not that (nothing is changed then).
[[gnu::always_inline]] inline int64_t CompareVariableText(const Machine& c, const uint8_t* code, int64_t size,
                                                          int64_t pc, uint32_t word, uint32_t operand, bool* truth) {
  if (pc + 20 > size) return -1;
  const uint32_t push = Load<uint32_t>(code + pc + 8), compare = Load<uint32_t>(code + pc + 16);
  if (WordOpcode(push) != OP_PUSH || WordT1(push) != VT_STRING) return -1;
  const uint8_t compareOp = WordOpcode(compare);
  if (compareOp < OP_SLT || compareOp > OP_SGT || WordT1(compare) != VT_STRING || WordT2(compare) != VT_VAR) return -1;
  CVariableList* list;
  VariableNode* node;
  if (!WholeVariable(c, word, operand, &list, &node) || node == nullptr || node->value.Kind() != VALUE_STRING) {
    return -1;
  }
  const char* text = nullptr;
  if (!StringTable_Get(Load<int32_t>(code + pc + 12), &text)) return -1;
  // As the variable's read leaves the flags.
  Variable_SetInstanceMissing(false);
  Variable_ClearArrayIndexError();
  *truth = VMCompareTexts(compareOp, node->value.str, text);
  return pc + 20;
}

// A script frame unwound for the word loop's return, out of the loop, whose values stay in
// registers.
[[gnu::noinline]] uint8_t* UnwindForReturn(VMExecContext* context) { return vm::UnwindFrame(context); }

}  // namespace
}  // namespace vmrun

uint8_t* VMRunFast(VMExecContext* context, uint8_t* sp) {
  using namespace vmrun;
  Machine c{context->stackBase, context->stackTags, context->frame,
            context->locals,    context->self,      context->other};
  const VMArgumentIds& ids = g_VM.argumentIds;
  if (ids.registered != g_variable.builtinCount || (ids.first >= 0 && ids.first < g_variable.builtinCount &&
                                                    g_variable.builtins[ids.first].getter != ids.getters[0])) {
    FindArgumentIds();
  }
  const uint8_t* code = reinterpret_cast<const uint8_t*>(context->words);
  int64_t size = context->codeSize;
  // Offsets in 64 bits, so that looking a few words ahead can never overflow.
  int64_t pc = context->nextPc;
  // The last instruction run here.
  int64_t last = -1;
  uint32_t word = 0;
  uint8_t* top = nullptr;
  VMDecoded* decoded = nullptr;
  const int32_t* stepAt = nullptr;

  // In the order of FastClass.
  static const void* const kLabels[] = {
      &&slow,  &&push_e, &&push_4, &&push_8, &&push_v, &&push_s, &&pop, &&add,  &&sub,  &&mul,
      &&div,   &&rem,    &&mod,    &&slt,    &&sle,    &&seq,    &&sne, &&sge,  &&sgt,  &&conv,
      &&dup,   &&dup_v,  &&neg,    &&logic,  &&popz,   &&b,      &&bt,  &&bf,   &&call, &&ret,
      &&add_text,
  };

// Each handler ends in its own copy of the dispatch, which keeps the processor's prediction of
// what follows each instruction apart.
#define FAST_DISPATCH()                                                 \
  do {                                                                  \
    if (pc + 4 > size || sp - c.base < kVMStackReserve) goto leave;     \
    if (stepAt != nullptr && stepAt[pc] != 0) {                         \
      /* Decoded steps run from here; the word where they stop runs */  \
      /* as a word (a step whose guards failed, or no step).          */ \
      const StepsEnd end = RunSteps(c, decoded, pc, size, last, context, sp); \
      pc = end.pc;                                                      \
      last = end.last;                                                  \
      sp = context->sp;                                                 \
      if (context->stepsSwitched) goto resync;                          \
      if (pc + 4 > size) goto leave;                                    \
    }                                                                   \
    word = Load<uint32_t>(code + pc);                                   \
    goto* kLabels[kClassTable.classes[word >> 16]];                     \
  } while (0)
// Moves on to the instruction at `following` with the stack top `top`.
#define FAST_ADVANCE(following) \
  do {                          \
    sp = top;                   \
    last = pc;                  \
    pc = (following);           \
    FAST_DISPATCH();            \
  } while (0)
#define FAST_ADVANCE_OR_LEAVE(following) \
  do {                                   \
    if (top == nullptr) goto slow;       \
    FAST_ADVANCE(following);             \
  } while (0)
// A comparison whose truth value a bt or bf right after it consumes: the pair runs as one step
// (the truth value is still written where the comparison leaves it).
#define FAST_COMPARE(op)                                                                      \
  do {                                                                                        \
    top = Comparison<op>(c, word, sp);                                                        \
    if (top == nullptr) goto slow;                                                            \
    if (pc + 8 <= size) {                                                                     \
      const uint32_t following = Load<uint32_t>(code + pc + 4);                               \
      const uint8_t branch = WordOpcode(following);                                           \
      if (branch == OP_BT || branch == OP_BF) {                                               \
        const int64_t at = pc + 4;                                                            \
        const int64_t target = static_cast<int64_t>(at) + 4 * static_cast<int64_t>(WordBranchOffset(following)); \
        const bool jump = (Load<int32_t>(top) != 0) == (branch == OP_BT);                    \
        if ((!jump || (target >= 0 && target <= size && (target & 3) == 0)) && CountBranch()) { \
          sp = top + 4;                                                                       \
          last = at;                                                                          \
          pc = jump ? target : at + 4;                                                        \
          FAST_DISPATCH();                                                                    \
        }                                                                                     \
      }                                                                                       \
    }                                                                                         \
    FAST_ADVANCE(pc + 4);                                                                     \
  } while (0)

  goto resume;

push_e:
  top = PushI32(c, sp, WordImmediate(word));
  FAST_ADVANCE(pc + 4);
push_4:
  if (pc + 8 > size) goto slow;
  top = PushI32(c, sp, Load<int32_t>(code + pc + 4));
  FAST_ADVANCE(pc + 8);
push_8:
  if (pc + 12 > size) goto slow;
  top = PushRaw8(c, sp, code + pc + 4);
  FAST_ADVANCE(pc + 12);
push_v: {
  if (pc + 8 > size) goto slow;
  const uint32_t operand = Load<uint32_t>(code + pc + 4);
  const int64_t appended = sp - c.base >= kVMStackReserve + 32 ? AppendText(c, code, size, pc, word, operand) : -1;
  if (appended >= 0) {
    last = pc + 20;
    pc = appended;
    FAST_DISPATCH();
  }
  bool textTruth;
  const int64_t compared =
      sp - c.base >= kVMStackReserve + 32 ? CompareVariableText(c, code, size, pc, word, operand, &textTruth) : -1;
  if (compared >= 0) {
    // The truth value is left for the next word, or taken by a bt or bf right after it.
    if (compared + 4 <= size) {
      const uint32_t branch = Load<uint32_t>(code + compared);
      const uint8_t branchOp = WordOpcode(branch);
      if (branchOp == OP_BT || branchOp == OP_BF) {
        const int64_t target = compared + 4 * static_cast<int64_t>(WordBranchOffset(branch));
        const bool jump = textTruth == (branchOp == OP_BT);
        if ((!jump || (target >= 0 && target <= size && (target & 3) == 0)) && CountBranch()) {
          last = compared;
          pc = jump ? target : compared + 4;
          FAST_DISPATCH();
        }
      }
    }
    top = PushI32(c, sp, textTruth ? 1 : 0);
    sp = top;
    last = compared - 4;
    pc = compared;
    FAST_DISPATCH();
  }
  double x;
  // The fused forms push up to 32 bytes before their last word: they run only where none of
  // their words would find the stack due to grow (the word after the push checks it).
  if (pc + 12 <= size && sp - c.base >= kVMStackReserve + 32 && ReadWholeReal(c, word, operand, &x)) {
    const uint32_t second = Load<uint32_t>(code + pc + 8);
    const uint8_t secondOp = WordOpcode(second);
    const uint8_t secondClass = kClassTable.classes[second >> 16];
    if (secondClass >= F_ADD && secondClass <= F_MUL && WordT1(second) == VT_VAR) {
      // push.v b; op.v.*: the left operand is on the stack.
      const uint8_t leftType = WordT2(second);
      const int32_t leftSize = VMStackSize(leftType);
      Number left{};
      if (c.Used(sp) >= leftSize && ReadNumber(c, sp, leftType, &left)) {
        Variable_SetInstanceMissing(false);
        Variable_ClearArrayIndexError();
        top = PushReal(c, sp + leftSize, VMRealAddSubMul(secondOp, left.AsDouble(), x));
        sp = top;
        last = pc + 8;
        pc += 12;
        FAST_DISPATCH();
      }
    }
    // push.v a; push.e / push.i / push.v b; then an operator on the two.
    double y = 0;
    int64_t third = -1;
    uint8_t rightType = VT_INT;
    if (secondClass == F_PUSH_E) {
      y = WordImmediate(second);
      third = pc + 12;
    } else if (secondClass == F_PUSH_4 && WordT1(second) == VT_INT && pc + 16 <= size) {
      y = Load<int32_t>(code + pc + 12);
      third = pc + 16;
    } else if (secondClass == F_PUSH_V && pc + 16 <= size &&
               ReadWholeReal(c, second, Load<uint32_t>(code + pc + 12), &y)) {
      rightType = VT_VAR;
      third = pc + 16;
    }
    if (third >= 0 && third + 4 <= size) {
      const uint32_t op = Load<uint32_t>(code + third);
      const uint8_t opClass = kClassTable.classes[op >> 16];
      const int64_t fourth = third + 4;
      if (WordT1(op) == rightType && WordT2(op) == VT_VAR && opClass >= F_ADD && opClass <= F_MUL) {
        const double v = VMRealAddSubMul(WordOpcode(op), x, y);
        Variable_SetInstanceMissing(false);
        Variable_ClearArrayIndexError();
        if (fourth + 8 <= size) {
          const uint32_t store = Load<uint32_t>(code + fourth);
          if (WordOpcode(store) == OP_POP && StoreWholeReal(c, store, Load<uint32_t>(code + fourth + 4), v)) {
            last = fourth;
            pc = fourth + 8;
            FAST_DISPATCH();
          }
        }
        top = PushReal(c, sp, v);
        sp = top;
        last = third;
        pc = fourth;
        FAST_DISPATCH();
      }
      if (WordT1(op) == rightType && WordT2(op) == VT_VAR && opClass >= F_SLT && opClass <= F_SGT) {
        const bool truth = VMCompareDifference(WordOpcode(op), x - y, g_variable.MathEpsilon);
        Variable_SetInstanceMissing(false);
        Variable_ClearArrayIndexError();
        if (fourth + 4 <= size) {
          const uint32_t branch = Load<uint32_t>(code + fourth);
          const uint8_t branchOp = WordOpcode(branch);
          if (branchOp == OP_BT || branchOp == OP_BF) {
            const int64_t target = static_cast<int64_t>(fourth) + 4 * static_cast<int64_t>(WordBranchOffset(branch));
            const bool jump = truth == (branchOp == OP_BT);
            if ((!jump || (target >= 0 && target <= size && (target & 3) == 0)) && CountBranch()) {
              last = fourth;
              pc = jump ? target : fourth + 4;
              FAST_DISPATCH();
            }
          }
        }
        top = PushI32(c, sp, truth ? 1 : 0);
        sp = top;
        last = third;
        pc = fourth;
        FAST_DISPATCH();
      }
    }
  }
  top = PushVariable(c, word, operand, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 8);
}
push_s:
  if (pc + 8 > size) goto slow;
  top = PushTableString(c, context, Load<int32_t>(code + pc + 4), sp);
  FAST_ADVANCE_OR_LEAVE(pc + 8);
add_text:
  top = JoinTexts(c, context, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
pop:
  if (pc + 8 > size) goto slow;
  top = PopVariable(c, word, Load<uint32_t>(code + pc + 4), sp);
  FAST_ADVANCE_OR_LEAVE(pc + 8);
// An operator whose result a pop.v.v right after it stores in a whole variable: the pair runs
// as one step (see the fused steps above).
#define FAST_ARITHMETIC(op, otherwise)                                                            \
  do {                                                                                            \
    top = Arithmetic<op>(c, word, sp);                                                            \
    if (top == nullptr) goto otherwise;                                                           \
    if (pc + 12 <= size && *c.TagAt(top) == vm::TAG_VALUE) {                                      \
      const uint32_t store = Load<uint32_t>(code + pc + 4);                                       \
      if (WordOpcode(store) == OP_POP &&                                                          \
          StoreWholeReal(c, store, Load<uint32_t>(code + pc + 8), Load<double>(top))) {           \
        *c.TagAt(top) = vm::TAG_RAW; /* as the pop leaves it */                                   \
        sp = top + 16;                                                                            \
        last = pc + 4;                                                                            \
        pc += 12;                                                                                 \
        FAST_DISPATCH();                                                                          \
      }                                                                                           \
    }                                                                                             \
    FAST_ADVANCE(pc + 4);                                                                         \
  } while (0)
add:
  FAST_ARITHMETIC(OP_ADD, add_text);
sub:
  FAST_ARITHMETIC(OP_SUB, slow);
mul:
  FAST_ARITHMETIC(OP_MUL, slow);
div:
  FAST_ARITHMETIC(OP_DIV, slow);
rem:
  FAST_ARITHMETIC(OP_REM, slow);
mod:
  FAST_ARITHMETIC(OP_MOD, slow);
#undef FAST_ARITHMETIC
slt:
  FAST_COMPARE(OP_SLT);
sle:
  FAST_COMPARE(OP_SLE);
seq:
  FAST_COMPARE(OP_SEQ);
sne:
  FAST_COMPARE(OP_SNE);
sge:
  FAST_COMPARE(OP_SGE);
sgt:
  FAST_COMPARE(OP_SGT);
conv:
  top = Conversion(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
dup:
  top = Duplicate(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
dup_v: {
  const int64_t following = CaseTest(c, code, size, pc, word, sp, &last);
  if (following >= 0) {
    pc = following;
    FAST_DISPATCH();
  }
  top = DuplicateReal(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
}
neg:
  top = Negate(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
logic:
  top = TruthLogic(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
popz:
  top = Discard(c, word, sp);
  FAST_ADVANCE_OR_LEAVE(pc + 4);
b: {
  const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(WordBranchOffset(word));
  if (target < 0 || target > size || (target & 3) != 0 || !CountBranch()) goto slow;
  top = sp;
  FAST_ADVANCE(target);
}
bt:
bf: {
  if (c.Used(sp) < 4) goto slow;
  const int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(WordBranchOffset(word));
  const bool jump = (Load<int32_t>(sp) != 0) == (WordOpcode(word) == OP_BT);
  if ((jump && (target < 0 || target > size || (target & 3) != 0)) || !CountBranch()) goto slow;
  top = sp + 4;
  FAST_ADVANCE(jump ? target : pc + 4);
}

call: {
  // A call of a script with code, its arguments whole values on the stack and room for the frame
  // below them: the frame is laid here, as the general handler lays it. Anything else (built-ins,
  // extensions, script_execute, a missing script, a stack that must grow) goes the general way.
  if (pc + 8 > size || g_VM.trace) goto slow;
  const int32_t number = Load<int32_t>(code + pc + 4);
  const int32_t argc = WordImmediateBits(word);
  if (number < kScriptCallBase || number >= kScriptExecuteCall || argc > kArgumentSlotCount) goto slow;
  const int32_t index = number - kScriptCallBase;
  if (index >= Script_Count()) goto slow;
  CCode* callee = Script_GetCode(index);
  if (callee == nullptr || callee->m_code == nullptr || callee->m_code->m_data == nullptr ||
      callee->m_code->m_size <= 0) {
    goto slow;
  }
  if (c.Used(sp) < static_cast<int64_t>(argc) * 16 || sp - c.base < kVMFrameSize) goto slow;
  for (int32_t i = 0; i < argc; ++i) {
    if (*c.TagAt(sp + static_cast<int64_t>(i) * 16) != vm::TAG_VALUE) goto slow;
  }
  context->pc = static_cast<int32_t>(pc);
  context->nextPc = static_cast<int32_t>(pc + 8);
  sp = vm::EnterScript(context, sp, argc, callee);
  goto resume;
}
ret: {
  // The return of the one value a script's items hold to its caller.
  if (context->callDepth == 0 || c.Used(sp) != 16 || *c.TagAt(sp) != vm::TAG_VALUE) goto slow;
  const ScriptValue value = vm::LoadValue(sp);
  *c.TagAt(sp) = vm::TAG_RAW;
  context->pc = static_cast<int32_t>(pc);
  context->nextPc = static_cast<int32_t>(pc + 4);
  uint8_t* frame = UnwindForReturn(context);
  sp = PushValue(c, frame + kVMFrameSize, value);
  goto resume;
}

slow:
  // An instruction without a fast path runs through its general handler, after the debugger's
  // check while one is connected. It may change the context (a call, a return, a with block, an
  // error that stops the run, a debugger connecting), so what the loop holds of the context is
  // read again afterwards.
  context->pc = static_cast<int32_t>(pc);
  context->nextPc = static_cast<int32_t>(pc + 4);
  if (g_Debug.debugger.connected) [[unlikely]] word = VMDebuggerCheck(context, word);
  sp = VMExecuteOne(context, word, sp);
  if (context->stopped) return sp;
  goto resume;

resync: {
  // Decoded steps called or returned: what the loop holds of the context is read again, and the
  // word at pc runs as a word (the step there, if any, found a guard failing).
  // The steps' calls and returns left the context's words and size behind: read again from its code.
  VMReadCodeWords(context);
  context->stepsSwitched = false;
  sp = context->sp;
  if (context->stopped) return sp;  // a built-in called by a step ended the run
  // A built-in called by a step connected the debugger or turned the fast paths off: the general
  // way, from the word after the call (call and return steps never get here so).
  if (g_Debug.debugger.connected || !g_VM.fastPaths) [[unlikely]] goto resume;
  if (last < 0) last = context->pc;
  c = Machine{context->stackBase, context->stackTags, context->frame,
              context->locals,    context->self,      context->other};
  code = reinterpret_cast<const uint8_t*>(context->words);
  size = context->codeSize;
  // (DecodedFor: the context's words are its code's now)
  decoded = UsableStepsOf(context->code);
  stepAt = decoded != nullptr ? &decoded->stepAt[0] : nullptr;
  if (pc + 4 > size || sp - c.base < kVMStackReserve) goto leave;
  word = Load<uint32_t>(code + pc);
  goto* kLabels[kClassTable.classes[word >> 16]];
}

resume:
  c = Machine{context->stackBase, context->stackTags, context->frame,
              context->locals,    context->self,      context->other};
  code = reinterpret_cast<const uint8_t*>(context->words);
  size = context->codeSize;
  if (g_Debug.debugger.connected || !g_VM.fastPaths) [[unlikely]] {
    // Every word goes the general way: the dispatch sees no code (a size of -1), so it leaves for
    // the general way at each word, where the code's real size is read again.
    size = -1;
    decoded = nullptr;
    stepAt = nullptr;
  } else {
    if (decoded == nullptr || context->code == nullptr || context->code->m_decoded != decoded ||
        decoded->words != context->words) {
      decoded = DecodedFor(context);
      stepAt = decoded != nullptr ? &decoded->stepAt[0] : nullptr;
    }
  }
  pc = context->nextPc;
  last = -1;  // context->pc is the instruction just run
  if (pc < 0) goto leave;
  FAST_DISPATCH();

leave:
  // Both lie within the code, whose size is an int32.
  if (last >= 0) context->pc = static_cast<int32_t>(last);
  context->nextPc = static_cast<int32_t>(pc);
  context->sp = sp;
  if (pc >= context->codeSize) return sp;  // the code's end
  // The word at pc goes the general way (every word does while a debugger is connected or the
  // fast paths are off): the stack grows first when it is due to, and a word that does not lie
  // whole within the code ends the run.
  if (sp - c.base < kVMStackReserve) {
    sp = vm::GrowStack(context, sp, kVMStackReserve);
    context->sp = sp;
    if (context->stopped) return sp;
  }
  if (pc < 0 || pc + 4 > context->codeSize) {
    VMFatalError(context, "VM :: Execution Error - instruction past the end of the code at %d", static_cast<int32_t>(pc));
    return sp;
  }
  word = Load<uint32_t>(code + pc);
  goto slow;
#undef FAST_COMPARE
#undef FAST_ADVANCE_OR_LEAVE
#undef FAST_ADVANCE
#undef FAST_DISPATCH
}
