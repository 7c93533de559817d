// The action built-ins on a small world: an object whose other events record what ran, a current
// room, instances made by the tests, boxes answered by a recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Common.h"
#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "function/Function_Action.h"
#include "object/Event_Names.h"
#include "object/Object_Main.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "room/Instance_Variables.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "room/WorldFixture.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::AddHandler;
using testsupport::AddObject;
using testsupport::ErrorRecorder;
using testsupport::MessageBoxRecorder;
using testsupport::Str;

// Shared log of what the object's handlers ran. The handlers are captureless lambdas, so they
// cannot reach the fixture and write here instead. SetUp clears it, so each test starts with an
// empty log.
std::vector<std::string> g_ran;

class ActionBuiltinsTest : public WorldTest {
 protected:
  // Registers the actions before building the world, so FindFunctionIndex can see them. The room
  // is 640 x 480, and m_self stands at (100, 50); the relative tests add their arguments to that
  // position.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterActionFunctions();
    RegisterGlobalVariables();  // argument0 .. argument15
    g_ran.clear();
    m_object = AddObject();
    // Other events 6 and 9 record "no lives" and "no health", which the lives and health test
    // expects exactly once each.
    AddHandler(m_object, EVENT_OTHER, 6, [](CInstance*, CInstance*, ScriptValue*) { g_ran.push_back("no lives"); });
    AddHandler(m_object, EVENT_OTHER, 9, [](CInstance*, CInstance*, ScriptValue*) { g_ran.push_back("no health"); });
    // Records the speed and direction the new instance has while its create event runs. This shows
    // whether the motion was set before that event or after it.
    AddHandler(m_object, EVENT_CREATE, 0, [](CInstance* self, CInstance*, ScriptValue*) {
      g_ran.push_back("create speed " + std::to_string(self->i_speed) + " direction " +
                      std::to_string(self->i_direction));
    });
    Room()->m_Width = 640;
    Room()->m_Height = 480;
    m_self = Room()->AddInstance(100, 50, m_object);
  }
  // Resets the relative flag and UseVM, since tests change both. Scripts are freed before m_codes
  // is cleared because each script holds a raw pointer to a CCode owned by that vector.
  void TearDown() override {
    Object_SetActionRelative(false);
    g_VM.UseVM = true;
    Script_FreeAll();
    m_codes.clear();
    WorldTest::TearDown();
  }

  // Calls the action as code of m_self would; answers its result (0 for none).
  ScriptValue Call(const char* name, std::vector<ScriptValue> args) {
    // A missing name fails the expectation and then returns a real 0 without making any call.
    int32_t number = -1;
    EXPECT_TRUE(FindFunctionIndex(name, &number)) << name;
    ScriptValue result{};
    SetReal(&result, 0.0);
    if (number < 0) return result;
    // Self and other are both m_self. The arguments are released once the call returns.
    g_VM.functions[number].func(&result, m_self, m_self, static_cast<int32_t>(args.size()), args.data());
    for (ScriptValue& v : args) ReleaseValue(&v);
    return result;
  }
  double Real(const char* name, std::vector<ScriptValue> args) {
    ScriptValue r = Call(name, std::move(args));
    // -999 marks a result that is not a real, so it cannot be mistaken for the 0 and 1 the actions
    // answer.
    const double v = r.Kind() == VALUE_REAL ? r.real : -999;
    ReleaseValue(&r);
    return v;
  }
  static ScriptValue R(double v) { return RealValue(v); }

  // A script named `name` running `source`, compiled for the engine in use.
  int32_t AddScript(const char* name, const char* source) {
    // The hook is installed before each compile. The CCode lives on in m_codes because
    // Script_SetCode is given only its raw pointer.
    Code_SetGeneratorHook(CodeGen_GenerateForEntry);
    m_codes.push_back(std::make_unique<CCode>(source, false));
    EXPECT_TRUE(m_codes.back()->Compile(name));
    const int32_t index = Script_Add(name);
    Script_SetCode(index, m_codes.back().get());
    return index;
  }

  int32_t m_object = -1;
  CInstance* m_self = nullptr;
  std::vector<std::unique_ptr<CCode>> m_codes;
};

TEST_F(ActionBuiltinsTest, RegistersTheActionsInTableOrder) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(FindFunctionIndex("action_set_relative", &first));
  ASSERT_TRUE(FindFunctionIndex("action_effect", &last));
  // A gap of 135 means the actions got consecutive indices from the first to the last, 136 entries
  // in all.
  EXPECT_EQ(last - first, 135);
}

TEST_F(ActionBuiltinsTest, MoveStopsOnTheMiddleKeyAndRejectsAWrongLength) {
  ErrorRecorder errors;
  m_self->SetDirection(90);
  // The middle key sets both speed and direction to 0, even though the direction was 90 before.
  Real("action_move", {Str("000010000"), R(3)});
  EXPECT_EQ(m_self->i_speed, 0.0f);
  EXPECT_EQ(m_self->i_direction, 0.0f);
  // Ten keys are refused with a single non-fatal error, and the speed stays 0.
  Real("action_move", {Str("0000000001"), R(3)});
  EXPECT_EQ(m_self->i_speed, 0.0f);
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{"Wrong argument to action_move().", false}}));
  // Each key alone gives its direction and keeps the speed.
  const float directions[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
  // Index 4 is the stop key, so the loop skips it. The other eight are read from the bottom-left:
  // 225, 270, 315, then 180 and 0, then 135, 90, 45.
  for (int32_t k = 0; k < 9; ++k) {
    if (k == 4) continue;
    std::string keys(9, '0');
    keys[k] = '1';
    Real("action_move", {Str(keys.c_str()), R(2)});
    EXPECT_EQ(m_self->i_direction, directions[k]) << keys;
    EXPECT_EQ(m_self->i_speed, 2.0f) << keys;
  }
  // No key: nothing at all, not even the speed.
  Real("action_move", {Str("000000000"), R(7)});
  // Still 2 from the loop's last call, not 7.
  EXPECT_EQ(m_self->i_speed, 2.0f);
}

TEST_F(ActionBuiltinsTest, RelativeAlarmAddsOnlyToARunningAlarm) {
  Real("action_set_relative", {R(1)});
  m_self->SetAlarm(0, 5);
  Real("action_set_alarm", {R(10), R(0)});
  // Relative and running: 5 + 10 = 15.
  EXPECT_EQ(m_self->GetAlarm(0), 15);
  m_self->SetAlarm(0, -1);
  Real("action_set_alarm", {R(10), R(0)});
  // An alarm at -1 is not running, so the relative value 10 is set as it stands.
  EXPECT_EQ(m_self->GetAlarm(0), 10);
  Real("action_set_relative", {R(0)});
  Real("action_set_alarm", {R(4), R(0)});
  EXPECT_EQ(m_self->GetAlarm(0), 4);
}

TEST_F(ActionBuiltinsTest, RelativePositionsAndValues) {
  Real("action_set_relative", {R(1)});
  Real("action_move_to", {R(5), R(-5)});
  // Relative move: 100 + 5 = 105 and 50 - 5 = 45.
  EXPECT_EQ(m_self->i_x, 105.0f);
  EXPECT_EQ(m_self->i_y, 45.0f);
  m_self->SetHSpeed(2);
  Real("action_set_hspeed", {R(3)});
  // 2 + 3 = 5. Once relative is off, the same call sets 3, and reversing gives -3.
  EXPECT_EQ(m_self->i_hspeed, 5.0f);
  Real("action_set_relative", {R(0)});
  Real("action_set_hspeed", {R(3)});
  EXPECT_EQ(m_self->i_hspeed, 3.0f);
  Real("action_reverse_xdir", {});
  EXPECT_EQ(m_self->i_hspeed, -3.0f);
}

TEST_F(ActionBuiltinsTest, DiceDrawsFromAThousandTimesTheSides) {
  // One side, or fewer, always answers 1.
  EXPECT_EQ(Real("action_if_dice", {R(1)}), 1.0);
  EXPECT_EQ(Real("action_if_dice", {R(-5)}), 1.0);
  // Huge and NaN sides go through the numeric helpers: no undefined conversion.
  Real("action_if_dice", {R(1e300)});
  Real("action_if_dice", {R(std::nan(""))});
  // The fixed seed makes the count repeatable. Two sides should answer 1 about 2000 times in 4000,
  // and the bounds allow 150 either way.
  SeedRandom(7);
  int32_t yes = 0;
  for (int32_t i = 0; i < 4000; ++i) yes += Real("action_if_dice", {R(2)}) == 1.0;
  EXPECT_GT(yes, 1850);
  EXPECT_LT(yes, 2150);
  // Sides 1.0005 draws RandomInt(1000) (halves to even), always below 1001.
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(Real("action_if_dice", {R(1.0005)}), 1.0);
}

TEST_F(ActionBuiltinsTest, IfVariableComparesTextsAndNumbersButNotEachOther) {
  ErrorRecorder errors;
  struct Case {
    const char* what;
    ScriptValue a, b;
    int32_t op;
    double want;
  };
  // Operator codes as these cases use them: 0 equal, 1 less, 2 greater, 3 less or equal, 4 greater
  // or equal. "\xff" > "a" shows the bytes are compared unsigned.
  const std::vector<Case> cases = {
      {"abc < abd", Str("abc"), Str("abd"), 1, 1},      {"abc > abd", Str("abc"), Str("abd"), 2, 0},
      {"abc == abc", Str("abc"), Str("abc"), 0, 1},     {"\\xff > a (unsigned)", Str("\xff"), Str("a"), 2, 1},
      {"2 <= 2", R(2), R(2), 3, 1},                     {"3 >= 4", R(3), R(4), 4, 0},
      {"text against number", Str("1"), R(1), 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real("action_if_variable", {c.a, c.b, R(c.op)}), c.want) << c.what;
  // Only the mixed-kind case reports an error, and it reports exactly one.
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{"Cannot compare arguments.", false}}));
}

TEST_F(ActionBuiltinsTest, CreateObjectChecksTheObjectAndSetsMotionBeforeCreate) {
  ErrorRecorder errors;
  Real("action_create_object", {R(77), R(0), R(0)});
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"Creating instance for non-existing object: 77", false}}));
  Real("action_set_relative", {R(1)});
  // Relative creation puts the new instance at 100 + 10 and 50 + 20, giving (110, 70).
  Real("action_create_object_motion", {R(m_object), R(10), R(20), R(4), R(90)});
  ASSERT_EQ(g_ran.size(), 1u);
  EXPECT_EQ(g_ran[0], "create speed 4.000000 direction 90.000000");
  // The new instance is looked for next to m_self or at the head of the active list, never m_self
  // itself.
  CInstance* made = m_self->i_next != nullptr ? m_self->i_next : Room()->m_Active.first;
  if (made == m_self) made = m_self->i_next;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->i_x, 110.0f);
  EXPECT_EQ(made->i_y, 70.0f);
  EXPECT_EQ(made->i_createdone, 1);
  // One existing object among missing ones is always the one made.
  g_ran.clear();
  Real("action_set_relative", {R(0)});
  // Three missing objects (-1) and one real one: every call makes m_object, five in all.
  for (int32_t i = 0; i < 5; ++i) Real("action_create_object_random", {R(-1), R(-1), R(-1), R(m_object), R(1), R(1)});
  EXPECT_EQ(g_ran.size(), 5u);
  // With all four objects missing, nothing is made and no further error is reported.
  Real("action_create_object_random", {R(-1), R(-1), R(-1), R(-1), R(1), R(1)});
  EXPECT_EQ(g_ran.size(), 5u);
  EXPECT_EQ(errors.errors().size(), 1u);
}

TEST_F(ActionBuiltinsTest, WrapThreeWrapsNeitherWay) {
  m_self->SetPosition(-30, -30);
  m_self->SetHSpeed(-1);
  m_self->SetVSpeed(-1);
  // Argument 3 leaves the position at -30; argument 2 moves it on both axes.
  Real("action_wrap", {R(3)});
  EXPECT_EQ(m_self->i_x, -30.0f);
  EXPECT_EQ(m_self->i_y, -30.0f);
  Real("action_wrap", {R(2)});
  EXPECT_NE(m_self->i_x, -30.0f);
  EXPECT_NE(m_self->i_y, -30.0f);
}

TEST_F(ActionBuiltinsTest, LivesAndHealthFireTheirEventsOnTheCrossingOnly) {
  g_room.run.lives = 3;
  // Going from 3 lives to 0 fires "no lives". The further step from 0 to -1 does not fire it
  // again.
  Real("action_set_life", {R(0)});
  Real("action_set_life", {R(-1)});
  EXPECT_EQ(g_room.run.lives, -1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"no lives"});
  g_ran.clear();
  g_room.run.health = 5;
  Real("action_set_relative", {R(1)});
  // Relative health: 5 - 10 = -5, which crosses zero and fires "no health" once.
  Real("action_set_health", {R(-10)});
  EXPECT_EQ(g_room.run.health, -5.0);
  EXPECT_EQ(g_ran, std::vector<std::string>{"no health"});
  Real("action_set_score", {R(7)});
  Real("action_set_score", {R(7)});
  // Relative score: 7 + 7 = 14.
  EXPECT_EQ(g_room.run.score, 14);
  EXPECT_EQ(Real("action_if_score", {R(14), R(0)}), 1.0);
  // Lives are -1 and op 1 is less, so this is true. Then health -5 against op 2, greater than 0,
  // is false.
  EXPECT_EQ(Real("action_if_life", {R(0), R(1)}), 1.0);
  EXPECT_EQ(Real("action_if_health", {R(0), R(2)}), 0.0);
}

TEST_F(ActionBuiltinsTest, QuestionAndMessageGoThroughBoxes) {
  {
    MessageBoxRecorder boxes(MessageBoxAnswer::No);
    // Each '#' in the text becomes '\r'. The caption is empty and the box is yes/no; the answer No
    // gives 0.
    EXPECT_EQ(Real("action_if_question", {Str("Go on?#Really")}), 0.0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "");
    EXPECT_EQ(boxes.boxes()[0].text, "Go on?\rReally");
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBoxKind::YesNo);
  }
  {
    MessageBoxRecorder boxes(MessageBoxAnswer::Yes);
    EXPECT_EQ(Real("action_if_question", {Str("Sure?")}), 1.0);
  }
  MessageBoxRecorder boxes;
  // A real argument is shown in exponent form, "5.000000e+00", and the action answers 1.
  EXPECT_EQ(Real("action_message", {R(5)}), 1.0);
  EXPECT_EQ(Real("action_message", {Str("a#b")}), 1.0);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "5.000000e+00");
  EXPECT_EQ(boxes.boxes()[1].text, "a\rb");
}

TEST_F(ActionBuiltinsTest, ParticleActionsKeepTheirOwnSystemAndSlots) {
  ErrorRecorder errors;
  // A burst before any emitter exists reports one error. The out-of-range slots below stay silent,
  // so the count stays at 1.
  Real("action_partemit_burst", {R(0), R(0), R(5)});
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"The particle emitter must first be created.", false}}));
  Real("action_partsyst_create", {R(0)});
  Real("action_parttype_life", {R(0), R(30), R(30)});
  Real("action_partemit_create", {R(1), R(0), R(10), R(20), R(10), R(20)});
  Real("action_partemit_burst", {R(1), R(0), R(12)});
  // Slots outside 0..15 do nothing.
  Real("action_partemit_create", {R(16), R(0), R(10), R(20), R(10), R(20)});
  Real("action_partemit_burst", {R(-1), R(0), R(12)});
  Real("action_parttype_life", {R(99), R(30), R(30)});
  EXPECT_EQ(errors.errors().size(), 1u);
  int32_t system = -1;
  // The actions' system id is not returned, so the first system among ids 0 to 7 that holds
  // particles is taken as theirs.
  for (int32_t id = 0; id < 8 && system < 0; ++id)
    if (ParticleSystem_ParticleCount(id) > 0) system = id;
  ASSERT_GE(system, 0);
  // The 12 particles come from the burst of 12 with a life of 30.
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 12);
  Real("action_partsyst_clear", {});
  EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
  Real("action_partsyst_destroy", {});
  EXPECT_FALSE(ParticleSystem_Exists(system));
}

TEST_F(ActionBuiltinsTest, ATypeActionBeforeTheSystemMakesItsOwnType) {
  // The script's own first type (id 0) must not be changed by the actions.
  const int32_t scriptType = ParticleType_Create();
  Real("action_parttype_life", {R(0), R(5), R(6)});
  EXPECT_TRUE(ParticleType_Exists(scriptType + 1));
}

TEST_F(ActionBuiltinsTest, ExecuteScriptAnswersTheScriptAndReportsAnErrorLeftInIt) {
  const int32_t add = AddScript("add", "return argument0 + argument4;");
  // The arguments after the script index become argument0 to argument4, so 2 + 5 = 7.
  EXPECT_EQ(Real("action_execute_script", {R(add), R(2), R(0), R(0), R(0), R(5)}), 7);
  // The machine ends the game on such an error itself; the tree interpreter leaves it pending.
  g_VM.UseVM = false;
  const int32_t bad = AddScript("bad", "var t; t = \"a\"; return t - 1;");
  ErrorRecorder errors;
  ScriptValue r = Call("action_execute_script", {R(bad), R(0), R(0), R(0), R(0), R(0)});
  ReleaseValue(&r);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_FALSE(errors.errors()[0].fatal);
  // rfind at position 0 checks that the text starts with "In script bad:\n".
  EXPECT_EQ(errors.errors()[0].text.rfind("In script bad:\n", 0), 0u) << errors.errors()[0].text;
}

}  // namespace
