// The particle systems of the running game: one process-wide table of system records named by
// their slot index. A system holds its particles (live ones first, in birth order), its five lists
// of emitters and modifiers (particle/Particle_Emitter.h) and the settings room drawing reads
// (depth, position, drawing order, automatic update and drawing). Systems are not tied to rooms:
// a room change leaves them as they are. The table is g_particle (particle/Particle_State.h),
// emptied by a runtime reset. Main thread only.
#pragma once

#include <cstdint>

#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "platform/GrowArray.h"

struct ParticleSystem {
  uint8_t inUse = 1;  // exactly 1: a live system
  // Records by value; dead ones are removed by an order-keeping compaction.
  GrowArray<Particle> particles;
  // Entries by value; a freed entry keeps its slot (in use 0).
  GrowArray<ParticleEmitter> emitters;
  GrowArray<ParticleAttractor> attractors;
  GrowArray<ParticleDestroyer> destroyers;
  GrowArray<ParticleDeflector> deflectors;
  GrowArray<ParticleChanger> changers;
  uint8_t oldToNew = 1;  // draw the oldest particle first
  float depth = 0.0f;    // drawing depth in the room
  float x = 0.0f;        // offset added to every particle when drawn
  float y = 0.0f;
  uint8_t automaticUpdate = 1;
  uint8_t automaticDraw = 1;  // drawn by the room drawing at its depth
  uint8_t limitReported = 0;  // the line about kParticleLimit was written
  // Given at creation, one more than the system made before; kept by a clear, so it tells this
  // system apart from one that took its slot later.
  uint64_t serial = 0;
};

// The depth ParticleSystem_MaxDepth and ParticleSystem_NextDepthBelow answer when no system
// qualifies.
constexpr float kNoParticleDepth = -1000000000.0f;

// A new system: the first slot whose record is not in use, else a new slot at the end; its record
// is cleared, in use and takes the next serial number. Answers the id.
int32_t ParticleSystem_Create();
// True when the id names a slot whose record is in use.
bool ParticleSystem_Exists(int32_t id);
// The live record of `id`, or null.
ParticleSystem* ParticleSystem_Find(int32_t id);
// Clears the system, then frees its slot for reuse. Nothing for a bad id (so for each below).
void ParticleSystem_Destroy(int32_t id);
// Releases every particle and entry, empties the six lists and puts the settings back to their
// defaults; the serial number stays.
void ParticleSystem_Clear(int32_t id);
// The serial number of a live system, 0 for a bad id.
uint64_t ParticleSystem_Serial(int32_t id);
void ParticleSystem_DrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_Depth(int32_t id, float depth);
void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);
// Releases every particle record and empties the list.
void ParticleSystem_ClearParticles(int32_t id);
// The number of particles, 0 for a bad id.
int32_t ParticleSystem_ParticleCount(int32_t id);
// Deletes every record and frees the table.
void ParticleSystem_DestroyAll();

// ---- Room drawing ----
// Only systems in use and drawn automatically count.

// The greatest depth among them, kNoParticleDepth when there is none.
float ParticleSystem_MaxDepth();
// The greatest depth among them strictly below `depth`, kNoParticleDepth when there is none.
float ParticleSystem_NextDepthBelow(float depth);
// Draws (ParticleSystem_DrawIt, particle/Particle_Draw.h), in table order, every one whose depth
// lies within 0.01 of `depth`; answers how many.
int32_t ParticleSystem_DrawAtDepth(float depth);
