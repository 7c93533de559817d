// The ready-made particle effects (effect_create_below, effect_create_above, effect_clear): twelve
// kinds of effect made of ordinary particles of 35 particle types that the effect code owns, held
// in two particle systems of its own, one drawn behind everything in the room (depth 100000) and
// one in front of everything (depth -100000).
//
// The systems and types are made on the first effect request. The effect code keeps each system's
// serial number beside its id and the type table's epoch beside its type ids, so it notices when a
// script destroyed one of its systems (even when a new system took the slot) or the whole type
// table was emptied: the next request makes them again, and it never puts particles into, or
// clears, a system or type that is not its own. State in g_particle.effects
// (particle/Particle_State.h), written only here. Main thread only.
#pragma once

#include <cstdint>

// Effect kinds (ef_*).
enum EffectKind : int32_t {
  kEffectExplosion = 0,
  kEffectRing = 1,
  kEffectEllipse = 2,
  kEffectFirework = 3,
  kEffectSmoke = 4,
  kEffectSmokeUp = 5,
  kEffectStar = 6,
  kEffectSpark = 7,
  kEffectFlare = 8,
  kEffectCloud = 9,
  kEffectRain = 10,
  kEffectSnow = 11,
};

// The effect types: two per size of the explosion, three (one per size) for each of the nine
// kinds from ring to cloud, one each for rain and snow.
constexpr int32_t kEffectTypeCount = 35;

// One effect system: its id and the serial number of the system it was made as (0: none).
struct EffectSystem {
  int32_t id = -1;
  uint64_t serial = 0;
};

struct EffectState {
  EffectSystem below;
  EffectSystem above;
  bool typesMade = false;
  uint32_t typeTableEpoch = 0;  // the type table's epoch when the types were made
  int32_t types[kEffectTypeCount] = {};
};

// What an effect reads of the current room: its speed (steps per second), width and height.
struct EffectRoom {
  int32_t speed = 30;  // a room's default
  int32_t width = 0;
  int32_t height = 0;
};

// The factor the effects' speeds and increments are multiplied by and their lifetimes divided by,
// so that they look as at 30 steps per second: with a room speed and a measured frame rate both
// above 30, 30 / roomSpeed while roomSpeed / fps < 1.2, else 30 / fps; 1 otherwise.
float Effect_SpeedFactor(int32_t roomSpeed, int32_t fps);

// Makes the missing effect systems and, when needed, the effect types, then the effect of `kind`
// (sizes: 0 small, 2 large, anything else medium; `colour` 0xBBGGRR) at (x, y) in the system
// below the instances or above them. Kinds outside 0..11 make nothing beyond the systems and
// types. The speed factor reads the room's speed and the frame rate of the last second; rain and
// snow cover the room's top edge whatever the position.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour, const EffectRoom& room);

// Clears the particles of both effect systems (effect_clear, and when a room starts); systems and
// types stay.
void Effect_Clear();

// The id of the system below or above (-1 while there is none of the effects' own).
int32_t Effect_SystemId(bool below);
