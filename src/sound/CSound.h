// The legacy sound system's sound resources: one CSound per sound, read from the sound chunk
// ("SOND") and bound to its WAV image in the audio chunk ("AUDO"), or loaded from a file at run
// time; and the sound list that holds them by index, with their names (g_sound.legacy.sounds and
// g_sound.soundNames, sound/Sound_State.h).
//
// A sound's hardware slot (sound/Sound_Main.h) is made lazily: at start-up for preloaded
// sounds, otherwise when the sound is first played or queried.
//
// Main thread only.
#pragma once

#include <cstdint>

class BoundedReader;
class CStream;

class CSound {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Frees the extension, file name, stream and spare text; kind -1, volume 1, effects 0, pan 0,
  // preload set; releases the slot (its number becomes -1).
  void Reset();
  // Fills the record from the SOND entry at image offset `offset` of `chunk`. False (after a log
  // line, the record left reset) when the entry or one of its texts lies outside the chunk or the
  // file.
  bool LoadFromChunk(BoundedReader& chunk, uint32_t offset);
  // Loads the file (the save area first, then the game folder) as the sound's stream. False when
  // `fileName`, taken as passed, is not an existing file.
  bool LoadFromFile(const char* fileName, int32_t kind, bool preload);
  // PrepareHardware when preload is set.
  void Prepare();
  // Gives the sound its hardware slot (sound/Sound_Main.h).
  void PrepareHardware();
  // The slot, prepared first when the sound has none (-1 when it cannot have one).
  int32_t GetHardwareSlot();
  // The slot number becomes -1; the slot itself stays taken.
  void ReleaseHardware() { m_slot = -1; }

  CSound* m_self = nullptr;
  int32_t m_kind = -1;
  char* m_extension = nullptr;  // owned
  char* m_fileName = nullptr;   // owned; without directory
  CStream* m_stream = nullptr;  // owned
  bool m_preload = true;
  int32_t m_effects = 0;
  double m_volume = 1.0;
  double m_pan = 0.0;
  int32_t m_slot = -1;
  char* m_spare = nullptr;  // owned; never set
  // The sound's AUDO entry inside the game data: its WAV bytes and their length (null, 0 for none).
  const uint8_t* m_wave = nullptr;
  uint32_t m_waveLength = 0;
  int32_t m_audioIndex = 0;
};

// Reads the SOND chunk (when the audio engine is not chosen): logs "Sound_Init()\n"; one record per
// entry, a hole (offset 0) keeping later indices. False when the chunk holds fewer offsets than
// its count. An entry outside the chunk leaves its index empty (logged).
bool Sound_Init(BoundedReader& chunk);
// Reads the AUDO chunk: logs "Wave_Init()\n"; binds each sound to the entry of its audio index (no
// data for offset 0, or, with a log line, for an index or entry outside the chunk). True.
bool Wave_Init(BoundedReader& chunk);
// Prepare for every sound. True.
bool Sound_Prepare();
// Deletes every record and name: an empty list.
void Sound_ClearList();
// The same at shutdown.
void Sound_FreeAll();

// The number of indices, holes included.
int32_t Sound_Count();
bool Sound_Exists(int32_t index);
// The record, or null for an index outside the list or a hole.
CSound* Sound_Data(int32_t index);
// A new memory-manager copy of the name (null when the record has none), or "<undefined>" for an
// invalid index.
char* Sound_GetName(int32_t index);
// The lowest valid index whose name equals `name` byte for byte, or -1.
int32_t Sound_Find(const char* name);
// Appends an index named `fileName` holding a sound loaded from that file: the index, or -1 when
// the file does not exist (the index and its name stay in the list either way).
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
// Replaces the record at `index` by one loaded from the file; the name stays. False for an index
// outside the list or a file that does not exist.
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
// Deletes the record and its name, leaving the index empty (the count does not shrink). False
// for an invalid index.
bool Sound_Delete(int32_t index);
