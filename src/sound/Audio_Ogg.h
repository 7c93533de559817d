// Ogg Vorbis sounds of the audio engine, decoded with Tremor in three ways:
// - whole, into one OpenAL buffer when a decompress-on-load sound is prepared (DecompressOgg);
// - streamed by a normal player: COggThread, a thread owning channels (SOggChannel), each of which
//   streams one voice into two 64 KB OpenAL buffers queued on the voice's pool source. There are
//   four players (N = 4) shared over the pool: the channel of pool source s is channel s / N of
//   player s mod N; a player is made on the first command for one of its channels;
// - mixed, in lockstep, with the other layers of a sync group: a COggThread of its own whose
//   channels are decoded and summed into one 16-bit stream on the group's own source.
//
// The main thread never decodes. It writes one command per channel (start, loop, seek, stop)
// with the sound and start offset, and the player takes them on its next cycle; sync groups take
// requests (start, stop, pause, resume) the same way. Each cycle lasts about 16 ms of real time:
// players wait on their own condition, which the loopback render can wake early
// (COggAudio::AwaitPlayers), and never read or move the game's (possibly virtual) clock.
//
// Streams refused wherever they open: a stream that Tremor cannot open, one of more than two
// channels (or none), and one whose rate is not above 0. They are logged like an open failure.
//
// Threading: every COggThread has one real lock, guarding its channels' command, pending sound,
// start offsets, in-use byte and played-buffer count, its log text, its stop request and, for a
// sync group, its requests, playing byte and end position. A channel's decoder, state and
// buffers belong to the player's thread once the player runs. OpenAL serialises source calls
// itself. State: g_sound.ogg (sound/Sound_State.h), main thread for everything declared here
// except where said.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Thread.h"

struct AudioSound;
struct AudioVoice;

// One decode half: the most bytes one decode writes, and the size of a sync group's mix block.
constexpr int32_t kOggHalfBytes = 65536;
// The number of normal players.
constexpr int32_t kOggPlayers = 4;
// The bytes a player's log keeps.
constexpr int32_t kOggLogBytes = 2048;

// Command bits of a channel.
constexpr uint8_t kOggCommandStart = 0x01;
constexpr uint8_t kOggCommandLoop = 0x02;
constexpr uint8_t kOggCommandPause = 0x04;
constexpr uint8_t kOggCommandSeek = 0x10;
constexpr uint8_t kOggCommandStop = 8;  // the whole byte

// Channel states.
constexpr int32_t kOggIdle = 0;
constexpr int32_t kOggPlaying = 1;
constexpr int32_t kOggLooping = 2;
constexpr int32_t kOggEnding = 3;

// In-memory Ogg data read by Tremor through the memory callbacks.
struct OggMemory {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  int64_t position = 0;
};

// What a stream opens: a file in the game folder, or Ogg data in memory. The thread takes a copy
// of it with the command, under the lock, so a sound freed later is never read.
struct OggSource {
  bool file = false;
  char path[1024] = {};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// One stream: a voice of a normal player, or a layer of a sync group.
struct SOggChannel {
  OggVorbis_File decoder{};
  bool open = false;           // the decoder holds a stream (ov_clear needed)
  int32_t streamChannels = 0;  // of the open stream: 1 or 2
  int32_t streamRate = 0;
  // The channel's own decode area (sync groups): two halves of kOggHalfBytes.
  uint8_t* block = nullptr;
  uint8_t* half[2] = {nullptr, nullptr};
  int32_t currentHalf = 0;
  uint32_t alBuffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t poolIndex = -1;  // the pool source it streams into; -1 in sync groups
  AudioSound* sound = nullptr;
  OggSource opens;   // the thread's copy of what the sound opens
  OggMemory memory;  // the sound's Ogg data, for in-memory streams
  // Written by the player's thread; read by the main thread for the loopback wait.
  std::atomic<int32_t> state{kOggIdle};
  bool buffersMade = false;
  float lastGain = 1.0f;
  int64_t totalSamples = INT64_MAX;
  int32_t startOffsetMs = 0;  // the thread's copy
  // Under the player's lock.
  uint8_t inUse = 0;
  uint8_t command = 0;
  AudioSound* pendingSound = nullptr;
  int32_t playedBuffers = 0;
  float startOffsetSeconds = 0.0f;
};

// A sync group's own fields (see sound/Audio_Ogg.cpp for the cycle).
struct OggSyncFields {
  int32_t soundsAdded = 0;
  int32_t groupIndex = -1;
  int64_t endPosition = 0;   // under the lock: samples, end of the data queued on the source
  int64_t syncPosition = 0;  // the thread's: where the next block starts
  std::atomic<int32_t> restarts{0};
  // Under the lock.
  uint8_t stopRequest = 0;
  uint8_t playRequest = 0;
  uint8_t pauseRequest = 0;
  uint8_t resumeRequest = 0;
  uint8_t playing = 0;
  bool loop = false;
  // The thread's.
  uint8_t* mixBlock = nullptr;
  uint8_t* mixHalf[2] = {nullptr, nullptr};
  uint32_t alBuffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t currentHalf = 0;
  int32_t inPlay = 0;  // n: the channels in play since the last start
  int32_t format = 0;
  int32_t rate = 0;
  int32_t blockSamples = 0;  // S: samples per channel in one mix block
};

// A normal player, or (isSyncGroup) a sync group.
class COggThread {
 public:
  COggThread() = default;
  ~COggThread();
  COggThread(const COggThread&) = delete;
  COggThread& operator=(const COggThread&) = delete;

  // Makes `count` channels streaming pool sources k + j × n (their AL buffers and blocks) and
  // starts the thread; false after "Error %d creating ogg thread\n" with everything freed.
  bool Create(int32_t k, int32_t n, int32_t count);
  // A sync group `index` of `count` channels with its own source and mix block; false as above.
  bool CreateSync(int32_t index, int32_t count);
  // Stops the thread (waiting for it), frees the channels, their buffers and the blocks; the
  // sync group's source too. The pending log is printed first.
  void Destroy();

  // Main thread, under the lock.
  void Play(int32_t channel, AudioSound* sound, bool loop, float offsetSeconds);
  void SetPaused(int32_t channel, bool paused);
  void Stop(int32_t channel);
  void Seek(int32_t channel, float seconds);
  // Prints "(%d): " and the log text on the debug console and empties it (when pending).
  void FlushLog(int32_t label);
  // Appends to the log (any thread; at most 255 characters a line, 2,048 in all).
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The loopback wait: whether the thread has a command or request not yet taken, a playing
  // source with a processed buffer, or a cycle under way that took such work and has not finished
  // it (a refill between its unqueue and its queue, a start before its play) (main thread).
  bool HasWork();
  // Whether a command or request waits, or a playing source has a processed buffer (under lock).
  bool WorkWaiting();
  // Wakes the thread and waits, at most `limitUs` microseconds of real time, for a cycle that
  // begins after the call to end. False when the time ran out or the thread is not running.
  bool AwaitCycle(int64_t limitUs);

  // ---- Thread side ----
  // Opens and primes the channel's stream and plays it (paused at once when a pause was asked
  // before the start was taken).
  void StartChannel(SOggChannel* c, bool loop, int32_t ms, bool paused);
  void SeekChannelNow(SOggChannel* c, int32_t ms);
  void Refill(SOggChannel* c, bool looping);
  void StopChannel(SOggChannel* c);
  // Decodes up to one half into `buffer`: the bytes given to OpenAL (0 for none or an error).
  int32_t Decode(SOggChannel* c, uint32_t buffer, bool looping);
  // Decodes into the channel's own half (sync groups), looping as asked; the bytes.
  int32_t DecodeInto(SOggChannel* c, uint8_t* half, bool looping);
  // The player's pause: waits out the rest of a 16 ms cycle begun at `startUs` (steady clock),
  // unless woken; then counts the cycle.
  void EndCycle(int64_t startUs);

  char log[kOggLogBytes] = {};
  int32_t logLength = 0;
  uint8_t logPending = 0;
  uint8_t stopRequest = 0;
  bool created = false;
  bool isSyncGroup = false;
  SOggChannel* channels = nullptr;
  int32_t channelCount = 0;
  int32_t playerIndex = -1;
  uint8_t* block = nullptr;
  uint8_t* half[2] = {nullptr, nullptr};
  int32_t currentHalf = 0;
  uint8_t* snapshot = nullptr;
  std::mutex lock;
  // Under lock: the cycle under way took work at its snapshot (WorkWaiting) and has not ended.
  bool busy = false;
  Thread thread;
  std::atomic<bool> alive{false};
  OggSyncFields sync;

  // The cycle count and the condition the thread waits on between cycles.
  std::mutex cycleLock;
  std::condition_variable cycleWake;
  uint64_t cycles = 0;     // under cycleLock
  bool wakeEarly = false;  // under cycleLock

 private:
  bool MakeChannels(int32_t count);
  void FreeChannels();
};

// One piece of a sync thread's work, for the sync-group debug view: its colour (0xAABBGGRR) and
// its start and end on the threads' clock (COggAudio::ClockUs).
struct OggSyncTiming {
  uint32_t colour = 0;
  int64_t startUs = 0;
  int64_t endUs = 0;
};
constexpr int32_t kOggTimingCapacity = 4096;
constexpr int64_t kOggTimingSpanUs = 2000000;
// The colours of the sync threads' work: the sleep between cycles, the opening of the layers,
// a re-alignment seek and one decode and mix.
constexpr uint32_t kOggTimingSleep = 0xFF7F004Fu;
constexpr uint32_t kOggTimingOpen = 0xFFFF0000u;
constexpr uint32_t kOggTimingSeek = 0xFF0000FFu;
constexpr uint32_t kOggTimingMix = 0xFF00FF00u;

// The sync threads' timing entries, oldest first, in a ring under one real lock. Every insert
// first drops the entries that started more than two seconds before the new one ended, shown or
// not, so the list never holds more than two seconds of work (and never more than the ring).
struct OggSyncTimings {
  std::mutex lock;
  OggSyncTiming entries[kOggTimingCapacity];
  int32_t first = 0;  // under the lock
  int32_t count = 0;  // under the lock
  // Drops what started more than two seconds before `nowUs` (under the lock).
  void DropOlderThan(int64_t nowUs);
};

// The players and the sync groups.
class COggAudio {
 public:
  COggAudio() = default;
  ~COggAudio();
  COggAudio(const COggAudio&) = delete;
  COggAudio& operator=(const COggAudio&) = delete;

  // N players for a pool of `channels` sources, none made yet.
  void SetUp(int32_t n, int32_t channels);
  // Stops and frees every player and every sync group.
  void Shutdown();

  // Streams the sound on pool source s (sync group -1), or hands it to sync group `group`.
  // False after "COggAudio::PlaySound- could not find audio file for sound %s\n" for a sound
  // streamed from file whose path was not found.
  bool PlaySound(int32_t source, AudioSound* sound, bool loop, float offsetSeconds, int32_t group);
  void StopChannel(int32_t source);
  void SeekChannel(int32_t source, float seconds);
  void PauseChannel(int32_t source);
  void ResumeChannel(int32_t source);
  // Audio_Tick's step: the players' logs printed, the streamed voices whose channel is no longer
  // in use released.
  void Step(AudioVoice* voices, int32_t voiceCount);
  // The channel of pool source s (its player made when needed), or null.
  SOggChannel* ChannelOf(int32_t source, COggThread** player = nullptr);

  // The loopback wait: until no player or sync group has a command, request or processed buffer
  // waiting, at most `limitUs` of real time in all.
  void AwaitPlayers(int64_t limitUs);
  // A sound about to be freed: every sync group layer that holds it lets it go (the group's
  // thread has taken that by the time this returns).
  void ForgetSound(AudioSound* sound);

  // ---- Sync groups ----
  int32_t CreateSyncGroup(bool loop);
  COggThread* SyncGroup(int32_t id);
  void DestroySyncGroup(int32_t id);
  void StartSyncGroup(int32_t id);
  void StopSyncGroup(int32_t id);
  void PauseSyncGroup(int32_t id);
  void ResumeSyncGroup(int32_t id);
  bool SyncGroupIsPlaying(int32_t id);
  // Seconds: (the source's sample offset + the end position) / the first layer's rate; -1 for
  // an id that names no group.
  float GetSyncPosition(int32_t id);

  // The sound's length, rate, channels and total samples from its stream (a sound streamed from
  // file has its path resolved first); nothing changes when the stream does not open. Main thread.
  static void ReadStreamInfo(AudioSound* sound);

  COggThread* players = nullptr;
  int32_t playerCount = 0;  // N
  int32_t channelTotal = 0;
  COggThread** syncGroups = nullptr;
  int32_t syncCapacity = 0;
  int32_t syncCount = 0;
  int32_t syncDebugGroup = -1;

  // The clock of the threads and of the timing entries: real microseconds (any thread).
  static int64_t ClockUs();
  // Adds a timing entry (any thread; the sync threads).
  void AddTiming(uint32_t colour, int64_t startUs, int64_t endUs);
  // Drops the entries older than two seconds before `nowUs`, then calls `visit(entry, context)`
  // for each remaining one, newest first, under the list's lock (main thread).
  void VisitTimings(int64_t nowUs, void (*visit)(const OggSyncTiming& entry, void* context), void* context);
  OggSyncTimings timings;
};

// The OpenAL buffer of the sound's Ogg data decoded whole, or 0 (logged).
uint32_t DecompressOgg(AudioSound* sound);
// ---- The sync group operations of the audio_* built-ins ----

// audio_create_sync_group(loop): the new group's id (also when its thread did not start).
int32_t Audio_CreateSyncGroup(bool loop);
// audio_play_in_sync_group(group, sound): 0, or -1 when off, after "Error: no sound exists for
// soundid %d\n", after "Error: cannot play uncompressed sounds in a sync group\n" for a sound not
// played through the Ogg players, and after "%s: Audio Group %d is not loaded\n".
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
// audio_destroy_sync_group, audio_start_sync_group, audio_stop_sync_group,
// audio_pause_sync_group, audio_resume_sync_group: nothing for an id that names no group.
void Audio_DestroySyncGroup(int32_t group);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
// audio_sync_group_is_playing: false when off or for no group.
bool Audio_SyncGroupIsPlaying(int32_t group);
// audio_sync_group_get_track_pos: seconds, or -1 for no group.
float Audio_GetSyncGroupPosition(int32_t group);
// audio_sync_group_debug: the group the sync-group debug view shows (-1: none).
void Audio_SetSyncDebugGroup(int32_t group);

// Gives the sound to the group's next channel: "Too many sounds added to sync group, not adding
// this one.\n" once its channels are taken (and for every later add).
void SyncGroup_AddSound(COggThread* group, AudioSound* sound, bool loop, float offsetSeconds);

// Adds a sync group layer's samples into the mix with a gain ramp from `from` to `to`, clamped
// to ±32,767 (exposed for tests).
void SyncGroup_Mix(int16_t* out, const int16_t* samples, int32_t bytes, float from, float to);
