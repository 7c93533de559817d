// The sound folder's state.
//
// SoundState (one per pass of the restart loop, reset with the runtime): whether sound is off,
// the one OpenAL device and context (sound/Sound_Device.h), the audio engine's sounds, groups,
// voices and source pool (sound/Audio_Main.h, sound/Audio_Group.h) and the names of the sound
// slots of both sound systems. Its destructor shuts the engine and the device down, so a reset
// leaves no source, buffer, thread or device behind.
//
// SoundProcess (kept by every reset): what the engine keeps for the life of the process: the next
// voice id, the voice limit, the listener, the default listener mask, the emitters (their voice
// lists emptied whenever the voices go) and the hooks the runner installs.
//
// Main thread only, except the fields of a group that its loader thread writes (said there).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/NameTable.h"
#include "sound/Audio_Ogg.h"

class CSound;
class Thread;
struct AudioEmitter;
struct AudioCaptureService;
struct AudioDebugDrawing;
// OpenAL's device and context records (<AL/alc.h> names them ALCdevice and ALCcontext).
struct ALCdevice_struct;
struct ALCcontext_struct;

// ---- The device ----

// How the device was opened.
enum class SoundDeviceKind : uint8_t {
  kNone,      // not open (sound off, or not started yet)
  kWindow,    // freealut's own device and context, mixed by OpenAL in real time
  kLoopback,  // a loopback device that the frame loop renders (headless runs and captures)
};

struct SoundDevice {
  SoundDeviceKind kind = SoundDeviceKind::kNone;
  // Set once SoundHardware::Init ran (Quit does nothing before that).
  bool initialised = false;
  // freealut was started (alutInit or alutInitWithoutContext) and needs alutExit.
  bool alutStarted = false;
  // The loopback device and its context (null for the window kind, whose freealut owns them).
  ALCdevice_struct* loopback = nullptr;
  ALCcontext_struct* context = nullptr;
  // Loopback: the clock's reading when the device opened, and the frames rendered since.
  int64_t openedAtUs = 0;
  int64_t framesRendered = 0;
  // Loopback: the render block (stereo floats), grown to the largest render asked for.
  float* mix = nullptr;
  int32_t mixCapacity = 0;  // frames
  // Loopback: the mix kept for RUNNER_AUDIO_CAPTURE, as 16-bit stereo frames.
  bool capturing = false;
  int16_t* capture = nullptr;
  int32_t captureCapacity = 0;  // samples
  int64_t captureFrames = 0;
};

// ---- The audio engine ----

// One sound of the engine: an asset of the game data (one per asset slot), a buffer sound, a play
// queue or a stream (sound/Audio_Queue.h).
struct AudioSound {
  char* fileName = nullptr;  // owned; a stream's file name as the script gave it
  // Written on the main thread; a sync group's thread reads it while mixing its layers.
  std::atomic<float> gain = 1.0f;
  float pitch = 1.0f;
  // The sound's entry in its group's audio block: the bytes after the length word (a WAV image,
  // or the Ogg data of a compressed or decompress-on-load sound), or null.
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  // Buffer sounds: the script buffer the bytes came from, and its serial (buffer/IBuffer.h).
  int32_t bufferIndex = -1;
  uint64_t bufferSerial = 0;
  int32_t audioEntry = 0;
  // OpenAL buffer name; 0 or all ones when there is none. Written by the loader thread of the
  // sound's group while the group is Loading (the main thread does not play it then).
  uint32_t alBuffer = 0;
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  float fadeTarget = 0.0f;  // where the fade ends (clamped to 0..1)
  bool streamedFromFile = false;
  bool compressed = false;
  bool decompressOnLoad = false;
  float length = -1.0f;
  int32_t sampleRate = 0;
  int32_t channels = 1;
  // Sounds streamed from file: the file's full path in the game folder, found on the first play
  // (owned; null until found).
  char* resolvedPath = nullptr;
  // Ogg sounds: samples per channel, once the stream information was read.
  int64_t totalSamples = 0;
  float startOffset = 0.0f;
  int32_t group = 0;
  // Play queues: the buffer data type (1 u8, 4 s16), the channels (0 mono, 1 stereo, 2 3-D) and
  // the index of the voice the first queued piece took (-1 for none; checked against its sound
  // id before each use, as the voice may since play something else).
  int32_t queueDataType = 0;
  int32_t queueChannels = 0;
  int32_t queueVoice = -1;
  bool isPlayQueue = false;
};

// One voice: a playing instance of a sound on its own source of the pool.
struct AudioVoice {
  bool loop = false;
  bool active = false;
  int32_t stopPending = 0;  // 0, or 1..2 while a deferred stop runs
  bool streamed = false;
  bool stopped = false;
  int32_t sourceIndex = -1;
  int32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  float fadeTarget = 0.0f;  // where the fade ends (clamped to 0..1)
  int32_t listenerMask = 1;
  // The emitter it plays on (listed there), or null. Emitters outlive the voices
  // (SoundProcess::emitters).
  AudioEmitter* emitter = nullptr;
};

// One open capture device (Audio_StartRecording .. Audio_StopRecording).
struct AudioRecorder {
  int32_t sampleRate = 16000;
  int32_t format = 0x1101;  // AL_FORMAT_MONO16
  char* deviceName = nullptr;  // owned
  bool recording = false;
  void* device = nullptr;  // the capture service's handle
};

enum class AudioGroupState : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };

// One audio group of the AGRP chunk.
struct AudioGroup {
  AudioGroupState state = AudioGroupState::kUnloaded;
  int32_t index = 0;
  int32_t soundTotal = 0;
  int32_t soundsListed = 0;
  // Written by the loader thread while Loading; read by the main thread.
  std::atomic<int32_t> loadedCount{0};
  std::atomic<int32_t> progress{0};
  uint8_t* fileImage = nullptr;  // the loaded group file (memory-manager block), owned
  uint32_t fileSize = 0;
  char* name = nullptr;  // owned, or null
  Thread* loader = nullptr;  // made on the first load and kept
  int32_t* sounds = nullptr;  // the asset indices of the group, soundTotal entries
};

struct AudioEngineState {
  // Set by Audio_Init when the game chose the engine and sound is on.
  bool active = false;
  // The asset table (one pointer per SOND slot, null for an empty slot) and its names.
  AudioSound** assets = nullptr;
  int32_t assetCount = 0;
  NameTable assetNames;
  // The group table (AGRP), one record per entry.
  AudioGroup** groups = nullptr;
  int32_t groupCount = 0;
  // The source pool and the voices: voice i owns source i; voices[0..voiceCount) are made.
  uint32_t* pool = nullptr;
  int32_t poolSize = 0;
  AudioVoice* voices = nullptr;
  int32_t voiceCount = 0;
  // The sounds made at run time (sound/Audio_Queue.h), each table's length also its capacity; a
  // null entry is free.
  AudioSound** bufferSounds = nullptr;
  int32_t bufferSoundCount = 0;
  AudioSound** playQueues = nullptr;
  int32_t playQueueCount = 0;
  AudioSound** streams = nullptr;
  int32_t streamCount = 0;
  // Recording (Audio_Main.h): the capture devices' names as the last Audio_GetRecorderCount
  // listed them (owned), and the recorders, a null entry free.
  GrowArray<char*> recorderDevices;
  GrowArray<AudioRecorder*> recorders{1};
};

// ---- The legacy sound player ----

// The OpenAL side of one legacy sound: one buffer and four sources used in turn.
struct HardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t next = 0;  // the source the next play takes (0..3)
  float gain = 1.0f;
  float step = 0.0f;
  int32_t steps = 0;  // fade steps left
};

// One record of the slot table. Taken by SoundSlot_Alloc and never given back while the game runs.
struct SoundSlot {
  uint8_t inUse;
  uint8_t cleared;  // always 0
  int32_t kind;     // 0, 1 or 2 (3 is stored as 1)
  HardwareSound* hardware;  // owned, or null
  int32_t spare;
};

struct LegacySoundState {
  // The sound list: one record per index (null for a hole), beside SoundState::soundNames.
  GrowArray<CSound*> sounds;
  // The slot table (sound/Sound_Main.h).
  GrowArray<SoundSlot> slots;
  // SoundHardware: made by Sound_InitHardware.
  bool hardwareMade = false;
  float masterGain = 1.0f;
  // The music: its name buffer (first byte 0: none), the media alias counter n ("MediaFile" n is
  // the current alias; 0: none open), its volume and fade.
  char musicName[256] = {};
  int32_t mediaAlias = 0;
  float musicVolume = 1.0f;
  float musicStep = 0.0f;
  int32_t musicSteps = 0;
  // The file name of the sound last started as music (a copy; empty: none).
  std::string musicSound;
};

struct SoundState {
  SoundState() = default;
  SoundState(const SoundState&) = delete;
  SoundState& operator=(const SoundState&) = delete;
  // Shuts the engine and the device down (Sound_Quit), then frees the sounds and groups.
  ~SoundState();

  // Sound off (-noaudio, or no sound device): while set every audio and legacy-sound operation
  // does nothing.
  bool disabled = false;
  SoundDevice device;
  AudioEngineState audio;
  // The Ogg players and the sync groups (sound/Audio_Ogg.h).
  COggAudio ogg;
  // The name of each legacy sound slot by index; an empty slot holds none.
  NameTable soundNames;
  // The legacy player's sounds, slots and music (sound/CSound.h, sound/Sound_Main.h).
  LegacySoundState legacy;
};
extern SoundState& g_sound;

// The listener the engine places: position, velocity, orientation, gain and mask.
struct AudioListener {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  float lookX = 0.0f, lookY = 0.0f, lookZ = 1.0f;
  float upX = 0.0f, upY = 1.0f, upZ = 0.0f;
  float gain = 1.0f;
};

// A point sounds are played on (Audio_Main.h): its place, falloff, gain, pitch and mask, and the
// voices playing on it (null entries free).
struct AudioEmitter {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  bool active = false;
  float reference = 100.0f;
  float maximum = 100000.0f;
  float factor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  GrowArray<AudioVoice*> voices{1};
};

// The emitter table: one record per id once made (null before), grown 8 entries at a time, so
// its count is also its capacity. The records live for the process; the table deletes them.
struct AudioEmitterTable {
  AudioEmitterTable() = default;
  AudioEmitterTable(const AudioEmitterTable&) = delete;
  AudioEmitterTable& operator=(const AudioEmitterTable&) = delete;
  AudioEmitterTable& operator=(AudioEmitterTable&& other) noexcept;
  ~AudioEmitterTable();
  GrowArray<AudioEmitter*> table{8};
};

// The first voice id; ids at or above kVoiceIdThreshold name voices.
constexpr int32_t kVoiceIdThreshold = 400000;

struct SoundProcess {
  // Taken and incremented by every play; never reset, not even by a game restart.
  int32_t nextVoiceId = kVoiceIdThreshold + 1;
  // The pool's size once a pool exists; 127 at the start, so the first pool has 128 sources.
  int32_t voiceLimit = 127;
  // Made by the first Audio_Init.
  bool hasListener = false;
  AudioListener listener;
  // The mask new voices (not on an emitter) and new emitters take.
  int32_t defaultListenerMask = 1;
  AudioEmitterTable emitters;
  // Posts an asynchronous event with a ds_map and a buffer deleted after it (installed once by
  // the runner; recording).
  void (*postEventWithBuffer)(int32_t map, int32_t buffer, int32_t eventNumber) = nullptr;
  // The capture devices recording reads (Audio_Main.h); null: OpenAL's.
  const AudioCaptureService* capture = nullptr;
  // What the audio debug views draw with (Audio_Debug.h); null: the debug overlay's.
  const AudioDebugDrawing* debugDrawing = nullptr;
  // Posts an asynchronous event with a ds_map (installed once by the runner).
  void (*postEvent)(int32_t map, int32_t eventNumber) = nullptr;
  // The current room's speed, 0 without a room (installed once by the runner); fades count
  // frames of it.
  int32_t (*roomSpeed)() = nullptr;
};
extern SoundProcess& g_soundProcess;
