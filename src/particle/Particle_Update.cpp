#include "particle/Particle_Update.h"

#include <cmath>

#include "base/Common.h"
#include "debug/Profiler.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

// Death or step particles: n > 0 makes n; n < 0 makes one with a chance of 1 in |n|.
void MakeChildren(ParticleSystem& system, float x, float y, int32_t number, int32_t type) {
  if (number > 0) {
    Particle_Create(system, x, y, type, number);
  } else if (number < 0 && RandomReal(1.0) * std::fabs(static_cast<double>(number)) < 1.0) {
    Particle_Create(system, x, y, type, 1);
  }
}

// Ages particle i and makes its children (which may move the list); answers whether it lives on.
bool AgeAndSpawn(ParticleSystem& system, int32_t i) {
  Particle& p = system.particles[i];
  p.age += 1;
  const ParticleType& type = Particle_TypeOf(p.type);
  const float x = p.x;
  const float y = p.y;
  if (p.age >= p.lifetime) {
    p.alive = 0;
    MakeChildren(system, x, y, type.deathNumber, type.deathType);
    return false;
  }
  MakeChildren(system, x, y, type.stepNumber, type.stepType);
  return true;
}

// Keeps the live records, in order.
void Compact(ParticleSystem& system) {
  Particle* particles = system.particles.Data();
  const int32_t count = system.particles.Count();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (particles[i].alive != 1) continue;
    if (kept != i) particles[kept] = particles[i];
    ++kept;
  }
  system.particles.SetCount(kept);
}

// Direction and speed from a velocity; a velocity of (0, 0) keeps the direction.
void SetMotionFromVector(Particle& p, float vx, float vy) {
  float direction = p.direction;
  if (vx != 0.0f) {
    const float a = std::atan2(vy, vx) * kDegreesPerRadian;
    direction = a <= 0.0f ? -a : 360.0f - a;
  } else if (vy > 0.0f) {
    direction = 270.0f;
  } else if (vy < 0.0f) {
    direction = 90.0f;
  }
  p.direction = direction - std::floor(direction / 360.0f) * 360.0f;
  p.speed = std::sqrt(vx * vx + vy * vy);
}

// What the motion reads of a type, with the gravity as a vector, worked out once for each run of
// particles of one type.
struct MotionType {
  int32_t id = -1;
  const ParticleType* type = nullptr;
  float gravityX = 0.0f;
  float gravityY = 0.0f;
};

const MotionType& MotionOf(MotionType& cache, int32_t id) {
  if (cache.type == nullptr || cache.id != id) {
    cache.id = id;
    cache.type = &Particle_TypeOf(id);
    const float g = cache.type->gravityAmount;
    const float gr = cache.type->gravityDirection * kRadiansPerDegree;
    cache.gravityX = std::cos(gr) * g;
    cache.gravityY = -std::sin(gr) * g;
  }
  return cache;
}

void Move(Particle& p, const MotionType& motion, const ParticleSystem& system) {
  const ParticleType& type = *motion.type;
  p.xPrevious = p.x;
  p.yPrevious = p.y;
  p.speed += type.speedIncrement;
  if (p.speed < 0.0f) p.speed = 0.0f;
  p.direction += type.directionIncrement;
  p.angle += type.angleIncrement;
  float px = 0.0f;
  float py = 0.0f;
  const int32_t attractors = system.attractors.Count();
  if (type.gravityAmount != 0.0f || attractors > 0) {
    const float r = p.direction * kRadiansPerDegree;
    float vx = std::cos(r) * p.speed;
    float vy = -std::sin(r) * p.speed;
    if (type.gravityAmount != 0.0f) {
      vx += motion.gravityX;
      vy += motion.gravityY;
    }
    for (int32_t k = 0; k < attractors; ++k) {
      const ParticleAttractor& attractor = system.attractors[k];
      if (attractor.inUse != 0) ParticleAttractor_Apply(attractor, p.x, p.y, vx, vy, px, py);
    }
    SetMotionFromVector(p, vx, vy);
  }
  float d = p.direction;
  float s = p.speed;
  if (type.directionWiggle != 0.0f) {
    d += type.directionWiggle *
         Particle_Wiggle(static_cast<int64_t>(p.age) + 3 * static_cast<int64_t>(p.wiggleSeed), 24);
  }
  if (type.speedWiggle != 0.0f) {
    s += type.speedWiggle * Particle_Wiggle(static_cast<int64_t>(p.age) + 4 * static_cast<int64_t>(p.wiggleSeed), 20);
  }
  const float r = d * kRadiansPerDegree;
  p.x = p.x + std::cos(r) * s + px;
  p.y = p.y - std::sin(r) * s + py;
}

void UpdateLook(Particle& p, const ParticleType& type) {
  p.size += type.sizeIncrement;
  if (p.size < 0.0f) p.size = 0.0f;
  Particle_ComputeColour(p, type);
  const float d = p.lifetime < 1 ? 1.0f : 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
  p.alpha = d < 1.0f ? (1.0f - d) * type.alpha1 + d * type.alpha2 : (2.0f - d) * type.alpha2 + (d - 1.0f) * type.alpha3;
}

void RunStreams(ParticleSystem& system) {
  for (int32_t k = 0; k < system.emitters.Count(); ++k) {
    const ParticleEmitter emitter = system.emitters[k];
    if (emitter.inUse == 1 && emitter.streamNumber != 0) {
      ParticleEmitter_BurstOn(system, emitter, emitter.type, emitter.streamNumber);
    }
  }
}

// The phases one by one, for a system with deflectors, changers or destroyers.
void UpdateInPhases(ParticleSystem& system) {
  for (int32_t i = 0; i < system.particles.Count(); ++i) AgeAndSpawn(system, i);
  Compact(system);
  MotionType motion;
  for (int32_t i = 0; i < system.particles.Count(); ++i) {
    Particle& p = system.particles[i];
    Move(p, MotionOf(motion, p.type), system);
  }
  if (system.deflectors.Count() > 0) ParticleSystem_ApplyDeflectors(system);
  if (system.changers.Count() > 0) ParticleSystem_ApplyChangers(system);
  if (system.destroyers.Count() > 0) {
    ParticleSystem_ApplyDestroyers(system);
    Compact(system);
  }
  for (int32_t i = 0; i < system.particles.Count(); ++i) {
    Particle& p = system.particles[i];
    UpdateLook(p, Particle_TypeOf(p.type));
  }
}

// The same in one pass, for a system without those: no phase between the motion and the look,
// and neither draws random numbers once every particle is aged, so each particle can go through
// all of them at once, and the survivors move down as they go.
void UpdateInOnePass(ParticleSystem& system) {
  int32_t kept = 0;
  MotionType motion;
  for (int32_t i = 0; i < system.particles.Count(); ++i) {
    if (!AgeAndSpawn(system, i)) continue;
    Particle* particles = system.particles.Data();
    Particle& p = particles[i];
    const MotionType& m = MotionOf(motion, p.type);
    Move(p, m, system);
    UpdateLook(p, *m.type);
    if (kept != i) particles[kept] = p;
    ++kept;
  }
  system.particles.SetCount(kept);
}

void Update(ParticleSystem& system) {
  if (system.deflectors.Count() > 0 || system.changers.Count() > 0 || system.destroyers.Count() > 0) {
    UpdateInPhases(system);
  } else {
    UpdateInOnePass(system);
  }
  RunStreams(system);
}

}  // namespace

float Particle_Wiggle(int64_t phase, int32_t period) {
  float t = static_cast<float>(phase % period) / (static_cast<float>(period) / 4.0f);
  if (t > 2.0f) t = 4.0f - t;
  return t - 1.0f;
}

void ParticleSystem_Update(int32_t id) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) Update(*system);
}

void ParticleSystem_UpdateAll() {
  ProfilerScope scope(kProfileParticleSystemUpdateAll);
  for (int32_t id = 0; id < g_particle.systems.Count(); ++id) {
    ParticleSystem* system = ParticleSystem_Find(id);
    if (system != nullptr && system->automaticUpdate == 1) Update(*system);
  }
}
