// The liquid-particle benchmark: 2,000 water particles settling in a container (a floor and two
// walls of static boxes) for 300 steps of 1/60 s, each a particle step and the library step of
// the world, against the physics library alone stepping 2,000 dynamic circle bodies of the same
// radius in the same container the same 300 times, in the same run (10 iterations, as a world
// steps). Limit 1: a particle step may take at most as long as the library's step of the bodies.
// Both sides must keep every particle and body finite and inside the container. Prints one line
// and exits non-zero when the ratio is above the limit or a side leaks. Run by
// BENCH=liquid bash scripts/bench.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "physics/Physics_Particles.h"

#include "BenchRatio.h"

namespace {

constexpr int kCount = 2000;
constexpr int kSteps = 300;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kRadius = 0.1f;
constexpr float kWidth = 12.0f;  // inside: x in 0..kWidth, y up to the floor at 0 (gravity +y)

std::unique_ptr<b2World> Container() {
  auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
  const float parts[3][4] = {
      {kWidth / 2, 0.5f, kWidth / 2 + 1, 0.5f}, {-0.5f, -10.0f, 0.5f, 10.5f}, {kWidth + 0.5f, -10.0f, 0.5f, 10.5f}};
  for (const auto& p : parts) {
    b2BodyDef def;
    def.position.Set(p[0], p[1]);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(p[2], p[3]);
    body->CreateFixture(&box, 0.0f);
  }
  return world;
}

// Where item i starts: 50 columns, 40 rows above the floor, a little apart.
b2Vec2 Start(int i) { return b2Vec2(0.5f + (i % 50) * 0.22f, -0.2f - (i / 50) * 0.22f); }

bool Inside(b2Vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= kWidth && p.y <= 0 && p.y > -20;
}

bool RunParticles() {
  auto world = Container();
  PhysicsParticleSystem particles(world.get());
  particles.SetRadius(kRadius);
  for (int i = 0; i < kCount; ++i) {
    PhysicsParticleDef def;
    def.position = Start(i);
    particles.CreateParticle(def);
  }
  for (int s = 0; s < kSteps; ++s) {
    particles.Step(kStep);
    world->Step(kStep, 10, 10);
  }
  bool inside = particles.Count() == kCount;
  for (int i = 0; i < particles.Count(); ++i) inside = inside && Inside(particles.Position(i));
  return inside;
}

bool RunBodies() {
  auto world = Container();
  b2CircleShape circle;
  circle.m_radius = kRadius;
  for (int i = 0; i < kCount; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = Start(i);
    world->CreateBody(&def)->CreateFixture(&circle, 1.0f);
  }
  for (int s = 0; s < kSteps; ++s) world->Step(kStep, 10, 10);
  bool inside = true;
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_dynamicBody) inside = inside && Inside(body->GetPosition());
  }
  return inside;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = Bench_Runs(argc, argv, 5);
  if (runs < 0) return 2;
  bool particlesInside = true, bodiesInside = true;
  const auto [ours, reference] = Bench_MedianMs(
      runs, [&] { particlesInside = RunParticles() && particlesInside; },
      [&] { bodiesInside = RunBodies() && bodiesInside; });
  std::printf("one step: particles %.3f ms, bodies %.3f ms\n", ours / kSteps, reference / kSteps);
  return Bench_Report(9, "particles", ours, reference, 1.0, particlesInside && bodiesInside) ? 0 : 1;
}
