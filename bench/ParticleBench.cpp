// The particle benchmark: ParticleSystem_UpdateAll on one system of 100,000 live particles (a
// stream of 1,000 a step living 100 steps, gravity, three colours, three alphas) against a plain
// loop doing the same ageing, motion, colour and alpha arithmetic over an array of the same
// records (a particle that reaches its lifetime starts again, so the array keeps its size), as a
// ratio of the two medians of several runs made in turn. Before timing, the survivors of one
// update must match the plain loop's particles bit for bit. Prints one line and exits non-zero
// when the ratio is above 1.5 or the two disagree. Run by BENCH=particles bash scripts/bench.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "base/Common.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Update.h"
#include "platform/Colour.h"
#include "run/Run_Hooks.h"

#include "BenchRatio.h"

namespace {

constexpr int kUpdatesPerRun = 20;
constexpr float kRadians = 3.14159265358979f / 180.0f;
constexpr float kDegrees = 180.0f / 3.14159265358979f;

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// One step of every particle, written as a plain loop for the one type they share.
void PlainStep(std::vector<Particle>& particles, const ParticleType& t) {
  const float gr = t.gravityDirection * kRadians;
  const float gx = std::cos(gr) * t.gravityAmount;
  const float gy = -std::sin(gr) * t.gravityAmount;
  for (Particle& p : particles) {
    p.age += 1;
    if (p.age >= p.lifetime) p.age = 0;  // starts again: the array keeps its size
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed += t.speedIncrement;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction += t.directionIncrement;
    p.angle += t.angleIncrement;
    const float r = p.direction * kRadians;
    const float vx = std::cos(r) * p.speed + gx;
    const float vy = -std::sin(r) * p.speed + gy;
    float direction = p.direction;
    if (vx != 0.0f) {
      const float a = std::atan2(vy, vx) * kDegrees;
      direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy != 0.0f) {
      direction = vy > 0.0f ? 270.0f : 90.0f;
    }
    p.direction = direction - std::floor(direction / 360.0f) * 360.0f;
    p.speed = std::sqrt(vx * vx + vy * vy);
    const float m = p.direction * kRadians;
    p.x = p.x + std::cos(m) * p.speed + 0.0f;
    p.y = p.y - std::sin(m) * p.speed + 0.0f;
    p.size += t.sizeIncrement;
    if (p.size < 0.0f) p.size = 0.0f;
    const float f = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    if (p.age > 0) {
      const uint32_t c1 = static_cast<uint32_t>(t.colour[0]);
      const uint32_t c2 = static_cast<uint32_t>(t.colour[1]);
      const uint32_t c3 = static_cast<uint32_t>(t.colour[2]);
      p.colour = static_cast<int32_t>(f > 2.0f   ? MergeColour(c2, c3, 1.0f)
                                      : f < 1.0f ? MergeColour(c1, c2, f)
                                                 : MergeColour(c2, c3, f - 1.0f));
    }
    p.alpha = f < 1.0f ? (1.0f - f) * t.alpha1 + f * t.alpha2 : (2.0f - f) * t.alpha2 + (f - 1.0f) * t.alpha3;
  }
  // Keeps the stores: the compiler may not drop a loop whose result is looked at later.
  asm volatile("" : : "r"(particles.data()) : "memory");
}

bool Same(const Particle& a, const Particle& b) {
  return a.age == b.age && std::memcmp(&a.x, &b.x, sizeof(float) * 7) == 0 && a.colour == b.colour &&
         std::memcmp(&a.alpha, &b.alpha, sizeof(float) * 2) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  SeedRandom(1);
  const int32_t type = ParticleType_Create();
  ParticleType_Life(type, 100, 100);
  ParticleType_Speed(type, 1, 3, 0, 0);
  ParticleType_Direction(type, 0, 360, 0, 0);
  ParticleType_Gravity(type, 0.1f, 270);
  ParticleType_Colour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleType_Alpha3(type, 1, 0.5f, 0);
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, emitter, 0, 800, 0, 600, kParticleRectangle, 0);
  ParticleEmitter_Stream(system, emitter, type, 1000);
  for (int i = 0; i < 100; ++i) ParticleSystem_UpdateAll();
  GrowArray<Particle>& live = ParticleSystem_Find(system)->particles;
  std::printf("%d live particles\n", live.Count());

  // The survivors of one update against the plain loop's particles.
  std::vector<Particle> plain(live.Data(), live.Data() + live.Count());
  const ParticleType& record = Particle_TypeOf(type);
  PlainStep(plain, record);
  ParticleSystem_UpdateAll();
  bool agree = live.Count() == static_cast<int32_t>(plain.size());
  size_t k = 0;
  for (const Particle& p : plain) {
    if (p.age == 0) continue;  // died in the update
    agree = agree && Same(p, live[static_cast<int32_t>(k++)]);
  }

  std::vector<double> ours, reference;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(Bench_TimeMs([] {
      for (int i = 0; i < kUpdatesPerRun; ++i) ParticleSystem_UpdateAll();
    }));
    reference.push_back(Bench_TimeMs([&] {
      for (int i = 0; i < kUpdatesPerRun; ++i) PlainStep(plain, record);
    }));
  }
  const bool pass = Bench_Report(7, "update", Median(ours), Median(reference), 1.5, agree);
  std::printf("(medians of %d runs of %d updates each)\n", runs, kUpdatesPerRun);
  return pass ? 0 : 1;
}
