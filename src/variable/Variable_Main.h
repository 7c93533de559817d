// The variable store of the script engine.
//
// Variable ids (int32):
//   0 .. count-1        a built-in variable: its index in the built-in variable table, served
//                       by the entry's native getter and setter
//   100,000 + p         a user variable: position p of the user variable-name table
//                       (variable/Variable_Names.h), held in a CVariableList
// The access routines split at 10,000: below it the built-in accessors, from it a list. No id
// from 10,000 to 99,999 is handed out.
//
// Every read and write carries an encoded element index (row * 32,000 + column, or
// kWholeValueIndex for the whole value), passed through to GetValueElement / SetValueElement and
// to the built-in accessors.
//
// Main thread only: the node free list, the error flags and the tables are unsynchronised.
#pragma once

#include <cstdint>

#include "variable/ScriptValue.h"
#include "variable/Variable_Names.h"  // names and ids: GetVariableId, VariableName
#include "variable/Variable_State.h"

class CInstance;
class IBuffer;
class tagIConsole;

// ---- Built-in variables ----

// The entries, their accessors and the table itself are in variable/Variable_State.h.

// Ids below this are built-in variables for the access routines.
constexpr int32_t kBuiltinVariableIdLimit = 10000;

// Appends an entry (the name is copied; null counts as empty). A full table shows
// "INTERNAL ERROR: Adding too many variables" and adds nothing. `floatField`: the instance's float
// field that the getter reads as a real and nothing else, if there is one (see
// BuiltinVariableEntry::floatField); `realSetter`: what the setter does with a real it read, if
// given (kept only with a setter; see BuiltinVariableEntry::realSetter).
void RegisterBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                             float CInstance::*floatField = nullptr, BuiltinVariableRealSetter realSetter = nullptr);
// The index of the first entry whose name equals `name` exactly (case matters); -1 when none.
int32_t FindBuiltinVariable(const char* name);
// The entry's name, or "<unknown built-in variable>" for an index outside the table.
const char* BuiltinVariableName(int32_t index);
// Releases every name and empties the table (count 0), ready for a new registration.
void ClearBuiltinVariables();

// ---- Error flags ----

// g_variable.instanceMissing is set when a read through a target found no instance; it is
// cleared by CVariableList::Get and by GetVariable. (The array-index flag is
// g_variable.arrayIndexError.flag.)

// ---- The uninitialised-variable option ----

// With the option on (g_Options.uninitialisedVariables), reading a variable a list does not hold
// fails and gives kUninitialisedValue; off (the default), it succeeds with real 0.
constexpr double kUninitialisedValue = 12345678.9;

// ---- Variable lists ----

struct VariableNode {
  VariableNode* bucketNext;  // the next node of the same bucket
  VariableNode* chainNext;   // the next older node of the list; in the free list, the next free node
  ScriptValue value;
  int32_t id;
  int32_t place;  // how many nodes its list held when it was added (CVariableList::m_Placed)
};

// The variables of one instance, the global variables, or the local variables of one running
// piece of code: 64 buckets chosen by the low six bits of the id, plus a chain through every node
// from newest to oldest. A list holds at most one node per id.
//
// Iteration order (copying, saving, dumping, the debugger): bucket 0 to 63, each bucket from its
// head, so the most recently inserted node of a bucket comes first.
class CVariableList {
 public:
  static constexpr int32_t kBucketCount = 64;

  CVariableList();
  // Releases every variable, as Clear does.
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  // Releases every value and returns the nodes to the free list; the list is empty afterwards.
  void Clear();
  bool Exists(int32_t id) const;
  // The node of the id, or null when the list does not hold it (a read that changes nothing).
  VariableNode* Lookup(int32_t id) const { return LookupInline(id); }
  // Lookup inlined wherever it is called (the machine's site look-ups).
  [[gnu::always_inline]] VariableNode* LookupInline(int32_t id) const {
    for (VariableNode* node = m_Buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)]; node != nullptr;
         node = node->bucketNext) {
      if (node->id == id) return node;
    }
    return nullptr;
  }
  // Clears the array-index and instance-missing flags, then reads the variable (or one element
  // of it) into `out`, releasing what `out` held. A variable the list does not hold reads as
  // real 0 with success, or, with the uninitialised-variable option on, as kUninitialisedValue
  // with failure. False also for an element outside the array.
  bool Get(int32_t id, int32_t arrayIndex, ScriptValue* out);
  // Clears the array-index flag and stores the value (or one element of it), adding the variable
  // when missing. False when the element index lay outside what an array can hold.
  bool Set(int32_t id, int32_t arrayIndex, const ScriptValue* value);
  // The node of the id, added (holding real 0) when missing.
  VariableNode* FindOrAdd(int32_t id);
  // The node of an id the list does not hold (the caller has looked it up), added holding real 0.
  VariableNode* AddAbsent(int32_t id);
  // AddAbsent for a node holding the real `value` (its spare word 0, as a new node has it). Inline
  // for the machine, which adds a call's locals this way: a node from the free list is filled and
  // linked in place, without AddAbsent's clearing of it first.
  VariableNode* AddAbsentReal(int32_t id, double value) {
    VariableNode* node = AddAbsentRealFromFree(id, value);
    if (node == nullptr) [[unlikely]] {
      node = AddAbsent(id);
      SetReal(&node->value, value);
    }
    return node;
  }
  // AddAbsentReal from the free list only: null (nothing changed) when the free list is empty.
  [[gnu::always_inline]] VariableNode* AddAbsentRealFromFree(int32_t id, double value) {
    VariableNode* node = g_variable.freeNodes;
    if (node == nullptr) [[unlikely]]
      return nullptr;
    VariableNode*& head = m_Buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)];
    LinkFreeReal(node, head, head, id, value);
    return node;
  }
  // AddAbsentRealFromFree for a list that holds no node (m_Count 0: every bucket and the chain are
  // empty), the free list's first node (never null) taken and filled.
  [[gnu::always_inline]] VariableNode* AddRealToEmptyList(int32_t id, double value) {
    VariableNode* node = g_variable.freeNodes;
    LinkFreeReal<true>(node, m_Buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)], nullptr, id, value);
    return node;
  }
  // AddAbsentRealFromFree where the caller has found the id's bucket empty (`head`, its entry of
  // m_Buckets, null) and taken `node`, the free list's first node (never null), to fill.
  [[gnu::always_inline]] void AddRealToEmptyBucket(VariableNode* node, VariableNode*& head, int32_t id,
                                                   double value) {
    LinkFreeReal(node, head, nullptr, id, value);
  }
  // Takes `node`, the free list's first node, off the free list, links it at the head of its bucket
  // (`head`, whose old first node is `next`) and fills it with the real `value` for `id`.
  // kEmpty: the list holds no node (m_Count 0), so the chain is empty too.
  template <bool kEmpty = false>
  [[gnu::always_inline]] void LinkFreeReal(VariableNode* node, VariableNode*& head, VariableNode* next, int32_t id,
                                           double value) {
    g_variable.freeNodes = node->chainNext;
    node->bucketNext = next;
    head = node;
    node->chainNext = kEmpty ? nullptr : m_LastAdded;
    m_LastAdded = node;
    if constexpr (kEmpty) {
      node->place = 0;
      m_Placed[0] = node;
      m_Count = 1;
    } else {
      Place(node);
    }
    node->value.real = value;
    node->value.flags = 0;
    node->value.kind = VALUE_REAL;
    node->id = id;
  }
  // Makes this list an independent copy of `other`: strings copied, arrays duplicated.
  void CopyFrom(const CVariableList* other);

  // Saved form: s32 count, then per node in iteration order its name (VariableName, a
  // NUL-terminated string) and its value record. False when the buffer refused a write.
  bool Save(IBuffer* buffer) const;
  // Replaces the contents with a saved list. A name the running game does not know is skipped
  // with a warning on DebugConsole; a name met twice keeps its later value. False when the data is
  // corrupt or ends early (a count that cannot fit in the bytes left, a value cut short); what was
  // read up to there is kept.
  bool Load(IBuffer* buffer);
  // One line per variable: "name(id) = value".
  void Dump(tagIConsole* console) const;

  VariableNode* m_Buckets[kBucketCount];
  VariableNode* m_LastAdded;  // newest node, head of the chain through chainNext
  int32_t m_Count;
  // Taken from the process-wide count g_variableProcess.listEpochs when the list is made and at every
  // Clear (Load and CopyFrom clear first), so never the same for two lives of any list. Nodes
  // leave a list only through Clear: a node found in a list stays its node while the epoch holds,
  // which lets the machine keep the nodes it found (per reading site) and check them in O(1).
  uint64_t m_Epoch;
  // The nodes by the order they were added since the list was made or last cleared: the node of
  // place p goes to m_Placed[p mod kPlacedCount] (a later one taking the entry over), so for
  // k < m_Count, m_Placed[k] is always one of the list's nodes. Code that runs again adds its
  // variables in the same order, so a reader that remembers where it found a variable finds the
  // same variable's node there in the next list it reads, when the node's id says it is the one.
  static constexpr int32_t kPlacedCount = 16;
  VariableNode* m_Placed[kPlacedCount];

 private:
  // Counts a node just linked in and records its place.
  void Place(VariableNode* node) {
    node->place = m_Count;
    m_Placed[m_Count & (kPlacedCount - 1)] = node;
    ++m_Count;
  }
  VariableNode* Find(int32_t id) const;
  void Link(VariableNode* node);
};

// A node with the id, links null and value real 0: taken from the free list, or newly allocated
// when that is empty. Nodes are never given back to the heap.
VariableNode* AllocVariableNode(int32_t id);
// Releases the node's value and pushes the node onto the free list.
void FreeVariableNode(VariableNode* node);
// The number of nodes waiting in the free list, counted along it (for memory accounting: taking
// and giving nodes keeps no count).
int32_t VariableNodeFreeCount();

// Writes the value readably: reals that are whole int32 numbers as "%d", other reals as "%f",
// strings quoted, arrays as nested braces (at most 30 rows of 30 elements, " ... " marking the
// rest; an array inside kMaxValueNesting others, or met again once the walk's repeat budget is
// spent (variable/ValueWalk.h), as "{ ... }"), int64 and int32 in decimal, "undefined", pointers
// as "%p"; unknown kinds print nothing.
void PrintValue(tagIConsole* console, const ScriptValue* value);

// ---- Access ----

// One instance: a built-in id goes to the entry's accessor (a read-only variable, an id without an
// accessor or a negative id gives false), any other id to the instance's list. A list write
// answers true whatever the element write gave.
bool GetInstanceVariable(CInstance* instance, int32_t id, int32_t arrayIndex, ScriptValue* out);
bool SetInstanceVariable(CInstance* instance, int32_t id, int32_t arrayIndex, const ScriptValue* value);

// The global list.
bool GetGlobalVariable(int32_t id, int32_t arrayIndex, ScriptValue* out);
bool SetGlobalVariable(int32_t id, int32_t arrayIndex, const ScriptValue* value);

// Targets of GetVariable / SetVariable. Self, other, global, not-specified and local are resolved
// by the callers; here they find no instance.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetNotSpecified = -6;
constexpr int32_t kTargetLocal = -7;

// Reads through a target: -3 the first live instance of the current room's active list; 100,000
// and up the instance of that id unless it is marked for destruction (deactivated still counts);
// 0 .. 99,999 the first live instance of the object or its descendants, else of the relink queue,
// else of the activation-change list, with that object index. ("Live": neither marked nor
// deactivated.) No instance, or another negative target: the instance-missing flag is set and the
// answer is false.
bool GetVariable(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
// Writes through a target to every instance it stands for (-3: every live instance of the current
// room; an object index: every live instance of the object and its descendants, and of the relink
// queue). Answers what the last instance write answered. Another negative target gives false
// silently; a target that reaches no instance is the fatal error "Unable to find any instance for
// object index '%d'".
bool SetVariable(int32_t target, int32_t id, int32_t arrayIndex, const ScriptValue* value);

// ---- Global variables ----

// The global list is g_variable.globals; g_variable.declaredGlobals holds one byte per user
// variable position (id - 100,000), 1 when a globalvar declaration named it.
constexpr int32_t kDeclaredGlobalsInitial = 10000;
constexpr int32_t kDeclaredGlobalsStep = 1000;

// Whether a globalvar declaration named the variable. Inline: the machine asks it at every first
// look-up of a variable named without a selector.
inline bool IsGlobalDeclared(int32_t id) {
  const int64_t position = static_cast<int64_t>(id) - kUserVariableBase;
  if (position < 0 || position >= g_variable.declaredGlobals.GetLength()) return false;
  return g_variable.declaredGlobals[static_cast<int32_t>(position)] != 0;
}
// Marks the variable declared (growing the table in steps of 1,000 to cover it) and answers its
// node of the global list, which exists from now on. A built-in id does nothing and gives null.
VariableNode* DeclareGlobalVariable(int32_t id);

// A fresh empty global list and a declared-global table of 10,000 zero entries.
void InitGlobalVariables();
// The global list, then the declared-global table (s32 length, one s32 0/1 per entry).
bool SaveGlobalVariables(IBuffer* buffer);
// Replaces the global list and the declared-global table with the saved ones. False when the
// data is corrupt or ends early.
bool LoadGlobalVariables(IBuffer* buffer);
// Shutdown: empties the built-in table, destroys the global list, releases the declared table.
void FreeVariables();
