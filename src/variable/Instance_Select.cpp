/*
 * Keeps the list source in g_variableProcess, answers room and object lookups through its hooks
 * (null when a hook is unset), and picks the one instance a variable read reaches.
 */
#include "variable/Instance_Select.h"

void Instance_SetListSource(const InstanceListSource* source) {
  // The default source has no hooks, so every later lookup answers null.
  g_variableProcess.instanceLists = source != nullptr ? *source : InstanceListSource{};
}

CInstance* Instance_RoomFirst() {
  const InstanceListSource& lists = g_variableProcess.instanceLists;
  return lists.roomFirst != nullptr ? lists.roomFirst() : nullptr;
}

const SLinkedList<CInstance>* Instance_ObjectInstances(int32_t objectIndex) {
  const InstanceListSource& lists = g_variableProcess.instanceLists;
  return lists.objectInstances != nullptr ? lists.objectInstances(objectIndex) : nullptr;
}

CInstance* Instance_FindLive(int32_t id) {
  CInstance* instance = Instance_Find(id);
  return instance != nullptr && instance->IsLive() ? instance : nullptr;
}

CInstance* Instance_SelectForRead(int32_t target) {
  CInstance* found = nullptr;
  // Answering false stops the walk, so found holds the first live instance.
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
