/*
 * Implements object records and the object table. Each record owns its name text and its event
 * rows, and resolves handlers through its parent chain with every walk bounded by the object count
 * plus one. AddInstance and RemoveInstance keep two instance lists up to date along that chain.
 * The table functions at the end pair every insert or removal in g_object.table with the name
 * index g_object.names, so lookups by name see the same records.
 */
#include "object/Object_Class.h"

#include <cstring>

#include "base/ErrorSink.h"
#include "object/Event_Class.h"
#include "object/Event_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/NameTable.h"

ObjectState::ObjectState() = default;
ObjectState::~ObjectState() = default;

namespace {

// Whether a comes before b in table order: buckets in index order, and within a bucket the order
// of insertion, which is rising index order (an index is entered once per table, each load in
// rising order, each added object above every index before it).
bool ComesFirstInTable(int32_t a, int32_t b) {
  // Indices in different buckets compare by bucket alone, so a higher index can come first when
  // its bucket is lower. Within one bucket, index order stands in for insertion order.
  const int32_t bucketA = g_object.table.BucketOf(a);
  const int32_t bucketB = g_object.table.BucketOf(b);
  return bucketA != bucketB ? bucketA < bucketB : a < b;
}

bool ValidEventArguments(int32_t kind, int32_t number) {
  // Kinds 0..11 pass, so the unused row 11 is accepted. A failure goes to ReportRuntimeError with
  // true as its second argument, and the caller then answers null.
  if (kind >= 0 && kind < kEventKindCount && number >= 0) return true;
  ReportRuntimeError("Invalid event argument", true);
  return false;
}

// The own handler of (kind, number) when present; the caller has checked the arguments.
CEvent* OwnHandler(const CObject* object, int32_t kind, int32_t number) {
  const CObject::EventRow& row = object->m_Events[kind];
  // A number past the row's slots means no handler rather than an error. A slot holding a handler
  // that is not present also counts as none.
  if (number >= row.count) return nullptr;
  CEvent* event = row.events[number];
  return (event != nullptr && event->IsPresent()) ? event : nullptr;
}

// The handler of (kind, number) on `object` or its nearest ancestor. The parent links never
// form a loop (Object_LinkParents cuts them), and the walk is bounded besides.
CEvent* HandlerInChain(const CObject* object, int32_t kind, int32_t number, int32_t* foundIn = nullptr) {
  // The bound of Object_Count() + 1 steps covers a chain that visits every record once, so only a
  // looping chain is stopped by it.
  int64_t steps = static_cast<int64_t>(Object_Count()) + 1;
  for (const CObject* o = object; o != nullptr && steps > 0; o = o->GetParent(), --steps) {
    if (CEvent* event = OwnHandler(o, kind, number)) {
      if (foundIn != nullptr) *foundIn = o->m_Index;
      return event;
    }
  }
  return nullptr;
}


}  // namespace

CObject::CObject(int32_t index) : m_Index(index) {}

CObject::~CObject() {
  Clear();
  ClearInstanceLists();
}

void CObject::Clear() {
  for (EventRow& row : m_Events) {
    // Deleting a null slot does nothing. Each row is reset to count 0 afterwards, so a later
    // EventSlot starts from an empty block.
    for (int32_t n = 0; n < row.count; ++n) delete row.events[n];
    MemoryManager::Free(row.events);
    row = EventRow();
  }
  MemoryManager::Free(m_Name);
  m_Name = nullptr;
  m_Flags = kObjectVisible;
  m_SpriteIndex = -1;
  m_Depth = 0;
  m_ParentIndex = -1;
  m_MaskIndex = -1;
  m_PhysicsEnabled = m_PhysicsSensor = m_PhysicsAwake = m_PhysicsKinematic = false;
  m_PhysicsShape = m_PhysicsGroup = 0;
  m_PhysicsDensity = m_PhysicsRestitution = m_PhysicsLinearDamping = m_PhysicsAngularDamping = 0;
  m_PhysicsFriction = 0;
  m_PhysicsPoints.clear();
  m_Parent = nullptr;
}

void CObject::SetName(const char* name) {
  TakeName(name != nullptr && name[0] != '\0' ? MemoryManager::DuplicateText(name) : nullptr);
}

void CObject::TakeName(char* name) {
  MemoryManager::Free(m_Name);
  m_Name = name;
  // The name index is updated only when this record is the one entered at its index. A record not
  // yet inserted, named by the loader or Object_Add before Object_TableInsert, leaves
  // g_object.names alone.
  if (g_object.table.Find(m_Index) == this) g_object.names.Set(m_Index, m_Name);
}

CEvent* CObject::GetEvent(int32_t kind, int32_t number) const {
  if (!ValidEventArguments(kind, number)) return nullptr;
  return OwnHandler(this, kind, number);
}

CEvent* CObject::FindHandler(int32_t kind, int32_t number, int32_t* foundIn) const {
  if (!ValidEventArguments(kind, number)) return nullptr;
  // Own and inherited handlers for the number itself win over any handler for an ancestor of the
  // other object.
  if (CEvent* event = HandlerInChain(this, kind, number, foundIn)) return event;
  if (kind != EVENT_COLLISION) return nullptr;
  const CObject* other = Object_Find(number);
  if (other == nullptr) return nullptr;
  // A handler for an ancestor of the other object: the nearest ancestor first.
  int64_t steps = static_cast<int64_t>(Object_Count()) + 1;
  // For example, this object handles collisions with object 2, and object 7's parent is 2. For
  // number 7 the first walk finds nothing, so this loop tries 2 on this chain and returns that
  // handler.
  for (const CObject* a = other->GetParent(); a != nullptr && steps > 0; a = a->GetParent(), --steps) {
    if (CEvent* event = HandlerInChain(this, kind, a->m_Index, foundIn)) return event;
  }
  return nullptr;
}

bool CObject::HasEvent(int32_t kind, int32_t number) const {
  if (kind < 0 || kind >= kEventKindCount || number < 0) return false;
  return HandlerInChain(this, kind, number) != nullptr;
}

bool CObject::HasAncestor(int32_t index) const {
  int64_t steps = static_cast<int64_t>(Object_Count()) + 1;
  // Starts at the parent, so an object is not its own ancestor. Object_SetParent relies on this to
  // refuse a parent that would close a loop.
  for (const CObject* a = GetParent(); a != nullptr && steps > 0; a = a->GetParent(), --steps) {
    if (a->m_Index == index) return true;
  }
  return false;
}

CEvent*& CObject::EventSlot(int32_t kind, int32_t number) {
  EventRow& row = m_Events[kind];
  if (number >= row.count) {
    // Exactly to the slot asked for (a step of one); the new slots are null.
    const int32_t count = row.count;
    // With a step of one, Grow_Reserve raises row.count to number + 1. The memset nulls only the
    // slots past the old count, so existing handlers stay.
    Grow_Reserve(row.events, row.count, static_cast<int64_t>(number) + 1, 1);
    std::memset(static_cast<void*>(row.events + count), 0, sizeof(CEvent*) * static_cast<size_t>(row.count - count));
  }
  return row.events[number];
}

int32_t CObject::EventCount(int32_t kind) const {
  return (kind >= 0 && kind < kEventKindCount) ? m_Events[kind].count : 0;
}

void CObject::AddInstance(CInstance* instance) {
  m_Instances.Add(instance);
  Object_ForSelfAndAncestors(this, [instance](CObject* o) { o->m_InstancesRecursive.Add(instance); });
}

void CObject::RemoveInstance(CInstance* instance) {
  m_Instances.Remove(instance);
  Object_ForSelfAndAncestors(this, [instance](CObject* o) { o->m_InstancesRecursive.Remove(instance); });
}

void CObject::ClearInstanceLists() {
  m_Instances.Clear();
  m_InstancesRecursive.Clear();
}

bool CObject::Compile() {
  for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
    for (int32_t number = 0; number < m_Events[kind].count; ++number) {
      CEvent* event = m_Events[kind].events[number];
      if (event == nullptr) continue;
      // Type and number are set before each compile so that messages raised while compiling name
      // that handler. They are left at the last handler's values afterwards.
      Event_SetType(kind);
      Event_SetNumber(number);
      if (!event->Compile()) return false;
    }
  }
  return true;
}

// ---- The table ----

CObject* Object_Find(int32_t index) { return g_object.table.Find(index); }

bool Object_Exists(int32_t index) { return Object_Find(index) != nullptr; }

const char* Object_GetName(int32_t index) {
  const CObject* object = Object_Find(index);
  return (object != nullptr && object->m_Name != nullptr) ? object->m_Name : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
  int32_t found = -1;
  g_object.names.ForEachMatch(name, NameCase::kExact, [&found](int32_t index) {
    // Matches arrive in name-index order, so each is compared with the best so far to keep the one
    // first in table order.
    if (found < 0 || ComesFirstInTable(index, found)) found = index;
  });
  return found;
}

void Object_TableInsert(int32_t index, CObject* object) {
  g_object.table.Insert(index, object);
  g_object.names.Set(index, object->m_Name);
}

void Object_TableRemove(int32_t index) {
  // Removal with kHashDelete destroys the record. The name entry is set to null so name lookups
  // stop finding the index.
  g_object.table.Remove(index, kHashDelete);
  g_object.names.Set(index, nullptr);
}

void Object_TableClear() {
  g_object.table.Clear(kHashDelete);
  g_object.names.FreeAll();
}
