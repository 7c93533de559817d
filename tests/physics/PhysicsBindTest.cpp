// Fixture definitions and the bodies bound to instances through the built-ins, in a room whose
// world steps with the library: shapes and their checks, ids, binding to targets, materials,
// forces, fixture removal, overlap tests, and chains (two library fixtures under one index).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Physics.h"
#include "object/Event_Names.h"
#include "physics/PhysicsBuiltinTest.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Main.h"
#include "physics/Physics_World.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::AddObject;
using testsupport::ErrorRecorder;
using Errors = std::vector<ErrorRecorder::Error>;

// Messages are compared whole with what ErrorRecorder captured. In the Errors pairs, the flag
// beside each of these is false; it is true only for the shape failures met at bind time.
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoWorldToBind = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kRefused =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Inherits Create, Call, Instance, BodyOf, World, WithoutWorld and the definition helpers from
// PhysicsBuiltinTest. The room has a world except for calls made inside WithoutWorld.
class PhysicsBindTest : public PhysicsBuiltinTest {};

// The 98 rows in order with their counts; the group shape rows, which read fewer arguments than
// their count, are registered with any count so that both call forms compile.
TEST_F(PhysicsBindTest, TheBuiltinsAreRegisteredInTheirOrder) {
  // A row with anyCount set must be registered with argCount -1 instead of its listed count.
  struct Row {
    const char* name;
    int32_t args;
    bool anyCount = false;
  };
  const Row rows[] = {{"physics_world_create", 1},
                      {"physics_world_gravity", 2},
                      {"physics_world_update_speed", 1},
                      {"physics_world_update_iterations", 1},
                      {"physics_world_draw_debug", 1},
                      {"physics_pause_enable", 1},
                      {"physics_fixture_create", 0},
                      {"physics_fixture_set_kinematic", 1},
                      {"physics_fixture_set_awake", 2},
                      {"physics_fixture_set_density", 2},
                      {"physics_fixture_set_restitution", 2},
                      {"physics_fixture_set_friction", 2},
                      {"physics_fixture_set_collision_group", 2},
                      {"physics_fixture_set_sensor", 2},
                      {"physics_fixture_set_linear_damping", 2},
                      {"physics_fixture_set_angular_damping", 2},
                      {"physics_fixture_set_circle_shape", 2},
                      {"physics_fixture_set_box_shape", 3},
                      {"physics_fixture_set_edge_shape", 5},
                      {"physics_fixture_set_polygon_shape", 1},
                      {"physics_fixture_set_chain_shape", 2},
                      {"physics_fixture_add_point", 3},
                      {"physics_fixture_bind", 2},
                      {"physics_fixture_bind_ext", 4},
                      {"physics_fixture_delete", 1},
                      {"physics_apply_force", 4},
                      {"physics_apply_impulse", 4},
                      {"physics_apply_angular_impulse", 1},
                      {"physics_apply_local_force", 4},
                      {"physics_apply_local_impulse", 4},
                      {"physics_apply_torque", 1},
                      {"physics_mass_properties", 4},
                      {"physics_draw_debug", 0},
                      {"physics_test_overlap", 4},
                      {"physics_remove_fixture", 2},
                      {"physics_get_friction", 1},
                      {"physics_get_density", 1},
                      {"physics_get_restitution", 1},
                      {"physics_set_friction", 2},
                      {"physics_set_density", 2},
                      {"physics_set_restitution", 2},
                      {"physics_joint_distance_create", 7},
                      {"physics_joint_rope_create", 8},
                      {"physics_joint_revolute_create", 11},
                      {"physics_joint_prismatic_create", 13},
                      {"physics_joint_pulley_create", 12},
                      {"physics_joint_wheel_create", 12},
                      {"physics_joint_gear_create", 5},
                      {"physics_joint_weld_create", 8},
                      {"physics_joint_friction_create", 7},
                      {"physics_joint_enable_motor", 2},
                      {"physics_joint_get_value", 2},
                      {"physics_joint_set_value", 3},
                      {"physics_joint_delete", 1},
                      {"physics_particle_create", 8},
                      {"physics_particle_delete", 1},
                      {"physics_particle_delete_region_circle", 3},
                      {"physics_particle_delete_region_box", 4},
                      {"physics_particle_delete_region_poly", 1},
                      {"physics_particle_set_flags", 2},
                      {"physics_particle_set_category_flags", 2},
                      {"physics_particle_draw", 4},
                      {"physics_particle_draw_ext", 9},
                      {"physics_particle_count", 0},
                      {"physics_particle_get_data", 2},
                      {"physics_particle_get_data_particle", 3},
                      {"physics_particle_group_begin", 12},
                      {"physics_particle_group_circle", 2, true},
                      {"physics_particle_group_box", 3, true},
                      {"physics_particle_group_polygon", 1, true},
                      {"physics_particle_group_add_point", 3, true},
                      {"physics_particle_group_end", 1, true},
                      {"physics_particle_group_join", 2},
                      {"physics_particle_group_delete", 1},
                      {"physics_particle_group_count", 1},
                      {"physics_particle_group_get_data", 3},
                      {"physics_particle_group_get_mass", 1},
                      {"physics_particle_group_get_inertia", 1},
                      {"physics_particle_group_get_centre_x", 1},
                      {"physics_particle_group_get_centre_y", 1},
                      {"physics_particle_group_get_vel_x", 1},
                      {"physics_particle_group_get_vel_y", 1},
                      {"physics_particle_group_get_ang_vel", 1},
                      {"physics_particle_group_get_x", 1},
                      {"physics_particle_group_get_y", 1},
                      {"physics_particle_group_get_angle", 1},
                      {"physics_particle_set_group_flags", 2},
                      {"physics_particle_get_group_flags", 1},
                      {"physics_particle_get_max_count", 0},
                      {"physics_particle_get_radius", 0},
                      {"physics_particle_get_density", 0},
                      {"physics_particle_get_damping", 0},
                      {"physics_particle_get_gravity_scale", 0},
                      {"physics_particle_set_max_count", 1},
                      {"physics_particle_set_radius", 1},
                      {"physics_particle_set_density", 1},
                      {"physics_particle_set_damping", 1},
                      {"physics_particle_set_gravity_scale", 1}};
  // Numbers are checked against physics_world_create's index plus the row position. The rows must
  // therefore sit consecutively in the function table in exactly this order, and one built-in
  // inserted among them shifts every later number.
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex("physics_world_create", &first));
  for (size_t i = 0; i < std::size(rows); ++i) {
    int32_t number = -1;
    ASSERT_TRUE(FindFunctionIndex(rows[i].name, &number)) << rows[i].name;
    EXPECT_EQ(number, first + static_cast<int32_t>(i)) << rows[i].name;
    EXPECT_EQ(g_VM.functions[number].argCount, rows[i].anyCount ? -1 : rows[i].args) << rows[i].name;
  }
  // The count pins the list itself, so a row dropped from this list fails here.
  EXPECT_EQ(std::size(rows), 98u);
}

TEST_F(PhysicsBindTest, IdsGrowAndTheDefinitionIsLookedUpBeforeTheWorld) {
  ErrorRecorder errors;
  // Ids are not reused: after nine create-and-delete pairs, the next definition is 10.
  for (int32_t i = 1; i <= 9; ++i) {
    EXPECT_EQ(Create(), i);
    Call("physics_fixture_delete", {double(i)});
  }
  EXPECT_EQ(Create(), 10);
  Call("physics_fixture_delete", {77.0});  // unknown: silent
  EXPECT_TRUE(errors.errors().empty());
  // Unknown definition: only its own message, world or not.
  WithoutWorld([] { Call("physics_fixture_set_circle_shape", {99.0, 4.0}); });
  WithoutWorld([] { Call("physics_fixture_set_circle_shape", {10.4, 4.0}); });  // 10.4 rounds to 10
  Call("physics_fixture_set_density", {3.0, 1.0});
  EXPECT_EQ(errors.errors(), (Errors{{kNoFixture, false}, {kNoWorld, false}, {kNoFixture, false}}));
  CPhysicsFixture* fixture = Physics_FindFixture(10);
  ASSERT_NE(fixture, nullptr);
  // Neither shape call had an effect, so no shape is held yet.
  EXPECT_EQ(fixture->Shape(), nullptr);
  Call("physics_fixture_set_kinematic", {10.0});
  Call("physics_fixture_set_kinematic", {10.0, 0.0});
  EXPECT_TRUE(fixture->m_kinematic);  // cannot be cleared
  // Group indices are 16-bit signed, so 40000 wraps: 40000 - 65536 = -25536.
  Call("physics_fixture_set_collision_group", {10.0, 40000.0});
  EXPECT_EQ(fixture->m_definition.filter.groupIndex, -25536);
  // Flags are read from the number: 0.5 gives false and 0.6 gives true.
  Call("physics_fixture_set_awake", {10.0, 0.5});
  EXPECT_FALSE(fixture->m_awake);
  Call("physics_fixture_set_sensor", {10.0, 0.6});
  EXPECT_TRUE(fixture->m_definition.isSensor);
  // Values the library would refuse change nothing.
  Call("physics_fixture_set_density", {10.0, 2.0});
  Call("physics_fixture_set_density", {10.0, -1.0});
  Call("physics_fixture_set_friction", {10.0, NAN});
  Call("physics_fixture_set_linear_damping", {10.0, -0.5});
  Call("physics_fixture_set_box_shape", {10.0, INFINITY, 1.0});
  EXPECT_EQ(fixture->m_definition.density, 2.0f);
  EXPECT_EQ(fixture->m_definition.friction, 0.2f);
  EXPECT_EQ(fixture->m_linearDamping, 0.0f);
  EXPECT_EQ(fixture->Shape(), nullptr);
  // A zero-size box still has an area.
  Call("physics_fixture_set_box_shape", {10.0, 0.0, -20.0});
  ASSERT_EQ(fixture->Kind(), PHYSICS_SHAPE_BOX);
  const auto* box = static_cast<const b2PolygonShape*>(fixture->Shape());
  EXPECT_FLOAT_EQ(box->m_vertices[2].x, b2_linearSlop);
  EXPECT_FLOAT_EQ(box->m_vertices[2].y, 2.0f);
}

TEST_F(PhysicsBindTest, PolygonPointsMustRunClockwiseRoundAConvexShapeAndChainsGrow) {
  const int32_t id = Create();
  ErrorRecorder errors;
  Call("physics_fixture_set_polygon_shape", {double(id)});
  // The concave message is prefixed, names the fixture, and is followed by the generic refusal.
  const std::string concave =
      "ERROR: The polygon shape for fixture " + std::to_string(id) + " is concave or ordered anti-clockwise";
  struct Case {
    const char* why;
    std::vector<b2Vec2> points;  // pixels
    Errors errors;
  };
  // Screen y grows downward, so (0, 0), (10, 0), (10, 10) turns clockwise as seen. The reversed
  // order and three collinear points each give the two messages on their third point.
  const Case cases[] = {
      {"clockwise on the screen", {{0, 0}, {10, 0}, {10, 10}}, {}},
      {"anticlockwise", {{0, 0}, {10, 10}, {10, 0}}, {{concave, false}, {kRefused, false}}},
      {"on one line", {{0, 0}, {5, 0}, {10, 0}}, {{concave, false}, {kRefused, false}}},
  };
  CPhysicsFixture* fixture = Physics_FindFixture(id);
  for (const Case& c : cases) {
    // Setting the polygon shape again empties the points, so each case starts from none.
    Call("physics_fixture_set_polygon_shape", {double(id)});
    errors.Clear();
    for (const b2Vec2& p : c.points) Call("physics_fixture_add_point", {double(id), p.x, p.y});
    EXPECT_EQ(errors.errors(), c.errors) << c.why;
    EXPECT_EQ(fixture->Points().size(), 3u) << c.why;  // a failing point stays
  }
  // The last case's third point, (10, 0) pixels, is held as (1, 0) metres.
  EXPECT_EQ(fixture->Points()[2], b2Vec2(1.0f, 0.0f));  // in metres
  // Eight points round a circle, clockwise on the screen; the ninth is refused and not kept.
  Call("physics_fixture_set_polygon_shape", {double(id)});
  errors.Clear();
  for (int32_t i = 0; i < 8; ++i) {
    // The points lie 45 degrees apart on a 10-pixel radius; with y downward, a rising angle runs
    // clockwise on screen.
    const double a = i * 3.14159265358979 / 4;
    Call("physics_fixture_add_point", {double(id), 10 * std::cos(a), 10 * std::sin(a)});
  }
  // A ninth point exceeds the polygon's room of 8.
  Call("physics_fixture_add_point", {double(id), 0.0, 0.0});
  EXPECT_EQ(fixture->Points().size(), 8u);
  EXPECT_EQ(errors.errors(), (Errors{{kRefused, false}}));
  // A circle frees the points and takes none; a new polygon starts empty.
  Call("physics_fixture_set_circle_shape", {double(id), 5.0});
  EXPECT_TRUE(fixture->Points().empty());
  Call("physics_fixture_add_point", {double(id), 1.0, 1.0});
  EXPECT_TRUE(fixture->Points().empty());
  Call("physics_fixture_set_polygon_shape", {double(id)});
  EXPECT_TRUE(fixture->Points().empty());
  EXPECT_EQ(fixture->PointCapacity(), 8);
  // A chain takes any number of points, its room growing by half.
  Call("physics_fixture_set_chain_shape", {double(id), 1.0});
  EXPECT_TRUE(fixture->Loop());
  std::vector<int32_t> capacities;
  errors.Clear();
  for (int32_t i = 0; i < 19; ++i) {
    Call("physics_fixture_add_point", {double(id), double(i), double(i % 2)});
    if (capacities.empty() || capacities.back() != fixture->PointCapacity())
      capacities.push_back(fixture->PointCapacity());
  }
  // The room starts at 8 and each growth adds half: 8 * 1.5 = 12, 12 * 1.5 = 18, 18 * 1.5 = 27.
  // The 19th point is the first that needs 27.
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
  EXPECT_EQ(fixture->Points().size(), 19u);
  EXPECT_TRUE(errors.errors().empty());
  // An edge keeps its two points; no more can be added.
  Call("physics_fixture_set_edge_shape", {double(id), 0.0, 0.0, 30.0, 0.0});
  Call("physics_fixture_add_point", {double(id), 1.0, 1.0});
  EXPECT_EQ(fixture->Points(), (std::vector<b2Vec2>{{0.0f, 0.0f}, {3.0f, 0.0f}}));
  EXPECT_EQ(errors.errors(), (Errors{{kRefused, false}}));
}

TEST_F(PhysicsBindTest, ABodyIsPlacedRoundItsOffsetAndTheFirstFixtureFixesItsType) {
  // The instance stands at 100, 100 pixels, which is 10 m by 10 m, and is turned by its image
  // angle.
  CInstance* a = Instance(100.0f, 100.0f);
  a->SetImageAngle(90.0);
  const int32_t still = BoxDefinition(4.0, 4.0, 0.0);
  // bind_ext binds to the caller (-1) with a 10-pixel offset along x and returns fixture index 0.
  // A first fixture with density 0 makes the body static.
  EXPECT_EQ(Call("physics_fixture_bind_ext", {double(still), -1.0, 10.0, 0.0}, a), 0.0);
  b2Body* body = BodyOf(a);
  EXPECT_EQ(body->GetType(), b2_staticBody);
  // The body sits 1 m (the 10-pixel offset) from the instance along y, not x, because the offset
  // turns with the 90-degree image angle.
  EXPECT_NEAR(body->GetPosition().x, 10.0f, 1e-5);
  EXPECT_NEAR(body->GetPosition().y, 11.0f, 1e-5);
  // Writing the body back must return the instance's own place and angle, so the offset and turn
  // are undone exactly.
  World()->UpdateInstances();
  EXPECT_NEAR(a->i_x, 100.0f, 1e-4);
  EXPECT_NEAR(a->i_y, 100.0f, 1e-4);
  EXPECT_NEAR(a->i_imageangle, 90.0f, 1e-4);
  // A dense fixture later keeps the body static; indices only grow.
  const int32_t dense = BoxDefinition(2.0, 2.0, 1.0);
  EXPECT_EQ(Call("physics_fixture_bind", {double(dense), -1.0}, a), 1.0);
  EXPECT_EQ(body->GetType(), b2_staticBody);
  // Removal returns 1 when the index exists and 0 once it is gone. The next bind gets index 2, so
  // a removed fixture index is not reused.
  EXPECT_EQ(Call("physics_remove_fixture", {-1.0, 0.0}, a), 1.0);
  EXPECT_EQ(Call("physics_remove_fixture", {-1.0, 0.0}, a), 0.0);
  EXPECT_EQ(Call("physics_fixture_bind", {double(dense), -1.0}, a), 2.0);
  EXPECT_EQ(FixtureCount(body), 2);
  // The kinematic flag gives a kinematic body when the first fixture has no density.
  Call("physics_fixture_set_kinematic", {double(still)});
  CInstance* k = Instance(0.0f, 0.0f);
  Call("physics_fixture_bind", {double(still), -1.0}, k);
  EXPECT_EQ(BodyOf(k)->GetType(), b2_kinematicBody);
  // A definition changed between two binds gives only the second body the new shape.
  const int32_t ball = CircleDefinition(10.0, 1.0);
  CInstance* b = Instance(0.0f, 0.0f);
  CInstance* c = Instance(0.0f, 0.0f);
  Call("physics_fixture_bind", {double(ball), -1.0}, b);
  Call("physics_fixture_set_circle_shape", {double(ball), 20.0});
  Call("physics_fixture_bind", {double(ball), -1.0}, c);
  Call("physics_fixture_delete", {double(ball)});
  EXPECT_FLOAT_EQ(BodyOf(b)->GetFixtureList()->GetShape()->m_radius, 1.0f);
  EXPECT_FLOAT_EQ(BodyOf(c)->GetFixtureList()->GetShape()->m_radius, 2.0f);
  EXPECT_EQ(BodyOf(c)->GetType(), b2_dynamicBody);
}

TEST_F(PhysicsBindTest, BindingReachesItsTargetsAndReportsWhatIsMissing) {
  // b is an instance of a second object; marked and asleep differ from a only in their flags.
  const int32_t other = AddObject(-1, "other");
  CInstance* a = Instance(0.0f, 0.0f);
  CInstance* marked = Instance(10.0f, 0.0f);
  CInstance* asleep = Instance(20.0f, 0.0f);
  CInstance* b = Room()->AddInstance(30.0f, 0.0f, other);
  marked->i_marked = 1;
  asleep->i_deactivated = 1;
  const int32_t id = BoxDefinition(2.0, 2.0, 1.0);
  ErrorRecorder errors;
  // Target -3 reaches instances of both objects, a and b, but passes over the marked and the
  // deactivated one. The result is fixture index 0.
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), -3.0}, a), 0.0);
  EXPECT_NE(a->i_physicsobject, nullptr);
  EXPECT_NE(b->i_physicsobject, nullptr);
  EXPECT_EQ(marked->i_physicsobject, nullptr);
  EXPECT_EQ(asleep->i_physicsobject, nullptr);
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), double(other)}, a), 1.0);         // b's second fixture
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), double(marked->i_id)}, a), 0.0);  // an id reaches it
  EXPECT_TRUE(errors.errors().empty());
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), 555.0}, a), -1.0);  // no such object: silent
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), -1.0}), -1.0);      // no caller: silent
  EXPECT_TRUE(errors.errors().empty());
  // An id past any instance reports an invalid target. An unknown definition reports kNoFixture,
  // also without a world, while a known one without a world reports kNoWorldToBind.
  EXPECT_EQ(Call("physics_fixture_bind", {double(id), 199999.0}, a), -1.0);
  EXPECT_EQ(Call("physics_fixture_bind", {double(id + 1), -1.0}, a), -1.0);
  WithoutWorld([&] { EXPECT_EQ(Call("physics_fixture_bind", {double(id), -1.0}, a), -1.0); });
  WithoutWorld([&] { EXPECT_EQ(Call("physics_fixture_bind", {double(id + 1), -1.0}, a), -1.0); });
  EXPECT_EQ(errors.errors(),
            (Errors{{"  is not valid.", false}, {kNoFixture, false}, {kNoWorldToBind, false}, {kNoFixture, false}}));
  // Removal walks the same targets; bodiless ones are passed over.
  errors.Clear();
  CInstance* bare = Instance(0.0f, 50.0f);
  // A target without a body gives -1 but no error.
  EXPECT_EQ(Call("physics_remove_fixture", {double(bare->i_id), 0.0}, a), -1.0);
  EXPECT_EQ(Call("physics_remove_fixture", {-3.0, 1.0}, a), 1.0);  // a has no index 1, the last body (b) has
  EXPECT_EQ(Call("physics_remove_fixture", {199999.0, 0.0}, a), -1.0);
  // Removal shares bind's missing-world message.
  WithoutWorld([&] { EXPECT_EQ(Call("physics_remove_fixture", {-1.0, 0.0}, a), -1.0); });
  EXPECT_EQ(errors.errors(), (Errors{{"  is not valid.", false}, {kNoWorldToBind, false}}));
}

TEST_F(PhysicsBindTest, ShapesTheLibraryWouldRefuseGiveNoFixture) {
  CInstance* a = Instance(0.0f, 0.0f);
  // Every case, chains and edges included, fails with this one fatal message, raised at bind time
  // rather than when the points are added.
  const std::string fatal = "Too few vertices in polygon shape fixture for thing";
  struct Case {
    const char* why;
    int32_t kind;                // 0 polygon, 1 open chain, 2 loop, 3 edge
    std::vector<b2Vec2> points;  // pixels
  };
  // The slop cases place points 0.01 pixels (0.001 m) apart, closer than b2_linearSlop allows
  // chain vertices to be.
  const Case cases[] = {
      {"a polygon of two points", 0, {{0, 0}, {10, 0}}},
      {"a polygon of three points on a line", 0, {{0, 0}, {5, 0}, {10, 0}}},
      {"a chain of one point", 1, {{0, 0}}},
      {"a loop of two points", 2, {{0, 0}, {10, 0}}},
      {"chain neighbours within the slop", 1, {{0, 0}, {0.01f, 0}, {10, 0}}},
      {"a loop closing within the slop", 2, {{0, 0}, {10, 0}, {10, 10}, {0.01f, 0}}},
      {"an edge of no length", 3, {{5, 5}, {5, 5}}},
  };
  ErrorRecorder errors;
  for (const Case& c : cases) {
    const int32_t id = Create();
    if (c.kind == 0) Call("physics_fixture_set_polygon_shape", {double(id)});
    // A 1 makes the chain a loop, and a 0 leaves it open.
    if (c.kind == 1 || c.kind == 2) Call("physics_fixture_set_chain_shape", {double(id), c.kind == 2 ? 1.0 : 0.0});
    if (c.kind == 3) {
      // An edge takes its two ends as arguments, not as added points.
      Call("physics_fixture_set_edge_shape", {double(id), c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y});
    } else {
      for (const b2Vec2& p : c.points) Call("physics_fixture_add_point", {double(id), p.x, p.y});
    }
    // Cleared here so that only the bind's messages are compared.
    errors.Clear();
    EXPECT_EQ(Call("physics_fixture_bind", {double(id), -1.0}, a), -1.0) << c.why;
    EXPECT_EQ(errors.errors(), (Errors{{fatal, true}})) << c.why;
    EXPECT_EQ(a->i_physicsobject, nullptr) << c.why;
  }
  errors.Clear();
  // A definition given no shape at all fails with a different fatal message.
  EXPECT_EQ(Call("physics_fixture_bind", {double(Create()), -1.0}, a), -1.0);
  EXPECT_EQ(errors.errors(), (Errors{{"No fixture shape data present for thing\n", true}}));
}

TEST_F(PhysicsBindTest, MaterialsAreReadAndSetByFixtureIndex) {
  CInstance* a = Instance(0.0f, 0.0f);
  ErrorRecorder errors;
  // Without a body, getters give -1 and setters give 0, each reporting kNoBody.
  EXPECT_EQ(Call("physics_get_friction", {0.0}, a), -1.0);
  EXPECT_EQ(Call("physics_set_density", {0.0, 1.0}, a), 0.0);
  EXPECT_EQ(errors.errors(), (Errors{{kNoBody, false}, {kNoBody, false}}));
  errors.Clear();
  const int32_t id = BoxDefinition(5.0, 5.0, 1.0);  // 1 m x 1 m
  Call("physics_fixture_set_friction", {double(id), 0.5});
  Call("physics_fixture_set_restitution", {double(id), 0.25});
  Call("physics_fixture_bind", {double(id), -1.0}, a);
  b2Body* body = BodyOf(a);
  // 1 square metre at density 1 gives 1 kg.
  EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
  // The fixture index 0.4 selects fixture 0.
  EXPECT_FLOAT_EQ(static_cast<float>(Call("physics_get_friction", {0.4}, a)), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(Call("physics_get_restitution", {0.0}, a)), 0.25f);
  EXPECT_EQ(Call("physics_get_density", {0.0}, a), 1.0);
  EXPECT_EQ(Call("physics_get_density", {3.0}, a), 0.0);  // not filed
  // Setting density recomputes the mass right away: 1 square metre * 3 = 3 kg.
  EXPECT_EQ(Call("physics_set_density", {0.0, 3.0}, a), 0.0);
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);  // at once
  EXPECT_EQ(Call("physics_set_friction", {0.0, 0.75}, a), 0.0);
  EXPECT_EQ(Call("physics_set_restitution", {0.0, 0.5}, a), 0.0);
  EXPECT_EQ(Call("physics_set_density", {7.0, 9.0}, a), 0.0);  // not filed: nothing
  // A negative density and a NaN friction are refused silently, leaving mass 3 and friction 0.75.
  Call("physics_set_density", {0.0, -2.0}, a);                 // refused
  Call("physics_set_friction", {0.0, NAN}, a);
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
  EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), 0.75f);
  EXPECT_FLOAT_EQ(body->GetFixtureList()->GetRestitution(), 0.5f);
  EXPECT_TRUE(errors.errors().empty());
  // Mass properties: an inertia not above mass x |centre|^2 is refused.
  Call("physics_mass_properties", {2.0, 10.0, 0.0, 1.5}, a);  // centre 1 m: 1.5 - 2 < 0
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
  // Mass 2 at centre (10, 0) pixels, which is 1 m along x. Since 2.5 exceeds 2 * 1^2 = 2, it takes
  // effect, and GetInertia gives the 2.5 about the body origin as passed.
  Call("physics_mass_properties", {2.0, 10.0, 0.0, 2.5}, a);
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 1.0f);
  EXPECT_FLOAT_EQ(body->GetInertia(), 2.5f);
}

TEST_F(PhysicsBindTest, ForcesAndImpulsesPushDynamicBodiesAndLocalOnesTurnWithTheBody) {
  CInstance* a = Instance(0.0f, 0.0f);
  CInstance* b = Instance(0.0f, 0.0f);
  a->SetImageAngle(-90.0);  // body angle +90 degrees
  b->SetImageAngle(-90.0);
  // Two identical 1 kg boxes are turned alike, so the same push given in two frames must give the
  // same motion.
  const int32_t id = BoxDefinition(5.0, 5.0, 1.0);
  Call("physics_fixture_bind", {double(id), -1.0}, a);
  Call("physics_fixture_bind", {double(id), -1.0}, b);
  ErrorRecorder errors;
  // The same push given in the body frame and in the world frame.
  Call("physics_apply_local_impulse", {5.0, 0.0, 0.0, 2.0}, a);
  // The same point and vector turned into the world frame. The point goes back in pixels, hence
  // the * 10.
  const b2Vec2 point = BodyOf(b)->GetWorldPoint(b2Vec2(0.5f, 0.0f));
  const b2Vec2 vector = BodyOf(b)->GetWorldVector(b2Vec2(0.0f, 2.0f));
  Call("physics_apply_impulse", {point.x * 10.0, point.y * 10.0, vector.x, vector.y}, b);
  EXPECT_NEAR(BodyOf(a)->GetLinearVelocity().x, -2.0f, 1e-5);  // (0, 2) turned by 90 degrees
  EXPECT_NEAR(BodyOf(a)->GetLinearVelocity().y, 0.0f, 1e-5);
  EXPECT_NEAR(BodyOf(a)->GetAngularVelocity(), BodyOf(b)->GetAngularVelocity(), 1e-5);
  EXPECT_NE(BodyOf(a)->GetAngularVelocity(), 0.0f);
  Call("physics_apply_angular_impulse", {1.0}, a);
  // A NaN component is refused, so no NaN reaches the body's velocity.
  Call("physics_apply_impulse", {0.0, 0.0, NAN, 1.0}, a);  // refused
  EXPECT_TRUE(BodyOf(a)->GetLinearVelocity().IsValid());
  // Forces act over the next step; a static body does not move.
  const int32_t still = BoxDefinition(5.0, 5.0, 0.0);
  CInstance* s = Instance(200.0f, 0.0f);
  Call("physics_fixture_bind", {double(still), -1.0}, s);
  // Local (60, 0) turns with the body's +90 degrees to (0, 60) in the world, so a's y velocity
  // grows.
  Call("physics_apply_local_force", {0.0, 0.0, 60.0, 0.0}, a);
  Call("physics_apply_force", {0.0, 0.0, 60.0, 0.0}, s);
  Call("physics_apply_torque", {5.0}, s);
  // Gravity is cleared so that the step's change in velocity comes from the force alone.
  World()->World()->SetGravity(b2Vec2(0.0f, 0.0f));
  const float before = BodyOf(a)->GetLinearVelocity().y;
  PhysicsWorldUpdate(World(), 60, false);
  EXPECT_NEAR(BodyOf(a)->GetLinearVelocity().y - before, 1.0f, 1e-3);  // 60 N on 1 kg for 1/60 s
  EXPECT_EQ(BodyOf(s)->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_TRUE(errors.errors().empty());
  // Without a body every push reports it; without a world all but the torque report that.
  CInstance* bare = Instance(0.0f, 0.0f);
  Call("physics_apply_torque", {1.0}, bare);
  Call("physics_apply_force", {0.0, 0.0, 1.0, 1.0}, bare);
  WithoutWorld([&] {
    Call("physics_apply_torque", {1.0}, a);
    Call("physics_apply_local_force", {0.0, 0.0, 1.0, 1.0}, a);
    Call("physics_mass_properties", {1.0, 0.0, 0.0, 1.0}, a);
  });
  EXPECT_EQ(errors.errors(), (Errors{{kNoBody, false}, {kNoBody, false}, {kNoWorld, false}, {kNoWorld, false}}));
}

TEST_F(PhysicsBindTest, OverlapIsTestedAtTheTrialPlaceAndTurn) {
  // A bar reaching 100 pixels to the right of its origin, and a small box 60 pixels below.
  CInstance* bar = Instance(0.0f, 0.0f);
  const int32_t id = Create();
  Call("physics_fixture_set_polygon_shape", {double(id)});
  // The bar runs from x 0 to 100 and y -2 to 2 pixels about the instance's origin.
  for (const b2Vec2& p : std::vector<b2Vec2>{{0, -2}, {100, -2}, {100, 2}, {0, 2}}) {
    Call("physics_fixture_add_point", {double(id), p.x, p.y});
  }
  Call("physics_fixture_bind", {double(id), -1.0}, bar);
  CInstance* box = Room()->AddInstance(0.0f, 60.0f, AddObject(-1, "box"));
  // A static 8 by 8 pixel box at (0, 60).
  Call("physics_fixture_bind", {double(BoxDefinition(4.0, 4.0, 0.0)), -1.0}, box);
  const double boxObject = box->i_objindex;
  ErrorRecorder errors;
  // The arguments are trial x, trial y, angle and the object to test against. At angle 0 the bar
  // stays on y 0 and misses the box 60 pixels below.
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 0.0, 0.0, boxObject}, bar), 0.0);
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 0.0, 90.0, boxObject}, bar), 1.0);  // turned down onto it
  // Turned -90 degrees, the bar points up, away from the box.
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 0.0, -90.0, boxObject}, bar), 0.0);
  // At (-50, 60) the bar spans x -50 to 50 across the box; an instance id is accepted as the
  // target too.
  EXPECT_EQ(Call("physics_test_overlap", {-50.0, 60.0, 0.0, double(box->i_id)}, bar), 1.0);
  // -3 includes the caller itself where it stands now.
  EXPECT_EQ(Call("physics_test_overlap", {500.0, 500.0, 0.0, -3.0}, bar), 0.0);
  // At (50, 0) the trial bar spans x 50 to 150 and meets the bar's own fixture at x 0 to 100.
  EXPECT_EQ(Call("physics_test_overlap", {50.0, 0.0, 0.0, -3.0}, bar), 1.0);
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 60.0, 0.0, 4321.0}, bar), 0.0);  // names nothing
  EXPECT_TRUE(errors.errors().empty());
  // An id past any instance reports an invalid target, prefixed with the function's name. A caller
  // without a body reports kNoBody.
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 0.0, 0.0, 199999.0}, bar), 0.0);
  EXPECT_EQ(Call("physics_test_overlap", {0.0, 0.0, 0.0, -3.0}, Instance(0.0f, 0.0f)), 0.0);
  EXPECT_EQ(errors.errors(), (Errors{{"physics_test_overlap:   is not valid.", false}, {kNoBody, false}}));
}

TEST_F(PhysicsBindTest, AChainIsOneFixtureThatCollidesOnBothSides) {
  // An open chain floor at y = 100 pixels; a ball whose centre lies on it touches both library
  // chains, yet files one contact record. Instances of the object collide with each other.
  testsupport::AddHandler(m_object, EVENT_COLLISION, m_object);
  ObjectLists_Build();
  CInstance* floor = Instance(0.0f, 0.0f);
  const int32_t chain = Create();
  Call("physics_fixture_set_chain_shape", {double(chain), 0.0});
  // Points at -200, 0 and 200 pixels along y 100 become -20, 0 and 20 m along y 10.
  for (double x : {-200.0, 0.0, 200.0}) Call("physics_fixture_add_point", {double(chain), x, 100.0});
  EXPECT_EQ(Call("physics_fixture_bind", {double(chain), -1.0}, floor), 0.0);
  // Each bind adds two library fixtures under one index, so two binds give indices 0 and 1 and
  // four library fixtures.
  EXPECT_EQ(Call("physics_fixture_bind", {double(chain), -1.0}, floor), 1.0);  // rebuilt for the second bind
  b2Body* body = BodyOf(floor);
  EXPECT_EQ(FixtureCount(body), 4);
  const auto* shape = static_cast<const b2ChainShape*>(body->GetFixtureList()->GetShape());
  EXPECT_EQ(shape->m_count, 3);
  // The ghost vertices continue the floor 20 m past each end: -20 - 20 = -40 and 20 + 20 = 40.
  // Either order is accepted.
  const b2Vec2 ghosts[] = {shape->m_prevVertex, shape->m_nextVertex};
  EXPECT_TRUE((ghosts[0] == b2Vec2(-40.0f, 10.0f) && ghosts[1] == b2Vec2(40.0f, 10.0f)) ||
              (ghosts[0] == b2Vec2(40.0f, 10.0f) && ghosts[1] == b2Vec2(-40.0f, 10.0f)));
  // Removing index 1 takes both of its library fixtures, so the count goes from 4 down to 2.
  EXPECT_EQ(Call("physics_remove_fixture", {-1.0, 1.0}, floor), 1.0);
  EXPECT_EQ(FixtureCount(body), 2);

  // The ball's centre, at 50, 100 pixels, lies on the floor, so it touches both library chains of
  // index 0.
  CInstance* ball = Instance(50.0f, 100.0f);
  Call("physics_fixture_bind", {double(CircleDefinition(5.0, 1.0)), -1.0}, ball);
  World()->StepFrame(60);
  ASSERT_EQ(World()->ContactCount(), 1);
  PhysicsContactRecord* record = World()->PopContact();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->manifoldCount, 2);  // one from each library chain
  // The record names the fixture kept under index 0, on whichever side it falls.
  b2Fixture* visible = floor->i_physicsobject->FindFixture(0)->fixture;
  EXPECT_TRUE(record->fixtureA == visible || record->fixtureB == visible);
  // Overlap counts the chain once, by its first segment.
  EXPECT_EQ(Call("physics_test_overlap", {-100.0, 100.0, 0.0, double(floor->i_id)}, ball), 1.0);

  // Removing the chain forgets it in the records still waiting.
  World()->StepFrame(60);
  ASSERT_EQ(World()->ContactCount(), 1);
  EXPECT_EQ(Call("physics_remove_fixture", {double(floor->i_id), 0.0}, ball), 1.0);
  EXPECT_EQ(FixtureCount(body), 0);
  record = World()->PopContact();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->fixtureA == nullptr || record->fixtureB == nullptr);
}

}  // namespace
