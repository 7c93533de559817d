/*
 * Runs the legacy player: a table of SoundSlot records in g_sound.legacy, each of which may own a
 * HardwareSound. Play, stop and query requests are routed by file name either to the MCI music
 * path or to the slot's sound. Sound_InitHardware opens the device before it empties the slots and
 * starts the engine. Each SoundTick runs the legacy fades, then the engine tick, then the loopback
 * render. SoundState's destructor closes the device before it frees the slots and buffers.
 */
#include "sound/Sound_Main.h"

#include <cstring>

#include "debug/Profiler.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Device.h"
#include "sound/Sound_State.h"
#include "support/CStream.h"

namespace {

LegacySoundState& Legacy() { return g_sound.legacy; }

bool EndsWith(const char* text, const char* ending) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text), m = std::strlen(ending);
  // The bytes must match exactly, so the test is case-sensitive: ".MP3" does not match.
  return n >= m && std::memcmp(text + n - m, ending, m) == 0;
}

bool IsMusic(const char* fileName) { return EndsWith(fileName, ".mp3"); }
bool IsMidi(const char* fileName) { return EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi"); }

bool IsMusicSound(const char* fileName) {
  // A name counts as the music only while it equals the name stored by the last music Sound_Play.
  // An empty stored name never matches.
  return fileName != nullptr && !Legacy().musicSound.empty() && Legacy().musicSound == fileName;
}

HardwareSound* HardwareOf(int32_t slot) {
  const SoundSlot* s = SoundSlot_Get(slot);
  return s != nullptr ? s->hardware : nullptr;
}

}  // namespace

bool Sound_InitHardware() {
  SoundHardware_Init();
  // This is set even when the device failed to open; SoundTick returns before using it while sound
  // is off.
  Legacy().hardwareMade = true;
  SoundSlot_FreeAll();
  Audio_Init();
  return true;
}

void Sound_Quit() { SoundHardware_Quit(); }

void SoundTick() {
  if (g_sound.disabled) return;
  ProfilerScope scope(kProfileSoundTick);
  if (Legacy().hardwareMade) SoundHardware_Tick();
  Audio_Tick();
  SoundHardware_Render();
}

// ---- Slots ----

int32_t SoundSlot_Alloc(int32_t kind) {
  GrowArray<SoundSlot>& slots = Legacy().slots;
  int32_t at = 0;
  while (at < slots.Count() && slots[at].inUse != 0) ++at;
  if (at == slots.Count()) slots.Push();
  // Kind 3 is stored as 1, so it is treated as music. For example, Alloc(3) gives a slot that
  // SoundSlot_FromWave does not load and that SoundSlot_SetVolume fades as the music.
  slots[at] = SoundSlot{1, 0, kind == 3 ? 1 : kind, nullptr, 0};
  return at;
}

int32_t SoundSlot_FromWave(const uint8_t* bytes, uint32_t length, int32_t kind) {
  const int32_t slot = SoundSlot_Alloc(kind);
  if (Legacy().slots[slot].kind != 1) Legacy().slots[slot].hardware = SoundHardware_Load(bytes, length);
  return slot;
}

int32_t SoundSlot_FromStream(const CStream* stream, int32_t kind) {
  const int32_t slot = SoundSlot_Alloc(kind);
  const int32_t size = stream->GetSize();
  // A negative stream size is passed on as a length of 0.
  Legacy().slots[slot].hardware = SoundHardware_Load(stream->GetData(), size > 0 ? static_cast<uint32_t>(size) : 0);
  return slot;
}

void SoundSlot_SetVolume(int32_t slot, double volume, int32_t ms) {
  const SoundSlot* s = SoundSlot_Get(slot);
  if (s == nullptr) return;
  if (s->kind == 1) {
    SoundHardware_SetMusicVolume(volume, ms);
  } else if (s->hardware != nullptr) {
    SoundHardware_SetVolume(s->hardware, volume, ms);
  }
}

const SoundSlot* SoundSlot_Get(int32_t slot) {
  if (slot < 0 || slot >= Legacy().slots.Count()) return nullptr;
  return &Legacy().slots[slot];
}

void SoundSlot_FreeAll() {
  GrowArray<SoundSlot>& slots = Legacy().slots;
  for (int32_t i = 0; i < slots.Count(); ++i) {
    SoundHardware_Free(slots[i].hardware);
    slots[i].hardware = nullptr;
  }
  slots.Clear();
}

// ---- Playing ----

void Sound_Play(const char* fileName, int32_t slot, bool loop) {
  if (g_sound.disabled) return;
  if (IsMusic(fileName) || IsMidi(fileName)) {
    // The name is stored before playing, so Sound_Stop and Sound_IsPlaying recognise it even if
    // the open fails.
    Legacy().musicSound = fileName;
    if (IsMusic(fileName)) {
      SoundHardware_PlayMP3(fileName, loop);
    } else {
      SoundHardware_PlayMIDI(fileName, loop);
    }
    return;
  }
  SoundHardware_Play(HardwareOf(slot), loop);
}

void Sound_Stop(const char* fileName, int32_t slot) {
  if (g_sound.disabled) return;
  if (IsMusicSound(fileName)) {
    SoundHardware_StopMusic();
    Legacy().musicSound.clear();
    return;
  }
  SoundHardware_Stop(HardwareOf(slot));
}

bool Sound_IsPlaying(const char* fileName, int32_t slot) {
  if (g_sound.disabled) return false;
  if (IsMusicSound(fileName)) return SoundHardware_MusicPlaying();
  return SoundHardware_Playing(HardwareOf(slot));
}

void Sound_StopAll() {
  GrowArray<SoundSlot>& slots = Legacy().slots;
  for (int32_t i = 0; i < slots.Count(); ++i) {
    // Only slots in use are stopped.
    if (slots[i].inUse != 0) SoundHardware_Stop(slots[i].hardware);
  }
  SoundHardware_StopMusic();
}

void Sound_SetMasterVolume(float gain) { SoundHardware_SetMasterVolume(gain); }

SoundState::~SoundState() {
  Sound_Quit();
  // SoundHardware_Quit returns early while sound is off, so the slots are freed again here before
  // their storage is released.
  SoundSlot_FreeAll();
  Legacy().slots.Free();
  Sound_FreeAll();
  Audio_FreeTables();
  MemoryManager::Free(device.mix);
  MemoryManager::Free(device.capture);
}
