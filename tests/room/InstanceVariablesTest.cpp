// The built-in instance variables read and written through the variable table's accessors, as
// the script engine calls them (no virtual machine).
#include <cmath>
#include <cstdint>
#include <string>

#include "code/Code_State.h"
#include "code/Extension_Main.h"
#include "physics/Physics_World.h"
#include "room/Instance_Variables.h"
#include "room/Room_State.h"
#include "room/WorldFixture.h"
#include "run/Run_Frame.h"
#include "support/Support_State.h"

namespace {

// Each test starts from a world with the built-in variables registered, one object, and one
// instance of it at (10, 20) held in m_self. The helpers reach the engine's get and set entry
// points by variable name, so the test bodies never handle ids.
class InstanceVariablesTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The variables must be registered before Id() can find any name, so this runs before the
    // instance is made.
    InitBuiltinVariables();
    m_object = testsupport::AddObject();
    // The position (10, 20) is why bbox_left reads 10 in the bounding-box test before x is
    // changed.
    m_self = Room()->AddInstance(10.0f, 20.0f, m_object);
  }

  static int32_t Id(const char* name) {
    // A name that is not registered gives a negative id. It is flagged as a test failure naming
    // the variable but still returned, so the accessor then receives it unchanged.
    const int32_t id = FindBuiltinVariable(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Reads the variable; NaN when the read fails.
  double Get(const char* name, int32_t index = kWholeValueIndex, CInstance* self = nullptr) {
    ScriptValue out{};
    const bool ok = GetInstanceVariable(self != nullptr ? self : m_self, Id(name), index, &out);
    // Only a real-typed result counts. A failed read or any other kind becomes NaN, and since NaN
    // equals nothing, an EXPECT_EQ against Get fails instead of matching a default zero.
    const double v = ok && out.Kind() == VALUE_REAL ? out.real : std::nan("");
    // The result is released whatever kind it holds, on success and on failure alike.
    ReleaseValue(&out);
    return v;
  }
  bool Reads(const char* name, int32_t index = kWholeValueIndex) {
    ScriptValue out{};
    // Only success is reported, for variables that may have no value to read, such as the physics
    // ones without a body or world.
    const bool ok = GetInstanceVariable(m_self, Id(name), index, &out);
    ReleaseValue(&out);
    return ok;
  }
  bool Set(const char* name, double value, int32_t index = kWholeValueIndex) {
    const ScriptValue v = RealValue(value);
    // Every value goes in as a real at the whole-value index unless an index is given.
    return SetInstanceVariable(m_self, Id(name), index, &v);
  }
  bool SetValue(const char* name, const ScriptValue& value) {
    // Takes a value of any kind, so tests can check how each setter converts integers, undefined,
    // strings and pointers.
    return SetInstanceVariable(m_self, Id(name), kWholeValueIndex, &value);
  }

  int32_t m_object = -1;
  CInstance* m_self = nullptr;
};

// Every instance variable in registration order (its id), with a '*' when it is read-only, as
// the name dump writes them.
const char* const kInstanceVariables[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "object_index*", "id*", "alarm", "solid", "visible",
    "persistent", "depth", "bbox_left*", "bbox_right*", "bbox_top*", "bbox_bottom*", "sprite_index",
    "image_index", "image_single", "image_number*", "sprite_width*", "sprite_height*", "sprite_xoffset*",
    "sprite_yoffset*", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
    "image_speed", "mask_index", "path_index*", "path_position", "path_positionprevious", "path_speed",
    "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
    "timeline_speed", "timeline_running", "timeline_loop", "async_load*", "iap_data*", "phy_rotation",
    "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass*", "phy_inertia*", "phy_com_x*",
    "phy_com_y*", "phy_speed*", "phy_dynamic*", "phy_kinematic*", "phy_sleeping*",
    "phy_position_xprevious*", "phy_position_yprevious*", "phy_collision_points*", "phy_collision_x*",
    "phy_collision_y*", "phy_col_normal_x*", "phy_col_normal_y*", "display_aa*", "delta_time*",
    "webgl_enabled*",
};

TEST_F(InstanceVariablesTest, IdsFollowTheRegistrationOrderAndTheDumpStarsReadOnlyNames) {
  // The table has 84 names, so the last id is 83, which the lookup of webgl_enabled checks below.
  ASSERT_EQ(std::size(kInstanceVariables), 84u);
  std::string expected;
  for (const char* line : kInstanceVariables) expected += std::string(line) + "\n";

  testsupport::TempDir dir;
  ASSERT_TRUE(DumpVariableNames(dir.file("vnames.txt").c_str()));
  const std::string dump = testsupport::ReadFile(dir.file("vnames.txt"));
  // Only the dump's first part is compared, so any lines after the 84 instance variables do not
  // affect the test.
  EXPECT_EQ(dump.substr(0, expected.size()), expected);
  EXPECT_EQ(FindBuiltinVariable("webgl_enabled"), 83);
  EXPECT_EQ(BuiltinVariableName(0), std::string("x"));
  // A file that cannot be made writes nothing.
  EXPECT_FALSE(DumpVariableNames(dir.file("missing/vnames.txt").c_str()));

  // Read-only variables refuse assignments through the engine.
  EXPECT_FALSE(Set("id", 5));
  EXPECT_FALSE(Set("bbox_left", 5));
  // After both refused assignments, id still reads the instance's own id.
  EXPECT_EQ(Get("id"), m_self->i_id);
}

TEST_F(InstanceVariablesTest, AlarmIndexesOutsideTheTwelveMeanAlarmZero) {
  // Index 12 lies outside alarms 0 to 11, so the value lands in alarm 0. A read with no index, or
  // with -1, also reads alarm 0.
  EXPECT_TRUE(Set("alarm", 5, 12));
  EXPECT_EQ(m_self->i_timer[0], 5);
  EXPECT_EQ(Get("alarm"), 5);  // no index
  EXPECT_TRUE(Set("alarm", 7, 11));
  EXPECT_EQ(Get("alarm", 11), 7);
  EXPECT_EQ(Get("alarm", -1), 5);
  const struct {
    double value;
    int32_t stored;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-1.0, -1}, {1.5, 2}, {-0.5, 0}};
  // Alarms round to the nearest integer with halves going to the even one: 2.5 gives 2, 3.5 gives
  // 4, 1.5 gives 2, and -0.5 gives 0.
  for (const auto& c : cases) {
    EXPECT_TRUE(Set("alarm", c.value, 0));
    EXPECT_EQ(m_self->i_timer[0], c.stored) << c.value;
  }
}

TEST_F(InstanceVariablesTest, FlagsAndSwitchesConvertDifferently) {
  const struct {
    const char* name;
    double value;
    double reads;
  } cases[] = {
      {"solid", -1.0, 1},           {"solid", 0.4, 0},            {"visible", 0.6, 1},
      {"persistent", 1.5, 1},       {"timeline_running", -1.0, 0}, {"timeline_running", 0.5, 0},
      {"timeline_running", 0.6, 1}, {"timeline_loop", 1.5, 1},     {"timeline_loop", 2.5, 1},
      {"path_endaction", 2.5, 2},   {"timeline_index", 3.5, 4},    {"mask_index", -0.5, 0},
      {"path_position", 1.5, 1},    {"path_position", -2, 0},      {"path_positionprevious", 0.25, 0.25},
      {"image_index", 1e40, INFINITY},
  };
  // solid, visible and persistent take -1 as true but 0.4 as false. timeline_running and
  // timeline_loop are true only above 0.5, so -1 and 0.5 read 0 and 2.5 reads 1. path_endaction,
  // timeline_index and mask_index round like alarms. path_position is held to 0..1, while
  // path_positionprevious keeps 0.25. An image_index of 1e40 reads back as infinity.
  for (const auto& c : cases) {
    EXPECT_TRUE(Set(c.name, c.value)) << c.name;
    EXPECT_EQ(Get(c.name), c.reads) << c.name << " = " << c.value;
  }
}

TEST_F(InstanceVariablesTest, DirectionWrapsAndMotionSettersRecomputeOnlyWhenTheyShould) {
  // Direction wraps into [0, 360): -90 reads 270, and both 720 and 360 read 0.
  for (const auto& [value, reads] : {std::pair{-90.0, 270.0}, {720.0, 0.0}, {360.0, 0.0}, {45.0, 45.0}}) {
    EXPECT_TRUE(Set("direction", value));
    EXPECT_EQ(Get("direction"), reads) << value;
  }

  EXPECT_TRUE(Set("hspeed", 3));
  EXPECT_TRUE(Set("vspeed", -4));
  // hspeed 3 and vspeed -4 give a speed of 5 from the 3-4-5 triangle.
  EXPECT_EQ(Get("speed"), 5);
  // hspeed set to itself leaves speed and direction alone (made inconsistent on purpose here).
  m_self->i_speed = 99.0f;
  m_self->i_direction = 10.0f;
  // The value 3 equals the stored hspeed, so the setter skips recomputing. The deliberately wrong
  // speed and direction survive.
  EXPECT_TRUE(Set("hspeed", 3));
  EXPECT_EQ(m_self->i_speed, 99.0f);
  EXPECT_EQ(m_self->i_direction, 10.0f);
  // direction set to itself recomputes hspeed and vspeed.
  m_self->i_speed = 2.0f;
  m_self->i_direction = 90.0f;
  // Unlike hspeed, direction recomputes even when unchanged. Speed 2 at 90 degrees gives hspeed 0
  // and vspeed -2, because vertical speed points down the screen.
  EXPECT_TRUE(Set("direction", 90));
  EXPECT_EQ(Get("hspeed"), 0);
  EXPECT_EQ(Get("vspeed"), -2);
  // speed set to itself changes nothing; a new speed recomputes.
  m_self->i_hspeed = 7.0f;
  // Speed 2 equals the stored speed, so hspeed keeps its hand-set 7.
  EXPECT_TRUE(Set("speed", 2));
  EXPECT_EQ(m_self->i_hspeed, 7.0f);
  // A new speed of 3 at direction 90 gives vspeed -3.
  EXPECT_TRUE(Set("speed", 3));
  EXPECT_EQ(Get("vspeed"), -3);
}

TEST_F(InstanceVariablesTest, DepthReadsAtOnceButTheOrderWaitsForTheQueue) {
  CInstance* other = Room()->AddInstance(0, 0, m_object);
  ASSERT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{m_self->i_id, other->i_id}));
  // The new depth is readable at once. The active list only changes when the queued depth change
  // is processed.
  EXPECT_TRUE(Set("depth", 5));
  EXPECT_EQ(Get("depth"), 5);
  EXPECT_TRUE(g_room.instances.book.depthChange.Contains(m_self));
  EXPECT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{m_self->i_id, other->i_id}));
  UpdateActiveLists();
  // After the queue is processed, other comes ahead of m_self in the active list.
  EXPECT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{other->i_id, m_self->i_id}));
  // The same depth again queues nothing.
  EXPECT_TRUE(Set("depth", 5));
  EXPECT_FALSE(g_room.instances.book.depthChange.Contains(m_self));
}

TEST_F(InstanceVariablesTest, ImageAndSpriteVariables) {
  EXPECT_TRUE(Set("image_blend", -1));
  // -1 is stored as an unsigned 32-bit colour and reads back as 4294967295.
  EXPECT_EQ(Get("image_blend"), 4294967295.0);

  EXPECT_EQ(Get("sprite_width"), 0);  // no sprite
  const int32_t sprite = AddSprite(4);
  Sprite_Data(sprite)->m_width = 32;
  Sprite_Data(sprite)->m_height = 16;
  Sprite_Data(sprite)->m_xOrigin = 8;
  EXPECT_TRUE(Set("sprite_index", sprite));
  EXPECT_TRUE(Set("image_xscale", -2));
  EXPECT_TRUE(Set("image_yscale", 0.5));
  // Sprite sizes include the scales: width 32 × -2 = -64, height 16 × 0.5 = 8, and the x offset 8
  // × -2 = -16.
  EXPECT_EQ(Get("sprite_width"), -64);
  EXPECT_EQ(Get("sprite_height"), 8);
  EXPECT_EQ(Get("sprite_xoffset"), -16);
  EXPECT_EQ(Get("image_number"), 4);
  // An index with no sprite behind it is stored as given and reads back. The sprite sizes then
  // read 0, as they do with no sprite.
  EXPECT_TRUE(Set("sprite_index", 999));  // accepted unchecked
  EXPECT_EQ(Get("sprite_index"), 999);
  EXPECT_EQ(Get("sprite_width"), 0);

  // A non-negative image_single sets image_index to it and stops the animation with image_speed 0.
  // A value of -1 restores image_speed 1 and leaves image_index at 3.
  EXPECT_TRUE(Set("image_single", 3));
  EXPECT_EQ(Get("image_index"), 3);
  EXPECT_EQ(Get("image_speed"), 0);
  EXPECT_EQ(Get("image_single"), 3);
  EXPECT_TRUE(Set("image_single", -1));
  EXPECT_EQ(Get("image_speed"), 1);
  EXPECT_EQ(Get("image_index"), 3);
  EXPECT_EQ(Get("image_single"), -1);
}

TEST_F(InstanceVariablesTest, TheBoundingBoxFollowsANewPosition) {
  const int32_t sprite = AddSprite(1);
  Sprite_Data(sprite)->m_width = 16;
  Sprite_Data(sprite)->m_height = 16;
  Sprite_Data(sprite)->m_bbox = {0, 0, 15, 15};
  EXPECT_TRUE(Set("sprite_index", sprite));
  // The sprite's box 0..15 sits at the instance's position. Moving x to 40 gives a left of 40 and
  // a right of 40 + 15 = 55, and moving y to 5 gives a top of 5 and a bottom of 20.
  EXPECT_EQ(Get("bbox_left"), 10);
  EXPECT_TRUE(Set("x", 40));
  EXPECT_EQ(Get("bbox_left"), 40);
  EXPECT_EQ(Get("bbox_right"), 55);
  EXPECT_TRUE(Set("y", 5));
  EXPECT_EQ(Get("bbox_top"), 5);
  EXPECT_EQ(Get("bbox_bottom"), 20);
}

TEST_F(InstanceVariablesTest, NumberSettersTakeOnlyNumbers) {
  ScriptValue v{};
  v.i32 = 7;
  v.kind = VALUE_INT32;
  // 32-bit and 64-bit integers are accepted as numbers, and undefined stores 0.
  EXPECT_TRUE(SetValue("x", v));
  EXPECT_EQ(Get("x"), 7);
  v.i64 = 9;
  v.kind = VALUE_INT64;
  EXPECT_TRUE(SetValue("alarm", v));
  EXPECT_EQ(Get("alarm"), 9);
  SetUndefined(&v);
  EXPECT_TRUE(SetValue("x", v));
  EXPECT_EQ(Get("x"), 0);

  // Strings, arrays and pointers fail the assignment and change nothing: no payload is read as a
  // real.
  EXPECT_TRUE(Set("x", 12));
  ScriptValue text{};
  SetString(&text, "34");
  ScriptValue pointer{};
  pointer.bits = 0x4044000000000000ull;  // 40.0 if read as a real
  pointer.kind = VALUE_PTR;
  // Each bad value is tried on seven setters that convert in different ways. Each must fail and
  // leave the value read just before unchanged.
  for (const ScriptValue* bad : {&text, &pointer}) {
    for (const char* name : {"x", "alarm", "solid", "depth", "direction", "timeline_running", "image_blend"}) {
      const double before = Get(name);
      EXPECT_FALSE(SetValue(name, *bad)) << name;
      EXPECT_EQ(Get(name), before) << name;
    }
  }
  // Only text was given a string by SetString, so only it is released.
  ReleaseValue(&text);
}

TEST_F(InstanceVariablesTest, ProcessWideValuesAndAMissingInstance) {
  // These variables come from process-wide state, not the instance. async_load and iap_data read
  // -1 until they are set.
  EXPECT_EQ(Get("webgl_enabled"), 1);
  EXPECT_EQ(Get("async_load"), -1);
  Run_SetAsyncLoad(3);
  EXPECT_EQ(Get("async_load"), 3);
  EXPECT_EQ(Get("iap_data"), -1);
  g_code.extension.IAPDataMap = 2;
  EXPECT_EQ(Get("iap_data"), 2);
  g_support.frameLoop.deltaTime = 16667;
  EXPECT_EQ(Get("delta_time"), 16667);
  EXPECT_EQ(Get("display_aa"), 0);

  // Per-instance variables without an instance fail; the process-wide ones still read.
  ScriptValue out{};
  // With no instance, a per-instance read and write both fail, while webgl_enabled still reads.
  EXPECT_FALSE(GetInstanceVariable(nullptr, Id("x"), kWholeValueIndex, &out));
  const ScriptValue one = RealValue(1);
  EXPECT_FALSE(SetInstanceVariable(nullptr, Id("alarm"), 0, &one));
  EXPECT_TRUE(GetInstanceVariable(nullptr, Id("webgl_enabled"), kWholeValueIndex, &out));
  ReleaseValue(&out);
}

// ---- Physics ----

class PhysicsVariablesTest : public InstanceVariablesTest {
 protected:
  // Room speed 30 and a world scale of 0.1 metres per pixel: a body at 1 m reads as 10 pixels, and
  // 1 pixel per step equals 3 m/s.
  void SetUp() override {
    InstanceVariablesTest::SetUp();
    Room()->m_Speed = 30;
    Room()->m_PhysicsWorld = new CPhysicsWorld(0.1f, 30);
  }
  // Gives the instance a body of the room's world at (x, y) metres with a 1 m box.
  b2Body* GiveBody(CInstance* instance, b2BodyType type, float x, float y) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    // The body carries its instance in its user data.
    def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = Room()->m_PhysicsWorld->World()->CreateBody(&def);
    b2PolygonShape box;
    // A box with half-extents of 0.5 is 1 m square. At density 1 its mass is 1, which phy_mass
    // reads later.
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    instance->i_physicsobject = new CPhysicsObject(body, -1, 0.0f, 0.0f);
    return body;
  }
};

TEST_F(PhysicsVariablesTest, ReadsFailWithoutABodyOrWithoutAWorldWhereTheScaleIsNeeded) {
  // With no body, every one of these fails, both reading and writing.
  for (const char* name : {"phy_rotation", "phy_position_x", "phy_speed", "phy_mass", "phy_active", "phy_collision_x"}) {
    EXPECT_FALSE(Reads(name)) << name;
    EXPECT_FALSE(Set(name, 1)) << name;
  }
  // The collision count reads 0 from the world's contact alone, with no body.
  EXPECT_EQ(Get("phy_collision_points"), 0);  // needs only the world

  GiveBody(m_self, b2_dynamicBody, 1.0f, 2.0f);
  EXPECT_EQ(Get("phy_position_x"), 10.0f);
  // Without the room's world only the variables that need no scale work.
  CPhysicsWorld* world = Room()->m_PhysicsWorld;
  Room()->m_PhysicsWorld = nullptr;
  EXPECT_FALSE(Reads("phy_position_x"));
  EXPECT_FALSE(Set("phy_position_x", 5));
  EXPECT_FALSE(Reads("phy_collision_points"));
  // The rotation and the body-type flag need no pixel scale, so they still read without the world.
  EXPECT_EQ(Get("phy_rotation"), 0);
  EXPECT_EQ(Get("phy_dynamic"), 1);
  // Nor without a current room at all.
  CRoom* room = g_room.run.current;
  g_room.run.current = nullptr;
  EXPECT_FALSE(Reads("phy_speed_x"));
  // Mass needs no scale either: the 1 m box at density 1 reads 1.
  EXPECT_EQ(Get("phy_mass"), 1);
  // The room is put back first, so Room() on the next line returns the original room to receive
  // the world again.
  g_room.run.current = room;
  Room()->m_PhysicsWorld = world;
}

TEST_F(PhysicsVariablesTest, VelocitiesConvertWithTheScaleAndTheRoomSpeed) {
  b2Body* body = GiveBody(m_self, b2_dynamicBody, 0.0f, 0.0f);
  body->SetLinearVelocity(b2Vec2(3.0f, -0.6f));
  // 3 m/s ÷ 0.1 m per pixel = 30 px/s, which is phy_linear_velocity_x. Divided by 30 steps per
  // second, that gives the 1 px per step of phy_speed_x. Likewise -0.6 m/s gives -0.2.
  EXPECT_EQ(Get("phy_speed_x"), 1);
  EXPECT_EQ(Get("phy_linear_velocity_x"), 30);
  EXPECT_EQ(Get("phy_speed_y"), -0.2f);
  EXPECT_EQ(Get("phy_speed"), static_cast<double>(std::sqrt(1.0f + 0.2f * 0.2f)));

  EXPECT_TRUE(Set("phy_speed_y", 2));  // 2 px per step = 0.1 x 2 x 30 m/s
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 6.0f);
  // Setting one velocity component keeps the other.
  EXPECT_EQ(body->GetLinearVelocity().x, 3.0f);
  EXPECT_TRUE(Set("phy_linear_velocity_x", -10));
  // -10 px/s × 0.1 = -1 m/s.
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, -1.0f);

  EXPECT_TRUE(Set("phy_position_x", 50));
  // 50 px × 0.1 = 5 m, and y is left as it was.
  EXPECT_FLOAT_EQ(body->GetPosition().x, 5.0f);
  EXPECT_EQ(body->GetPosition().y, 0.0f);
  EXPECT_TRUE(Set("phy_rotation", 90));
  // Degrees become radians: 90 is π/2, and 180 deg/s is π rad/s.
  EXPECT_FLOAT_EQ(body->GetAngle(), 3.14159274f / 2.0f);
  EXPECT_EQ(Get("phy_rotation"), 90);
  EXPECT_TRUE(Set("phy_angular_velocity", 180));
  EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 3.14159274f);
  // The centre of mass sits at 5 m after the move, which reads as 50 px.
  EXPECT_FLOAT_EQ(Get("phy_com_x"), 50.0f);
  EXPECT_FLOAT_EQ(Get("phy_inertia"), body->GetInertia());
  m_self->i_physicsobject->m_previousX = 0.5f;
  // The stored previous x is in metres: 0.5 m reads as 5 px.
  EXPECT_EQ(Get("phy_position_xprevious"), 5);
}

TEST_F(PhysicsVariablesTest, BodyFlagsTakeValuesAboveOneHalf) {
  b2Body* body = GiveBody(m_self, b2_dynamicBody, 0.0f, 0.0f);
  const struct {
    const char* name;
    double value;
    double reads;
  } cases[] = {
      {"phy_bullet", 0.6, 1}, {"phy_bullet", 0.5, 0},          {"phy_fixed_rotation", 1, 1},
      {"phy_active", 0, 0},   {"phy_active", 1, 1},            {"phy_linear_damping", 0.25, 0.25},
      {"phy_angular_damping", 2, 2},
  };
  // Body flags are true only above 0.5, so phy_bullet 0.5 reads 0. Dampings keep their values as
  // given.
  for (const auto& c : cases) {
    EXPECT_TRUE(Set(c.name, c.value)) << c.name;
    EXPECT_EQ(Get(c.name), c.reads) << c.name << " = " << c.value;
  }
  EXPECT_TRUE(Set("phy_active", 0));
  // Clearing phy_active disables the Box2D body itself.
  EXPECT_FALSE(body->IsEnabled());
  EXPECT_EQ(Get("phy_kinematic"), 0);
  body->SetAwake(false);
  EXPECT_EQ(Get("phy_sleeping"), 1);
}

TEST_F(PhysicsVariablesTest, CollisionVariablesReadTheContactBeingDispatched) {
  b2Body* body = GiveBody(m_self, b2_dynamicBody, 0.0f, 0.0f);
  // Both fixtures of the record belong to this body, so the instance is part of the contact.
  PhysicsContactRecord record;
  record.fixtureA = body->GetFixtureList();
  record.fixtureB = body->GetFixtureList();
  record.manifoldCount = 1;
  record.manifolds[0].pointCount = 2;
  record.worldManifolds[0].normal.Set(1.0f, 0.0f);
  record.worldManifolds[0].points[0].Set(0.5f, 0.25f);
  record.worldManifolds[0].points[1].Set(0.5f, -0.25f);

  EXPECT_EQ(Get("phy_collision_points"), 0);
  // Before a contact is being dispatched, the count reads 0 and the point reads fail.
  EXPECT_FALSE(Reads("phy_collision_x", 0));
  Room()->m_PhysicsWorld->SetCurrentContact(&record);
  EXPECT_EQ(Get("phy_collision_points"), 2);
  // Contact points are in metres: x 0.5 reads as 5 px, and y -0.25 as -2.5.
  EXPECT_EQ(Get("phy_collision_x", 1), 5);
  EXPECT_EQ(Get("phy_collision_y", 1), -2.5);
  EXPECT_EQ(Get("phy_collision_y"), 2.5);  // no index: point 0
  EXPECT_EQ(Get("phy_col_normal_x", 1), 1);
  EXPECT_EQ(Get("phy_col_normal_y", 0), 0);
  // Indexes run only over the contact's two points. -1 fails for the normal, whereas a read with
  // no index gives point 0.
  EXPECT_FALSE(Reads("phy_collision_x", 2));
  EXPECT_FALSE(Reads("phy_col_normal_x", -1));
  // Another instance is not in the contact.
  CInstance* other = Room()->AddInstance(0, 0, m_object);
  EXPECT_EQ(Get("phy_collision_points", kWholeValueIndex, other), 0);
  // The record lives on this test's stack, so it is taken off the world before it goes out of
  // scope.
  Room()->m_PhysicsWorld->SetCurrentContact(nullptr);
}

}  // namespace
