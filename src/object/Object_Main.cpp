/*
 * Loads objects from a game data chunk, links parents, compiles handlers, and adds, deletes or
 * reparents objects at run time. Object_LoadChunk reads each entry's header, physics block and
 * event block through BoundedReader, checking offsets against the image. It enters each record
 * into the table and links parents once all are in. Tree changes go through Object_LinkParents,
 * which recomputes every m_Parent and cuts loops, then Object_RebuildInstanceLists so the
 * recursive lists match. A shared slot budget caps the event-table slots one chunk may allocate.
 */
#include "object/Object_Main.h"

#include <cstdio>
#include <vector>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "object/Event_Class.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_State.h"
#include "platform/MemoryManager.h"
#include "variable/Instance_Class.h"

namespace {

constexpr int32_t kMaxParentIndex = 99999;
// Event numbers of every kind but collisions stay below this.
constexpr int32_t kEventNumberLimit = 256;
// The most event-table slots the loader allocates for one chunk.
constexpr int64_t kEventSlotBudget = int64_t{1} << 24;

uint32_t Flag(int32_t word, int32_t flag) { return word != 0 ? static_cast<uint32_t>(flag) : 0u; }

// Reads the physics block at the reader's cursor.
bool LoadPhysics(CObject* object, BoundedReader& r, int32_t version) {
  int32_t enabled = 0, sensor = 0, points = 0;
  r.I32(&enabled);
  r.I32(&sensor);
  r.I32(&object->m_PhysicsShape);
  r.Read(&object->m_PhysicsDensity);
  r.Read(&object->m_PhysicsRestitution);
  r.I32(&object->m_PhysicsGroup);
  r.Read(&object->m_PhysicsLinearDamping);
  r.Read(&object->m_PhysicsAngularDamping);
  r.I32(&points);
  object->m_PhysicsEnabled = enabled != 0;
  object->m_PhysicsSensor = sensor != 0;
  // From version 9 the block also holds friction, awake and kinematic. Older data gets friction
  // 0.2, awake true and kinematic false.
  if (version >= 9) {
    int32_t awake = 0, kinematic = 0;
    r.Read(&object->m_PhysicsFriction);
    r.I32(&awake);
    r.I32(&kinematic);
    object->m_PhysicsAwake = awake != 0;
    object->m_PhysicsKinematic = kinematic != 0;
  } else {
    object->m_PhysicsFriction = 0.2f;
    object->m_PhysicsAwake = true;
    object->m_PhysicsKinematic = false;
  }
  // The point count is checked for sign and against the bytes left, 8 per point, so the vector is
  // sized only after the data is shown to hold every point.
  if (!r.Ok() || points < 0 || !r.Fits(static_cast<uint64_t>(points), 8)) return false;
  object->m_PhysicsPoints.resize(static_cast<size_t>(points));
  for (CObject::Point& p : object->m_PhysicsPoints) {
    r.Read(&p.x);
    r.Read(&p.y);
  }
  return r.Ok();
}

// Reads the event block at the reader's cursor into the object's table.
bool LoadEvents(CObject* object, BoundedReader& r, int64_t* slotBudget) {
  const int32_t index = object->m_Index;
  uint32_t kinds = 0;
  // More kinds than the table has rows is an error. Fits checks that the kinds' 4-byte list
  // offsets all lie inside the reader.
  if (!r.U32(&kinds) || kinds > static_cast<uint32_t>(kEventKindCount) || !r.Fits(kinds, 4)) {
    DebugConsole->Output("Game data: object %d stores %u event kinds (at most %d are taken)\n", index, kinds,
                         kEventKindCount);
    return false;
  }
  for (int32_t kind = 0; kind < static_cast<int32_t>(kinds); ++kind) {
    uint32_t listOffset = 0, count = 0;
    r.U32(&listOffset);
    // The list reader spans from listOffset to the end of the image. An offset past the end gives
    // a length of zero, so the count read fails.
    BoundedReader list = r.At(listOffset, r.ImageSize() - std::min<uint64_t>(listOffset, r.ImageSize()));
    if (!list.U32(&count) || !list.Fits(count, 4)) {
      DebugConsole->Output("Game data: the event list of kind %d of object %d lies outside the file\n", kind, index);
      return false;
    }
    // Collision numbers are object indices, so they are bounded by the object count instead of
    // 256. With 40 objects, a collision number of 40 is rejected.
    const int32_t limit = kind == EVENT_COLLISION ? g_object.count : kEventNumberLimit;
    for (uint32_t e = 0; e < count; ++e) {
      uint32_t recordOffset = 0;
      int32_t number = 0;
      list.U32(&recordOffset);
      // Record offsets are taken relative to r, not the list. Only the leading 4-byte number is
      // bounds-checked here, and LoadFromData reads the rest.
      BoundedReader record = r.At(recordOffset, 4);
      if (!record.I32(&number)) {
        DebugConsole->Output("Game data: an event record of object %d lies outside the file\n", index);
        return false;
      }
      if (number < 0 || number >= limit) {
        DebugConsole->Output("Game data: object %d has an event of kind %d with number %d\n", index, kind, number);
        return false;
      }
      // Only growth is charged. With a row of 3 slots, number 7 costs 5 of the budget, and a later
      // number 2 costs nothing.
      const int32_t grow = number + 1 - object->EventCount(kind);
      if (grow > 0 && (*slotBudget -= grow) < 0) {
        DebugConsole->Output("Game data: the objects' event tables are larger than the loader takes\n");
        return false;
      }
      CEvent*& slot = object->EventSlot(kind, number);
      // A duplicate number reuses the handler already in the slot and loads into it again.
      if (slot == nullptr) slot = new CEvent();
      if (!slot->LoadFromData(r, recordOffset)) return false;
    }
  }
  return true;
}

bool LoadEntry(CObject* object, const BoundedReader& image, uint64_t entry, int32_t version, int64_t* slotBudget) {
  object->Clear();
  BoundedReader r = image.At(entry, image.ImageSize() - std::min<uint64_t>(entry, image.ImageSize()));
  int32_t sprite = 0, visible = 0, solid = 0, persistent = 0;
  uint32_t nameOffset = 0;
  r.U32(&nameOffset);
  r.I32(&sprite);
  r.I32(&visible);
  r.I32(&solid);
  r.I32(&object->m_Depth);
  r.I32(&persistent);
  r.I32(&object->m_ParentIndex);
  r.I32(&object->m_MaskIndex);
  if (!r.Ok()) {
    DebugConsole->Output("Game data: object %d lies outside the file\n", object->m_Index);
    return false;
  }
  // Only when none of the bits in 0x70000000 are set is the top bit moved into
  // g_object.spriteFlags and stripped from the index. Otherwise the value is stored unchanged.
  if ((static_cast<uint32_t>(sprite) & 0x70000000u) == 0) {
    g_object.spriteFlags |= static_cast<uint32_t>(sprite) & 0x80000000u;
    sprite = static_cast<int32_t>(static_cast<uint32_t>(sprite) & 0x7FFFFFFFu);
  }
  object->m_SpriteIndex = sprite;
  object->m_Flags = static_cast<int32_t>(Flag(visible, kObjectVisible) | Flag(solid, kObjectSolid) |
                                         Flag(persistent, kObjectPersistent));
  if (version >= 6 && !LoadPhysics(object, r, version)) {
    DebugConsole->Output("Game data: the physics block of object %d lies outside the file\n", object->m_Index);
    return false;
  }
  return LoadEvents(object, r, slotBudget);
}


}  // namespace

int32_t Object_Count() { return g_object.count; }

uint32_t Object_SpriteFlagBits() { return g_object.spriteFlags; }

void Object_Init() {
  ObjectLists_Free();
  Object_TableClear();
  g_object.count = 0;
  g_object.spriteFlags = 0;
}

bool Object_Load(CObject* object, const BoundedReader& image, uint64_t entry, int32_t version) {
  int64_t budget = kEventSlotBudget;
  return LoadEntry(object, image, entry, version, &budget);
}

bool Object_LoadChunk(BoundedReader& chunk, int32_t version) {
  uint32_t count = 0;
  // Fits checks that the table of count 4-byte entry offsets lies inside the chunk before any is
  // read.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the object chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  // The count is set before loading because LoadEvents checks collision numbers against it.
  g_object.count = static_cast<int32_t>(count);
  int64_t budget = kEventSlotBudget;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    chunk.U32(&entry);
    // A zero offset leaves that index without a record, so Object_Find returns null for it.
    if (entry == 0) continue;
    CObject* object = new CObject(static_cast<int32_t>(i));
    const char* name = nullptr;
    uint32_t nameOffset = 0;
    BoundedReader head = chunk.At(entry, 4);
    head.U32(&nameOffset);
    if (!head.Ok() || !chunk.TextAt(nameOffset, &name) ||
        !LoadEntry(object, chunk, entry, version, &budget)) {
      // This message is printed only when the header was read but a nonzero name offset gave no
      // text. The other failures print their own messages.
      if (head.Ok() && name == nullptr && nameOffset != 0) {
        DebugConsole->Output("Game data: the name of object %u lies outside the file\n", i);
      }
      // The failed record is not in the table yet, so it is deleted here. Records loaded before it
      // stay in the table.
      delete object;
      return false;
    }
    object->SetName(name);
    Object_TableInsert(static_cast<int32_t>(i), object);
  }
  // Parents are linked only after every record is in, since a parent can have a higher index than
  // its child.
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  ++g_object.parentLinks;
  Object_ForEach([](CObject* object) {
    const int32_t parent = object->m_ParentIndex;
    object->m_Parent = (parent >= 0 && parent <= kMaxParentIndex) ? Object_Find(parent) : nullptr;
  });
  // Cut loops: walk up from each record not yet seen; meeting a record of the current walk
  // again means the last record's parent closes a loop.
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(static_cast<size_t>(g_object.count), kUnseen);
  std::vector<CObject*> path;
  auto stateOf = [&](const CObject* o) -> uint8_t& { return state[static_cast<size_t>(o->m_Index)]; };
  Object_ForEach([&](CObject* object) {
    path.clear();
    CObject* o = object;
    // For example, 1's parent is 2 and 2's parent is 1. From 1 the walk marks 1 and 2, then meets
    // 1 on the path, so 2's link is cut. A walk that reaches a record marked done stops without a
    // cut.
    while (o != nullptr && stateOf(o) == kUnseen) {
      stateOf(o) = kOnPath;
      path.push_back(o);
      o = o->m_Parent;
    }
    if (o != nullptr && stateOf(o) == kOnPath) {
      DebugConsole->Output("Object %d: its parents loop back to it; the chain of parents ends there\n",
                           path.back()->m_Index);
      path.back()->m_Parent = nullptr;
    }
    for (CObject* p : path) stateOf(p) = kDone;
  });
}

bool Object_Prepare() {
  DebugConsole->Output("Preparing %d objects:\n", g_object.count);
  bool ok = true;
  Object_ForEach([&ok](CObject* object) {
    // The first failure stops the compiling of every later record in table order.
    if (!ok) return;
    DebugConsole->Output("\tObjects %d: %s\n", object->m_Index, Object_GetName(object->m_Index));
    Event_SetObject(object->m_Index);
    ok = object->Compile();
  });
  if (!ok) return false;
  Object_LinkParents();
  return true;
}

int32_t Object_Add() {
  // The new index is the current count, so an added object sits above every loaded index. The
  // count grows only after the insert.
  const int32_t index = g_object.count;
  CObject* object = new CObject(index);
  char name[32];
  std::snprintf(name, sizeof(name), "__newobject%d", index);
  object->SetName(name);
  Object_TableInsert(index, object);
  ++g_object.count;
  return index;
}

bool Object_Delete(int32_t index) {
  CObject* object = Object_Find(index);
  if (object == nullptr) return false;
  // No instance may keep the record: neither as its object nor as the object it is leaving by a
  // pending change. Deactivated instances and those waiting for a relink are not in the record's
  // lists, so the id map is searched as well.
  auto forget = [object](CInstance* instance) {
    if (instance->i_object == object) instance->i_object = nullptr;
    if (instance->i_previousobject == object) instance->i_previousobject = nullptr;
  };
  for (auto* node = object->m_Instances.First(); node != nullptr; node = node->next) forget(node->item);
  InstanceIdMap& map = Instance_IdMap();
  InstanceIdMap::Bucket* buckets = map.Buckets();
  for (int32_t b = 0; b <= map.Mask(); ++b) {
    for (auto* node = buckets[b].head; node != nullptr; node = node->next) forget(node->value);
  }
  const InstanceQueue& relink = Instance_RelinkQueue();
  for (int32_t i = 0; i < relink.Count(); ++i) forget(relink.Get(i));
  object->ClearInstanceLists();
  Object_TableRemove(index);
  // After removal, pairs naming the record are dropped or cleared. Parents are relinked so
  // children of the deleted object find no record and lose their link, and the recursive lists are
  // rebuilt without it.
  ObjectLists_ForgetObject(index);
  Object_LinkParents();
  Object_RebuildInstanceLists();
  return true;
}

bool Object_SetParent(int32_t index, int32_t parentIndex) {
  CObject* object = Object_Find(index);
  if (object == nullptr) return false;
  const CObject* parent = Object_Find(parentIndex);
  // Refuses a parent that is the object itself or one of its descendants. An index with no record
  // is accepted and later linked as no parent.
  if (parent != nullptr && (parent == object || parent->HasAncestor(index))) return false;  // a loop
  object->m_ParentIndex = parentIndex;
  Object_LinkParents();
  Object_RebuildInstanceLists();
  return true;
}

void Object_RebuildInstanceLists() {
  // All recursive lists are emptied before any is refilled, since refilling one object's instances
  // adds to its ancestors' lists too.
  Object_ForEach([](CObject* object) { object->m_InstancesRecursive.Clear(); });
  Object_ForEach([](CObject* object) {
    for (auto* node = object->m_Instances.First(); node != nullptr; node = node->next) {
      CInstance* instance = node->item;
      Object_ForSelfAndAncestors(object, [instance](CObject* o) { o->m_InstancesRecursive.Add(instance); });
    }
  });
}

void Object_ClearInstanceLists() {
  Object_ForEach([](CObject* object) { object->ClearInstanceLists(); });
}

void Object_FreeAll() { Object_Init(); }

void Object_Finalise() {}

void Object_SetActionRelative(bool on) { g_object.actionRelative = on; }

bool Object_ActionRelative() { return g_object.actionRelative; }
