#include "variable/Variable_Main.h"

#include <cmath>
#include <cstring>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"
#include "platform/NameTable.h"
#include "platform/Numeric.h"
#include "variable/Instance_Select.h"
#include "variable/ValueWalk.h"

static_assert(kTargetAll == kSelectAll, "one number names every instance");

namespace {

int32_t BucketOf(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) & 63u); }

// The entry of a built-in variable id, or null for an id outside the registered table.
const BuiltinVariableEntry* BuiltinEntry(int32_t id) {
  if (id < 0 || id >= g_variable.builtinCount) return nullptr;
  return &g_variable.builtins[id];
}

CVariableList* GlobalList() {
  if (g_variable.globals == nullptr) g_variable.globals = new CVariableList();
  return g_variable.globals;
}

}  // namespace

CVariableList* Variable_GlobalList() { return GlobalList(); }

// ---- Built-in variables ----

void RegisterBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                             float CInstance::*floatField, BuiltinVariableRealSetter realSetter) {
  if (g_variable.builtinCount >= kMaxBuiltinVariables) {
    ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltinVariableEntry& entry = g_variable.builtins[g_variable.builtinCount++];
  entry.name = g_variable.builtinNames.Name(g_variable.builtinNames.Add(name ? name : ""));
  entry.getter = getter;
  entry.setter = setter;
  entry.canSet = setter != nullptr ? 1 : 0;
  entry.floatField = floatField;
  entry.realSetter = setter != nullptr ? realSetter : nullptr;
}

int32_t FindBuiltinVariable(const char* name) { return g_variable.builtinNames.FindFirst(name); }

const char* BuiltinVariableName(int32_t index) {
  const BuiltinVariableEntry* entry = BuiltinEntry(index);
  if (entry == nullptr || entry->name == nullptr) return "<unknown built-in variable>";
  return entry->name;
}

void ClearBuiltinVariables() {
  for (int32_t i = 0; i < kMaxBuiltinVariables; ++i) g_variable.builtins[i] = BuiltinVariableEntry{};
  g_variable.builtinCount = 0;
  g_variable.builtinNames.FreeAll();
}

// ---- Nodes ----

VariableNode* AllocVariableNode(int32_t id) {
  VariableNode* node = g_variable.freeNodes;
  if (node != nullptr) {
    g_variable.freeNodes = node->chainNext;
    *node = VariableNode{};
  } else {
    node = static_cast<VariableNode*>(MemoryManager::Alloc(sizeof(VariableNode), __FILE__, __LINE__, true));
  }
  node->id = id;
  return node;
}

void FreeVariableNode(VariableNode* node) {
  if (node == nullptr) return;
  // A free node's value is never read (AllocVariableNode clears it), so only what it owns goes.
  const ValueKind held = node->value.Kind();
  if (held == VALUE_STRING || held == VALUE_ARRAY) ReleaseValue(&node->value);
  node->bucketNext = nullptr;
  node->chainNext = g_variable.freeNodes;
  g_variable.freeNodes = node;
}

int32_t VariableNodeFreeCount() {
  int32_t count = 0;
  for (const VariableNode* node = g_variable.freeNodes; node != nullptr; node = node->chainNext) ++count;
  return count;
}

// ---- CVariableList ----

CVariableList::CVariableList() : m_Buckets{}, m_LastAdded(nullptr), m_Count(0), m_Epoch(Variable_NextListEpoch()), m_Placed{} {}

CVariableList::~CVariableList() { Clear(); }

namespace {

// Clear's end for a chain (from `newest` to `oldest`, along chainNext) of which some node owns a
// text or an array: releases those values, then puts the chain on the free list. Out of line, so
// that Clear itself makes no call and saves no registers.
[[gnu::noinline]] void FreeChainReleasing(VariableNode* newest, VariableNode* oldest) {
  for (VariableNode* node = newest;; node = node->chainNext) {
    const ValueKind held = node->value.Kind();
    if (held == VALUE_STRING || held == VALUE_ARRAY) ReleaseValue(&node->value);
    if (node == oldest) break;
  }
  oldest->chainNext = g_variable.freeNodes;
  g_variable.freeNodes = newest;
}

}  // namespace

void CVariableList::Clear() {
  // Every node is on the chain, so emptying the buckets of the chain's nodes empties them all
  // (an empty list has nothing to do). The chain, linked through chainNext as the free list is,
  // then goes onto the free list whole, each node's value released first as FreeVariableNode
  // releases it (AllocVariableNode clears a node it takes, bucket link included).
  // The chain holds m_Count nodes.
  // The kinds are gathered as one word: all reals (kind 0) leave it 0, and only then is there
  // nothing to release; anything else has its chain looked at again, node by node.
  VariableNode* const newest = m_LastAdded;
  VariableNode* oldest = nullptr;
  uint32_t kinds = 0;
  for (VariableNode* node = newest; node != nullptr; node = node->chainNext) {
    m_Buckets[BucketOf(node->id)] = nullptr;
    kinds |= node->value.kind;
    oldest = node;
  }
  m_LastAdded = nullptr;
  m_Count = 0;
  m_Epoch = Variable_NextListEpoch();
  if (oldest == nullptr) return;
  static_assert(VALUE_REAL == 0, "a list of reals gathers kind 0");
  if ((kinds & kValueKindMask) != 0) [[unlikely]]
    return FreeChainReleasing(newest, oldest);
  oldest->chainNext = g_variable.freeNodes;
  g_variable.freeNodes = newest;
}

VariableNode* CVariableList::Find(int32_t id) const {
  for (VariableNode* node = m_Buckets[BucketOf(id)]; node != nullptr; node = node->bucketNext) {
    if (node->id == id) return node;
  }
  return nullptr;
}

void CVariableList::Link(VariableNode* node) {
  VariableNode*& head = m_Buckets[BucketOf(node->id)];
  node->bucketNext = head;
  head = node;
  node->chainNext = m_LastAdded;
  m_LastAdded = node;
  Place(node);
}

bool CVariableList::Exists(int32_t id) const { return Find(id) != nullptr; }

bool CVariableList::Get(int32_t id, int32_t arrayIndex, ScriptValue* out) {
  g_variable.arrayIndexError.flag = 0;
  g_variable.instanceMissing = 0;
  const VariableNode* node = Find(id);
  if (node != nullptr) return GetValueElement(out, &node->value, arrayIndex);
  ReleaseValue(out);
  if (g_Options.uninitialisedVariables) {
    SetReal(out, kUninitialisedValue);
    return false;
  }
  SetReal(out, 0.0);
  return true;
}

bool CVariableList::Set(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  g_variable.arrayIndexError.flag = 0;
  VariableNode* node = FindOrAdd(id);
  SetValueElement(&node->value, value, arrayIndex);
  return g_variable.arrayIndexError.flag == 0;
}

VariableNode* CVariableList::FindOrAdd(int32_t id) {
  VariableNode* node = Find(id);
  if (node != nullptr) return node;
  node = AllocVariableNode(id);
  Link(node);
  return node;
}

VariableNode* CVariableList::AddAbsent(int32_t id) {
  VariableNode* node = AllocVariableNode(id);
  Link(node);
  return node;
}

void CVariableList::CopyFrom(const CVariableList* other) {
  if (other == this) return;
  Clear();
  if (other == nullptr) return;
  // The ids of the other list are distinct already, so no search is needed.
  for (const VariableNode* head : other->m_Buckets) {
    for (const VariableNode* from = head; from != nullptr; from = from->bucketNext) {
      VariableNode* node = AllocVariableNode(from->id);
      DuplicateValue(&node->value, &from->value);
      Link(node);
    }
  }
}

void CVariableList::Dump(tagIConsole* console) const {
  for (const VariableNode* head : m_Buckets) {
    for (const VariableNode* node = head; node != nullptr; node = node->bucketNext) {
      console->Output("%s(%d) = ", VariableName(node->id), node->id);
      PrintValue(console, &node->value);
      console->Output("\n");
    }
  }
}

// ---- Printing ----

namespace {

// `depth` counts the arrays around the value; `repeat` tells whether one of them was printed
// before in this walk.
void PrintValueAt(tagIConsole* console, const ScriptValue* value, int depth, ValueWalk* walk, bool repeat) {
  constexpr int32_t kPrintLimit = 30;  // rows, and elements per row
  if (repeat) walk->Charge(value);
  switch (value->Kind()) {
    case VALUE_REAL: {
      const double real = value->real;
      // NaN fails every comparison and so prints through "%f".
      if (real >= -2147483648.0 && real <= 2147483647.0 && std::trunc(real) == real) {
        console->Output("%d", num::TruncInt32(real));
      } else {
        console->Output("%f", real);
      }
      break;
    }
    case VALUE_STRING:
      console->Output("\"%s\"", value->str != nullptr ? value->str : "");
      break;
    case VALUE_ARRAY: {
      const ValueArray* array = value->arr;
      if (depth >= kMaxValueNesting || !walk->Enter(array, &repeat)) {
        console->Output("{ ... }");
        break;
      }
      console->Output("{ ");
      if (array != nullptr) {
        const int32_t rows = array->rowCount < kPrintLimit ? array->rowCount : kPrintLimit;
        for (int32_t r = 0; r < rows; ++r) {
          const ValueRow& row = array->rows[r];
          const int32_t columns = row.length < kPrintLimit ? row.length : kPrintLimit;
          console->Output("{ ");
          for (int32_t c = 0; c < columns; ++c) {
            if (c > 0) console->Output(" ,");
            PrintValueAt(console, &row.elements[c], depth + 1, walk, repeat);
          }
          if (row.length > kPrintLimit) console->Output(" ... ");
          console->Output("},  ");
        }
        if (array->rowCount > kPrintLimit) console->Output(" ... ");
      }
      console->Output(" }");
      break;
    }
    case VALUE_INT64:
      console->Output("%lld", static_cast<long long>(value->i64));
      break;
    case VALUE_INT32:
      console->Output("%d", value->i32);
      break;
    case VALUE_UNDEFINED:
      console->Output("undefined");
      break;
    case VALUE_PTR:
      console->Output("%p", value->ptr);
      break;
    default:
      break;
  }
}

}  // namespace

void PrintValue(tagIConsole* console, const ScriptValue* value) {
  ValueWalk walk;
  PrintValueAt(console, value, 0, &walk, false);
}

// ---- Access ----

bool GetInstanceVariable(CInstance* instance, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  if (id < kBuiltinVariableIdLimit) {
    // Only registered entries with a getter are called; any other id is refused.
    const BuiltinVariableEntry* entry = BuiltinEntry(id);
    if (entry == nullptr || entry->getter == nullptr) return false;
    return entry->getter(instance, arrayIndex, out);
  }
  if (instance == nullptr || instance->i_variables == nullptr) return false;
  return instance->i_variables->Get(id, arrayIndex, out);
}

bool SetInstanceVariable(CInstance* instance, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  if (id < kBuiltinVariableIdLimit) {
    const BuiltinVariableEntry* entry = BuiltinEntry(id);
    if (entry == nullptr || entry->canSet != 1 || entry->setter == nullptr) return false;
    return entry->setter(instance, arrayIndex, value);
  }
  if (instance == nullptr || instance->i_variables == nullptr) return false;
  instance->i_variables->Set(id, arrayIndex, value);
  return true;
}

bool GetGlobalVariable(int32_t id, int32_t arrayIndex, ScriptValue* out) {
  return GlobalList()->Get(id, arrayIndex, out);
}

bool SetGlobalVariable(int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  return GlobalList()->Set(id, arrayIndex, value);
}

bool GetVariable(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out) {
  g_variable.instanceMissing = 0;
  CInstance* found = Instance_SelectForRead(target);
  if (found == nullptr) {
    g_variable.instanceMissing = 1;
    return false;
  }
  return GetInstanceVariable(found, id, arrayIndex, out);
}

bool SetVariable(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value) {
  bool result = false;
  bool reached = false;
  // Self, other, global and the rest are resolved by the caller.
  if (target < 0 && target != kTargetAll) return false;
  // Instances that changed object this step are not in their new object's lists yet: the relink
  // queue is searched too.
  Instance_SelectForWrite(target, [&](CInstance* instance) {
    result = SetInstanceVariable(instance, id, arrayIndex, value);
    reached = true;
    return true;
  });
  if (!reached) FatalError("Unable to find any instance for object index '%d'", target);
  return result;
}

// ---- Global variables ----

VariableNode* DeclareGlobalVariable(int32_t id) {
  const int64_t position = static_cast<int64_t>(id) - kUserVariableBase;
  if (position < 0) return nullptr;
  const int64_t length = g_variable.declaredGlobals.GetLength();
  if (position >= length) {
    // Whole steps of 1,000 entries, as many as it takes to cover the position. The position is
    // at most INT32_MAX - 100,000, so the new length stays within an int32.
    const int64_t steps = (position + 1 - length + kDeclaredGlobalsStep - 1) / kDeclaredGlobalsStep;
    g_variable.declaredGlobals.SetLength(static_cast<int32_t>(length + steps * kDeclaredGlobalsStep));
  }
  g_variable.declaredGlobals[static_cast<int32_t>(position)] = 1;
  return GlobalList()->FindOrAdd(id);
}

void InitGlobalVariables() {
  delete g_variable.globals;
  g_variable.globals = new CVariableList();
  g_variable.declaredGlobals.SetLength(0);
  g_variable.declaredGlobals.SetLength(kDeclaredGlobalsInitial);
}

void FreeVariables() {
  ClearBuiltinVariables();
  delete g_variable.globals;
  g_variable.globals = nullptr;
  g_variable.declaredGlobals.SetLength(0);
}

VariableState::~VariableState() {
  // The global list hands its nodes to the free list, which goes last.
  delete globals;
  globals = nullptr;
  while (VariableNode* node = freeNodes) {
    freeNodes = node->chainNext;
    MemoryManager::Free(node);
  }
}

