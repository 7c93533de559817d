// What a particle system holds besides its particles: five lists of entries, each named by its slot
// index within the system. Emitters make particles over a region at once (burst) or in every
// update (stream); attractors pull the particles, deflectors bounce them, changers turn particles
// of one type into another and destroyers remove them, each during the system's update
// (particle/Particle_Update.h, in the order attractors (inside the motion), deflectors, changers,
// destroyers, then the streams).
//
// The five families share one set of operations (ParticleEntries<Entry>); each takes the system
// id first and does nothing (false, or -1 for create) unless the system is live; all but create
// and destroy-all also need the entry id to name a slot of the list whose entry is in use.
// Coordinates are in the system's own space (before its position is added for drawing). The
// lists are owned by the system record and written only here and by the update. Main thread only.
#pragma once

#include <cstdint>

struct ParticleSystem;

// A rectangle of the system's space.
struct ParticleRegion {
  float xMin = 0.0f;
  float xMax = 0.0f;
  float yMin = 0.0f;
  float yMax = 0.0f;

  // A modifier with an empty or inverted region (x min >= x max or y min >= y max) does nothing.
  bool Empty() const { return !(xMin < xMax) || !(yMin < yMax); }
  // Bounds included.
  bool Contains(float x, float y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
};

// Region shapes of emitters, destroyers and changers (ps_shape_*).
enum ParticleShape : int32_t { kParticleRectangle = 0, kParticleEllipse = 1, kParticleDiamond = 2, kParticleLine = 3 };

// Fields after create or clear are the defaults below; the first field is the in-use byte.
struct ParticleEmitter {
  uint8_t inUse = 1;
  int32_t streamNumber = 0;  // per update; below 0 one particle with a chance of 1 in its magnitude
  ParticleRegion region;
  int32_t distribution = 0;  // ps_distr_linear, _gaussian, _invgaussian
  int32_t shape = 0;
  int32_t type = 0;  // the type streamed
};

struct ParticleAttractor {
  uint8_t inUse = 1;
  float x = 0.0f;
  float y = 0.0f;
  float force = 0.0f;
  float distance = 0.0f;
  int32_t kind = 0;      // ps_force_constant, _linear, _quadratic
  uint8_t additive = 1;  // 1: changes the particles' motion; otherwise pushes them this update only
};

struct ParticleDestroyer {
  uint8_t inUse = 1;
  ParticleRegion region;
  int32_t shape = 0;
};

struct ParticleDeflector {
  uint8_t inUse = 1;
  ParticleRegion region;
  int32_t kind = 0;  // ps_deflect_vertical, ps_deflect_horizontal
  float friction = 0.0f;
};

struct ParticleChanger {
  uint8_t inUse = 1;
  ParticleRegion region;
  int32_t shape = 0;
  int32_t fromType = -1;
  int32_t toType = -1;
  int32_t kind = 0;  // ps_change_all, ps_change_shape, ps_change_motion
};

// ---- The operations of every family (Entry is one of the five records) ----

template <typename Entry>
struct ParticleEntries {
  // A new entry: the first slot whose in-use byte is not 1, else a new slot at the end; the slot
  // gets a fresh record. Answers the slot index, -1 for a bad system.
  static int32_t Create(int32_t system);
  // Frees the slot for reuse (in-use byte 0).
  static void Destroy(int32_t system, int32_t id);
  // Releases every entry of the list and empties it.
  static void DestroyAll(int32_t system);
  static bool Exists(int32_t system, int32_t id);
  // Every field back to the defaults above.
  static void Clear(int32_t system, int32_t id);
  // The live entry, or null.
  static Entry* Find(int32_t system, int32_t id);
};
extern template struct ParticleEntries<ParticleEmitter>;
extern template struct ParticleEntries<ParticleAttractor>;
extern template struct ParticleEntries<ParticleDestroyer>;
extern template struct ParticleEntries<ParticleDeflector>;
extern template struct ParticleEntries<ParticleChanger>;

// The operations under their family names.
inline constexpr auto ParticleEmitter_Create = &ParticleEntries<ParticleEmitter>::Create;
inline constexpr auto ParticleEmitter_Destroy = &ParticleEntries<ParticleEmitter>::Destroy;
inline constexpr auto ParticleEmitter_DestroyAll = &ParticleEntries<ParticleEmitter>::DestroyAll;
inline constexpr auto ParticleEmitter_Exists = &ParticleEntries<ParticleEmitter>::Exists;
inline constexpr auto ParticleEmitter_Clear = &ParticleEntries<ParticleEmitter>::Clear;
inline constexpr auto ParticleAttractor_Create = &ParticleEntries<ParticleAttractor>::Create;
inline constexpr auto ParticleAttractor_Destroy = &ParticleEntries<ParticleAttractor>::Destroy;
inline constexpr auto ParticleAttractor_DestroyAll = &ParticleEntries<ParticleAttractor>::DestroyAll;
inline constexpr auto ParticleAttractor_Exists = &ParticleEntries<ParticleAttractor>::Exists;
inline constexpr auto ParticleAttractor_Clear = &ParticleEntries<ParticleAttractor>::Clear;
inline constexpr auto ParticleDestroyer_Create = &ParticleEntries<ParticleDestroyer>::Create;
inline constexpr auto ParticleDestroyer_Destroy = &ParticleEntries<ParticleDestroyer>::Destroy;
inline constexpr auto ParticleDestroyer_DestroyAll = &ParticleEntries<ParticleDestroyer>::DestroyAll;
inline constexpr auto ParticleDestroyer_Exists = &ParticleEntries<ParticleDestroyer>::Exists;
inline constexpr auto ParticleDestroyer_Clear = &ParticleEntries<ParticleDestroyer>::Clear;
inline constexpr auto ParticleDeflector_Create = &ParticleEntries<ParticleDeflector>::Create;
inline constexpr auto ParticleDeflector_Destroy = &ParticleEntries<ParticleDeflector>::Destroy;
inline constexpr auto ParticleDeflector_DestroyAll = &ParticleEntries<ParticleDeflector>::DestroyAll;
inline constexpr auto ParticleDeflector_Exists = &ParticleEntries<ParticleDeflector>::Exists;
inline constexpr auto ParticleDeflector_Clear = &ParticleEntries<ParticleDeflector>::Clear;
inline constexpr auto ParticleChanger_Create = &ParticleEntries<ParticleChanger>::Create;
inline constexpr auto ParticleChanger_Destroy = &ParticleEntries<ParticleChanger>::Destroy;
inline constexpr auto ParticleChanger_DestroyAll = &ParticleEntries<ParticleChanger>::DestroyAll;
inline constexpr auto ParticleChanger_Exists = &ParticleEntries<ParticleChanger>::Exists;
inline constexpr auto ParticleChanger_Clear = &ParticleEntries<ParticleChanger>::Clear;

// ---- Setters (nothing for a bad system or entry) ----

void ParticleEmitter_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                            int32_t distribution);
// The stream: `number` particles of `type` in every update of the system.
void ParticleEmitter_Stream(int32_t system, int32_t id, int32_t type, int32_t number);
// Emits now: `number` particles of `type` over the emitter's region; a number below 0 makes one
// particle when RandomInt(|number|) is 0 and none otherwise. A type that does not exist writes the
// creation message once for each particle tried.
void ParticleEmitter_Burst(int32_t system, int32_t id, int32_t type, int32_t number);
void ParticleAttractor_Position(int32_t system, int32_t id, float x, float y);
void ParticleAttractor_Force(int32_t system, int32_t id, float force, float distance, int32_t kind, bool additive);
void ParticleDestroyer_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax,
                              int32_t shape);
void ParticleDeflector_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax);
void ParticleDeflector_Kind(int32_t system, int32_t id, int32_t kind);
void ParticleDeflector_Friction(int32_t system, int32_t id, float friction);
void ParticleChanger_Region(int32_t system, int32_t id, float xMin, float xMax, float yMin, float yMax, int32_t shape);
void ParticleChanger_Types(int32_t system, int32_t id, int32_t fromType, int32_t toType);
void ParticleChanger_Kind(int32_t system, int32_t id, int32_t kind);

// ---- What the entries do inside the update (particle/Particle_Update.cpp) ----

// The burst of `emitter` on a system record.
void ParticleEmitter_BurstOn(ParticleSystem& system, const ParticleEmitter& emitter, int32_t type, int32_t number);
// Adds the pull of one attractor on a particle at (x, y) to its velocity (vx, vy) when the
// attractor is additive, else to the push (px, py) of this update. Nothing when the particle is
// farther than the attractor's distance or exactly on it, or the force or the distance is 0.
void ParticleAttractor_Apply(const ParticleAttractor& attractor, float x, float y, float& vx, float& vy, float& px,
                             float& py);
// Each deflector in slot order bounces the particles inside its region.
void ParticleSystem_ApplyDeflectors(ParticleSystem& system);
// Each changer in slot order turns the particles of its from type inside its region (ellipse and
// diamond tested on truncated integer offsets) into its to type; a to type outside the type table
// changes nothing.
void ParticleSystem_ApplyChangers(ParticleSystem& system);
// Each destroyer in slot order marks the particles inside its shape dead (alive 0); the caller
// compacts the list.
void ParticleSystem_ApplyDestroyers(ParticleSystem& system);
