// Emitters, the listener, gains, pitch, lengths and track positions of the audio engine, heard
// through the loopback device; and the audio_* rows whose arguments change what plays.
#include "AudioFixtures.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Sound.h"
#include "support/Support_Data_Structures.h"

namespace audiotest {
namespace {

// One second of a 440 Hz mono tone, and 5 ms of an 880 Hz stereo one.
const std::vector<uint8_t>& MonoTone() {
  // Built once per process: Tone gives 44100 stereo frames, and keeping one sample per frame makes
  // one second of mono at 44100 Hz.
  static const std::vector<uint8_t> wav = [] {
    const std::vector<int16_t> stereo = Tone(440.0, 44100);
    std::vector<int16_t> mono;
    // Tone writes each sample to both channels, so stepping by 2 keeps the left copy of every
    // frame.
    for (size_t i = 0; i < stereo.size(); i += 2) mono.push_back(stereo[i]);
    return Wav16(1, 44100, mono);
  }();
  return wav;
}
const std::vector<uint8_t>& ShortTone() {
  // 220 frames at 44100 Hz last about 5 ms, so this sound ends inside the first 735-frame Frame().
  static const std::vector<uint8_t> wav = Wav16(2, 44100, Tone(880.0, 220));
  return wav;
}

double Rms(const std::vector<int16_t>& samples) {
  double sum = 0.0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  // An empty vector gives 0 instead of dividing by zero.
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class AudioEmitterTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // Fade lengths are counted in frames of this room speed; the fade test expects 62 frames for
    // 1000 ms at 60.
    g_soundProcess.roomSpeed = [] { return 60; };
  }
  void StartGame() {
    // Sound 0 plays the mono tone (AUDO entry 0) and sound 1 plays the short stereo one (entry 1);
    // the tests rely on these indices.
    ASSERT_TRUE(LoadGame({{.name = "tone", .audioEntry = 0}, {.name = "blip", .audioEntry = 1}},
                         {MonoTone(), ShortTone()}));
    StartSound();
    ASSERT_TRUE(Audio_IsActive());
  }
  // Reads one OpenAL property of the source the voice holds in the pool; an unknown voice records
  // a failure and returns -1.
  static float SourceFloat(int32_t voiceId, ALenum what) {
    const AudioVoice* v = Audio_FindVoice(voiceId);
    EXPECT_NE(v, nullptr);
    ALfloat value = -1.0f;
    if (v != nullptr) alGetSourcef(g_sound.audio.pool[v->sourceIndex], what, &value);
    return value;
  }
  // Right-channel RMS over left-channel RMS of the frames captured from `from` on.
  double RightOverLeft(int64_t from, int64_t count) {
    std::vector<int16_t> left, right;
    const std::vector<int16_t> both = Captured(from, count);
    // Captured interleaves left and right, so even indices go to the left channel and odd ones to
    // the right.
    for (size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]), right.push_back(both[i + 1]);
    // The floor of 1.0 keeps a silent left channel from dividing by zero; the ratio is then the
    // right channel's RMS.
    return Rms(right) / std::max(Rms(left), 1.0);
  }
  // Calls a registered built-in with real arguments; its real result.
  static double CallBuiltin(const char* name, std::vector<ScriptValue> args) {
    int32_t number = -1;
    // An unregistered name fails the test but returns 0.0, so the test body can carry on.
    if (!FindFunctionIndex(name, &number)) {
      ADD_FAILURE() << "no built-in " << name;
      return 0.0;
    }
    ScriptValue result{};
    // Sets the VM's name for the running built-in to this one before the call.
    g_VM.CurrentBuiltinName = g_VM.functions[number].name;
    // The arguments go in as a count and a pointer into the vector, which still owns them.
    g_VM.functions[number].func(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    // Released after the call, since the vector owns the values it passed.
    for (ScriptValue& v : args) ReleaseValue(&v);
    // A result that is not a real reads as -12345.0, so any comparison against an expected real
    // fails visibly.
    const double real = result.Kind() == VALUE_REAL ? result.real : -12345.0;
    ReleaseValue(&result);
    return real;
  }
};

TEST_F(AudioEmitterTest, AFreedEmitterComesBackWithItsSettingsAndTheNinthGrowsTheTableBy8) {
  StartGame();
  // On a fresh table the first eight creates return 0 to 7, filling the table's starting size of
  // 8.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(Audio_EmitterCreate(), i);
  EXPECT_EQ(g_soundProcess.emitters.table.Count(), 8);
  Audio_SetEmitterPosition(3, 10, 20, 30);
  Audio_SetEmitterFalloff(3, 50, 500, 2);
  Audio_SetEmitterGain(3, 0.5f);
  Audio_SetEmitterPitch(3, 1.25f);
  Audio_EmitterFree(3);
  EXPECT_FALSE(Audio_EmitterExists(3));
  // The freed index 3 is the lowest empty entry, so it is reused, and the checks below show its
  // old settings come back with it.
  EXPECT_EQ(Audio_EmitterCreate(), 3);
  EXPECT_TRUE(Audio_EmitterExists(3));
  const AudioEmitter* e3 = g_soundProcess.emitters.table[3];
  EXPECT_EQ(Audio_GetEmitterCoordinate(3, 1), 20.0f);
  EXPECT_EQ(e3->reference, 50.0f);
  EXPECT_EQ(e3->maximum, 500.0f);
  EXPECT_EQ(e3->factor, 2.0f);
  EXPECT_EQ(Audio_GetEmitterGain(3), 0.5f);
  EXPECT_EQ(Audio_GetEmitterPitch(3), 1.25f);

  // The ninth create grows the table from 8 to 16 entries; only entry 8 gets a record, and its
  // gain starts at 1.
  EXPECT_EQ(Audio_EmitterCreate(), 8);
  EXPECT_EQ(g_soundProcess.emitters.table.Count(), 16);
  EXPECT_EQ(g_soundProcess.emitters.table[8]->gain, 1.0f);
  // The entries past 8 hold no record yet: every setter ignores them, every getter falls back.
  EXPECT_EQ(g_soundProcess.emitters.table[12], nullptr);
  Audio_SetEmitterGain(12, 0.5f);
  Audio_SetEmitterPitch(12, 2.0f);
  Audio_SetEmitterListenerMask(12, 4);
  Audio_SetEmitterPosition(12, 1, 2, 3);
  Audio_SetEmitterFalloff(12, 1, 2, 3);
  Audio_EmitterFree(12);
  EXPECT_EQ(Audio_GetEmitterGain(12), 0.0f);
  EXPECT_EQ(Audio_GetEmitterPitch(12), 1.0f);
  EXPECT_EQ(Audio_GetEmitterListenerMask(12), 1u);
  EXPECT_EQ(Audio_GetEmitterCoordinate(12, 0), 0.0f);
  EXPECT_FALSE(Audio_EmitterExists(12));
  // Index 12 is inside the table but has no record, so the play returns -1 and logs a line; index
  // 99 in a later test is past the table and logs nothing.
  EXPECT_EQ(Audio_PlaySound(12, 0, 0, 1.0f), -1);
  EXPECT_EQ(m_console.Count("Audio_PlaySound Attempting to play sound on inactive emitter 12\n"), 1);
  // Entries 0 to 8 are taken, so the next create gives 9, the first entry with no record.
  EXPECT_EQ(Audio_EmitterCreate(), 9);  // the first empty entry gets its record

  // The records outlive the runtime's reset (a game restart): settings and all.
  Sound_Quit();
  // Calling RuntimeTest's hooks directly skips AudioTest::SetUp, which would replace
  // g_soundProcess; the emitter table therefore survives.
  testsupport::RuntimeTest::TearDown();
  testsupport::RuntimeTest::SetUp();
  // Points the log back at the recording console after the runtime's setup, as AudioTest::SetUp
  // does.
  DebugConsole = &m_console;
  StartGame();
  EXPECT_TRUE(Audio_EmitterExists(3));
  EXPECT_EQ(Audio_GetEmitterGain(3), 0.5f);
  // Records 0 to 9 exist, so the next create returns 10.
  EXPECT_EQ(Audio_EmitterCreate(), 10);
}

TEST_F(AudioEmitterTest, EmitterGainAndPitchBelowZeroAreIgnoredAndPitchesMultiply) {
  StartGame();
  const int32_t e = Audio_EmitterCreate();
  // Negative gain and pitch are ignored, so both keep their starting value of 1.
  Audio_SetEmitterGain(e, -1.0f);
  Audio_SetEmitterPitch(e, -1.0f);
  EXPECT_EQ(Audio_GetEmitterGain(e), 1.0f);
  EXPECT_EQ(Audio_GetEmitterPitch(e), 1.0f);

  // Sound 0's pitch is set before the play, so the new voice takes it in.
  Audio_SetPitch(0, 1.5f);
  const int32_t voice = Audio_PlaySound(e, 0, 1, 1.0f);
  ASSERT_GT(voice, kVoiceIdThreshold);
  Audio_SetEmitterPitch(e, 2.0f);
  // Sound pitch 1.5 times emitter pitch 2 gives 3.0 on the source.
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 3.0f);
  // The voice's own pitch leaves the emitter out; the sound's pitch takes it in.
  Audio_SetPitch(voice, 1.25f);
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 1.25f);
  EXPECT_EQ(Audio_GetPitch(voice), 1.25f);
  Audio_SetPitch(0, 1.25f);
  // The sound's new pitch 1.25 times emitter pitch 2 gives 2.5.
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 2.5f);
  EXPECT_EQ(Audio_GetPitch(0), 1.25f);
  // The emitter's gain reaches the voice at the next tick.
  Audio_SetEmitterGain(e, 0.5f);
  // The emitter's gain is copied to its voices at the tick, not when it is set.
  Frame();
  EXPECT_EQ(SourceFloat(voice, AL_GAIN), 0.5f);
}

TEST_F(AudioEmitterTest, AFinishedVoiceLeavesItsEmitterAtTheNextTickAndAFreedEmitterPlaysNothing) {
  StartGame();
  const int32_t e = Audio_EmitterCreate();
  // Sound 1 is the 220-frame blip, played once on the emitter.
  const int32_t voice = Audio_PlaySound(e, 1, 0, 1.0f);
  AudioVoice* v = Audio_FindVoice(voice);
  ASSERT_NE(v, nullptr);
  const AudioEmitter* em = g_soundProcess.emitters.table[e];
  ASSERT_EQ(em->voices.Count(), 1);
  EXPECT_EQ(v->emitter, em);
  Frame();  // the 220-frame sound ends during this frame's render
  // The voice ended during the last frame, but its emitter keeps pointing at it until the next
  // tick.
  EXPECT_EQ(em->voices[0], v);
  Frame();
  EXPECT_EQ(em->voices[0], nullptr);
  EXPECT_FALSE(v->active);
  EXPECT_EQ(v->emitter, nullptr);

  Audio_EmitterFree(e);
  EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1.0f), -1);
  EXPECT_EQ(m_console.Count("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"), 1);
  // Only one create ran, so the table has 8 entries and 99 lies past it.
  EXPECT_EQ(Audio_PlaySound(99, 0, 0, 1.0f), -1);  // out of range: no line
  EXPECT_EQ(m_console.Count("Audio_PlaySound Attempting to play sound on inactive emitter 99\n"), 0);
}

TEST_F(AudioEmitterTest, FreeingAnEmitterStopsItsVoicesAndAChannelChangeLeavesNoVoiceListed) {
  StartGame();
  const int32_t e = Audio_EmitterCreate();
  const int32_t voice = Audio_PlaySound(e, 0, 1, 1.0f);
  Audio_EmitterFree(e);
  // The free stops the voice at once for lookups, while its source is stopped only at a later
  // tick.
  EXPECT_EQ(Audio_FindVoice(voice), nullptr);  // a deferred stop is pending
  Frame();
  Frame();
  EXPECT_FALSE(Audio_IsPlaying(0));
  // The freed emitter's record stays in the table; only its voice slot is cleared.
  EXPECT_EQ(g_soundProcess.emitters.table[e]->voices[0], nullptr);

  const int32_t e2 = Audio_EmitterCreate();
  Audio_PlaySound(e2, 0, 1, 1.0f);
  // Changing the channel count deletes the voices, so every slot of the emitter must read null.
  Audio_SetChannelCount(4);  // the voices are deleted: no emitter keeps one
  for (int32_t j = 0; j < g_soundProcess.emitters.table[e2]->voices.Count(); ++j) {
    EXPECT_EQ(g_soundProcess.emitters.table[e2]->voices[j], nullptr);
  }
  Frame();
  // After the tick, a new play on the same emitter gets a real voice id again.
  EXPECT_EQ(Audio_PlaySound(e2, 0, 1, 1.0f) > kVoiceIdThreshold, true);
}

TEST_F(AudioEmitterTest, TheListenerIsIndexZeroAndUnknownFalloffModelsAreRefused) {
  StartGame();
  // Only listener 0 exists; index 1 changes nothing and reads back -1.
  Audio_SetListenerPosition(1, 5, 5, 5);
  EXPECT_EQ(g_soundProcess.listener.x, 0.0f);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  EXPECT_EQ(Audio_GetListenerData(1), -1);
  Audio_SetListenerPosition(0, 5, 6, 7);
  // The listener position reaches OpenAL at the tick.
  Frame();
  ALfloat x = 0, y = 0, z = 0;
  alGetListener3f(AL_POSITION, &x, &y, &z);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(z, 7.0f);
  const int32_t info = Audio_GetListenerInfo(0);
  ASSERT_GE(info, 0);
  // The info is a map id, destroyed here so it does not outlive the test.
  DsMap_Destroy(info);

  // Model 3 selects OpenAL's linear distance model.
  Audio_SetFalloffModel(3);
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
  // Model 7 is unknown: it is logged and the previous model stays.
  Audio_SetFalloffModel(7);
  EXPECT_EQ(m_console.Count("Attempting to set audio falloff to unknown model\n"), 1);
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);

  // A negative master gain reads back as 0.
  Audio_SetMasterGain(0, -2.0f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  Audio_SetMasterGain(0, 0.75f);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.75f);
  EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
}

// OpenAL's right is look-at × up. With the screen's up (-y, y growing downwards) +x is heard on
// the right; with the listener's start orientation (up +y, looking along +z) it is mirrored.
TEST_F(AudioEmitterTest, AMonoToneIsPannedTowardsItsSideOfTheListener) {
  testsupport::TempDir dir;
  // Setting RUNNER_AUDIO_CAPTURE makes the loopback device record what it mixes, which
  // RightOverLeft reads back.
  testsupport::EnvOverride capture("RUNNER_AUDIO_CAPTURE", dir.file("out.wav").c_str());
  StartGame();
  const int32_t e = Audio_EmitterCreate();
  Audio_PlaySound(e, 0, 1, 1.0f);
  struct Case {
    const char* why;
    float upY, x;
    bool rightLouder;
  };
  const Case cases[] = {
      {"screen up, +x", -1.0f, 100.0f, true},
      {"screen up, -x", -1.0f, -100.0f, false},
      {"start orientation, +x", 1.0f, 100.0f, false},
      {"start orientation, -x", 1.0f, -100.0f, true},
  };
  int64_t frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The listener looks along +z, and upY flips its up between the screen's -y and the start
    // orientation's +y.
    Audio_SetListenerOrientation(0, 0, 0, 1, 0, c.upY, 0);
    Audio_SetEmitterPosition(e, c.x, 0, 0);
    // Six frames of 735 per case; for the first case the ratio covers frames 2 to 5, samples 1470
    // to 4410.
    for (int i = 0; i < 6; ++i) Frame();
    // The last four frames: the move has been heard by then.
    const double ratio = RightOverLeft(735 * (frame + 2), 735 * 4);
    frame += 6;
    if (c.rightLouder) {
      // Below 2 or above 0.5 would mean the emitter's side is not clearly louder, so the case
      // fails.
      EXPECT_GT(ratio, 2.0);
    } else {
      EXPECT_LT(ratio, 0.5);
    }
  }
}

TEST_F(AudioEmitterTest, FadesCountFramesOfTheRoomAndStopAtOne) {
  StartGame();
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
  // A fade to 0 over 1000 ms at room speed 60 is counted as 62 frames.
  Audio_SetSoundGain(0, 0.0f, 1000);
  EXPECT_EQ(Audio_GetSound(0)->fadeFrames, 62);
  for (int i = 0; i < 61; ++i) Frame();
  // After 61 of the 62 frames the gain has not yet reached 0.
  EXPECT_GT(Audio_GetGain(0), 0.0f);
  Frame();
  EXPECT_EQ(Audio_GetSound(0)->fadeFrames, 0);
  EXPECT_EQ(Audio_GetGain(0), 0.0f);  // the last step lands on the target, not a rounding off it
  EXPECT_EQ(SourceFloat(voice, AL_GAIN), 0.0f);

  // Sets the voice's own gain to 2 at once; a time of 0 means no fade.
  Audio_SetVoiceGain(Audio_FindVoice(voice), 2.0f, 0);
  EXPECT_EQ(Audio_GetGain(voice), 2.0f);
  Audio_SetSoundGain(voice, 0.0f, 0);
  // The voice gain was set to 0 just before, so the fade starts there; after its 6 frames the gain
  // reads 1.
  Audio_SetSoundGain(voice, 2.0f, 100);  // 6 frames towards 2
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(Audio_GetGain(voice), 1.0f);

  // A group's gain fades its playing voices, not its sounds.
  Audio_SetSoundGain(0, 1.0f, 0);
  // The group gain of 0.5 shows on the playing voice, while sound 0's own gain stays 1.
  Audio_SetGroupGain(0, 0.5f, 0);
  EXPECT_EQ(Audio_GetGain(voice), 0.5f);
  EXPECT_EQ(Audio_GetGain(0), 1.0f);
}

TEST_F(AudioEmitterTest, PitchIsClampedAndLengthIsComputedOnce) {
  StartGame();
  struct Case {
    float asked, kept;
  };
  // Pitch is kept within 0.0039 and 256: 0 and -5 become the minimum, 1000 becomes 256, and 2 is
  // kept.
  for (const Case& c : {Case{0.0f, 0.0039f}, Case{-5.0f, 0.0039f}, Case{1000.0f, 256.0f}, Case{2.0f, 2.0f}}) {
    Audio_SetPitch(0, c.asked);
    EXPECT_EQ(Audio_GetPitch(0), c.kept) << c.asked;
  }
  // An unknown id reads pitch 1.
  EXPECT_EQ(Audio_GetPitch(999), 1.0f);

  // A length of -1 means not yet measured; the first Audio_GetLength measures 1.0 s (44100 frames
  // at 44100 Hz) and stores it.
  EXPECT_EQ(Audio_GetSound(0)->length, -1.0f);
  EXPECT_EQ(Audio_GetLength(0), 1.0f);
  EXPECT_EQ(Audio_GetSound(0)->length, 1.0f);
  Audio_GetSound(0)->length = 0.25f;  // kept: not measured again
  EXPECT_EQ(Audio_GetLength(0), 0.25f);
  Audio_GetSound(0)->length = -1.0f;
  const int32_t voice = Audio_PlaySimpleSound(1, 1.0f, 0);
  // A voice reports its sound's length: 220 frames at 44100 Hz.
  EXPECT_NEAR(Audio_GetLength(voice), 220.0f / 44100.0f, 1e-7f);
  EXPECT_EQ(Audio_GetLength(5), -1.0f);
  EXPECT_EQ(Audio_GetType(0), 0);
  // Audio_GetType reads 0 for sound 0 and -1 for a voice id.
  EXPECT_EQ(Audio_GetType(voice), -1);
  EXPECT_EQ(std::string(Audio_GetName(voice)), "blip");
  EXPECT_EQ(std::string(Audio_GetName(100000)), "<undefined>");
  EXPECT_EQ(Audio_FindSoundByName("blip"), 1);
}

TEST_F(AudioEmitterTest, ATrackPositionAtOrPastTheLengthIsIgnoredAndNewVoicesStartAtIt) {
  StartGame();
  // 1.0 equals the 1-second length, so it is ignored and the position stays 0.
  Audio_SetTrackPosition(0, 1.0f);
  EXPECT_EQ(Audio_GetTrackPos(0), 0.0f);
  Audio_SetTrackPosition(0, 0.5f);
  EXPECT_EQ(Audio_GetTrackPos(0), 0.5f);
  // A new voice starts at the position its sound holds.
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5f, 0.001f);
  Frame();
  // One frame plays 735 frames, adding 735/44100 ≈ 0.0167 s.
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5f + 735.0f / 44100.0f, 0.001f);
  Audio_SetTrackPosition(voice, 0.1f);
  EXPECT_NEAR(Audio_GetTrackPos(voice), 0.1f, 0.001f);
  // An id of 200000 falls in the queue range, so the call only logs the error.
  Audio_SetTrackPosition(200000, 0.1f);
  EXPECT_EQ(m_console.Count("Error: audio_sound_set_track_position not supported on sound queues.\n"), 1);
}

TEST_F(AudioEmitterTest, TheTrackPositionOfALoopingStreamedVoiceWraps) {
  // 11025 frames at 44100 Hz give 0.25 s.
  const std::vector<uint8_t> ogg = OggEncode(Tone(440.0, 11025), 2, 44100);  // 0.25 s
  ASSERT_FALSE(ogg.empty());
  // Kind 102 loads the sound as a streamed sound.
  ASSERT_TRUE(LoadGame({{.name = "loop", .kind = 102, .audioEntry = 0}}, {ogg}));
  StartSound();
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
  ASSERT_GT(voice, kVoiceIdThreshold);
  // 24 frames of 1/60 s are 0.4 s, past the 0.25 s length, so the looping position must have
  // wrapped back into the sound.
  for (int i = 0; i < 24; ++i) Frame();  // 0.4 s
  const float position = Audio_GetTrackPos(voice);
  EXPECT_NEAR(Audio_GetLength(0), 0.25f, 0.001f);
  EXPECT_GE(position, 0.0f);
  EXPECT_LT(position, 0.25f);
}

TEST_F(AudioEmitterTest, BuiltinRowsRoundLoopsAndReadOtherKindsAsNothing) {
  StartGame();
  RegisterSoundFunctions();
  const auto R = [](double v) { return RealValue(v); };
  // The loop argument 0.5 reads as no loop and 1.5 as a loop.
  const double once = CallBuiltin("audio_play_sound", {R(1), R(1), R(0.5)});
  const double looped = CallBuiltin("audio_play_sound", {R(1), R(1), R(1.5)});
  EXPECT_FALSE(Audio_FindVoice(static_cast<int32_t>(once))->loop);
  EXPECT_TRUE(Audio_FindVoice(static_cast<int32_t>(looped))->loop);
  // A string argument stops nothing; the looped voice is still found.
  CallBuiltin("audio_stop_sound", {testsupport::Str("x")});
  EXPECT_NE(Audio_FindVoice(static_cast<int32_t>(looped)), nullptr);
  CallBuiltin("audio_set_listener_mask", {R(-1)});
  // -1 reads back as 4294967295, the mask with all 32 bits set.
  EXPECT_EQ(CallBuiltin("audio_get_listener_mask", {}), 4294967295.0);
  const int32_t e = static_cast<int32_t>(CallBuiltin("audio_emitter_create", {}));
  const double voice = CallBuiltin("audio_play_sound_on", {R(e), R(0), R(1), R(1)});
  // A voice on an emitter reports its emitter's mask, here all 32 bits.
  EXPECT_EQ(CallBuiltin("audio_sound_get_listener_mask", {R(voice)}), 4294967295.0);  // the emitter's
  EXPECT_EQ(CallBuiltin("audio_emitter_get_listener_mask", {R(e)}), 4294967295.0);
  CallBuiltin("audio_emitter_position", {R(e), R(3), R(4), R(5)});
  EXPECT_EQ(CallBuiltin("audio_emitter_get_z", {R(e)}), 5.0);
  // 7 is no voice, so the mask reads 1.
  EXPECT_EQ(CallBuiltin("audio_sound_get_listener_mask", {R(7)}), 1.0);
}

}  // namespace
}  // namespace audiotest
