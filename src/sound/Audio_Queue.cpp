/*
 * Keeps three tables of sound records, each addressed by an id that is its table's base plus a
 * slot: buffer sounds (PCM copied from a script buffer into one OpenAL buffer), play queues
 * (records whose one voice has buffer sounds queued on its pool source), and streams (compressed
 * sounds read from a named file). Freed slots become null and are reused by the next create. A
 * queued piece is a buffer sound of its own; when OpenAL has played it, the unqueue frees that
 * buffer sound and posts one playback event per buffer. Freeing a stream first makes the Ogg
 * players and sync groups drop it.
 */
#include "sound/Audio_Queue.h"

#include <AL/al.h>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Sound_Device.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kEventAudioPlayback = 74;
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr float kQueuePriority = 10.0f;
constexpr float kDefaultMaxDistance = 100000.0f;
constexpr int32_t kDefaultListenerMask = 1;
// The width of the stream id range that Audio_DestroyStream accepts before it looks the id up.
constexpr int32_t kIdRange = 100000;

AudioEngineState& Engine() { return g_sound.audio; }

// True when sound is disabled or the engine is not active; here only Audio_QueueSound checks it.
bool Off() { return g_sound.disabled || !g_sound.audio.active; }

// One of the three tables, by reference to its fields.
struct Table {
  // The fields are references, so Take and FreeTable write the engine's own array and count even
  // though the Table is passed by value.
  AudioSound**& items;
  int32_t& count;
  int32_t growth;
  int32_t base;
};
Table BufferSounds() { return {Engine().bufferSounds, Engine().bufferSoundCount, 16, kBufferSoundIdBase}; }
Table PlayQueues() { return {Engine().playQueues, Engine().playQueueCount, 1, kPlayQueueIdBase}; }
Table Streams() { return {Engine().streams, Engine().streamCount, 1, kStreamIdBase}; }

// The record of id in its table, or null.
AudioSound* Find(const Table& t, int32_t id) {
  // The slot is worked out in 64 bits so an id far below the base cannot overflow; with base B and
  // count 2, id B + 3 gives null.
  const int64_t slot = int64_t{id} - t.base;
  return slot >= 0 && slot < t.count ? t.items[slot] : nullptr;
}

// Stores the record in the first free slot (the table grows by its step when none is); its id.
int32_t Take(Table t, AudioSound* s) {
  // A linear scan takes the first null slot; with none, the table grows and the count becomes the
  // reserved capacity, so the old count is a valid slot. On an empty table: slot 0, id = base.
  int32_t slot = 0;
  while (slot < t.count && t.items[slot] != nullptr) ++slot;
  if (slot == t.count) {
    int32_t capacity = t.count;
    Grow_Reserve(t.items, capacity, int64_t{t.count} + 1, t.growth, t.growth);
    t.count = capacity;
  }
  t.items[slot] = s;
  return t.base + slot;
}

void FreeTable(Table t, bool deleteBuffers) {
  // Each slot, null or not, is passed to Audio_FreeSound before the array is freed and the
  // engine's pointer and count are reset.
  for (int32_t i = 0; i < t.count; ++i) Audio_FreeSound(t.items[i], deleteBuffers);
  MemoryManager::Free(t.items);
  t.items = nullptr;
  t.count = 0;
}

// Every voice of the sound id stopped at once.
void StopVoicesOf(int32_t id) {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.voiceCount; ++i) {
    if (e.voices[i].soundId == id) Audio_StopVoice(&e.voices[i], true);
  }
}

// The queue's voice, still bound to it (a voice taken for another sound since is not).
AudioVoice* QueueVoice(const AudioSound* queue, int32_t id) {
  AudioEngineState& e = Engine();
  const int32_t v = queue->queueVoice;
  // The stored index can outlive the binding, so the voice counts only while its soundId still
  // equals the queue's id.
  return v >= 0 && v < e.voiceCount && e.voices[v].soundId == id ? &e.voices[v] : nullptr;
}

ALenum FormatOf(int32_t type, int32_t channels) {
  // Only kAudioStereo gives a stereo format, so mono and audio_3d data are both uploaded as mono;
  // any type but U8 is taken as 16-bit.
  const bool stereo = channels == kAudioStereo;
  if (type == kAudioBufferU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// Unqueues one processed buffer of the source; the buffer sound behind it is freed. The script
// buffer it came from, or -1 when no buffer sound holds it.
int32_t UnqueueOne(ALuint source) {
  ALuint buffer = 0;
  // The buffer sound behind the buffer is found by a linear search on its AL name; freeing it also
  // stops its voices and lowers the script buffer's in-use count.
  alSourceUnqueueBuffers(source, 1, &buffer);
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.bufferSoundCount; ++i) {
    const AudioSound* s = e.bufferSounds[i];
    if (s != nullptr && s->alBuffer == buffer) {
      const int32_t index = s->bufferIndex;
      Audio_FreeBufferSound(kBufferSoundIdBase + i);
      return index;
    }
  }
  return -1;
}

void PostPlayed(int32_t queue, int32_t buffer, int32_t shutdown) {
  const int32_t map = CreateDsMap({{"queue_id", static_cast<double>(queue), nullptr},
                                   {"buffer_id", static_cast<double>(buffer), nullptr},
                                   {"queue_shutdown", static_cast<double>(shutdown), nullptr}});
  // The map carries the queue id, the buffer id and the shutdown flag as event 74; with no event
  // sink it is destroyed here so it is not left allocated.
  if (g_soundProcess.postEvent != nullptr) {
    g_soundProcess.postEvent(map, kEventAudioPlayback);
  } else {
    DsMap_Destroy(map);
  }
}

bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }

}  // namespace

AudioSound* AudioQueue_GetSound(int32_t id) {
  // The id ranges are checked in rising order: buffer sounds, then play queues, then streams, up
  // to the voice id threshold.
  if (id < kBufferSoundIdBase || id >= kVoiceIdThreshold) return nullptr;
  if (id < kPlayQueueIdBase) return Find(BufferSounds(), id);
  if (id < kStreamIdBase) return Find(PlayQueues(), id);
  return Find(Streams(), id);
}

// ---- Buffer sounds ----

int32_t Audio_CreateBufferSound(int32_t b, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (type != kAudioBufferU8 && type != kAudioBufferS16) {
    ShowRuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = GetBuffer(b);
  if (buffer == nullptr) {
    DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", b);
    return -1;
  }
  const int64_t used = buffer->GetUsedSize();
  if (used == 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", b);
    return -1;
  }
  // The rate is clamped to 1,000..48,000 Hz, so 500 becomes 1,000.
  rate = rate < kMinRate ? kMinRate : (rate > kMaxRate ? kMaxRate : rate);
  if (channels < kAudioMono || channels > kAudio3D) {
    ShowRuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  // A negative length is refused; a length of 0 passes here and below means the rest of the
  // buffer, e.g. 1,000 used bytes at offset 200 give 800.
  if (length < 0 || used < int64_t{offset} + length) {
    DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  if (length == 0) length = static_cast<int32_t>(used - offset);
  AudioSound* s = new AudioSound();
  // The all-ones name marks a record with no OpenAL buffer yet; it is in the table before
  // alGenBuffers runs, and Audio_QueueSound never queues such a record.
  s->alBuffer = 0xFFFFFFFFu;
  const int32_t id = Take(BufferSounds(), s);
  ALuint name = 0;
  alGenBuffers(1, &name);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  alBufferData(name, FormatOf(type, channels), buffer->GetData() + offset, length, rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  s->alBuffer = name;
  s->channels = channels == kAudioStereo ? 2 : 1;
  s->sampleRate = rate;
  const int32_t sampleBytes = type == kAudioBufferS16 ? 2 : 1;
  // Seconds from bytes: 88,200 bytes of 16-bit stereo at 22,050 Hz give 88,200 / (2 × 2) / 22,050
  // = 1.0.
  s->length = static_cast<float>(static_cast<double>(length) / (s->channels * sampleBytes) / rate);
  s->bufferIndex = b;
  s->bufferSerial = GetBufferSerial(b);
  // Raised once per buffer sound; Audio_FreeBufferSound lowers it when the same buffer, by serial,
  // still exists.
  ++buffer->m_InUseCount;
  return id;
}

int32_t Audio_FreeBufferSound(int32_t id) {
  AudioSound* s = Find(BufferSounds(), id);
  if (s == nullptr) return 0;
  StopVoicesOf(id);
  // The buffer still exists unless the runtime was reset; its serial tells it from a later one.
  if (IBuffer* buffer = GetBuffer(s->bufferIndex); buffer != nullptr && GetBufferSerial(s->bufferIndex) == s->bufferSerial) {
    if (buffer->m_InUseCount > 0) --buffer->m_InUseCount;
  }
  // The slot is cleared before the record is freed, so the id is free for the next Take.
  Engine().bufferSounds[id - kBufferSoundIdBase] = nullptr;
  Audio_FreeSound(s, true);
  return 1;
}

// ---- Play queues ----

int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels) {
  if (channels < kAudioMono || channels > kAudio3D) {
    ShowRuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (rate < kMinRate) rate = kMinRate;
  if (type != kAudioBufferU8 && type != kAudioBufferS16) {
    ShowRuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  AudioSound* q = new AudioSound();
  q->length = 0.0f;
  // Together with the floor above, the queue's rate ends in 1,000..48,000 like a buffer sound's.
  q->sampleRate = rate < kMaxRate ? rate : kMaxRate;
  q->queueDataType = type;
  q->queueChannels = channels;
  q->isPlayQueue = true;
  const int32_t id = Take(PlayQueues(), q);
  DebugConsole->Output("create queue %d\n", id);
  return id;
}

int32_t Audio_QueueSound(int32_t id, int32_t b, int32_t offset, int32_t length) {
  if (Off()) return -1;
  AudioSound* q = Find(PlayQueues(), id);
  if (q == nullptr) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", id);
    return -1;
  }
  // Each piece is made with the queue's own type, rate and channels; when no record comes back for
  // its id, nothing is queued.
  const int32_t piece = Audio_CreateBufferSound(b, q->queueDataType, q->sampleRate, offset, length, q->queueChannels);
  AudioSound* s = Audio_GetSound(piece);
  if (s == nullptr) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", piece);
    return -1;
  }
  // The voice bound to the queue is reused; otherwise one is taken at priority 10 and its source
  // set relative at the origin, with the queue's gain and pitch. When none can be had, the piece
  // is freed so no buffer sound is left behind.
  AudioVoice* v = QueueVoice(q, id);
  if (v == nullptr) {
    v = Audio_AllocateVoice(id, kQueuePriority);
    if (v == nullptr) {
      Audio_FreeBufferSound(piece);
      return -1;
    }
    v->voiceId = g_soundProcess.nextVoiceId++;
    v->soundId = id;
    v->gain = 1.0f;
    v->fadeFrames = 0;
    v->listenerMask = kDefaultListenerMask;
    v->loop = false;
    v->priority = kQueuePriority;
    const ALuint source = g_sound.audio.pool[v->sourceIndex];
    alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
    alSourcef(source, AL_GAIN, q->gain);
    alSourcef(source, AL_PITCH, q->pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    q->queueVoice = static_cast<int32_t>(v - Engine().voices);
  }
  const ALuint source = g_sound.audio.pool[v->sourceIndex];
  // Only a piece that holds a real OpenAL buffer is queued, with looping turned off on the source.
  if (s->alBuffer != 0 && s->alBuffer != 0xFFFFFFFFu) {
    const ALuint buffer = s->alBuffer;
    alSourceQueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    alSourcei(source, AL_LOOPING, AL_FALSE);
  }
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  // While the voice stays bound to the queue, every piece returns the same voice id.
  return v->voiceId;
}

void Audio_UnqueueProcessed(AudioVoice* v, int32_t queue, int32_t shutdown) {
  if (v == nullptr || v->sourceIndex < 0 || v->sourceIndex >= g_sound.audio.poolSize) return;
  const ALuint source = g_sound.audio.pool[v->sourceIndex];
  ALint type = 0;
  alGetSourcei(source, AL_SOURCE_TYPE, &type);
  // Only a streaming source has queued buffers to count as processed.
  if (type != AL_STREAMING) return;  // a static buffer is never unqueued
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  // One event per unqueued buffer, for play-queue voices only; its buffer id is -1 when no buffer
  // sound held that buffer.
  for (; processed > 0; --processed) {
    const int32_t buffer = UnqueueOne(source);
    if (IsPlayQueueId(v->soundId)) PostPlayed(queue, buffer, shutdown);
  }
}

void AudioQueue_Step() {
  AudioEngineState& e = Engine();
  for (int32_t i = 0; i < e.playQueueCount; ++i) {
    if (e.playQueues[i] == nullptr) continue;
    const int32_t id = kPlayQueueIdBase + i;
    for (int32_t k = 0; k < e.voiceCount; ++k) {
      // Only the first voice of the queue that is not stopping is served; the break ends the
      // search for that queue.
      if (e.voices[k].stopPending == 0 && e.voices[k].soundId == id) {
        Audio_UnqueueProcessed(&e.voices[k], id, 0);
        break;
      }
    }
  }
}

int32_t Audio_FreePlayQueue(int32_t id) {
  AudioSound* q = Find(PlayQueues(), id);
  if (q == nullptr) return 0;
  if (AudioVoice* v = QueueVoice(q, id)) {
    const ALuint source = g_sound.audio.pool[v->sourceIndex];
    // Played and stopped, every queued piece counts as processed.
    alSourcePlay(source);
    alSourceStop(source);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      const int32_t buffer = UnqueueOne(source);
      if (IsPlayQueueId(v->soundId)) PostPlayed(id, buffer, 1);
    }
    Audio_StopVoice(v, true);
  }
  Engine().playQueues[id - kPlayQueueIdBase] = nullptr;
  Audio_FreeSound(q, true);
  return 1;
}

// ---- Streams ----

int32_t Audio_CreateStream(const char* name) {
  // A stream record starts with no OpenAL buffer and a length of 0; a null name is stored as empty
  // text.
  AudioSound* s = new AudioSound();
  s->alBuffer = 0;
  s->length = 0.0f;
  s->streamedFromFile = true;
  s->compressed = true;
  s->fileName = MemoryManager::DuplicateText(name != nullptr ? name : "");
  const int32_t id = Take(Streams(), s);
  DebugConsole->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  // An id outside the stream range is logged and refused; one inside it with no record gives -1
  // without a message.
  if (id < kStreamIdBase || id >= kStreamIdBase + kIdRange) {
    DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  AudioSound* s = Find(Streams(), id);
  if (s == nullptr) return -1;
  StopVoicesOf(id);
  // Sync group layers that hold the sound let it go, and their threads have taken that before the
  // record is freed, so no group reads freed memory.
  g_sound.ogg.ForgetSound(s);
  Engine().streams[id - kStreamIdBase] = nullptr;
  Audio_FreeSound(s, true);
  return 1;
}

void AudioQueue_FreeAll(bool deleteBuffers) {
  // All three tables are emptied and freed, buffer sounds first.
  FreeTable(BufferSounds(), deleteBuffers);
  FreeTable(PlayQueues(), deleteBuffers);
  FreeTable(Streams(), deleteBuffers);
}
