/*
 * Runs the audio engine. It reads the SOND chunk into an asset table, points sounds at their bytes
 * and prepares them, then hands out voices. Each voice is tied by sourceIndex to one OpenAL source
 * of the pool and one Ogg channel. Play calls take a voice from Audio_AllocateVoice, set up its
 * source and start it through a buffer, the Ogg players or a play queue. Audio_Tick runs once a
 * frame: groups, listener, Ogg step, fades, deferred stops, gains, emitters, recorders and queues.
 * Ids below kVoiceIdThreshold name sounds; ids at or above it name voices.
 */
#include "sound/Audio_Main.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "option/Option_Main.h"
#include "os/OS_Paths.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Queue.h"
#include "sound/Audio_Wave.h"
#include "sound/Sound_Device.h"
#include "sound/Sound_State.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"

namespace {

// A deferred stop drops the voice to this priority, so Audio_AllocateVoice takes it as a victim
// before any normal voice.
constexpr float kDeferredStopPriority = -1000000000.0f;
constexpr float kDefaultMaxDistance = 100000.0f;
// Marks a sound whose buffer was released; HasBuffer treats 0 the same way.
constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;
// The bytes of a SOND entry the engine reads.
constexpr uint64_t kSoundEntryBytes = 36;
// The longest path of a file a sound streams from.
constexpr int kStreamPathSize = 1024;
// Fades count frames of a room of this speed when there is no room.
constexpr int32_t kNoRoomSpeed = 30;

AudioEngineState& Engine() { return g_sound.audio; }

// Off: sound off or the engine not active.
bool Off() { return g_sound.disabled || !g_sound.audio.active; }

// Either flag sends a sound through the Ogg players instead of an OpenAL buffer.
bool Streamed(const AudioSound* s) { return s->streamedFromFile || s->compressed; }

bool HasBuffer(const AudioSound* s) { return s->alBuffer != 0 && s->alBuffer != kNoBuffer; }

// sourceIndex is the voice's own slot number, fixed when the slot is first handed out, so voice i
// always drives pool source i.
uint32_t SourceOf(const AudioVoice* v) { return Engine().pool[v->sourceIndex]; }

// Play-queue ids fill the half-open range from kPlayQueueIdBase up to kStreamIdBase.
bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }

// Starts a sound held in an OpenAL buffer on the voice's source; false without a buffer.
bool StartBuffer(AudioSound* s, AudioVoice* v);

ALint SourceState(const AudioVoice* v) {
  // Starts as AL_INITIAL, so a query that writes nothing reads as not playing.
  ALint state = AL_INITIAL;
  alGetSourcei(SourceOf(v), AL_SOURCE_STATE, &state);
  return state;
}

}  // namespace

void Audio_FreeSound(AudioSound* s, bool deleteBuffer) {
  if (s == nullptr) return;
  // With deleteBuffer false, as FreeAssets passes, the buffer is left for Audio_Quit. Handles 0
  // and kNoBuffer are never deleted.
  if (deleteBuffer && HasBuffer(s)) {
    const ALuint buffer = s->alBuffer;
    alDeleteBuffers(1, &buffer);
  }
  // The record and its copied texts are freed; data pointing into a chunk or group file is not
  // freed here.
  MemoryManager::Free(s->fileName);
  MemoryManager::Free(s->resolvedPath);
  delete s;
}

namespace {

// The flags of a SOND kind word.
void SetKind(AudioSound* s, int32_t kind) {
  // Example kinds: 1..100 are streamed from a file and compressed. 102 is compressed but kept in
  // memory for the Ogg players, and 103 is decompressed into a buffer when prepared. Any other
  // kind becomes a plain wave buffer.
  s->streamedFromFile = (kind > 0 && kind < 100) || kind == 100;
  s->compressed = s->streamedFromFile || kind == 102;
  s->decompressOnLoad = kind == 103;
}

bool ReadSoundEntry(BoundedReader& chunk, uint32_t index, uint32_t offset) {
  // The 36-byte window bounds every field read. Any read past the chunk marks the entry failed,
  // which ends the load.
  BoundedReader entry = chunk.At(offset, kSoundEntryBytes);
  uint32_t nameOffset = 0, fileOffset = 0;
  int32_t kind = 0, group = 0, audioEntry = 0;
  float gain = 0.0f;
  entry.ReadAt(0, &nameOffset);
  entry.ReadAt(4, &kind);
  entry.ReadAt(12, &fileOffset);
  entry.ReadAt(20, &gain);
  entry.ReadAt(28, &group);
  entry.ReadAt(32, &audioEntry);
  const char* name = nullptr;
  const char* fileName = nullptr;
  // Both the name and the file name must be null-ended texts inside the chunk.
  if (!entry.Ok() || !chunk.TextAt(nameOffset, &name) || !chunk.TextAt(fileOffset, &fileName)) {
    DebugConsole->Output("Game data: sound %u lies outside the file or has no end\n", index);
    return false;
  }
  AudioSound* s = new AudioSound();
  // The file name is copied into a memory-manager block, which Audio_FreeSound frees.
  s->fileName = MemoryManager::DuplicateText(fileName);
  s->gain = gain;
  s->audioEntry = audioEntry;
  s->group = group;
  SetKind(s, kind);
  Engine().assets[index] = s;
  Engine().assetNames.Set(static_cast<int32_t>(index), name);
  return true;
}

// The voice's gain as OpenAL gets it: its own gain times its sound's times its emitter's.
void SendVoiceGain(const AudioVoice* v) {
  const AudioSound* s = Audio_GetSound(v->soundId);
  // Example: voice 0.5, sound 0.8, emitter 0.5 send 0.2. The product is taken in double and
  // narrowed once.
  double gain = static_cast<double>(v->gain) * (s != nullptr ? static_cast<double>(s->gain) : 1.0);
  if (v->emitter != nullptr) gain *= static_cast<double>(v->emitter->gain);
  alSourcef(SourceOf(v), AL_GAIN, static_cast<float>(gain));
}

// One frame of a fade, clamped to 0..1. The last frame lands on the target itself (clamped), so a
// fade to 0 ends at 0 rather than a rounding away from it.
void StepFade(float* gain, float step, int32_t* frames, float target) {
  // Example: gain 0.2, step 0.3, 3 frames toward 1.0 gives 0.5, then 0.8, then exactly 1.0 on the
  // last frame. With no frames left, nothing changes.
  if (*frames <= 0) return;
  float g = --*frames == 0 ? target : *gain + step;
  *gain = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
}

// Defined with recording and emitters below: the recorders closed and freed, the device list
// emptied, the emitter and recorder steps of the tick.
void CloseRecorders();
void ForgetRecorderDevices();
void EmitterStep();
void RecorderStep();

// Every emitter's voice list emptied (the voices are about to go).
void ForgetEmitterVoices() {
  // Emitters hold raw voice pointers. Both sides are cleared before the voice array is deleted, so
  // neither points at freed memory.
  GrowArray<AudioEmitter*>& table = g_soundProcess.emitters.table;
  for (int32_t i = 0; i < table.Count(); ++i) {
    if (AudioEmitter* em = table[i]) em->voices.Clear();
  }
  for (int32_t i = 0; i < Engine().voiceCount; ++i) Engine().voices[i].emitter = nullptr;
}

void FreePool() {
  AudioEngineState& e = Engine();
  ForgetEmitterVoices();
  if (e.pool != nullptr) {
    // Each source is detached from its buffer before deletion, so those buffers are no longer
    // attached to any source.
    for (int32_t i = 0; i < e.poolSize; ++i) alSourcei(e.pool[i], AL_BUFFER, 0);
    alDeleteSources(e.poolSize, e.pool);
  }
  MemoryManager::Free(e.pool);
  e.pool = nullptr;
  e.poolSize = 0;
  delete[] e.voices;
  e.voices = nullptr;
  e.voiceCount = 0;
}

// Frees the asset table and its names (the OpenAL buffers are Audio_Quit's).
void FreeAssets() {
  AudioEngineState& e = Engine();
  // false keeps the buffers; Audio_Quit has already deleted them itself before reaching here.
  for (int32_t i = 0; i < e.assetCount; ++i) Audio_FreeSound(e.assets[i], false);
  MemoryManager::Free(e.assets);
  e.assets = nullptr;
  e.assetCount = 0;
  e.assetNames.FreeAll();
}

// The number of frames a fade of `ms` milliseconds takes in the current room.
int32_t FadeFrames(int32_t ms) {
  // Example: speed 60 gives divisor 16, so a 500 ms fade takes 31 frames. Speeds above 1000 give
  // divisor 1, and with no room the speed is 30 (divisor 33). A fade always takes at least 1
  // frame.
  int32_t speed = g_soundProcess.roomSpeed != nullptr ? g_soundProcess.roomSpeed() : 0;
  if (speed <= 0) speed = kNoRoomSpeed;
  int32_t divisor = 1000 / speed;
  if (divisor < 1) divisor = 1;
  const int32_t frames = ms / divisor;
  return frames < 1 ? 1 : frames;
}

// Calls f(voice) for the voice of a voice id, or for every voice of a sound id.
template <typename F>
void ForVoicesOf(int32_t id, F f) {
  // A voice id reaches at most one voice, one without a stop pending. A sound id reaches every
  // slot bound to it, active or not.
  if (id >= kVoiceIdThreshold) {
    if (AudioVoice* v = Audio_FindVoice(id)) f(v);
    return;
  }
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].soundId == id) f(&e.voices[i]);
  }
}

bool VoicePlaying(AudioVoice* v) {
  if (v == nullptr || !v->active) return false;
  // An active streamed voice counts as playing without asking its source, whose state follows the
  // Ogg player.
  if (v->streamed) return true;
  const ALint state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool VoicePaused(AudioVoice* v) { return v != nullptr && v->active && SourceState(v) == AL_PAUSED; }

// The voice's common fields for a new play.
void BeginPlay(AudioVoice* v, int32_t soundId, int32_t loop, float priority) {
  // The voice leaves any emitter it was on; Audio_PlaySound then adds it to its own.
  if (v->emitter != nullptr) Audio_EmitterRemoveVoice(v->emitter, v);
  // Every play takes a fresh voice id, so ids kept from an earlier play of this slot stop finding
  // it.
  v->voiceId = g_soundProcess.nextVoiceId++;
  v->soundId = soundId;
  v->gain = 1.0f;
  v->fadeFrames = 0;
  v->loop = loop > 0;
  v->priority = priority;
}

void CheckPlayError(const char* message) {
  // alGetError also clears the error, so each check reports only what happened since the previous
  // one.
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("%s", message);
}

}  // namespace

void Audio_SetDisabled(bool disabled) { g_sound.disabled = disabled; }
void Audio_SetRoomSpeedSource(int32_t (*roomSpeed)()) { g_soundProcess.roomSpeed = roomSpeed; }
bool Audio_IsDisabled() { return g_sound.disabled; }
bool Audio_IsActive() { return g_sound.audio.active; }

int32_t Audio_FindSoundByName(const char* name) { return Engine().assetNames.FindLast(name); }

const char* Audio_GetSoundName(int32_t id) {
  // Only asset ids have names here; other ids give null.
  return id >= 0 && id < Engine().assetCount ? Engine().assetNames.Name(id) : nullptr;
}

// ---- Reading the game data ----

bool Audio_Load(BoundedReader& chunk) {
  DebugConsole->Output("Audio_Load()\n");
  uint32_t count = 0;
  // Same checks as the group chunk: a count up to INT32_MAX and a complete 4-byte offset table.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the sound chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  // The old assets are freed only once the count is valid.
  FreeAssets();
  AudioEngineState& e = Engine();
  e.assets = static_cast<AudioSound**>(Grow_Resize(nullptr, count, sizeof(AudioSound*)));
  e.assetCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each slot's name is cleared first, so an entry offset of 0 leaves that slot without a name.
    e.assetNames.Set(static_cast<int32_t>(i), nullptr);
    uint32_t offset = 0;
    chunk.ReadAt(4 + 4ull * i, &offset);
    // A bad entry ends the load with false at once; the entries read before it stay in the table.
    if (offset != 0 && !ReadSoundEntry(chunk, i, offset)) return false;
  }
  return true;
}

bool Audio_WAVs(BoundedReader& block, int32_t group) {
  DebugConsole->Output("Audio_WAVs()\n");
  AudioEngineState& e = Engine();
  uint32_t count = 0;
  // A block shorter than 4 bytes leaves the count at 0, and then no sound finds its data.
  block.ReadAt(0, &count);
  for (int32_t i = 0; i < e.assetCount; ++i) {
    AudioSound* s = e.assets[i];
    if (s == nullptr) continue;
    // With no groups, every sound belongs to group 0.
    if (e.groupCount == 0) s->group = 0;
    if (s->group != group) continue;
    // Cleared first, so a sound whose entry is missing or out of bounds ends with no data rather
    // than an old pointer.
    s->data = nullptr;
    s->dataLength = 0;
    uint32_t offset = 0;
    // audioEntry indexes the block's offset table. A negative or too large index, an unreadable
    // slot or an offset of 0 leaves the sound without data.
    if (s->audioEntry < 0 || static_cast<uint32_t>(s->audioEntry) >= count ||
        !block.ReadAt(4 + 4ull * static_cast<uint32_t>(s->audioEntry), &offset) || offset == 0) {
      continue;
    }
    // Each entry is a 4-byte length followed by that many bytes, both checked against the block's
    // bounds.
    BoundedReader lengthWord = block.At(offset, 4);
    uint32_t length = 0;
    if (!lengthWord.ReadAt(0, &length)) continue;
    BoundedReader bytes = block.At(offset + 4ull, length);
    if (!bytes.Ok()) continue;
    // The sound points into the block rather than at a copy, so the block must live as long as the
    // sound uses it.
    s->data = bytes.Data();
    s->dataLength = length;
  }
  return true;
}

void Audio_Prepare() {
  if (Off()) return;
  AudioGroup_AssignSounds();
  AudioEngineState& e = Engine();
  // Only group 0 is prepared here; other groups are prepared when their files load.
  for (int32_t i = 0; i < e.assetCount; ++i) Audio_PrepareSound(e.assets[i], 0);
}

void Audio_PrepareSound(AudioSound* s, int32_t group) {
  // Sounds without data are skipped, so an entry that Audio_WAVs could not find never reaches
  // buffer creation.
  if (g_sound.disabled || s == nullptr || s->data == nullptr) return;
  // With groups, only the group being prepared; without groups, the sound is put in group 0.
  if (Engine().groupCount > 0) {
    if (s->group != group) return;
  } else {
    s->group = 0;
  }
  if (s->streamedFromFile) {
    // The file is found on the first play.
    MemoryManager::Free(s->resolvedPath);
    s->resolvedPath = nullptr;
  } else if (s->decompressOnLoad) {
    s->alBuffer = DecompressOgg(s);
  } else if (!s->compressed) {
    s->alBuffer = AudioWave_CreateBuffer(s->data, s->dataLength);
  }  // compressed: the Ogg players decode its data while it plays
}

// ---- Start-up and shutdown ----

void Audio_Init() {
  AudioEngineState& e = Engine();
  if (g_sound.disabled) {
    e.active = false;
    return;
  }
  // With sound on, the engine runs only when the option is set.
  e.active = g_Options.UseNewAudio;
  if (!e.active) return;
  // Defaults are taken only when no listener record exists yet. Position and orientation are reset
  // below either way.
  if (!g_soundProcess.hasListener) {
    g_soundProcess.listener = AudioListener{};
    g_soundProcess.hasListener = true;
  }
  // Asks for one source more than the voice limit. Audio_CreateSources then raises the limit to
  // the full count: a limit of 127 makes 128 sources and a limit of 128.
  Audio_CreateSources(g_soundProcess.voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  AudioListener& l = g_soundProcess.listener;
  // The listener starts at the origin, looking along +z with +y up.
  l.x = l.y = l.z = 0.0f;
  l.lookX = 0.0f, l.lookY = 0.0f, l.lookZ = 1.0f;
  l.upX = 0.0f, l.upY = 1.0f, l.upZ = 0.0f;
  Audio_UpdateListener();
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  AudioEngineState& e = Engine();
  // The limit is count - 1 while the sources are created and becomes count at the end.
  g_soundProcess.voiceLimit = count - 1;
  e.poolSize = count;
  e.pool = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<uint32_t>(count) * 4u, __FILE__, __LINE__));
  e.voices = new AudioVoice[count];
  e.voiceCount = 0;
  // Clears any earlier error, so the check after alGenSources reports only its own.
  alGetError();
  alGenSources(count, e.pool);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error creating audio sources %d\n", error);
  }
  // The Ogg players get one channel per pool source, addressed by sourceIndex.
  g_sound.ogg.SetUp(kOggPlayers, count);
  g_soundProcess.voiceLimit = count;
  Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count) {
  AudioEngineState& e = Engine();
  if (!e.active) return;
  // Counts below 2 become 2; the current count does nothing.
  if (count < 2) count = 2;
  if (count == e.poolSize) return;
  DebugConsole->Output("Audio setting channel count to %d\n", count);
  // Order: voices stopped, Ogg players shut down, then the old sources and voices freed before new
  // ones are made. No player keeps an index into the old pool.
  Audio_StopAll(true);
  g_sound.ogg.Shutdown();
  FreePool();
  Audio_CreateSources(count);
}

void Audio_Quit() {
  AudioEngineState& e = Engine();
  // Does nothing unless Audio_Init made the engine active.
  if (!e.active) return;
  // Order: voices stopped, Ogg players stopped, recorders closed and groups freed, then sources
  // deleted. Each sound's buffer is then deleted and its slot nulled, so FreeTables' FreeAssets
  // finds no sound to free a second time.
  Audio_StopAll(true);
  g_sound.ogg.Shutdown();
  CloseRecorders();
  AudioGroup_FreeAll();
  FreePool();
  for (int32_t i = 0; i < e.assetCount; ++i) {
    Audio_FreeSound(e.assets[i], true);
    e.assets[i] = nullptr;
  }
  AudioQueue_FreeAll(true);
  Audio_FreeTables();
  e.active = false;
}

// Frees the tables without deleting OpenAL sources or buffers. After Audio_Quit's FreePool, the
// voice and pool pointers are already null.
void Audio_FreeTables() {
  AudioEngineState& e = Engine();
  AudioGroup_FreeAll();
  CloseRecorders();
  ForgetRecorderDevices();
  e.recorders.Free();
  ForgetEmitterVoices();
  delete[] e.voices;
  e.voices = nullptr;
  e.voiceCount = 0;
  MemoryManager::Free(e.pool);
  e.pool = nullptr;
  e.poolSize = 0;
  FreeAssets();
  AudioQueue_FreeAll(false);
}

// ---- Voices ----

AudioSound* Audio_GetSound(int32_t id) {
  const AudioEngineState& e = Engine();
  // Ids past the asset table are passed on to the queue module.
  if (id >= 0 && id < e.assetCount) return e.assets[id];
  return AudioQueue_GetSound(id);
}

AudioVoice* Audio_FindVoice(int32_t voiceId) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice& v = e.voices[i];
    // Voices with a stop pending do not match, so a deferred stop makes the voice id stop
    // answering at once.
    if (v.active && v.stopPending == 0 && v.voiceId == voiceId) return &v;
  }
  return nullptr;
}

AudioVoice* Audio_AllocateVoice(int32_t soundId, float priority) {
  if (g_sound.disabled) return nullptr;
  AudioEngineState& e = Engine();
  const AudioSound* sound = Audio_GetSound(soundId);
  const bool streamed = sound != nullptr && Streamed(sound);
  // A play queue keeps reusing its existing voice (one without a stop pending), so the queue stays
  // on one source.
  if (sound != nullptr && sound->isPlayQueue) {
    for (int32_t i = 0; i < e.voiceCount; ++i) {
      if (e.voices[i].stopPending == 0 && e.voices[i].soundId == soundId) return &e.voices[i];
    }
  }
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    // A play queue's voice keeps its source while pieces are queued on it.
    if (IsPlayQueueId(v->soundId)) {
      ALint queued = 0;
      alGetSourcei(SourceOf(v), AL_BUFFERS_QUEUED, &queued);
      if (queued >= 1) continue;
    }
    // Slot search order: an inactive slot; a non-streamed voice whose source has finished,
    // released and reused; a stopped streamed voice, reused only for a streamed sound and only
    // with no stop pending.
    if (!v->active) return v;
    if (!v->streamed) {
      const ALint state = SourceState(v);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(v);
        return v;
      }
    } else if (v->stopped && streamed && v->stopPending == 0) {
      if (v->emitter != nullptr) Audio_EmitterRemoveVoice(v->emitter, v);
      return v;
    }
  }
  // A new slot while below both the voice limit and the pool size. Its fields are reset and its
  // source index set to its own slot.
  if (e.voiceCount < g_soundProcess.voiceLimit && e.voiceCount < e.poolSize) {
    AudioVoice* v = &e.voices[e.voiceCount];
    *v = AudioVoice{};
    v->sourceIndex = e.voiceCount;
    v->listenerMask = g_soundProcess.defaultListenerMask;
    ++e.voiceCount;
    return v;
  }
  // No slot is free, so the voice with the lowest priority below the new one is stopped and taken;
  // streamed voices are victims only for streamed sounds. Example: voices at 5, 1 and 3 with a new
  // priority of 4 lose the one at 1. A new priority of 1 takes none and gives null.
  AudioVoice* victim = nullptr;
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    if (v->streamed && !streamed) continue;
    if (v->priority < priority && (victim == nullptr || v->priority < victim->priority)) victim = v;
  }
  if (victim == nullptr) return nullptr;
  // An immediate stop releases a non-streamed victim at once; a streamed one gets its channel
  // stopped and stays active until the Ogg step.
  Audio_StopVoice(victim, true);
  return victim;
}

void Audio_ResolveStreamPath(AudioSound* s) {
  if (s == nullptr || !s->streamedFromFile || s->resolvedPath != nullptr || s->fileName == nullptr) return;
  // The name as the game's file functions resolve it, else (a relative name) in the game file's
  // own folder, whatever the current directory is. It is there when the guarded open that the
  // player uses finds it.
  char path[kLoadSavePathSize];
  // Two tries: the game-path resolution, then the game directory joined to the name. An absolute
  // name, no game directory or a joined path over 1024 bytes ends the search with no path.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 0) {
      LoadSave_ResolveGamePath(path, kStreamPathSize, s->fileName);
    } else {
      const char* game = GetGameDirectory();
      if (game == nullptr || s->fileName[0] == '/' ||
          std::snprintf(path, kStreamPathSize, "%s%s", game, s->fileName) >= kStreamPathSize) {
        return;
      }
    }
    // A path counts only if it opens; the descriptor is closed at once. With no path found,
    // resolvedPath stays null and the next play tries again.
    const int fd = LoadSave_OpenGameFileRead(path);
    if (fd >= 0) {
      close(fd);
      s->resolvedPath = MemoryManager::DuplicateText(path);
      return;
    }
  }
}

bool Audio_StartVoice(AudioSound* s, AudioVoice* v) {
  if (g_sound.disabled || s == nullptr || v == nullptr) return false;
  // A play queue's pieces are already queued on the source, so it is only played.
  if (s->isPlayQueue) {
    alSourcePlay(SourceOf(v));
  } else if (Streamed(s)) {
    Audio_ResolveStreamPath(s);
    // A streamed sound goes to the Ogg channel numbered like the voice's source; a refusal leaves
    // the voice's flags as they were.
    if (!g_sound.ogg.PlaySound(v->sourceIndex, s, v->loop, s->startOffset, -1)) return false;
  } else if (!StartBuffer(s, v)) {
    return false;
  }
  // The voice's flags change only after a successful start.
  v->stopped = false;
  v->streamed = Streamed(s);
  v->active = true;
  return true;
}

namespace {

bool StartBuffer(AudioSound* s, AudioVoice* v) {
  if (!HasBuffer(s)) return false;
  const ALuint source = SourceOf(v);
  // Binding the buffer replaces whatever the source held before.
  alSourcei(source, AL_BUFFER, static_cast<ALint>(s->alBuffer));
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
  alSourcei(source, AL_LOOPING, v->loop ? AL_TRUE : AL_FALSE);
  // A start offset stored on the sound by Audio_SetTrackPosition applies to every play of it.
  if (s->startOffset > 0.0f) {
    alSourcef(source, AL_SEC_OFFSET, s->startOffset);
    Audio_CheckError("set track position offset failed");
  }
  alSourcePlay(source);
  return true;
}

// The sound a play of `soundId` starts, or null after saying why: there is no such sound, or
// its group is not loaded (`unloaded` set).
AudioSound* SoundToPlay(int32_t soundId, bool& unloaded) {
  AudioSound* s = Audio_GetSound(soundId);
  if (s == nullptr) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(s->group)) {
    const char* name = Audio_GetSoundName(soundId);
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "", s->group);
    unloaded = true;
    return nullptr;
  }
  return s;
}

}  // namespace

int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop) {
  if (Off()) return -1;
  bool unloaded = false;
  AudioSound* s = SoundToPlay(soundId, unloaded);
  // -1 when the sound's group is not loaded, 0 when no such sound exists.
  if (s == nullptr) return unloaded ? -1 : 0;
  AudioVoice* v = Audio_AllocateVoice(soundId, priority);
  if (v == nullptr) return -1;
  // A play queue whose voice is already playing is not restarted; the call gives -1.
  if (IsPlayQueueId(soundId) && SourceState(v) == AL_PLAYING) return -1;
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error before playing sample %d\n", error);
  }
  BeginPlay(v, soundId, loop, priority);
  v->listenerMask = g_soundProcess.defaultListenerMask;
  const ALuint source = SourceOf(v);
  alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
  alSourcef(source, AL_GAIN, s->gain);
  alSourcef(source, AL_PITCH, s->pitch);
  // The sound is fixed relative to the listener at the origin, so it plays at the listener
  // wherever the listener moves.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  Audio_StartVoice(s, v);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error playing simple sound %d\n", error);
  }
  return v->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority) {
  if (Off()) return -1;
  bool unloaded = false;
  AudioSound* s = SoundToPlay(soundId, unloaded);
  if (s == nullptr) return 0;
  AudioVoice* v = Audio_AllocateVoice(soundId, priority);
  if (v == nullptr) return -1;
  BeginPlay(v, soundId, loop, priority);
  const ALuint source = SourceOf(v);
  CheckPlayError("Error prior to playing sample\n");
  // A world-space source at (x, y, z). Its falloff follows reference, maximum and factor under the
  // current distance model.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_GAIN, s->gain);
  alSourcef(source, AL_PITCH, s->pitch);
  CheckPlayError("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  CheckPlayError("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  CheckPlayError("Error updating sample position\n");
  Audio_StartVoice(s, v);
  return v->voiceId;
}

void Audio_StopVoice(AudioVoice* v, bool immediate) {
  // An inactive voice is skipped unless it is bound to a play queue.
  if (g_sound.disabled || v == nullptr || (!v->active && !IsPlayQueueId(v->soundId))) return;
  if (immediate) {
    v->stopped = true;
    const AudioSound* s = Audio_GetSound(v->soundId);
    if (s != nullptr && Streamed(s)) {
      // The voice stays active until the Ogg players' step finds its channel idle.
      g_sound.ogg.StopChannel(v->sourceIndex);
      return;
    }
    // A non-streamed voice is stopped and released at once, freeing its slot.
    alSourceStop(SourceOf(v));
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
      DebugConsole->Output("Error stopping sound %d error code %d\n", v->soundId, error);
    }
    Audio_ReleaseVoice(v);
    return;
  }
  if (v->stopPending != 0) return;
  // Deferred: silenced now, at gain 0 and the lowest priority, and stopped on the next Audio_Tick
  // when stopPending reaches 2. A second deferred stop does nothing.
  v->stopPending = 1;
  v->gain = 0.0f;
  v->priority = kDeferredStopPriority;
  alSourcef(SourceOf(v), AL_GAIN, 0.0f);
}

void Audio_ReleaseVoice(AudioVoice* v) {
  // Order: off the emitter, flags cleared, processed queue pieces unqueued, then the buffer
  // detached from the source.
  if (v->emitter != nullptr) Audio_EmitterRemoveVoice(v->emitter, v);
  v->active = false;
  v->stopPending = 0;
  v->stopped = false;
  Audio_UnqueueProcessed(v, v->soundId, 1);
  alSourcei(SourceOf(v), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id) {
  if (Off()) return;
  // A voice id stops that voice (deferred); a sound id stops each of its voices not already
  // stopped.
  if (id >= kVoiceIdThreshold) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].soundId == id && !e.voices[i].stopped) Audio_StopVoice(&e.voices[i], false);
  }
}

void Audio_StopAll(bool immediate) {
  if (Off()) return;
  AudioEngineState& e = Engine();
  // Every slot is passed; StopVoice itself skips the inactive ones.
  for (int32_t i = 0; i < e.voiceCount; ++i) Audio_StopVoice(&e.voices[i], immediate);
}

namespace {

// Pauses a playing voice (pause) or resumes a paused one; a streamed sound's channel is paused or
// resumed whatever its state.
void SetVoicePaused(AudioVoice* v, bool pause) {
  if (g_sound.disabled || v == nullptr || !v->active) return;
  const AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return;
  // A streamed voice's channel is told to pause or resume whatever its state.
  if (Streamed(s)) {
    if (pause) {
      g_sound.ogg.PauseChannel(v->sourceIndex);
    } else {
      g_sound.ogg.ResumeChannel(v->sourceIndex);
    }
    return;
  }
  // Only a playing source is paused and only a paused one resumed, so resuming a stopped voice
  // does not restart it.
  if (SourceState(v) != (pause ? AL_PLAYING : AL_PAUSED)) return;
  if (pause) {
    alSourcePause(SourceOf(v));
  } else {
    alSourcePlay(SourceOf(v));
  }
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error %s sound %d error code %d\n", pause ? "pausing" : "resuming", v->soundId, error);
  }
}

void PauseVoice(AudioVoice* v) { SetVoicePaused(v, true); }
void ResumeVoice(AudioVoice* v) { SetVoicePaused(v, false); }

}  // namespace

void Audio_PauseSound(int32_t id) {
  // A voice id acts on its one voice, a sound id on all of that sound's voices.
  if (!Off()) ForVoicesOf(id, PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
  if (!Off()) ForVoicesOf(id, ResumeVoice);
}
void Audio_PauseAll() {
  if (Off()) return;
  for (int32_t i = 0; i < Engine().voiceCount; ++i) PauseVoice(&Engine().voices[i]);
}
void Audio_ResumeAll() {
  if (Off()) return;
  for (int32_t i = 0; i < Engine().voiceCount; ++i) ResumeVoice(&Engine().voices[i]);
}

bool Audio_IsPlaying(int32_t id) {
  if (Off()) return false;
  bool playing = false;
  // True when any voice of the id plays; a paused voice counts as playing.
  ForVoicesOf(id, [&](AudioVoice* v) { playing = playing || VoicePlaying(v); });
  return playing;
}

bool Audio_IsPaused(int32_t id) {
  if (Off()) return false;
  bool paused = false;
  ForVoicesOf(id, [&](AudioVoice* v) { paused = paused || VoicePaused(v); });
  return paused;
}

bool Audio_Exists(int32_t id) {
  if (g_sound.disabled) return false;
  // A voice id exists while its voice plays or is paused; a sound id while it has a sound record.
  if (id >= kVoiceIdThreshold) return VoicePlaying(Audio_FindVoice(id));
  return Audio_GetSound(id) != nullptr;
}

void Audio_Tick() {
  AudioEngineState& e = Engine();
  if (!e.active) return;
  // Groups are stepped first, so a group that finishes unloading this frame frees its data before
  // the voices are touched.
  AudioGroup_Step();
  Audio_UpdateListener();
  Audio_CheckError("Audio_Tick Start");
  g_sound.ogg.Step(e.voices, e.voiceCount);
  // Sound fades run over all three tables. The gain is copied to a plain float because StepFade
  // does not take the atomic.
  const auto fade = [](AudioSound** table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (AudioSound* s = table[i]) {
        float gain = s->gain;
        StepFade(&gain, s->gainStep, &s->fadeFrames, s->fadeTarget);
        s->gain = gain;
      }
    }
  };
  fade(e.assets, e.assetCount);
  fade(e.bufferSounds, e.bufferSoundCount);
  fade(e.playQueues, e.playQueueCount);
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    if (!v->active) continue;
    // stopPending counts ticks. It is 1 when the stop is asked, and 2 on the next tick stops the
    // voice at once; a non-streamed voice is then released and cleared. A streamed voice stays
    // active, and on the tick after the count passes 2 and is reset to 0.
    if (v->stopPending != 0) {
      ++v->stopPending;
      if (v->stopPending == 2) {
        Audio_StopVoice(v, true);
      } else if (v->stopPending > 2) {
        v->stopPending = 0;
      }
      continue;
    }
    // Every active voice gets its fade step and its full gain sent each tick, so sound and emitter
    // gain changes reach the source within a frame.
    StepFade(&v->gain, v->gainStep, &v->fadeFrames, v->fadeTarget);
    if (v->sourceIndex >= 0) SendVoiceGain(v);
  }
  EmitterStep();
  RecorderStep();
  AudioQueue_Step();
  Audio_CheckError("Audio_Tick End");
}

// ---- Gains ----

void Audio_SetSoundGain(int32_t id, float gain, int32_t ms) {
  if (Off()) return;
  if (id >= kVoiceIdThreshold) {
    Audio_SetVoiceGain(Audio_FindVoice(id), gain, ms);
    return;
  }
  AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return;
  // A non-zero ms starts a fade over FadeFrames(ms) ticks, for example 1.0 to 0.0 over 500 ms at
  // speed 60 takes 31 frames of about -0.032. ms 0 sets the gain at once and cancels a running
  // fade. An unchanged gain with no fade running does nothing.
  if (ms != 0) {
    const int32_t frames = FadeFrames(ms);
    s->gainStep = (gain - s->gain) / static_cast<float>(frames);
    s->fadeFrames = frames;
    s->fadeTarget = gain;
  } else if (gain != s->gain || s->fadeFrames > 0) {
    s->gain = gain;
    s->fadeFrames = 0;
    Audio_ApplySoundGain(id);
  }
}

void Audio_SetVoiceGain(AudioVoice* v, float gain, int32_t ms) {
  if (g_sound.disabled || v == nullptr) return;
  if (ms != 0) {
    const int32_t frames = FadeFrames(ms);
    // Same rules as for sounds; the steps run in Audio_Tick.
    v->gainStep = (gain - v->gain) / static_cast<float>(frames);
    v->fadeFrames = frames;
    v->fadeTarget = gain;
  } else if (gain != v->gain || v->fadeFrames > 0) {
    v->gain = gain;
    v->fadeFrames = 0;
    Audio_ApplyVoiceGain(v);
  }
}

void Audio_ApplyVoiceGain(AudioVoice* v) {
  // A voice with a stop pending keeps its zero gain.
  if (v != nullptr && v->active && v->stopPending == 0 && v->sourceIndex >= 0) SendVoiceGain(v);
}

void Audio_ApplySoundGain(int32_t id) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].soundId == id) Audio_ApplyVoiceGain(&e.voices[i]);
  }
}

void Audio_SetGroupGain(int32_t group, float gain, int32_t ms) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    // Only active voices of the group get the new gain; the sounds' own gains are left alone.
    const AudioSound* s = v->active ? Audio_GetSound(v->soundId) : nullptr;
    if (s != nullptr && s->group == group) Audio_SetVoiceGain(v, gain, ms);
  }
}

float Audio_GetGain(int32_t id) {
  if (!Engine().active) return 0.0f;
  if (id < kVoiceIdThreshold) {
    const AudioSound* s = Audio_GetSound(id);
    return s != nullptr ? s->gain.load() : 0.0f;
  }
  const AudioVoice* v = Audio_FindVoice(id);
  return v != nullptr ? v->gain : 0.0f;
}

// ---- Pitch, length, positions, names ----

namespace {

constexpr float kLowestPitch = 0.0039f;
constexpr float kHighestPitch = 256.0f;
constexpr const char* kUndefinedName = "<undefined>";

// The sound of a sound id, or of a voice id's voice; null for none.
AudioSound* SoundOfId(int32_t id) {
  if (id < kVoiceIdThreshold) return Audio_GetSound(id);
  const AudioVoice* v = Audio_FindVoice(id);
  return v != nullptr ? Audio_GetSound(v->soundId) : nullptr;
}

// The first voice without a stop pending bound to the play queue, or null.
AudioVoice* FindQueueVoice(int32_t queue) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].stopPending == 0 && e.voices[i].soundId == queue) return &e.voices[i];
  }
  return nullptr;
}

// A streamed voice's position: the bytes its channel played plus the source's offset, from the
// channel's start offset.
float StreamedPosition(AudioVoice* v, AudioSound* s) {
  // A stopped streamed voice reports 0.
  if (v->stopped) return 0.0f;
  if (s->sampleRate <= 0) COggAudio::ReadStreamInfo(s);
  ALint offset = 0;
  alGetSourcei(SourceOf(v), AL_SAMPLE_OFFSET, &offset);
  Audio_CheckError("Audio_GetTrackPos");
  COggThread* player = nullptr;
  SOggChannel* c = g_sound.ogg.ChannelOf(v->sourceIndex, &player);
  // The played count and start offset belong to the player thread and are read under its lock.
  if (c == nullptr || player == nullptr || s->sampleRate <= 0 || s->channels <= 0) return 0.0f;
  int32_t played = 0;
  float start = 0.0f;
  {
    std::lock_guard<std::mutex> hold(player->lock);
    played = c->playedBuffers;
    start = c->startOffsetSeconds;
  }
  // Example: 2 channels gives 16384 samples per played buffer. Three buffers played, a source
  // offset of 1000 and 44100 Hz give (49152+1000)/44100 ≈ 1.137 s, plus the start offset.
  const int32_t perBuffer = 65536 / (s->channels * 2);
  float position = static_cast<float>(
      (static_cast<double>(played) * perBuffer + offset) / static_cast<double>(s->sampleRate) + start);
  // Past the end, a looping voice wraps and any other is held at the end: length 10 and position
  // 23 give 3 when looping, else 10.
  if (s->length > 0.0f && position > s->length) {
    position = v->loop ? std::fmod(position, s->length) : s->length;
  }
  return position;
}

}  // namespace

void Audio_SetPitch(int32_t id, float pitch) {
  if (Off()) return;
  // Pitch is clamped to 0.0039..256.
  if (pitch < kLowestPitch) pitch = kLowestPitch;
  if (pitch > kHighestPitch) pitch = kHighestPitch;
  if (id >= kVoiceIdThreshold) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return;
    // A voice's pitch is sent as it is, without its emitter's factor.
    v->pitch = pitch;
    if (v->sourceIndex >= 0) alSourcef(SourceOf(v), AL_PITCH, pitch);
    return;
  }
  // A sound's pitch is stored for later plays and sent to each live voice times its emitter's
  // pitch.
  if (AudioSound* s = Audio_GetSound(id)) s->pitch = pitch;
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    if (v->soundId != id || !v->active || v->stopPending != 0 || v->sourceIndex < 0) continue;
    const double emitterPitch = v->emitter != nullptr ? v->emitter->pitch : 1.0;
    alSourcef(SourceOf(v), AL_PITCH, static_cast<float>(pitch * emitterPitch));
  }
}

float Audio_GetPitch(int32_t id) {
  if (!Engine().active) return 1.0f;
  if (id < kVoiceIdThreshold) {
    const AudioSound* s = Audio_GetSound(id);
    return s != nullptr ? s->pitch : 1.0f;
  }
  const AudioVoice* v = Audio_FindVoice(id);
  return v != nullptr ? v->pitch : 1.0f;
}

float Audio_GetLength(int32_t id) {
  if (Off()) return -1.0f;
  AudioSound* s = SoundOfId(id);
  if (s == nullptr) return -1.0f;
  // A measured length is kept on the sound; a negative value means not measured yet.
  if (s->length >= 0.0f) return s->length;
  if (Streamed(s)) {
    // A streamed sound's length comes from its stream info.
    COggAudio::ReadStreamInfo(s);
  } else if (s->alBuffer != kNoBuffer) {
    alGetError();
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    const ALuint buffer = s->alBuffer;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // A buffer that answers nothing usable measures as an error, not a division by zero.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0f;
    // Example: 176400 bytes, 16 bits, 2 channels at 44100 Hz are 44100 frames, or 1.0 s.
    const uint32_t frames = static_cast<uint32_t>(size) / static_cast<uint32_t>(channels) /
                            (static_cast<uint32_t>(bits) / 8u);
    s->length = static_cast<float>(frames) / static_cast<float>(frequency);
  }
  return s->length;
}

void Audio_SetTrackPosition(int32_t id, float seconds) {
  // Negative positions become 0.
  if (seconds < 0.0f) seconds = 0.0f;
  if (id >= kVoiceIdThreshold) {
    AudioVoice* v = Audio_FindVoice(id);
    const AudioSound* s = v != nullptr ? Audio_GetSound(v->soundId) : nullptr;
    if (v == nullptr) return;
    // Streamed voices seek through their channel; others only while playing or paused.
    if (s != nullptr && Streamed(s)) {
      g_sound.ogg.SeekChannel(v->sourceIndex, seconds);
    } else if (VoicePlaying(v)) {
      alSourcef(SourceOf(v), AL_SEC_OFFSET, seconds);
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  if (IsPlayQueueId(id)) {
    DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  AudioSound* s = id >= 0 ? Audio_GetSound(id) : nullptr;
  // For a sound id, the position becomes the start offset of later plays, but only when it is
  // below the sound's length (which Audio_GetLength may measure here).
  if (s != nullptr && seconds < Audio_GetLength(id)) s->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id) {
  // A sound id reports its stored start offset; a voice or queue id reports the position of its
  // live voice.
  AudioVoice* v = nullptr;
  if (id >= kVoiceIdThreshold) {
    v = Audio_FindVoice(id);
  } else if (IsPlayQueueId(id)) {
    v = FindQueueVoice(id);
  } else {
    const AudioSound* s = id >= 0 ? Audio_GetSound(id) : nullptr;
    return s != nullptr ? s->startOffset : 0.0f;
  }
  AudioSound* s = v != nullptr ? Audio_GetSound(v->soundId) : nullptr;
  if (s == nullptr || v->sourceIndex < 0) return 0.0f;
  if (!Streamed(s)) {
    ALfloat offset = 0.0f;
    alGetSourcef(SourceOf(v), AL_SEC_OFFSET, &offset);
    return offset;
  }
  return StreamedPosition(v, s);
}

int32_t Audio_GetType(int32_t id) {
  if (g_sound.disabled || id >= kVoiceIdThreshold) return -1;
  const AudioSound* s = Audio_GetSound(id);
  if (s == nullptr) return -1;
  // 1 for sounds streamed from a file, 0 for any other sound, -1 for voice ids and unknown ids.
  return s->streamedFromFile ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
  if (!Engine().active) return kUndefinedName;
  if (id >= kVoiceIdThreshold) {
    const AudioVoice* v = Audio_FindVoice(id);
    // A voice id is turned into its sound id; a voice id that finds no voice gives "<undefined>".
    id = v != nullptr ? v->soundId : -1;
  }
  if (id < 0 || id >= Engine().assetCount) return kUndefinedName;
  const char* name = Engine().assetNames.Name(id);
  // A valid asset without a name gives empty text.
  return name != nullptr ? name : "";
}

// ---- Emitters and the listener ----

AudioEmitterTable& AudioEmitterTable::operator=(AudioEmitterTable&& other) noexcept {
  // The table owns its emitters: the old ones are deleted before the other table's are taken.
  if (this != &other) {
    for (int32_t i = 0; i < table.Count(); ++i) delete table[i];
    table = std::move(other.table);
  }
  return *this;
}

AudioEmitterTable::~AudioEmitterTable() {
  for (int32_t i = 0; i < table.Count(); ++i) delete table[i];
}

namespace {

constexpr int32_t kEmitterGrowth = 8;
constexpr int32_t kEventRecording = 73;

GrowArray<AudioEmitter*>& Emitters() { return g_soundProcess.emitters.table; }

// The emitter's record when the id is in the table and has one, else null. Every setter and
// getter goes through here: a table grown by 8 holds null entries.
AudioEmitter* EmitterAt(int32_t id) {
  return id >= 0 && id < Emitters().Count() ? Emitters()[id] : nullptr;
}

// A new record with the defaults (the default listener mask at the time).
AudioEmitter* NewEmitter() {
  AudioEmitter* em = new AudioEmitter();
  em->listenerMask = g_soundProcess.defaultListenerMask;
  return em;
}

bool VoiceUsable(const AudioVoice* v) { return v != nullptr && v->active && v->stopPending == 0 && v->sourceIndex >= 0; }

void SendEmitterPlace(AudioEmitter* em, AudioVoice* v) {
  const ALuint source = SourceOf(v);
  alSource3f(source, AL_POSITION, em->x, em->y, em->z);
  alSource3f(source, AL_VELOCITY, em->vx, em->vy, em->vz);
}

void EmitterStep() {
  GrowArray<AudioEmitter*>& table = Emitters();
  for (int32_t i = 0; i < table.Count(); ++i) {
    AudioEmitter* em = table[i];
    if (em == nullptr || !em->active) continue;
    // Each tick, a voice still playing gets the emitter's position and velocity. One that stopped
    // is marked inactive and its entry nulled for reuse.
    for (int32_t j = 0; j < em->voices.Count(); ++j) {
      AudioVoice* v = em->voices[j];
      if (v == nullptr) continue;
      if (VoicePlaying(v)) {
        alGetError();
        SendEmitterPlace(em, v);
        if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
      } else {
        v->active = false;
        v->stopPending = 0;
        v->stopped = false;
        v->emitter = nullptr;
        em->voices[j] = nullptr;
      }
    }
  }
}

}  // namespace

int32_t Audio_EmitterCreate() {
  if (!Engine().active) return -1;
  GrowArray<AudioEmitter*>& table = Emitters();
  // The first slot that is null or holds an inactive emitter is taken; a null slot gets a new
  // record first.
  for (int32_t i = 0; i < table.Count(); ++i) {
    if (table[i] == nullptr) table[i] = NewEmitter();
    if (!table[i]->active) {
      table[i]->active = true;
      return i;
    }
  }
  // With no free slot, the table grows by 8 and the first new slot is used; the other 7 stay null
  // until later creates fill them. A full table of 8 grows to 16 and gives 8.
  const int32_t index = table.Count();
  table.SetCount(static_cast<int64_t>(index) + kEmitterGrowth);
  table[index] = NewEmitter();
  table[index]->active = true;
  return index;
}

void Audio_EmitterFree(int32_t id) {
  AudioEmitter* em = Engine().active ? EmitterAt(id) : nullptr;
  if (em == nullptr) return;
  for (int32_t j = 0; j < em->voices.Count(); ++j) {
    // Each usable voice gets a deferred stop through its voice id. The record stays, inactive, for
    // reuse.
    if (VoiceUsable(em->voices[j])) Audio_StopSound(em->voices[j]->voiceId);
  }
  em->active = false;
}

bool Audio_EmitterExists(int32_t id) {
  if (g_sound.disabled) return false;
  const AudioEmitter* em = EmitterAt(id);
  return em != nullptr && em->active;
}

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  if (AudioEmitter* em = Engine().active ? EmitterAt(id) : nullptr) em->x = x, em->y = y, em->z = z;
}

void Audio_SetEmitterVelocity(int32_t id, float vx, float vy, float vz) {
  if (AudioEmitter* em = Engine().active ? EmitterAt(id) : nullptr) em->vx = vx, em->vy = vy, em->vz = vz;
}

float Audio_GetEmitterCoordinate(int32_t id, int32_t axis) {
  const AudioEmitter* em = Engine().active ? EmitterAt(id) : nullptr;
  // Axes 0..5 are x, y, z, vx, vy, vz; any other gives 0.
  if (em == nullptr || axis < 0 || axis > 5) return 0.0f;
  const float values[6] = {em->x, em->y, em->z, em->vx, em->vy, em->vz};
  return values[axis];
}

void Audio_SetEmitterGain(int32_t id, float gain) {
  AudioEmitter* em = Off() ? nullptr : EmitterAt(id);
  // Negative gains are ignored.
  if (em != nullptr && gain >= 0.0f) em->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  const AudioEmitter* em = Off() ? nullptr : EmitterAt(id);
  return em != nullptr ? em->gain : 0.0f;
}

void Audio_SetEmitterPitch(int32_t id, float pitch) {
  AudioEmitter* em = Off() ? nullptr : EmitterAt(id);
  // Written as !(pitch >= 0) so a NaN pitch is refused as well.
  if (em == nullptr || !(pitch >= 0.0f)) return;
  em->pitch = pitch;
  for (int32_t j = 0; j < em->voices.Count(); ++j) {
    AudioVoice* v = em->voices[j];
    const AudioSound* s = VoiceUsable(v) ? Audio_GetSound(v->soundId) : nullptr;
    // Live voices get their sound's pitch times the new emitter pitch.
    if (s != nullptr) alSourcef(SourceOf(v), AL_PITCH, s->pitch * pitch);
  }
}

float Audio_GetEmitterPitch(int32_t id) {
  const AudioEmitter* em = Off() ? nullptr : EmitterAt(id);
  return em != nullptr ? em->pitch : 1.0f;
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor) {
  AudioEmitter* em = Engine().active ? EmitterAt(id) : nullptr;
  if (em == nullptr) return;
  em->reference = reference;
  em->maximum = maximum;
  em->factor = factor;
  for (int32_t j = 0; j < em->voices.Count(); ++j) {
    AudioVoice* v = em->voices[j];
    // Only playing or paused voices get the new falloff now; later plays take it from the emitter.
    if (!VoicePlaying(v)) continue;
    alGetError();
    const ALuint source = SourceOf(v);
    alSourcef(source, AL_MAX_DISTANCE, maximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error updating emitter\n");
  }
}

uint32_t Audio_GetEmitterListenerMask(int32_t id) {
  const AudioEmitter* em = Off() ? nullptr : EmitterAt(id);
  // 1 when there is no such emitter.
  return em != nullptr ? static_cast<uint32_t>(em->listenerMask) : 1u;
}

void Audio_SetEmitterListenerMask(int32_t id, int32_t mask) {
  if (AudioEmitter* em = Off() ? nullptr : EmitterAt(id)) em->listenerMask = mask;
}

int32_t Audio_PlaySound(int32_t id, int32_t soundId, int32_t loop, float priority) {
  if (Off()) return -1;
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error prior to playing sample 2 %d\n", error);
  }
  // The id is checked against the table before use. A null or inactive record logs a line and
  // gives -1.
  if (id < 0 || id >= Emitters().Count()) return -1;
  AudioEmitter* em = Emitters()[id];
  if (em == nullptr || !em->active) {
    DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", id);
    return -1;
  }
  bool unloaded = false;
  AudioSound* s = SoundToPlay(soundId, unloaded);
  // A missing sound and an unloaded group both give 0 here.
  if (s == nullptr) return 0;
  AudioVoice* v = Audio_AllocateVoice(soundId, priority);
  if (v == nullptr) return -1;
  BeginPlay(v, soundId, loop, priority);
  // The voice joins the emitter before its source is set, taking the emitter's listener mask.
  Audio_EmitterAddVoice(em, v);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error prior to playing sample %d\n", error);
  }
  const ALuint source = SourceOf(v);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_MAX_DISTANCE, em->maximum);
  // The first gain is sound times emitter; the voice's own gain joins on the next tick's
  // SendVoiceGain.
  alSourcef(source, AL_GAIN, static_cast<float>(static_cast<double>(s->gain) * em->gain));
  alSourcef(source, AL_PITCH, s->pitch * em->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, em->reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, em->factor);
  SendEmitterPlace(em, v);
  Audio_StartVoice(s, v);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error playing sample %d\n", error);
  }
  return v->voiceId;
}

void Audio_EmitterAddVoice(AudioEmitter* em, AudioVoice* v) {
  if (em == nullptr || v == nullptr) return;
  v->emitter = em;
  v->listenerMask = em->listenerMask;
  // The first entry that is null or holds an inactive voice is reused. Finding v already listed
  // stops the search, and otherwise v is appended.
  for (int32_t j = 0; j < em->voices.Count(); ++j) {
    AudioVoice*& entry = em->voices[j];
    // An entry of an inactive voice is given to this one; that voice no longer plays here.
    if (entry == nullptr || (!entry->active && entry != v)) {
      if (entry != nullptr) entry->emitter = nullptr;
      entry = v;
      return;
    }
    if (entry == v) return;
  }
  em->voices.Push(v);
}

void Audio_EmitterRemoveVoice(AudioEmitter* em, AudioVoice* v) {
  if (em == nullptr || v == nullptr) return;
  for (int32_t j = 0; j < em->voices.Count(); ++j) {
    // Entries are nulled rather than removed, so the other voices keep their places.
    if (em->voices[j] == v) em->voices[j] = nullptr;
  }
  v->emitter = nullptr;
}

namespace {

AudioListener* ListenerAt(int32_t index) {
  // Only listener 0 exists, and only once Audio_Init has created it.
  return index == 0 && g_soundProcess.hasListener ? &g_soundProcess.listener : nullptr;
}

void LogListenerError(const char* format) {
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) DebugConsole->Output(format, error);
}

}  // namespace

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  if (AudioListener* l = ListenerAt(index)) l->x = x, l->y = y, l->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz) {
  if (AudioListener* l = ListenerAt(index)) l->vx = vx, l->vy = vy, l->vz = vz;
}

void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
  AudioListener* l = ListenerAt(index);
  if (l == nullptr) return;
  l->lookX = lookX, l->lookY = lookY, l->lookZ = lookZ;
  l->upX = upX, l->upY = upY, l->upZ = upZ;
}

int32_t Audio_GetListenerData(int32_t index) {
  const AudioListener* l = ListenerAt(index);
  if (l == nullptr) return -1;
  return CreateDsMap({{"x", l->x, nullptr},
                      {"y", l->y, nullptr},
                      {"z", l->z, nullptr},
                      {"vx", l->vx, nullptr},
                      {"vy", l->vy, nullptr},
                      {"vz", l->vz, nullptr},
                      {"lookat_x", l->lookX, nullptr},
                      {"lookat_y", l->lookY, nullptr},
                      {"lookat_z", l->lookZ, nullptr},
                      {"up_x", l->upX, nullptr},
                      {"up_y", l->upY, nullptr},
                      {"up_z", l->upZ, nullptr}});
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0) return -1;
  // Describes the single default listener; any other index gives -1.
  return CreateDsMap({{"name", 0.0, "default"}, {"mask", 1.0, nullptr}, {"index", 0.0, nullptr}});
}

void Audio_SetMasterGain(int32_t index, float gain) {
  AudioListener* l = Off() ? nullptr : ListenerAt(index);
  if (l == nullptr) return;
  // Negative gains become 0, and the gain is sent to OpenAL at once.
  l->gain = gain < 0.0f ? 0.0f : gain;
  alListenerf(AL_GAIN, l->gain);
}

float Audio_GetMasterGain(int32_t index) {
  const AudioListener* l = ListenerAt(index);
  return l != nullptr ? l->gain : 0.0f;
}

uint32_t Audio_GetDefaultListenerMask() { return static_cast<uint32_t>(g_soundProcess.defaultListenerMask); }
void Audio_SetDefaultListenerMask(int32_t mask) { g_soundProcess.defaultListenerMask = mask; }

uint32_t Audio_GetVoiceListenerMask(int32_t id) {
  const AudioVoice* v = Off() || id < kVoiceIdThreshold ? nullptr : Audio_FindVoice(id);
  return v != nullptr ? static_cast<uint32_t>(v->listenerMask) : 1u;
}

void Audio_SetVoiceListenerMask(int32_t id, int32_t mask) {
  if (AudioVoice* v = Off() || id < kVoiceIdThreshold ? nullptr : Audio_FindVoice(id)) v->listenerMask = mask;
}

void Audio_SetFalloffModel(int32_t model) {
  if (g_sound.disabled) return;
  // Model numbers 0..6 map in order onto this table; others are refused with a log line.
  static constexpr ALenum kModels[7] = {AL_NONE,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(kModels[model]);
}

void Audio_UpdateListener() {
  // Without a current OpenAL context, nothing is sent.
  if (alcGetCurrentContext() == nullptr) return;
  const AudioListener& l = g_soundProcess.listener;
  alListener3f(AL_POSITION, l.x, l.y, l.z);
  LogListenerError("Error setting listener position %d\n");
  alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
  LogListenerError("Error setting listener velocity %d\n");
  // OpenAL takes the orientation as six floats: the look-at vector, then the up vector.
  const ALfloat orientation[6] = {l.lookX, l.lookY, l.lookZ, l.upX, l.upY, l.upZ};
  alListenerfv(AL_ORIENTATION, orientation);
  LogListenerError("Error setting listener orientation %d\n");
}

// ---- Recording ----

namespace {

// Capture settings: 16000 Hz into a ring of 32000 samples. Samples are taken once more than 0.1 s
// of them is waiting.
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kRecordRing = 32000;
constexpr int32_t kBufferFast = 3;
constexpr double kRecordInterval = static_cast<double>(0.1f);

const char* OpenALDeviceNames() { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }
// Wraps the OpenAL capture calls in the service's void* device interface.
void* OpenALOpen(const char* name, uint32_t rate, int32_t format, int32_t ring) {
  return alcCaptureOpenDevice(name, rate, format, ring);
}
void OpenALStart(void* d) { alcCaptureStart(static_cast<ALCdevice*>(d)); }
int32_t OpenALWaiting(void* d) {
  ALCint n = -1;
  alcGetIntegerv(static_cast<ALCdevice*>(d), ALC_CAPTURE_SAMPLES, 1, &n);
  return n;
}
void OpenALTake(void* d, void* out, int32_t samples) { alcCaptureSamples(static_cast<ALCdevice*>(d), out, samples); }
void OpenALStop(void* d) { alcCaptureStop(static_cast<ALCdevice*>(d)); }
void OpenALClose(void* d) { alcCaptureCloseDevice(static_cast<ALCdevice*>(d)); }

constexpr AudioCaptureService kOpenALCapture = {OpenALDeviceNames, OpenALOpen,   OpenALStart, OpenALWaiting,
                                                OpenALTake,        OpenALStop,   OpenALClose};

// A service that has been set wins; otherwise OpenAL is used.
const AudioCaptureService& Capture() {
  return g_soundProcess.capture != nullptr ? *g_soundProcess.capture : kOpenALCapture;
}

GrowArray<char*>& Devices() { return Engine().recorderDevices; }
GrowArray<AudioRecorder*>& Recorders() { return Engine().recorders; }

void FreeRecorder(int32_t r) {
  AudioRecorder* rec = Recorders()[r];
  MemoryManager::Free(rec->deviceName);
  delete rec;
  // The slot is nulled rather than removed, so other recorder numbers keep their meaning and the
  // slot can be reused.
  Recorders()[r] = nullptr;
}

void ForgetRecorderDevices() {
  for (int32_t i = 0; i < Devices().Count(); ++i) MemoryManager::Free(Devices()[i]);
  Devices().Free();
}

void CloseRecorders() {
  for (int32_t r = 0; r < Recorders().Count(); ++r) {
    AudioRecorder* rec = Recorders()[r];
    if (rec == nullptr) continue;
    if (rec->device != nullptr) {
      // Stopped only while recording, closed whenever a device is open, then freed.
      if (rec->recording) Capture().stop(rec->device);
      Capture().close(rec->device);
    }
    FreeRecorder(r);
  }
}

void RecorderStep() {
  for (int32_t r = 0; r < Recorders().Count(); ++r) {
    AudioRecorder* rec = Recorders()[r];
    if (rec == nullptr || !rec->recording) continue;
    int32_t n = Capture().samplesWaiting(rec->device);
    // Example: 2000 samples waiting at 16000 Hz is 0.125 s and is taken; 1600 is exactly 0.1 s and
    // waits. A negative count also waits.
    if (!(static_cast<double>(n) / rec->sampleRate > kRecordInterval)) continue;
    // The ring never holds more than its size; a device that claims more is taken at that.
    if (n > kRecordRing) n = kRecordRing;
    // Mono 16-bit: two bytes per sample.
    const int32_t bytes = n * 2;
    const int32_t index = CreateBuffer(bytes, kBufferFast, 0);
    IBuffer* buffer = GetBuffer(index);
    if (buffer == nullptr) continue;
    // Taken into a block of our own, then loaded, so the buffer's used size is the bytes taken.
    void* samples = MemoryManager::Alloc(static_cast<uint32_t>(bytes), __FILE__, __LINE__, true);
    Capture().take(rec->device, samples, n);
    buffer->LoadFromMemory(samples, bytes, 0, bytes, 0);
    MemoryManager::Free(samples);
    const int32_t map = CreateDsMap({{"buffer_id", static_cast<double>(index), nullptr},
                                     {"channel_index", static_cast<double>(r), nullptr},
                                     {"data_len", static_cast<double>(bytes), nullptr}});
    // The event carries the map and the buffer index; with no poster both are freed here.
    if (g_soundProcess.postEventWithBuffer != nullptr) {
      g_soundProcess.postEventWithBuffer(map, index, kEventRecording);
    } else {
      DsMap_Destroy(map);
      DeleteBuffer(index);
    }
  }
}

// The device's name, or null (a device number outside the list, or an entry without a name).
const char* DeviceName(int32_t d) { return d >= 0 && d < Devices().Count() ? Devices()[d] : nullptr; }

}  // namespace

const AudioCaptureService* Audio_OpenALCapture() { return &kOpenALCapture; }
void Audio_SetCaptureService(const AudioCaptureService* service) { g_soundProcess.capture = service; }
void Audio_SetRecordingPoster(void (*post)(int32_t, int32_t, int32_t)) { g_soundProcess.postEventWithBuffer = post; }

int32_t Audio_GetRecorderCount() {
  // The list is rebuilt on every call, so a device number from an earlier list may name another
  // device now.
  ForgetRecorderDevices();
  // The names come as texts each ended by a null, with an empty text after the last; each is
  // copied into the device table.
  const char* names = Capture().deviceNames();
  // At most a few thousand names: a list without its empty end stops there.
  for (int32_t i = 0; names != nullptr && *names != '\0' && i < 4096; ++i) {
    Audio_AddRecorderDevice(names);
    names += std::strlen(names) + 1;
  }
  return Devices().Count();
}

void Audio_AddRecorderDevice(const char* name) {
  char* copy = MemoryManager::DuplicateText(name);
  // A copy that could not be made is not added.
  if (copy != nullptr) Devices().Push(copy);
}

int32_t Audio_GetRecorderInfo(int32_t d) {
  if (d < 0 || d > Devices().Count()) {
    DebugConsole->Output("audio_get_recorder_info: device %d not available\n", d);
    return -1;
  }
  const char* name = DeviceName(d);
  if (name == nullptr) {
    DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", d);
    return -1;
  }
  // The sample rate is the rate recording opens devices at; the format and channel fields are
  // fixed values.
  return CreateDsMap({{"name", 0.0, name},
                      {"index", static_cast<double>(d), nullptr},
                      {"data_format", 4.0, nullptr},
                      {"sample_rate", static_cast<double>(kRecordRate), nullptr},
                      {"channels", 0.0, nullptr}});
}

int32_t Audio_StartRecording(int32_t d) {
  if (d < 0 || d > Devices().Count()) {
    DebugConsole->Output("audio_start_recording: device %d out of range\n", d);
    return -1;
  }
  const char* name = DeviceName(d);
  if (name == nullptr) {
    DebugConsole->Output("audio_start_recording: device %d not available\n", d);
    return -1;
  }
  for (int32_t r = 0; r < Recorders().Count(); ++r) {
    const AudioRecorder* rec = Recorders()[r];
    // A device already recording, matched by name, is refused.
    if (rec != nullptr && rec->deviceName != nullptr && std::strcmp(rec->deviceName, name) == 0 && rec->recording) {
      DebugConsole->Output("audio_start_recording: device %d already recording\n", d);
      return -1;
    }
  }
  // The first null slot is reused, else one is appended. The slot's index is the recorder number
  // returned.
  int32_t r = 0;
  while (r < Recorders().Count() && Recorders()[r] != nullptr) ++r;
  if (r == Recorders().Count()) Recorders().Push(nullptr);
  AudioRecorder* rec = new AudioRecorder();
  Recorders()[r] = rec;
  rec->device = Capture().open(name, kRecordRate, AL_FORMAT_MONO16, kRecordRing);
  Audio_CheckError("alcCaptureOpenDevice");
  // A device that fails to open frees its slot again.
  if (rec->device == nullptr) {
    FreeRecorder(r);
    DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
    return -1;
  }
  rec->deviceName = MemoryManager::DuplicateText(name);
  Capture().start(rec->device);
  Audio_CheckError("alcCaptureStart");
  rec->recording = true;
  return r;
}

int32_t Audio_StopRecording(int32_t r) {
  AudioRecorder* rec = r >= 0 && r < Recorders().Count() ? Recorders()[r] : nullptr;
  if (rec == nullptr || !rec->recording) {
    DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", r);
    return -1;
  }
  Capture().stop(rec->device);
  Capture().close(rec->device);
  // The recorder is closed and its slot freed, so the number may be handed out again.
  FreeRecorder(r);
  return 0;
}
