#include "variable/Instance_Select.h"

namespace {

const InstanceListSource kNoLists{[]() -> CInstance* { return nullptr; },
                                  [](int32_t) -> const SLinkedList<CInstance>* { return nullptr; }};
InstanceListSource g_InstanceLists = kNoLists;

}  // namespace

void Instance_SetListSource(const InstanceListSource* source) {
  g_InstanceLists = source != nullptr ? *source : kNoLists;
}

CInstance* Instance_RoomFirst() { return g_InstanceLists.roomFirst(); }

const SLinkedList<CInstance>* Instance_ObjectInstances(int32_t objectIndex) {
  return g_InstanceLists.objectInstances(objectIndex);
}

CInstance* Instance_FindLive(int32_t id) {
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && instance->IsLive() ? instance : nullptr;
}

CInstance* Instance_FindNotDestroyed(int32_t id) {
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && instance->i_marked == 0 ? instance : nullptr;
}

CInstance* Instance_SelectForRead(int32_t target) {
  CInstance* found = nullptr;
  auto first = [&found](CInstance* instance) {
    found = instance;
    return false;
  };
  if (target == kSelectAll) {
    Instance_WalkRoomLive(first);
  } else if (target >= kSelectFirstInstanceId) {
    found = Instance_FindNotDestroyed(target);
  } else if (target >= 0) {
    Instance_WalkObjectLive(target, SelectQueues::kRelinkAndActivation, first);
  }
  return found;
}
