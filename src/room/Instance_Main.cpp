// The instances of the world: the id map, the creation counter, the pending-change queues, the
// current drawing instance, and the one function through which an instance leaves them all.
#include <algorithm>

#include "object/Object_Class.h"
#include "platform/Renew.h"
#include "room/Room_State.h"
#include "variable/Instance_Class.h"

namespace {

// Drops every entry of the id's chain that holds this instance.
void ForgetInMap(CInstance* instance) {
  InstanceIdMap& map = g_room.instances.idMap;
  InstanceIdMap::Bucket& bucket = map.Buckets()[map.BucketOf(instance->i_id)];
  for (InstanceIdMap::Node* node = bucket.head; node != nullptr;) {
    InstanceIdMap::Node* next = node->next;
    if (node->value == instance) map.RemoveNode(node, kHashKeep);
    node = next;
  }
}

}  // namespace

InstanceIdMap& Instance_IdMap() { return g_room.instances.idMap; }

InstanceQueue& Instance_RelinkQueue() { return g_room.instances.book.relink; }

InstanceQueue& Instance_ActivationQueue() { return g_room.instances.book.activationChange; }

int32_t InstanceQueue::Add(CInstance* instance) {
  if (m_members.insert(instance).second) {
    m_items.push_back(instance);
    return static_cast<int32_t>(m_items.size()) - 1;
  }
  return static_cast<int32_t>(std::find(m_items.begin(), m_items.end(), instance) - m_items.begin());
}

CInstance* InstanceQueue::Get(int32_t index) const {
  return (index >= 0 && index < Count()) ? m_items[static_cast<size_t>(index)] : nullptr;
}

bool InstanceQueue::Remove(CInstance* instance) {
  if (m_members.erase(instance) == 0) return false;
  m_items.erase(std::find(m_items.begin(), m_items.end(), instance));
  return true;
}

void InstanceQueue::Reset() {
  m_items.clear();
  m_members.clear();
}

CInstance* Instance_Find(int32_t id) {
  if (id < 0) return nullptr;
  // Scripts walking instances by id look up the same id several times in a row (`p.v += p.w;
  // p = p.next`): the last answer holds while the map has not changed.
  InstanceLookup& last = g_room.instances.lastFound;
  const InstanceIdMap& map = g_room.instances.idMap;
  if (id == last.id && map.Version() == last.version) return last.found;
  last.found = map.Find(id);
  last.id = id;
  last.version = map.Version();
  return last.found;
}

CInstance* Instance_FindNotDestroyed(int32_t id) {
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && instance->i_marked == 0 ? instance : nullptr;
}

void Instance_ForgetId(CInstance* instance) {
  if (instance != nullptr) ForgetInMap(instance);
}

int64_t Instance_CreationCounter() { return g_room.instances.book.creationCounter; }

int64_t Instance_TakeDispatchStamp() { return g_room.instances.book.creationCounter++; }

CInstance* Instance_GetDrawing() { return g_room.instances.book.drawing; }

void Instance_SetDrawing(CInstance* instance) { g_room.instances.book.drawing = instance; }

void Instance_Delete(CInstance* instance) {
  if (instance == nullptr) return;
  if (instance->i_list != nullptr) instance->i_list->Remove(instance);
  ForgetInMap(instance);
  InstanceBook& book = g_room.instances.book;
  book.relink.Remove(instance);
  book.depthChange.Remove(instance);
  book.activationChange.Remove(instance);
  if (book.drawing == instance) book.drawing = nullptr;
  delete instance;  // the destructor leaves the object lists
}

void Instance_DeleteAll() {
  InstanceIdMap& map = g_room.instances.idMap;
  for (int32_t b = 0; b <= map.Mask(); ++b) {
    while (InstanceIdMap::Node* node = map.Buckets()[b].head) {
      CInstance* instance = node->value;
      map.RemoveNode(node, kHashKeep);
      Instance_Delete(instance);
    }
  }
}

void Instances_Reset() { Renew(g_room.instances); }
