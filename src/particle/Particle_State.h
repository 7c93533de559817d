// The particle folder's state: the table of particle types (particle/Particle_Main.h), the table
// of the game's particle systems (particle/Particle_System.h), the shape textures
// (particle/Particle_Draw.h) and the effects' systems and types (particle/Particle_Effect.h). The
// record owns the system records and the shape textures; Renew empties it.
#pragma once

#include <cstdint>

#include "particle/Particle_Effect.h"
#include "particle/Particle_Main.h"
#include "platform/GrowArray.h"

struct HardwareTexture;
struct ParticleSystem;

// Slots of the shape textures: 0..13 the shapes, 14 the white square, 15 stays empty.
constexpr int32_t kParticleShapeSlots = 16;
constexpr int32_t kParticleShapeCount = 14;

struct ParticleState {
  ParticleState() = default;
  // Deletes every system record and releases the shape textures.
  ~ParticleState();
  ParticleState(const ParticleState&) = delete;
  ParticleState& operator=(const ParticleState&) = delete;

  // Type records by value. A freed slot keeps its record (in use 0) and is reused by the next
  // creation.
  GrowArray<ParticleType> types;
  // Counts the times the whole type table was emptied, so that holders of type ids (the effects)
  // see that their ids name nothing of theirs any more.
  uint32_t typeTableEpoch = 0;
  // A freed slot keeps its record (in use 0) and is reused by the next creation.
  GrowArray<ParticleSystem*> systems;
  // The serial number the last created system took (each creation takes the next one).
  uint64_t lastSystemSerial = 0;
  // Owned; null where no texture was made.
  HardwareTexture* shapeTextures[kParticleShapeSlots] = {};
  EffectState effects;
};
extern ParticleState& g_particle;
