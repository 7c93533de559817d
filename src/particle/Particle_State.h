// The particle folder's state: the table of the game's particle systems
// (particle/Particle_System.h). The record owns the system records; Renew empties it.
#pragma once

#include "platform/GrowArray.h"

struct ParticleSystem;

struct ParticleState {
  ParticleState() = default;
  // Deletes every system record.
  ~ParticleState();
  ParticleState(const ParticleState&) = delete;
  ParticleState& operator=(const ParticleState&) = delete;

  // A freed slot keeps its record (in use 0) and is reused by the next creation.
  GrowArray<ParticleSystem*> systems;
};
extern ParticleState& g_particle;
