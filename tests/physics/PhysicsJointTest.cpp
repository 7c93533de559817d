// Joints through the built-ins in a room whose world steps with the library: the order of the
// creation checks, ids that run on across worlds, field values by kind, the values the library
// would abort on, gears deleted before the joints they use, and joints that move their bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/PhysicsBuiltinTest.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_State.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"

namespace {

using testsupport::ErrorRecorder;
using Errors = std::vector<ErrorRecorder::Error>;

// kNoWorld is the error text the built-ins report when the current room has no physics world.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
// kPiD is pi in double precision, used to check angles that come back in radians.
constexpr double kPiD = 3.14159265358979;

// This fixture drives joints through the script built-ins on instances made by the base fixture,
// whose world steps at 60 Hz with 10 pixels a metre.
class PhysicsJointTest : public PhysicsBuiltinTest {
 protected:
  // A body of a 10 x 10 pixel box at (x, y) pixels: dynamic with density 1, else static.
  CInstance* Box(float x, float y, bool dynamic = true) {
    CInstance* instance = Instance(x, y);
    // A box definition with half sizes of 5 pixels and density 1 or 0 is bound to the instance by
    // id, which gives the instance its body.
    Call("physics_fixture_bind", {double(BoxDefinition(5, 5, dynamic ? 1.0 : 0.0)), double(instance->i_id)});
    return instance;
  }
  static double Id(const CInstance* instance) { return instance->i_id; }
  // A revolute joint at a's position without limit or motor.
  static double Revolute(CInstance* a, CInstance* b) {
    // The anchor is a's position in pixels. The nine zeros that follow are lower and upper limit,
    // limit flag, motor torque, motor speed, motor flag and collide flag, so there is no limit or
    // motor.
    return Call("physics_joint_revolute_create", {Id(a), Id(b), a->i_x, a->i_y, 0, 0, 0, 0, 0, 0, 0});
  }
  // Joint ids and field numbers travel as reals, just as a script passes them.
  static double Get(double joint, int32_t field) { return Call("physics_joint_get_value", {joint, double(field)}); }
  static void Set(double joint, int32_t field, double value) {
    Call("physics_joint_set_value", {joint, double(field), value});
  }
  void Steps(int32_t frames) {
    // Each call advances the world one frame at the room speed of 60.
    for (int32_t i = 0; i < frames; ++i) PhysicsWorldUpdate(World(), 60, false);
  }
};

// Each case expects -1 and exactly one error, showing which check fails first when several could.
TEST_F(PhysicsJointTest, CreationChecksInstancesThenBodiesThenGearJointsThenTheWorld) {
  CInstance* a = Box(100, 100);
  CInstance* b = Box(200, 100);
  CInstance* bare = Instance(300, 100);
  const double revolute = Revolute(a, b);
  // The revolute joint is made before the table so the gear cases have a real joint id to name.
  ASSERT_GT(revolute, 0.0);
  ErrorRecorder errors;
  struct Case {
    const char* why;
    const char* name;
    std::vector<double> args;
    bool world;
    Errors expected;
  };
  // 199999 and 199998 name no instance, and 199998.4 is rounded to 199998 before the lookup. 77 is
  // an object index with no instances. The rope reports under physics_rope_distance_create.
  // Without a world, only the gear's joint check comes before the world check.
  const std::vector<Case> cases = {
      {"the first instance is looked up first",
       "physics_joint_distance_create",
       {199999, 199998, 0, 0, 0, 0, 0},
       true,
       {{"Unable to find instance: 199999", false}}},
      {"then the second, rounded",
       "physics_joint_distance_create",
       {Id(a), 199998.4, 0, 0, 0, 0, 0},
       true,
       {{"Unable to find instance: 199998", false}}},
      {"an object index with no instances names none",
       "physics_joint_weld_create",
       {Id(a), 77, 0, 0, 0, 0, 0, 0},
       true,
       {{"Unable to find instance: 77", false}}},
      {"an instance without a body names the built-in",
       "physics_joint_revolute_create",
       {Id(a), Id(bare), 0, 0, 0, 0, 0, 0, 0, 0, 0},
       true,
       {{"physics_joint_revolute_create: An instance does not have an associated physics representation", false}}},
      {"the rope reports under its old name",
       "physics_joint_rope_create",
       {Id(bare), Id(a), 0, 0, 0, 0, 10, 0},
       true,
       {{"physics_rope_distance_create: An instance does not have an associated physics representation", false}}},
      {"without a world a missing body reports the world",
       "physics_joint_friction_create",
       {Id(bare), Id(a), 0, 0, 0, 0, 0},
       false,
       {{kNoWorld, false}}},
      {"a gear's joints come before the world",
       "physics_joint_gear_create",
       {Id(a), Id(b), revolute, 999, 1},
       false,
       {{"A joint does not exist", false}}},
      {"then the world",
       "physics_joint_gear_create",
       {Id(a), Id(b), revolute, revolute, 1},
       false,
       {{kNoWorld, false}}},
  };
  // Errors are cleared per case. World-less cases run inside WithoutWorld, which puts the world
  // back after each call.
  for (const Case& c : cases) {
    errors.Clear();
    double result = 0;
    if (c.world) {
      result = Call(c.name, c.args, a);
    } else {
      WithoutWorld([&] { result = Call(c.name, c.args, a); });
    }
    // A failed creation always answers -1, never a joint id.
    EXPECT_EQ(result, -1.0) << c.why;
    EXPECT_EQ(errors.errors(), c.expected) << c.why;
  }
  // None of the failing cases filed a joint; only the revolute made before the table remains.
  EXPECT_EQ(Physics_JointCount(), 1);

  // -1 is the caller, -2 the other instance (the test passes the caller as both), and an
  // object index its first instance (a).
  errors.Clear();
  for (double self : {-1.0, -2.0}) {
    // Each pass makes a new weld with b as body A; the object index of bare resolves to a, so a is
    // body B.
    const double weld = Call("physics_joint_weld_create", {self, double(bare->i_objindex), 0, 0, 0, 0, 0, 0}, b);
    ASSERT_GT(weld, 0.0);
    b2Joint* joint = Physics_FindJoint(static_cast<int32_t>(weld))->m_joint;
    EXPECT_EQ(joint->GetBodyA(), b->i_physicsobject->m_body);
    EXPECT_EQ(joint->GetBodyB(), a->i_physicsobject->m_body);
  }
  // Both welds are made without any error.
  EXPECT_EQ(errors.errors(), Errors{});
}

// A deleted id is never reused, and the id counter is not tied to a world.
TEST_F(PhysicsJointTest, IdsRunOnAndAreNeverGivenAgainEvenInAnotherWorld) {
  CInstance* a = Box(100, 100);
  CInstance* b = Box(200, 100);
  const double first = Revolute(a, b);
  const double second = Revolute(a, b);
  EXPECT_EQ(second, first + 1);
  // A deleted joint is no longer found by its id.
  Call("physics_joint_delete", {second});
  EXPECT_EQ(Physics_FindJoint(static_cast<int32_t>(second)), nullptr);
  Call("physics_joint_delete", {second});  // not filed: nothing
  // The id deleted above is not given again; the next joint takes first + 2.
  EXPECT_EQ(Revolute(a, b), first + 2);

  // A new room's world: the old world takes its joints with it, the ids go on.
  delete g_room.run.current;
  // Speed and world are set again, as SetUp does, on the room Room() now answers.
  g_room.run.current = nullptr;
  Room()->m_Speed = 60;
  Room()->m_PhysicsWorld = new CPhysicsWorld(0.1f, 60);
  // Deleting the old room took its world and every joint filed under it.
  EXPECT_EQ(Physics_JointCount(), 0);
  CInstance* c = Box(100, 100);
  CInstance* d = Box(200, 100);
  // The new world's first joint continues the numbering at first + 3.
  EXPECT_EQ(Revolute(c, d), first + 3);

  ErrorRecorder errors;
  // Deleting a joint needs the world: without it the call reports kNoWorld and leaves the joint
  // filed.
  WithoutWorld([&] { Call("physics_joint_delete", {first + 3}); });
  EXPECT_EQ(errors.errors(), (Errors{{kNoWorld, false}}));
  EXPECT_NE(Physics_FindJoint(static_cast<int32_t>(first + 3)), nullptr);
}

// Creation arguments follow the order anchor, limits, limit flag, motor maximum, motor speed,
// motor flag, collide flag; rope, weld and friction add their own values before the collide flag.
TEST_F(PhysicsJointTest, FieldsReadAndSetByKind) {
  CInstance* ground = Box(100, 100, false);
  CInstance* a = Box(200, 100);
  CInstance* b = Box(300, 100);
  // The revolute anchor is (150, 100) px, the limits -30 to 60 with the limit on, the motor torque
  // 5 and the speed 2, with the motor off.
  const double revolute = Call("physics_joint_revolute_create", {Id(ground), Id(a), 150, 100, -30, 60, 1, 5, 2, 0, 0});
  const double prismatic =
      Call("physics_joint_prismatic_create", {Id(ground), Id(b), 300, 100, 1, 0, -10, 20, 1, 7, 3, 0, 0});
  const double distance = Call("physics_joint_distance_create", {Id(a), Id(b), 200, 100, 300, 100, 0});
  const double rope = Call("physics_joint_rope_create", {Id(a), Id(b), 200, 100, 300, 100, 150, 0});
  const double weld = Call("physics_joint_weld_create", {Id(a), Id(b), 250, 100, 90, 4, 0.5, 0});
  const double friction = Call("physics_joint_friction_create", {Id(ground), Id(a), 100, 100, 3, 4, 0});
  for (double id : {revolute, prismatic, distance, rope, weld, friction}) ASSERT_GT(id, 0.0);

  // Anchors in metres.
  EXPECT_FLOAT_EQ(Get(revolute, kJointAnchor1X), 15.0f);
  // The distance joint's second anchor, 300 px, reads 30 m.
  EXPECT_FLOAT_EQ(Get(distance, kJointAnchor2X), 30.0f);
  // Limits, motor and angle.
  EXPECT_NEAR(Get(revolute, kJointLowerLimit), -30.0, 1e-4);
  EXPECT_NEAR(Get(revolute, kJointUpperLimit), 60.0, 1e-4);
  EXPECT_EQ(Get(revolute, kJointLimitEnabled), 1.0);
  EXPECT_FLOAT_EQ(Get(revolute, kJointMaxMotorTorque), 5.0f);
  EXPECT_FLOAT_EQ(Get(revolute, kJointMotorSpeed), 2.0f);
  Set(revolute, kJointLowerLimit, 45);
  EXPECT_NEAR(Get(revolute, kJointLowerLimit), 45.0, 1e-4);
  // Setting one limit leaves the other unchanged.
  EXPECT_NEAR(Get(revolute, kJointUpperLimit), 60.0, 1e-4);  // kept
  Set(revolute, kJointLimitEnabled, 0.4);
  // The limit flag is rounded: 0.4 reads 0 and 0.6 reads 1.
  EXPECT_EQ(Get(revolute, kJointLimitEnabled), 0.0);
  Set(revolute, kJointLimitEnabled, 0.6);
  EXPECT_EQ(Get(revolute, kJointLimitEnabled), 1.0);
  // Limits that would cross, and negative or non-finite maxima, change nothing.
  Set(revolute, kJointLowerLimit, 61);
  Set(revolute, kJointUpperLimit, 44);
  Set(revolute, kJointMaxMotorTorque, -1);
  Set(revolute, kJointMotorSpeed, NAN);
  EXPECT_NEAR(Get(revolute, kJointLowerLimit), 45.0, 1e-4);
  EXPECT_NEAR(Get(revolute, kJointUpperLimit), 60.0, 1e-4);
  EXPECT_FLOAT_EQ(Get(revolute, kJointMaxMotorTorque), 5.0f);
  EXPECT_FLOAT_EQ(Get(revolute, kJointMotorSpeed), 2.0f);

  // The angle field reads 0 for a kind that has none.
  EXPECT_EQ(Get(prismatic, kJointAngle), 0.0);  // a prismatic joint has no angle
  // The prismatic motor force keeps its creation value of 7 until it is set to 9.
  EXPECT_FLOAT_EQ(Get(prismatic, kJointMaxMotorForce), 7.0f);
  Set(prismatic, kJointMaxMotorForce, 9);
  EXPECT_FLOAT_EQ(Get(prismatic, kJointMaxMotorForce), 9.0f);
  // The weld's 90 given as a script angle reads back as -pi/2 radians, the sign flipped and the
  // unit changed.
  EXPECT_NEAR(Get(weld, kJointAngle), -kPiD / 2, 1e-5);
  EXPECT_FLOAT_EQ(Get(weld, kJointFrequency), 4.0f);
  EXPECT_FLOAT_EQ(Get(weld, kJointDampingRatio), 0.5f);

  // A distance joint is rigid at frequency 0, a spring above; field 15 sets its length.
  auto* library = static_cast<b2DistanceJoint*>(Physics_FindJoint(static_cast<int32_t>(distance))->m_joint);
  // The distance anchors are 100 px apart, so the length reads 10 m.
  EXPECT_FLOAT_EQ(Get(distance, kJointLength1), 10.0f);
  // Setting the length on a rigid joint sets both the library's minimum and maximum to it.
  Set(distance, kJointLength1, 4);
  EXPECT_FLOAT_EQ(library->GetMinLength(), 4.0f);
  EXPECT_FLOAT_EQ(library->GetMaxLength(), 4.0f);
  Set(distance, kJointLength1, 12);
  EXPECT_FLOAT_EQ(library->GetMinLength(), 12.0f);
  EXPECT_FLOAT_EQ(library->GetMaxLength(), 12.0f);
  EXPECT_FLOAT_EQ(Get(distance, kJointLength1), 12.0f);
  // A frequency above 0 turns the joint into a spring. The library then shows a stiffness above 0
  // and a near-zero minimum length, while the rest length stays 12.
  Set(distance, kJointFrequency, 2);
  Set(distance, kJointDampingRatio, 0.25);
  EXPECT_FLOAT_EQ(Get(distance, kJointFrequency), 2.0f);
  EXPECT_FLOAT_EQ(Get(distance, kJointDampingRatio), 0.25f);
  EXPECT_GT(library->GetStiffness(), 0.0f);
  EXPECT_LT(library->GetMinLength(), 0.01f);
  EXPECT_FLOAT_EQ(library->GetLength(), 12.0f);

  // A rope is a distance joint to the library, but not to scripts.
  EXPECT_FLOAT_EQ(Get(rope, kJointRopeLength), 15.0f);
  // The rope and the distance joint each read 0 for the other's length field, though both are
  // distance joints to the library.
  EXPECT_EQ(Get(rope, kJointLength1), 0.0);
  EXPECT_EQ(Get(distance, kJointRopeLength), 0.0);
  Set(rope, kJointRopeLength, 20);
  EXPECT_FLOAT_EQ(Get(rope, kJointRopeLength), 20.0f);

  EXPECT_FLOAT_EQ(Get(friction, kJointMaxForce), 3.0f);
  EXPECT_FLOAT_EQ(Get(friction, kJointMaxTorque), 4.0f);
  // A negative maximum force is refused and 3 stays.
  Set(friction, kJointMaxForce, -2);
  EXPECT_FLOAT_EQ(Get(friction, kJointMaxForce), 3.0f);

  // Fields the kind lacks, or outside 0..24, read 0 and set nothing.
  Set(friction, kJointMotorSpeed, 5);
  // A friction joint has no motor speed, so the value set above is not kept and reads 0.
  EXPECT_EQ(Get(friction, kJointMotorSpeed), 0.0);
  // Field numbers 25 and -1 are outside 0..24, so they read 0, and setting 25 changes nothing.
  EXPECT_EQ(Get(revolute, 25), 0.0);
  EXPECT_EQ(Get(revolute, -1), 0.0);
  Set(revolute, 25, 1);

  ErrorRecorder errors;
  // An unknown joint id reports "A joint does not exist" once for each of get, set and
  // enable_motor; get answers 0.
  EXPECT_EQ(Call("physics_joint_get_value", {999, 0}), 0.0);
  Set(999, 0, 0);
  Call("physics_joint_enable_motor", {999, 1});
  EXPECT_EQ(errors.errors(), (Errors{{"A joint does not exist", false},
                                     {"A joint does not exist", false},
                                     {"A joint does not exist", false}}));
}

// The revolute joint has a motor with torque 1000 and speed 3 rad/s, with no limit.
TEST_F(PhysicsJointTest, ReactionsUseTheCurrentWorldsSpeedAndMotorsTheJointsOwn) {
  CInstance* ground = Box(100, 100, false);
  CInstance* wheel = Box(100, 200);
  const double revolute =
      Call("physics_joint_revolute_create", {Id(ground), Id(wheel), 100, 200, 0, 0, 0, 1000, 3, 1, 0});
  Steps(5);
  b2Joint* joint = Physics_FindJoint(static_cast<int32_t>(revolute))->m_joint;
  // The world's update speed changes only after the steps, so the reactions below are computed
  // with the speed in force when they are read (1/30 s), not the one the world stepped at.
  World()->m_updateSpeed = 30;
  EXPECT_FLOAT_EQ(Get(revolute, kJointReactionForceY), joint->GetReactionForce(1.0f / 30.0f).y);
  EXPECT_NE(Get(revolute, kJointReactionForceY), 0.0);
  EXPECT_FLOAT_EQ(Get(revolute, kJointMotorTorque), static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(1.0f / 30.0f));
  // The wheel, pinned at its centre, turns at the motor's speed.
  EXPECT_NEAR(wheel->i_physicsobject->m_body->GetAngularVelocity(), 3.0, 1e-3);
  Call("physics_joint_enable_motor", {revolute, 0});
  // Passing 0 to physics_joint_enable_motor turns the library joint's motor off.
  EXPECT_FALSE(static_cast<b2RevoluteJoint*>(joint)->IsMotorEnabled());
}

// A is static at (100, 100) and B dynamic at (120, 100), welded at the midpoint with an angle of
// 90.
TEST_F(PhysicsJointTest, AWeldOfNinetyHoldsBTurnedCounterClockwiseOnScreen) {
  CInstance* a = Box(100, 100, false);
  CInstance* b = Box(120, 100);
  ASSERT_GT(Call("physics_joint_weld_create", {Id(a), Id(b), 110, 100, 90, 0, 0, 0}), 0.0);
  // 120 steps is two seconds at 60 Hz, long enough for B to settle at the weld's angle.
  Steps(120);
  EXPECT_NEAR(b->i_imageangle, 90.0, 0.5);
}

// The ground anchors are pixels, (100, 100) and (300, 100), while the body anchors are metres in
// each body's frame, (1, 0) for both, with ratio 1.
TEST_F(PhysicsJointTest, PulleyBodyAnchorsAreMetresInEachBodysFrame) {
  CInstance* a = Box(100, 200);
  CInstance* b = Box(300, 200);
  b->i_physicsobject->SetRotation(90);
  const double pulley = Call("physics_joint_pulley_create", {Id(a), Id(b), 100, 100, 300, 100, 1, 0, 1, 0, 1, 0});
  ASSERT_GT(pulley, 0.0);
  // A is at (10, 20) m, so its local (1, 0) lies at (11, 20).
  EXPECT_FLOAT_EQ(Get(pulley, kJointAnchor1X), 11.0f);
  EXPECT_FLOAT_EQ(Get(pulley, kJointAnchor1Y), 20.0f);
  EXPECT_NEAR(Get(pulley, kJointAnchor2X), 30.0, 1e-5);  // (1, 0) turned by the body's 90 degrees
  EXPECT_NEAR(Get(pulley, kJointAnchor2Y), 21.0, 1e-5);
  // Length 1 runs from (11, 20) to ground (10, 10): sqrt(1 + 100). Length 2 runs from (30, 21) to
  // ground (30, 10): 11.
  EXPECT_NEAR(Get(pulley, kJointLength1), std::sqrt(1.0 + 100.0), 1e-4);
  EXPECT_NEAR(Get(pulley, kJointLength2), 11.0, 1e-4);
}

// Each case would trip an assertion inside the library, so the built-in refuses it before creating
// anything.
TEST_F(PhysicsJointTest, ValuesTheLibraryWouldAbortOnMakeNothing) {
  CInstance* a = Box(100, 100);
  CInstance* b = Box(200, 100);
  struct Case {
    const char* why;
    const char* name;
    std::vector<double> args;
  };
  const std::vector<Case> cases = {
      {"both instances on one body", "physics_joint_distance_create", {Id(a), Id(a), 0, 0, 10, 0, 0}},
      {"a pulley ratio of 0", "physics_joint_pulley_create", {Id(a), Id(b), 100, 0, 200, 0, 0, 0, 0, 0, 0, 0}},
      {"a revolute lower limit above the upper",
       "physics_joint_revolute_create",
       {Id(a), Id(b), 150, 100, 10, -10, 1, 0, 0, 0, 0}},
      {"a prismatic lower limit above the upper",
       "physics_joint_prismatic_create",
       {Id(a), Id(b), 150, 100, 1, 0, 10, -10, 1, 0, 0, 0, 0}},
      {"a negative motor torque", "physics_joint_revolute_create", {Id(a), Id(b), 150, 100, 0, 0, 0, -1, 1, 1, 0}},
      {"a motor force that is not a number",
       "physics_joint_prismatic_create",
       {Id(a), Id(b), 150, 100, 1, 0, 0, 0, 0, NAN, 0, 1, 0}},
      {"a zero prismatic axis", "physics_joint_prismatic_create", {Id(a), Id(b), 150, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a zero wheel axis", "physics_joint_wheel_create", {Id(a), Id(b), 150, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a negative friction force", "physics_joint_friction_create", {Id(a), Id(b), 150, 100, -1, 0, 0}},
      {"an infinite friction torque", "physics_joint_friction_create", {Id(a), Id(b), 150, 100, 0, INFINITY, 0}},
      {"an anchor that is not a number", "physics_joint_weld_create", {Id(a), Id(b), NAN, 100, 0, 0, 0, 0}},
  };
  ErrorRecorder errors;
  // These calls pass no instance as self; each case answers -1.
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args), -1.0) << c.why;
  // Not one joint is filed by any of the cases.
  EXPECT_EQ(Physics_JointCount(), 0);
  EXPECT_EQ(errors.errors(), Errors{});  // reported only in debug mode
}

// Gear joints are built only from revolute or prismatic joints, and they are removed whenever a
// joint they use goes.
TEST_F(PhysicsJointTest, GearsNeedTwoRevoluteOrPrismaticJointsAndGoBeforeThem) {
  CInstance* ground = Box(100, 100, false);
  CInstance* a = Box(200, 100);
  CInstance* b = Box(300, 100);
  CInstance* c = Box(400, 100);
  const double hingeA = Revolute(ground, a);
  const double rope = Call("physics_joint_rope_create", {Id(ground), Id(b), 100, 100, 300, 100, 250, 0});
  // A rope is not a revolute or prismatic joint, so the gear is refused.
  EXPECT_EQ(Call("physics_joint_gear_create", {Id(a), Id(b), hingeA, rope, 1}), -1.0);
  const double slideB =
      Call("physics_joint_prismatic_create", {Id(ground), Id(b), 300, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  const double hingeC = Revolute(ground, c);

  // Deleting a joint a gear uses deletes the gear first.
  const double gear1 = Call("physics_joint_gear_create", {Id(a), Id(b), hingeA, slideB, 2});
  ASSERT_GT(gear1, 0.0);
  // Deleting slideB removes gear1 with it.
  Call("physics_joint_delete", {slideB});
  EXPECT_EQ(Physics_FindJoint(static_cast<int32_t>(gear1)), nullptr);
  // Stepping afterwards shows the world holds no gear that points at the deleted joint.
  Steps(2);

  // So does destroying a body under one of its joints: here the ground, which carries no gear.
  const double gear2 = Call("physics_joint_gear_create", {Id(a), Id(c), hingeA, hingeC, 1});
  ASSERT_GT(gear2, 0.0);
  // The ground carries hingeA, rope and hingeC. gear2 uses hingeA and hingeC, so all four go with
  // the ground's body, and the count below reaches 0.
  World()->DestroyBody(ground->i_physicsobject);
  // The test destroys the body directly, so it clears the instance's pointer to it by hand.
  ground->i_physicsobject = nullptr;
  EXPECT_EQ(Physics_FindJoint(static_cast<int32_t>(gear2)), nullptr);
  EXPECT_EQ(Physics_FindJoint(static_cast<int32_t>(hingeA)), nullptr);
  EXPECT_EQ(Physics_FindJoint(static_cast<int32_t>(rope)), nullptr);
  EXPECT_EQ(Physics_JointCount(), 0);
  Steps(2);

  // And the world.
  CInstance* d = Box(500, 100, false);
  const double hingeB = Revolute(d, b);
  const double hingeD = Revolute(d, c);
  ASSERT_GT(Call("physics_joint_gear_create", {Id(b), Id(c), hingeB, hingeD, 1}), 0.0);
  EXPECT_EQ(Physics_JointCount(), 3);
  // Deleting the world removes all three joints filed under it.
  delete Room()->m_PhysicsWorld;
  Room()->m_PhysicsWorld = nullptr;
  EXPECT_EQ(Physics_JointCount(), 0);
}

// Each creator is called with both bodies put to sleep first, then both must be awake after.
TEST_F(PhysicsJointTest, EveryCreatorWakesBothBodies) {
  CInstance* a = Box(100, 100);
  CInstance* b = Box(200, 100);
  const auto asleep = [&] {
    a->i_physicsobject->m_body->SetAwake(false);
    b->i_physicsobject->m_body->SetAwake(false);
  };
  const std::vector<std::pair<const char*, std::vector<double>>> creators = {
      {"physics_joint_distance_create", {Id(a), Id(b), 100, 100, 200, 100, 0}},
      {"physics_joint_rope_create", {Id(a), Id(b), 100, 100, 200, 100, 120, 0}},
      {"physics_joint_revolute_create", {Id(a), Id(b), 150, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_prismatic_create", {Id(a), Id(b), 150, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"physics_joint_pulley_create", {Id(a), Id(b), 100, 0, 200, 0, 0, 0, 0, 0, 1, 0}},
      {"physics_joint_wheel_create", {Id(a), Id(b), 150, 100, 0, 1, 0, 0, 0, 2, 0.5, 0}},
      {"physics_joint_weld_create", {Id(a), Id(b), 150, 100, 0, 0, 0, 0}},
      {"physics_joint_friction_create", {Id(a), Id(b), 150, 100, 1, 1, 0}},
  };
  for (const auto& [name, args] : creators) {
    asleep();
    // The creators pass no instance as self, since every one names both instances by id.
    EXPECT_GT(Call(name, args), 0.0) << name;
    EXPECT_TRUE(a->i_physicsobject->m_body->IsAwake()) << name;
    EXPECT_TRUE(b->i_physicsobject->m_body->IsAwake()) << name;
  }
  // The wheel joint is sixth of the eight, so with weld and friction made after it its id is
  // lastJointId - 2.
  const double wheel = Physics_FindJoint(g_physicsProcess.lastJointId - 2)->m_id;
  // The wheel joint's creation values of 2 and 0.5 are read back as frequency and damping ratio.
  EXPECT_FLOAT_EQ(Get(wheel, kJointFrequency), 2.0f);
  EXPECT_FLOAT_EQ(Get(wheel, kJointDampingRatio), 0.5f);
  // All eight creators filed a joint.
  EXPECT_EQ(Physics_JointCount(), 8);
}

}  // namespace

namespace {

// An instance without a body draws nothing and reports nothing, but without a world both debug
// built-ins report kNoWorld.
TEST_F(PhysicsJointTest, DebugDrawingBuiltinsReportAMissingWorldAndSkipAMissingBody) {
  CInstance* bare = Instance(100, 100);
  ErrorRecorder errors;
  Call("physics_draw_debug", {}, bare);  // no body: nothing
  EXPECT_EQ(errors.errors(), Errors{});
  WithoutWorld([&] {
    Call("physics_world_draw_debug", {1});
    Call("physics_draw_debug", {}, bare);
  });
  EXPECT_EQ(errors.errors(), (Errors{{kNoWorld, false}, {kNoWorld, false}}));
}

}  // namespace
