#include "sound/Sound_Device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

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
#include "sound/Audio_Main.h"
#include "sound/Sound_State.h"

namespace {

// The most frames one render call mixes; a longer stretch is mixed in blocks of this size.
constexpr int32_t kRenderBlockFrames = 4096;
// The most frames a capture keeps (30 minutes); the rest of a longer run is not kept.
constexpr int64_t kCaptureMostFrames = int64_t{kSoundDeviceRate} * 60 * 30;
// The longest the loopback render waits for the Ogg players, each time (real time).
constexpr int64_t kAwaitPlayersUs = 500000;

void CheckHardwareErrors() {
  const ALenum al = alGetError();
  if (al != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", al, al);
  const ALenum alut = alutGetError();
  if (alut != ALUT_ERROR_NO_ERROR) DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

// ---- Window: freealut's device ----

bool OpenWindow() {
  int argc = 0;
  char empty[1] = {'\0'};
  char* argv[] = {empty, nullptr};
  if (alutInit(&argc, argv) != AL_TRUE) {
    DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
    return false;
  }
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
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kSoundDeviceRate, ALC_HRTF_SOFT, ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  d.context = alcCreateContext(d.loopback, attributes);
  if (d.context == nullptr || alcMakeContextCurrent(d.context) != ALC_TRUE) {
    DebugConsole->Output("Sound: the loopback device has no context\n");
    if (d.context != nullptr) alcDestroyContext(d.context);
    alcCloseDevice(d.loopback);
    d.context = nullptr;
    d.loopback = nullptr;
    return false;
  }
  if (alutInitWithoutContext(nullptr, nullptr) != AL_TRUE) {
    DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(alutGetError()));
  } else {
    d.alutStarted = true;
  }
  d.openedAtUs = Timing_GetMicroseconds();
  d.framesRendered = 0;
  d.capturing = SoundHardware_CapturePath() != nullptr;
  return true;
}

// Keeps `frames` mixed frames as 16-bit samples.
void Capture(const float* mix, int32_t frames) {
  SoundDevice& d = g_sound.device;
  if (!d.capturing || d.captureFrames >= kCaptureMostFrames) return;
  const int64_t kept = std::min<int64_t>(frames, kCaptureMostFrames - d.captureFrames);
  const int64_t need = (d.captureFrames + kept) * kSoundDeviceChannels;
  Grow_Reserve(d.capture, d.captureCapacity, need);
  int16_t* out = d.capture + d.captureFrames * kSoundDeviceChannels;
  for (int64_t i = 0; i < kept * kSoundDeviceChannels; ++i) {
    const float scaled = std::nearbyint(mix[i] * 32768.0f);
    out[i] = static_cast<int16_t>(scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled));
  }
  d.captureFrames += kept;
}

void RenderLoopback(int32_t frames) {
  SoundDevice& d = g_sound.device;
  if (d.loopback == nullptr || frames <= 0) return;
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
  g_sound.ogg.AwaitPlayers(kAwaitPlayersUs);
}

void CloseLoopback() {
  SoundDevice& d = g_sound.device;
  if (d.alutStarted) alutExit();
  d.alutStarted = false;
  alcMakeContextCurrent(nullptr);
  if (d.context != nullptr) alcDestroyContext(d.context);
  if (d.loopback != nullptr) alcCloseDevice(d.loopback);
  d.context = nullptr;
  d.loopback = nullptr;
}

constexpr SoundDeviceBackend kWindow = {OpenWindow, [](int32_t) {}, CloseWindow};
constexpr SoundDeviceBackend kLoopback = {OpenLoopback, RenderLoopback, CloseLoopback};

const SoundDeviceBackend* BackendOf(SoundDeviceKind kind) {
  switch (kind) {
    case SoundDeviceKind::kWindow: return &kWindow;
    case SoundDeviceKind::kLoopback: return &kLoopback;
    case SoundDeviceKind::kNone: break;
  }
  return nullptr;
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

const SoundDeviceBackend* SoundDevice_Window() { return &kWindow; }
const SoundDeviceBackend* SoundDevice_Loopback() { return &kLoopback; }

const SoundDeviceBackend* SoundDevice_Chosen() {
  return OS_IsHeadless() || SoundHardware_CapturePath() != nullptr ? &kLoopback : &kWindow;
}

void SoundHardware_Init() {
  if (g_sound.disabled) return;
  SoundDevice& d = g_sound.device;
  d.initialised = true;
  if (d.kind != SoundDeviceKind::kNone) return;  // already open
  const SoundDeviceBackend* backend = SoundDevice_Chosen();
  if (!backend->open()) {
    g_sound.disabled = true;
    return;
  }
  d.kind = backend == &kLoopback ? SoundDeviceKind::kLoopback : SoundDeviceKind::kWindow;
}

void SoundHardware_Quit() {
  SoundDevice& d = g_sound.device;
  if (g_sound.disabled || !d.initialised) return;
  Audio_Quit();
  // Sync groups may exist without the engine; nothing of the players outlives the device.
  g_sound.ogg.Shutdown();
  if (const SoundDeviceBackend* backend = BackendOf(d.kind)) backend->close();
  d.kind = SoundDeviceKind::kNone;
  d.initialised = false;
}

void SoundHardware_Render() {
  SoundDevice& d = g_sound.device;
  if (d.kind != SoundDeviceKind::kLoopback) return;
  const int64_t elapsed = Timing_GetMicroseconds() - d.openedAtUs;
  const int64_t due = elapsed > 0 ? elapsed * kSoundDeviceRate / 1000000 : 0;
  int64_t frames = due - d.framesRendered;
  while (frames > 0) {
    const int32_t n = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    kLoopback.render(n);
    frames -= n;
  }
}

int64_t SoundHardware_FramesRendered() { return g_sound.device.framesRendered; }

const char* SoundHardware_CapturePath() {
  const char* path = std::getenv("RUNNER_AUDIO_CAPTURE");
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

const int16_t* SoundHardware_CaptureSamples(int64_t* frames) {
  *frames = g_sound.device.captureFrames;
  return g_sound.device.capture;
}

bool SoundHardware_WriteCapture(const char* path) {
  const SoundDevice& d = g_sound.device;
  const int64_t frames = g_sound.disabled ? 0 : d.captureFrames;
  const uint32_t dataBytes = static_cast<uint32_t>(frames * kSoundDeviceChannels * 2);
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, 1);  // PCM
  PutU16(header + 22, kSoundDeviceChannels);
  PutU32(header + 24, kSoundDeviceRate);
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
    for (; n + 2 <= sizeof(block) && i < samples; n += 2, ++i) PutU16(block + n, static_cast<uint16_t>(d.capture[i]));
    written = std::fwrite(block, 1, n, file) == n;
  }
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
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
