// What the machine's word loop (VM_WordLoop.cpp), its decoded-step runner (VM_Steps.cpp) and
// its loop passes (VM_LoopPass.cpp) share: the view of the running context they hold in
// registers (Machine), the writers of stack items, the reading of numeric operands, the argument
// slots, branch counting, and the context a run of steps reads its variables through. Internal to
// those three files; nothing else includes it. Everything here runs on the main thread, which is
// the only one that runs script code.
#pragma once

#include <cstdint>
#include <cstring>

#include "code/VM_Arith.h"
#include "code/VM_Decoded.h"
#include "code/VM_Exec.h"
#include "code/VM_Format.h"
#include "code/VM_Stack.h"
#include "code/VM_State.h"
#include "code/VM_VariableRules.h"
#include "code/Code_Main.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"

namespace vmrun {

using vm::Load;
using vm::Store;

constexpr uint32_t kPumpEveryBranches = 4096;  // as the general branch handlers count

// What the fast loop reads of the context, held apart so that the compiler keeps it in
// registers across the stack writes (which could otherwise alias any field of the context).
// Nothing here changes while the fast loop runs: calls, returns and stack growth go the general way.
struct Machine {
  uint8_t* base;    // the value stack's block
  uint8_t* tags;    // its tags
  uint8_t* frame;   // the current frame: items are used from the top up to here
  CVariableList* locals;
  CInstance* self;
  CInstance* other;

  uint8_t* TagAt(const uint8_t* p) const { return tags + static_cast<size_t>(p - base) / 4; }
  int64_t Used(const uint8_t* sp) const { return frame - sp; }
  // The lists and instances variable references reach (VMListOf).
  CVariableList* Locals() const { return locals; }
  CVariableList* HeldLocals() const { return locals; }
  static CVariableList* Globals() { return g_variable.globals; }
  const CInstance* Self() const { return self; }
  const CInstance* Other() const { return other; }
  void TagRawBytes(uint8_t* p, int32_t bytes) const {
    if (bytes > 0) std::memset(TagAt(p), vm::TAG_RAW, static_cast<size_t>(bytes) / 4);
  }
};

// ---- Stack items ----

inline void TagRaw4(const Machine& c, const uint8_t* p) { *c.TagAt(p) = vm::TAG_RAW; }
inline void TagRaw8(const Machine& c, const uint8_t* p) {
  uint8_t* t = c.TagAt(p);
  t[0] = vm::TAG_RAW;
  t[1] = vm::TAG_RAW;
}
// A whole value's four units: TAG_VALUE then three raw.
inline void TagValue(const Machine& c, const uint8_t* p) {
  const uint8_t tags[4] = {vm::TAG_VALUE, vm::TAG_RAW, vm::TAG_RAW, vm::TAG_RAW};
  std::memcpy(c.TagAt(p), tags, sizeof(tags));
}

inline uint8_t* PushI32(const Machine& c, uint8_t* sp, int32_t v) {
  sp -= 4;
  Store(sp, v);
  TagRaw4(c, sp);
  return sp;
}
inline uint8_t* PushRaw8(const Machine& c, uint8_t* sp, const uint8_t* from) {
  sp -= 8;
  std::memcpy(sp, from, 8);
  TagRaw8(c, sp);
  return sp;
}
// Whole values are written and read field by field: the next instruction reads them that way,
// and a 16-byte access over narrower ones would stall the processor's store forwarding.
[[gnu::always_inline]] inline uint8_t* PushValueParts(const Machine& c, uint8_t* sp, uint64_t bits, uint32_t flags, uint32_t kind) {
  sp -= 16;
  Store(sp, bits);
  Store(sp + 8, flags);
  Store(sp + 12, kind);
  TagValue(c, sp);
  return sp;
}
inline uint8_t* PushValue(const Machine& c, uint8_t* sp, const ScriptValue& v) {
  return PushValueParts(c, sp, v.bits, v.flags, v.kind);
}
inline uint8_t* PushReal(const Machine& c, uint8_t* sp, double real) { return PushValue(c, sp, RealValue(real)); }
inline uint32_t KindWordAt(const uint8_t* p) { return Load<uint32_t>(p + 12); }

// A numeric operand as the general handlers type it: a raw double item or a whole value holding
// a real types as a double, a raw int item as an int. Anything else has no fast path.
struct Number {
  bool isInt;
  bool isValue;
  double d;
  int32_t i;
  double AsDouble() const { return isInt ? static_cast<double>(i) : d; }
};

[[gnu::always_inline]] inline bool ReadNumber(const Machine& c, const uint8_t* p, uint8_t type, Number* n) {
  switch (type) {
    case VT_DOUBLE:
      n->isInt = false;
      n->isValue = false;
      n->d = Load<double>(p);
      return true;
    case VT_INT:
      n->isInt = true;
      n->isValue = false;
      n->i = Load<int32_t>(p);
      return true;
    case VT_VAR: {
      if (*c.TagAt(p) != vm::TAG_VALUE) return false;
      if ((KindWordAt(p) & kValueKindMask) != VALUE_REAL) return false;
      n->isInt = false;
      n->isValue = true;
      n->d = Load<double>(p);
      return true;
    }
    default:
      return false;
  }
}

// ---- Variables ----

// The list that reads and writes through the selector reach (VMListOf); null when there is none
// or it is not a list (those go the general way, which reports them).
[[gnu::always_inline]] inline CVariableList* ListFor(const Machine& c, int32_t selector, int32_t id) {
  return VMListOf(selector, id, c);
}

// The slot a whole read of variable `id` through `selector` reads when it is an argumentN that
// the general read serves by its getter (through self or other, or through no selector when the
// id is not a declared global); null for any read that goes another way or fails there.
[[gnu::always_inline]] inline const ScriptValue* ArgumentSlot(const Machine& c, int32_t selector, int32_t id) {
  const int64_t slot = static_cast<int64_t>(id) - g_VM.argumentIds.first;
  if (slot < 0 || slot >= kArgumentSlotCount || id >= g_variable.builtinCount) return nullptr;
  const BuiltinVariableGetter expected = g_VM.argumentIds.getters[slot];
  if (expected == nullptr || g_variable.builtins[id].getter != expected) return nullptr;
  switch (selector) {
    case SEL_SELF:
      if (c.self == nullptr) return nullptr;
      break;
    case SEL_OTHER:
      if (c.other == nullptr) return nullptr;
      break;
    case SEL_NOT_SPECIFIED:
      // A built-in's id is never a declared global.
      if (c.self == nullptr) return nullptr;
      break;
    default: return nullptr;
  }
  return &g_VM.argumentSlots[slot];
}

// A branch counted as the general handlers count it: false (nothing counted) for the one that
// pumps the window's messages, which goes the general way.
inline bool CountBranch() {
  if ((g_VM.branchCounter + 1) % kPumpEveryBranches == 0) return false;
  ++g_VM.branchCounter;
  return true;
}

// ---- Decoded steps ----

// What the steps read of the running code: the machine, and the lists each kind of site reaches
// (VMSiteList). Nothing a step does changes any of them (steps call no script, and a built-in
// variable's getter or setter touches no list), so they are found once each time steps start
// running.
struct StepContext {
  const Machine* m;
  CVariableList* lists[4];  // locals, globals, self's, other's (null for a missing instance)
  // This run of steps' mark (VM_NextStepStamp): a site holding it has its node checked in this
  // run already. Steps, and the built-ins that keep the run, never clear, replace or let go of a
  // list's nodes; a call step switching the running code takes a fresh mark (the frame keeps the
  // caller's), and a return step gives the caller back its mark when it is `floor` or later: the
  // callee then ran as steps of this run from the call on, which changed nothing a mark stands
  // for. Any other return takes a fresh mark.
  uint64_t stamp;
  // The first mark of this run of steps, or the one taken after a built-in that may have changed
  // the lists (EndNative): a mark before it may stand for lists as they were before.
  uint64_t floor;
  // The mark of element steps checked in this run (VMStep::ready): fresh at every start, call and
  // return, even where the sites keep theirs.
  uint64_t ready;
  // Per instance an argument site reads through (self, other): the mark its argument sites hold
  // (VMArgumentIds::keys) while the instance exists, else 0 (which no site holds).
  uint64_t argumentGeneration[2];
  // Self and other (null where missing), for the field sites (SITE_FIELD).
  CInstance* instances[2];
  void SetInstances(CInstance* self, CInstance* other) {
    instances[0] = self;
    instances[1] = other;
    lists[SITE_SELF] = self != nullptr ? self->i_variables : nullptr;
    lists[SITE_OTHER] = other != nullptr ? other->i_variables : nullptr;
    argumentGeneration[0] = self != nullptr ? g_VM.argumentIds.keys[0] : 0;
    argumentGeneration[1] = other != nullptr ? g_VM.argumentIds.keys[1] : 0;
  }
};

// The list a site reaches, as ListFor chooses it for the site's selector.
[[gnu::always_inline]] inline CVariableList* SiteList(const StepContext& c, const VMVarSite& site) {
  if (site.listKind == SITE_DECLARED) {
    if (site.builtin) return nullptr;  // never a declared global
    return IsGlobalDeclared(site.id) ? c.lists[SITE_GLOBALS] : c.lists[SITE_SELF];
  }
  if (site.builtin && site.listKind >= SITE_SELF) return nullptr;
  return c.lists[site.listKind];
}

// The node a site names in the list, from the site's cache while the list is the one it was
// found in and has not been cleared since; a node found is remembered (an absent one is not). Only
// a site holding a node takes the run's mark.
[[gnu::always_inline]] inline VariableNode* SiteNode(const StepContext& c, CVariableList* list, VMVarSite& site) {
  if (site.list == list && site.epoch == list->m_Epoch) {
    site.stamp = c.stamp;
    return site.node;
  }
  VariableNode* node = list->LookupInline(site.id);
  if (node != nullptr) {
    site.list = list;
    site.epoch = list->m_Epoch;
    site.node = node;
    site.stamp = c.stamp;
  }
  return node;
}

// The node of a site checked earlier in this run of steps, or null.
[[gnu::always_inline]] inline VariableNode* StampedNode(const StepContext& c, const VMVarSite& site) {
  return site.stamp == c.stamp ? site.node : nullptr;
}

// SiteNode for the routines kept out of the step loop, for a site whose cached node may come from
// another list of the same shape (a new call of the same code, another depth of a recursion): the
// node at the place (CVariableList::m_Placed) the site's variable had where it was last found,
// when it is the same variable's, without the list and epoch check. A site holding such a node
// keeps no list (site.list null), so SiteNode looks it up again wherever it meets it; the step
// loop's own look-ups stay as SiteNode makes them.
[[gnu::always_inline]] inline VariableNode* PlacedSiteNode(const StepContext& c, CVariableList* list, VMVarSite& site) {
  const uint32_t place = site.place;
  if (place < static_cast<uint32_t>(list->m_Count)) {
    VariableNode* placed = list->m_Placed[place];
    if (placed->id == site.id) [[likely]] {
      site.list = nullptr;
      site.node = placed;
      site.stamp = c.stamp;
      return placed;
    }
  }
  VariableNode* node = SiteNode(c, list, site);
  if (node != nullptr) site.place = static_cast<uint8_t>(node->place & (CVariableList::kPlacedCount - 1));
  return node;
}

// The node a site names in its list; null when there is no list or no such variable. kPlaced:
// through PlacedSiteNode.
template <bool kPlaced = false>
[[gnu::always_inline]] inline VariableNode* ListNode(const StepContext& c, VMVarSite& site) {
  if (site.stamp == c.stamp) [[likely]] return site.node;  // never null on a stamped site
  CVariableList* list = SiteList(c, site);
  if (list == nullptr) return nullptr;
  if constexpr (kPlaced) return PlacedSiteNode(c, list, site);
  return SiteNode(c, list, site);
}

// The arithmetic opcodes in table order, and an opcode's place in such a table (-1 when absent).
constexpr uint8_t kStepOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD};
constexpr int kStepOpCount = 6;
inline int IndexIn(const uint8_t* table, uint8_t op) {
  for (int k = 0; k < kStepOpCount; ++k) {
    if (table[k] == op) return k;
  }
  return -1;
}

// x mod k for a chain operation's positive integer constant k (VMModByConstant).
[[gnu::always_inline]] inline double ModConstant(double x, const VMChainOp& op) {
  return VMModByConstant(x, op.divisor, op.magic, op.rightConst);
}

// The steps of the code buffer `code` (not null) that a context runs, translated at its first run
// (no debugger or -trace switch can change while steps run).
inline VMDecoded* StepsOf(VMBuffer* code) {
  VMDecoded* decoded = code->m_decoded;
  if (decoded != nullptr && decoded->words == code->m_data && decoded->size == code->m_size) return decoded;
  return VMDecodedFor(code);
}

// Gives the context its code buffer's words and size where the step loop's calls or returns left
// them behind (context->stepsSwitched), before anything that reads them runs (VMExecContext::words).
[[gnu::always_inline]] inline void VMReadCodeWords(VMExecContext* context) {
  if (context->stepsSwitched && context->code != nullptr) {
    context->words = context->code->m_data;
    context->codeSize = context->code->m_size;
  }
}

// The steps of the code buffer `code` (null: none) when the run may use steps at all.
inline VMDecoded* UsableStepsOf(VMBuffer* code) {
  return code != nullptr && g_VM.decodedSteps && !g_VM.trace ? StepsOf(code) : nullptr;
}

// The decoded steps of the running code, when the run may use them.
inline VMDecoded* DecodedFor(const VMExecContext* context) {
  if (context->code != nullptr && (context->code->m_data != context->words || context->code->m_size != context->codeSize)) {
    return nullptr;
  }
  return UsableStepsOf(context->code);
}

// ---- Routines across the files ----

// Where a run of steps stopped: the word to run next, and the last instruction a step covered (the
// one handed in where none ran). The stack top is the context's.
struct StepsEnd {
  int64_t pc;
  int64_t last;
};
// Runs decoded steps from pc (VM_Steps.cpp): see its definition.
StepsEnd RunSteps(const Machine& start, VMDecoded* decoded, int64_t pc, int64_t size, int64_t last,
                 VMExecContext* context, uint8_t* sp);
// Runs one step through its routine, preparing it at its first run (VM_Steps.cpp): moves *pc past
// the step and sets *last on success; false (nothing changed) when a guard failed.
bool RunAlone(const StepContext& c, VMStep& step, int64_t* pc, int64_t* last);
// Builds a STEP_LOOP_BODY's operations (VM_LoopPass.cpp); false when the step cannot run as one.
bool BuildLoopBody(VMStep* f);
// Runs a STEP_LOOP_BODY pass after pass (VM_LoopPass.cpp); where it cannot start, `body` runs.
bool LoopWithBody(const StepContext& c, VMStep& f, VMStep& body, int64_t* pc, int64_t* last);

}  // namespace vmrun
