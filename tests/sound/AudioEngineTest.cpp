// The audio engine's voices on the loopback device: voice ids, the mix as heard, deferred stops,
// priority stealing, the play results, and sound off.
#include "AudioFixtures.h"

namespace audiotest {
namespace {

using testsupport::EnvOverride;
using testsupport::TempDir;

// Two stereo tones: a long looping 440 Hz one and a 5 ms 880 Hz one.
const std::vector<uint8_t>& LongTone() {
  // 44100 stereo frames: one second at 44100 Hz.
  static const std::vector<uint8_t> wav = Wav16(2, 44100, Tone(440.0, 44100));
  return wav;
}
const std::vector<uint8_t>& ShortTone() {
  // 220 frames, about 5 ms, shorter than one 735-frame Frame().
  static const std::vector<uint8_t> wav = Wav16(2, 44100, Tone(880.0, 220));
  return wav;
}

class AudioEngineTest : public AudioTest {
 protected:
  void StartTwoSounds() {
    // Sound 0 is the long tone (entry 0) and sound 1 the short one (entry 1); the tests use these
    // indices.
    ASSERT_TRUE(LoadGame({{.name = "long_tone", .audioEntry = 0}, {.name = "short_tone", .audioEntry = 1}},
                         {LongTone(), ShortTone()}));
    StartSound();
    // The loopback device is what captures the mix and runs on the virtual clock.
    ASSERT_EQ(g_sound.device.kind, SoundDeviceKind::kLoopback);
    ASSERT_TRUE(Audio_IsActive());
  }
};

TEST_F(AudioEngineTest, VoiceIdsRiseFrom400001AndKeepRisingInTheNextPassWithOneSourceMore) {
  StartTwoSounds();
  EXPECT_EQ(g_sound.audio.poolSize, 128);
  // Ids count up from 400001 with each play, whichever sound is played.
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 400001);
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0), 400002);
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 400003);

  // The next pass of the restart loop: the runtime is reset, the ids and the voice limit are not.
  Sound_Quit();
  // Calling RuntimeTest's hooks directly leaves the engine's id counter and voice limit as they
  // were, so the pool has 129 sources and the ids go on at 400004.
  testsupport::RuntimeTest::TearDown();
  testsupport::RuntimeTest::SetUp();
  DebugConsole = &m_console;
  StartTwoSounds();
  EXPECT_EQ(g_sound.audio.poolSize, 129);
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0), 400004);
}

TEST_F(AudioEngineTest, APlayedToneIsMixedExactlyAndAStopMutesAtOnceAndEndsTheVoiceAtTheNextTick) {
  TempDir dir;
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", dir.file("out.wav").c_str());
  StartTwoSounds();
  // Sound 0 looping at priority 1.
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
  Frame();
  Frame();
  ASSERT_EQ(SoundHardware_FramesRendered(), 1470);  // 2 x 735 frames, exact on the virtual clock
  const std::vector<int16_t> tone = Tone(440.0, 1470);
  std::vector<int16_t> left;
  for (size_t i = 0; i < tone.size(); i += 2) left.push_back(tone[i]);
  // Tone writes each sample twice, so even indices give the left channel; the first 735 mixed
  // samples must equal the tone's exactly.
  EXPECT_EQ(Left(0, 735), std::vector<int16_t>(left.begin(), left.begin() + 735));

  Audio_StopSound(voice);
  // The stop mutes the voice, but its source still plays until the tick.
  EXPECT_TRUE(Audio_IsPlaying(voice) || Audio_IsPlaying(0));  // muted, still a playing source
  EXPECT_TRUE(Audio_IsPlaying(0));
  Frame();  // the tick stops it
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_Exists(voice));
  // Everything mixed after the stop is silence.
  for (int16_t s : Left(1470, 735)) ASSERT_EQ(s, 0);
}

// With 2 sources both hold priority-5 voices; a is stopping but still playing.
TEST_F(AudioEngineTest, APlayBetweenAStopAndTheNextTickStealsTheStoppingVoice) {
  StartTwoSounds();
  Audio_SetChannelCount(2);
  const int32_t a = Audio_PlaySimpleSound(0, 5.0f, 1);
  const int32_t b = Audio_PlaySimpleSound(0, 5.0f, 1);
  Audio_StopSound(a);
  EXPECT_TRUE(Audio_IsPlaying(0));
  // Priority 0 is below b's priority 5, yet c takes the source of the stopping voice a.
  const int32_t c = Audio_PlaySimpleSound(0, 0.0f, 1);  // lower than b, higher than a stopping voice
  EXPECT_GT(c, b);
  EXPECT_EQ(Audio_FindVoice(c)->sourceIndex, 0);  // a's source
  EXPECT_NE(Audio_FindVoice(b), nullptr);
}

TEST_F(AudioEngineTest, APlayOverTheLimitTakesAStoppedSourceElseStealsTheLowestStrictlyLowerPriority) {
  StartTwoSounds();
  // A count of 1 is raised to the minimum of 2, and the change is logged.
  Audio_SetChannelCount(1);  // at least 2
  EXPECT_EQ(g_sound.audio.poolSize, 2);
  EXPECT_EQ(m_console.Count("Audio setting channel count to 2\n"), 1);

  const int32_t shortVoice = Audio_PlaySimpleSound(1, 1.0f, 0);
  const int32_t low = Audio_PlaySimpleSound(0, 1.0f, 1);
  // After 735 frames the 220-frame tone has ended, so source 0 is stopped but still listed.
  Frame();  // 735 frames: the 220-frame tone has ended, its source is stopped
  const int32_t reuse = Audio_PlaySimpleSound(0, 0.5f, 1);
  EXPECT_EQ(Audio_FindVoice(reuse)->sourceIndex, 0);  // the stopped source, although 0.5 < 1
  EXPECT_EQ(Audio_FindVoice(shortVoice), nullptr);

  struct Case {
    const char* why;
    float priority;
    int32_t expectSource;  // -1: the play gives -1
  };
  // Only a strictly higher priority steals: after 2.0 takes source 0 and 3.0 takes source 1, the
  // lowest left is 2, which a new 2.0 cannot beat.
  const Case cases[] = {
      {"an equal priority steals nothing", 0.5f, -1},
      {"a higher one steals the lowest (0.5 on source 0)", 2.0f, 0},
      {"then the lowest left is 1 on source 1", 3.0f, 1},
      {"equal to the lowest (2) still steals nothing", 2.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int32_t id = Audio_PlaySimpleSound(0, c.priority, 1);
    if (c.expectSource < 0) {
      EXPECT_EQ(id, -1);
    } else {
      ASSERT_NE(Audio_FindVoice(id), nullptr);
      EXPECT_EQ(Audio_FindVoice(id)->sourceIndex, c.expectSource);
    }
  }
  // The looping voice low lost source 1 to the priority-3 play.
  EXPECT_EQ(Audio_FindVoice(low), nullptr);
}

TEST_F(AudioEngineTest, PlayResultsForSoundsThatCannotPlay) {
  // far_beep uses the same AUDO entry in group 1, which is never loaded; empty is an absent slot;
  // bad's entry is three bytes that are not a WAV.
  ASSERT_TRUE(LoadGame({{.name = "beep", .audioEntry = 0}, {.name = "far_beep", .group = 1, .audioEntry = 0},
                        {.name = "empty", .present = false}, {.name = "bad", .audioEntry = 1}},
                       {ShortTone(), {1, 2, 3}}, {"main", "music"}));
  StartSound();
  struct Case {
    const char* why;
    int32_t id;
    int32_t simple;  // Audio_PlaySimpleSound
    int32_t at;      // Audio_PlaySoundAt
    const char* log;
  };
  const Case cases[] = {
      {"an id past the assets", 7, 0, 0, "Error: no sound exists for soundid 7\n"},
      {"a negative id", -1, 0, 0, "Error: no sound exists for soundid -1\n"},
      {"an empty slot", 2, 0, 0, "Error: no sound exists for soundid 2\n"},
      {"a buffer-sound id", 100000, 0, 0, "Error: no sound exists for soundid 100000\n"},
      {"a sound of an unloaded group", 1, -1, 0, "far_beep: Audio Group 1 is not loaded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_console.Clear();
    EXPECT_EQ(Audio_PlaySimpleSound(c.id, 1.0f, 0), c.simple);
    EXPECT_EQ(Audio_PlaySoundAt(c.id, 0, 0, 0, 1, 100, 1, 0, 1.0f), c.at);
    // Each of the two play calls writes the line once.
    EXPECT_EQ(m_console.Count(c.log), 2);
  }
  // A WAV that freealut cannot read: a voice id whose voice never starts.
  const int32_t voice = Audio_PlaySimpleSound(3, 1.0f, 0);
  EXPECT_GT(voice, kVoiceIdThreshold);
  EXPECT_FALSE(Audio_IsPlaying(voice));
  // The unreadable sound still exists, while the absent slot does not.
  EXPECT_TRUE(Audio_Exists(3));
  EXPECT_FALSE(Audio_Exists(2));
}

TEST_F(AudioEngineTest, WithSoundOffNothingPlaysAndTheCaptureIsEmpty) {
  TempDir dir;
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", dir.file("out.wav").c_str());
  ASSERT_TRUE(LoadGame({{.name = "beep"}}, {ShortTone()}));
  // Turned off before StartSound, so the engine never becomes active.
  Audio_SetDisabled(true);
  StartSound();
  EXPECT_FALSE(Audio_IsActive());
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), -1);
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_Exists(0));
  Frame();
  ASSERT_TRUE(SoundHardware_WriteCapture(dir.file("out.wav").c_str()));
  const std::string file = testsupport::ReadFile(dir.file("out.wav"));
  // Only the 44-byte header is written: bytes 36 to 39 hold "data" and bytes 40 to 43 a size of
  // zero.
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(file.substr(40, 4), std::string(4, '\0'));
}

TEST_F(AudioEngineTest, TheCaptureIsA16BitStereoWavOfTheMixAndAnUnwritablePathFails) {
  TempDir dir;
  const std::string path = dir.file("out.wav");
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", path.c_str());
  StartTwoSounds();
  Audio_PlaySimpleSound(1, 1.0f, 0);
  Frame();
  ASSERT_TRUE(SoundHardware_WriteCapture(path.c_str()));
  const std::string file = testsupport::ReadFile(path);
  // 44 header bytes plus 735 frames × 2 channels × 2 bytes.
  ASSERT_EQ(file.size(), 44u + 735 * 4);
  const std::vector<uint8_t> expected = Wav16(2, 44100, [] {
    std::vector<int16_t> s = Tone(880.0, 220);
    // The 220 frames of tone are padded with silence to one Frame() of 735 frames.
    s.resize(735 * 2, 0);
    return s;
  }());
  EXPECT_EQ(file, std::string(expected.begin(), expected.end()));
  // A path in a missing directory cannot be written, so the call fails.
  EXPECT_FALSE(SoundHardware_WriteCapture(dir.file("missing/out.wav").c_str()));
}

}  // namespace
}  // namespace audiotest
