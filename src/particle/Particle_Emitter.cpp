/*
 * Implements the operations shared by the five modifier families of a particle system, their
 * setters, and what emitters, attractors, deflectors, changers and destroyers do during an update.
 * A trait maps each record type to a member pointer of its list in the system record, so one
 * template serves all five families. A slot is live only while its in-use byte is 1, and the next
 * create reuses a freed slot. Setters look the entry up and write nothing when the system or slot
 * is not live. The update functions walk the modifiers in slot order and act on the particles
 * inside each non-empty region, then test the shape.
 */
#include "particle/Particle_Emitter.h"

#include <cmath>
#include <cstdlib>

#include "base/Common.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "platform/GrowArray.h"
#include "platform/Numeric.h"

namespace {

// The list of each family inside the system record.
template <typename Entry>
struct EntryList;
// Each specialisation names the list member for one record type; a family without one fails to
// compile.
template <>
struct EntryList<ParticleEmitter> {
  static constexpr auto kList = &ParticleSystem::emitters;
};
template <>
struct EntryList<ParticleAttractor> {
  static constexpr auto kList = &ParticleSystem::attractors;
};
template <>
struct EntryList<ParticleDestroyer> {
  static constexpr auto kList = &ParticleSystem::destroyers;
};
template <>
struct EntryList<ParticleDeflector> {
  static constexpr auto kList = &ParticleSystem::deflectors;
};
template <>
struct EntryList<ParticleChanger> {
  static constexpr auto kList = &ParticleSystem::changers;
};

// Null when the system is not live; otherwise the list inside the record itself, so writes through
// it reach the system directly.
template <typename Entry>
GrowArray<Entry>* ListOf(int32_t system) {
  ParticleSystem* record = ParticleSystem_Find(system);
  return record != nullptr ? &(record->*EntryList<Entry>::kList) : nullptr;
}

// Used where one coordinate must be uniform whatever the emitter's distribution.
float Uniform() { return static_cast<float>(RandomReal(1.0)); }

}  // namespace

// ---- The operations of every family ----

template <typename Entry>
Entry* ParticleEntries<Entry>::Find(int32_t system, int32_t id) {
  GrowArray<Entry>* list = ListOf<Entry>(system);
  // The bounds are checked before indexing, and a slot whose in-use byte is anything but 1 counts
  // as absent, so a destroyed id answers null.
  if (list == nullptr || id < 0 || id >= list->Count() || (*list)[id].inUse != 1) return nullptr;
  return &(*list)[id];
}

template <typename Entry>
int32_t ParticleEntries<Entry>::Create(int32_t system) {
  GrowArray<Entry>* list = ListOf<Entry>(system);
  if (list == nullptr) return -1;
  // The first free slot is reused: in-use bytes [1, 0, 1] give id 1, while [1, 1] push a slot and
  // give id 2.
  int32_t id = 0;
  while (id < list->Count() && (*list)[id].inUse == 1) ++id;
  if (id == list->Count()) list->Push();
  (*list)[id] = Entry{};
  return id;
}

template <typename Entry>
void ParticleEntries<Entry>::Destroy(int32_t system, int32_t id) {
  // Only the byte changes; the old fields stay until Create or Clear overwrites them, and the ids
  // of the other slots do not move.
  if (Entry* entry = Find(system, id)) entry->inUse = 0;
}

template <typename Entry>
void ParticleEntries<Entry>::DestroyAll(int32_t system) {
  // After Free the list is empty, so the next Create answers 0.
  if (GrowArray<Entry>* list = ListOf<Entry>(system)) list->Free();
}

template <typename Entry>
bool ParticleEntries<Entry>::Exists(int32_t system, int32_t id) {
  return Find(system, id) != nullptr;
}

template <typename Entry>
void ParticleEntries<Entry>::Clear(int32_t system, int32_t id) {
  // The defaults include in-use 1, so a cleared entry stays live.
  if (Entry* entry = Find(system, id)) *entry = Entry{};
}

// The template bodies exist only here; these instantiations match the extern declarations of the
// header.
template struct ParticleEntries<ParticleEmitter>;
template struct ParticleEntries<ParticleAttractor>;
template struct ParticleEntries<ParticleDestroyer>;
template struct ParticleEntries<ParticleDeflector>;
template struct ParticleEntries<ParticleChanger>;

// ---- Setters ----

void ParticleEmitter_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                            int32_t distribution) {
  if (ParticleEmitter* emitter = ParticleEntries<ParticleEmitter>::Find(system, id)) {
    emitter->region = {xMin, xMax, yMin, yMax};
    emitter->shape = shape;
    emitter->distribution = distribution;
  }
}

void ParticleEmitter_Stream(int32_t system, int32_t id, int32_t type, int32_t number) {
  if (ParticleEmitter* emitter = ParticleEntries<ParticleEmitter>::Find(system, id)) {
    emitter->type = type;
    emitter->streamNumber = number;
  }
}

void ParticleEmitter_Burst(int32_t system, int32_t id, int32_t type, int32_t number) {
  if (const ParticleEmitter* emitter = ParticleEntries<ParticleEmitter>::Find(system, id)) {
    // Find already proved the system live, so the record lookup is not null. The burst uses the
    // emitter's region, shape and distribution but the type passed in, not the emitter's stream
    // type.
    ParticleEmitter_BurstOn(*ParticleSystem_Find(system), *emitter, type, number);
  }
}

void ParticleAttractor_Position(int32_t system, int32_t id, float x, float y) {
  if (ParticleAttractor* attractor = ParticleEntries<ParticleAttractor>::Find(system, id)) {
    attractor->x = x;
    attractor->y = y;
  }
}

void ParticleAttractor_Force(int32_t system, int32_t id, float force, float distance, int32_t kind, bool additive) {
  if (ParticleAttractor* attractor = ParticleEntries<ParticleAttractor>::Find(system, id)) {
    attractor->force = force;
    attractor->distance = distance;
    attractor->kind = kind;
    attractor->additive = additive ? 1 : 0;
  }
}

void ParticleDestroyer_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax,
                              int32_t shape) {
  if (ParticleDestroyer* destroyer = ParticleEntries<ParticleDestroyer>::Find(system, id)) {
    destroyer->region = {xMin, xMax, yMin, yMax};
    destroyer->shape = shape;
  }
}

void ParticleDeflector_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax) {
  if (ParticleDeflector* deflector = ParticleEntries<ParticleDeflector>::Find(system, id)) {
    deflector->region = {xMin, xMax, yMin, yMax};
  }
}

void ParticleDeflector_Kind(int32_t system, int32_t id, int32_t kind) {
  if (ParticleDeflector* deflector = ParticleEntries<ParticleDeflector>::Find(system, id)) deflector->kind = kind;
}

void ParticleDeflector_Friction(int32_t system, int32_t id, float friction) {
  if (ParticleDeflector* deflector = ParticleEntries<ParticleDeflector>::Find(system, id)) {
    deflector->friction = friction;
  }
}

void ParticleChanger_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax, int32_t shape) {
  if (ParticleChanger* changer = ParticleEntries<ParticleChanger>::Find(system, id)) {
    changer->region = {xMin, xMax, yMin, yMax};
    changer->shape = shape;
  }
}

void ParticleChanger_Types(int32_t system, int32_t id, int32_t fromType, int32_t toType) {
  if (ParticleChanger* changer = ParticleEntries<ParticleChanger>::Find(system, id)) {
    changer->fromType = fromType;
    changer->toType = toType;
  }
}

void ParticleChanger_Kind(int32_t system, int32_t id, int32_t kind) {
  if (ParticleChanger* changer = ParticleEntries<ParticleChanger>::Find(system, id)) changer->kind = kind;
}

// ---- Inside the update ----

void ParticleEmitter_BurstOn(ParticleSystem& system, const ParticleEmitter& emitter, int32_t type, int32_t number) {
  // Widened so the count and the reserve below stay 64-bit; a negative number becomes a
  // one-particle chance.
  int64_t n = number;
  if (n < 0) {
    if (RandomInt(number) != 0) return;
    n = 1;
  }
  // The count actually made is what Particle_Room answers for this system, and room for it is
  // reserved before the loop.
  n = Particle_Room(system, n);
  system.particles.Reserve(static_cast<int64_t>(system.particles.Count()) + n);
  const ParticleRegion region = emitter.region;
  const int32_t distribution = emitter.distribution;
  const int32_t shape = emitter.shape;
  // Only accepted points advance `made`, so points rejected by the ellipse or diamond test are
  // drawn again until n particles exist.
  for (int64_t made = 0; made < n;) {
    float e = Particle_RandomRange(0.0f, 1.0f, distribution);
    float f = Particle_RandomRange(0.0f, 1.0f, distribution);
    // The line shape is left out because its f is replaced by e below anyway.
    if (distribution == 2 && shape != kParticleLine) {
      // One coordinate uniform keeps the points near the border of the region.
      if (Uniform() < 0.5f) {
        e = Uniform();
      } else {
        f = Uniform();
      }
    }
    // Example: e = 0.9 and f = 0.9 give 0.16 + 0.16 = 0.32, which is above 0.25, so the point lies
    // outside the ellipse and is rejected.
    if (shape == kParticleEllipse && (e - 0.5f) * (e - 0.5f) + (f - 0.5f) * (f - 0.5f) > 0.25f) continue;
    if (shape == kParticleDiamond && std::fabs(e - 0.5f) + std::fabs(f - 0.5f) > 0.5f) continue;
    // With f equal to e the points lie on the diagonal from (xMin, yMin) to (xMax, yMax).
    if (shape == kParticleLine) f = e;
    // Example: for a region with x from 0 to 100 and y from 50 to 70, e = 0.25 and f = 0.5 place
    // the particle at (25, 60).
    Particle_Create(system, region.xMin + (region.xMax - region.xMin) * e,
                    region.yMin + (region.yMax - region.yMin) * f, type, 1);
    ++made;
  }
}

void ParticleAttractor_Apply(const ParticleAttractor& attractor, float x, float y, float& vx, float& vy, float& px,
                             float& py) {
  const float dx = attractor.x - x;
  const float dy = attractor.y - y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  // The zero-distance test keeps the division by dist below defined, and the zero
  // attractor-distance test does the same for the falloff division.
  if (dist > attractor.distance || dist == 0.0f || attractor.force == 0.0f || attractor.distance == 0.0f) return;
  float fx = attractor.force * dx / dist;
  float fy = attractor.force * dy / dist;
  // Kind 1 falls off linearly and kind 2 quadratically; other kinds keep the full force. Example:
  // force 2, range 100, particle 50 to the left: fx = 2, m = 0.5 gives 1, squared gives 0.5.
  if (attractor.kind == 1 || attractor.kind == 2) {
    float m = (attractor.distance - dist) / attractor.distance;
    if (attractor.kind == 2) m *= m;
    fx *= m;
    fy *= m;
  }
  if (attractor.additive == 1) {
    vx += fx;
    vy += fy;
  } else {
    px += fx;
    py += fy;
  }
}

namespace {

// Calls visit(particle) for each particle inside the region of every live modifier of `list`
// whose region is not empty, modifier by modifier in slot order.
template <typename Entry, typename Visit>
void ForEachInside(ParticleSystem& system, GrowArray<Entry>& list, Visit visit) {
  for (int32_t k = 0; k < list.Count(); ++k) {
    // Each modifier is copied before its particles are visited.
    const Entry modifier = list[k];
    if (modifier.inUse == 0 || modifier.region.Empty()) continue;
    // The pointer and count are read again for each modifier; the visitors here change particles
    // in place and never add or remove them.
    Particle* particles = system.particles.Data();
    const int32_t count = system.particles.Count();
    for (int32_t i = 0; i < count; ++i) {
      if (modifier.region.Contains(particles[i].x, particles[i].y)) visit(modifier, particles[i]);
    }
  }
}

// The offset of a coordinate from the middle of [min, max] in half-widths, from the truncated
// integer offset (0 everywhere but on the border).
int64_t IntegerOffset(float v, float min, float max) {
  // Example for a region from 0 to 100: v = 100 gives offset 50, doubled 100, divided by 100 gives
  // 1; v = 99 gives 98 / 100, truncated to 0.
  const int64_t doubled = static_cast<int64_t>(num::TruncInt32(v - (min + max) / 2.0f)) * 2;
  return num::TruncInt32(static_cast<float>(doubled) / (max - min));
}

// The same offset as a real.
float RealOffset(float v, float min, float max) { return (v - (min + max) / 2.0f) * 2.0f / (max - min); }

}  // namespace

void ParticleSystem_ApplyDeflectors(ParticleSystem& system) {
  ForEachInside(system, system.deflectors, [](const ParticleDeflector& deflector, Particle& p) {
    // Kind 1 mirrors the direction about the vertical and steps x back across its previous value:
    // 30 becomes 150, and 200 becomes -20, wrapped to 340.
    if (deflector.kind == 1) {
      p.direction = 180.0f - p.direction;
      if (p.direction < 0.0f) p.direction += 360.0f;
      p.x = p.xPrevious - (p.x - p.xPrevious);
    } else {
      p.direction = 360.0f - p.direction;
      p.y = p.yPrevious - (p.y - p.yPrevious);
    }
    // Each bounce costs the friction from the speed, which never goes below 0.
    p.speed -= deflector.friction;
    if (p.speed < 0.0f) p.speed = 0.0f;
  });
}

void ParticleSystem_ApplyChangers(ParticleSystem& system) {
  ForEachInside(system, system.changers, [](const ParticleChanger& changer, Particle& p) {
    const ParticleRegion& r = changer.region;
    const int64_t nx = IntegerOffset(p.x, r.xMin, r.xMax);
    const int64_t ny = IntegerOffset(p.y, r.yMin, r.yMax);
    // The offsets are integers in -1..1, so only points where both are ±1, the region's corners,
    // fail the ellipse or diamond test.
    if (changer.shape == kParticleEllipse && nx * nx + ny * ny > 1) return;
    if (changer.shape == kParticleDiamond && std::llabs(nx) + std::llabs(ny) > 1) return;
    if (p.type != changer.fromType) return;
    if (!Particle_TypeInTable(changer.toType)) return;  // no record to read
    // The fresh particle of the to type at the same position supplies the values: kind 0 takes all
    // of them, kind 1 only the look, any other kind only the motion.
    Particle fresh;
    Particle_Init(fresh, p.x, p.y, changer.toType);
    p.type = changer.toType;
    if (changer.kind == 0) {
      p = fresh;
    } else if (changer.kind == 1) {
      p.colour = fresh.colour;
      p.alpha = fresh.alpha;
      p.size = fresh.size;
      p.firstImage = fresh.firstImage;
      p.angle = fresh.angle;
    } else {
      p.speed = fresh.speed;
      p.direction = fresh.direction;
    }
  });
}

void ParticleSystem_ApplyDestroyers(ParticleSystem& system) {
  // Nothing to test when the system has no particles.
  if (system.particles.Count() == 0) return;
  ForEachInside(system, system.destroyers, [](const ParticleDestroyer& destroyer, Particle& p) {
    const ParticleRegion& r = destroyer.region;
    // A rectangle kills everything Contains passed. Ellipse and diamond use real offsets with the
    // bounds included, and any other shape value kills nothing.
    if (destroyer.shape == kParticleRectangle) {
      p.alive = 0;
    } else if (destroyer.shape == kParticleEllipse || destroyer.shape == kParticleDiamond) {
      const float nx = RealOffset(p.x, r.xMin, r.xMax);
      const float ny = RealOffset(p.y, r.yMin, r.yMax);
      const bool inside =
          destroyer.shape == kParticleEllipse ? nx * nx + ny * ny <= 1.0f : std::fabs(nx) + std::fabs(ny) <= 1.0f;
      if (inside) p.alive = 0;
    }
  });
}
