// The instance and room built-ins on a small world: objects whose create and destroy handlers
// record what ran, a current room, and a room table with an order for the room requests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Motion.h"
#include "motion/Motion_Grid.h"
#include "motion/Motion_State.h"
#include "os/OS_Clock.h"
#include "path/Path_Main.h"
#include "support/Support_Data_Structures.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "room/Room_State.h"
#include "room/WorldFixture.h"
#include "testlib/SpriteFixtures.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::AddHandler;
using testsupport::AddObject;
using testsupport::ErrorRecorder;
using testsupport::Str;

// Log of handler runs. The create and destroy handlers installed in SetUp append to it, and SetUp
// clears it, so each test starts empty and compares exact strings.
std::vector<std::string> g_ran;

// Calls the built-in `name` as code of `self` would; answers its real result.
double CallBuiltin(const char* name, CInstance* self, std::vector<ScriptValue> args) {
  // Looks the built-in up by name. If the lookup fails, a test failure is recorded, number stays
  // below zero and -999 is returned, so the caller's expectation fails visibly instead of indexing
  // g_VM.functions with -1.
  int32_t number = -1;
  EXPECT_TRUE(FindFunctionIndex(name, &number)) << name;
  if (number < 0) return -999;
  ScriptValue result{};
  // The same pointer fills both the self and the other slot, so an argument of nullptr means the
  // built-in runs with no calling instance at all.
  g_VM.functions[number].func(&result, self, self, static_cast<int32_t>(args.size()), args.data());
  // Each argument is released once the call returns, so strings made with Str are freed here and
  // callers need not release them.
  for (ScriptValue& v : args) ReleaseValue(&v);
  // Every built-in tested through this helper must answer a real. Another kind records a failure,
  // but result.real is still read and returned.
  EXPECT_EQ(result.Kind(), VALUE_REAL) << name;
  const double answer = result.real;
  ReleaseValue(&result);
  return answer;
}

// Adds the motion built-ins to the registry and one object, m_object, whose create and destroy
// handlers log to g_ran. Tests then call built-ins by name against that object.
class InstanceRoomBuiltinsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterMotionFunctions();
    g_ran.clear();
    m_object = AddObject();
    // Logs both the new instance's id and the id of other. The first test shows them equal when
    // instance_create runs with no caller.
    AddHandler(m_object, EVENT_CREATE, 0, [](CInstance* self, CInstance* other, ScriptValue*) {
      g_ran.push_back("create " + std::to_string(self->i_id) + " other " + std::to_string(other->i_id));
    });
    // Adds " marked" only if i_marked is already set when the handler runs. The destroy test
    // relies on this to show the event precedes the mark.
    AddHandler(m_object, EVENT_DESTROY, 0, [](CInstance* self, CInstance*, ScriptValue*) {
      g_ran.push_back("destroy " + std::to_string(self->i_id) + (self->i_marked ? " marked" : ""));
    });
  }

  // Holds -1 until SetUp calls AddObject. Tests pass it as the object argument and derive other
  // object arguments from it.
  int32_t m_object = -1;
};

TEST_F(InstanceRoomBuiltinsTest, CreatePerformsTheCreateEventAndGivesTheNewId) {
  // Gives the fixture a current room; the first instance made in it gets id 100001.
  Room();
  ErrorRecorder errors;
  // The coordinates keep their fractions and are stored as floats (12.7f, -3.5f). The object
  // argument m_object + 0.9 still names m_object, so the object index is truncated, not rounded.
  EXPECT_EQ(CallBuiltin("instance_create", nullptr, {RealValue(12.7), RealValue(-3.5), RealValue(m_object + 0.9)}),
            100001);
  EXPECT_EQ(g_ran, std::vector<std::string>{"create 100001 other 100001"});
  // The room was empty before the call, so the head of the active list is the instance just made.
  CInstance* made = g_room.run.current->m_Active.first;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->i_objindex, m_object);
  EXPECT_EQ(made->i_x, 12.7f);
  EXPECT_EQ(made->i_y, -3.5f);
  EXPECT_TRUE(errors.errors().empty());

  // A missing object, and a string anywhere, create nothing and give -1.
  g_ran.clear();
  // Object 99 does not exist, a string y is an illegal type, and -1 is reported as a non-existing
  // object. Each gives a non-fatal error and answers -1.
  EXPECT_EQ(CallBuiltin("instance_create", nullptr, {RealValue(0), RealValue(0), RealValue(99)}), -1);
  EXPECT_EQ(CallBuiltin("instance_create", nullptr, {RealValue(0), Str("1"), RealValue(m_object)}), -1);
  EXPECT_EQ(CallBuiltin("instance_create", nullptr, {RealValue(0), RealValue(0), RealValue(-1)}), -1);
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"Creating instance for non-existing object: 99", false},
                                               {"instance_create( ) error: Illegal type", false},
                                               {"Creating instance for non-existing object: -1", false}}));
  // None of the failed calls ran a create handler or added an instance; the count stays at the one
  // from the first call.
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(g_room.run.current->m_Active.count, 1);
}

TEST_F(InstanceRoomBuiltinsTest, DestroyPerformsTheDestroyEventOnceAndMarksTheInstance) {
  // AddInstance builds the instance directly, so no create event is logged before the destroys.
  CInstance* instance = Room()->AddInstance(0, 0, m_object);
  CallBuiltin("instance_destroy", instance, {});
  // The second destroy of the same instance must not log again, because i_destroydone is already
  // set after the first.
  CallBuiltin("instance_destroy", instance, {});
  // The event runs before the mark is set; the instance stays listed until the removal pass.
  EXPECT_EQ(g_ran, std::vector<std::string>{"destroy 100001"});
  EXPECT_EQ(instance->i_marked, 1);
  EXPECT_EQ(instance->i_destroydone, 1);
  // The count is still 1: destroying only marks, and the instance stays in the active list.
  EXPECT_EQ(g_room.run.current->m_Active.count, 1);
  CallBuiltin("instance_destroy", nullptr, {});  // no calling instance: nothing
  // The call without a caller added nothing to the log.
  EXPECT_EQ(g_ran.size(), 1u);
}

TEST_F(InstanceRoomBuiltinsTest, RoomAndGameRequestsSetTheNewRoomCode) {
  // Makes rooms 0, 1 and 2. The order below holds only 2 then 0, so room 1 is outside the order
  // and room 0 is last.
  for (int32_t i = 0; i < 3; ++i) Room_Add();
  const int32_t order[] = {2, 0};
  g_room.table.order.SetLength(2);
  for (int32_t i = 0; i < 2; ++i) g_room.table.order[i] = order[i];
  // The current room is 2, the first entry of the order, so the next room is 0.
  g_room.run.currentIndex = 2;
  ErrorRecorder errors;

  // A nonzero kind lets the test show that room requests reset it to 0.
  g_room.run.transitionKind = 7;
  CallBuiltin("room_goto_next", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), 0);
  EXPECT_EQ(g_room.run.transitionKind, 0);
  CallBuiltin("room_goto", nullptr, {RealValue(0.5)});  // halves to even: room 0
  EXPECT_EQ(Run_GetNewRoom(), 0);
  // room_goto accepts room 2 although stepping through the order never reaches it; room existence
  // is what counts.
  CallBuiltin("room_goto", nullptr, {RealValue(1.5)});  // room 2, not in the order but existing
  EXPECT_EQ(Run_GetNewRoom(), 2);
  EXPECT_TRUE(errors.errors().empty());

  // Game requests overwrite the room request and leave the transition kind alone.
  g_room.run.transitionKind = 7;
  CallBuiltin("game_restart", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomRestart);
  CallBuiltin("game_end", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomEndGame);
  EXPECT_EQ(g_room.run.transitionKind, 7);

  // Failed room requests are fatal and ask the game to quit.
  CallBuiltin("room_goto", nullptr, {RealValue(99)});
  // Room 99 does not exist, so the request becomes kNewRoomQuit and a fatal error is recorded.
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomQuit);
  // Clears the request so the next check sees only what room_goto_next sets.
  Run_SetNewRoom(kNewRoomNone);
  g_room.run.currentIndex = 0;  // the last room of the order
  CallBuiltin("room_goto_next", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomQuit);
  // Both errors carry the fatal flag. The successful requests before them recorded none.
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{"Unexisting room number: 99", true},
                                                                {"Moving to next room after the last room.", true}}));
}

TEST_F(InstanceRoomBuiltinsTest, PreviousRoomRequestsAndQueries) {
  // The order here is 0, 1, 2, so previous and next are plain index neighbours.
  for (int32_t i = 0; i < 3; ++i) Room_Add();
  g_room.table.order.SetLength(3);
  for (int32_t i = 0; i < 3; ++i) g_room.table.order[i] = i;
  g_room.run.currentIndex = 0;
  ErrorRecorder errors;
  // room_previous and room_next answer the neighbour within the order, or -1 past either end. Room
  // 7, absent from the order, also answers -1.
  EXPECT_EQ(CallBuiltin("room_previous", nullptr, {RealValue(0)}), -1);
  EXPECT_EQ(CallBuiltin("room_previous", nullptr, {RealValue(2)}), 1);
  EXPECT_EQ(CallBuiltin("room_next", nullptr, {RealValue(2)}), -1);
  EXPECT_EQ(CallBuiltin("room_next", nullptr, {RealValue(7)}), -1);
  // From room 0 there is no previous room, so the request becomes kNewRoomQuit with the fatal
  // error checked at the end.
  CallBuiltin("room_goto_previous", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomQuit);
  g_room.run.currentIndex = 2;
  g_room.run.transitionKind = 3;
  // From room 2 the previous is 1, and the transition kind 3 set above is reset to 0.
  CallBuiltin("room_goto_previous", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), 1);
  EXPECT_EQ(g_room.run.transitionKind, 0);
  // room_restart requests the current room itself, which is still 2 since no request has been
  // carried out.
  CallBuiltin("room_restart", nullptr, {});
  EXPECT_EQ(Run_GetNewRoom(), 2);
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"Moving to previous room before the first room.", true}}));
}

// Object arguments of 1.5: rounded they name object 2 (no instances), truncated object 1 (one
// instance at the caller's place). Each row is one built-in and what it answers.
TEST_F(InstanceRoomBuiltinsTest, ObjectArgumentsRoundOrTruncatePerBuiltin) {
  // A 16x16 sprite with a solid mask. Point (5,5) lies inside it for instances at the origin.
  const int32_t sprite = testsupport::AddTestSprite(16, 16, {testsupport::SolidMask(16, 16)});
  const int32_t found = AddObject();  // 1
  AddObject();                        // 2
  ASSERT_EQ(found, 1);
  // Both objects use the same solid sprite, so the caller and the target, both at (0,0), overlap
  // fully.
  Object_Find(m_object)->m_SpriteIndex = sprite;
  Object_Find(found)->m_SpriteIndex = sprite;
  CInstance* self = Room()->AddInstance(0, 0, m_object);
  // The target is the only instance of object 1, and object 2 has none. Each row's answer
  // therefore shows whether 1.5 became 2 or 1.
  CInstance* target = g_room.run.current->AddInstance(0, 0, found);
  const double id = target->i_id;
  const double obj = 1.5;
  struct Row {
    const char* name;
    std::vector<double> args;
    double want;
  };
  // Rows expecting 0 for place_meeting and instance_number, or -4 for the collision queries,
  // looked at the empty object 2. Rows expecting 1, the target id or distance 0 found object 1.
  const Row rows[] = {
      {"place_meeting", {0, 0, obj}, 0},
      {"position_meeting", {5, 5, obj}, 1},
      {"collision_point", {5, 5, obj, 1, 0}, -4},
      {"collision_rectangle", {0, 0, 9, 9, obj, 1, 0}, -4},
      {"collision_circle", {5, 5, 3, obj, 1, 0}, -4},
      {"collision_ellipse", {0, 0, 9, 9, obj, 1, 0}, -4},
      {"collision_line", {0, 0, 9, 9, obj, 1, 0}, -4},
      {"instance_position", {5, 5, obj}, id},
      {"instance_nearest", {5, 5, obj}, id},
      {"instance_furthest", {5, 5, obj}, id},
      {"instance_place", {0, 0, obj}, id},
      {"instance_number", {obj}, 0},
      {"instance_exists", {obj}, 1},
      {"instance_find", {obj, 0}, id},
      {"distance_to_object", {obj}, 0},
  };
  // Each argument is wrapped as a real; CallBuiltin releases them after every call.
  for (const Row& row : rows) {
    std::vector<ScriptValue> args;
    for (double a : row.args) args.push_back(RealValue(a));
    EXPECT_EQ(CallBuiltin(row.name, self, args), row.want) << row.name;
  }
  // -1 names no object in collision_point but the caller in place_meeting (never met).
  EXPECT_EQ(
      CallBuiltin("collision_point", self, {RealValue(5), RealValue(5), RealValue(-1), RealValue(1), RealValue(0)}),
      -4);
  EXPECT_EQ(CallBuiltin("place_meeting", self, {RealValue(0), RealValue(0), RealValue(-1)}), 0);
  // Given the target's instance id where the object goes, instance_nearest answers -4, not the id
  // found for object 1 in the table.
  EXPECT_EQ(CallBuiltin("instance_nearest", self, {RealValue(0), RealValue(0), RealValue(id)}), -4);
  // A negative object together with a negative index also answers -4.
  EXPECT_EQ(CallBuiltin("instance_find", self, {RealValue(-3), RealValue(-1)}), -4);
  // With -1, the count is the caller alone: 1.
  EXPECT_EQ(CallBuiltin("instance_number", self, {RealValue(-1)}), 1);
  EXPECT_EQ(CallBuiltin("instance_number", self, {RealValue(-2)}), 1);  // other is self here
  // distance_to_object with -1 answers 1000000, unlike the 0 it gives for object 1 in the table.
  EXPECT_EQ(CallBuiltin("distance_to_object", self, {RealValue(-1)}), 1000000);
}

TEST_F(InstanceRoomBuiltinsTest, SnapWrapAndMotionBuiltinsMoveTheCaller) {
  // Snapping (47,16) to a 32x32 grid: 47/32 ≈ 1.47 gives x 32. 16/32 = 0.5 gives y 0, so this half
  // case goes down.
  CInstance* self = Room()->AddInstance(47, 16, m_object);
  CallBuiltin("move_snap", self, {RealValue(32), RealValue(32)});
  EXPECT_EQ(self->i_x, 32.0f);
  EXPECT_EQ(self->i_y, 0.0f);
  self->SetPosition(641, -1);
  // 0.5 turns horizontal wrapping on and 0.4 leaves vertical wrapping off, so x 641 wraps to 1
  // while y stays at -1.
  CallBuiltin("move_wrap", self, {RealValue(0.5), RealValue(0.4), RealValue(0)});
  EXPECT_EQ(self->i_x, 1.0f);
  EXPECT_EQ(self->i_y, -1.0f);
  // Direction 90 at speed 3 points up, and y grows downward, so vspeed is -3.
  CallBuiltin("motion_set", self, {RealValue(90), RealValue(3)});
  EXPECT_EQ(self->i_vspeed, -3.0f);
  // Adds (4, 0) to (0, -3); the resulting speed is sqrt(16 + 9) = 5.
  CallBuiltin("motion_add", self, {RealValue(0), RealValue(4)});
  EXPECT_EQ(self->i_speed, 5.0f);
  self->SetPosition(0, 0);
  // The target (30,40) is 50 away, so speed 10 splits into hspeed 10·30/50 = 6 and vspeed 10·40/50
  // = 8.
  CallBuiltin("move_towards_point", self, {RealValue(30), RealValue(40), RealValue(10)});
  EXPECT_EQ(self->i_hspeed, 6.0f);
  EXPECT_EQ(self->i_vspeed, 8.0f);
}

TEST_F(InstanceRoomBuiltinsTest, SavedGameBuiltinsActOnlyOnTheirArgumentKindAndAnswerMinusOne) {
  CInstance* self = Room()->AddInstance(0, 0, m_object);
  // A growing buffer. Its write position m_Position shows whether a save wrote anything.
  const int32_t buffer = CreateBuffer(16, BUFFER_GROW, 1);
  // Wrong kinds do nothing: the buffer stays empty and no load is queued.
  EXPECT_EQ(CallBuiltin("game_save", self, {RealValue(3)}), -1.0);
  EXPECT_EQ(CallBuiltin("game_save_buffer", self, {Str("0")}), -1.0);
  EXPECT_EQ(CallBuiltin("game_load_buffer", self, {Str("0")}), -1.0);
  EXPECT_EQ(CallBuiltin("game_load", self, {RealValue(0)}), -1.0);
  EXPECT_EQ(GetBuffer(buffer)->m_Position, 0);
  // -1 means no load is queued.
  EXPECT_EQ(g_room.savedGame.queuedIndex, -1);
  // The buffer forms round their index.
  EXPECT_EQ(CallBuiltin("game_save_buffer", self, {RealValue(buffer + 0.4)}), -1.0);
  EXPECT_GT(GetBuffer(buffer)->m_Position, 0);
  // buffer - 0.4 also rounds to the buffer. The load is queued, not done at once, and queuedIndex
  // records which buffer.
  EXPECT_EQ(CallBuiltin("game_load_buffer", self, {RealValue(buffer - 0.4)}), -1.0);
  EXPECT_EQ(g_room.savedGame.queuedIndex, buffer);
  // Empties the queue so the queued load does not carry past this test.
  g_room.savedGame = SavedGameQueue{};
}

TEST_F(InstanceRoomBuiltinsTest, GeometryTestsWorkInSinglePrecision) {
  // For the rectangle_in_* rows, 1 means all four source corners are inside, 2 some and 0 none.
  // The third rectangle_in_rectangle row answers 0 because only the source's corners are tested.
  const struct {
    const char* name;
    std::vector<double> args;
    double answer;
    const char* why;
  } cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1, "inside"},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1, "a corner counts"},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0, "a reversed rectangle holds nothing"},
      {"point_in_rectangle", {10.0000001, 5, 0, 0, 10, 10}, 1, "narrowed to single precision first"},
      {"point_in_circle", {3, 4, 0, 0, 5}, 1, "on the circle"},
      {"point_in_circle", {3, 4.01, 0, 0, 5}, 0, "just outside"},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1, "the first vertex"},
      {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1, "inside"},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0, "on the far edge (strict)"},
      {"point_in_triangle", {6, 6, 0, 0, 10, 0, 0, 10}, 0, "beyond the far edge"},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0, "a triangle of no area"},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1, "all four corners"},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 5, 5, 20, 20}, 2, "one corner"},
      {"rectangle_in_rectangle", {0, 0, 100, 100, 10, 10, 20, 20}, 0, "only the source's corners count"},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1, "all four inside"},
      {"rectangle_in_triangle", {1, 1, 6, 6, 0, 0, 10, 0, 0, 10}, 2, "the far corner outside"},
      {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0, "none"},
      {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 100}, 1, "inside a large circle"},
      {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 6}, 2, "corners outside"},
      {"rectangle_in_circle", {0, 0, 10, 10, 50, 50, 5}, 0, "far away"},
      {"rectangle_in_circle", {10, 10, 0, 0, 5, 5, 100}, 1, "corners in either order"},
  };
  // Each case runs with no caller. The why text is printed on failure to tell apart rows of the
  // same built-in.
  for (const auto& c : cases) {
    std::vector<ScriptValue> args;
    for (double a : c.args) args.push_back(RealValue(a));
    EXPECT_EQ(CallBuiltin(c.name, nullptr, args), c.answer) << c.name << ": " << c.why;
  }
}

TEST_F(InstanceRoomBuiltinsTest, PlanningBuiltinsReportAMissingPathAndMoveNoOne) {
  CInstance* self = Room()->AddInstance(5, 5, m_object);
  // A 4x4 grid of 8x8 cells at the origin. As the first grid made in this test, it gets index 0.
  const int32_t grid = static_cast<int32_t>(CallBuiltin(
      "mp_grid_create", self, {RealValue(0), RealValue(0), RealValue(4), RealValue(4), RealValue(8), RealValue(8)}));
  EXPECT_EQ(grid, 0);
  // Path argument 3 names no path, since none has been added yet. Each call must answer 0, report
  // one non-fatal error and leave the caller at (5,5).
  const std::vector<std::pair<const char*, std::vector<double>>> calls = {
      {"mp_linear_path", {3, 50, 50, 4, 0}},
      {"mp_linear_path_object", {3, 50, 50, 4, 0}},
      {"mp_potential_path", {3, 50, 50, 4, 2, 0}},
      {"mp_potential_path_object", {3, 50, 50, 4, 2, 0}},
      {"mp_grid_path", {0, 3, 1, 1, 20, 20, 1}},
  };
  for (const auto& [name, values] : calls) {
    // A fresh recorder for each call, so each call's single error is counted alone.
    ErrorRecorder errors;
    std::vector<ScriptValue> args;
    for (double v : values) args.push_back(RealValue(v));
    EXPECT_EQ(CallBuiltin(name, self, args), 0) << name;
    ASSERT_EQ(errors.errors().size(), 1u) << name;
    EXPECT_EQ(errors.errors()[0].text, "Trying to assign to a non-existing path.") << name;
    EXPECT_FALSE(errors.errors()[0].fatal);
    EXPECT_EQ(self->i_x, 5.0f) << name;
  }
  // With a path: found, and the steps move the caller.
  const int32_t path = Path_Add();
  // On the empty grid a path from (1,1) to (20,20) is found, answering 1. The path then holds 3
  // points.
  EXPECT_EQ(CallBuiltin("mp_grid_path", self,
                        {RealValue(grid), RealValue(path), RealValue(1), RealValue(1), RealValue(20), RealValue(20),
                         RealValue(1)}),
            1);
  EXPECT_EQ(Path_Data(path)->GetCount(), 3);
  // A step of 4 towards (5,25) moves y from 5 to 9. It answers 0 because the goal is still 16
  // away.
  EXPECT_EQ(CallBuiltin("mp_linear_step", self, {RealValue(5), RealValue(25), RealValue(4), RealValue(0)}), 0);
  EXPECT_EQ(self->i_y, 9.0f);
  // From y 9 the goal at y 11 is 2 away, within one step of 4. The caller lands on it and the
  // answer is 1.
  EXPECT_EQ(CallBuiltin("mp_potential_step_object", self, {RealValue(5), RealValue(11), RealValue(4), RealValue(0)}),
            1);
  EXPECT_EQ(self->i_y, 11.0f);
  // Bad sizes make no grid; the settings are held to 1.
  EXPECT_EQ(CallBuiltin("mp_grid_create", self,
                        {RealValue(0), RealValue(0), RealValue(-1), RealValue(4), RealValue(8), RealValue(8)}),
            -1);
  CallBuiltin("mp_potential_settings", self, {RealValue(0.5), RealValue(0), RealValue(0), RealValue(0)});
  EXPECT_EQ(g_motion.potential.rotationStep, 1.0f);
  EXPECT_FALSE(g_motion.potential.rotateOnSpot);
}

TEST_F(InstanceRoomBuiltinsTest, GridInstancesAndCopiesToDataGrids) {
  RegisterDataStructureFunctions();
  // An 8x8 sprite with bbox 0..7. Each instance covers one cell: a at (0,0) covers cell (0,0), b
  // at (16,16) covers cell (2,2).
  const int32_t sprite = AddSprite(1);
  Sprite_Data(sprite)->m_width = 8;
  Sprite_Data(sprite)->m_height = 8;
  Sprite_Data(sprite)->m_bbox = {0, 0, 7, 7};
  Object_Find(m_object)->m_SpriteIndex = sprite;
  CInstance* a = Room()->AddInstance(0, 0, m_object);
  CInstance* b = Room()->AddInstance(16, 16, m_object);
  const int32_t grid = Grid_Create(0, 0, 3, 3, 8, 8);
  // -1 is the caller; the grid id is rounded for it and truncated for other targets.
  CallBuiltin("mp_grid_add_instances", a, {RealValue(0.4), RealValue(-1), RealValue(0)});
  EXPECT_EQ(Grid_GetCell(grid, 0, 0), -1);
  EXPECT_EQ(Grid_GetCell(grid, 2, 2), 0);
  // 0.9 truncates to grid 0 for a target other than -1, so b's cell (2,2) is marked.
  CallBuiltin("mp_grid_add_instances", a, {RealValue(0.9), RealValue(b->i_id), RealValue(0)});
  EXPECT_EQ(Grid_GetCell(grid, 2, 2), -1);
  Grid_ClearAll(grid);
  // An object index marks every instance of it, so both cells read -1 and the sum is -2.
  CallBuiltin("mp_grid_add_instances", a, {RealValue(0), RealValue(m_object), RealValue(0)});
  EXPECT_EQ(Grid_GetCell(grid, 0, 0) + Grid_GetCell(grid, 2, 2), -2);
  // Copies: missing grids and other sizes are reported; a copy is real 0 or -1 per cell.
  const auto dsCreate = [&](int32_t w, int32_t h) {
    // ds grids are made through the registered built-in, which is why SetUp's registration is
    // extended here.
    return static_cast<int32_t>(CallBuiltin("ds_grid_create", a, {RealValue(w), RealValue(h)}));
  };
  const int32_t same = dsCreate(3, 3), other = dsCreate(3, 2);
  ErrorRecorder errors;
  // other is 3x2 against the 3x3 grid, 5 names no grid and 9 no ds grid. Each yields one non-fatal
  // error in that order.
  CallBuiltin("mp_grid_to_ds_grid", a, {RealValue(grid), RealValue(other)});
  CallBuiltin("mp_grid_to_ds_grid", a, {RealValue(5), RealValue(same)});
  CallBuiltin("mp_grid_to_ds_grid", a, {RealValue(grid), RealValue(9)});
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{
                                 {"Error, grid sizes do not match (mp_grid_to_ds_grid) ", false},
                                 {"Invalid source or destination grid", false},
                                 {"Invalid source or destination grid", false}}));
  // With matching sizes the copy writes real -1 for marked cells and real 0 for empty ones.
  CallBuiltin("mp_grid_to_ds_grid", a, {RealValue(grid), RealValue(same)});
  const CDS_Grid* copy = DsGrid_Get(same);
  EXPECT_EQ(copy->Cell(0, 0).real, -1.0);
  EXPECT_EQ(copy->Cell(2, 2).real, -1.0);
  EXPECT_EQ(copy->Cell(1, 0).real, 0.0);
  // Empty cells get the real kind, not left as some other kind.
  EXPECT_EQ(copy->Cell(1, 0).Kind(), VALUE_REAL);
}

TEST_F(InstanceRoomBuiltinsTest, TransitionsAndSleep) {
  // transition_exists answers 1 for kind 21 and 0 for kind 22.
  EXPECT_EQ(CallBuiltin("transition_exists", nullptr, {RealValue(21)}), 1);
  EXPECT_EQ(CallBuiltin("transition_exists", nullptr, {RealValue(22)}), 0);
  // transition_define needs a name that resolves. An unknown name and a real both answer 0, while
  // a built-in name such as sleep is accepted.
  EXPECT_EQ(CallBuiltin("transition_define", nullptr, {RealValue(30), Str("no_such_script")}), 0);
  EXPECT_EQ(CallBuiltin("transition_define", nullptr, {RealValue(30), Str("sleep")}), 1);  // a built-in
  EXPECT_EQ(CallBuiltin("transition_define", nullptr, {RealValue(30), RealValue(1)}), 0);
  // The virtual clock lets sleep advance time without waiting, so elapsed microseconds can be
  // compared exactly.
  Timing_SetClockSource(Timing_VirtualClockSource());
  Timing_Init();
  const int64_t start = Timing_GetMicroseconds();
  // 5000 is asked but only 3,000,000 µs pass, so this call is held to that length.
  CallBuiltin("sleep", nullptr, {RealValue(5000)});
  EXPECT_EQ(Timing_GetMicroseconds() - start, 3000000);
  // 2.5 adds 2500 µs: the argument counts milliseconds and keeps its fraction.
  CallBuiltin("sleep", nullptr, {RealValue(2.5)});
  EXPECT_EQ(Timing_GetMicroseconds() - start, 3002500);
  // Restores the default clock source so later tests do not run on virtual time.
  Timing_SetClockSource(nullptr);
  Timing_Init();
}

TEST_F(InstanceRoomBuiltinsTest, RegistersTheGroupInItsOrder) {
  // The whole group, in order and without gaps: the call numbers follow from it.
  const std::pair<const char*, int32_t> names[] = {
      {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
      {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact", 1}, {"move_contact_solid", 2},
      {"move_contact_all", 2}, {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce", 1},
      {"move_bounce_solid", 1}, {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2},
      {"distance_to_point", 2}, {"distance_to_object", 1}, {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4},
      {"mp_linear_path", 5}, {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5},
      {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
      {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6}, {"mp_grid_create", 6},
      {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3}, {"mp_grid_clear_rectangle", 5},
      {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3}, {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3},
      {"mp_grid_path", 7}, {"mp_grid_draw", 1}, {"mp_grid_to_ds_grid", 2}, {"collision_point", 5},
      {"collision_rectangle", 7}, {"collision_circle", 6}, {"collision_ellipse", 7}, {"collision_line", 7},
      {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3},
      {"instance_nearest", 3}, {"instance_furthest", 3}, {"instance_place", 3}, {"instance_create", 3},
      {"instance_copy", 1}, {"instance_change", 2}, {"instance_destroy", 0}, {"instance_sprite", 1},
      {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
      {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6},
      {"instance_activate_all", 0}, {"instance_activate_object", 1}, {"instance_activate_region", 5},
      {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1},
      {"room_restart", 0}, {"game_end", 0}, {"game_restart", 0}, {"game_load", 1}, {"game_save", 1},
      {"game_save_buffer", 1}, {"game_load_buffer", 1}, {"transition_define", 2}, {"transition_exists", 1},
      {"sleep", 1}, {"point_in_rectangle", 6}, {"point_in_triangle", 8}, {"point_in_circle", 5},
      {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7}};
  // The count guards against a row being dropped from the table unnoticed.
  ASSERT_EQ(std::size(names), 91u);
  int32_t previous = -1;
  for (const auto& [name, count] : names) {
    int32_t index = -1;
    ASSERT_TRUE(FindFunctionIndex(name, &index)) << name;
    // Each name must sit right after the previous one, so the group's registry indices are
    // consecutive.
    if (previous >= 0) {
      EXPECT_EQ(index, previous + 1) << name;
    }
    // The registered argument count must match the row as well.
    EXPECT_EQ(g_VM.functions[index].argCount, count) << name;
    previous = index;
  }
  int32_t bounce = -1, solid = -1;
  FindFunctionIndex("move_bounce", &bounce);
  FindFunctionIndex("move_bounce_solid", &solid);
  // The two bounce built-ins share one function pointer.
  EXPECT_EQ(g_VM.functions[bounce].func, g_VM.functions[solid].func);
}

}  // namespace
