/*
 * Builds the per-event lists of object indices and the collision pair list in g_object.lists from
 * each object's FindHandler answers, so inherited handlers count. ObjectLists_Build fills the
 * kinds and numbers it names and then rebuilds the pairs. ForgetObject edits the pairs in place
 * when an object goes, and the destructor and ObjectLists_Free release the blocks.
 */
#include "object/Object_Lists.h"

#include <cstring>
#include <unordered_set>

#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"

ObjectListState::~ObjectListState() {
  for (auto& kind : entries) {
    for (EventObjectEntry& entry : kind) MemoryManager::Free(entry.objects);
  }
  MemoryManager::Free(collisionPairs.pairs);
}

namespace {

// The lists grow by this many entries at a time.
constexpr int32_t kGrowStep = 5;


void BuildEntry(int32_t kind, int32_t number) {
  // Each entry keeps its block and capacity across rebuilds and only its count is reset, so the
  // block is reused and grown in steps of five.
  EventObjectEntry& entry = g_object.lists.entries[kind][number];
  int32_t& count = g_object.lists.counts[kind][number];
  count = 0;
  const int32_t objects = Object_Count();
  for (int32_t i = 0; i < objects; ++i) {
    const CObject* object = Object_Find(i);
    if (object == nullptr || object->FindHandler(kind, number) == nullptr) continue;
    Grow_Reserve(entry.objects, entry.capacity, static_cast<int64_t>(count) + 1, kGrowStep);
    entry.objects[count++] = i;
  }
}

void BuildKind(int32_t kind, int32_t lastNumber) {
  // Zeroing every count of the kind first leaves numbers past lastNumber empty, so a list from an
  // earlier build above the range reads as empty.
  std::memset(g_object.lists.counts[kind], 0, sizeof(g_object.lists.counts[kind]));
  for (int32_t n = 0; n <= lastNumber; ++n) BuildEntry(kind, n);
}

}  // namespace

void ObjectLists_Build() {
  // Keys run to 255: the frame step dispatches every key code from these lists.
  struct KindRange {
    int32_t kind;
    int32_t lastNumber;
  };
  // Collision's lastNumber of -1 builds no entry, so only its counts are zeroed.
  const KindRange built[] = {
      {EVENT_CREATE, 0},   {EVENT_DESTROY, 0},   {EVENT_ALARM, 12},   {EVENT_STEP, 16},
      {EVENT_COLLISION, -1}, {EVENT_KEYBOARD, 255}, {EVENT_MOUSE, 128}, {EVENT_OTHER, 128},
      {EVENT_DRAW, 0},     {EVENT_KEYPRESS, 255}, {EVENT_KEYRELEASE, 255},
  };
  for (const KindRange& k : built) BuildKind(k.kind, k.lastNumber);
  ObjectLists_BuildCollisionPairs();
}

void ObjectLists_BuildCollisionPairs() {
  CollisionPairList& list = g_object.lists.collisionPairs;
  MemoryManager::Free(list.pairs);
  list = CollisionPairList();
  std::unordered_set<uint64_t> stored;  // (lower index, higher index)
  const int32_t objects = Object_Count();
  for (int32_t i = 0; i < objects; ++i) {
    CObject* object = Object_Find(i);
    if (object == nullptr) continue;
    for (int32_t j = 0; j < objects; ++j) {
      if (object->FindHandler(EVENT_COLLISION, j) == nullptr) continue;
      // The key puts the lower index in the high 32 bits and the higher in the low bits. So (3, 8)
      // and (8, 3) give the same key, and only the first one found is stored.
      const uint64_t key = (static_cast<uint64_t>(i < j ? i : j) << 32) | static_cast<uint32_t>(i < j ? j : i);
      if (!stored.insert(key).second) continue;
      Grow_Reserve(list.pairs, list.capacity, static_cast<int64_t>(list.count) + 1, kGrowStep);
      list.pairs[list.count++] = {i, j, object, Object_Find(j)};
    }
  }
}

void ObjectLists_ForgetObject(int32_t index) {
  CollisionPairList& list = g_object.lists.collisionPairs;
  int32_t kept = 0;
  for (int32_t p = 0; p < list.count; ++p) {
    CollisionPair pair = list.pairs[p];
    if (pair.first == index) continue;
    // Pairs whose first object goes are dropped, while those whose second object goes are kept
    // with a null second record. The survivors move down in their order.
    if (pair.second == index) pair.secondObject = nullptr;
    list.pairs[kept++] = pair;
  }
  list.count = kept;
}

void ObjectLists_Free() { Renew(g_object.lists); }

int32_t ObjectLists_Count(int32_t kind, int32_t number) {
  if (kind < 0 || kind >= kEventKindCount || number < 0 || number >= kEventObjectNumbers) return 0;
  return g_object.lists.counts[kind][number];
}

const int32_t* ObjectLists_Objects(int32_t kind, int32_t number) {
  if (ObjectLists_Count(kind, number) == 0) return nullptr;
  return g_object.lists.entries[kind][number].objects;
}
