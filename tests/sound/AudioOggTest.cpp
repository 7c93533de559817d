// Ogg Vorbis sounds on the loopback device: streams as heard (gapless loops, sample-exact stereo),
// the end of a stream, seeks of a paused voice, missing and refused files, whole decoding with
// its bounds, and sync groups (the mix, the shared position, their limits).
#include <filesystem>

#include "AudioFixtures.h"
#include "os/OS_Paths.h"
#include "sound/Audio_Ogg.h"

namespace audiotest {
namespace {

using testsupport::EnvOverride;
using testsupport::TempDir;

constexpr int kRate = 44100;

// A stereo tone of `frames` frames: `hz` on the left, 1.5 × `hz` on the right.
std::vector<int16_t> StereoTone(double hz, int frames, int amplitude = 8000) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    out.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / kRate))));
    out.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(3.0 * M_PI * hz * i / kRate))));
  }
  return out;
}

// Encoded once per process: a 0.25 s stereo tone, a 1 s 440 Hz and a 1 s 660 Hz one.
const std::vector<uint8_t>& ShortOgg() {
  static const std::vector<uint8_t> ogg = OggEncode(StereoTone(441.0, 11025), 2, kRate);
  return ogg;
}
const std::vector<uint8_t>& Layer(int which) {
  static const std::vector<uint8_t> a = OggEncode(StereoTone(440.0, kRate, 6000), 2, kRate);
  static const std::vector<uint8_t> b = OggEncode(StereoTone(660.0, kRate, 6000), 2, kRate);
  return which == 0 ? a : b;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The frame count of a decoded stereo stream.
int64_t Frames(const std::vector<int16_t>& samples) { return static_cast<int64_t>(samples.size() / 2); }

// `count` frames of `samples` from frame `from`, wrapping round at its end.
std::vector<int16_t> Looped(const std::vector<int16_t>& samples, int64_t from, int64_t count) {
  std::vector<int16_t> out;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t f = (from + i) % Frames(samples);
    out.push_back(samples[f * 2]), out.push_back(samples[f * 2 + 1]);
  }
  return out;
}

class AudioOggTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_FALSE(ShortOgg().empty()) << "oggenc is needed (scripts/install-deps)";
  }
  // A game of the given sounds over the given audio entries; the loopback device captures.
  void Start(const std::vector<SoundEntry>& sounds, const std::vector<std::vector<uint8_t>>& entries) {
    ASSERT_TRUE(LoadGame(sounds, entries));
    SetGameFilePath(m_dir.file("game.win").c_str());
    StartSound();
    ASSERT_TRUE(Audio_IsActive());
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(m_dir.file(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Frames until `frames` audio frames have been mixed in all.
  void RenderTo(int64_t frames) {
    while (SoundHardware_FramesRendered() < frames) Frame();
  }
  TempDir m_dir;
  EnvOverride m_capture{"RUNNER_AUDIO_CAPTURE", m_dir.file("capture.wav").c_str()};
};

TEST_F(AudioOggTest, ALoopingStreamIsGaplessAndSampleExactInMemoryAndFromFile) {
  WriteFile("loop.ogg", ShortOgg());
  Start({{.name = "in_memory", .kind = 102}, {.name = "from_file", .kind = 100, .fileName = std::string("loop.ogg")}},
        {ShortOgg()});
  const std::vector<int16_t> whole = OggDecode(ShortOgg());
  ASSERT_EQ(Frames(whole), 11025);
  for (int32_t sound : {0, 1}) {
    SCOPED_TRACE(sound);
    const int64_t from = SoundHardware_FramesRendered();
    const int32_t voice = Audio_PlaySimpleSound(sound, 1.0f, 1);
    ASSERT_GE(voice, 400001);
    // Three times round: the rewind happens inside a decode, so the loop point has no seam.
    RenderTo(from + 3 * 11025 + 735);
    EXPECT_EQ(Captured(from, 3 * 11025), Looped(whole, 0, 3 * 11025));
    EXPECT_TRUE(Audio_IsPlaying(voice));
    Audio_StopSound(voice);
    Frame();
    Frame();
    EXPECT_FALSE(Audio_IsPlaying(sound));
  }
}

TEST_F(AudioOggTest, AStreamThatEndsFreesItsVoiceAtTheNextTickAndIsSilentAfter) {
  Start({{.name = "once", .kind = 102}}, {ShortOgg()});
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
  int frames = 0;
  while (SoundHardware_FramesRendered() < 11025) {
    Frame();
    ++frames;
    ASSERT_TRUE(Audio_IsPlaying(voice)) << "frame " << frames;
  }
  // The last sample was mixed in this frame's render; the next tick finds the channel idle.
  Frame();
  EXPECT_FALSE(Audio_IsPlaying(voice));
  EXPECT_FALSE(Audio_Exists(voice));
  const std::vector<int16_t> after = Captured(11025, SoundHardware_FramesRendered() - 11025);
  EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
  EXPECT_EQ(Captured(0, 11025), OggDecode(ShortOgg()));
}

TEST_F(AudioOggTest, APauseBeforeTheStartAndASeekWhilePausedKeepTheVoicePaused) {
  Start({{.name = "loop", .kind = 102}}, {ShortOgg()});
  // Paused before its player took the start: it starts paused, and plays from 0 on resume.
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
  Audio_PauseSound(voice);
  Frame();
  EXPECT_TRUE(Audio_IsPaused(voice));
  Audio_ResumeSound(voice);
  Frame();
  EXPECT_EQ(Captured(735, 735), Looped(OggDecode(ShortOgg()), 0, 735));
  EXPECT_EQ(Captured(0, 735), std::vector<int16_t>(1470, 0));

  Audio_PauseSound(voice);
  EXPECT_TRUE(Audio_IsPaused(voice));
  g_sound.ogg.SeekChannel(Audio_FindVoice(voice)->sourceIndex, 0.1f);
  Frame();
  Frame();
  EXPECT_TRUE(Audio_IsPaused(voice));
  const int64_t resumed = SoundHardware_FramesRendered();
  const std::vector<int16_t> paused = Captured(2 * 735, resumed - 2 * 735);
  EXPECT_EQ(paused, std::vector<int16_t>(paused.size(), 0));
  Audio_ResumeSound(voice);
  Frame();
  Frame();
  EXPECT_EQ(Captured(resumed, 1000), Looped(OggDecode(ShortOgg()), 4410, 1000));  // 0.1 s in
}

TEST_F(AudioOggTest, AMissingOrRefusedFileGivesAVoiceThatNeverSounds) {
  const std::filesystem::path outside = m_dir.path() / "outside";
  std::filesystem::create_directories(outside / "game");
  WriteFile("outside/real.ogg", ShortOgg());
  std::filesystem::create_symlink(outside / "real.ogg", outside / "game" / "linked.ogg");
  ASSERT_TRUE(LoadGame({{.name = "missing", .kind = 100, .fileName = std::string("missing.ogg")},
                        {.name = "linked", .kind = 100, .fileName = std::string("linked.ogg")}},
                       {ShortOgg()}));
  SetGameFilePath((outside / "game" / "game.win").c_str());
  StartSound();

  const int32_t missing = Audio_PlaySimpleSound(0, 1.0f, 0);
  EXPECT_GE(missing, 400001);
  EXPECT_EQ(m_console.Count("COggAudio::PlaySound- could not find audio file for sound missing.ogg\n"), 1);
  EXPECT_FALSE(Audio_IsPlaying(missing));

  // A link out of the game folder is not followed: the file is not there for the game.
  const int32_t linked = Audio_PlaySimpleSound(1, 1.0f, 0);
  EXPECT_EQ(m_console.Count("COggAudio::PlaySound- could not find audio file for sound linked.ogg\n"), 1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(Audio_IsPlaying(linked));
  const std::vector<int16_t> heard = Captured(0, SoundHardware_FramesRendered());
  EXPECT_EQ(heard, std::vector<int16_t>(heard.size(), 0));
}

// A 3-channel stream.
std::vector<uint8_t> ThreeChannels() {
  std::vector<int16_t> samples(3 * 4410, 1000);
  return OggEncode(samples, 3, kRate);
}

ALint BufferInt(uint32_t buffer, ALenum what) {
  ALint value = -1;
  alGetBufferi(buffer, what, &value);
  return value;
}

TEST_F(AudioOggTest, WholeDecodingMakesOneBufferAndRefusesWhatItCannotHold) {
  Start({}, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> ogg;
    int64_t bytes;  // of the buffer made; 0 for none
    const char* line;
  };
  const std::vector<uint8_t> real = ShortOgg();
  std::vector<uint8_t> cut(real.begin(), real.begin() + static_cast<ptrdiff_t>(real.size() / 2));
  const Case cases[] = {
      {"a stereo stream", real, 11025 * 4, nullptr},
      {"three channels", ThreeChannels(), 0, "Error -130 opening ogg stream for x.ogg\n"},
      {"not Ogg at all", std::vector<uint8_t>(200, 7), 0, "Error -132 opening ogg stream for x.ogg\n"},
      {"cut short", cut, 0, "Error -132 opening ogg stream for x.ogg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_console.Clear();
    AudioSound s;
    s.fileName = MemoryManager::DuplicateText("x.ogg");
    s.data = c.ogg.data();
    s.dataLength = static_cast<uint32_t>(c.ogg.size());
    const uint32_t buffer = DecompressOgg(&s);
    if (c.bytes == 0) {
      EXPECT_EQ(buffer, 0u);
    } else {
      ASSERT_NE(buffer, 0u);
      EXPECT_EQ(BufferInt(buffer, AL_SIZE), c.bytes);
      EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), 2);
      EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), kRate);
      alDeleteBuffers(1, &buffer);
    }
    if (c.line != nullptr) {
      EXPECT_EQ(m_console.Count(c.line), 1) << m_console.Text();
    }
    MemoryManager::Free(s.fileName);
  }
}

TEST_F(AudioOggTest, ADecompressedSoundPlaysFromItsBufferAndStreamsOfThreeChannelsAreRefusedEverywhere) {
  const std::vector<uint8_t> three = ThreeChannels();
  Start({{.name = "decoded", .kind = 103}, {.name = "three", .kind = 102, .audioEntry = 1}}, {ShortOgg(), three});
  EXPECT_EQ(m_console.Count("Decoding ogg sound.wav ...\n"), 1);
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
  RenderTo(11025 + 735);
  EXPECT_EQ(Captured(0, 11025), OggDecode(ShortOgg()));
  EXPECT_FALSE(Audio_FindVoice(voice)->streamed);

  const int64_t from = SoundHardware_FramesRendered();
  Audio_PlaySimpleSound(1, 1.0f, 1);
  const int32_t group = Audio_CreateSyncGroup(true);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), 0);
  Audio_StartSyncGroup(group);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
  Audio_DestroySyncGroup(group);
  const std::vector<int16_t> heard = Captured(from, SoundHardware_FramesRendered() - from);
  EXPECT_EQ(heard, std::vector<int16_t>(heard.size(), 0));
  // Logged by the player and by the group on their threads, and printed on the main thread.
  EXPECT_EQ(Occurrences(m_console.Text(), "ov_open_callbacks error -130\n"), 2) << m_console.Text();
  EXPECT_EQ(Occurrences(m_console.Text(), "Sync group 0 not started: its first sound is not open\n"), 1);
}

TEST(SyncGroupMix, RampsTheGainAcrossTheBlockAndClampsToPlusMinus32767) {
  struct Case {
    const char* what;
    std::vector<int16_t> out, in;
    float from, to;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"a ramp from 0 to 1 over four samples", {0, 0, 0, 0}, {10000, 10000, 10000, 10000}, 0.0f, 1.0f,
       {0, 2500, 5000, 7500}},
      {"added to what is there, truncated", {100, -100, 0, 0}, {3, -3, 5, -5}, 0.5f, 0.5f, {101, -101, 2, -2}},
      {"clamped at 32767 and -32767, not -32768", {30000, -30000, 32767, -32767}, {10000, -10000, 1, -1}, 1.0f,
       1.0f, {32767, -32767, 32767, -32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> out = c.out;
    SyncGroup_Mix(out.data(), c.in.data(), static_cast<int32_t>(c.in.size() * 2), c.from, c.to);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(AudioOggTest, ASilentLayerRaisedMidPlayLandsOnTheSharedPosition) {
  Start({{.name = "a", .kind = 102}, {.name = "b", .kind = 102, .audioEntry = 1}}, {Layer(0), Layer(1)});
  const std::vector<int16_t> a = OggDecode(Layer(0)), b = OggDecode(Layer(1));
  ASSERT_EQ(Frames(a), kRate);
  ASSERT_EQ(Frames(b), kRate);
  Audio_SetSoundGain(1, 0.0f, 0);
  const int32_t group = Audio_CreateSyncGroup(true);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), 0);
  const int64_t start = SoundHardware_FramesRendered();
  Audio_StartSyncGroup(group);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
  RenderTo(start + 40000);
  // Only the first layer so far, from the group's first sample on.
  EXPECT_EQ(Captured(start, 30000), Looped(a, 0, 30000));
  const float position = Audio_GetSyncGroupPosition(group);
  EXPECT_NEAR(position, static_cast<double>(SoundHardware_FramesRendered() - start) / kRate, 0.001);

  Audio_SetSoundGain(1, 1.0f, 0);
  const int64_t raised = SoundHardware_FramesRendered();
  RenderTo(raised + 3 * kRate);
  // Two blocks later at most (the queued ones), then a ramp block, both layers at one position.
  const int64_t from = raised + 3 * 16384 + 1000;
  std::vector<int16_t> mixed = Looped(a, from - start, 20000);
  const std::vector<int16_t> second = Looped(b, from - start, 20000);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<int16_t>(mixed[i] + second[i]);
  EXPECT_EQ(Captured(from, 20000), mixed);
  EXPECT_EQ(Audio_GetSyncGroupPosition(99), -1.0f);

  Audio_StopSyncGroup(group);
  Frame();
  Frame();
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
  const int64_t stopped = SoundHardware_FramesRendered();
  Frame();
  const std::vector<int16_t> after = Captured(stopped, 735);
  EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0));
}

TEST_F(AudioOggTest, ASyncGroupTakesThirtyTwoSoundsOnlyStreamedOnes) {
  Start({{.name = "ogg", .kind = 102}, {.name = "wav", .kind = 101, .audioEntry = 1}},
        {ShortOgg(), Wav16(2, kRate, Tone(440.0, 100))});
  const int32_t group = Audio_CreateSyncGroup(false);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  const std::string tooMany = "Too many sounds added to sync group, not adding this one.\n";
  EXPECT_EQ(m_console.Count(tooMany), 0);
  Audio_PlayInSyncGroup(group, 0);
  Audio_PlayInSyncGroup(group, 0);
  EXPECT_EQ(m_console.Count(tooMany), 2);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), -1);
  EXPECT_EQ(m_console.Count("Error: cannot play uncompressed sounds in a sync group\n"), 1);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 7), -1);
  EXPECT_EQ(Audio_GetSyncGroupPosition(group + 1), -1.0f);
  Audio_DestroySyncGroup(group);
  EXPECT_EQ(Audio_GetSyncGroupPosition(group), -1.0f);
  EXPECT_EQ(Audio_CreateSyncGroup(false), group);  // the freed slot is taken again
}

}  // namespace
}  // namespace audiotest
