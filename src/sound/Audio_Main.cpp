#include "sound/Audio_Main.h"

#include <AL/al.h>
#include <unistd.h>

#include <cstdio>

#include "base/BoundedReader.h"
#include "base/VCL.h"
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

namespace {

constexpr float kDeferredStopPriority = -1000000000.0f;
constexpr float kDefaultMaxDistance = 100000.0f;
constexpr int32_t kDefaultListenerMask = 1;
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

bool Streamed(const AudioSound* s) { return s->streamedFromFile || s->compressed; }

bool HasBuffer(const AudioSound* s) { return s->alBuffer != 0 && s->alBuffer != kNoBuffer; }

uint32_t SourceOf(const AudioVoice* v) { return Engine().pool[v->sourceIndex]; }

bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }

// Starts a sound held in an OpenAL buffer on the voice's source; false without a buffer.
bool StartBuffer(AudioSound* s, AudioVoice* v);

ALint SourceState(const AudioVoice* v) {
  ALint state = AL_INITIAL;
  alGetSourcei(SourceOf(v), AL_SOURCE_STATE, &state);
  return state;
}

}  // namespace

void Audio_FreeSound(AudioSound* s, bool deleteBuffer) {
  if (s == nullptr) return;
  if (deleteBuffer && HasBuffer(s)) {
    const ALuint buffer = s->alBuffer;
    alDeleteBuffers(1, &buffer);
  }
  MemoryManager::Free(s->fileName);
  MemoryManager::Free(s->resolvedPath);
  delete s;
}

namespace {

// The flags of a SOND kind word.
void SetKind(AudioSound* s, int32_t kind) {
  s->streamedFromFile = (kind > 0 && kind < 100) || kind == 100;
  s->compressed = s->streamedFromFile || kind == 102;
  s->decompressOnLoad = kind == 103;
}

bool ReadSoundEntry(BoundedReader& chunk, uint32_t index, uint32_t offset) {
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
  if (!entry.Ok() || !chunk.TextAt(nameOffset, &name) || !chunk.TextAt(fileOffset, &fileName)) {
    DebugConsole->Output("Game data: sound %u lies outside the file or has no end\n", index);
    return false;
  }
  AudioSound* s = new AudioSound();
  s->fileName = MemoryManager::DuplicateText(fileName);
  s->gain = gain;
  s->audioEntry = audioEntry;
  s->group = group;
  SetKind(s, kind);
  Engine().assets[index] = s;
  Engine().assetNames.Set(static_cast<int32_t>(index), name);
  return true;
}

// The voice's gain as OpenAL gets it: its own gain times its sound's.
void SendVoiceGain(const AudioVoice* v) {
  const AudioSound* s = Audio_GetSound(v->soundId);
  const double gain = static_cast<double>(v->gain) * (s != nullptr ? static_cast<double>(s->gain) : 1.0);
  alSourcef(SourceOf(v), AL_GAIN, static_cast<float>(gain));
}

void StepFade(float* gain, float step, int32_t* frames) {
  if (*frames <= 0) return;
  float g = *gain + step;
  *gain = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
  --*frames;
}

void PlaceListener() {
  const AudioListener& l = g_soundProcess.listener;
  alListener3f(AL_POSITION, l.x, l.y, l.z);
  alListener3f(AL_VELOCITY, l.vx, l.vy, l.vz);
  const ALfloat orientation[6] = {l.lookX, l.lookY, l.lookZ, l.upX, l.upY, l.upZ};
  alListenerfv(AL_ORIENTATION, orientation);
}

void FreePool() {
  AudioEngineState& e = Engine();
  if (e.pool != nullptr) {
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
  for (int32_t i = 0; i < e.assetCount; ++i) Audio_FreeSound(e.assets[i], false);
  MemoryManager::Free(e.assets);
  e.assets = nullptr;
  e.assetCount = 0;
  e.assetNames.FreeAll();
}

// The number of frames a fade of `ms` milliseconds takes in the current room.
int32_t FadeFrames(int32_t ms) {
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
  if (v->streamed) return true;
  const ALint state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool VoicePaused(AudioVoice* v) { return v != nullptr && v->active && SourceState(v) == AL_PAUSED; }

// The voice's common fields for a new play.
void BeginPlay(AudioVoice* v, int32_t soundId, int32_t loop, float priority) {
  v->voiceId = g_soundProcess.nextVoiceId++;
  v->soundId = soundId;
  v->gain = 1.0f;
  v->fadeFrames = 0;
  v->loop = loop > 0;
  v->priority = priority;
}

void CheckPlayError(const char* message) {
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("%s", message);
}

}  // namespace

void Audio_SetDisabled(bool disabled) { g_sound.disabled = disabled; }
void Audio_SetRoomSpeedSource(int32_t (*roomSpeed)()) { g_soundProcess.roomSpeed = roomSpeed; }
bool Audio_IsDisabled() { return g_sound.disabled; }
bool Audio_IsActive() { return g_sound.audio.active; }

int32_t Audio_FindSoundByName(const char* name) { return Engine().assetNames.FindLast(name); }

const char* Audio_GetSoundName(int32_t id) {
  return id >= 0 && id < Engine().assetCount ? Engine().assetNames.Name(id) : nullptr;
}

// ---- Reading the game data ----

bool Audio_Load(BoundedReader& chunk) {
  DebugConsole->Output("Audio_Load()\n");
  uint32_t count = 0;
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the sound chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  FreeAssets();
  AudioEngineState& e = Engine();
  e.assets = static_cast<AudioSound**>(Grow_Resize(nullptr, count, sizeof(AudioSound*)));
  e.assetCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    e.assetNames.Set(static_cast<int32_t>(i), nullptr);
    uint32_t offset = 0;
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset != 0 && !ReadSoundEntry(chunk, i, offset)) return false;
  }
  return true;
}

bool Audio_WAVs(BoundedReader& block, int32_t group) {
  DebugConsole->Output("Audio_WAVs()\n");
  AudioEngineState& e = Engine();
  uint32_t count = 0;
  block.ReadAt(0, &count);
  for (int32_t i = 0; i < e.assetCount; ++i) {
    AudioSound* s = e.assets[i];
    if (s == nullptr) continue;
    if (e.groupCount == 0) s->group = 0;
    if (s->group != group) continue;
    s->data = nullptr;
    s->dataLength = 0;
    uint32_t offset = 0;
    if (s->audioEntry < 0 || static_cast<uint32_t>(s->audioEntry) >= count ||
        !block.ReadAt(4 + 4ull * static_cast<uint32_t>(s->audioEntry), &offset) || offset == 0) {
      continue;
    }
    BoundedReader lengthWord = block.At(offset, 4);
    uint32_t length = 0;
    if (!lengthWord.ReadAt(0, &length)) continue;
    BoundedReader bytes = block.At(offset + 4ull, length);
    if (!bytes.Ok()) continue;
    s->data = bytes.Data();
    s->dataLength = length;
  }
  return true;
}

void Audio_Prepare() {
  if (Off()) return;
  AudioGroup_AssignSounds();
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.assetCount; ++i) Audio_PrepareSound(e.assets[i], 0);
}

void Audio_PrepareSound(AudioSound* s, int32_t group) {
  if (g_sound.disabled || s == nullptr || s->data == nullptr) return;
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
  e.active = g_Options.UseNewAudio;
  if (!e.active) return;
  if (!g_soundProcess.hasListener) {
    g_soundProcess.listener = AudioListener{};
    g_soundProcess.hasListener = true;
  }
  Audio_CreateSources(g_soundProcess.voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  AudioListener& l = g_soundProcess.listener;
  l.x = l.y = l.z = 0.0f;
  l.lookX = 0.0f, l.lookY = 0.0f, l.lookZ = 1.0f;
  l.upX = 0.0f, l.upY = 1.0f, l.upZ = 0.0f;
  PlaceListener();
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  AudioEngineState& e = Engine();
  g_soundProcess.voiceLimit = count - 1;
  e.poolSize = count;
  e.pool = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<uint32_t>(count) * 4u, __FILE__, __LINE__));
  e.voices = new AudioVoice[count];
  e.voiceCount = 0;
  alGetError();
  alGenSources(count, e.pool);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error creating audio sources %d\n", error);
  }
  g_sound.ogg.SetUp(kOggPlayers, count);
  g_soundProcess.voiceLimit = count;
  Audio_CheckError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count) {
  AudioEngineState& e = Engine();
  if (!e.active) return;
  if (count < 2) count = 2;
  if (count == e.poolSize) return;
  DebugConsole->Output("Audio setting channel count to %d\n", count);
  Audio_StopAll(true);
  g_sound.ogg.Shutdown();
  FreePool();
  Audio_CreateSources(count);
}

void Audio_Quit() {
  AudioEngineState& e = Engine();
  if (!e.active) return;
  Audio_StopAll(true);
  g_sound.ogg.Shutdown();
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

void Audio_FreeTables() {
  AudioEngineState& e = Engine();
  AudioGroup_FreeAll();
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
  if (id >= 0 && id < e.assetCount) return e.assets[id];
  return AudioQueue_GetSound(id);
}

AudioVoice* Audio_FindVoice(int32_t voiceId) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice& v = e.voices[i];
    if (v.active && v.stopPending == 0 && v.voiceId == voiceId) return &v;
  }
  return nullptr;
}

AudioVoice* Audio_AllocateVoice(int32_t soundId, float priority) {
  if (g_sound.disabled) return nullptr;
  AudioEngineState& e = Engine();
  const AudioSound* sound = Audio_GetSound(soundId);
  const bool streamed = sound != nullptr && Streamed(sound);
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
    if (!v->active) return v;
    if (!v->streamed) {
      const ALint state = SourceState(v);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(v);
        return v;
      }
    } else if (v->stopped && streamed && v->stopPending == 0) {
      return v;
    }
  }
  if (e.voiceCount < g_soundProcess.voiceLimit && e.voiceCount < e.poolSize) {
    AudioVoice* v = &e.voices[e.voiceCount];
    *v = AudioVoice{};
    v->sourceIndex = e.voiceCount;
    v->listenerMask = kDefaultListenerMask;
    ++e.voiceCount;
    return v;
  }
  AudioVoice* victim = nullptr;
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    AudioVoice* v = &e.voices[i];
    if (v->streamed && !streamed) continue;
    if (v->priority < priority && (victim == nullptr || v->priority < victim->priority)) victim = v;
  }
  if (victim == nullptr) return nullptr;
  Audio_StopVoice(victim, true);
  return victim;
}

void Audio_ResolveStreamPath(AudioSound* s) {
  if (s == nullptr || !s->streamedFromFile || s->resolvedPath != nullptr || s->fileName == nullptr) return;
  // The name as the game's file functions resolve it, else (a relative name) in the game file's
  // own folder, whatever the current directory is. It is there when the guarded open that the
  // player uses finds it.
  char path[kLoadSavePathSize];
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
  if (s->isPlayQueue) {
    alSourcePlay(SourceOf(v));
  } else if (Streamed(s)) {
    Audio_ResolveStreamPath(s);
    if (!g_sound.ogg.PlaySound(v->sourceIndex, s, v->loop, s->startOffset, -1)) return false;
  } else if (!StartBuffer(s, v)) {
    return false;
  }
  v->stopped = false;
  v->streamed = Streamed(s);
  v->active = true;
  return true;
}

namespace {

bool StartBuffer(AudioSound* s, AudioVoice* v) {
  if (!HasBuffer(s)) return false;
  const ALuint source = SourceOf(v);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(s->alBuffer));
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("Error setting sample buffer\n");
  alSourcei(source, AL_LOOPING, v->loop ? AL_TRUE : AL_FALSE);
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
  if (s == nullptr) return unloaded ? -1 : 0;
  AudioVoice* v = Audio_AllocateVoice(soundId, priority);
  if (v == nullptr) return -1;
  if (IsPlayQueueId(soundId) && SourceState(v) == AL_PLAYING) return -1;
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error before playing sample %d\n", error);
  }
  BeginPlay(v, soundId, loop, priority);
  v->listenerMask = kDefaultListenerMask;
  const ALuint source = SourceOf(v);
  alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
  alSourcef(source, AL_GAIN, s->gain);
  alSourcef(source, AL_PITCH, s->pitch);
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
  if (g_sound.disabled || v == nullptr || (!v->active && !IsPlayQueueId(v->soundId))) return;
  if (immediate) {
    v->stopped = true;
    const AudioSound* s = Audio_GetSound(v->soundId);
    if (s != nullptr && Streamed(s)) {
      // The voice stays active until the Ogg players' step finds its channel idle.
      g_sound.ogg.StopChannel(v->sourceIndex);
      return;
    }
    alSourceStop(SourceOf(v));
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
      DebugConsole->Output("Error stopping sound %d error code %d\n", v->soundId, error);
    }
    Audio_ReleaseVoice(v);
    return;
  }
  if (v->stopPending != 0) return;
  v->stopPending = 1;
  v->gain = 0.0f;
  v->priority = kDeferredStopPriority;
  alSourcef(SourceOf(v), AL_GAIN, 0.0f);
}

void Audio_ReleaseVoice(AudioVoice* v) {
  v->active = false;
  v->stopPending = 0;
  v->stopped = false;
  Audio_UnqueueProcessed(v, v->soundId, 1);
  alSourcei(SourceOf(v), AL_BUFFER, 0);
}

void Audio_StopSound(int32_t id) {
  if (Off()) return;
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
  for (int32_t i = 0; i < e.voiceCount; ++i) Audio_StopVoice(&e.voices[i], immediate);
}

namespace {

void PauseVoice(AudioVoice* v) {
  if (g_sound.disabled || v == nullptr || !v->active) return;
  const AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return;
  if (Streamed(s)) {
    g_sound.ogg.PauseChannel(v->sourceIndex);
    return;
  }
  if (SourceState(v) != AL_PLAYING) return;
  alSourcePause(SourceOf(v));
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error pausing sound %d error code %d\n", v->soundId, error);
  }
}

void ResumeVoice(AudioVoice* v) {
  if (g_sound.disabled || v == nullptr || !v->active) return;
  const AudioSound* s = Audio_GetSound(v->soundId);
  if (s == nullptr) return;
  if (Streamed(s)) {
    g_sound.ogg.ResumeChannel(v->sourceIndex);
    return;
  }
  if (SourceState(v) != AL_PAUSED) return;
  alSourcePlay(SourceOf(v));
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    DebugConsole->Output("Error resuming sound %d error code %d\n", v->soundId, error);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) {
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
  if (id >= kVoiceIdThreshold) return VoicePlaying(Audio_FindVoice(id));
  return Audio_GetSound(id) != nullptr;
}

void Audio_Tick() {
  AudioEngineState& e = Engine();
  if (!e.active) return;
  AudioGroup_Step();
  PlaceListener();
  Audio_CheckError("Audio_Tick Start");
  g_sound.ogg.Step(e.voices, e.voiceCount);
  const auto fade = [](AudioSound** table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (AudioSound* s = table[i]) {
        float gain = s->gain;
        StepFade(&gain, s->gainStep, &s->fadeFrames);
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
    if (v->stopPending != 0) {
      ++v->stopPending;
      if (v->stopPending == 2) {
        Audio_StopVoice(v, true);
      } else if (v->stopPending > 2) {
        v->stopPending = 0;
      }
      continue;
    }
    StepFade(&v->gain, v->gainStep, &v->fadeFrames);
    if (v->sourceIndex >= 0) SendVoiceGain(v);
  }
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
  if (ms != 0) {
    const int32_t frames = FadeFrames(ms);
    s->gainStep = (gain - s->gain) / static_cast<float>(frames);
    s->fadeFrames = frames;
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
    v->gainStep = (gain - v->gain) / static_cast<float>(frames);
    v->fadeFrames = frames;
  } else if (gain != v->gain || v->fadeFrames > 0) {
    v->gain = gain;
    v->fadeFrames = 0;
    Audio_ApplyVoiceGain(v);
  }
}

void Audio_ApplyVoiceGain(AudioVoice* v) {
  if (v != nullptr && v->active && v->stopPending == 0 && v->sourceIndex >= 0) SendVoiceGain(v);
}

void Audio_ApplySoundGain(int32_t id) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].soundId == id) Audio_ApplyVoiceGain(&e.voices[i]);
  }
}
