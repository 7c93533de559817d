// The audio built-ins' argument handling: the strict check of audio_play_sound, and plain
// arguments that name no sound when they are not numbers. What the engine does is tested in
// tests/sound.
#include "BuiltinTestUtil.h"
#include "base/VCL.h"
#include "debug/Debug_State.h"
#include "function/Function_Sound.h"
#include "function/Function_Steam.h"
#include "os/OS_Mci.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"
#include "testlib/ResourceFixtures.h"

namespace builtintest {
namespace {

// Wraps a double as a real ScriptValue under a one-letter name so each case's argument list fits
// on one line.
ScriptValue R(double v) { return RealValue(v); }

class SoundBuiltinsTest : public BuiltinTest {
 protected:
  // The base setup runs first, then the sound rows are registered, so every call by name in these
  // tests finds its row.
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterSoundFunctions();
  }
};

// The cases pin the order of the checks: a wrong count is reported alone even when a kind is wrong
// too, and each kind check compares the whole kind word, so a real with a flag bit above the kind
// is refused like a string. Every case answers -1; the last has the right count and kinds and
// reports nothing, since the engine is off.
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
    // The recorder is made inside the loop, so each case is checked against only the errors its
    // own call raised.
    testsupport::ErrorRecorder errors;
    EXPECT_EQ(CallReal("audio_play_sound", std::move(c.args)), -1);
    std::vector<testsupport::ErrorRecorder::Error> expected;
    // An empty error text in a case stands for no error at all, so the expected list stays empty.
    if (c.error[0] != '\0') expected.push_back({c.error, false});
    EXPECT_EQ(errors.errors(), expected);
  }
}

// Unlike audio_play_sound, these one-argument rows take a string argument as naming no sound: each
// answers 0 and reports nothing. audio_group_name of a string answers "<undefined>", and group 0
// reads as fully loaded, 100.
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

// Each sound_* row is called in three modes: sound disabled, the audio engine active, and neither,
// called legacy here. Every call answers 0. "Sound does not exist." is expected only from the
// three 3D rows in the always list, in every mode, or in legacy mode from a row not marked silent.
// For example sound_volume reports it in legacy mode only, while sound_3d_set_sound_cone reports
// it in all three.
TEST_F(SoundBuiltinsTest, LegacyRowsStandStillWhileSoundIsOffOrTheEngineActsButThe3DOnesStillCheck) {
  struct Mode {
    const char* why;
    bool disabled, engine;
  };
  for (const Mode& mode : {Mode{"sound off", true, false}, Mode{"engine active", false, true}, Mode{"legacy", false, false}}) {
    SCOPED_TRACE(mode.why);
    // g_sound is shared global state, so each mode sets both switches before its rows run.
    g_sound.disabled = mode.disabled;
    g_sound.audio.active = mode.engine;
    const bool legacy = !mode.disabled && !mode.engine;
    for (const auto& [name, argc] : kLegacyRows) {
      SCOPED_TRACE(name);
      // Every argument is 7, so the first one names sound 7, which the checking rows report as not
      // existing.
      EXPECT_EQ(CallReal(name, std::vector<ScriptValue>(static_cast<size_t>(argc), R(7))), 0);
      const std::string row = name;
      const bool always = row == "sound_3d_set_sound_velocity" || row == "sound_3d_set_sound_distance" ||
                          row == "sound_3d_set_sound_cone";
      // Silent rows: those taking no argument, and three one-argument rows that report nothing
      // even in legacy mode.
      const bool silent = argc == 0 || row == "sound_isplaying" || row == "sound_background_tempo" ||
                          row == "sound_global_volume";
      const bool checks = always || (legacy && !silent);
      // The error is taken after every row so one row's report cannot be read as the next row's.
      const std::string error = TakeError();
      EXPECT_EQ(error.find("Sound does not exist.") != std::string::npos, checks) << error;
    }
  }
  // Both switches are put back so later tests see sound enabled and the engine off.
  g_sound.disabled = false;
  g_sound.audio.active = false;
}

// The fake MCI layer answers each command text from its answers map and records every command
// sent, so the cd_ rows are checked against the exact text they send and how they read the
// replies: "true" gives 1, "5" gives 5 and "playing" gives 1.
TEST_F(SoundBuiltinsTest, CdRowsAndMciCommandGoThroughTheMediaLayer) {
  MciRecorder mci;
  Mci_UseFake(&mci);
  mci.answers["status cdaudio media present"] = {kMciOk, "true"};
  mci.answers["status cdaudio number of tracks"] = {kMciOk, "5"};
  mci.answers["status cdaudio mode"] = {kMciOk, "playing"};
  EXPECT_EQ(CallReal("cd_present", {}), 1);
  EXPECT_EQ(CallReal("cd_number", {}), 5);
  EXPECT_EQ(CallReal("cd_playing", {}), 1);
  // Cleared so that back() below is the command cd_play sent.
  mci.sent.clear();
  // The second argument 3 appears in the command as the end track 4.
  EXPECT_EQ(CallReal("cd_play", {R(2.5), R(3)}), 0);  // 2.5 rounds to 2
  EXPECT_EQ(mci.sent.back(), "play cdaudio from 2 to 4");
  // MCI_command sends its text through the layer and answers with the reply text unchanged.
  EXPECT_EQ(Call("MCI_command", {Str("status cdaudio mode")}).text, "playing");
  // Passing null puts the real MCI layer back, so nothing later in the run talks to the fake.
  Mci_UseFake(nullptr);
  // The real layer: no drive.
  EXPECT_EQ(CallReal("cd_present", {}), 0);
  EXPECT_EQ(Call("MCI_command", {Str("status cdaudio mode")}).text, "");
}

TEST_F(SoundBuiltinsTest, TheAudioRowsAreRegisteredInTheirOrderWithTheirCounts) {
  // The list pins both the registration order of the audio rows, starting from
  // audio_listener_position, and each row's argument count; inserting, moving or recounting a row
  // fails this test.
  testsupport::ExpectBuiltinsInOrder(
      "audio_listener_position",
      {{"audio_listener_position", 3}, {"audio_listener_velocity", 3}, {"audio_listener_orientation", 6},
       {"audio_listener_set_position", 4}, {"audio_listener_set_velocity", 4},
       {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_get_listener_count", 0},
       {"audio_get_listener_info", 1}, {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1},
       {"audio_master_gain", 1}, {"audio_set_master_gain", 2}, {"audio_get_master_gain", 1}, {"audio_system", 0},
       {"audio_falloff_set_model", 1}, {"audio_channel_num", 1}, {"audio_play_sound", 3},
       {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9}, {"audio_stop_sound", 1}, {"audio_pause_sound", 1},
       {"audio_resume_sound", 1}, {"audio_stop_all", 0}, {"audio_pause_all", 0}, {"audio_resume_all", 0},
       {"audio_exists", 1}, {"audio_is_playing", 1}, {"audio_is_paused", 1}, {"audio_get_type", 1},
       {"audio_get_name", 1}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2}, {"audio_sound_get_gain", 1},
       {"audio_sound_get_pitch", 1}, {"audio_sound_length", 1}, {"audio_sound_set_track_position", 2},
       {"audio_sound_get_track_position", 1}, {"audio_sound_get_listener_mask", 1},
       {"audio_sound_set_listener_mask", 2}, {"audio_emitter_create", 0}, {"audio_emitter_free", 1},
       {"audio_emitter_exists", 1}, {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4},
       {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2}, {"audio_emitter_falloff", 4},
       {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1}, {"audio_emitter_get_x", 1},
       {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1}, {"audio_emitter_get_vx", 1},
       {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1}, {"audio_emitter_get_listener_mask", 1},
       {"audio_emitter_set_listener_mask", 2}, {"audio_group_load", 1}, {"audio_group_unload", 1},
       {"audio_group_is_loaded", 1}, {"audio_group_load_progress", 1}, {"audio_group_name", 1},
       {"audio_group_stop_all", 1}, {"audio_group_set_gain", 3}, {"audio_create_buffer_sound", 6},
       {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3}, {"audio_queue_sound", 4},
       {"audio_free_play_queue", 1}, {"audio_create_stream", 1}, {"audio_destroy_stream", 1},
       {"audio_start_recording", 1}, {"audio_stop_recording", 1}, {"audio_get_recorder_count", 0},
       {"audio_get_recorder_info", 1}, {"audio_create_sync_group", 1}, {"audio_destroy_sync_group", 1},
       {"audio_play_in_sync_group", 2}, {"audio_start_sync_group", 1}, {"audio_stop_sync_group", 1},
       {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1}, {"audio_sync_group_get_track_pos", 1},
       {"audio_sync_group_is_playing", 1}, {"audio_sync_group_debug", 1}, {"audio_debug", 1},
       {"audio_play_music", 2}, {"audio_stop_music", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0},
       {"audio_music_is_playing", 0}, {"audio_music_gain", 2}});
}

// audio_debug and audio_sync_group_debug set the overlay flags to a single value rather than
// adding to them: audio_debug 1 gives 0x10, audio_sync_group_debug 2 gives 0x20, and 0 or -1
// clears them to 0. The music rows do nothing but write a deprecation line to the debug console.
TEST_F(SoundBuiltinsTest, DebugRowsReplaceTheOverlayFlagsAndMusicRowsOnlyLog) {
  struct Case {
    const char* row;
    double argument;
    uint32_t flags;
  };
  for (const Case& c : {Case{"audio_debug", 1, 0x10}, Case{"audio_debug", 0, 0},
                        Case{"audio_sync_group_debug", 2, 0x20}, Case{"audio_sync_group_debug", -1, 0}}) {
    SCOPED_TRACE(c.row);
    // Every bit is set first, so a row that only ORed its bit in, instead of replacing the flags,
    // would fail.
    g_Debug.DebugOverlayFlags = 0xFFFFFFFFu;
    CallReal(c.row, {R(c.argument)});
    EXPECT_EQ(g_Debug.DebugOverlayFlags, c.flags);
  }
  // After the last case, audio_sync_group_debug with -1, the sync debug group reads -1.
  EXPECT_EQ(g_sound.ogg.syncDebugGroup, -1);
  g_Debug.DebugOverlayFlags = 3;
  CallReal("audio_debug", {Str("x")});  // strict: refused, the flags stay
  EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
  EXPECT_EQ(g_Debug.DebugOverlayFlags, 3u);
  // Cleared so later tests start with no overlay flags.
  g_Debug.DebugOverlayFlags = 0;

  testsupport::RecordingConsole debug;
  // The debug console is swapped for a recorder only around the music rows and put back before the
  // check, so no other output lands in the recording.
  tagIConsole* saved = DebugConsole;
  DebugConsole = &debug;
  CallReal("audio_play_music", {R(0), R(1)});
  EXPECT_EQ(CallReal("audio_music_is_playing", {}), 0);
  CallReal("audio_music_gain", {R(0), R(1)});
  DebugConsole = saved;
  EXPECT_EQ(debug.Text(),
            "audio_play_music :: deprecated function\naudio_music_is_playing :: deprecated function\n"
            "audio_music_gain :: deprecated function\n");
}

// The listener mask is kept as an unsigned 32-bit value: -1 reads back as 4294967295, and 2.9 is
// truncated to 2. A string given to audio_get_listener_info is the fatal argument error, not a
// quiet default.
TEST_F(SoundBuiltinsTest, IntRowsReportOtherKindsAndMasksReadAsUnsigned) {
  CallReal("audio_set_listener_mask", {R(-1)});
  EXPECT_EQ(CallReal("audio_get_listener_mask", {}), 4294967295.0);
  CallReal("audio_set_listener_mask", {R(2.9)});  // truncated
  EXPECT_EQ(CallReal("audio_get_listener_mask", {}), 2);
  {
    // The trap, which turns the process exit into a ProcessExited throw, is scoped to this block
    // so only this one call may exit.
    testsupport::ProcessExitTrap trap;
    EXPECT_THROW(Call("audio_get_listener_info", {Str("x")}), testsupport::ProcessExited);
    EXPECT_NE(TakeError().find("audio_get_listener_info argument 1 incorrect type expecting a Number"), std::string::npos);
  }
  // With the engine off: the fallbacks.
  EXPECT_EQ(CallReal("audio_emitter_create", {}), -1);
  EXPECT_EQ(CallReal("audio_emitter_get_pitch", {R(0)}), 1);
  EXPECT_EQ(CallReal("audio_emitter_get_listener_mask", {R(0)}), 1);
  EXPECT_EQ(CallReal("audio_sound_get_pitch", {R(0)}), 1);
  EXPECT_EQ(CallReal("audio_sound_length", {R(0)}), -1);
  EXPECT_EQ(CallReal("audio_get_type", {R(0)}), -1);
  EXPECT_EQ(Call("audio_get_name", {R(0)}).text, "<undefined>");
  EXPECT_EQ(CallReal("audio_get_listener_count", {}), 1);
  // The recorder count depends on the host's devices, so only that it is not negative is checked.
  EXPECT_EQ(CallReal("audio_get_recorder_count", {}) >= 0, true);
}

}  // namespace
}  // namespace builtintest
