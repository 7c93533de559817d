// Fixtures of the audio engine tests: WAV images built in memory, the sound, group and audio
// chunks written with the game-data builder, group files, and a fixture that loads such a game,
// opens the loopback device on a virtual clock and renders frame by frame.
#pragma once

#include <AL/al.h>
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "os/OS_Clock.h"
#include "runner/GameData.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Device.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace audiotest {

using testsupport::ByteWriter;
using testsupport::GameDataBuilder;

inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A 16-bit PCM WAV image of interleaved samples.
inline std::vector<uint8_t> Wav16(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  PutTag(b, "RIFF");
  PutU32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  PutU32(b, 16);
  b.push_back(1), b.push_back(0);  // PCM
  b.push_back(static_cast<uint8_t>(channels)), b.push_back(0);
  PutU32(b, static_cast<uint32_t>(rate));
  PutU32(b, static_cast<uint32_t>(rate * channels * 2));
  b.push_back(static_cast<uint8_t>(channels * 2)), b.push_back(0);
  b.push_back(16), b.push_back(0);
  PutTag(b, "data");
  PutU32(b, dataBytes);
  for (int16_t s : samples) b.push_back(static_cast<uint8_t>(s)), b.push_back(static_cast<uint8_t>(s >> 8));
  return b;
}

// `frames` stereo frames of a sine of `hz` at `amplitude` on both channels, at 44,100 Hz.
inline std::vector<int16_t> Tone(double hz, int frames, int amplitude = 8000) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    out.push_back(s), out.push_back(s);
  }
  return out;
}

// Interleaved 16-bit samples encoded as Ogg Vorbis by oggenc (fixed serial, so the same samples
// always give the same bytes); empty when oggenc fails.
inline std::vector<uint8_t> OggEncode(const std::vector<int16_t>& samples, int channels, int rate) {
  testsupport::TempDir dir;
  const std::string raw = dir.file("in.raw"), ogg = dir.file("out.ogg");
  FILE* f = std::fopen(raw.c_str(), "wb");
  for (int16_t s : samples) std::fputc(s & 0xFF, f), std::fputc((s >> 8) & 0xFF, f);
  std::fclose(f);
  const std::string command = "oggenc -Q -s 1 -r -B 16 -C " + std::to_string(channels) + " -R " +
                              std::to_string(rate) + " -o '" + ogg + "' '" + raw + "'";
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = testsupport::ReadFile(ogg);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The samples of an Ogg Vorbis stream decoded whole by Tremor, as the engine's decoders read it.
inline std::vector<int16_t> OggDecode(const std::vector<uint8_t>& bytes) {
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } source{&bytes, 0};
  ov_callbacks callbacks = {
      [](void* out, size_t size, size_t count, void* data) -> size_t {
        Source* s = static_cast<Source*>(data);
        const size_t n = std::min(size * count, s->bytes->size() - s->at);
        std::memcpy(out, s->bytes->data() + s->at, n);
        s->at += n;
        return n;
      },
      [](void* data, ogg_int64_t offset, int whence) -> int {
        Source* s = static_cast<Source*>(data);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->at) : int64_t(s->bytes->size());
        if (base + offset < 0 || base + offset > int64_t(s->bytes->size())) return -1;
        s->at = static_cast<size_t>(base + offset);
        return 0;
      },
      [](void*) -> int { return 0; }, [](void* data) -> long { return static_cast<long>(static_cast<Source*>(data)->at); }};
  OggVorbis_File vf;
  std::vector<int16_t> out;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return out;
  char block[4096];
  int link = 0;
  for (long n; (n = ov_read(&vf, block, sizeof(block), &link)) > 0;) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(out.data() + at, block, static_cast<size_t>(n) & ~size_t{1});
  }
  ov_clear(&vf);
  return out;
}

// One sound entry of the SOND chunk.
struct SoundEntry {
  std::string name;
  int32_t kind = 101;  // a WAV in memory
  float gain = 1.0f;
  int32_t group = 0;
  int32_t audioEntry = 0;
  std::optional<std::string> fileName = std::string("sound.wav");
  bool present = true;
};

inline void Sond(GameDataBuilder& g, const std::vector<SoundEntry>& sounds) {
  g.Chunk("SOND", [&](ByteWriter& w) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < sounds.size(); ++i) labels.push_back(sounds[i].present ? "sond#" + std::to_string(i) : "");
    w.Table(labels);
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (!sounds[i].present) continue;
      const SoundEntry& s = sounds[i];
      w.Label(labels[i]).Name(s.name).I32(s.kind).U32(0).NameOrNone(s.fileName).U32(0);
      uint32_t gainBits;
      std::memcpy(&gainBits, &s.gain, 4);
      w.U32(gainBits).U32(0).I32(s.group).I32(s.audioEntry);
    }
  });
}

inline void Agrp(GameDataBuilder& g, const std::vector<std::string>& names) {
  g.Chunk("AGRP", [&](ByteWriter& w) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < names.size(); ++i) labels.push_back("agrp#" + std::to_string(i));
    w.Table(labels);
    for (size_t i = 0; i < names.size(); ++i) w.Label(labels[i]).Name(names[i]);
  });
}

inline void Audo(GameDataBuilder& g, const std::vector<std::vector<uint8_t>>& entries) {
  g.Chunk("AUDO", [&](ByteWriter& w) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < entries.size(); ++i) labels.push_back("audo#" + std::to_string(i));
    w.Table(labels);
    for (size_t i = 0; i < entries.size(); ++i) {
      w.Label(labels[i]).U32(static_cast<uint32_t>(entries[i].size())).Raw(entries[i]);
      while (w.Size() % 4 != 0) w.U8(0);
    }
  });
}

// An audio group file: two ignored words, "AUDO", the payload length, then the audio block with
// offsets from the start of the file.
inline std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> payload;
  PutU32(payload, static_cast<uint32_t>(entries.size()));
  uint32_t at = 16 + 4 + 4 * static_cast<uint32_t>(entries.size());
  for (const auto& e : entries) {
    PutU32(payload, at);
    at += 4 + static_cast<uint32_t>(e.size());
  }
  for (const auto& e : entries) {
    PutU32(payload, static_cast<uint32_t>(e.size()));
    payload.insert(payload.end(), e.begin(), e.end());
  }
  std::vector<uint8_t> file;
  PutTag(file, "FORM");
  PutU32(file, 0);
  PutTag(file, "AUDO");
  PutU32(file, static_cast<uint32_t>(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// The engine over a game built by the test: the loopback device on a virtual clock (60 frames a
// second: 735 frames rendered per Frame()), the log kept, events posted recorded.
class AudioTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_soundProcess = SoundProcess{};
    m_saved = DebugConsole;
    DebugConsole = &m_console;
    Timing_SetClockSource(Timing_VirtualClockSource());
    Timing_Init();
    s_posted.clear();
    AudioGroup_SetEventPoster([](int32_t map, int32_t event) { s_posted.push_back({map, event}); });
  }
  void TearDown() override {
    Sound_Quit();
    if (HasFailure()) std::fprintf(stderr, "The engine logged:\n%s", m_console.Text().c_str());
    DebugConsole = m_saved;
    AudioGroup_SetEventPoster(nullptr);
    RuntimeTest::TearDown();
    Timing_SetClockSource(nullptr);
    Timing_Init();
    g_soundProcess = SoundProcess{};
  }

  // A game using the engine: one sound per entry, the WAVs of group 0 in AUDO, the groups named.
  bool LoadGame(const std::vector<SoundEntry>& sounds, const std::vector<std::vector<uint8_t>>& wavs,
                const std::vector<std::string>& groups = {}) {
    GameDataBuilder g;
    testsupport::GameOptions options;
    options.newAudio = true;
    g.Gen8().OptnNew(options);
    Sond(g, sounds);
    if (!groups.empty()) Agrp(g, groups);
    Audo(g, wavs);
    g.Strg();
    m_file = g.Build();
    return GameData_LoadImage(m_file.data(), m_file.size()) && GameData_ScanHeader() && LoadGameData();
  }
  // The start-up's sound steps: the device, the engine, the assets.
  void StartSound() {
    Sound_InitHardware();
    Audio_Prepare();
  }
  // One pass of the frame loop: 1/60 s passes, then the sound tick.
  void Frame() {
    Timing_VirtualClockSource()->advance(16667);
    SoundTick();
  }
  // The captured frames from `from` on, both channels interleaved.
  std::vector<int16_t> Captured(int64_t from, int64_t count) {
    int64_t frames = 0;
    const int16_t* s = SoundHardware_CaptureSamples(&frames);
    std::vector<int16_t> out;
    for (int64_t i = from; i < from + count && i < frames; ++i) out.push_back(s[i * 2]), out.push_back(s[i * 2 + 1]);
    return out;
  }
  // The captured frames from `from` on (left channel).
  std::vector<int16_t> Left(int64_t from, int64_t count) {
    int64_t frames = 0;
    const int16_t* s = SoundHardware_CaptureSamples(&frames);
    std::vector<int16_t> out;
    for (int64_t i = from; i < from + count && i < frames; ++i) out.push_back(s[i * 2]);
    return out;
  }

  struct Posted {
    int32_t map;
    int32_t event;
  };
  static inline std::vector<Posted> s_posted;
  testsupport::RecordingConsole m_console;
  tagIConsole* m_saved = nullptr;
  std::vector<uint8_t> m_file;
};

}  // namespace audiotest
