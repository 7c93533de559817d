/*
 * Streams Ogg Vorbis sounds into OpenAL from background threads, and can also decode a whole sound
 * into one buffer. Each COggThread runs a 16 ms cycle. Game-thread calls post commands and
 * requests under its `lock`. The thread snapshots and clears them, then opens, seeks and refills
 * its channels' two-buffer queues outside the lock. A sync group is a COggThread whose layers are
 * decoded, ramped to their sound's gain and summed into one shared source, with each layer kept at
 * a common sample position. COggAudio maps a pool source to a player channel, creates players
 * lazily, owns the sync groups and keeps a ring of timing entries.
 */
#include "sound/Audio_Ogg.h"

#include <AL/al.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/VCL.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Device.h"
#include "sound/Sound_State.h"
#include "support/LoadSave.h"

namespace {

// Shortest length of a thread cycle. EndCycle sleeps out the rest of it unless the thread is woken
// early.
constexpr int32_t kCycleMs = 16;
// The gain under which a sync group layer is not decoded.
constexpr float kAudibleGain = 0.01f;
// Mixed samples are clamped to ±32767, so the mix never produces -32768.
constexpr int32_t kMixLimit = 32767;

// Monotonic microseconds, used for cycle lengths, wait deadlines and timing entries.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The single COggAudio in g_sound, reached by the free functions for timing entries and the
// built-ins.
COggAudio& Ogg() { return g_sound.ogg; }

// ---- Tremor's callbacks over in-memory data ----

size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
  // size*count saturates to SIZE_MAX on overflow, so the read is capped only by the bytes left.
  // For example, length 100, position 90 and a request of 32 copies 10 bytes and leaves the
  // position at 100. Past the end it returns 0, which the decoder treats as end of data.
  OggMemory* m = static_cast<OggMemory*>(source);
  const uint64_t want = (size != 0 && count > SIZE_MAX / size) ? SIZE_MAX : size * count;
  const int64_t left = m->position < m->length ? int64_t{m->length} - m->position : 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(left), want));
  if (n > 0) std::memcpy(destination, m->data + m->position, n);
  m->position += static_cast<int64_t>(n);
  return n;
}

// An unknown whence, or a target outside 0..length, fails with -1. In that case the position is
// left at the end of the data.
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  OggMemory* m = static_cast<OggMemory*>(source);
  int64_t position = 0;
  switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = m->position + offset; break;
    case SEEK_END: position = int64_t{m->length} - offset; break;
    default: return -1;
  }
  // Compared unsigned: a position before the start lands at the end too.
  if (static_cast<uint64_t>(position) > m->length) {
    m->position = m->length;
    return -1;
  }
  m->position = position;
  return 0;
}

int MemoryClose(void*) { return 0; }
// Narrowed to long, which is what the decoder's tell callback returns.
long MemoryTell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->position); }

// Read, seek, close and tell over an OggMemory, passed to ov_open_callbacks.
constexpr ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

// The stream's format is one the engine plays: one or two channels at a rate above 0.
bool Playable(OggVorbis_File* decoder, int32_t* channels, int32_t* rate) {
  // -1 asks for the info of the current link of a possibly chained stream.
  const vorbis_info* info = ov_info(decoder, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > INT32_MAX) {
    return false;
  }
  *channels = info->channels;
  *rate = static_cast<int32_t>(info->rate);
  return true;
}

// Where an open's messages go: a player's log, or the debug console (player null).
void Say(COggThread* player, const char* format, int32_t a, const char* b = nullptr) {
  // A non-null b picks the string form of the format; a is then ignored.
  if (player != nullptr) {
    if (b != nullptr) {
      player->Log(format, b);
    } else {
      player->Log(format, a);
    }
  } else if (b != nullptr) {
    DebugConsole->Output(format, b);
  } else {
    DebugConsole->Output(format, a);
  }
}

// What the sound opens.
OggSource SourceOfSound(const AudioSound* s) {
  // The path is copied into the fixed buffer, truncated if longer, so the open does not depend on
  // the sound's string later. The data pointer itself is shared, not copied.
  OggSource o;
  o.file = s->streamedFromFile;
  if (s->resolvedPath != nullptr) std::snprintf(o.path, sizeof(o.path), "%s", s->resolvedPath);
  o.data = s->data;
  o.length = s->dataLength;
  return o;
}

// Opens a stream on the channel: a file through the game folder's guarded open, or Ogg data in
// memory. A stream that is not playable is refused as an open failure (OV_EIMPL). False after the
// message.
bool OpenStream(SOggChannel* c, const OggSource& s, COggThread* player) {
  // Reopening a channel first releases its previous decoder.
  if (c->open) {
    ov_clear(&c->decoder);
    c->open = false;
  }
  int result = 0;
  const bool file = s.file;
  if (file) {
    const char* path = s.path;
    // The game folder's open yields a descriptor, which fdopen wraps for ov_open. If fdopen fails,
    // the descriptor is closed here, and if ov_open fails, the FILE is closed here.
    const int fd = LoadSave_OpenGameFileRead(path);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
      if (fd >= 0) close(fd);
      Say(player, "Could not open Ogg file %s\n", 0, path);
      return false;
    }
    result = ov_open(f, &c->decoder, nullptr, 0);
    if (result != 0) {
      std::fclose(f);
      Say(player, "ov_open error %d\n", result);
      return false;
    }
  } else {
    // The memory cursor lives in the channel because the decoder's callbacks keep reading it until
    // ov_clear.
    c->memory = OggMemory{s.data, s.length, 0};
    result = ov_open_callbacks(&c->memory, &c->decoder, nullptr, 0, kMemoryCallbacks);
    if (result != 0) {
      Say(player, "ov_open_callbacks error %d\n", result);
      return false;
    }
  }
  // A stream that opened but has an unusable format is cleared again, so `open` stays false.
  if (!Playable(&c->decoder, &c->streamChannels, &c->streamRate)) {
    ov_clear(&c->decoder);
    Say(player, file ? "ov_open error %d\n" : "ov_open_callbacks error %d\n", OV_EIMPL);
    return false;
  }
  c->open = true;
  return true;
}

// Can be called on a closed channel; it only ensures `open` ends false.
void CloseStream(SOggChannel* c) {
  if (c->open) ov_clear(&c->decoder);
  c->open = false;
}

// Playable allows only one or two channels, so anything but mono is stereo.
ALenum FormatOf(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Called after alSourceStop, which marks every queued buffer processed, so each unqueue succeeds.
void UnqueueAll(ALuint source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

ALint SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

// One allocation split into two halves of kOggHalfBytes each. The caller frees the returned block,
// not the halves.
uint8_t* AllocHalves(uint8_t* half[2]) {
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(2 * kOggHalfBytes, __FILE__, __LINE__));
  half[0] = block;
  half[1] = block + kOggHalfBytes;
  return block;
}

// ---- The normal player's cycle ----

int32_t OggThreadFunc(Thread* thread) {
  // Each cycle copies the pending commands into `snapshot` under the lock. It then acts on that
  // copy without the lock, taking the lock only for the fields that game-thread calls read.
  COggThread* p = static_cast<COggThread*>(thread->UserData());
  for (;;) {
    const int64_t t0 = NowUs();
    bool stop = false;
    {
      std::lock_guard<std::mutex> hold(p->lock);
      stop = p->stopRequest != 0;
      // `busy` is set in the same locked step that takes the commands, so HasWork keeps reporting
      // work until this cycle ends.
      p->busy = p->WorkWaiting();
      for (int32_t j = 0; j < p->channelCount; ++j) {
        SOggChannel& c = p->channels[j];
        p->snapshot[j] = c.command;
        if (c.command != 0) {
          c.sound = c.pendingSound;
          // For example, an offset of 1.5 s becomes 1500 ms for ov_time_seek.
          c.startOffsetMs = static_cast<int32_t>(c.startOffsetSeconds * 1000.0f);
          // The source is captured while the sound pointer is read under the lock, so later opens
          // use this copy.
          if ((c.command & kOggCommandStart) != 0 && c.sound != nullptr) c.opens = SourceOfSound(c.sound);
        }
        // Commands posted after this point wait for the next cycle's snapshot.
        c.command = 0;
      }
    }
    // On stop, every active channel is stopped and released, `alive` goes false, and AwaitCycle
    // waiters are woken before the thread returns.
    if (stop) {
      for (int32_t j = 0; j < p->channelCount; ++j) {
        SOggChannel* c = &p->channels[j];
        if (c->state != kOggIdle) p->StopChannel(c);
        std::lock_guard<std::mutex> hold(p->lock);
        c->inUse = 0;
      }
      p->alive = false;
      std::lock_guard<std::mutex> hold(p->cycleLock);
      p->cycleWake.notify_all();
      return 0;
    }
    for (int32_t j = 0; j < p->channelCount; ++j) {
      SOggChannel* c = &p->channels[j];
      const uint8_t command = p->snapshot[j];
      // Idle channels with no command cost nothing.
      if (command == 0 && c->state == kOggIdle) continue;
      // A start replaces a running stream, and a bare stop ends it, so the old stream is torn down
      // first.
      if (((command & kOggCommandStart) != 0 || command == kOggCommandStop) && c->state != kOggIdle) {
        p->StopChannel(c);
      }
      // Stop() overwrites the whole command, so a stop is recognised by exact equality.
      if (command == kOggCommandStop) {
        std::lock_guard<std::mutex> hold(p->lock);
        c->inUse = 0;
      } else if ((command & kOggCommandStart) != 0) {
        // The offset applies only when the seek bit came with the start. A pause posted with the
        // start is passed on so the stream opens paused.
        p->StartChannel(c, (command & kOggCommandLoop) != 0, (command & kOggCommandSeek) != 0 ? c->startOffsetMs : 0,
                        (command & kOggCommandPause) != 0);
      } else if ((command & kOggCommandSeek) != 0) {
        // A seek without a start repositions the running stream.
        p->SeekChannelNow(c, c->startOffsetMs);
      }
      // Every active channel, including one just started, refills its processed buffers each
      // cycle.
      if (c->state != kOggIdle) p->Refill(c, c->state == kOggLooping);
    }
    {
      std::lock_guard<std::mutex> hold(p->lock);
      p->busy = false;
    }
    p->EndCycle(t0);
  }
}

// ---- Sync groups ----

void CloseLayer(COggThread* g, SOggChannel* c) {
  // Layers share the group's source, so closing one touches no AL state. It only closes the
  // decoder and frees the slot.
  CloseStream(c);
  c->state = kOggIdle;
  std::lock_guard<std::mutex> hold(g->lock);
  c->playedBuffers = 0;
  c->inUse = 0;
}

// A null sound counts as silent, which keeps it below kAudibleGain.
float GainOf(const AudioSound* s) { return s != nullptr ? s->gain.load(std::memory_order_relaxed) : 0.0f; }

// Decodes one block of the layer and adds it into the group's current mix half with a ramp from
// the layer's last gain to its sound's gain; the bytes decoded.
int32_t SyncGroupDecodeMix(COggThread* g, SOggChannel* c, bool loop) {
  // The layer decodes into its own half, which is then added into the group's current mix half. A
  // short final block mixes only its bytes and leaves the rest of the mix half as the other layers
  // left it. currentHalf flips even when nothing was decoded.
  const int32_t bytes = g->DecodeInto(c, c->half[c->currentHalf], loop);
  if (bytes > 0) {
    const float to = GainOf(c->sound);
    SyncGroup_Mix(reinterpret_cast<int16_t*>(g->sync.mixHalf[g->sync.currentHalf]),
                  reinterpret_cast<const int16_t*>(c->half[c->currentHalf]), bytes, c->lastGain, to);
    c->lastGain = to;
  }
  c->currentHalf ^= 1;
  return bytes;
}

// Opens the first n slots that are in use and have a sound, and mixes each audible layer's first
// block at ms. A layer that is quiet at the start is opened but not decoded; UpdateStreams later
// seeks it to the shared position once it becomes audible.
void OpenStreams(COggThread* g, int32_t n, bool loop, int32_t ms) {
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel* c = &g->channels[i];
    bool inUse = false;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      inUse = c->inUse != 0;
    }
    if (c->sound == nullptr || !inUse) continue;
    c->lastGain = GainOf(c->sound);
    if (!OpenStream(c, c->opens, g)) continue;
    c->state = loop ? kOggLooping : kOggPlaying;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      c->playedBuffers = 0;
    }
    // Used as the loop length for resyncing. A negative error value makes UpdateStreams skip the
    // resync for this layer.
    const int64_t total = ov_pcm_total(&c->decoder, -1);
    {
      std::lock_guard<std::mutex> hold(g->lock);
      c->totalSamples = total;
    }
    c->currentHalf = 0;
    if (GainOf(c->sound) >= kAudibleGain) {
      if (ms > 0) ov_time_seek(&c->decoder, ms);
      // A layer that yields nothing for its first block is closed at once.
      if (SyncGroupDecodeMix(g, c, loop) == 0) CloseLayer(g, c);
    }
  }
}

// Inaudible or released layers are not decoded but stay open, so they cost no decoding and can
// rejoin later at the right place.
void UpdateStreams(COggThread* g, int32_t n, int32_t blocks, bool loop) {
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel* c = &g->channels[i];
    if (!c->open) continue;
    bool inUse = false;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      inUse = c->inUse != 0;
    }
    if (GainOf(c->sound) >= kAudibleGain && inUse) {
      for (int32_t b = 0; b < blocks; ++b) {
        {
          std::lock_guard<std::mutex> hold(g->lock);
          ++c->playedBuffers;
        }
        // Back to the shared position when the layer drifted (it was silent, or it looped).
        if (c->totalSamples > 0) {
          // The shared position wraps by each layer's own length. For example, position 300000
          // with a 120000-sample layer expects 60000, so loops of different lengths stay aligned.
          const int64_t expected = g->sync.syncPosition % c->totalSamples;
          if (ov_pcm_tell(&c->decoder) != expected) {
            const int64_t seeking = NowUs();
            ov_pcm_seek(&c->decoder, expected);
            Ogg().AddTiming(kOggTimingSeek, seeking, NowUs());
          }
        }
        const int64_t mixing = NowUs();
        // A layer that runs out is marked ending and closed after its blocks.
        if (SyncGroupDecodeMix(g, c, loop) == 0) c->state = kOggEnding;
        Ogg().AddTiming(kOggTimingMix, mixing, NowUs());
      }
    }
    if (c->state == kOggEnding) CloseLayer(g, c);
  }
}

// Mixes the next block of the n layers into each processed buffer and queues it again; the end
// position follows each queued block.
void RefillGroup(COggThread* g, bool restart) {
  // For each processed buffer, the next mix half is cleared, every layer's block is added into it,
  // and it is uploaded and queued again. The shared position then moves on by one block.
  OggSyncFields& s = g->sync;
  ALint processed = SourceInt(s.source, AL_BUFFERS_PROCESSED);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(s.source, 1, &buffer);
    // syncPosition is the first sample of the block being mixed; `end` is the first sample after
    // it.
    const int64_t end = s.syncPosition + s.blockSamples;
    std::memset(s.mixHalf[s.currentHalf], 0, kOggHalfBytes);
    UpdateStreams(g, s.inPlay, 1, s.loop);
    alBufferData(buffer, s.format, s.mixHalf[s.currentHalf], kOggHalfBytes, s.rate);
    s.currentHalf ^= 1;
    s.syncPosition = end;
    // The queue and endPosition change together under the lock, so GetSyncPosition sees a queued
    // count that matches the end.
    std::lock_guard<std::mutex> hold(g->lock);
    alSourceQueueBuffers(s.source, 1, &buffer);
    s.endPosition = end;
  }
  // Used after the source ran dry and stopped; each such restart is counted.
  if (restart) {
    alSourcePlay(s.source);
    ++s.restarts;
  }
}

// Stops and empties the source and clears both mix halves. Opening the layers mixes block 0 into
// mixHalf[0], and UpdateStreams then mixes block 1 into mixHalf[1]. Both are queued and played,
// with the source's gain raised from the 0 set at creation.
void StartGroup(COggThread* g) {
  OggSyncFields& s = g->sync;
  alSourceStop(s.source);
  UnqueueAll(s.source);
  std::memset(s.mixBlock, 0, 2 * kOggHalfBytes);
  s.syncPosition = 0;
  s.inPlay = 0;
  for (int32_t i = 0; i < g->channelCount; ++i) {
    // inPlay is one past the highest slot with a sound, so empty slots below it are still visited
    // and skipped.
    if (g->channels[i].sound != nullptr) s.inPlay = i + 1;
  }
  s.currentHalf = 0;
  const int64_t opening = NowUs();
  OpenStreams(g, s.inPlay, true, 0);
  Ogg().AddTiming(kOggTimingOpen, opening, NowUs());
  SOggChannel& first = g->channels[0];
  if (s.inPlay == 0 || !first.open) {
    // The group's format is its first layer's: without it there is nothing to play.
    g->Log("Sync group %d not started: its first sound is not open\n", s.groupIndex);
    for (int32_t i = 0; i < s.inPlay; ++i) {
      if (g->channels[i].open) CloseLayer(g, &g->channels[i]);
    }
    s.inPlay = 0;
    std::lock_guard<std::mutex> hold(g->lock);
    s.playing = 0;
    return;
  }
  s.format = FormatOf(first.streamChannels);
  s.rate = first.streamRate;
  // Frames per half at 16-bit samples: a half of H bytes holds H/4 stereo frames or H/2 mono ones.
  s.blockSamples = kOggHalfBytes / (first.streamChannels * 2);
  // mixHalf[0] already holds block 0, mixed by OpenStreams with currentHalf 0.
  alBufferData(s.alBuffers[0], s.format, s.mixHalf[0], kOggHalfBytes, s.rate);
  s.currentHalf = 1;
  s.syncPosition += s.blockSamples;
  // Runs with currentHalf 1 and syncPosition at block 1, so block 1 is mixed into mixHalf[1]. That
  // half was zeroed by the memset above.
  UpdateStreams(g, s.inPlay, 1, s.loop);
  alBufferData(s.alBuffers[1], s.format, s.mixHalf[1], kOggHalfBytes, s.rate);
  s.syncPosition += s.blockSamples;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    alSourceQueueBuffers(s.source, 2, s.alBuffers);
    s.endPosition = s.syncPosition;
  }
  alSourcePlay(s.source);
  alSourcef(s.source, AL_GAIN, 1.0f);
  // Buffer 0 is processed first, so its refill reuses mixHalf[0].
  s.currentHalf = 0;
}

// Unlike the normal player, every slot's sound is retaken each cycle. A pendingSound cleared by
// ForgetSound therefore takes effect at the next cycle.
int32_t OggSyncThreadFunc(Thread* thread) {
  COggThread* g = static_cast<COggThread*>(thread->UserData());
  OggSyncFields& s = g->sync;
  for (;;) {
    const int64_t t0 = NowUs();
    bool play = false, threadStop = false, groupStop = false, pause = false, resume = false;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      g->busy = g->WorkWaiting();
      play = s.playRequest != 0;
      threadStop = g->stopRequest != 0;
      groupStop = s.stopRequest != 0;
      pause = s.pauseRequest != 0;
      resume = s.resumeRequest != 0;
      // Requests are one-shot: each is cleared as it is taken.
      s.playRequest = s.stopRequest = s.pauseRequest = s.resumeRequest = 0;
      for (int32_t j = 0; j < g->channelCount; ++j) {
        SOggChannel& c = g->channels[j];
        g->snapshot[j] = c.command;
        c.sound = c.pendingSound;
        c.startOffsetMs = static_cast<int32_t>(c.startOffsetSeconds * 1000.0f);
        if (c.command != 0 && c.sound != nullptr) c.opens = SourceOfSound(c.sound);
        c.command = 0;
      }
    }
    if (threadStop) {
      alSourceStop(s.source);
      for (int32_t j = 0; j < g->channelCount; ++j) {
        if (g->channels[j].open) CloseLayer(g, &g->channels[j]);
      }
      g->alive = false;
      std::lock_guard<std::mutex> hold(g->cycleLock);
      g->cycleWake.notify_all();
      return 0;
    }
    // Read before StartGroup, so this cycle's refill, pause and resume choices use the state from
    // before a start or stop.
    const ALint state = SourceInt(s.source, AL_SOURCE_STATE);
    if (play) StartGroup(g);
    if (groupStop) {
      alSourceStop(s.source);
      UnqueueAll(s.source);
      s.inPlay = 0;
    } else if (s.inPlay >= 1 && state == AL_STOPPED) {
      RefillGroup(g, true);
    } else if (state == AL_PLAYING) {
      RefillGroup(g, false);
    }
    if (pause && state == AL_PLAYING) alSourcePause(s.source);
    if (resume && state == AL_PAUSED) alSourcePlay(s.source);
    {
      std::lock_guard<std::mutex> hold(g->lock);
      g->busy = false;
    }
    g->EndCycle(t0);
  }
}

}  // namespace

// ---- COggThread ----

COggThread::~COggThread() { Destroy(); }

// At least one slot is allocated even for a count of 0. Each channel gets two AL buffers and two
// PCM halves of its own.
bool COggThread::MakeChannels(int32_t count) {
  channelCount = count;
  channels = new SOggChannel[count > 0 ? count : 1];
  // One command byte per channel, copied each cycle.
  snapshot = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(count > 0 ? count : 1), __FILE__, __LINE__));
  for (int32_t j = 0; j < count; ++j) {
    SOggChannel& c = channels[j];
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, c.alBuffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    c.buffersMade = true;
    c.block = AllocHalves(c.half);
  }
  return true;
}

void COggThread::FreeChannels() {
  for (int32_t j = 0; j < channelCount; ++j) {
    SOggChannel& c = channels[j];
    CloseStream(&c);
    if (c.buffersMade) alDeleteBuffers(2, c.alBuffers);
    MemoryManager::Free(c.block);
  }
  delete[] channels;
  channels = nullptr;
  channelCount = 0;
  MemoryManager::Free(snapshot);
  snapshot = nullptr;
}

// Player k of n owns every n-th pool source. Channel j maps to pool index k + j*n; for example n
// 4, k 1 gives 1, 5, 9. This is the inverse of ChannelOf. An index past the pool gets source 0.
bool COggThread::Create(int32_t k, int32_t n, int32_t count) {
  playerIndex = k;
  logPending = 0;
  logLength = 0;
  stopRequest = 0;
  MakeChannels(count);
  const AudioEngineState& e = g_sound.audio;
  for (int32_t j = 0; j < count; ++j) {
    SOggChannel& c = channels[j];
    c.poolIndex = k + j * n;
    c.source = c.poolIndex < e.poolSize ? e.pool[c.poolIndex] : 0;
  }
  // The player's own halves, alternated by Decode for all its channels.
  block = AllocHalves(half);
  currentHalf = 0;
  alive = true;
  // The thread starts only after all state is set. If it fails to start, Destroy frees everything
  // made so far.
  if (!thread.Start(OggThreadFunc, this)) {
    alive = false;
    DebugConsole->Output("Error %d creating ogg thread\n", thread.LastError());
    Destroy();
    return false;
  }
  created = true;
  return true;
}

// The group owns a source of its own, kept at gain 0 until StartGroup plays it. Its channels only
// decode and never use theirs.
bool COggThread::CreateSync(int32_t index, int32_t count) {
  isSyncGroup = true;
  sync.groupIndex = index;
  playerIndex = index;
  sync.mixBlock = AllocHalves(sync.mixHalf);
  alGenSources(1, &sync.source);
  alSourcef(sync.source, AL_GAIN, 0.0f);
  alGenBuffers(2, sync.alBuffers);
  sync.currentHalf = 0;
  MakeChannels(count);
  alive = true;
  if (!thread.Start(OggSyncThreadFunc, this)) {
    alive = false;
    DebugConsole->Output("Error %d creating ogg thread\n", thread.LastError());
    Destroy();
    return false;
  }
  created = true;
  return true;
}

// The stop request is set under `lock` for the thread's snapshot. wakeEarly then cuts the thread's
// sleep short so the join does not wait out a cycle. Channels, halves and AL objects are freed
// only after the thread has ended.
void COggThread::Destroy() {
  if (created) {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopRequest = 1;
    }
    {
      std::lock_guard<std::mutex> hold(cycleLock);
      wakeEarly = true;
      cycleWake.notify_all();
    }
    thread.WaitForEnd();
    FlushLog(playerIndex);
    created = false;
  }
  FreeChannels();
  MemoryManager::Free(block);
  block = nullptr;
  if (isSyncGroup && sync.mixBlock != nullptr) {
    alSourceStop(sync.source);
    alSourcei(sync.source, AL_BUFFER, 0);
    alDeleteSources(1, &sync.source);
    alDeleteBuffers(2, sync.alBuffers);
    MemoryManager::Free(sync.mixBlock);
    sync.mixBlock = nullptr;
  }
}

// Replaces any pending command. A positive offset adds the seek bit; otherwise the offset is reset
// to 0. inUse is set now so Step does not release the voice before the thread acts.
void COggThread::Play(int32_t j, AudioSound* sound, bool loop, float offsetSeconds) {
  std::lock_guard<std::mutex> hold(lock);
  SOggChannel& c = channels[j];
  c.command = loop ? kOggCommandStart | kOggCommandLoop : kOggCommandStart;
  if (offsetSeconds > 0.0f) {
    c.command |= kOggCommandSeek;
    c.startOffsetSeconds = offsetSeconds;
  } else {
    c.startOffsetSeconds = 0.0f;
  }
  c.pendingSound = sound;
  c.inUse = 1;
  c.playedBuffers = 0;
}

// Acts only on a start not yet taken by the thread; otherwise it does nothing.
void COggThread::SetPaused(int32_t j, bool paused) {
  std::lock_guard<std::mutex> hold(lock);
  SOggChannel& c = channels[j];
  if ((c.command & kOggCommandStart) == 0) return;
  if (paused) {
    c.command |= kOggCommandPause;
  } else {
    c.command &= static_cast<uint8_t>(~kOggCommandPause);
  }
}

// Overwrites any pending command, so a start posted in the same cycle is dropped.
void COggThread::Stop(int32_t j) {
  std::lock_guard<std::mutex> hold(lock);
  channels[j].command = kOggCommandStop;
}

// The seek bit is ORed in, so together with a pending start it becomes that start's offset.
void COggThread::Seek(int32_t j, float seconds) {
  std::lock_guard<std::mutex> hold(lock);
  SOggChannel& c = channels[j];
  c.command |= kOggCommandSeek;
  c.startOffsetSeconds = seconds;
}

// Formats into at most 255 characters, then appends what fits in the shared buffer. Anything
// beyond kOggLogBytes-1 bytes is dropped. logPending is set even when nothing fit.
void COggThread::Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(lock);
  const int32_t room = kOggLogBytes - 1 - logLength;
  const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(std::strlen(line)));
  if (n > 0) {
    std::memcpy(log + logLength, line, static_cast<size_t>(n));
    logLength += n;
    log[logLength] = '\0';
  }
  logPending = 1;
}

// Copies and empties the buffer under the lock, then prints outside it, prefixed with the label.
void COggThread::FlushLog(int32_t label) {
  char text[kOggLogBytes];
  {
    std::lock_guard<std::mutex> hold(lock);
    if (logPending == 0) return;
    std::memcpy(text, log, static_cast<size_t>(logLength) + 1);
    logLength = 0;
    log[0] = '\0';
    logPending = 0;
  }
  DebugConsole->Output("(%d): ", label);
  DebugConsole->Output("%s", text);
}

// Reads command fields guarded by `lock`; the callers in this file hold it.
bool COggThread::WorkWaiting() {
  if (isSyncGroup) {
    if ((sync.playRequest | sync.stopRequest | sync.pauseRequest | sync.resumeRequest) != 0) return true;
    return sync.playing != 0 && SourceInt(sync.source, AL_BUFFERS_PROCESSED) > 0;
  }
  for (int32_t j = 0; j < channelCount; ++j) {
    const SOggChannel& c = channels[j];
    if (c.command != 0) return true;
    if (c.state != kOggIdle && SourceInt(c.source, AL_BUFFERS_PROCESSED) > 0) return true;
  }
  return false;
}

bool COggThread::HasWork() {
  if (!created || !alive) return false;
  // Read under the lock the snapshot takes, so a refill the thread has begun (its buffer already
  // unqueued, so no longer processed) still counts until its cycle ends.
  std::lock_guard<std::mutex> hold(lock);
  return busy || WorkWaiting();
}

// Wakes a sleeping thread and waits until its cycle counter moves or it ends. False on timeout or
// when the thread is no longer alive.
bool COggThread::AwaitCycle(int64_t limitUs) {
  std::unique_lock<std::mutex> hold(cycleLock);
  if (!alive) return false;
  const uint64_t before = cycles;
  wakeEarly = true;
  cycleWake.notify_all();
  return cycleWake.wait_for(hold, std::chrono::microseconds(limitUs), [&] { return cycles != before || !alive; });
}

// Counts the cycle and wakes AwaitCycle waiters, then sleeps out the rest of kCycleMs. For
// example, 5 ms of work leaves up to 11 ms of sleep. Elapsed time is truncated to whole
// milliseconds. wakeEarly is reset so each early wake is used once.
void COggThread::EndCycle(int64_t startUs) {
  const int64_t sleeping = NowUs();
  const int64_t elapsedMs = (sleeping - startUs) / 1000;
  {
    std::unique_lock<std::mutex> hold(cycleLock);
    ++cycles;
    cycleWake.notify_all();
    const int64_t wait = kCycleMs - elapsedMs;
    if (wait > 0 && !wakeEarly) cycleWake.wait_for(hold, std::chrono::milliseconds(wait), [&] { return wakeEarly; });
    wakeEarly = false;
  }
  if (isSyncGroup) Ogg().AddTiming(kOggTimingSleep, sleeping, NowUs());
}

// Fills as much of one half as the stream gives. A looping stream rewinds at its end and keeps
// reading. Two end-of-stream reads with no data between them break the loop, so an empty looping
// stream cannot spin forever.
int32_t COggThread::DecodeInto(SOggChannel* c, uint8_t* into, bool looping) {
  int32_t sum = 0;
  bool rewound = false;  // rewound with nothing read since: a stream without samples
  while (sum < kOggHalfBytes) {
    int link = 0;
    const long n = ov_read(&c->decoder, reinterpret_cast<char*>(into + sum), kOggHalfBytes - sum, &link);
    if (n > 0) {
      // A chained stream whose later part has another channel count is not played as this one.
      const vorbis_info* info = ov_info(&c->decoder, -1);
      if (info == nullptr || info->channels != c->streamChannels) {
        Log("ov_read error: %d\n", OV_EBADLINK);
        return 0;
      }
      sum += static_cast<int32_t>(n);
      rewound = false;
    } else if (n < 0) {
      Log("ov_read error: %d\n", static_cast<int>(n));
      return 0;
    } else if (!looping || rewound) {
      break;
    } else {
      const int result = ov_raw_seek(&c->decoder, 0);
      if (result != 0) {
        Log("ov_raw_seek error %d\n", result);
        break;
      }
      rewound = true;
    }
  }
  return sum;
}

// Alternates the player's halves across calls. A result of 0 means nothing was uploaded to the
// buffer.
int32_t COggThread::Decode(SOggChannel* c, uint32_t buffer, bool looping) {
  uint8_t* into = half[currentHalf];
  currentHalf ^= 1;
  const int32_t sum = DecodeInto(c, into, looping);
  if (sum <= 0) return 0;
  alBufferData(buffer, FormatOf(c->streamChannels), into, sum, c->streamRate);
  return sum;
}

void COggThread::StartChannel(SOggChannel* c, bool loop, int32_t ms, bool paused) {
  if (c->sound == nullptr || !OpenStream(c, c->opens, this)) return;  // idle, still in use
  c->state = loop ? kOggLooping : kOggPlaying;
  {
    std::lock_guard<std::mutex> hold(lock);
    c->playedBuffers = 0;
  }
  // Clears any earlier AL error so the checks below report only these calls.
  alGetError();
  // Detaches any buffers from the source, and turns AL looping off because looping is done by
  // rewinding the decoder.
  alSourcei(c->source, AL_BUFFER, 0);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) Log("AL Error %x detaching buffer", error);
  alSourcei(c->source, AL_LOOPING, AL_FALSE);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) Log("AL Error %x set looping to false", error);
  if (ms > 0) ov_time_seek(&c->decoder, ms);
  currentHalf = 0;
  // A stream with no samples ends at once and frees its channel.
  if (Decode(c, c->alBuffers[0], loop) == 0) {
    StopChannel(c);
    std::lock_guard<std::mutex> hold(lock);
    c->inUse = 0;
    return;
  }
  // A stream shorter than one half queues a single buffer.
  const bool second = Decode(c, c->alBuffers[1], loop) > 0;
  alSourceQueueBuffers(c->source, second ? 2 : 1, c->alBuffers);
  alSourcePlay(c->source);
  // A pause asked before the start was taken: the stream waits, open, for its resume.
  if (paused) alSourcePause(c->source);
}

// Each processed buffer counts as played and is refilled and requeued. At the stream's end it is
// left out and the channel becomes ending. Once the source has played what remains and stopped,
// the channel is torn down and released.
void COggThread::Refill(SOggChannel* c, bool looping) {
  ALint processed = SourceInt(c->source, AL_BUFFERS_PROCESSED);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(c->source, 1, &buffer);
    {
      std::lock_guard<std::mutex> hold(lock);
      ++c->playedBuffers;
    }
    if (Decode(c, buffer, looping) == 0) {
      c->state = kOggEnding;
    } else {
      alSourceQueueBuffers(c->source, 1, &buffer);
    }
  }
  if (SourceInt(c->source, AL_SOURCE_STATE) != AL_STOPPED) return;
  if (c->state == kOggEnding) {
    StopChannel(c);
    std::lock_guard<std::mutex> hold(lock);
    c->inUse = 0;
  } else {
    // The source stopped while the stream still has data, because it ran dry.
    alSourcePlay(c->source);  // it ran dry before its next buffer came
  }
}

// Does nothing on an idle channel.
void COggThread::StopChannel(SOggChannel* c) {
  if (c->state == kOggIdle) return;
  alSourceStop(c->source);
  UnqueueAll(c->source);
  CloseStream(c);
  c->state = kOggIdle;
  std::lock_guard<std::mutex> hold(lock);
  c->playedBuffers = 0;
}

// Empties the queue, seeks the decoder and refills both buffers from the new place. A source that
// was paused stays paused.
void COggThread::SeekChannelNow(SOggChannel* c, int32_t ms) {
  if (c->state == kOggIdle) return;
  const bool paused = SourceInt(c->source, AL_SOURCE_STATE) == AL_PAUSED;
  alSourceStop(c->source);
  UnqueueAll(c->source);
  {
    std::lock_guard<std::mutex> hold(lock);
    c->playedBuffers = 0;
  }
  ov_time_seek(&c->decoder, ms);
  currentHalf = 0;
  const bool looping = c->state == kOggLooping;
  if (Decode(c, c->alBuffers[0], looping) == 0) {
    StopChannel(c);
    std::lock_guard<std::mutex> hold(lock);
    c->inUse = 0;
    return;
  }
  const bool second = Decode(c, c->alBuffers[1], looping) > 0;
  alSourceQueueBuffers(c->source, second ? 2 : 1, c->alBuffers);
  alSourcePlay(c->source);
  alSourcei(c->source, AL_SAMPLE_OFFSET, 0);
  if (paused) alSourcePause(c->source);
}

// ---- COggAudio ----

COggAudio::~COggAudio() { Shutdown(); }

// Rounds the channel total up to a multiple of n so every player gets the same count. For example,
// n 3 and 10 channels give 12, four each.
void COggAudio::SetUp(int32_t n, int32_t channels) {
  delete[] players;
  playerCount = n;
  channelTotal = n * ((channels + n - 1) / n);
  players = new COggThread[n];
}

void COggAudio::Shutdown() {
  for (int32_t k = 0; k < playerCount; ++k) players[k].Destroy();
  delete[] players;
  players = nullptr;
  playerCount = 0;
  channelTotal = 0;
  for (int32_t i = 0; i < syncCount; ++i) DestroySyncGroup(i);
  MemoryManager::Free(syncGroups);
  syncGroups = nullptr;
  syncCapacity = 0;
  syncCount = 0;
}

// For example, with 4 players, source 10 is player 2, channel 2. The player is created on first
// use. Null for a negative source, no players, or a channel past the player's count.
SOggChannel* COggAudio::ChannelOf(int32_t source, COggThread** player) {
  if (source < 0 || playerCount <= 0) return nullptr;
  COggThread* p = &players[source % playerCount];
  if (!p->created && !p->Create(source % playerCount, playerCount, channelTotal / playerCount)) return nullptr;
  const int32_t j = source / playerCount;
  if (j >= p->channelCount) return nullptr;
  if (player != nullptr) *player = p;
  return &p->channels[j];
}

// A streamed sound whose path was never resolved is refused before any channel is touched.
bool COggAudio::PlaySound(int32_t source, AudioSound* sound, bool loop, float offsetSeconds, int32_t group) {
  if (sound->streamedFromFile && sound->resolvedPath == nullptr) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName != nullptr ? sound->fileName : "");
    return false;
  }
  // A group id sends the sound to that sync group; the source index is ignored.
  if (group >= 0) {
    SyncGroup_AddSound(SyncGroup(group), sound, loop, offsetSeconds);
    return true;
  }
  COggThread* p = nullptr;
  SOggChannel* c = ChannelOf(source, &p);
  if (c == nullptr) return false;
  // The channel's index within its player comes from the pointer difference.
  p->Play(static_cast<int32_t>(c - p->channels), sound, loop, offsetSeconds);
  return true;
}

void COggAudio::StopChannel(int32_t source) {
  COggThread* p = nullptr;
  if (SOggChannel* c = ChannelOf(source, &p)) p->Stop(static_cast<int32_t>(c - p->channels));
}

void COggAudio::SeekChannel(int32_t source, float seconds) {
  COggThread* p = nullptr;
  if (SOggChannel* c = ChannelOf(source, &p)) p->Seek(static_cast<int32_t>(c - p->channels), seconds);
}

// A playing source is paused directly. A source neither playing nor paused marks its pending start
// so the start opens paused.
void COggAudio::PauseChannel(int32_t source) {
  COggThread* p = nullptr;
  SOggChannel* c = ChannelOf(source, &p);
  if (c == nullptr) return;
  const ALint state = SourceInt(c->source, AL_SOURCE_STATE);
  if (state == AL_PLAYING) {
    alSourcePause(c->source);
  } else if (state != AL_PAUSED) {
    p->SetPaused(static_cast<int32_t>(c - p->channels), true);
  }
}

// Mirrors PauseChannel: a paused source plays again, and a pending start loses its pause bit.
void COggAudio::ResumeChannel(int32_t source) {
  COggThread* p = nullptr;
  SOggChannel* c = ChannelOf(source, &p);
  if (c == nullptr) return;
  const ALint state = SourceInt(c->source, AL_SOURCE_STATE);
  if (state == AL_PAUSED) {
    alSourcePlay(c->source);
  } else if (state != AL_PLAYING) {
    p->SetPaused(static_cast<int32_t>(c - p->channels), false);
  }
}

// Run on the game side: prints each player's log, then releases each active streamed voice whose
// channel is no longer in use. Pool indexes grow with j, so the loop ends at the first channel
// past voiceCount.
void COggAudio::Step(AudioVoice* voices, int32_t voiceCount) {
  for (int32_t k = 0; k < playerCount; ++k) {
    COggThread& p = players[k];
    if (!p.created) continue;
    p.FlushLog(k);
    for (int32_t j = 0; j < p.channelCount && p.channels[j].poolIndex < voiceCount; ++j) {
      AudioVoice* v = &voices[p.channels[j].poolIndex];
      if (!v->active || !v->streamed) continue;
      bool inUse = false;
      {
        std::lock_guard<std::mutex> hold(p.lock);
        inUse = p.channels[j].inUse != 0;
      }
      if (!inUse) Audio_ReleaseVoice(v);
    }
  }
}

// One deadline is shared by all players and groups. Each is waited on, cycle by cycle, until it
// has no work or the time is spent.
void COggAudio::AwaitPlayers(int64_t limitUs) {
  const int64_t deadline = NowUs() + limitUs;
  const auto await = [deadline](COggThread* p) {
    while (p->HasWork()) {
      const int64_t left = deadline - NowUs();
      if (left <= 0 || !p->AwaitCycle(left)) return;
    }
  };
  for (int32_t k = 0; k < playerCount; ++k) await(&players[k]);
  for (int32_t i = 0; i < syncCount; ++i) {
    if (syncGroups[i] != nullptr) await(syncGroups[i]);
  }
}

// Only sync groups retake their sounds every cycle, so only their slots are cleared here.
void COggAudio::ForgetSound(AudioSound* sound) {
  for (int32_t i = 0; i < syncCount; ++i) {
    COggThread* g = syncGroups[i];
    if (g == nullptr) continue;
    bool held = false;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      for (int32_t j = 0; j < g->channelCount; ++j) {
        if (g->channels[j].pendingSound == sound) {
          g->channels[j].pendingSound = nullptr;
          held = true;
        }
      }
    }
    // The cycle under way may still read the sound; the next one takes the change.
    if (held) g->AwaitCycle(1000000);
  }
}

// ---- Sync groups ----

COggThread* COggAudio::SyncGroup(int32_t id) {
  return id >= 0 && id < syncCount ? syncGroups[id] : nullptr;
}

// Reuses the first empty slot, or else grows the array by one. A group gets as many layers as a
// player has channels, or 32 when there are no players.
int32_t COggAudio::CreateSyncGroup(bool loop) {
  int32_t id = 0;
  while (id < syncCount && syncGroups[id] != nullptr) ++id;
  if (id == syncCount) {
    Grow_Reserve(syncGroups, syncCapacity, int64_t{syncCount} + 1, 8, 8);
    ++syncCount;
  }
  auto* g = new COggThread();
  g->isSyncGroup = true;
  g->sync.loop = loop;
  syncGroups[id] = g;
  const int32_t count = playerCount > 0 ? channelTotal / playerCount : 32;
  g->CreateSync(id, count);
  return id;
}

void COggAudio::DestroySyncGroup(int32_t id) {
  COggThread* g = SyncGroup(id);
  if (g == nullptr) return;
  delete g;  // stops and waits for its thread, prints its log, frees its channels and source
  syncGroups[id] = nullptr;
}

// `playing` is set at once, so SyncGroupIsPlaying is true before the thread starts the group.
void COggAudio::StartSyncGroup(int32_t id) {
  if (COggThread* g = SyncGroup(id)) {
    std::lock_guard<std::mutex> hold(g->lock);
    g->sync.playRequest = 1;
    g->sync.playing = 1;
  }
}

void COggAudio::StopSyncGroup(int32_t id) {
  if (COggThread* g = SyncGroup(id)) {
    std::lock_guard<std::mutex> hold(g->lock);
    g->sync.stopRequest = 1;
    g->sync.playing = 0;
  }
}

void COggAudio::PauseSyncGroup(int32_t id) {
  if (COggThread* g = SyncGroup(id)) {
    std::lock_guard<std::mutex> hold(g->lock);
    g->sync.pauseRequest = 1;
  }
}

void COggAudio::ResumeSyncGroup(int32_t id) {
  if (COggThread* g = SyncGroup(id)) {
    std::lock_guard<std::mutex> hold(g->lock);
    g->sync.resumeRequest = 1;
  }
}

bool COggAudio::SyncGroupIsPlaying(int32_t id) {
  COggThread* g = SyncGroup(id);
  if (g == nullptr) return false;
  std::lock_guard<std::mutex> hold(g->lock);
  return g->sync.playing != 0;
}

// The rate comes from the first layer's sound, read from its stream if unknown, or 44100 without
// one. The played sample is the end position minus the queued blocks plus the offset in the
// current one. For example, end 12288, two queued blocks of 4096 and offset 1000 give 5096, about
// 0.1156 s at 44100.
float COggAudio::GetSyncPosition(int32_t id) {
  COggThread* g = SyncGroup(id);
  if (g == nullptr) return -1.0f;
  AudioSound* first = nullptr;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    first = g->channelCount > 0 ? g->channels[0].pendingSound : nullptr;
  }
  int32_t rate = 44100;
  if (first != nullptr) {
    if (first->sampleRate <= 0) ReadStreamInfo(first);
    rate = first->sampleRate;
  }
  if (rate <= 0) return 0.0f;
  // The queue holds the blocks that end at the end position; the source plays its first one.
  int64_t samples = 0;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    const ALint offset = SourceInt(g->sync.source, AL_SAMPLE_OFFSET);
    const ALint queued = SourceInt(g->sync.source, AL_BUFFERS_QUEUED);
    samples = g->sync.endPosition - int64_t{queued} * g->sync.blockSamples + offset;
  }
  return static_cast<float>(static_cast<double>(samples) / rate);
}

// Slots are handed out in the order sounds are added. The counter keeps rising past the channel
// count, so every later add is refused too.
void SyncGroup_AddSound(COggThread* g, AudioSound* sound, bool loop, float offsetSeconds) {
  if (g == nullptr) return;
  std::unique_lock<std::mutex> hold(g->lock);
  const int32_t j = g->sync.soundsAdded++;
  if (j >= g->channelCount) {
    hold.unlock();
    DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    return;
  }
  SOggChannel& c = g->channels[j];
  c.command = static_cast<uint8_t>(kOggCommandStart | (loop ? kOggCommandLoop : 0) |
                                   (offsetSeconds > 0.0f ? kOggCommandSeek : 0));
  c.startOffsetSeconds = offsetSeconds;
  c.pendingSound = sound;
  c.inUse = 1;
  c.playedBuffers = 0;
}

// The gain ramps linearly over the block's interleaved samples. For example, from 0 to 1 over 4
// samples gives gains 0, 0.25, 0.5 and 0.75, reaching `to` at the next block. Each sum is
// truncated toward zero and clamped.
void SyncGroup_Mix(int16_t* out, const int16_t* samples, int32_t bytes, float from, float to) {
  const int32_t count = bytes / 2;
  for (int32_t i = 0; i < count; ++i) {
    const float g = from + (to - from) * static_cast<float>(i) / static_cast<float>(count);
    const float mixed = std::trunc(g * static_cast<float>(samples[i]) + static_cast<float>(out[i]));
    out[i] = static_cast<int16_t>(std::clamp(mixed, static_cast<float>(-kMixLimit), static_cast<float>(kMixLimit)));
  }
}

// ---- Whole decoding and stream information ----

uint32_t DecompressOgg(AudioSound* s) {
  if (s == nullptr || s->data == nullptr) return 0;
  const char* name = s->fileName != nullptr ? s->fileName : "";
  DebugConsole->Output("Decoding ogg %s ...\n", name);
  SOggChannel c;
  c.memory = OggMemory{s->data, s->dataLength, 0};
  int result = ov_open_callbacks(&c.memory, &c.decoder, nullptr, 0, kMemoryCallbacks);
  if (result == 0 && !Playable(&c.decoder, &c.streamChannels, &c.streamRate)) {
    ov_clear(&c.decoder);
    result = OV_EIMPL;
  }
  if (result != 0) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", result, name);
    return 0;
  }
  c.open = true;
  const int64_t frameBytes = c.streamChannels == 1 ? 2 : 4;
  const int64_t total = ov_pcm_total(&c.decoder, -1);
  // The claimed size must fit in int32. For example, 44100 stereo frames claim 176400 bytes.
  const int64_t expected = total >= 0 && total <= INT32_MAX / frameBytes ? total * frameBytes : -1;
  if (expected < 0) {
    // A stream that cannot say its length, or claims more than a buffer can hold.
    const int64_t claimed = total < 0 ? total : total * frameBytes;
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int32_t>(claimed),
                         name);
    CloseStream(&c);
    return 0;
  }
  // The block grows as samples come, never past what the stream claimed.
  uint8_t* bytes = nullptr;
  int32_t capacity = 0;
  int64_t read = 0;
  while (read < expected) {
    // At most one half is read per call.
    const int64_t room = std::min<int64_t>(expected - read, kOggHalfBytes);
    if (read + room > capacity) {
      // Doubling, never zeroed: every byte handed on is written by the decoder first.
      const int32_t grown = Grow_NextCapacity(capacity, read + room, 1, kGrowDoubling, kOggHalfBytes);
      bytes = static_cast<uint8_t*>(Grow_Resize(bytes, grown, 1, false));
      capacity = grown;
    }
    int link = 0;
    const long n = ov_read(&c.decoder, reinterpret_cast<char*>(bytes + read), static_cast<int>(room), &link);
    // End or error stops the read. A short result is reported below, but the buffer is still built
    // from what was read.
    if (n < 1) {
      if (n < 0) DebugConsole->Output("ov_read error: %d\n", static_cast<int>(n));
      break;
    }
    const vorbis_info* info = ov_info(&c.decoder, -1);
    if (info == nullptr || info->channels != c.streamChannels) {
      DebugConsole->Output("ov_read error: %d\n", OV_EBADLINK);
      break;
    }
    read += n;
  }
  CloseStream(&c);
  if (read != expected) {
    DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(read),
                         static_cast<int32_t>(expected));
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, FormatOf(c.streamChannels), bytes, static_cast<ALsizei>(read), c.streamRate);
  Audio_CheckError("DecompressOgg: alBufferData");
  MemoryManager::Free(bytes);
  return buffer;
}

// Resolves the path if needed and opens the stream with messages going to the console. It then
// records rate, channels, sample count and length; for example, 441000 samples at 44100 give 10 s.
void COggAudio::ReadStreamInfo(AudioSound* s) {
  if (s == nullptr) return;
  if (s->streamedFromFile && s->resolvedPath == nullptr) Audio_ResolveStreamPath(s);
  SOggChannel c;
  if (!OpenStream(&c, SourceOfSound(s), nullptr)) return;
  s->sampleRate = c.streamRate;
  s->channels = c.streamChannels;
  s->totalSamples = ov_pcm_total(&c.decoder, -1);
  // A stream that cannot be measured (OV_EINVAL) has no length.
  s->length = s->totalSamples > 0 ? static_cast<float>(static_cast<double>(s->totalSamples) / s->sampleRate) : 0.0f;
  CloseStream(&c);
}

// ---- The sync group operations of the audio_* built-ins ----

int32_t Audio_CreateSyncGroup(bool loop) {
  const int32_t id = Ogg().CreateSyncGroup(loop);
  Audio_CheckError("Audio_CreateSyncGroup");
  return id;
}

// Returns 0 once the sound is handed to the group, and -1 when audio is off or the sound is
// missing, uncompressed or in an unloaded group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
  if (g_sound.disabled || !g_sound.audio.active) return -1;
  AudioSound* s = Audio_GetSound(soundId);
  if (s == nullptr) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!s->streamedFromFile && !s->compressed) {
    DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(s->group)) {
    const char* name = Audio_GetSoundName(soundId);
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "", s->group);
    return -1;
  }
  Audio_ResolveStreamPath(s);
  // Source -1 is unused because a group id is given.
  Ogg().PlaySound(-1, s, false, 0.0f, group);
  return 0;
}

void Audio_DestroySyncGroup(int32_t group) { Ogg().DestroySyncGroup(group); }
void Audio_StartSyncGroup(int32_t group) { Ogg().StartSyncGroup(group); }
void Audio_StopSyncGroup(int32_t group) { Ogg().StopSyncGroup(group); }
void Audio_PauseSyncGroup(int32_t group) { Ogg().PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int32_t group) { Ogg().ResumeSyncGroup(group); }

bool Audio_SyncGroupIsPlaying(int32_t group) {
  if (g_sound.disabled || !g_sound.audio.active) return false;
  return Ogg().SyncGroupIsPlaying(group);
}

float Audio_GetSyncGroupPosition(int32_t group) { return Ogg().GetSyncPosition(group); }

void Audio_SetSyncDebugGroup(int32_t group) { Ogg().syncDebugGroup = group; }

// ---- Timing entries ----

void OggSyncTimings::DropOlderThan(int64_t nowUs) {
  // Entries sit in a ring from `first`. The oldest are dropped while they started more than
  // kOggTimingSpanUs before nowUs.
  while (count > 0 && nowUs - entries[first].startUs > kOggTimingSpanUs) {
    first = (first + 1) % kOggTimingCapacity;
    --count;
  }
}

int64_t COggAudio::ClockUs() { return NowUs(); }

// Stale entries are dropped first, then the oldest if the ring is still full. The new entry goes
// just past the last one.
void COggAudio::AddTiming(uint32_t colour, int64_t startUs, int64_t endUs) {
  std::lock_guard<std::mutex> hold(timings.lock);
  timings.DropOlderThan(endUs);
  if (timings.count == kOggTimingCapacity) {
    timings.first = (timings.first + 1) % kOggTimingCapacity;
    --timings.count;
  }
  timings.entries[(timings.first + timings.count) % kOggTimingCapacity] = OggSyncTiming{colour, startUs, endUs};
  ++timings.count;
}

void COggAudio::VisitTimings(int64_t nowUs, void (*visit)(const OggSyncTiming& entry, void* context), void* context) {
  std::lock_guard<std::mutex> hold(timings.lock);
  timings.DropOlderThan(nowUs);
  // Visits from newest to oldest.
  for (int32_t i = timings.count - 1; i >= 0; --i) {
    // Threads insert in nearly but not exactly time order: an old entry behind a newer one is
    // skipped here and dropped by a later insert.
    const OggSyncTiming& e = timings.entries[(timings.first + i) % kOggTimingCapacity];
    if (nowUs - e.startUs <= kOggTimingSpanUs) visit(e, context);
  }
}
