// The particle folder's state: the table of particle types (particle/Particle_Main.h) and the
// table of the game's particle systems (particle/Particle_System.h). The record owns the system
// records; Renew empties it.
#pragma once

#include "particle/Particle_Main.h"
#include "platform/GrowArray.h"

struct ParticleSystem;

struct ParticleState {
  ParticleState() = default;
  // Deletes every system record.
  ~ParticleState();
  ParticleState(const ParticleState&) = delete;
  ParticleState& operator=(const ParticleState&) = delete;

  // Type records by value. A freed slot keeps its record (in use 0) and is reused by the next
  // creation.
  GrowArray<ParticleType> types;
  // A freed slot keeps its record (in use 0) and is reused by the next creation.
  GrowArray<ParticleSystem*> systems;
};
extern ParticleState& g_particle;
