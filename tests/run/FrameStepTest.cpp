// The frame step: the order of its phases, instances created during a phase, alarms, motion,
// the outside, boundary and view events, collision events, and a room change that ends the step
// early.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_State.h"
#include "io/IO_Main.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "os/OS_Clock.h"
#include "path/Path_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_Frame.h"
#include "run/Runtime_Reset.h"
#include "testlib/RuntimeTest.h"
#include "testlib/SpriteFixtures.h"
#include "testlib/TestHelpers.h"
#include "variable/Instance_Class.h"

using namespace testsupport;

namespace {

std::vector<std::string> g_seen;

class FrameStepTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_seen.clear();
    Room_SetLastInstanceId(100000);
    g_room.run.current = new CRoom();
    m_object = AddObject(-1, "obj");
  }
  void TearDown() override {
    delete g_room.run.current;
    g_room.run.current = nullptr;
    RuntimeTest::TearDown();
  }
  // A handler of (kind, number) on the test object that notes "<label> <id>" and then runs `then`.
  void Note(int32_t kind, int32_t number, const std::string& label, std::function<void(CInstance*)> then = nullptr) {
    AddHandler(m_object, kind, number, [label, then](CInstance* self, CInstance*, ScriptValue*) {
      g_seen.push_back(label + " " + std::to_string(self->i_id));
      if (then) then(self);
    });
  }
  CInstance* Add() { return g_room.run.current->AddInstance(0, 0, m_object); }
  // An object showing `sprite` (solid when asked), and an instance of it at (x, y).
  static int32_t SpriteObject(const char* name, int32_t sprite, bool solid = false) {
    const int32_t object = AddObject(-1, name);
    Object_Find(object)->m_SpriteIndex = sprite;
    if (solid) Object_Find(object)->m_Flags |= kObjectSolid;
    return object;
  }
  void Step() {
    ObjectLists_Build();
    RunFrameStep();
  }

  int32_t m_object = 0;
};

TEST_F(FrameStepTest, PhasesRunInOrderAndNewInstancesWaitForTheNextDispatch) {
  Note(EVENT_STEP, 1, "begin");
  Note(EVENT_ALARM, 0, "alarm");
  Note(EVENT_STEP, 2, "end");
  bool made = false;
  Note(EVENT_STEP, 0, "step", [&made](CInstance*) {
    if (!made) {
      made = true;
      g_room.run.current->AddInstance(0, 0, 0);
    }
  });
  CInstance* first = Add();
  first->i_timer[0] = 1;
  Step();
  // The instance made in the step event missed that step event but had the end step.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"begin 100001", "alarm 100001", "step 100001", "end 100001",
                                              "end 100002"}));
  EXPECT_EQ(g_room.run.stepCounter, 1);
}

TEST_F(FrameStepTest, TheOverlayShowsTheLastWholeStepsBarsInTheirOrder) {
  // Virtual time: the step event takes 20 ms and the time between the steps 5 ms.
  Timing_SetClockSource(Timing_VirtualClockSource());
  Timing_Init();
  auto advance = [](int64_t us) { Timing_VirtualClockSource()->advance(us); };
  Note(EVENT_STEP, 0, "step", [advance](CInstance*) { advance(20000); });
  Add();
  Step();
  const int64_t firstStart = TimingMarkers_Filling().frameStart;
  advance(5000);
  Step();
  const TimingMarkerList& shown = TimingMarkers_Shown();
  Timing_SetClockSource(nullptr);
  Timing_Init();
  // The step's own bars, each closed, in the order the step opened them; the frame began with
  // the step and "Total" ran to the next step's start.
  std::vector<std::string> names;
  for (int32_t i = 0; i < shown.count; ++i) names.emplace_back(shown.markers[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Total", "IO&Tuvo", "Update", "Draw", "Scroll"}));
  ASSERT_EQ(shown.count, 5);
  EXPECT_EQ(shown.frameStart, firstStart);
  const TimingMarker& total = shown.markers[0];
  EXPECT_EQ(total.start, static_cast<uint64_t>(firstStart));
  EXPECT_EQ(total.end - total.start, 25000u);
  const TimingMarker& update = shown.markers[2];
  EXPECT_EQ(update.colour, 0xFF0000FFu);
  EXPECT_EQ(update.end - update.start, 20000u);
  EXPECT_EQ(shown.markers[1].colour, 0xFF00FF00u);
  EXPECT_EQ(shown.markers[3].colour, 0xFF00FFFFu);
  EXPECT_EQ(shown.markers[4].colour, 0xFF008080u);
  EXPECT_EQ(shown.markers[3].start, update.end);
  EXPECT_EQ(shown.markers[4].start, update.end);
  EXPECT_EQ(TimingMarkers_Filling().frameStart, firstStart + 25000);
}

TEST_F(FrameStepTest, TheOverlaysInstalledHooksOutliveAGameRestartPass) {
  auto pointer = [](DebugOverlayPointer*) {};
  auto info = [](DebugOverlayMenuInfo*) {};
  auto view = [] {};
  DebugOverlay_SetSources(pointer, info);
  DebugOverlay_SetAudioViews(view, view);
  g_graphics.overlay.tapProgress = 3;
  delete g_room.run.current;  // the fixture's room, which the reset would only forget
  g_room.run.current = nullptr;
  Runtime_Reset(RuntimeResetScope::kPass);
  const DebugOverlayHooks& hooks = g_graphicsProcess.overlay;
  EXPECT_EQ(hooks.pointerSource, +pointer);
  EXPECT_EQ(hooks.menuInfoSource, +info);
  EXPECT_EQ(hooks.sourceView, +view);
  EXPECT_EQ(hooks.syncView, +view);
  EXPECT_EQ(g_graphics.overlay.tapProgress, 0);  // the runtime's part starts again
  DebugOverlay_SetSources(nullptr, nullptr);
  DebugOverlay_SetAudioViews(nullptr, nullptr);
}

TEST_F(FrameStepTest, AlarmsFireWhenTheyReachExactlyZero) {
  Note(EVENT_ALARM, 3, "alarm");
  CInstance* soon = Add();
  CInstance* later = Add();
  CInstance* zero = Add();
  soon->i_timer[3] = 1;
  later->i_timer[3] = 3;
  zero->i_timer[3] = 0;  // set to 0 by a script: it becomes -1 without an event
  std::vector<std::vector<std::string>> steps;
  for (int i = 0; i < 4; ++i) {
    g_seen.clear();
    Step();
    steps.push_back(g_seen);
  }
  EXPECT_EQ(steps[0], std::vector<std::string>{"alarm 100001"});
  EXPECT_TRUE(steps[1].empty());
  EXPECT_EQ(steps[2], std::vector<std::string>{"alarm 100002"});
  EXPECT_TRUE(steps[3].empty());
  EXPECT_EQ(zero->i_timer[3], -1);
  EXPECT_EQ(soon->i_timer[3], -1);
}

TEST_F(FrameStepTest, ARoomChangeEndsTheStepAfterItsPhase) {
  Note(EVENT_STEP, 1, "begin", [](CInstance*) { Run_SetNewRoom(3); });
  Note(EVENT_STEP, 0, "step");
  Note(EVENT_STEP, 2, "end");
  Add();
  Add();
  Step();
  // The second instance's begin step is held back by the pending change, and no later phase runs.
  EXPECT_EQ(g_seen, std::vector<std::string>{"begin 100001"});
  EXPECT_EQ(g_room.run.stepCounter, 0);
}

TEST_F(FrameStepTest, MarkedInstancesAreRemovedAfterTheEndStep) {
  Note(EVENT_STEP, 0, "step", [](CInstance* self) { self->i_marked = 1; });
  Note(EVENT_STEP, 2, "end");
  Add();
  Step();
  // A destroyed instance takes no later event and is gone after the step.
  EXPECT_EQ(g_seen, std::vector<std::string>{"step 100001"});
  EXPECT_EQ(g_room.run.current->m_Active.count, 0);
  EXPECT_EQ(Instance_Find(100001), nullptr);
}

TEST_F(FrameStepTest, TheOutsideEventRunsOncePerExit) {
  g_room.run.current->m_Width = 100;
  g_room.run.current->m_Height = 100;
  Note(EVENT_OTHER, 0, "outside");
  CInstance* walker = Add();
  const float xs[] = {50, -5, -6, 50, 101, 120};
  std::vector<std::string> seen;
  for (float x : xs) {
    walker->i_x = x;
    g_seen.clear();
    Step();
    seen.push_back(g_seen.empty() ? "-" : g_seen[0]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "outside 100001", "-", "-", "outside 100001", "-"}));
}

TEST_F(FrameStepTest, InstancesFallUnderGravityAndFrictionStopsThem) {
  CInstance* faller = Add();
  faller->i_gravity = 1;
  CInstance* slider = Add();
  slider->SetSpeed(3);
  slider->i_friction = 1;
  std::vector<float> ys, xs;
  for (int i = 0; i < 5; ++i) {
    Step();
    ys.push_back(faller->i_y);
    xs.push_back(slider->i_x);
  }
  EXPECT_EQ(ys, (std::vector<float>{1, 3, 6, 10, 15}));
  EXPECT_EQ(xs, (std::vector<float>{2, 3, 3, 3, 3}));
  EXPECT_EQ(faller->i_direction, 270.0f);
  EXPECT_EQ(slider->i_speed, 0.0f);
  EXPECT_EQ(faller->i_yprevious, 10.0f);
}

TEST_F(FrameStepTest, InstancesFollowPathsWithEachEndAction) {
  const int32_t line = Path_Add();
  Path_Data(line)->SetClosed(false);
  Path_Data(line)->AddPoint(0, 0, 100);
  Path_Data(line)->AddPoint(100, 0, 100);
  Note(EVENT_OTHER, 8, "end of path");
  std::vector<CInstance*> followers;
  for (int32_t end = 0; end < 4; ++end) {
    CInstance* follower = Add();
    Instance_PathStart(follower, line, 30, 1, 0, false, end);  // 0.3 of the path per step
    followers.push_back(follower);
  }
  std::vector<std::vector<long>> xs(4);
  for (int i = 0; i < 6; ++i) {
    Step();
    for (size_t f = 0; f < followers.size(); ++f) xs[f].push_back(std::lround(followers[f]->i_x));
  }
  EXPECT_EQ(xs[0], (std::vector<long>{30, 60, 90, 100, 100, 100}));  // stop
  EXPECT_EQ(xs[1], (std::vector<long>{30, 60, 90, 20, 50, 80}));     // restart
  EXPECT_EQ(xs[2], (std::vector<long>{30, 60, 90, 120, 150, 180}));  // continue
  EXPECT_EQ(xs[3], (std::vector<long>{30, 60, 90, 80, 50, 20}));     // reverse
  // Each reached an end once, in the fourth step.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"end of path 100001", "end of path 100002", "end of path 100003",
                                              "end of path 100004"}));
  EXPECT_EQ(followers[0]->i_pathindex, -1);
  EXPECT_EQ(followers[3]->i_pathspeed, -30.0f);
  Path_FreeAll();
}

TEST_F(FrameStepTest, CollisionEventsRunOnlyWhereSolidMaskPixelsMeet) {
  // The mover's only solid pixel is (7, 4), the target's (4, 4): the boxes overlap from x = 3,
  // the pixels meet only at x = 7.
  const int32_t mover = SpriteObject("mover", AddTestSprite(8, 8, {DotsMask(8, 8, {{7, 4}})}));
  const int32_t target = SpriteObject("target", AddTestSprite(8, 8, {DotsMask(8, 8, {{4, 4}})}));
  AddHandler(mover, EVENT_COLLISION, target, [](CInstance* self, CInstance* other, ScriptValue*) {
    g_seen.push_back("hit " + std::to_string(static_cast<int>(self->i_x)) + " " + std::to_string(other->i_id));
  });
  CInstance* m = g_room.run.current->AddInstance(0, 0, mover);
  g_room.run.current->AddInstance(10, 0, target);
  m->SetHSpeed(1);
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_EQ(g_seen, std::vector<std::string>{"hit 7 100002"});
}

TEST_F(FrameStepTest, SolidInstancesGoBackOnCollision) {
  const int32_t block = AddTestSprite(8, 8, {SolidMask(8, 8)});
  const int32_t mover = SpriteObject("mover", block, true);
  const int32_t wall = SpriteObject("wall", block, true);
  AddHandler(mover, EVENT_COLLISION, wall, [](CInstance* self, CInstance*, ScriptValue*) {
    g_seen.push_back("bump " + std::to_string(static_cast<int>(self->i_x)));
  });
  AddHandler(wall, EVENT_COLLISION, mover, [](CInstance* self, CInstance*, ScriptValue*) {
    g_seen.push_back("wall " + std::to_string(static_cast<int>(self->i_x)));
  });
  CInstance* m = g_room.run.current->AddInstance(0, 0, mover);
  g_room.run.current->AddInstance(10, 0, wall);
  m->SetHSpeed(2);
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    Step();
    xs.push_back(m->i_x);
  }
  // From x = 4 the boxes meet: it goes back to 2 before the events, steps again, still meets and
  // goes back once more.
  EXPECT_EQ(xs, (std::vector<float>{2, 2, 2, 2}));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"bump 2", "wall 10", "bump 2", "wall 10", "bump 2", "wall 10"}));
}

TEST_F(FrameStepTest, SolidPathFollowersStepAgainOnceTheWayIsClear) {
  const int32_t line = Path_Add();
  Path_Data(line)->SetClosed(false);
  Path_Data(line)->AddPoint(0, 0, 100);
  Path_Data(line)->AddPoint(100, 0, 100);
  const int32_t block = AddTestSprite(8, 8, {SolidMask(8, 8)});
  const int32_t follower = SpriteObject("follower", block, true);
  const int32_t wall = SpriteObject("wall", block, true);
  // The first bump moves the wall away; the second finds it in the way again.
  int bumps = 0;
  AddHandler(follower, EVENT_COLLISION, wall, [&bumps](CInstance*, CInstance* other, ScriptValue*) {
    if (++bumps == 1) other->SetPosition(200, 0);
  });
  CInstance* f = g_room.run.current->AddInstance(0, 0, follower);
  g_room.run.current->AddInstance(44, 0, wall);
  Instance_PathStart(f, line, 20, 1, 0, true, 0);
  Step();  // to 20
  Step();  // to 40, meets the wall: back to 20, the wall goes, then the path step again to 40
  EXPECT_EQ(f->i_x, 40.0f);
  EXPECT_FLOAT_EQ(f->i_pathposition, 0.4f);
  Instance_Find(100002)->SetPosition(64, 0);
  Step();  // to 60, meets the wall (64..71) and stays back at 40
  EXPECT_EQ(f->i_x, 40.0f);
  EXPECT_FLOAT_EQ(f->i_pathposition, 0.4f);
  EXPECT_EQ(bumps, 2);
  Path_FreeAll();
}

TEST_F(FrameStepTest, OutsideAndBoundaryEventsUseTheBoxOfInstancesWithASprite) {
  g_room.run.current->m_Width = 100;
  g_room.run.current->m_Height = 100;
  const int32_t boxed = SpriteObject("boxed", AddTestSprite(16, 16, {}));
  for (int32_t object : {m_object, boxed}) {
    AddHandler(object, EVENT_OTHER, 0, [](CInstance* self, CInstance*, ScriptValue*) {
      g_seen.push_back("outside " + std::to_string(self->i_id));
    });
    AddHandler(object, EVENT_OTHER, 1, [](CInstance* self, CInstance*, ScriptValue*) {
      g_seen.push_back("boundary " + std::to_string(self->i_id));
    });
  }
  CInstance* point = Add();                                // 100001: by position
  CInstance* box = g_room.run.current->AddInstance(0, 0, boxed);  // 100002: by its 16 x 16 box
  const float xs[] = {50, -10, -17, 50, 90, 101};
  std::vector<std::string> seen;
  for (float x : xs) {
    point->SetPosition(x, 50);
    box->SetPosition(x, 50);
    g_seen.clear();
    Step();
    std::string line;
    for (const std::string& e : g_seen) line += (line.empty() ? "" : ", ") + e;
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "",
                      "outside 100001, boundary 100001, boundary 100002",  // box -10..5 still meets the room
                      "outside 100002, boundary 100001, boundary 100002",
                      "",
                      "boundary 100002",  // box 90..105
                      "outside 100001, outside 100002, boundary 100001, boundary 100002",  // box 101..116
                  }));
}

TEST_F(FrameStepTest, ViewEventsRunForVisibleViewsOnly) {
  g_room.run.current->m_Width = 1000;
  g_room.run.current->m_Height = 1000;
  g_room.run.current->m_ViewsEnabled = 1;
  RoomView& view = g_room.run.current->m_Views[1];
  view.visible = 1;
  view.xview = 0.4f;  // sides 0 .. 100 after rounding
  view.wview = 99.8f;
  view.hview = 100;
  const int32_t boxed = SpriteObject("boxed", AddTestSprite(16, 16, {}));
  for (int32_t number : {40, 41, 50, 51}) {
    AddHandler(boxed, EVENT_OTHER, number, [number](CInstance* self, CInstance*, ScriptValue*) {
      g_seen.push_back(std::to_string(number) + " " + std::to_string(static_cast<int>(self->i_x)));
    });
  }
  CInstance* box = g_room.run.current->AddInstance(0, 0, boxed);
  std::vector<std::string> seen;
  for (float x : {50.0f, 90.0f, 101.0f, -15.0f, -16.0f}) {
    box->SetPosition(x, 50);
    g_seen.clear();
    Step();
    std::string line;
    for (const std::string& e : g_seen) line += (line.empty() ? "" : ", ") + e;
    seen.push_back(line);
  }
  // View 0 is not visible: events 40 and 50 never run. Every outside-view event comes before the
  // boundary-view events.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "51 90", "41 101, 51 101", "51 -15", "41 -16, 51 -16"}));
}

// The keyboard phase: keys in ascending order, each key's three events before the next key's,
// then the any-key or no-key event of each kind.
TEST_F(FrameStepTest, KeyboardEventsRunKeyByKeyThenTheAnyKeyEvents) {
  for (int32_t key : {65, 66}) {
    Note(EVENT_KEYBOARD, key, "held " + std::to_string(key));
    Note(EVENT_KEYPRESS, key, "press " + std::to_string(key));
    Note(EVENT_KEYRELEASE, key, "release " + std::to_string(key));
  }
  for (int32_t number : {0, 1}) {
    Note(EVENT_KEYBOARD, number, "keyboard " + std::to_string(number));
    Note(EVENT_KEYPRESS, number, "keypress " + std::to_string(number));
    Note(EVENT_KEYRELEASE, number, "keyrelease " + std::to_string(number));
  }
  Add();
  IO_Init();
  IO_StartStep();
  IO_OnKeyDown(66, false);
  IO_OnKeyDown(65, false);
  IO_OnKeyUp(65);
  IO_OnKeyDown(7, false);  // codes below 8 raise nothing
  Step();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"held 65 100001", "press 65 100001", "release 65 100001",
                                              "held 66 100001", "press 66 100001", "keyboard 1 100001",
                                              "keypress 1 100001", "keyrelease 1 100001"}));
  g_seen.clear();
  IO_OnKeyUp(66);
  Step();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"release 66 100001", "keyboard 0 100001", "keypress 0 100001",
                                              "keyrelease 1 100001"}));
}

// Two buttons pressed in one step: the any-press event runs once for each.
TEST_F(FrameStepTest, EachButtonPressedRunsTheAnyPressEvent) {
  Note(EVENT_MOUSE, 12, "any press");
  Note(EVENT_MOUSE, 50, "held left");
  Note(EVENT_MOUSE, 52, "held middle");
  Note(EVENT_MOUSE, 53, "pressed left");
  Note(EVENT_MOUSE, 55, "pressed middle");
  Note(EVENT_MOUSE, 61, "wheel down");
  Add();
  IO_Init();
  IO_StartStep();
  IO_OnMouseDown(3, 0, 0);
  IO_OnMouseDown(1, 0, 0);
  IO_OnWheelDown();
  Step();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"held left 100001", "held middle 100001", "any press 100001",
                                              "pressed left 100001", "any press 100001", "pressed middle 100001",
                                              "wheel down 100001"}));
}

}  // namespace
