// The audio benchmark: 128 looping voices of a mono 22,050 Hz sound on the loopback device.
//   engine  SoundTick: the audio engine's per-frame update (each voice's gain written) and the
//           render of one frame's 735 samples at 60 frames a second
//   raw     the same sources in the same run through OpenAL alone: one AL_GAIN write each and
//           the same 735-sample render
// Each side runs 120 frames, alternately, RUNS times (default 25); the best run of each counts.
// Prints both times per frame, the ratio and the engine's share of one core at 60 frames a
// second; exits non-zero when the ratio is above 1.25, the share above 2% or a voice is not
// playing. Run by BENCH=audio bash scripts/bench.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/BoundedReader.h"
#include "option/Option_Main.h"
#include "os/OS_Clock.h"
#include "run/Run_Hooks.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"

namespace {

constexpr int kVoices = 128;
constexpr int kFrames = 120;
constexpr int32_t kSamplesPerFrame = 735;

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One second of a 440 Hz sine, mono 16-bit at 22,050 Hz.
std::vector<uint8_t> MonoWav() {
  std::vector<uint8_t> b;
  const uint32_t frames = 22050;
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  tag("RIFF");
  PutU32(b, 36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  PutU32(b, 16);
  PutU32(b, 1u | (1u << 16));
  PutU32(b, 22050);
  PutU32(b, 44100);
  PutU32(b, 2u | (16u << 16));
  tag("data");
  PutU32(b, frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(std::lround(4000 * std::sin(2 * M_PI * 440.0 * i / 22050.0)));
    b.push_back(static_cast<uint8_t>(s)), b.push_back(static_cast<uint8_t>(s >> 8));
  }
  return b;
}

// An image whose start is a sound chunk of one WAV sound (entry 0 of the audio block that
// follows at 48).
std::vector<uint8_t> GameImage() {
  std::vector<uint8_t> b;
  PutU32(b, 1);
  PutU32(b, 8);
  for (uint32_t w : {44u, 101u, 0u, 0u, 0u, 0x3F800000u, 0u, 0u, 0u}) PutU32(b, w);
  PutU32(b, 0x646E73);  // "snd"
  const std::vector<uint8_t> wav = MonoWav();
  PutU32(b, 1);
  PutU32(b, 56);
  PutU32(b, static_cast<uint32_t>(wav.size()));
  b.insert(b.end(), wav.begin(), wav.end());
  return b;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 25;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  setenv("RUNNER_HEADLESS", "1", 1);
  Run_InstallHooks();
  Timing_SetClockSource(Timing_VirtualClockSource());
  Timing_Init();
  g_Options.UseNewAudio = true;
  std::vector<uint8_t> image = GameImage();
  BoundedReader whole(image.data(), image.size());
  BoundedReader sond = whole.At(0, image.size());
  BoundedReader audo = whole.At(48, image.size() - 48);
  if (!Audio_Load(sond) || !Audio_WAVs(audo, 0)) return 1;
  Sound_InitHardware();
  Audio_Prepare();
  if (g_sound.device.loopback == nullptr || Audio_GetSound(0) == nullptr || Audio_GetSound(0)->alBuffer == 0) {
    std::fprintf(stderr, "audio_bench: no loopback device or no buffer\n");
    return 1;
  }
  for (int i = 0; i < kVoices; ++i) Audio_PlaySimpleSound(0, 1.0f, 1);

  std::vector<float> mix(kSamplesPerFrame * 2);
  double engineBest = 1e300, rawBest = 1e300;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      Timing_VirtualClockSource()->advance(16667);
      SoundTick();
    }
    auto end = std::chrono::steady_clock::now();
    engineBest = std::min(engineBest, Ms(start, end) / kFrames);

    const AudioEngineState& e = g_sound.audio;
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      for (int v = 0; v < e.voiceCount; ++v) alSourcef(e.pool[v], AL_GAIN, 1.0f);
      alcRenderSamplesSOFT(g_sound.device.loopback, mix.data(), kSamplesPerFrame);
    }
    end = std::chrono::steady_clock::now();
    rawBest = std::min(rawBest, Ms(start, end) / kFrames);
  }
  int playing = 0;
  for (int v = 0; v < g_sound.audio.voiceCount; ++v) playing += Audio_IsPlaying(g_sound.audio.voices[v].voiceId);

  const double ratio = engineBest / rawBest;
  const double share = engineBest / (1000.0 / 60.0) * 100.0;
  std::printf("audio: %d looping voices, %d samples a frame\n", kVoices, kSamplesPerFrame);
  std::printf("  engine (SoundTick)  %.4f ms a frame  (%.2f%% of a core at 60 fps)\n", engineBest, share);
  std::printf("  raw OpenAL          %.4f ms a frame  (%.2f%%)\n", rawBest, rawBest / (1000.0 / 60.0) * 100.0);
  std::printf("  ratio engine/raw    %.3f (limit 1.25); voices playing %d\n", ratio, playing);
  Sound_Quit();
  const bool ok = ratio <= 1.25 && share < 2.0 && playing == kVoices;
  if (!ok) std::printf("audio: FAILED\n");
  return ok ? 0 : 1;
}
