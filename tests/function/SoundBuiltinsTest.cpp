// The audio built-ins' argument handling: the strict check of audio_play_sound, and plain
// arguments that name no sound when they are not numbers. What the engine does is tested in
// tests/sound.
#include "BuiltinTestUtil.h"
#include "function/Function_Sound.h"
#include "function/Function_Steam.h"
#include "os/OS_Mci.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"

namespace builtintest {
namespace {

ScriptValue R(double v) { return RealValue(v); }

class SoundBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterSoundFunctions();
  }
};

TEST_F(SoundBuiltinsTest, AudioPlaySoundChecksTheCountFirstThenEachWholeKindWord) {
  ScriptValue flagged = R(0);
  flagged.kind |= 0x01000000u;  // a flag bit above the kind
  struct Case {
    const char* why;
    std::vector<ScriptValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"a string sound", {Str("snd"), R(1), R(0)}, "Illegal argument type"});
  cases.push_back({"an int32 priority", {R(0), Int32(1), R(0)}, "Illegal argument type"});
  cases.push_back({"a flagged real", {R(0), R(1), flagged}, "Illegal argument type"});
  cases.push_back({"a wrong count and kind: the count only", {Str("snd"), R(1)}, "Illegal argument count"});
  cases.push_back({"right kinds, the engine off", {R(0), R(1), R(0)}, ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    testsupport::ErrorRecorder errors;
    EXPECT_EQ(CallReal("audio_play_sound", std::move(c.args)), -1);
    std::vector<testsupport::ErrorRecorder::Error> expected;
    if (c.error[0] != '\0') expected.push_back({c.error, false});
    EXPECT_EQ(errors.errors(), expected);
  }
}

TEST_F(SoundBuiltinsTest, PlainArgumentsOfAnotherKindNameNoSound) {
  EXPECT_EQ(CallReal("audio_system", {}), 0);
  for (const char* name : {"audio_stop_sound", "audio_pause_sound", "audio_resume_sound", "audio_is_playing",
                           "audio_exists", "audio_group_load", "audio_group_is_loaded"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CallReal(name, {Str("x")}), 0);
    EXPECT_EQ(TakeError(), "");
  }
  EXPECT_EQ(Call("audio_group_name", {Str("x")}).text, "<undefined>");
  EXPECT_EQ(CallReal("audio_group_load_progress", {R(0)}), 100);
}

// Every sound_* row with its argument count.
const std::vector<std::pair<const char*, int>> kLegacyRows = {
    {"sound_play", 1}, {"sound_loop", 1}, {"sound_stop", 1}, {"sound_stop_all", 0}, {"sound_isplaying", 1},
    {"sound_volume", 2}, {"sound_fade", 3}, {"sound_pan", 2}, {"sound_background_tempo", 1},
    {"sound_global_volume", 1}, {"sound_effect_set", 2}, {"sound_effect_chorus", 8},
    {"sound_effect_compressor", 7}, {"sound_effect_echo", 6}, {"sound_effect_flanger", 8},
    {"sound_effect_gargle", 3}, {"sound_effect_equalizer", 4}, {"sound_effect_reverb", 5},
    {"sound_3d_set_sound_position", 4}, {"sound_3d_set_sound_velocity", 4}, {"sound_3d_set_sound_distance", 3},
    {"sound_3d_set_sound_cone", 7}};

TEST_F(SoundBuiltinsTest, LegacyRowsStandStillWhileSoundIsOffOrTheEngineActsButThe3DOnesStillCheck) {
  struct Mode {
    const char* why;
    bool disabled, engine;
  };
  for (const Mode& mode : {Mode{"sound off", true, false}, Mode{"engine active", false, true}, Mode{"legacy", false, false}}) {
    SCOPED_TRACE(mode.why);
    g_sound.disabled = mode.disabled;
    g_sound.audio.active = mode.engine;
    const bool legacy = !mode.disabled && !mode.engine;
    for (const auto& [name, argc] : kLegacyRows) {
      SCOPED_TRACE(name);
      EXPECT_EQ(CallReal(name, std::vector<ScriptValue>(static_cast<size_t>(argc), R(7))), 0);
      const std::string row = name;
      const bool always = row == "sound_3d_set_sound_velocity" || row == "sound_3d_set_sound_distance" ||
                          row == "sound_3d_set_sound_cone";
      const bool silent = argc == 0 || row == "sound_isplaying" || row == "sound_background_tempo" ||
                          row == "sound_global_volume";
      const bool checks = always || (legacy && !silent);
      const std::string error = TakeError();
      EXPECT_EQ(error.find("Sound does not exist.") != std::string::npos, checks) << error;
    }
  }
  g_sound.disabled = false;
  g_sound.audio.active = false;
}

TEST_F(SoundBuiltinsTest, CdRowsAndMciCommandGoThroughTheMediaLayer) {
  MciRecorder mci;
  Mci_UseFake(&mci);
  mci.answers["status cdaudio media present"] = {kMciOk, "true"};
  mci.answers["status cdaudio number of tracks"] = {kMciOk, "5"};
  mci.answers["status cdaudio mode"] = {kMciOk, "playing"};
  EXPECT_EQ(CallReal("cd_present", {}), 1);
  EXPECT_EQ(CallReal("cd_number", {}), 5);
  EXPECT_EQ(CallReal("cd_playing", {}), 1);
  mci.sent.clear();
  EXPECT_EQ(CallReal("cd_play", {R(2.5), R(3)}), 0);  // 2.5 rounds to 2
  EXPECT_EQ(mci.sent.back(), "play cdaudio from 2 to 4");
  EXPECT_EQ(Call("MCI_command", {Str("status cdaudio mode")}).text, "playing");
  Mci_UseFake(nullptr);
  // The real layer: no drive.
  EXPECT_EQ(CallReal("cd_present", {}), 0);
  EXPECT_EQ(Call("MCI_command", {Str("status cdaudio mode")}).text, "");
}

}  // namespace
}  // namespace builtintest
