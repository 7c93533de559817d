/*
 * Holds the legacy sound records and a list that keeps records and names at the same indices.
 * Sound_Init builds a CSound for each SOND entry, Wave_Init then points each record at its WAV
 * bytes inside the AUDO chunk, and Sound_Prepare gives preloaded records a hardware slot. Records
 * added at run time load a file into a stream instead. Every path that adds, replaces or deletes a
 * record keeps the name at that index in step, and holes (null records) keep later indices stable.
 */
#include "sound/CSound.h"

#include <cstring>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "platform/MemoryManager.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"
#include "support/CStream.h"
#include "support/Support_File.h"

namespace {

// The bytes of a SOND entry.
constexpr uint64_t kEntryBytes = 36;

LegacySoundState& Legacy() { return g_sound.legacy; }

// True when the text begins with `prefix`.
bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Appends an index holding `name` and no record.
int32_t AppendIndex(const char* name) {
  Legacy().sounds.Push(nullptr);
  g_sound.soundNames.Set(Legacy().sounds.Count() - 1, name);
  return Legacy().sounds.Count() - 1;
}

void DeleteRecord(int32_t index) {
  delete Legacy().sounds[index];
  Legacy().sounds[index] = nullptr;
}

}  // namespace

CSound::CSound() : m_self(this) { Reset(); }

CSound::~CSound() { Reset(); }

void CSound::Reset() {
  MemoryManager::Free(m_extension);
  MemoryManager::Free(m_fileName);
  MemoryManager::Free(m_spare);
  m_extension = m_fileName = m_spare = nullptr;
  CStream::Delete(m_stream);
  m_stream = nullptr;
  m_kind = -1;
  m_volume = 1.0;
  m_effects = 0;
  m_pan = 0.0;
  m_preload = true;
  ReleaseHardware();
}

bool CSound::LoadFromChunk(BoundedReader& chunk, uint32_t offset) {
  Reset();
  // offset is an image offset, while Sub takes one relative to the chunk. Below the chunk's start
  // the subtraction wraps, so the next line fails the entry explicitly.
  BoundedReader entry = chunk.Sub(offset - chunk.Offset(), kEntryBytes);
  if (offset < chunk.Offset()) entry.Fail();
  uint32_t extension = 0, fileName = 0;
  int32_t preload = 0;
  float volume = 0.0f, pan = 0.0f;
  entry.ReadAt(4, &m_kind);
  entry.ReadAt(8, &extension);
  entry.ReadAt(12, &fileName);
  entry.ReadAt(16, &m_effects);
  entry.ReadAt(20, &volume);
  entry.ReadAt(24, &pan);
  entry.ReadAt(28, &preload);
  entry.ReadAt(32, &m_audioIndex);
  const char* extensionText = nullptr;
  const char* fileText = nullptr;
  if (!entry.Ok() || !chunk.TextAt(extension, &extensionText) || !chunk.TextAt(fileName, &fileText)) {
    Reset();
    return false;
  }
  m_extension = extensionText != nullptr ? MemoryManager::DuplicateText(extensionText) : nullptr;
  m_fileName = fileText != nullptr ? MemoryManager::DuplicateText(fileText) : nullptr;
  // Volume and pan are stored as floats and widen to the record's doubles; any nonzero preload
  // word counts as set.
  m_volume = volume;
  m_pan = pan;
  m_preload = preload != 0;
  return true;
}

bool CSound::LoadFromFile(const char* fileName, int32_t kind, bool preload) {
  Reset();
  if (fileName == nullptr || !File_Exists(fileName)) return false;
  m_extension = File_ExtractExt(fileName);
  m_fileName = File_ExtractName(fileName);
  m_stream = new CStream();
  m_stream->LoadFromFile(fileName, 0);
  m_kind = kind;
  m_preload = preload;
  if (preload) PrepareHardware();
  return true;
}

void CSound::Prepare() {
  if (m_preload) PrepareHardware();
}

void CSound::PrepareHardware() {
  // The extension test is case-sensitive and comes before the kind test, so any non-zero kind with
  // an ".mp3" extension gets a slot with no data.
  if (m_kind != 0 && StartsWith(m_extension, ".mp3")) {
    // Music played from its file: a slot with no WAV data (none for kind 2 either).
    m_slot = SoundSlot_Alloc(m_kind);
  } else if (m_kind >= 0 && m_kind <= 2) {
    // The AUDO bytes take precedence over a loaded stream. With neither, the slot stays -1 and no
    // volume is set, so GetHardwareSlot tries again on each call.
    if (m_wave != nullptr) {
      m_slot = SoundSlot_FromWave(m_wave, m_waveLength, m_kind);
    } else if (m_stream != nullptr) {
      m_slot = SoundSlot_FromStream(m_stream, m_kind);
    } else {
      return;
    }
  } else if (m_kind == 3) {
    m_slot = SoundSlot_Alloc(3);
  }
  if (m_slot >= 0) SoundSlot_SetVolume(m_slot, m_volume, 0);
}

int32_t CSound::GetHardwareSlot() {
  if (m_slot == -1) PrepareHardware();
  return m_slot;
}

// ---- The list ----

bool Sound_Init(BoundedReader& chunk) {
  DebugConsole->Output("Sound_Init()\n");
  uint32_t count = 0;
  // The count must fit the int32 indices and the chunk must hold all count offsets, so the loop's
  // unchecked reads stay inside. The old list is cleared only after this passes.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the sound chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  Sound_ClearList();
  Legacy().sounds.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto index = static_cast<int32_t>(i);
    g_sound.soundNames.Set(index, nullptr);
    uint32_t offset = 0;
    // Entry i's offset is at byte 4 + 4i; for example, byte 12 for i = 2.
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset == 0) continue;
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    CSound* s = new CSound();
    // An entry's first word is its name offset. The name is stored only after the record loads, so
    // a failed entry leaves both the record and the name empty at that index.
    const bool inside = offset >= chunk.Offset() && chunk.Sub(offset - chunk.Offset(), 4).ReadAt(0, &nameOffset);
    if (!inside || !chunk.TextAt(nameOffset, &name) || !s->LoadFromChunk(chunk, offset)) {
      DebugConsole->Output("Sound_Init: sound %u lies outside its chunk\n", i);
      delete s;
      continue;
    }
    Legacy().sounds[index] = s;
    g_sound.soundNames.Set(index, name);
  }
  return true;
}

bool Wave_Init(BoundedReader& chunk) {
  DebugConsole->Output("Wave_Init()\n");
  uint32_t count = 0;
  chunk.ReadAt(0, &count);
  for (int32_t i = 0; i < Legacy().sounds.Count(); ++i) {
    CSound* s = Legacy().sounds[i];
    if (s == nullptr) continue;
    s->m_wave = nullptr;
    s->m_waveLength = 0;
    uint32_t offset = 0;
    if (s->m_audioIndex < 0 || static_cast<uint32_t>(s->m_audioIndex) >= count ||
        !chunk.ReadAt(4 + 4ull * static_cast<uint32_t>(s->m_audioIndex), &offset)) {
      DebugConsole->Output("Wave_Init: sound %d names audio entry %d outside the chunk\n", i, s->m_audioIndex);
      continue;
    }
    if (offset == 0) continue;
    uint32_t length = 0;
    BoundedReader lengthWord = chunk.Sub(offset - chunk.Offset(), 4);
    BoundedReader bytes;
    // An entry is a length word followed by that many bytes, and the bytes are cut only once the
    // length reads. The test below catches a wrapped offset, an unreadable length and bytes that
    // run past the chunk.
    if (offset >= chunk.Offset() && lengthWord.ReadAt(0, &length)) bytes = chunk.Sub(offset - chunk.Offset() + 4ull, length);
    if (offset < chunk.Offset() || !lengthWord.Ok() || !bytes.Ok()) {
      DebugConsole->Output("Wave_Init: audio entry %d lies outside its chunk\n", s->m_audioIndex);
      continue;
    }
    // The record points into the chunk without copying, so the game data must stay loaded while
    // the record uses it.
    s->m_wave = bytes.Data();
    s->m_waveLength = length;
  }
  return true;
}

bool Sound_Prepare() {
  for (int32_t i = 0; i < Legacy().sounds.Count(); ++i) {
    if (Legacy().sounds[i] != nullptr) Legacy().sounds[i]->Prepare();
  }
  return true;
}

void Sound_ClearList() {
  for (int32_t i = 0; i < Legacy().sounds.Count(); ++i) DeleteRecord(i);
  Legacy().sounds.Clear();
  g_sound.soundNames.FreeAll();
}

void Sound_FreeAll() {
  Sound_ClearList();
  Legacy().sounds.Free();
}

int32_t Sound_Count() { return Legacy().sounds.Count(); }

bool Sound_Exists(int32_t index) { return Sound_Data(index) != nullptr; }

CSound* Sound_Data(int32_t index) {
  if (index < 0 || index >= Legacy().sounds.Count()) return nullptr;
  return Legacy().sounds[index];
}

char* Sound_GetName(int32_t index) {
  // A hole also yields "<undefined>"; the caller owns the returned copy.
  if (!Sound_Exists(index)) return MemoryManager::DuplicateText("<undefined>");
  const char* name = g_sound.soundNames.Name(index);
  return name != nullptr ? MemoryManager::DuplicateText(name) : nullptr;
}

int32_t Sound_Find(const char* name) {
  int32_t found = -1;
  // Names stay only beside records, but a hole is never a match.
  g_sound.soundNames.ForEachMatch(name, NameCase::kExact, [&](int32_t at) {
    // Each match overwrites found, so the result is the last match visited that has a record.
    if (Sound_Exists(at)) found = at;
  });
  return found;
}

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
  // The record is stored before loading, so for a missing file the index keeps its name and holds
  // a reset record.
  const int32_t index = AppendIndex(fileName);
  CSound* s = new CSound();
  Legacy().sounds[index] = s;
  return s->LoadFromFile(fileName, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
  // Only the range is checked, so a hole can be refilled; its name is left as it is, which is null
  // after Sound_Delete.
  if (index < 0 || index >= Legacy().sounds.Count()) return false;
  DeleteRecord(index);
  CSound* s = new CSound();
  Legacy().sounds[index] = s;
  return s->LoadFromFile(fileName, kind, preload);
}

bool Sound_Delete(int32_t index) {
  if (!Sound_Exists(index)) return false;
  DeleteRecord(index);
  g_sound.soundNames.Set(index, nullptr);
  return true;
}
