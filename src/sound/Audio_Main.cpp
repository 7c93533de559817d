#include "sound/Audio_Main.h"

#include "sound/Sound_State.h"
#include "support/PendingChunk.h"

void Audio_SetDisabled(bool disabled) { g_sound.disabled = disabled; }

int32_t Audio_FindSoundByName(const char* name) { return g_sound.audioNames.FindFirst(name); }

bool Audio_Load(BoundedReader& chunk) {
  PendingChunk_Record("Audio_Load", chunk);
  return true;
}

bool AudioGroup_Load(BoundedReader& chunk) {
  PendingChunk_Record("AudioGroup_Load", chunk);
  return true;
}

bool Audio_WAVs(BoundedReader& chunk, int32_t /*group*/) {
  PendingChunk_Record("Audio_WAVs", chunk);
  return true;
}

void Audio_Prepare() {}
