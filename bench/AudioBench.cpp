// The audio benchmark: 128 looping voices of a mono 22,050 Hz sound on the loopback device.
//   engine  SoundTick: the audio engine's per-frame update (each voice's gain written) and the
//           render of one frame's 735 samples at 60 frames a second
//   raw     the same sources in the same run through OpenAL alone: one AL_GAIN write each and
//           the same 735-sample render
// Each side runs 120 frames, alternately, RUNS times (default 25); the best run of each counts.
// Prints both times per frame, the ratio and the engine's share of one core at 60 frames a
// second; exits non-zero when the ratio is above 1.25, the share above 2% or a voice is not
// playing.
// Then emitters: the 128 voices played on 16 emitters that move every frame, paired runs, medians:
//   emitters SoundTick (each emitter's voices placed: position and velocity, each voice's gain)
//            with its 735-sample render, against OpenAL alone writing the same position, velocity
//            and gain of every source and rendering the same: within 1.3x
// Then Ogg Vorbis, against a raw ov_read loop over the same 10-s stereo 44,100 Hz stream (made by
// oggenc) in the same run, paired runs, medians:
//   whole    DecompressOgg of the stream (its OpenAL buffer made) against the raw loop keeping
//            every byte it reads in one block: within 1.1x and over 200x real time
//   streams  32 looping voices of it streamed by the players for 5 s of mixed sound: the players'
//            CPU time (the process's less the main thread's) within 1.2x of the raw loop's CPU
//            time decoding as many bytes
// Then music through the media layer (os/OS_Mci.h) against a raw mpg123_read loop over the same
// 10-s stereo 44,100 Hz MP3 (made by lame) in the same run, paired runs, medians:
//   music    10 s of the piece played with "repeat" and rendered frame by frame: the time spent in
//            the layer's refills (decode and queue) within 1.1x of the raw loop decoding as many
//            frames, and under 1% of a core at 60 frames a second
// Run by BENCH=audio bash scripts/bench.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <mpg123.h>
#include <tremor/ivorbisfile.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/BoundedReader.h"
#include "option/Option_Main.h"
#include "os/OS_Clock.h"
#include "os/OS_Mci.h"
#include "run/Run_Hooks.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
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

// ---- Ogg Vorbis ----

constexpr int kOggSeconds = 10;
constexpr int kStreams = 32;
constexpr int kStreamFrames = 300;  // 5 s at 60 frames a second

// Ten seconds of a stereo chord encoded by oggenc (fixed serial); empty when it fails.
std::vector<uint8_t> TenSecondsOgg() {
  const std::string raw = "/tmp/audio_bench_tone.raw", ogg = "/tmp/audio_bench_tone.ogg";
  std::vector<char> bytes;
  for (int i = 0; i < 44100 * kOggSeconds; ++i) {
    const double t = i / 44100.0;
    const auto l = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 440 * t) + 0.5 * std::sin(2 * M_PI * 1320 * t)));
    const auto r = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 550 * t) + 0.5 * std::sin(2 * M_PI * 2200 * t)));
    for (int16_t v : {l, r}) bytes.push_back(static_cast<char>(v & 0xFF)), bytes.push_back(static_cast<char>(v >> 8));
  }
  std::ofstream(raw, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string command = "oggenc -Q -s 1 -r -B 16 -C 2 -R 44100 -o " + ogg + " " + raw;
  std::vector<uint8_t> out;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(ogg, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(raw.c_str());
  std::remove(ogg.c_str());
  return out;
}

// The raw loop: `bytes` bytes of 16-bit samples read with ov_read, rewinding with ov_raw_seek at
// the end; the bytes read. Into one 64 KB block used again and again, as the players decode, or
// (`keep`) into one block of all the bytes, allocated first, as a whole decode must keep them.
int64_t RawDecode(const std::vector<uint8_t>& ogg, int64_t bytes, bool keep = false) {
  struct Source {
    const std::vector<uint8_t>* ogg;
    size_t at;
  } source{&ogg, 0};
  ov_callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* data) -> size_t {
        Source* s = static_cast<Source*>(data);
        const size_t n = std::min(size * count, s->ogg->size() - s->at);
        std::memcpy(out, s->ogg->data() + s->at, n);
        s->at += n;
        return n;
      },
      [](void* data, ogg_int64_t offset, int whence) -> int {
        Source* s = static_cast<Source*>(data);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->at) : int64_t(s->ogg->size());
        if (base + offset < 0 || base + offset > int64_t(s->ogg->size())) return -1;
        s->at = static_cast<size_t>(base + offset);
        return 0;
      },
      [](void*) -> int { return 0; }, [](void* data) -> long { return long(static_cast<Source*>(data)->at); }};
  OggVorbis_File vf;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return 0;
  static std::vector<char> block(65536);
  std::unique_ptr<char[]> whole(keep ? new char[static_cast<size_t>(bytes)] : nullptr);
  int64_t done = 0;
  int link = 0;
  while (done < bytes) {
    char* into = keep ? whole.get() + done : block.data();
    const long n = ov_read(&vf, into, static_cast<int>(std::min<int64_t>(65536, bytes - done)), &link);
    if (n < 0) break;
    if (n == 0) {
      if (ov_raw_seek(&vf, 0) != 0) break;
      continue;
    }
    done += n;
  }
  ov_clear(&vf);
  return done;
}

double CpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// DecompressOgg against the raw loop over the whole stream.
bool OggWhole(const std::vector<uint8_t>& ogg, int runs) {
  AudioSound sound;
  sound.data = ogg.data();
  sound.dataLength = static_cast<uint32_t>(ogg.size());
  std::vector<double> ours, raw;
  bool agree = true;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    const uint32_t buffer = DecompressOgg(&sound);
    auto end = std::chrono::steady_clock::now();
    ours.push_back(Ms(start, end));
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alDeleteBuffers(1, &buffer);
    start = std::chrono::steady_clock::now();
    const int64_t bytes = RawDecode(ogg, int64_t{44100} * 4 * kOggSeconds, true);
    end = std::chrono::steady_clock::now();
    raw.push_back(Ms(start, end));
    agree = agree && bytes == size;
  }
  const double oursMs = Median(ours), rawMs = Median(raw);
  const double ratio = oursMs / rawMs, realTime = kOggSeconds * 1000.0 / oursMs;
  std::printf("ogg whole: DecompressOgg of %d s stereo 44,100 Hz\n", kOggSeconds);
  std::printf("  DecompressOgg  %.2f ms  (%.0fx real time, limit over 200x)\n", oursMs, realTime);
  std::printf("  raw ov_read    %.2f ms  (%.0fx real time)\n", rawMs, kOggSeconds * 1000.0 / rawMs);
  std::printf("  ratio          %.3f (limit 1.10)%s\n", ratio, agree ? "" : "  DISAGREE: the sizes differ");
  return agree && ratio <= 1.10 && realTime > 200.0;
}

// 32 streamed voices against the raw loop decoding as many bytes.
bool OggStreams(const std::vector<uint8_t>& ogg, int runs) {
  // Sound 0 becomes a compressed sound of the stream (the WAV voices are gone).
  Audio_StopAll(true);
  AudioSound* s = Audio_GetSound(0);
  s->compressed = true;
  s->data = ogg.data();
  s->dataLength = static_cast<uint32_t>(ogg.size());
  std::vector<double> ours, raw;
  int playing = 0;
  for (int r = 0; r < runs; ++r) {
    std::vector<int32_t> voices;
    for (int v = 0; v < kStreams; ++v) voices.push_back(Audio_PlaySimpleSound(0, 1.0f, 1));
    const double process0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    for (int f = 0; f < kStreamFrames; ++f) {
      Timing_VirtualClockSource()->advance(16667);
      SoundTick();
    }
    const double players = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0) - (CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0);
    // Every buffer a player filled: the ones played and the two still queued.
    int64_t bytes = 0;
    playing = 0;
    for (int32_t id : voices) {
      AudioVoice* v = Audio_FindVoice(id);
      if (v == nullptr) continue;
      playing += Audio_IsPlaying(id);
      COggThread* player = nullptr;
      SOggChannel* c = g_sound.ogg.ChannelOf(v->sourceIndex, &player);
      std::lock_guard<std::mutex> hold(player->lock);
      bytes += (int64_t{c->playedBuffers} + 2) * kOggHalfBytes;
    }
    Audio_StopAll(true);
    for (int f = 0; f < 3; ++f) {
      Timing_VirtualClockSource()->advance(16667);
      SoundTick();
    }
    ours.push_back(players);
    const double rawStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    RawDecode(ogg, bytes);
    raw.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - rawStart);
  }
  const double oursMs = Median(ours), rawMs = Median(raw);
  const double ratio = oursMs / rawMs;
  std::printf("ogg streams: %d looping streamed voices for %d frames (%.1f s)\n", kStreams, kStreamFrames,
              kStreamFrames / 60.0);
  std::printf("  player threads  %.2f ms of CPU\n", oursMs);
  std::printf("  raw ov_read     %.2f ms of CPU for as many bytes\n", rawMs);
  std::printf("  ratio           %.3f (limit 1.20); voices playing %d\n", ratio, playing);
  return ratio <= 1.20 && playing == kStreams;
}

// ---- Music through the media layer ----

constexpr const char* kMusicPath = "/tmp/audio_bench_music.mp3";
constexpr int kMusicFrames = 600;  // 10 s at 60 frames a second
// What the layer keeps queued: 22 blocks of 4,096 frames.
constexpr int64_t kMusicQueuedFrames = 22 * 4096;

// Ten seconds of a stereo chord encoded by lame at 128 kbit/s; false when it fails.
bool TenSecondsMp3() {
  const std::string raw = "/tmp/audio_bench_music.raw";
  std::vector<char> bytes;
  for (int i = 0; i < 44100 * 10; ++i) {
    const double t = i / 44100.0;
    const auto l = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 330 * t) + 0.5 * std::sin(2 * M_PI * 990 * t)));
    const auto r = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 440 * t) + 0.5 * std::sin(2 * M_PI * 1760 * t)));
    for (int16_t v : {l, r}) bytes.push_back(static_cast<char>(v & 0xFF)), bytes.push_back(static_cast<char>(v >> 8));
  }
  std::ofstream(raw, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string command = std::string("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m j -b 128 ") +
                              raw + " " + kMusicPath;
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(raw.c_str());
  return ok;
}

// The raw loop: `frames` stereo frames read with mpg123_read in blocks of 4,096 frames, rewinding
// at the end, as the layer decodes; the frames read.
int64_t RawMp3(int64_t frames) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  const int fd = open(kMusicPath, O_RDONLY);
  long rate = 0;
  int channels = 0, encoding = 0;
  mpg123_open_fd(h, fd);
  mpg123_getformat(h, &rate, &channels, &encoding);
  mpg123_format_none(h);
  mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
  static int16_t block[4096 * 2];
  int64_t read = 0;
  while (read < frames) {
    size_t done = 0;
    const int rc = mpg123_read(h, reinterpret_cast<unsigned char*>(block), sizeof(block), &done);
    read += static_cast<int64_t>(done / 4);
    if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)) mpg123_seek(h, 0, SEEK_SET);
  }
  mpg123_delete(h);
  close(fd);
  return read;
}

// The piece played with "repeat" through the layer: the refills' time against the raw loop's.
bool Music(int runs) {
  if (!TenSecondsMp3()) {
    std::fprintf(stderr, "audio_bench: lame could not make the music\n");
    return false;
  }
  Mci_SetOpener([](const char* path) { return open(path, O_RDONLY); });
  const std::string openCommand = std::string("open \"") + kMusicPath + "\" type mpegvideo alias M";
  std::vector<float> mix(kSamplesPerFrame * 2);
  std::vector<double> ours, raw;
  bool playing = true;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    bool ok = Mci_SendString(openCommand.c_str(), nullptr, 0) == kMciOk &&
              Mci_SendString("play M repeat", nullptr, 0) == kMciOk;
    double ms = Ms(start, std::chrono::steady_clock::now());
    for (int f = 0; f < kMusicFrames; ++f) {
      alcRenderSamplesSOFT(g_sound.device.loopback, mix.data(), kSamplesPerFrame);
      start = std::chrono::steady_clock::now();
      Mci_Tick();
      ms += Ms(start, std::chrono::steady_clock::now());
    }
    char mode[16] = "";
    Mci_SendString("status M mode", mode, sizeof(mode));
    playing = playing && ok && std::strcmp(mode, "playing") == 0;
    Mci_SendString("close M", nullptr, 0);
    ours.push_back(ms);
    start = std::chrono::steady_clock::now();
    RawMp3(int64_t{kMusicFrames} * kSamplesPerFrame + kMusicQueuedFrames);
    raw.push_back(Ms(start, std::chrono::steady_clock::now()));
  }
  std::remove(kMusicPath);
  const double oursMs = Median(ours), rawMs = Median(raw);
  const double ratio = oursMs / rawMs, share = oursMs / kMusicFrames / (1000.0 / 60.0) * 100.0;
  std::printf("music: a 10-s stereo MP3 through the media layer for %d frames\n", kMusicFrames);
  std::printf("  layer (decode, refill)  %.2f ms  (%.3f%% of a core at 60 fps, limit 1%%)\n", oursMs, share);
  std::printf("  raw mpg123_read         %.2f ms for as many frames\n", rawMs);
  std::printf("  ratio                   %.3f (limit 1.10)%s\n", ratio, playing ? "" : "  NOT PLAYING");
  return playing && ratio <= 1.10 && share < 1.0;
}

// ---- Emitters ----

constexpr int kEmitters = 16;

// Emitter i's place in frame f: on a circle of radius 200 round the listener, turning.
void EmitterPlace(int i, int f, float* x, float* y, float* vx, float* vy) {
  const double a = 2 * M_PI * i / kEmitters + f * 0.05;
  *x = static_cast<float>(200 * std::cos(a));
  *y = static_cast<float>(200 * std::sin(a));
  *vx = static_cast<float>(-10 * std::sin(a));
  *vy = static_cast<float>(10 * std::cos(a));
}

bool Emitters(int runs) {
  Audio_StopAll(true);
  int32_t emitters[kEmitters];
  for (int i = 0; i < kEmitters; ++i) emitters[i] = Audio_EmitterCreate();
  for (int v = 0; v < kVoices; ++v) Audio_PlaySound(emitters[v % kEmitters], 0, 1, 1.0f);
  std::vector<float> mix(kSamplesPerFrame * 2);
  std::vector<double> ours, raw;
  int frame = 0;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f, ++frame) {
      for (int i = 0; i < kEmitters; ++i) {
        float x, y, vx, vy;
        EmitterPlace(i, frame, &x, &y, &vx, &vy);
        Audio_SetEmitterPosition(emitters[i], x, y, 0);
        Audio_SetEmitterVelocity(emitters[i], vx, vy, 0);
      }
      Timing_VirtualClockSource()->advance(16667);
      SoundTick();
    }
    auto end = std::chrono::steady_clock::now();
    ours.push_back(Ms(start, end) / kFrames);

    const AudioEngineState& e = g_sound.audio;
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f, ++frame) {
      for (int i = 0; i < kEmitters; ++i) {
        float x, y, vx, vy;
        EmitterPlace(i, frame, &x, &y, &vx, &vy);
        for (int v = i; v < e.voiceCount; v += kEmitters) {
          alSource3f(e.pool[v], AL_POSITION, x, y, 0);
          alSource3f(e.pool[v], AL_VELOCITY, vx, vy, 0);
          alSourcef(e.pool[v], AL_GAIN, 1.0f);
        }
      }
      alcRenderSamplesSOFT(g_sound.device.loopback, mix.data(), kSamplesPerFrame);
    }
    end = std::chrono::steady_clock::now();
    raw.push_back(Ms(start, end) / kFrames);
  }
  int playing = 0;
  for (int v = 0; v < g_sound.audio.voiceCount; ++v) {
    const AudioVoice& voice = g_sound.audio.voices[v];
    playing += Audio_IsPlaying(voice.voiceId) && voice.emitter != nullptr;
  }
  const double oursMs = Median(ours), rawMs = Median(raw);
  const double ratio = oursMs / rawMs;
  std::printf("emitters: %d looping voices on %d moving emitters, %d samples a frame\n", kVoices, kEmitters,
              kSamplesPerFrame);
  std::printf("  engine (SoundTick)  %.4f ms a frame (median)\n", oursMs);
  std::printf("  raw OpenAL          %.4f ms a frame\n", rawMs);
  std::printf("  ratio               %.3f (limit 1.30); voices playing on emitters %d\n", ratio, playing);
  return ratio <= 1.30 && playing == kVoices;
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
  bool ok = ratio <= 1.25 && share < 2.0 && playing == kVoices;
  ok = Emitters(runs) && ok;

  const std::vector<uint8_t> ogg = TenSecondsOgg();
  if (ogg.empty()) {
    std::fprintf(stderr, "audio_bench: oggenc could not make the stream (vorbis-tools)\n");
    return 1;
  }
  ok = OggWhole(ogg, runs) && ok;
  ok = OggStreams(ogg, std::max(3, runs / 3)) && ok;
  ok = Music(std::max(3, runs / 3)) && ok;
  Sound_Quit();
  if (!ok) std::printf("audio: FAILED\n");
  return ok ? 0 : 1;
}
