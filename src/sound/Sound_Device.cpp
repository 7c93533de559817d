/*
 * Opens and closes the one OpenAL device through one of two backend tables (freealut's default
 * device, or OpenAL Soft's loopback device that is mixed on demand), keeps the loopback mix in
 * step with the clock, and can keep that mix for a WAV file. It also runs the legacy player's WAV
 * sounds and MCI music. SoundHardware_Init picks a backend with SoundDevice_Chosen, stores its
 * kind in g_sound.device and routes the media layer's file opens through OpenMusicFile.
 * SoundHardware_Quit takes down the players, music and slots before calling the backend's close.
 * Device state lives in g_sound.device and player state in g_sound.legacy; most operations return
 * early once a failed open has set g_sound.disabled.
 */
#include "sound/Sound_Device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/VCL.h"
#include "os/OS_Clock.h"
#include "os/OS_Platform.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "os/OS_Mci.h"
#include "os/OS_Paths.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Wave.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"
#include "support/LoadSave.h"
#include "support/Support_File.h"

namespace {

// The most frames one render call mixes; a longer stretch is mixed in blocks of this size.
constexpr int32_t kRenderBlockFrames = 4096;
// The most frames a capture keeps (30 minutes); the rest of a longer run is not kept.
constexpr int64_t kCaptureMostFrames = int64_t{kSoundDeviceRate} * 60 * 30;
// The longest the loopback render waits for the Ogg players, each time (real time).
constexpr int64_t kAwaitPlayersUs = 500000;

// Reads both error flags; each read returns the pending code and resets it, so a stale error is
// not reported against a later step.
void CheckHardwareErrors() {
  const ALenum al = alGetError();
  if (al != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", al, al);
  const ALenum alut = alutGetError();
  if (alut != ALUT_ERROR_NO_ERROR) DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

// ---- Window: freealut's device ----

bool OpenWindow() {
  // alutInit parses its arguments the way main does; a zero count with one empty program name
  // gives it nothing to parse.
  int argc = 0;
  char empty[1] = {'\0'};
  char* argv[] = {empty, nullptr};
  if (alutInit(&argc, argv) != AL_TRUE) {
    DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
    return false;
  }
  // Set only after a successful init, so CloseWindow calls alutExit only when there is something
  // to close.
  g_sound.device.alutStarted = true;
  CheckHardwareErrors();
  return true;
}

void CloseWindow() {
  if (g_sound.device.alutStarted) alutExit();
  g_sound.device.alutStarted = false;
}

// ---- Loopback: rendered by the frame loop ----

bool OpenLoopback() {
  SoundDevice& d = g_sound.device;
  d.loopback = alcLoopbackOpenDeviceSOFT(nullptr);
  if (d.loopback == nullptr) {
    DebugConsole->Output("Sound: the loopback device cannot be opened\n");
    return false;
  }
  // A loopback context needs its channel layout, sample type and rate given here, ending with 0.
  // They must match the stereo float buffer that RenderLoopback passes to alcRenderSamplesSOFT.
  // HRTF and the output limiter are turned off.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kSoundDeviceRate, ALC_HRTF_SOFT, ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  d.context = alcCreateContext(d.loopback, attributes);
  // On failure it releases what was made, in reverse order, and clears both pointers, so
  // RenderLoopback and CloseLoopback treat the device as closed.
  if (d.context == nullptr || alcMakeContextCurrent(d.context) != ALC_TRUE) {
    DebugConsole->Output("Sound: the loopback device has no context\n");
    if (d.context != nullptr) alcDestroyContext(d.context);
    alcCloseDevice(d.loopback);
    d.context = nullptr;
    d.loopback = nullptr;
    return false;
  }
  // This lets freealut's loaders work on the loopback context that is already current. A failure
  // is only logged: the device stays open and alutStarted stays false.
  if (alutInitWithoutContext(nullptr, nullptr) != AL_TRUE) {
    DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
  } else {
    d.alutStarted = true;
  }
  // These two values are SoundHardware_Render's reference. The frames due are the microseconds
  // since this moment × the rate, less the frames already mixed.
  d.openedAtUs = Timing_GetMicroseconds();
  d.framesRendered = 0;
  // Whether to capture is decided once, at open.
  d.capturing = SoundHardware_CapturePath() != nullptr;
  return true;
}

// Keeps `frames` mixed frames as 16-bit samples.
void Capture(const float* mix, int32_t frames) {
  SoundDevice& d = g_sound.device;
  // Once kCaptureMostFrames frames are held, every later frame is dropped.
  if (!d.capturing || d.captureFrames >= kCaptureMostFrames) return;
  // For example, with 79,378,000 frames held and 4,096 offered, only 2,000 are kept and the
  // capture is full.
  const int64_t kept = std::min<int64_t>(frames, kCaptureMostFrames - d.captureFrames);
  // The buffer is interleaved, so its size is counted in samples (frames × channels), not in
  // frames.
  const int64_t need = (d.captureFrames + kept) * kSoundDeviceChannels;
  Grow_Reserve(d.capture, d.captureCapacity, need);
  int16_t* out = d.capture + d.captureFrames * kSoundDeviceChannels;
  for (int64_t i = 0; i < kept * kSoundDeviceChannels; ++i) {
    // Samples scale by 32768 and round to the nearest integer, then are held to the 16-bit range.
    // So 1.0 becomes 32768 and is held at 32767, and -1.0 stays -32768.
    const float scaled = std::nearbyint(mix[i] * 32768.0f);
    out[i] = static_cast<int16_t>(scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled));
  }
  d.captureFrames += kept;
}

void RenderLoopback(int32_t frames) {
  SoundDevice& d = g_sound.device;
  if (d.loopback == nullptr || frames <= 0) return;
  // The mix buffer holds one block of interleaved floats. For example, 10,000 frames are mixed as
  // 4,096, 4,096 and 1,808.
  const int32_t block = frames < kRenderBlockFrames ? frames : kRenderBlockFrames;
  Grow_Reserve(d.mix, d.mixCapacity, int64_t{block} * kSoundDeviceChannels);
  int32_t left = frames;
  while (left > 0) {
    const int32_t n = left < block ? left : block;
    // The Ogg players take the commands given since the last block before it is mixed (a stream
    // starts on a known sample) and refill what it used up after it (no stream starves, however
    // fast the game runs).
    g_sound.ogg.AwaitPlayers(kAwaitPlayersUs);
    alcRenderSamplesSOFT(d.loopback, d.mix, n);
    Capture(d.mix, n);
    d.framesRendered += n;
    left -= n;
  }
  // This last wait lets the players refill what the final block used before the frame goes on.
  g_sound.ogg.AwaitPlayers(kAwaitPlayersUs);
}

void CloseLoopback() {
  SoundDevice& d = g_sound.device;
  if (d.alutStarted) alutExit();
  d.alutStarted = false;
  // The context is made not current before it is destroyed, and it is destroyed before its device
  // is closed.
  alcMakeContextCurrent(nullptr);
  if (d.context != nullptr) alcDestroyContext(d.context);
  if (d.loopback != nullptr) alcCloseDevice(d.loopback);
  d.context = nullptr;
  d.loopback = nullptr;
}

// The window device mixes by itself, so its render does nothing.
constexpr SoundDeviceBackend kWindow = {OpenWindow, [](int32_t) {}, CloseWindow};
constexpr SoundDeviceBackend kLoopback = {OpenLoopback, RenderLoopback, CloseLoopback};

// Maps the stored kind back to its table; kNone gives null, which SoundHardware_Quit skips.
const SoundDeviceBackend* BackendOf(SoundDeviceKind kind) {
  switch (kind) {
    case SoundDeviceKind::kWindow: return &kWindow;
    case SoundDeviceKind::kLoopback: return &kLoopback;
    case SoundDeviceKind::kNone: break;
  }
  return nullptr;
}

// Writes the value lowest byte first, which is the little-endian order that WAV fields use.
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

// True when a component of the path is "..".
bool HasParentStep(const char* path) {
  // Each ".." found counts only when both of its sides are the string's start or end or a slash or
  // backslash. So "../x", "a/.." and "a\..\b" match, but "a..b" and "..x" do not. The search goes
  // on two characters past a hit that does not match.
  for (const char* p = path; (p = std::strstr(p, "..")) != nullptr; p += 2) {
    const bool starts = p == path || p[-1] == '/' || p[-1] == '\\';
    const bool ends = p[2] == '\0' || p[2] == '/' || p[2] == '\\';
    if (starts && ends) return true;
  }
  return false;
}

// The media layer's way into files: below the game folder, the save area or the temporary
// folder only, never through a link out of them, and never with a ".." step.
int OpenMusicFile(const char* path) {
  // A null path or a ".." step gives -1 before any directory is looked at.
  if (path == nullptr || HasParentStep(path)) return -1;
  const char* game = GetGameDirectory();
  const char* save = GetSaveDirectory();
  // Paths under the game or save folder are opened through LoadSave_OpenResolved. Only when
  // neither folder holds the path is the temporary folder tried.
  if ((game != nullptr && LoadSave_InDirectory(path, game)) || (save != nullptr && LoadSave_InDirectory(path, save))) {
    return LoadSave_OpenResolved(path, O_RDONLY, 0);
  }
  char* temp = File_GetTempDirectory();
  // An empty or missing temporary folder gives -1. The string is freed on this path whatever the
  // result.
  const int fd = temp != nullptr && temp[0] != '\0' && LoadSave_InDirectory(path, temp)
                     ? OS_OpenInside(temp, path, O_RDONLY, 0)
                     : -1;
  MemoryManager::Free(temp);
  return fd;
}

}  // namespace

const SoundDeviceBackend* SoundDevice_Window() { return &kWindow; }
const SoundDeviceBackend* SoundDevice_Loopback() { return &kLoopback; }

const SoundDeviceBackend* SoundDevice_Chosen() {
  // A headless run or a capture path picks loopback; otherwise the window device is used.
  return OS_IsHeadless() || SoundHardware_CapturePath() != nullptr ? &kLoopback : &kWindow;
}

void SoundHardware_Init() {
  if (g_sound.disabled) return;
  SoundDevice& d = g_sound.device;
  // This is set before the kind check. A second Init while a device is open changes nothing else.
  d.initialised = true;
  if (d.kind != SoundDeviceKind::kNone) return;  // already open
  const SoundDeviceBackend* backend = SoundDevice_Chosen();
  if (!backend->open()) {
    // With sound off, SoundHardware_Quit returns at once, so nothing here is left for it to close.
    g_sound.disabled = true;
    return;
  }
  d.kind = backend == &kLoopback ? SoundDeviceKind::kLoopback : SoundDeviceKind::kWindow;
  // An empty music name means no piece is current.
  g_sound.legacy.musicName[0] = '\0';
  Mci_SetOpener(OpenMusicFile);
}

void SoundHardware_Quit() {
  SoundDevice& d = g_sound.device;
  if (g_sound.disabled || !d.initialised) return;
  // The order matters: the engine, the players, the music, the media layer and the slots' sources
  // and buffers all go while the context is still current. Only then does the backend close the
  // device.
  Audio_Quit();
  // Sync groups may exist without the engine; nothing of the players outlives the device.
  g_sound.ogg.Shutdown();
  // Nor does the music or a legacy sound's source.
  SoundHardware_StopMusic();
  Mci_CloseAll();
  SoundSlot_FreeAll();
  if (const SoundDeviceBackend* backend = BackendOf(d.kind)) backend->close();
  d.kind = SoundDeviceKind::kNone;
  d.initialised = false;
}

void SoundHardware_Render() {
  SoundDevice& d = g_sound.device;
  if (d.kind != SoundDeviceKind::kLoopback) return;
  const int64_t elapsed = Timing_GetMicroseconds() - d.openedAtUs;
  // For example, 0.5 s after open, 22,050 frames are due. If 20,000 were already mixed, 2,050 are
  // mixed now. A clock at or before the open time gives 0, so nothing is mixed.
  const int64_t due = elapsed > 0 ? elapsed * kSoundDeviceRate / 1000000 : 0;
  int64_t frames = due - d.framesRendered;
  while (frames > 0) {
    // The backlog is handed over in pieces that fit render's 32-bit frame count.
    const int32_t n = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    kLoopback.render(n);
    frames -= n;
  }
}

int64_t SoundHardware_FramesRendered() { return g_sound.device.framesRendered; }

const char* SoundHardware_CapturePath() {
  // The variable is read on every call, so Init, OpenLoopback and SoundDevice_Chosen all see its
  // current value.
  const char* path = std::getenv("RUNNER_AUDIO_CAPTURE");
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

const int16_t* SoundHardware_CaptureSamples(int64_t* frames) {
  *frames = g_sound.device.captureFrames;
  return g_sound.device.capture;
}

bool SoundHardware_WriteCapture(const char* path) {
  const SoundDevice& d = g_sound.device;
  // With sound off, the file gets a header that declares no data.
  const int64_t frames = g_sound.disabled ? 0 : d.captureFrames;
  // The largest capture is 79,380,000 frames × 4 bytes = 317,520,000 bytes, which fits the 32-bit
  // size fields.
  const uint32_t dataBytes = static_cast<uint32_t>(frames * kSoundDeviceChannels * 2);
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  // The RIFF size counts everything after its own field: the 36 header bytes that follow it plus
  // the data. One second of capture (176,400 data bytes) gives 176,436.
  PutU32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, 1);  // PCM
  PutU16(header + 22, kSoundDeviceChannels);
  PutU32(header + 24, kSoundDeviceRate);
  // The byte rate is 44,100 × 2 × 2 = 176,400, and the block align below is 4 bytes per frame.
  PutU32(header + 28, kSoundDeviceRate * kSoundDeviceChannels * 2);
  PutU16(header + 32, kSoundDeviceChannels * 2);
  PutU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, dataBytes);

  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "audio capture %s: %s\n", path, std::strerror(errno));
    return false;
  }
  bool written = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
  // The samples as little-endian 16-bit words.
  uint8_t block[4096];
  const int64_t samples = frames * kSoundDeviceChannels;
  for (int64_t i = 0; written && i < samples;) {
    size_t n = 0;
    // Each pass packs up to 2,048 samples. The cast to uint16_t keeps a negative sample's
    // two's-complement bits.
    for (; n + 2 <= sizeof(block) && i < samples; n += 2, ++i) PutU16(block + n, static_cast<uint16_t>(d.capture[i]));
    written = std::fwrite(block, 1, n, file) == n;
  }
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    // A partly written file is removed, so a failure leaves no file behind.
    std::remove(path);
    std::fprintf(stderr, "audio capture %s: the file cannot be written\n", path);
    return false;
  }
  return true;
}

bool Audio_CheckError(const char* context) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return true;
  if (context != nullptr) {
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, context);
  } else {
    DebugConsole->Output("OpenAL error: %d\n", error);
  }
  return false;
}

// ---- The legacy player's back end ----

namespace {

LegacySoundState& Legacy() { return g_sound.legacy; }

// An MCI command; on failure the message is logged with the error text (and the path, when the
// message names one).
bool Mci(const char* command, const char* failure, const char* path = nullptr) {
  const int32_t code = Mci_SendString(command, nullptr, 0);
  if (code == kMciOk) return true;
  char text[1024];
  Mci_GetErrorString(code, text, sizeof(text));
  if (path != nullptr) {
    // The failure text is a printf format. With a path it takes the path and then the error text;
    // without one it takes the error text only.
    DebugConsole->Output(failure, path, text);
  } else {
    DebugConsole->Output(failure, text);
  }
  return false;
}

// Mp3_SetVolume: "setaudio" with v × 1000 truncated; nothing while no file is open.
void Mp3_SetVolume(float v) {
  const int32_t n = Legacy().mediaAlias;
  if (n == 0) return;
  // v × 1000 truncated; a volume beyond the 32-bit range (or NaN) is held at its edge.
  const double scaled = static_cast<double>(v * 1000.0f);
  const int32_t level = scaled >= 2147483647.0 ? INT32_MAX
                        : scaled <= -2147483648.0 || scaled != scaled ? INT32_MIN
                                                                       : static_cast<int32_t>(scaled);
  char command[256];
  std::snprintf(command, sizeof(command), "setaudio MediaFile%d volume to %d", n, level);
  const int32_t code = Mci_SendString(command, nullptr, 0);
  if (code != kMciOk) {
    char text[1024];
    Mci_GetErrorString(code, text, sizeof(text));
    DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(v), level, text);
  }
}

// The current alias's mode into `mode` (empty on an error, which is logged).
void Mp3_Mode(char* mode, int32_t length) {
  char command[256];
  std::snprintf(command, sizeof(command), "status MediaFile%d mode", Legacy().mediaAlias);
  // The media layer writes the mode text into the caller's buffer. An error empties it, so every
  // comparison the caller makes then fails.
  const int32_t code = Mci_SendString(command, mode, length);
  if (code != kMciOk) {
    char text[1024];
    Mci_GetErrorString(code, text, sizeof(text));
    DebugConsole->Output("error getting mp3 status - %s\n", text);
    mode[0] = '\0';
  }
}

bool Mp3_IsActive() {
  // Alias 0 means no file is open, so nothing is asked.
  if (Legacy().mediaAlias == 0) return false;
  char mode[1024];
  Mp3_Mode(mode, sizeof(mode));
  return strcasecmp(mode, "playing") == 0 || strcasecmp(mode, "paused") == 0;
}

void Mp3_Stop() {
  const int32_t n = Legacy().mediaAlias;
  char command[256];
  if (!Mp3_IsActive()) {
    // A piece that finished keeps its alias number counting, but its file is closed, so playing
    // one piece after another never piles up open files.
    if (n != 0) {
      std::snprintf(command, sizeof(command), "close MediaFile%d", n);
      Mci_SendString(command, nullptr, 0);
    }
    return;
  }
  // Seek, stop and close are all sent even if an earlier one fails. Each failure is only logged.
  std::snprintf(command, sizeof(command), "seek MediaFile%d to start", n);
  Mci(command, "error stopping mp3 file seeking - %s\n");
  std::snprintf(command, sizeof(command), "stop MediaFile%d", n);
  Mci(command, "error stopping mp3 - %s\n");
  std::snprintf(command, sizeof(command), "close MediaFile%d", n);
  Mci(command, "error closing mp3 - %s\n");
  // Resetting the alias to 0 makes the next open use MediaFile1.
  Legacy().mediaAlias = 0;
}

void Mp3_OpenAndPlay(const char* name, bool loop) {
  std::string path = name;
  // A name that does not start with a separator is appended straight to the game directory string;
  // no separator is added here.
  if (name[0] != '\\' && name[0] != '/') path = std::string(GetGameDirectory()) + name;
  // The number goes up before the open, so each piece gets a fresh alias. After a stop it is 1;
  // after a finished piece at 3 it is 4.
  const int32_t n = ++Legacy().mediaAlias;
  const char* p = path.c_str();
  std::string command = "open \"" + path + "\" type mpegvideo alias MediaFile" + std::to_string(n);
  // Each step's failure is only logged; the later commands are still sent.
  Mci(command.c_str(), "error opening mp3 file %s - %s\n", p);
  command = "set MediaFile" + std::to_string(n) + " time format milliseconds";
  Mci(command.c_str(), "error opening set file time format for %s - %s\n", p);
  command = "set MediaFile" + std::to_string(n) + " seek exactly on";
  Mci(command.c_str(), "error opening set file seek exactly for %s - %s\n", p);
  command = "play MediaFile" + std::to_string(n) + (loop ? " repeat" : "");
  Mci(command.c_str(), "error playing file for %s - %s\n", p);
  // The stored music volume is applied to the newly opened alias.
  Mp3_SetVolume(Legacy().musicVolume);
}

// Copies the name into the music name buffer; false (after the open-error line) when it does
// not fit.
bool TakeMusicName(const char* name) {
  const size_t length = std::strlen(name);
  // The name must leave room for its terminator, so the longest accepted name is one byte shorter
  // than the buffer. The log borrows the media layer's bad-parameter text.
  if (length >= sizeof(Legacy().musicName)) {
    char text[1024];
    Mci_GetErrorString(kMciErrBadParameter, text, sizeof(text));
    DebugConsole->Output("error opening mp3 file %s - %s\n", name, text);
    return false;
  }
  std::memcpy(Legacy().musicName, name, length + 1);
  return true;
}

// Fade steps for `ms`: steps of 1000 / the room's speed milliseconds, at least one of each.
int32_t FadeSteps(int32_t ms) {
  const int32_t speed = g_soundProcess.roomSpeed != nullptr ? g_soundProcess.roomSpeed() : 0;
  // For example, at speed 60 a step is 16 ms (1000 / 60 truncated), so 1,000 ms gives 62 steps.
  // With no room callback or a speed of 0, 30 is used: 33 ms steps. A speed above 1000 would give
  // a step time of 0, which is held at 1 ms.
  const int32_t stepTime = std::max(1, 1000 / (speed > 0 ? speed : 30));
  // A time shorter than one step, zero or negative still gives one step.
  return std::max(1, ms / stepTime);
}

void SetGain(const HardwareSound* sound, uint32_t source) {
  // Each source's gain is the sound's own gain times the master gain, applied to that one source.
  alSourcef(source, AL_GAIN, sound->gain * Legacy().masterGain);
}

}  // namespace

HardwareSound* SoundHardware_Load(const uint8_t* bytes, uint32_t length) {
  if (g_sound.disabled) return nullptr;
  int32_t alutError = 0, alError = 0;
  const uint32_t buffer = AudioWave_CreateBuffer(bytes, length, &alutError, &alError);
  // The ALUT error is checked first, and its code is what gets logged.
  if (alutError != ALUT_ERROR_NO_ERROR) {
    DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError, alutGetErrorString(alutError));
    return nullptr;
  }
  if (alError != AL_NO_ERROR || buffer == 0) {
    DebugConsole->Output("AL error on load %08x(%d)\n", alError, alError);
    return nullptr;
  }
  HardwareSound* sound = new HardwareSound();
  sound->buffer = buffer;
  // All four sources share the one buffer, which gives four independent play positions.
  alGenSources(4, sound->sources);
  CheckHardwareErrors();
  for (uint32_t source : sound->sources) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    CheckHardwareErrors();
  }
  return sound;
}

void SoundHardware_Free(HardwareSound* sound) {
  if (sound == nullptr) return;
  // The sources are stopped before they are deleted, and the sources before the buffer they use.
  alSourceStopv(4, sound->sources);
  alDeleteSources(4, sound->sources);
  alDeleteBuffers(1, &sound->buffer);
  // Any error from the deletes is discarded, so SoundHardware_Tick's check does not report it
  // later.
  alGetError();
  delete sound;
}

void SoundHardware_Play(HardwareSound* sound, bool loop) {
  if (sound == nullptr || g_sound.disabled) return;
  const uint32_t source = sound->sources[sound->next];
  // Sources are used in turn, 0, 1, 2, 3, 0. The fifth play restarts the first source if it is
  // still playing.
  sound->next = (sound->next + 1) % 4;
  SetGain(sound, source);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
}

void SoundHardware_Stop(HardwareSound* sound) {
  if (sound == nullptr || g_sound.disabled) return;
  for (uint32_t source : sound->sources) alSourceStop(source);
}

bool SoundHardware_Playing(const HardwareSound* sound) {
  if (sound == nullptr || g_sound.disabled) return false;
  for (uint32_t source : sound->sources) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void SoundHardware_SetVolume(HardwareSound* sound, double volume, int32_t ms) {
  if (sound == nullptr || g_sound.disabled) return;
  const int32_t steps = FadeSteps(ms);
  // For example, going from 1.0 to 0.0 over 1,000 ms with no room takes 30 steps of about -0.0333.
  // SoundHardware_Tick applies one step per call.
  sound->step = static_cast<float>((volume - sound->gain) / steps);
  sound->steps = steps;
}

void SoundHardware_SetMusicVolume(double volume, int32_t ms) {
  if (g_sound.disabled) return;
  const int32_t steps = FadeSteps(ms);
  // The music's steps are not clamped the way a sound's gain is, so the volume lands wherever the
  // sum of the steps ends.
  Legacy().musicStep = static_cast<float>((volume - Legacy().musicVolume) / steps);
  Legacy().musicSteps = steps;
}

void SoundHardware_SetMasterVolume(float gain) { Legacy().masterGain = gain; }

void SoundHardware_PlayMP3(const char* name, bool loop) {
  if (g_sound.disabled || name == nullptr) return;
  // The previous piece is stopped before its name is overwritten.
  if (Legacy().musicName[0] != '\0') SoundHardware_StopMusic();
  // If the name is rejected, the old piece stays stopped and the name stays empty.
  if (!TakeMusicName(name)) return;
  Mp3_OpenAndPlay(Legacy().musicName, loop);
}

void SoundHardware_PlayMIDI(const char* name, bool loop) {
  if (g_sound.disabled || name == nullptr) return;
  if (Legacy().musicName[0] != '\0') SoundHardware_StopMusic();
  if (!TakeMusicName(name)) return;
  // The extension after the last '.' ("mid" or "midi") becomes "mp3", which is never longer.
  char* dot = std::strrchr(Legacy().musicName, '.');
  // The offset points just past the last dot, so "theme.midi" becomes "theme.mp3".
  const size_t at = dot != nullptr ? static_cast<size_t>(dot - Legacy().musicName) + 1 : std::strlen(Legacy().musicName);
  std::memcpy(Legacy().musicName + at, "mp3", 4);
  Mp3_OpenAndPlay(Legacy().musicName, loop);
}

void SoundHardware_StopMusic() {
  if (g_sound.disabled) return;
  // The name is cleared first, so the music counts as gone even if the media commands fail.
  Legacy().musicName[0] = '\0';
  Mp3_Stop();
}

bool SoundHardware_MusicPlaying() {
  if (g_sound.disabled) return false;
  char mode[1024];
  Mp3_Mode(mode, sizeof(mode));
  // Unlike Mp3_IsActive, a paused piece does not count as playing here.
  return strcasecmp(mode, "playing") == 0;
}

void SoundHardware_Tick() {
  if (g_sound.disabled) return;
  // Any pending AL error is logged under the tick's name.
  Audio_CheckError("SoundHardware::Tick");
  GrowArray<SoundSlot>& slots = Legacy().slots;
  for (int32_t i = 0; i < slots.Count(); ++i) {
    HardwareSound* sound = slots[i].hardware;
    // Slots not in use, slots without a sound and finished fades are skipped.
    if (slots[i].inUse == 0 || sound == nullptr || sound->steps <= 0) continue;
    // The gain is held to [0, 1] each step, so rounding in the step size cannot push it past
    // either edge.
    sound->gain = std::clamp(sound->gain + sound->step, 0.0f, 1.0f);
    --sound->steps;
    for (uint32_t source : sound->sources) {
      ALint state = AL_STOPPED;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      // Only playing sources take the new gain now. The others pick it up through SetGain at their
      // next play.
      if (state == AL_PLAYING) SetGain(sound, source);
    }
  }
  // The music takes one fade step per tick, the same as the sounds.
  if (Legacy().musicSteps > 0) {
    --Legacy().musicSteps;
    Legacy().musicVolume += Legacy().musicStep;
    Mp3_SetVolume(Legacy().musicVolume);
  }
  Mci_Tick();
}
