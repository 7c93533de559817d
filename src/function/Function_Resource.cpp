#include "function/Function_Resource.h"

#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "variable/Instance_Class.h"

void RegisterResourceFunctions() {
  RegisterSpriteFunctions();
  RegisterBackgroundFunctions();
  RegisterFontFunctions();
  RegisterPathFunctions();
}

void InvalidateSpriteInstanceBounds(int32_t sprite) {
  CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  for (const ActiveList* list : {&room->m_Active, &room->m_Deactivated}) {
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next) {
      if (instance->i_spriteindex == sprite) instance->i_bboxdirty = 1;
    }
  }
}
