#include "sound/Sound_Main.h"

#include "debug/Profiler.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Device.h"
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

bool Sound_InitHardware() {
  SoundHardware_Init();
  Audio_Init();
  return true;
}

bool Sound_Prepare() { return true; }

void Sound_Quit() { SoundHardware_Quit(); }

void SoundTick() {
  if (g_sound.disabled) return;
  ProfilerScope scope(kProfileSoundTick);
  Audio_Tick();
  SoundHardware_Render();
}

SoundState::~SoundState() {
  Sound_Quit();
  Audio_FreeTables();
  MemoryManager::Free(device.mix);
  MemoryManager::Free(device.capture);
}
