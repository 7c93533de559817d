// The audio built-ins' argument handling: the strict check of audio_play_sound, and plain
// arguments that name no sound when they are not numbers. What the engine does is tested in
// tests/sound.
#include "BuiltinTestUtil.h"
#include "function/Function_Sound.h"
#include "function/Function_Steam.h"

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

}  // namespace
}  // namespace builtintest
