/*
 * Manages the audio-group table. AudioGroup_Load builds one record per chunk entry, and
 * AudioGroup_AssignSounds lists each group's asset indices. A load reads the group's file, points
 * the sounds' data into it through Audio_WAVs and prepares them on a loader thread.
 * AudioGroup_Step, run each frame, turns Loading into Loaded once that thread ends, then posts the
 * event. It turns Unloading into Unloaded once no voice plays the group, deleting buffers and
 * freeing the file image. The thread and main thread share the atomic loadedCount and progress.
 */
#include "sound/Audio_Group.h"

#include <AL/al.h>

#include <cstdio>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "sound/Audio_Main.h"
#include "os/OS_Paths.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"

namespace {

// The other-event number a finished load is posted with.
constexpr int32_t kEventAudioGroup = 72;
// Marks a sound whose buffer has been deleted; 0 also counts as no buffer.
constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;
// A group file: two ignored words, the tag "AUDO", the payload length, then the payload.
constexpr uint32_t kGroupFileHeader = 16;

AudioEngineState& Engine() { return g_sound.audio; }

// Null for any index outside 0..groupCount-1, negatives included, so callers may pass ids
// unchecked.
AudioGroup* Find(int32_t index) {
  const AudioEngineState& e = Engine();
  return index >= 0 && index < e.groupCount ? e.groups[index] : nullptr;
}

const char* StateName(AudioGroupState state) {
  switch (state) {
    case AudioGroupState::kUnloaded: return "Unloaded";
    case AudioGroupState::kLoading: return "Loading...";
    case AudioGroupState::kLoaded: return "Loaded";
    case AudioGroupState::kUnloading: return "Unloading...";
  }
  // Reached only by a value outside the four states, which gets empty text.
  return "";
}

// The loader thread: prepares every asset of the group, counting as it goes.
int32_t LoadGroupSounds(Thread* thread) {
  // Runs on the loader thread with the group as its user data; FreeGroup waits for this thread
  // before the group is deleted.
  AudioGroup* g = static_cast<AudioGroup*>(thread->UserData());
  const AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.assetCount; ++i) {
    AudioSound* s = e.assets[i];
    if (s == nullptr || s->group != g->index) continue;
    Audio_PrepareSound(s, g->index);
    // While the thread runs, only it writes loadedCount, so a separate load and store is enough.
    // Progress is a whole percent: 3 of 8 sounds gives 37, and a group without sounds shows 100.
    const int32_t loaded = g->loadedCount.load() + 1;
    g->loadedCount.store(loaded);
    g->progress.store(g->soundTotal > 0 ? loaded * 100 / g->soundTotal : 100);
  }
  return 0;
}

void PostLoaded(int32_t index) {
  // Builds the async_load map. With no poster installed, the map is destroyed here instead of
  // being left behind.
  const int32_t map = CreateDsMap({{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(index), nullptr}});
  if (g_soundProcess.postEvent != nullptr) {
    g_soundProcess.postEvent(map, kEventAudioGroup);
  } else {
    DsMap_Destroy(map);
  }
}

// Deletes the buffers of the group's sounds and lets go of the file they pointed into.
void ReleaseGroupData(AudioGroup* g) {
  // Walks the indices AssignSounds listed rather than the whole asset table.
  for (int32_t k = 0; k < g->soundsListed; ++k) {
    AudioSound* s = Audio_GetSound(g->sounds[k]);
    if (s == nullptr) continue;
    // After deletion the handle becomes kNoBuffer, so a second release skips the sound.
    if (s->alBuffer != 0 && s->alBuffer != kNoBuffer) {
      const ALuint buffer = s->alBuffer;
      // With no sound device, the OpenAL delete is skipped but the handle is still marked gone.
      if (g_sound.device.kind != SoundDeviceKind::kNone) alDeleteBuffers(1, &buffer);
      s->alBuffer = kNoBuffer;
    }
    s->data = nullptr;
    s->dataLength = 0;
  }
  MemoryManager::Free(g->fileImage);
  g->fileImage = nullptr;
  g->fileSize = 0;
}

void FreeGroup(AudioGroup* g) {
  if (g == nullptr) return;
  // The loader reads this record and the asset table, so it must end before the record is deleted.
  if (g->loader != nullptr) g->loader->WaitForEnd();
  delete g->loader;
  // The sounds' data pointed into the file.
  for (int32_t i = 0; g->fileImage != nullptr && i < Engine().assetCount; ++i) {
    AudioSound* s = Engine().assets[i];
    if (s != nullptr && s->group == g->index) {
      s->data = nullptr;
      s->dataLength = 0;
    }
  }
  MemoryManager::Free(g->fileImage);
  MemoryManager::Free(g->name);
  MemoryManager::Free(g->sounds);
  delete g;
}

}  // namespace

void AudioGroup_SetEventPoster(AudioEventPoster poster) { g_soundProcess.postEvent = poster; }

bool AudioGroup_Load(BoundedReader& chunk) {
  DebugConsole->Output("AudioGroup_Load()\n");
  uint32_t count = 0;
  // Refuses a count above INT32_MAX or one whose 4-byte offset table runs past the chunk. A failed
  // read prints the count as 0.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the audio group chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  // The old table is freed only after the count proves valid, so a chunk with a bad count leaves
  // the previous groups in place.
  AudioGroup_FreeAll();
  // An empty chunk leaves groupCount 0, which Audio_WAVs and Audio_PrepareSound treat as every
  // sound being in group 0.
  if (count == 0) return true;
  AudioEngineState& e = Engine();
  e.groups = static_cast<AudioGroup**>(Grow_Resize(nullptr, count, sizeof(AudioGroup*)));
  e.groupCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each record is stored before its entry is checked, so a failing entry's record is already in
    // the table for FreeAll.
    AudioGroup* g = new AudioGroup();
    g->index = static_cast<int32_t>(i);
    e.groups[i] = g;
    uint32_t offset = 0, nameOffset = 0;
    chunk.ReadAt(4 + 4ull * i, &offset);
    // An entry offset of 0 leaves the group without a name.
    if (offset == 0) continue;
    const char* name = nullptr;
    if (!chunk.At(offset, 4).ReadAt(0, &nameOffset) || !chunk.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: audio group %u lies outside the file or has no end\n", i);
      return false;
    }
    g->name = MemoryManager::DuplicateText(name);
  }
  return true;
}

void AudioGroup_AssignSounds() {
  AudioEngineState& e = Engine();
  if (e.groupCount == 0) return;
  for (int32_t i = 0; i < e.assetCount; ++i) {
    const AudioSound* s = e.assets[i];
    // First pass: counts each group's sounds so the lists can be sized. An asset whose group index
    // is outside the table counts for none.
    if (s != nullptr && Find(s->group) != nullptr) ++e.groups[s->group]->soundTotal;
  }
  for (int32_t k = 0; k < e.groupCount; ++k) {
    AudioGroup* g = e.groups[k];
    // Each list is allocated at soundTotal entries and filled again from index 0.
    MemoryManager::Free(g->sounds);
    g->sounds = static_cast<int32_t*>(Grow_Resize(nullptr, g->soundTotal, sizeof(int32_t)));
    g->soundsListed = 0;
  }
  for (int32_t i = 0; i < e.assetCount; ++i) {
    const AudioSound* s = e.assets[i];
    if (s == nullptr) continue;
    // Second pass: asset indices go into the lists in ascending order.
    if (AudioGroup* g = Find(s->group)) g->sounds[g->soundsListed++] = i;
  }
}

bool AudioGroup_LoadFile(int32_t index) {
  // index > 0 keeps group 0 out, since its data comes from the game data, not from a file.
  AudioGroup* g = index > 0 ? Find(index) : nullptr;
  if (g == nullptr || g->soundTotal <= 0 || g->state != AudioGroupState::kUnloaded) return false;
  char name[128];
  std::snprintf(name, sizeof(name), "audiogroup%d.dat", index);
  // The file lies beside the game file, wherever the current directory is.
  int size = 0;
  // The size comes back as an int and is passed on as uint32.
  uint8_t* image = static_cast<uint8_t*>(LoadSave_ReadGameFolderFile(name, &size));
  if (image == nullptr) {
    DebugConsole->Output("Failed to load %s\n", name);
    return false;
  }
  // The image passes to LoadImage, which keeps it or frees it.
  return AudioGroup_LoadImage(index, image, static_cast<uint32_t>(size), name);
}

bool AudioGroup_LoadImage(int32_t index, uint8_t* image, uint32_t size, const char* name) {
  AudioGroup* g = index > 0 ? Find(index) : nullptr;
  // Repeats LoadFile's checks, since this can be called directly. A refused image is freed here,
  // so the caller never has to free it.
  if (g == nullptr || g->soundTotal <= 0 || g->state != AudioGroupState::kUnloaded) {
    MemoryManager::Free(image);
    return false;
  }
  BoundedReader file(image, static_cast<uint64_t>(size));
  uint32_t tag = 0, length = 0;
  // Reads past a short file leave the tag and length at 0 and mark the reader failed. A length
  // that runs past the end fails block.Ok(). Example: a 20-byte file with length 8 asks for bytes
  // 16..24 and is refused.
  file.ReadAt(8, &tag);
  file.ReadAt(12, &length);
  BoundedReader block = file.Sub(kGroupFileHeader, length);
  if (!file.Ok() || tag != ChunkTag("AUDO") || length == 0 || !block.Ok()) {
    DebugConsole->Output("Format error loading %s\n", name);
    MemoryManager::Free(image);
    return false;
  }
  // From here the group owns the image. The sounds' data points into it, so it stays until
  // ReleaseGroupData or FreeGroup.
  g->fileImage = image;
  g->fileSize = size;
  // The group becomes Loading before the thread starts, so Step sees a load in progress. The
  // counts are reset for a reload.
  AudioGroup_SetState(g, AudioGroupState::kLoading);
  g->loadedCount.store(0);
  g->progress.store(0);
  // Points each of the group's sounds at its bytes in the payload before preparation reads them.
  Audio_WAVs(block, index);
  // The Thread object is kept and reused by later loads of the same group.
  if (g->loader == nullptr) g->loader = new Thread();
  if (!g->loader->Start(LoadGroupSounds, g)) {
    // No thread to be had: the sounds are prepared here, and the next step finds the load done.
    for (int32_t k = 0; k < Engine().assetCount; ++k) {
      AudioSound* s = Engine().assets[k];
      if (s != nullptr && s->group == index) Audio_PrepareSound(s, index);
    }
    g->loadedCount.store(g->soundTotal);
    g->progress.store(100);
  }
  return true;
}

bool AudioGroup_Unload(int32_t index) {
  AudioGroup* g = index > 0 ? Find(index) : nullptr;
  // Only a Loaded group can start unloading; a group still Loading is refused.
  if (g == nullptr || g->state != AudioGroupState::kLoaded) return false;
  AudioGroup_SetState(g, AudioGroupState::kUnloading);
  // The voices get deferred stops (gain 0 now, stopped on a later tick). The data stays until Step
  // finds the group silent.
  Audio_StopGroupVoices(index);
  return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
  // Group 0 lives in the game data and counts as loaded at all times.
  if (index == 0) return true;
  const AudioGroup* g = Find(index);
  return g != nullptr && g->state == AudioGroupState::kLoaded;
}

int32_t AudioGroup_GetProgress(int32_t index) {
  if (index == 0) return 100;
  const AudioGroup* g = Find(index);
  if (g == nullptr) return 0;
  if (g->state == AudioGroupState::kLoaded) return 100;
  // Progress is reported only while Loading with a loader; Unloaded and Unloading give 0.
  if (g->state == AudioGroupState::kLoading && g->loader != nullptr) return g->progress.load();
  return 0;
}

const char* AudioGroup_GetName(int32_t index) {
  const AudioGroup* g = Find(index);
  return g != nullptr && g->name != nullptr ? g->name : "<undefined>";
}

AudioGroupState AudioGroup_GetState(int32_t index) {
  const AudioGroup* g = Find(index);
  return g != nullptr ? g->state : AudioGroupState::kUnloaded;
}

void AudioGroup_SetState(AudioGroup* g, AudioGroupState state) {
  // An unchanged state writes no log line.
  if (g->state == state) return;
  g->state = state;
  DebugConsole->Output("Audio group %d -> %s\n", g->index, StateName(state));
}

void Audio_StopGroupVoices(int32_t index) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    const AudioSound* s = Audio_GetSound(v->soundId);
    // Only active voices whose sound resolves are stopped; false makes each stop deferred.
    if (v->active && s != nullptr && s->group == index) Audio_StopVoice(v, false);
  }
}

bool Audio_GroupIsSilent(int32_t index) {
  const AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    // A voice with a stop pending is still active, so it keeps the group Unloading until the stop
    // completes.
    const AudioSound* s = Audio_GetSound(e.voices[i].soundId);
    if (e.voices[i].active && s != nullptr && s->group == index) return false;
  }
  return true;
}

void AudioGroup_Step() {
  AudioEngineState& e = Engine();
  // Starts at 1, because group 0 never loads or unloads.
  for (int32_t k = 1; k < e.groupCount; ++k) {
    AudioGroup* g = e.groups[k];
    if (g == nullptr) continue;
    if (g->state == AudioGroupState::kUnloading) {
      // Waits while any voice of the group is active, checking again next frame.
      if (!Audio_GroupIsSilent(k)) continue;
      ReleaseGroupData(g);
      AudioGroup_SetState(g, AudioGroupState::kUnloaded);
    } else if (g->state == AudioGroupState::kLoading) {
      // A group with no loader, or whose thread still runs, stays Loading until a later frame.
      if (g->loader == nullptr || g->loader->IsRunning()) continue;
      // Joins the ended thread so the Thread object can be started again by a later load.
      g->loader->WaitForEnd();
      AudioGroup_SetState(g, AudioGroupState::kLoaded);
      // Posted only once the group's state is already Loaded.
      PostLoaded(k);
    }
  }
}

void AudioGroup_FreeAll() {
  AudioEngineState& e = Engine();
  // Group 0 included; FreeGroup waits for each loader before freeing.
  for (int32_t k = 0; k < e.groupCount; ++k) FreeGroup(e.groups[k]);
  MemoryManager::Free(e.groups);
  e.groups = nullptr;
  e.groupCount = 0;
}
