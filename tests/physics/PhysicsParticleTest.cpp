// The liquid particles of a physics world: a dam break settling in containers of polygons and of
// a chain, removal and renumbering with contiguous groups, rigid groups, wall particles, bodies in
// a pool, the maximum count and the per-world ceiling, colour mixing, and refused values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/VCL.h"
#include "physics/Physics_Particles.h"
#include "physics/Physics_World.h"
#include "testlib/TestHelpers.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kRadius = 0.1f;
// The inside of the containers: x in 0..6, y in 0..6 (gravity +y).
constexpr float kInside = 6.0f;

struct ParticleWorld {
  b2World world{b2Vec2(0.0f, 10.0f)};
  PhysicsParticleSystem particles{&world};
  ParticleWorld() { particles.SetRadius(kRadius); }
  void Run(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      particles.Step(kStep);
      world.Step(kStep, 8, 3);
    }
  }
  b2Body* StaticBox(float cx, float cy, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(cx, cy);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0.0f);
    return body;
  }
  // Four boxes round the inside.
  void BoxContainer() {
    StaticBox(kInside / 2, kInside + 0.5f, kInside / 2 + 1, 0.5f);
    StaticBox(kInside / 2, -0.5f, kInside / 2 + 1, 0.5f);
    StaticBox(-0.5f, kInside / 2, 0.5f, kInside / 2 + 1);
    StaticBox(kInside + 0.5f, kInside / 2, 0.5f, kInside / 2 + 1);
  }
  void ChainContainer() {
    b2BodyDef def;
    b2Body* body = world.CreateBody(&def);
    const b2Vec2 corners[4] = {{0, 0}, {kInside, 0}, {kInside, kInside}, {0, kInside}};
    b2ChainShape chain;
    chain.CreateLoop(corners, 4);
    body->CreateFixture(&chain, 0.0f);
  }
  // A 20 x 20 block of water in the container's left corner.
  void Dam() {
    for (int32_t row = 0; row < 20; ++row) {
      for (int32_t column = 0; column < 20; ++column) {
        PhysicsParticleDef def;
        def.position.Set(0.2f + column * 0.15f, kInside - 0.2f - row * 0.15f);
        ASSERT_GE(particles.CreateParticle(def), 0);
      }
    }
  }
  float MaxSpeed() const {
    float speed = 0.0f;
    for (int32_t i = 0; i < particles.Count(); ++i) speed = std::max(speed, particles.Velocity(i).Length());
    return speed;
  }
  float MeanSpeed() const {
    float sum = 0.0f;
    for (int32_t i = 0; i < particles.Count(); ++i) sum += particles.Velocity(i).Length();
    return particles.Count() > 0 ? sum / static_cast<float>(particles.Count()) : 0.0f;
  }
  // Whether every particle is finite and inside the container.
  bool AllInside() const {
    for (int32_t i = 0; i < particles.Count(); ++i) {
      const b2Vec2 p = particles.Position(i);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.x > kInside || p.y < 0 || p.y > kInside) {
        return false;
      }
    }
    return true;
  }
  // A box group; `shift` moves the box off the fill grid's origin in its own frame.
  int32_t BoxGroup(float cx, float cy, float hw, float hh, uint32_t flags, uint32_t groupFlags, float shift = 0) {
    b2PolygonShape box;
    box.SetAsBox(hw, hh, b2Vec2(shift, shift), 0.0f);
    PhysicsParticleGroupDef def;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position.Set(cx, cy);
    def.shape = &box;
    return particles.CreateGroup(def);
  }
};

TEST(PhysicsParticleTest, DamBreakSettlesInsideContainersOfPolygonsAndOfAChain) {
  for (bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain loop" : "boxes");
    ParticleWorld w;
    chain ? w.ChainContainer() : w.BoxContainer();
    w.Dam();
    ASSERT_EQ(w.particles.Count(), 400);
    w.Run(30);
    EXPECT_GT(w.MaxSpeed(), 1.0f);  // it does flow
    for (int32_t i = 30; i < 300; i += 30) {
      w.Run(30);
      ASSERT_TRUE(w.AllInside()) << "after " << i + 30 << " steps";
    }
    EXPECT_LT(w.MeanSpeed(), 0.2f);
    EXPECT_LT(w.MaxSpeed(), 1.0f);
    // The water spread over the floor: its top sank.
    float top = kInside;
    for (int32_t i = 0; i < w.particles.Count(); ++i) top = std::min(top, w.particles.Position(i).y);
    EXPECT_GT(top, kInside - 2.5f);
  }
}

TEST(PhysicsParticleTest, RemovalRenumbersAndKeepsEveryGroupContiguous) {
  ParticleWorld w;
  w.world.SetGravity(b2Vec2(0.0f, 0.0f));
  const int32_t a = w.BoxGroup(1, 1, 0.3f, 0.3f, kParticleWater, 0);
  const int32_t loose = w.particles.CreateParticle(PhysicsParticleDef{});
  const int32_t b = w.BoxGroup(3, 1, 0.3f, 0.3f, kParticleWater, 0);
  const int32_t c = w.BoxGroup(5, 1, 0.3f, 0.3f, kParticleWater, 0);
  ASSERT_EQ(w.particles.GroupCount(a), 25);
  ASSERT_EQ(loose, 25);
  const int32_t total = w.particles.Count();
  // Two particles of each group and the loose one are destroyed: they stay until the next step.
  for (int32_t g : {a, b, c}) {
    w.particles.DestroyParticle(w.particles.GroupFirst(g) + 3);
    w.particles.DestroyParticle(w.particles.GroupFirst(g) + 10);
  }
  w.particles.DestroyParticle(loose);
  w.particles.DestroyParticle(total);  // out of range: nothing
  w.particles.DestroyParticle(-1);
  EXPECT_EQ(w.particles.Count(), total);
  w.particles.Step(kStep);
  EXPECT_EQ(w.particles.Count(), total - 7);
  for (int32_t g : {a, b, c}) {
    SCOPED_TRACE(g);
    EXPECT_EQ(w.particles.GroupCount(g), 23);
    for (int32_t i = 0; i < w.particles.Count(); ++i) {
      const bool inRange = i >= w.particles.GroupFirst(g) && i < w.particles.GroupFirst(g) + 23;
      EXPECT_EQ(w.particles.GroupOf(i) == g, inRange) << i;
    }
  }
  // Joining moves b's particles after a's, past the ones between; c stays whole.
  w.particles.JoinGroups(c, a);
  EXPECT_FALSE(w.particles.GroupAlive(a));
  EXPECT_EQ(w.particles.GroupCount(c), 46);
  for (int32_t i = 0; i < w.particles.Count(); ++i) {
    const int32_t g = w.particles.GroupOf(i);
    if (g < 0) continue;
    EXPECT_TRUE(i >= w.particles.GroupFirst(g) && i < w.particles.GroupFirst(g) + w.particles.GroupCount(g)) << i;
  }
  // Destroy in a shape acts at once: b's square, centred at (3, 1).
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  EXPECT_EQ(w.particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(3, 1), b2Rot(0))), 23);
  EXPECT_FALSE(w.particles.GroupAlive(b));
  EXPECT_EQ(w.particles.Count(), 46);
  // A dead group keeps its id until released; then the id is given out again.
  const int32_t d = w.BoxGroup(1, 3, 0.1f, 0.1f, kParticleWater, 0);
  EXPECT_NE(d, b);
  w.particles.ReleaseGroup(b);
  EXPECT_EQ(w.BoxGroup(1, 5, 0.1f, 0.1f, kParticleWater, 0), b);
  // Destroying a group's particles empties it at the next step.
  w.particles.DestroyGroup(c);
  w.particles.Step(kStep);
  EXPECT_FALSE(w.particles.GroupAlive(c));
  EXPECT_EQ(w.particles.GroupCount(c), 0);
}

TEST(PhysicsParticleTest, RigidGroupKeepsItsShapeLandsAndTurns) {
  ParticleWorld w;
  w.StaticBox(3, 6.5f, 5, 0.5f);
  // 10 x 10 particles: a side of 1.4 from -0.625 on a grid of 0.15 holds 10 points.
  const int32_t g = w.BoxGroup(3, 2, 0.7f, 0.7f, kParticleWater, kParticleGroupRigid, 0.075f);
  ASSERT_EQ(w.particles.GroupCount(g), 100);
  const int32_t first = w.particles.GroupFirst(g);
  std::vector<float> rest;
  for (int32_t i = 0; i < 100; ++i) {
    for (int32_t j = i + 1; j < 100; ++j) {
      rest.push_back(b2Distance(w.particles.Position(first + i), w.particles.Position(first + j)));
    }
  }
  float worst = 0.0f;
  for (int32_t step = 0; step < 240; ++step) {
    w.Run(1);
    size_t n = 0;
    for (int32_t i = 0; i < 100; ++i) {
      for (int32_t j = i + 1; j < 100; ++j, ++n) {
        const float d = b2Distance(w.particles.Position(first + i), w.particles.Position(first + j));
        worst = std::max(worst, std::fabs(d - rest[n]) / rest[n]);
      }
    }
  }
  EXPECT_LT(worst, 0.01f);
  // It rests on the body (top at y = 6): the lowest particle one radius above.
  float bottom = 0.0f;
  for (int32_t i = 0; i < 100; ++i) bottom = std::max(bottom, w.particles.Position(first + i).y);
  EXPECT_NEAR(bottom, 6.0f - kRadius, 0.05f);
  EXPECT_LT(w.particles.GroupLinearVelocity(g).Length(), 0.2f);
  EXPECT_NEAR(w.particles.GroupMass(g), 100 * w.particles.ParticleMass(), 1e-4f);

  // A spin given at creation turns it (no gravity, nothing near).
  ParticleWorld spin;
  spin.world.SetGravity(b2Vec2(0.0f, 0.0f));
  b2PolygonShape box;
  box.SetAsBox(0.7f, 0.7f);
  PhysicsParticleGroupDef def;
  def.groupFlags = kParticleGroupRigid;
  def.position.Set(3, 3);
  def.angularVelocity = 1.0f;
  def.shape = &box;
  const int32_t s = spin.particles.CreateGroup(def);
  EXPECT_NEAR(spin.particles.GroupAngularVelocity(s), 1.0f, 1e-3f);
  spin.Run(60);
  EXPECT_NEAR(spin.particles.GroupAngle(s), 1.0f, 0.02f);
  EXPECT_NEAR(spin.particles.GroupCentre(s).x, 3.0f, 1e-3f);
  EXPECT_NEAR(spin.particles.GroupAngularVelocity(s), 1.0f, 1e-3f);
}

TEST(PhysicsParticleTest, WallParticlesStayAndALightBoxRestsOnAPool) {
  ParticleWorld w;
  w.BoxContainer();
  PhysicsParticleDef wall;
  wall.flags = kParticleWall;
  wall.position.Set(3, 3);
  wall.velocity.Set(5, 5);
  const int32_t fixed = w.particles.CreateParticle(wall);
  // The pool: 40 x 8 particles on the floor.
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t column = 0; column < 38; ++column) {
      PhysicsParticleDef def;
      def.position.Set(0.2f + column * 0.15f, kInside - 0.1f - row * 0.15f);
      w.particles.CreateParticle(def);
    }
  }
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(4.5f, 3.0f);
  b2Body* box = w.world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(0.3f, 0.3f);
  box->CreateFixture(&shape, 0.05f);
  w.Run(300);
  EXPECT_EQ(w.particles.Position(fixed), b2Vec2(3, 3));
  EXPECT_EQ(w.particles.Velocity(fixed), b2Vec2(0, 0));
  // The box floats: its bottom stays well above the floor.
  EXPECT_LT(box->GetPosition().y + 0.3f, kInside - 0.5f);
  EXPECT_TRUE(w.AllInside());
}

TEST(PhysicsParticleTest, MaximumCountAndTheWorldCeiling) {
  ParticleWorld w;
  w.particles.SetMaxCount(50);
  for (int32_t i = 0; i < 50; ++i) ASSERT_EQ(w.particles.CreateParticle(PhysicsParticleDef{}), i);
  EXPECT_EQ(w.particles.CreateParticle(PhysicsParticleDef{}), -1);
  ParticleWorld fill;
  fill.particles.SetMaxCount(50);
  const int32_t g = fill.BoxGroup(0, 0, 5, 5, kParticleWater, 0);
  EXPECT_EQ(fill.particles.GroupCount(g), 50);
  EXPECT_EQ(fill.particles.Count(), 50);

  // A circle of radius 1e9 with no maximum stops at the ceiling, with one line.
  testsupport::RecordingConsole console;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &console;
  ParticleWorld huge;
  b2CircleShape circle;
  circle.m_radius = 1e9f;
  PhysicsParticleGroupDef def;
  def.shape = &circle;
  const int32_t big = huge.particles.CreateGroup(def);
  EXPECT_EQ(huge.particles.GroupCount(big), kPhysicsMaxParticles);
  EXPECT_EQ(huge.particles.CreateParticle(PhysicsParticleDef{}), -1);
  DebugConsole = saved;
  EXPECT_EQ(console.Count("Physics: a world holds at most 1000000 particles; no more are made\n"), 1);
}

TEST(PhysicsParticleTest, ColourMixingBlendsOnlyFlaggedTouchingParticles) {
  for (uint32_t flags : {kParticleColourMixing, kParticleWater}) {
    SCOPED_TRACE(flags);
    ParticleWorld w;
    w.world.SetGravity(b2Vec2(0.0f, 0.0f));
    PhysicsParticleGroupDef def;
    b2PolygonShape box;
    box.SetAsBox(0.3f, 0.3f);
    def.flags = flags;
    def.shape = &box;
    def.position.Set(1, 1);
    def.colour = {255, 0, 0, 255};
    const int32_t red = w.particles.CreateGroup(def);
    def.position.Set(1.6f, 1);
    def.colour = {0, 0, 255, 255};
    const int32_t blue = w.particles.CreateGroup(def);
    w.Run(60);
    // The particles where the two meet.
    const PhysicsParticleColour r = w.particles.Colour(w.particles.GroupFirst(red) + 4);
    const PhysicsParticleColour b = w.particles.Colour(w.particles.GroupFirst(blue));
    if (flags == kParticleColourMixing) {
      EXPECT_LT(r.r, 200);
      EXPECT_GT(r.b, 50);
      EXPECT_GT(b.r, 50);
    } else {
      EXPECT_EQ(r.r, 255);
      EXPECT_EQ(r.b, 0);
      EXPECT_EQ(b.r, 0);
    }
  }
}

TEST(PhysicsParticleTest, NonFiniteValuesAreRefused) {
  ParticleWorld w;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  PhysicsParticleDef def;
  def.position.Set(nan, 0);
  EXPECT_EQ(w.particles.CreateParticle(def), -1);
  def.position.Set(0, 0);
  def.velocity.Set(0, inf);
  EXPECT_EQ(w.particles.CreateParticle(def), -1);
  EXPECT_EQ(w.particles.Count(), 0);
  b2CircleShape circle;
  circle.m_radius = 1;
  PhysicsParticleGroupDef group;
  group.shape = &circle;
  for (float bad : {nan, inf}) {
    group.strength = bad;
    EXPECT_EQ(w.particles.CreateGroup(group), -1);
    group.strength = 1;
    group.angularVelocity = bad;
    EXPECT_EQ(w.particles.CreateGroup(group), -1);
    group.angularVelocity = 0;
    circle.m_radius = bad;
    EXPECT_EQ(w.particles.CreateGroup(group), -1);
    circle.m_radius = 1;
    w.particles.SetRadius(bad);
    w.particles.SetVelocity(0, b2Vec2(bad, 0));
  }
  EXPECT_EQ(w.particles.Count(), 0);
  EXPECT_EQ(w.particles.Radius(), kRadius);
  w.particles.SetRadius(0);
  w.particles.SetRadius(1e30f);
  EXPECT_EQ(w.particles.Radius(), kRadius);
  // A NaN step length does nothing.
  w.particles.CreateParticle(PhysicsParticleDef{});
  w.particles.Step(nan);
  EXPECT_EQ(w.particles.Position(0), b2Vec2(0, 0));
}

TEST(PhysicsParticleTest, TheWorldStepsItsParticlesBeforeEachLibraryStep) {
  CPhysicsWorld world(0.1f, 120);
  PhysicsParticleSystem& particles = world.Particles();
  EXPECT_EQ(particles.MaxCount(), 0);
  EXPECT_EQ(particles.Radius(), 1.0f);
  EXPECT_EQ(particles.Density(), 1.0f);
  EXPECT_EQ(particles.Damping(), 1.0f);
  EXPECT_EQ(particles.GravityScale(), 1.0f);
  particles.SetGravityScale(0.5f);
  particles.CreateParticle(PhysicsParticleDef{});
  world.StepFrame(60);  // two steps of 1/120 s
  EXPECT_NEAR(particles.Velocity(0).y, 10.0f * 0.5f / 60.0f, 1e-5f);
}

}  // namespace
