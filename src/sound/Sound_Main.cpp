#include "sound/Sound_Main.h"

#include "sound/Sound_State.h"
#include "support/PendingChunk.h"

int32_t Sound_Find(const char* name) { return g_sound.soundNames.FindFirst(name); }

bool Sound_Init(BoundedReader& chunk) {
  PendingChunk_Record("Sound_Init", chunk);
  return true;
}

bool Wave_Init(BoundedReader& chunk) {
  PendingChunk_Record("Wave_Init", chunk);
  return true;
}

void Sound_ClearList() { g_sound.soundNames.FreeAll(); }

bool Sound_InitHardware() { return true; }

bool Sound_Prepare() { return true; }
