// The liquid particles of a physics world: a dam break settling in containers of polygons and of
// a chain, removal and renumbering with contiguous groups, rigid groups, wall particles, bodies in
// a pool, the maximum count and the per-world ceiling, colour mixing, and refused values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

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
  int32_t BoxGroup(float cx, float cy, float hw, float hh, uint32_t flags, uint32_t groupFlags) {
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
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

}  // namespace
