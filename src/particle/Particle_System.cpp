/*
 * Manages the table of heap-allocated system records in g_particle.systems, named by slot index.
 * ParticleSystem_Find is the gate every per-id call goes through, and it answers only records
 * whose in-use byte is exactly 1. Destroyed records stay allocated in their slots, and Create
 * reuses them. The room drawing walks depths downward: ParticleSystem_MaxDepth gives the top
 * depth, ParticleSystem_DrawAtDepth draws the systems there, and ParticleSystem_NextDepthBelow
 * gives the next depth.
 */
#include "particle/Particle_System.h"

#include <cmath>

#include "particle/Particle_Draw.h"

ParticleState::~ParticleState() {
  // Deletes the records of freed slots too; deleting a null slot does nothing.
  for (int32_t i = 0; i < systems.Count(); ++i) delete systems[i];
  Particle_FreeShapes();
}

namespace {

bool DrawnByRoom(const ParticleSystem* system) {
  return system != nullptr && system->inUse == 1 && system->automaticDraw != 0;
}

}  // namespace

ParticleSystem* ParticleSystem_Find(int32_t id) {
  GrowArray<ParticleSystem*>& systems = g_particle.systems;
  if (id < 0 || id >= systems.Count()) return nullptr;
  ParticleSystem* system = systems[id];
  return system != nullptr && system->inUse == 1 ? system : nullptr;
}

int32_t ParticleSystem_Create() {
  GrowArray<ParticleSystem*>& systems = g_particle.systems;
  int32_t id = 0;
  while (id < systems.Count() && systems[id] != nullptr && systems[id]->inUse != 0) ++id;
  // A slot qualifies when it is null or not in use. When none qualifies, a null slot is pushed at
  // the end; an existing record is reused rather than reallocated, then reset to defaults.
  if (id == systems.Count()) systems.Push(nullptr);
  if (systems[id] == nullptr) systems[id] = new ParticleSystem();
  *systems[id] = ParticleSystem{};
  // Pre-increment gives the first system serial 1, leaving 0 free for ParticleSystem_Serial's
  // bad-id answer. ParticleSystem_DestroyAll does not reset the counter, so serials keep rising.
  systems[id]->serial = ++g_particle.lastSystemSerial;
  return id;
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Find(id) != nullptr; }

void ParticleSystem_Destroy(int32_t id) {
  ParticleSystem* system = ParticleSystem_Find(id);
  if (system == nullptr) return;
  *system = ParticleSystem{};
  // The reset record gets in-use 1 from its defaults, so the byte is set back to 0 afterwards.
  system->inUse = 0;
}

void ParticleSystem_Clear(int32_t id) {
  ParticleSystem* system = ParticleSystem_Find(id);
  if (system == nullptr) return;
  const uint64_t serial = system->serial;
  *system = ParticleSystem{};
  // The serial is restored after the reset; in-use comes back as 1 from the defaults.
  system->serial = serial;
}

uint64_t ParticleSystem_Serial(int32_t id) {
  const ParticleSystem* system = ParticleSystem_Find(id);
  return system != nullptr ? system->serial : 0;
}

void ParticleSystem_DrawOrder(int32_t id, bool oldToNew) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) system->oldToNew = oldToNew ? 1 : 0;
}

void ParticleSystem_Depth(int32_t id, float depth) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) system->depth = depth;
}

void ParticleSystem_Position(int32_t id, float x, float y) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) {
    system->x = x;
    system->y = y;
  }
}

void ParticleSystem_AutomaticUpdate(int32_t id, bool on) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) system->automaticUpdate = on ? 1 : 0;
}

void ParticleSystem_AutomaticDraw(int32_t id, bool on) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) system->automaticDraw = on ? 1 : 0;
}

void ParticleSystem_ClearParticles(int32_t id) {
  if (ParticleSystem* system = ParticleSystem_Find(id)) system->particles.Free();
}

int32_t ParticleSystem_ParticleCount(int32_t id) {
  const ParticleSystem* system = ParticleSystem_Find(id);
  return system != nullptr ? system->particles.Count() : 0;
}

void ParticleSystem_DestroyAll() {
  GrowArray<ParticleSystem*>& systems = g_particle.systems;
  for (int32_t i = 0; i < systems.Count(); ++i) delete systems[i];
  // After this, every id lies outside the table until new systems are created.
  systems.Free();
}

// INFINITY as the bound lets every finite depth qualify.
float ParticleSystem_MaxDepth() { return ParticleSystem_NextDepthBelow(INFINITY); }

float ParticleSystem_NextDepthBelow(float depth) {
  const GrowArray<ParticleSystem*>& systems = g_particle.systems;
  float best = kNoParticleDepth;
  for (int32_t i = 0; i < systems.Count(); ++i) {
    const ParticleSystem* system = systems[i];
    // Example: drawn depths 10, 5 and 0 give 10 below INFINITY and 5 below 10.
    if (DrawnByRoom(system) && system->depth < depth && system->depth > best) best = system->depth;
  }
  return best;
}

int32_t ParticleSystem_DrawAtDepth(float depth) {
  const GrowArray<ParticleSystem*>& systems = g_particle.systems;
  int32_t drawn = 0;
  for (int32_t i = 0; i < systems.Count(); ++i) {
    const ParticleSystem* system = systems[i];
    // Depths within 0.01 count as equal, so systems at 5.0 and 5.005 are both drawn at depth 5.
    if (!DrawnByRoom(system) || std::fabs(system->depth - depth) >= 0.01f) continue;
    ParticleSystem_DrawIt(i);
    ++drawn;
  }
  return drawn;
}
