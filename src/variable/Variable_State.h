// The state of the value and variable layer: one record, reached through g_variable, that the
// values, the variable lists and both script engines read and write. It holds the error flags
// that element and instance look-ups raise for the engines' messages, the comparison epsilon, the
// built-in variable table, the user variable names, the global variables and the variable-node
// free list.
//
// A fresh record is the state of a fresh process; the record frees what it owns when it goes
// away (the runtime reset renews it). Main thread only: nothing here is synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/NameTable.h"
#include "platform/cARRAY_STRUCTURE.h"
#include "variable/ScriptValue.h"

class CInstance;
class CVariableList;
struct VariableNode;

// ---- Built-in variable entries ----

// Produces the variable's value for the instance into `out`; true when a value was produced.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, ScriptValue* out);
// Stores `value` (read, never taken over) into the instance's variable; true on success.
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, const ScriptValue* value);
// Stores a real into the variable of an existing instance (never null), doing exactly what the
// setter does once it has read a real; it cannot refuse.
using BuiltinVariableRealSetter = void (*)(CInstance* self, double value);

struct BuiltinVariableEntry {
  const char* name;  // the script name (a copy that the record's builtinNames holds)
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // null for a read-only variable
  uint8_t canSet;                // 1 when a setter was given
  // The instance's float field the getter reads as a real and nothing else (x, y, speed, ...), or
  // null: the machine's steps read such a variable straight from the field.
  float CInstance::*floatField;
  // The setter's work on a real (null where there is none, or no setter): the machine's steps
  // store a real into a float-field variable through it without making a value.
  BuiltinVariableRealSetter realSetter;
};

constexpr int32_t kMaxBuiltinVariables = 500;

// ---- The record ----

struct VariableState {
  VariableState() = default;
  VariableState(const VariableState&) = delete;
  VariableState& operator=(const VariableState&) = delete;
  // Frees the global list, the declared table, the names and the free nodes.
  ~VariableState();

  // The last out-of-range element access (see ArrayIndexErrorState).
  ArrayIndexErrorState arrayIndexError = {};
  // Set when a read through a target found no instance; cleared by CVariableList::Get and by
  // GetVariable. It is the byte after arrayIndexError.flag: where code clears both flags one
  // after the other, the compiler makes the two stores one.
  uint8_t instanceMissing = 0;
  // The comparison epsilon of ValuesEqual and of the virtual machine's comparisons (0.00001 at
  // start; math_set_epsilon changes it).
  double MathEpsilon = 0.00001;

  // The global variables (made by InitGlobalVariables), and one byte per user variable position
  // (id - 100,000): 1 when a globalvar declaration named it.
  CVariableList* globals = nullptr;
  cARRAY_STRUCTURE<uint8_t> declaredGlobals;

  // The built-in variable table, filled in registration order from index 0; an entry's index is
  // its variable id.
  int32_t builtinCount = 0;
  BuiltinVariableEntry builtins[kMaxBuiltinVariables] = {};
  // The built-in variables' names by id, for finding a name without a walk over the table.
  NameTable builtinNames;

  // The user variable names by position, hashed (variable/Variable_Names.h): finding a name does
  // not walk the table, and the table doubles as it fills.
  NameTable userNames;

  // Released variable nodes (memory-manager blocks), linked through chainNext.
  VariableNode* freeNodes = nullptr;
};
static_assert(offsetof(VariableState, instanceMissing) == offsetof(VariableState, arrayIndexError) +
                                                          offsetof(ArrayIndexErrorState, flag) + 1,
              "the two read flags are adjacent bytes");

// The record's storage, at a fixed address so that the hottest loops reach it without holding
// its address in a register. The storage neither constructs nor destroys the record: the runtime
// record's member VariableStateLife does both, in that member's place among the runtime's records
// (run/Runtime.h), so the record is made, renewed and freed as a member would be.
union VariableStateStorage {
  constexpr VariableStateStorage() : none() {}
  ~VariableStateStorage() {}
  VariableStateStorage(const VariableStateStorage&) = delete;
  VariableStateStorage& operator=(const VariableStateStorage&) = delete;
  char none;
  VariableState record;
};
extern VariableStateStorage g_variableStorage;
inline constexpr VariableState& g_variable = g_variableStorage.record;

// Makes the record when it is made and frees it when it goes; one lives in the runtime record.
struct VariableStateLife {
  VariableStateLife() { new (&g_variableStorage.record) VariableState(); }
  ~VariableStateLife() { g_variableStorage.record.~VariableState(); }
  VariableStateLife(const VariableStateLife&) = delete;
  VariableStateLife& operator=(const VariableStateLife&) = delete;
};

// What other folders change in the record: the machine's read flags, the comparison epsilon, the
// list epochs and the global list with its declared marks.
inline void Variable_SetInstanceMissing(bool missing) { g_variable.instanceMissing = missing ? 1 : 0; }
inline void Variable_ClearArrayIndexError() { g_variable.arrayIndexError.flag = 0; }
// Both read flags cleared, the array-index flag and the instance-missing flag after it, by one
// store of their two bytes.
inline void Variable_ClearReadFlags() {
  constexpr uint16_t kNone = 0;
  std::memcpy(reinterpret_cast<char*>(&g_variable) + offsetof(VariableState, arrayIndexError) +
                  offsetof(ArrayIndexErrorState, flag),
              &kNone, sizeof kNone);
}
inline void Variable_SetEpsilon(double epsilon) { g_variable.MathEpsilon = epsilon; }
inline void Variable_SetDeclaredGlobal(int32_t position, bool declared) {
  g_variable.declaredGlobals[position] = declared ? 1 : 0;
}
// The global variable list, made empty on first use.
CVariableList* Variable_GlobalList();

// The process's own part, kept by every reset: where the instances of the current room and of
// each object are kept (variable/Instance_Select.h; both entries are set, or neither), and the
// list epochs.
class CInstance;
template <typename T>
class SLinkedList;
struct InstanceListSource {
  // The first instance of the current room's active list; null without a room.
  CInstance* (*roomFirst)() = nullptr;
  // The descendant-instances list of the object of that index; null when no object has it.
  const SLinkedList<CInstance>* (*objectInstances)(int32_t objectIndex) = nullptr;
};
struct VariableProcess {
  InstanceListSource instanceLists;
  // The last epoch handed to a variable list (CVariableList::m_Epoch): never lowered, so lists
  // of before a reset may still be compared.
  uint64_t listEpochs = 0;
};
extern VariableProcess& g_variableProcess;

inline uint64_t Variable_NextListEpoch() { return ++g_variableProcess.listEpochs; }
