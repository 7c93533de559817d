// The physics world of a room: how a frame is stepped and written back, gravity and copies, the
// world built-ins, collision categories and the contacts that become collision events. Library
// steps go through a recording seam; events through a recorder in place of the instance event
// dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Physics.h"
#include "object/Event_Names.h"
#include "object/Object_Main.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "room/WorldFixture.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::AddHandler;
using testsupport::AddObject;
using testsupport::ErrorRecorder;
using testsupport::RecordingConsole;

struct Step {
  float dt;
  int32_t velocityIterations;
  int32_t positionIterations;
};
std::vector<Step> g_steps;
bool g_stepLibrary = false;

// Installed as the library step through `Physics_SetStepFunction` in `SetUp`. It records the
// arguments of each step. The `b2World` only advances when `g_stepLibrary` is set, so tests that
// leave it false can count and size the steps without moving any body.
void RecordStep(b2World* world, float dt, int32_t velocityIterations, int32_t positionIterations) {
  g_steps.push_back({dt, velocityIterations, positionIterations});
  if (g_stepLibrary) world->Step(dt, velocityIterations, positionIterations);
}

// One performed event with what the contact answered the instance then.
struct Performed {
  CInstance* self;
  CInstance* other;
  int32_t kind;
  int32_t number;
  int32_t points;
  b2Vec2 normal;
};
// Events are appended in the order the hook is called, so the tests read the two events of one
// contact as neighbouring entries.
std::vector<Performed> g_events;
// Runs inside the first recorded event, once.
std::function<void(CInstance*)> g_inEvent;

// Called while the world is dispatching a contact, so the point count and the normal at index 0
// describe that contact as the instance sees it then. Both stay zero when the current room has no
// physics world.
void RecordEvent(CInstance* self, CInstance* other, int32_t kind, int32_t number) {
  Performed p{self, other, kind, number, 0, b2Vec2(0.0f, 0.0f)};
  CPhysicsWorld* world = g_room.run.current != nullptr ? g_room.run.current->m_PhysicsWorld : nullptr;
  if (world != nullptr) {
    p.points = world->GetCollisionPointCount(self);
    world->GetCollisionNormal(self, 0, &p.normal.x, &p.normal.y);
  }
  g_events.push_back(p);
  // `g_inEvent` is moved out and cleared before it runs. If the callback causes another event, the
  // callback is not run a second time.
  if (g_inEvent) {
    auto run = std::move(g_inEvent);
    g_inEvent = nullptr;
    run(self);
  }
}

class PhysicsWorldTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_steps.clear();
    g_events.clear();
    g_stepLibrary = false;
    g_inEvent = nullptr;
    // The hook is saved here and put back in `TearDown`, so the recorder does not outlive the
    // fixture.
    m_savedHook = Physics_EventHook();
    Physics_SetEventHook(RecordEvent);
    Physics_SetStepFunction(RecordStep);
    m_savedConsole = DebugConsole;
    DebugConsole = &m_console;
    // Room speed 60 with a world update speed of 60 gives one step of 1/60 s for each `Update()`
    // by default.
    Room()->m_Speed = 60;
    // A scale of 0.1 turns pixels into world units (10 px is 1.0). The new world starts with
    // gravity (0, 10), as a later test checks.
    Room()->m_PhysicsWorld = new CPhysicsWorld(0.1f, 60);
  }
  void TearDown() override {
    Path_FreeAll();
    DebugConsole = m_savedConsole;
    Physics_SetEventHook(m_savedHook);
    g_inEvent = nullptr;
    WorldTest::TearDown();
  }
  CPhysicsWorld* World() { return Room()->m_PhysicsWorld; }
  // Binds a box of half-size `half` pixels (density > 0: dynamic) to a new instance of the object.
  CInstance* Box(int32_t object, float x, float y, float half, float density, bool sensor = false) {
    CInstance* instance = Room()->AddInstance(x, y, object);
    CPhysicsFixture* fixture = Physics_CreateFixture();
    // The half-size is given in pixels and scaled to world units. For example, half 4 at scale 0.1
    // gives a 0.4 half-width box.
    const float h = half * World()->m_scale;
    fixture->SetPolygonShape();
    fixture->AddPoint(-h, -h);
    fixture->AddPoint(h, -h);
    fixture->AddPoint(h, h);
    fixture->AddPoint(-h, h);
    fixture->m_definition.density = density;
    fixture->m_definition.isSensor = sensor;
    // A negative return means the binding failed. The fixture definition is deleted right after,
    // and the tests go on using the bound body.
    EXPECT_GE(World()->BindFixture(fixture, instance, 0.0f, 0.0f), 0);
    Physics_DeleteFixture(fixture->m_id);
    return instance;
  }
  // Two objects that are collision partners (the first has a collision event for the second).
  void Partners(int32_t* a, int32_t* b) {
    *a = AddObject(-1, "ball");
    *b = AddObject(-1, "floor");
    // The handler goes on the first object only. `ObjectLists_Build` runs after it, before any
    // body is bound.
    AddHandler(*a, EVENT_COLLISION, *b);
    ObjectLists_Build();
  }
  static b2Body* BodyOf(CInstance* instance) { return instance->i_physicsobject->m_body; }
  // Passes the room speed so that the world's update speed is measured against it. `anyOnPath`
  // tells the update that some instance follows a path.
  void Update(bool anyOnPath = false) { PhysicsWorldUpdate(World(), Room()->m_Speed, anyOnPath); }

  RecordingConsole m_console;
  tagIConsole* m_savedConsole = nullptr;
  PhysicsEventHook m_savedHook = nullptr;
};

TEST_F(PhysicsWorldTest, AFrameSimulatesOneRoomStepWhateverTheUpdateSpeed) {
  struct Case {
    int32_t updateSpeed;
    std::vector<float> dts;
  };
  // Each case lists the step lengths expected at room speed 60, and each list sums to 1/60 s. At
  // 90 that is one whole step of 1/90 and then half of one. At 30 it is half a step of 1/30. Zero
  // and negative speeds give no step.
  const Case cases[] = {
      {60, {1.0f / 60.0f}},
      {120, {1.0f / 120.0f, 1.0f / 120.0f}},
      {90, {1.0f / 90.0f, 0.5f * (1.0f / 90.0f)}},
      {30, {0.5f * (1.0f / 30.0f)}},
      {0, {}},
      {-4, {}},
  };
  for (const Case& c : cases) {
    g_steps.clear();
    World()->m_updateSpeed = c.updateSpeed;
    Update();
    ASSERT_EQ(g_steps.size(), c.dts.size()) << c.updateSpeed;
    for (size_t i = 0; i < c.dts.size(); ++i) {
      EXPECT_FLOAT_EQ(g_steps[i].dt, c.dts[i]) << c.updateSpeed << " step " << i;
      EXPECT_EQ(g_steps[i].velocityIterations, 10);
      EXPECT_EQ(g_steps[i].positionIterations, 10);
    }
  }
}

TEST_F(PhysicsWorldTest, StepsAndIterationsAreCutOnceReportedPerWorld) {
  // Both values are far above the limits. Two updates give twice the capped step count, but only
  // one console line each for steps and iterations. So the report comes once per world, not once
  // per frame.
  World()->m_updateSpeed = 1000000000;
  World()->m_iterations = 5000;
  Update();
  Update();
  ASSERT_EQ(g_steps.size(), 2u * kPhysicsMaxStepsPerFrame);
  EXPECT_EQ(g_steps[0].velocityIterations, kPhysicsMaxIterations);
  EXPECT_EQ(m_console.Lines().size(), 2u);  // one line for the steps, one for the iterations
}

TEST_F(PhysicsWorldTest, NoStepStillClearsForcesWritesBackAndDispatches) {
  int32_t ballObject = -1;
  int32_t floorObject = -1;
  Partners(&ballObject, &floorObject);
  World()->SetGravity(0.0f, 0.0f);
  // The ball's bottom (20 + 4) meets the floor's top (28 − 4). The first stepped update files that
  // touch.
  CInstance* ball = Box(ballObject, 10.0f, 20.0f, 4.0f, 1.0f);
  Box(floorObject, 10.0f, 28.0f, 4.0f, 0.0f);
  g_stepLibrary = true;
  Update();  // the touch is filed
  b2Body* body = BodyOf(ball);
  body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  body->ApplyForceToCenter(b2Vec2(500.0f, 0.0f), true);
  body->SetTransform(b2Vec2(3.0f, 4.0f), 0.0f);
  World()->m_updateSpeed = 0;
  g_events.clear();
  g_steps.clear();
  // With update speed 0 nothing is stepped. The body at (3, 4) is still written back as (30, 40)
  // at scale 0.1, and the filed touch raises no event. The force applied before is dropped with
  // this frame, so the next real step leaves the velocity at zero.
  Update();
  EXPECT_TRUE(g_steps.empty());
  EXPECT_FLOAT_EQ(ball->i_x, 30.0f);
  EXPECT_FLOAT_EQ(ball->i_y, 40.0f);
  EXPECT_TRUE(g_events.empty());  // nothing was filed without a step
  World()->m_updateSpeed = 60;
  Update();
  EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));  // the force went with the frame
}

TEST_F(PhysicsWorldTest, RoomSpeedZeroDoesNothingAndPauseStopsTheSimulation) {
  CInstance* ball = Box(AddObject(), 10.0f, 20.0f, 4.0f, 1.0f);
  BodyOf(ball)->SetTransform(b2Vec2(3.0f, 4.0f), 0.0f);
  // Room speed 0 writes nothing back either, although the body was moved to (3, 4) and would give
  // x = 30.
  PhysicsWorldUpdate(World(), 0, true);
  World()->m_paused = true;
  Update(true);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(ball->i_x, 10.0f);  // nothing written back
  World()->m_paused = false;
  Update();
  EXPECT_EQ(g_steps.size(), 1u);
}

TEST_F(PhysicsWorldTest, OnAPathOnlyBodiesThatAreNotDynamicFollowEvenWhilePaused) {
  const int32_t path = Path_Add();
  Path_Data(path)->SetClosed(false);
  Path_Data(path)->AddPoint(0.0f, 0.0f, 100.0f);
  Path_Data(path)->AddPoint(100.0f, 0.0f, 100.0f);
  CInstance* wall = Box(AddObject(), 0.0f, 50.0f, 4.0f, 0.0f);
  CInstance* ball = Box(AddObject(), 0.0f, 80.0f, 4.0f, 1.0f);
  World()->SetGravity(0.0f, 0.0f);
  // Both instances start on the path at speed 10, moving 10 pixels per update. The wall has
  // density 0 and the ball density 1.
  for (CInstance* instance : {wall, ball}) Instance_PathStart(instance, path, 10.0, 1.0, 0.0, true, 0);
  World()->m_paused = true;
  // While paused, both instances still move along the path. Only the body that is not dynamic is
  // placed at the instance's position. The ball's body stays at x = 0.
  Update(true);
  EXPECT_FLOAT_EQ(wall->i_x, 10.0f);
  EXPECT_FLOAT_EQ(BodyOf(wall)->GetPosition().x, 1.0f);  // 10 pixels x 0.1
  EXPECT_FLOAT_EQ(BodyOf(wall)->GetPosition().y, 5.0f);
  EXPECT_FLOAT_EQ(ball->i_x, 10.0f);
  EXPECT_FLOAT_EQ(BodyOf(ball)->GetPosition().x, 0.0f);
  World()->m_paused = false;
  Update(true);  // the dynamic body's write-back overrides its path position
  EXPECT_FLOAT_EQ(ball->i_x, 0.0f);
  EXPECT_FLOAT_EQ(wall->i_x, 20.0f);
}

TEST_F(PhysicsWorldTest, WriteBackCarriesTheInstanceRoundItsOffset) {
  World()->m_scale = 0.5f;
  CInstance* instance = Room()->AddInstance(0.0f, 0.0f, AddObject());
  CPhysicsFixture* fixture = Physics_CreateFixture();
  fixture->SetCircleShape(1.0f);
  ASSERT_EQ(World()->BindFixture(fixture, instance, 4.0f, 0.0f), 0);
  Physics_DeleteFixture(fixture->m_id);
  const float quarter = 3.14159274f / 2.0f;
  BodyOf(instance)->SetTransform(b2Vec2(10.0f, 20.0f), quarter);
  World()->UpdateInstances();
  EXPECT_NEAR(instance->i_x, 20.0f, 1e-5);  // 10 / 0.5 + 4 cos a
  EXPECT_NEAR(instance->i_y, 44.0f, 1e-5);  // 20 / 0.5 + 4 sin a
  // The image angle is the body angle in degrees with its sign flipped, so a quarter turn gives
  // −90.
  EXPECT_EQ(instance->i_imageangle, static_cast<float>(-(static_cast<double>(quarter) * 180.0 / 3.14159274f)));
  // Write-back marks the bounding box for recomputation.
  EXPECT_EQ(instance->i_bboxdirty, 1);
}

TEST_F(PhysicsWorldTest, GravityWakesSleepersUnlessZeroAndCopiesKeepTheSettings) {
  EXPECT_EQ(World()->World()->GetGravity(), b2Vec2(0.0f, 10.0f));
  b2Body* body = BodyOf(Box(AddObject(), 0.0f, 0.0f, 4.0f, 1.0f));
  body->SetAwake(false);
  // Setting zero gravity leaves the sleeping body asleep. A NaN component is refused and the
  // previous gravity stays. Any other non-zero gravity wakes it.
  World()->SetGravity(0.0f, 0.0f);
  EXPECT_FALSE(body->IsAwake());
  World()->SetGravity(NAN, 1.0f);  // refused
  EXPECT_EQ(World()->World()->GetGravity(), b2Vec2(0.0f, 0.0f));
  World()->SetGravity(0.0f, -3.0f);
  EXPECT_TRUE(body->IsAwake());

  World()->m_updateSpeed = 90;
  World()->m_iterations = 4;
  World()->m_paused = true;
  // The copy keeps the update speed, iterations, scale and gravity. It is not paused and holds no
  // bodies.
  CPhysicsWorld* copy = CPhysicsWorld::CopyConstruct(*World());
  EXPECT_EQ(copy->m_updateSpeed, 90);
  EXPECT_EQ(copy->m_iterations, 4);
  EXPECT_EQ(copy->m_scale, 0.1f);
  EXPECT_FALSE(copy->m_paused);
  EXPECT_EQ(copy->World()->GetGravity(), b2Vec2(0.0f, -3.0f));
  EXPECT_EQ(copy->World()->GetBodyCount(), 0);
  delete copy;
}

// Calls a registered built-in with real arguments.
void Call(const char* name, std::vector<double> args) {
  // The built-in is found by name and given real arguments, with null self and other. Its result
  // is discarded.
  int32_t number = -1;
  ASSERT_TRUE(FindFunctionIndex(name, &number)) << name;
  std::vector<ScriptValue> values;
  for (double a : args) values.push_back(RealValue(a));
  ScriptValue result{};
  g_VM.functions[number].func(&result, nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
}

TEST_F(PhysicsWorldTest, WorldBuiltinsKeepTheWorldAndReportAMissingRoomOrWorld) {
  RegisterPhysicsFunctions();
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex("physics_world_create", &first));
  const char* const order[] = {"physics_world_create", "physics_world_gravity", "physics_world_update_speed",
                               "physics_world_update_iterations", "physics_pause_enable"};
  // The five world built-ins are registered one after another, starting at `physics_world_create`.
  for (int32_t i = 0; i < 5; ++i) {
    int32_t number = -1;
    EXPECT_TRUE(FindFunctionIndex(order[i], &number));
    EXPECT_EQ(number, first + i) << order[i];
  }
  CInstance* ball = Box(AddObject(), 10.0f, 20.0f, 4.0f, 1.0f);
  CPhysicsWorld* world = World();
  world->m_updateSpeed = 200;
  Room()->m_Speed = 30;
  // Creating over an existing world keeps the same world and its bodies. It sets the new scale and
  // resets the update speed to the room speed, 30 in place of 200.
  Call("physics_world_create", {0.25});
  EXPECT_EQ(World(), world);
  EXPECT_EQ(world->m_scale, 0.25f);
  EXPECT_EQ(world->m_updateSpeed, 30);
  EXPECT_NE(ball->i_physicsobject, nullptr);
  Call("physics_world_update_speed", {2.5});
  EXPECT_EQ(world->m_updateSpeed, 2);  // halves to even
  // 7.5 rounds to the even 8, as 2.5 rounds to 2 above.
  Call("physics_world_update_iterations", {7.5});
  EXPECT_EQ(world->m_iterations, 8);
  Call("physics_pause_enable", {0.6});
  EXPECT_TRUE(world->m_paused);
  Call("physics_world_gravity", {1.0, 2.0});
  EXPECT_EQ(world->World()->GetGravity(), b2Vec2(1.0f, 2.0f));

  ErrorRecorder errors;
  // Both the gravity and pause calls report the missing world, and with no current room both calls
  // report the missing room. The call made with a room again reports nothing.
  Call("physics_world_create", {0.0});  // refused: no report without the error hook
  EXPECT_EQ(world->m_scale, 0.25f);
  delete Room()->m_PhysicsWorld;
  Room()->m_PhysicsWorld = nullptr;
  // Deleting the world clears the instance's physics object.
  EXPECT_EQ(ball->i_physicsobject, nullptr);
  Call("physics_world_gravity", {0.0, 1.0});
  Call("physics_pause_enable", {1.0});
  CRoom* room = g_room.run.current;
  g_room.run.current = nullptr;
  Call("physics_world_update_speed", {30.0});
  Call("physics_world_create", {0.1});
  g_room.run.current = room;
  Call("physics_world_create", {0.1});
  ASSERT_NE(World(), nullptr);
  // The recreated world takes the default gravity and the room's speed, not the settings of the
  // deleted one.
  EXPECT_EQ(World()->World()->GetGravity(), b2Vec2(0.0f, 10.0f));
  EXPECT_EQ(World()->m_updateSpeed, 30);
  const std::vector<ErrorRecorder::Error> expected = {
      {"The current room does not have a physics world representation", false},
      {"physics_pause_enable() The current room does not have a physics world representation", false},
      {"No room is available to create a physics world for", false},
      {"No room is available to create a physics world for", false},
  };
  EXPECT_EQ(errors.errors(), expected);
}

TEST_F(PhysicsWorldTest, PartnersGetLinkedCategoriesAndChildrenShareTheirAncestors) {
  const int32_t ball = AddObject(-1, "ball");
  const int32_t floor = AddObject(-1, "floor");
  const int32_t ghost = AddObject(-1, "ghost");
  const int32_t child = AddObject(ball, "smallball");
  AddHandler(ball, EVENT_COLLISION, floor);
  AddHandler(floor, EVENT_COLLISION, ball);
  ObjectLists_Build();
  CInstance* a = Box(ball, 0.0f, 0.0f, 4.0f, 1.0f);
  CInstance* c = Box(child, 0.0f, 0.0f, 4.0f, 1.0f);
  // The ball is given category 0 as soon as it is bound, and its child shares it. The mask only
  // gains the floor's bit once the floor holds a slot.
  EXPECT_EQ(a->i_physicsobject->m_category, 0);
  EXPECT_EQ(c->i_physicsobject->m_category, 0);  // the child has as many entries as its parent
  EXPECT_EQ(World()->Category(0).maskBits, 0u);   // the floor holds no slot yet
  CInstance* f = Box(floor, 0.0f, 0.0f, 4.0f, 0.0f);
  EXPECT_EQ(f->i_physicsobject->m_category, 1);
  // Linked categories see each other's bit. Category 0 masks bit 1 (value 2) and category 1 masks
  // bit 0 (value 1).
  EXPECT_EQ(World()->Category(0).maskBits, 2u);
  EXPECT_EQ(World()->Category(1).maskBits, 1u);
  // The refresh gave the earlier bodies the linked bits too.
  const auto& filter = a->i_physicsobject->m_fixtures.begin()->second.filter;
  // The category bits are 1 shifted by the category number, so category 0 gives 1.
  EXPECT_EQ(filter.categoryBits, 1u);
  EXPECT_EQ(filter.maskBits, 2u);
  CInstance* g = Box(ghost, 0.0f, 0.0f, 4.0f, 1.0f);
  // An object with no collision partner gets −1, and its fixture's mask is 0, so it collides with
  // nothing.
  EXPECT_EQ(g->i_physicsobject->m_category, -1);
  EXPECT_EQ(g->i_physicsobject->m_fixtures.begin()->second.filter.maskBits, 0u);
  // A child given another parent stops sharing: the remembered answer goes with the old parents.
  EXPECT_EQ(World()->GetCollisionCategory(child), 0);
  ASSERT_TRUE(Object_SetParent(child, -1));
  // With no parent, the child needs its own slot, so it takes the next free category, 2.
  EXPECT_EQ(World()->GetCollisionCategory(child), 2);
}

TEST_F(PhysicsWorldTest, TheFilterRuleFollowsGroupsThenBits) {
  struct Case {
    PhysicsFixtureFilter a, b;
    bool collide;
  };
  // Each filter is given as category bits, mask bits, group index. An equal positive group
  // collides even with zero bits. An equal negative group never collides. Otherwise each side's
  // mask must hold the other's category.
  const Case cases[] = {
      {{1, 2, 0}, {2, 1, 0}, true},   {{1, 2, 0}, {2, 0, 0}, false}, {{0, 0, 3}, {0, 0, 3}, true},
      {{1, 2, -3}, {2, 1, -3}, false}, {{1, 2, 3}, {2, 1, 4}, true},  {{1, 0, 3}, {2, 0, -3}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhysicsFilter_ShouldCollide(c.a, c.b), c.collide) << c.a.groupIndex << " " << c.b.groupIndex;
  }
}

TEST_F(PhysicsWorldTest, TheThirtyThirdOwnerGetsNoCategory) {
  std::vector<int32_t> objects;
  for (int32_t i = 0; i < 33; ++i) objects.push_back(AddObject(-1, ("thing" + std::to_string(i)).c_str()));
  // Each object has a collision event for the next one round a ring of 33. The first 32 fill
  // categories 0 to 31; the 33rd gets −1 and one error.
  for (int32_t i = 0; i < 33; ++i) AddHandler(objects[i], EVENT_COLLISION, objects[(i + 1) % 33]);
  ObjectLists_Build();
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(World()->GetCollisionCategory(objects[i]), i);
  ErrorRecorder errors;
  EXPECT_EQ(World()->GetCollisionCategory(objects[32]), -1);
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].text,
            "Unable to assign a collision category for object thing32.\nConsider using parenting to reduce collision "
            "overheads where possible.");
}

TEST_F(PhysicsWorldTest, SubStepsOfOnePairGiveOneRecordAndOneEventPair) {
  int32_t ballObject = -1;
  int32_t floorObject = -1;
  Partners(&ballObject, &floorObject);
  // The floor's top (104 − 100) meets the ball's bottom (0 + 4).
  CInstance* floor = Box(floorObject, 0.0f, 104.0f, 100.0f, 0.0f);
  floor->i_physicsobject->m_body->SetType(b2_staticBody);
  CInstance* ball = Box(ballObject, 0.0f, 0.0f, 4.0f, 1.0f);
  g_stepLibrary = true;
  // At room speed 60 this gives three steps a frame. Each step adds one two-point manifold to the
  // same record, so the frame gives 6 points and one event each way.
  World()->m_updateSpeed = 180;  // three steps a frame
  // Settle on the floor (box bottom at 4, floor top at 4: touching from the start).
  for (int32_t i = 0; i < 3 && g_events.empty(); ++i) Update();
  g_events.clear();
  Update();
  ASSERT_EQ(g_events.size(), 2u);
  const Performed& first = g_events[0];
  const Performed& second = g_events[1];
  EXPECT_EQ(second.self, first.other);
  EXPECT_EQ(second.other, first.self);
  EXPECT_EQ(first.kind, EVENT_COLLISION);
  EXPECT_EQ(first.number, first.other->i_objindex);
  EXPECT_EQ(first.points, 6);  // three manifolds of two points
  EXPECT_EQ(second.points, 6);
  // The normal points from fixture A's body to B's for both instances.
  const b2Vec2 towards = BodyOf(first.other)->GetPosition() - BodyOf(first.self)->GetPosition();
  EXPECT_GT(b2Dot(first.normal, towards), 0.0f);
  EXPECT_EQ(first.normal, second.normal);
  // The current contact is cleared once the events have been dispatched.
  EXPECT_EQ(World()->CurrentContact(), nullptr);
  (void)ball;

  // Ten steps: the ninth and tenth manifolds are dropped with a warning each.
  World()->m_updateSpeed = 600;
  g_events.clear();
  Update();
  ASSERT_EQ(g_events.size(), 2u);
  // At 600 there are ten steps a frame. The record keeps eight manifolds (16 points), and the
  // ninth and tenth each log one warning.
  EXPECT_EQ(g_events[0].points, 16);
  EXPECT_EQ(m_console.Count("WARNING: Too many manifolds in collision\n"), 2);
}

TEST_F(PhysicsWorldTest, ASensorReportsOnlyWhenTheTouchBegins) {
  int32_t ballObject = -1;
  int32_t floorObject = -1;
  Partners(&ballObject, &floorObject);
  World()->SetGravity(0.0f, 0.0f);
  Box(floorObject, 0.0f, 0.0f, 50.0f, 0.0f, true);
  Box(ballObject, 0.0f, 0.0f, 4.0f, 1.0f);
  g_stepLibrary = true;
  // The ball starts inside the sensor. Only the first update, where the touch begins, raises the
  // event pair; the later updates add none.
  Update();
  EXPECT_EQ(g_events.size(), 2u);
  Update();
  Update();
  EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(PhysicsWorldTest, ABodyDestroyedInACollisionEventIsForgottenByTheWaitingRecords) {
  int32_t ballObject = -1;
  int32_t floorObject = -1;
  Partners(&ballObject, &floorObject);
  CInstance* floor = Box(floorObject, 0.0f, 104.0f, 100.0f, 0.0f);
  Box(ballObject, -40.0f, 0.0f, 4.0f, 1.0f);
  Box(ballObject, 40.0f, 0.0f, 4.0f, 1.0f);
  g_stepLibrary = true;
  // Each ball lands on the floor, giving one record per ball and four events in all.
  for (int32_t i = 0; i < 3 && g_events.size() < 4; ++i) Update();
  ASSERT_EQ(g_events.size(), 4u);  // two records, two event pairs
  g_events.clear();
  int32_t pointsAfter = -1;
  // This runs inside the first event. It destroys the floor body and then reads the point count.
  // After the destroy that count is 0, and the contact count ends at 0.
  g_inEvent = [&](CInstance* self) {
    World()->DestroyBody(floor->i_physicsobject);
    floor->i_physicsobject = nullptr;
    pointsAfter = World()->GetCollisionPointCount(self);
  };
  Update();
  // The first record's second event still runs, without a contact to read; the other record
  // is skipped.
  EXPECT_EQ(g_events.size(), 2u);
  EXPECT_EQ(pointsAfter, 0);
  EXPECT_EQ(World()->ContactCount(), 0);
}

}  // namespace
