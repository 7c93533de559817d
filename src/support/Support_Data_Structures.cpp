/*
 * Keeps every script container in a per-kind DsTable inside the process-wide state that DsState
 * returns, and gives other code lookup, registration and destruction by slot index. Destroying a
 * map or list runs a worklist of marks: DsDestroyMarked pops a mark, detaches and empties the
 * container it names, and that container's own marks are pushed in turn. Nested or cyclic
 * ownership therefore ends without recursion. The file also holds CompareDsValues, the growth and
 * copying of DsSlots, and queue helpers for other subsystems.
 */
#include "support/Support_Data_Structures.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/GrowArray.h"
#include "platform/Numeric.h"
#include "platform/Renew.h"
#include "support/Support_State.h"

DataStructureState& DsState() { return g_support.dataStructures; }

void DsCollectMark(const ScriptValue* value, std::vector<DsMarkRef>* marks) {
  // A mark counts only when the low 16 bits of the kind word are 0 (a real); the map bit is tested
  // first, so a value carrying both bits names a map.
  if ((value->kind & 0xFFFFu) != 0) return;
  if (value->kind & DS_MARK_MAP) {
    marks->push_back({DS_MARK_MAP, num::TruncInt32(value->real)});
  } else if (value->kind & DS_MARK_LIST) {
    marks->push_back({DS_MARK_LIST, num::TruncInt32(value->real)});
  }
}

namespace {

// Takes a live container out of its table, empties it (collecting what its marks name) and
// deletes it. Null or the kept container: nothing.
template <typename T>
void DestroyOne(DsTable<T>& table, int32_t index, const void* keep, std::vector<DsMarkRef>* marks) {
  T* container = table.Get(index);
  if (container == nullptr || container == keep) return;
  // Detaching before emptying is what ends cycles: map 3 marks list 5, which marks map 3;
  // destroying map 3 empties slot 3 and pushes list 5, list 5 pushes map 3 again, and Get(3) then
  // answers null, so each is deleted once.
  table.Detach(index);
  if constexpr (std::is_same_v<T, CDS_List>) {
    // Lists take RemoveAllBeforeDelete, which leaves the slots of plain reals as they are since
    // the array is freed next.
    container->RemoveAllBeforeDelete(marks);
  } else {
    container->RemoveAll(marks);
  }
  delete container;
}

}  // namespace

void DsDestroyMarked(std::vector<DsMarkRef>* marks, const void* keep) {
  DataStructureState& st = DsState();
  while (!marks->empty()) {
    // Taken from the back, so the structures are destroyed depth first.
    const DsMarkRef ref = marks->back();
    marks->pop_back();
    if (ref.mark == DS_MARK_MAP) DestroyOne(st.maps, ref.index, keep, marks);
    else DestroyOne(st.lists, ref.index, keep, marks);
  }
}

void DsMap_DestroyIndex(int32_t index) {
  std::vector<DsMarkRef> marks{{DS_MARK_MAP, index}};
  DsDestroyMarked(&marks, nullptr);
}

void DsList_DestroyIndex(int32_t index) {
  std::vector<DsMarkRef> marks{{DS_MARK_LIST, index}};
  DsDestroyMarked(&marks, nullptr);
}

namespace {

// Deletes every container of a kind that no mark can name, and empties the table.
template <typename T>
void DeleteAll(DsTable<T>& table) {
  for (int32_t i = 0; i < table.Count(); ++i) delete table.Get(i);
  table.Reset();
}

}  // namespace

DataStructureState::~DataStructureState() {
  // The containers are destroyed through the tables of g_support.dataStructures, which this is
  // (any other record holds none).
  for (int32_t i = 0; i < maps.Count(); ++i) DsMap_DestroyIndex(i);
  for (int32_t i = 0; i < lists.Count(); ++i) DsList_DestroyIndex(i);
  maps.Reset();
  lists.Reset();
  // Stacks, queues, grids and priority queues carry no marks that DsDestroyMarked follows, so
  // their containers are deleted directly.
  DeleteAll(stacks);
  DeleteAll(queues);
  DeleteAll(grids);
  DeleteAll(priorities);
}

void DataStructures_Reset() { Renew(DsState()); }

int32_t CompareDsValues(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    // Each real is narrowed to single precision, subtracted in double, and the difference narrowed
    // again: 1.0 and 1.0000001 become floats one unit apart, so d is about -1.19e-7, above the
    // default precision 1e-8, and the answer is -1.
    const double difference = static_cast<double>(num::ToFloat(a->real)) - static_cast<double>(num::ToFloat(b->real));
    const float d = num::ToFloat(difference);
    // A difference of exactly 0 is equal whatever the precision, 0 included.
    if (d == 0.0f || DsState().precision > std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    // A null text on either side gives 1, even when both are null.
    if (a->str == nullptr || b->str == nullptr) return 1;
    const int c = std::strcmp(a->str, b->str);  // compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Mixed or other kinds compare on whole kind words: a plain real against a string gives -1, a
  // string against a real gives 1, and a marked real does not count as a plain real.
  return a->kind == VALUE_REAL ? -1 : 1;
}

void SetDsPrecision(double x) { DsState().precision = std::fabs(x); }

// ---- Helpers ----

CDS_Map* DsMap_Get(int32_t index) { return DsState().maps.Get(index); }
uint64_t DsMap_Serial(int32_t index) {
  const CDS_Map* map = DsMap_Get(index);
  return map != nullptr ? map->Serial() : 0;
}
CDS_List* DsList_Get(int32_t index) { return DsState().lists.Get(index); }
CDS_Stack* DsStack_Get(int32_t index) { return DsState().stacks.Get(index); }
CDS_Queue* DsQueue_Get(int32_t index) { return DsState().queues.Get(index); }
CDS_Priority* DsPriority_Get(int32_t index) { return DsState().priorities.Get(index); }
CDS_Grid* DsGrid_Get(int32_t index) { return DsState().grids.Get(index); }

namespace {

template <typename T>
T* const* TableItems(const DsTable<T>& table, int32_t* count) {
  if (count != nullptr) *count = table.Count();
  return table.Items();
}

}  // namespace

CDS_Stack* const* DsStack_GetTable(int32_t* count) { return TableItems(DsState().stacks, count); }
CDS_Queue* const* DsQueue_GetTable(int32_t* count) { return TableItems(DsState().queues, count); }
CDS_Priority* const* DsPriority_GetTable(int32_t* count) { return TableItems(DsState().priorities, count); }
CDS_Grid* const* DsGrid_GetTable(int32_t* count) { return TableItems(DsState().grids, count); }

int32_t DsMap_Register(CDS_Map* map) { return DsState().maps.Add(map); }
int32_t DsList_Register(CDS_List* list) { return DsState().lists.Add(list); }
int32_t AllocDsMapSlot() { return DsMap_Register(new CDS_Map()); }

int32_t CreateDsMap(const DsMapInit* entries, int32_t count) {
  CDS_Map* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) map->AddStringKey(entries[i].key, entries[i].real, entries[i].text);
  return DsMap_Register(map);
}

int32_t CreateDsMap(std::initializer_list<DsMapInit> entries) {
  return CreateDsMap(entries.begin(), static_cast<int32_t>(entries.size()));
}

bool DsMap_AddReal(int32_t index, const char* key, double value) {
  CDS_Map* map = DsMap_Get(index);
  return map != nullptr && map->AddStringKey(key, value, nullptr);
}

bool DsMap_AddTakenString(int32_t index, const char* key, char* text) {
  CDS_Map* map = DsMap_Get(index);
  // The empty string lets AddString create the entry, copying the key and refusing a present one,
  // so the taken block is not copied; the entry found next exists because the add succeeded.
  if (map == nullptr || !DsMap_AddString(index, key, "")) {
    MemoryManager::Free(text);
    return false;
  }
  ScriptValue k{};
  SetString(&k, key);
  DsMapEntry* entry = map->Find(&k);
  ReleaseValue(&k);
  MemoryManager::Free(entry->value.str);
  entry->value.str = text;
  return true;
}

bool DsMap_AddString(int32_t index, const char* key, const char* value) {
  CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return false;
  ScriptValue k{}, v{};
  SetString(&k, key);
  SetString(&v, value);
  const bool added = map->Add(&k, &v);
  ReleaseValue(&k);
  ReleaseValue(&v);
  return added;
}

void DsMap_Destroy(int32_t index) { DsMap_DestroyIndex(index); }

// ---- Value slots ----

DsSlots::~DsSlots() {
  ReleaseAll();
  MemoryManager::Free(m_items);
}

void DsSlots::GrowTo(int64_t capacity) {
  if (capacity <= m_capacity) return;
  // The capacity is the recorded one and m_blockSlots the real block. The block at least doubles,
  // capped at Grow_MaxCount: with a 16-slot block, asking for 32 gives 32, then asking for 48
  // gives 64, and asking for 64 reallocates nothing.
  if (capacity > m_blockSlots) {
    const int64_t most = Grow_MaxCount(sizeof(ScriptValue));
    if (capacity > most) OutOfMemoryHandler();
    const int64_t slots = std::min(std::max(capacity, static_cast<int64_t>(m_blockSlots) * 2), most);
    m_items = static_cast<ScriptValue*>(Grow_Resize(m_items, slots, sizeof(ScriptValue)));
    m_blockSlots = static_cast<int32_t>(slots);
  }
  // Slots a clear left undefined hold real 0 again.
  for (int64_t i = m_capacity; i < capacity; ++i) m_items[i] = ScriptValue{};
  m_capacity = static_cast<int32_t>(capacity);
}

void DsSlots::ReleaseAll() {
  for (int32_t i = 0; i < m_capacity; ++i) ReleaseValue(&m_items[i]);
  m_capacity = 0;
}

void DsSlots::CopyFrom(const DsSlots& source) {
  if (&source == this) return;
  // ReleaseAll sets the capacity to 0, so GrowTo clears every slot up to the source's capacity
  // before the copies overwrite them.
  ReleaseAll();
  GrowTo(source.m_capacity);
  for (int32_t i = 0; i < source.m_capacity; ++i) m_items[i] = DsCopyOf(&source.m_items[i]);
}

void DsSlots::StoreGeneral(int32_t i, const ScriptValue* value) {
  ScriptValue copy = DsCopyOf(value);
  ReleaseValue(&m_items[i]);
  m_items[i] = copy;
}

// ---- Queues for other subsystems ----

int32_t DsQueue_Create() { return DsState().queues.Add(new CDS_Queue()); }

void DsQueue_EnqueueValues(int32_t index, std::initializer_list<DsQueueItem> items) {
  CDS_Queue* queue = DsQueue_Get(index);
  if (queue == nullptr) return;
  for (const DsQueueItem& item : items) {
    ScriptValue v{};
    // The queue stores its own copy, so the temporary is released after each enqueue.
    if (item.text != nullptr) SetString(&v, item.text); else SetReal(&v, item.real);
    queue->Enqueue(&v);
    ReleaseValue(&v);
  }
}

void DsQueue_Dequeue(int32_t index, ScriptValue* out) {
  CDS_Queue* queue = DsQueue_Get(index);
  // For an index naming no queue, `out` is left untouched rather than set to real 0.
  if (queue == nullptr) return;
  const ScriptValue* v = queue->Dequeue();
  if (v != nullptr) CopyValue(out, v); else SetReal(out, 0.0);
}

int32_t DsQueue_Size(int32_t index) {
  const CDS_Queue* queue = DsQueue_Get(index);
  return queue != nullptr ? queue->Size() : 0;
}

void DsQueue_Clear(int32_t index) {
  if (CDS_Queue* queue = DsQueue_Get(index)) queue->Clear();
}
