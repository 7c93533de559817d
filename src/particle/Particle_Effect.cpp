/*
 * Makes the built-in effects (explosions, rings, smoke, rain, snow and others) on two particle
 * systems created on demand, one at a large positive depth and one at a large negative depth.
 * Effect_Create first makes sure the two systems and the effect type table exist. It then sets up
 * the particle types again for the requested kind and size on every call and emits their
 * particles. A speed factor e scales speed, growth, shrinking and gravity and divides lifetimes,
 * so effects keep much the same timing at higher room speeds. Each system is identified by its id
 * together with its serial, so a system destroyed elsewhere is made again.
 */
#include "particle/Particle_Effect.h"

#include "base/Common.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "platform/Numeric.h"
#include "support/Support_State.h"

namespace {

constexpr float kDepthBelow = 100000.0f;
constexpr float kDepthAbove = -100000.0f;

// Where each kind's types lie among the 35: the explosion's two per size first, then one per size
// for each kind from ring to cloud, then rain and snow.
constexpr int32_t kFirstPerSizeType = 6;
// With nine per-size kinds from ring to cloud, 6 + 9 × 3 puts rain at 33 and snow at 34.
constexpr int32_t kRainType = 33;
constexpr int32_t kSnowType = 34;

// Values for small, medium and large.
using BySize = float[3];

// One effect request, with its speed factor worked out.
struct Request {
  int32_t system;
  float x, y;
  int32_t size;  // 0 small, 1 medium, 2 large
  int32_t colour;
  // e is the factor from Effect_SpeedFactor.
  float e;
  // A reference: a Request must not outlive the room passed to Effect_Create.
  const EffectRoom& room;
};

int32_t Nearest(float v) { return num::RoundInt32(v); }

// Assumes the kinds from ring to cloud are consecutive; a medium ring uses entry 6 + 0 + 1 = 7.
int32_t TypeOfKind(int32_t kind, int32_t size) {
  return g_particle.effects.types[kFirstPerSizeType + (kind - kEffectRing) * 3 + size];
}

void Make(const Request& r, int32_t type, float x, float y, int32_t count) {
  ParticleSystem_CreateParticlesColour(r.system, x, y, type, r.colour, count);
}

// A random offset of -r .. r - 1 added to the given position, the y draw made first.
void MakeAround(const Request& r, int32_t type, int32_t radius, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    // Drawing y before x fixes the order in which the random sequence is used, so the positions
    // that result stay the same for a given sequence; radius 5 gives offsets -5..4.
    const int32_t dy = RandomInt(2 * radius);
    const int32_t dx = RandomInt(2 * radius);
    Make(r, type, r.x - static_cast<float>(radius) + static_cast<float>(dx),
         r.y - static_cast<float>(radius) + static_cast<float>(dy), 1);
  }
}

// A position on the room's top edge: x from RandomReal(1) * 1.2 * width shifted by `xShift`, y from
// -30 to -10, the y draw made first.
void MakeOnTopEdge(const Request& r, int32_t type, float xShift, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    const double y = RandomReal(20.0) - 30.0;
    // Scaling by 1.2 lets particles start past the right edge, and snow's -60 shift moves the
    // range left to match its drift.
    const double x = RandomReal(1.0) * 1.2 * r.room.width + xShift;
    Make(r, type, static_cast<float>(x), static_cast<float>(y), 1);
  }
}

void Explosion(const Request& r) {
  static const BySize a = {0.1f, 0.3f, 0.4f};
  static const BySize grow = {0.05f, 0.1f, 0.2f};
  static const BySize speed = {2.0f, 4.0f, 7.0f};
  static const BySize slow = {-0.1f, -0.18f, -0.2f};
  static const BySize shortLife = {10.0f, 12.0f, 15.0f};
  static const BySize longLife = {15.0f, 17.0f, 20.0f};
  static const BySize centreGrow = {0.1f, 0.2f, 0.4f};
  const int32_t i = r.size;
  const float e = r.e;
  // The explosion owns two types per size, at 2i and 2i+1, unlike the per-kind layout of
  // TypeOfKind.
  const int32_t burst = g_particle.effects.types[2 * i];
  ParticleType_Shape(burst, 10);
  ParticleType_Size(burst, a[i], a[i], grow[i] * e, 0.0f);
  ParticleType_Orientation(burst, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_Direction(burst, 0.0f, 360.0f, 0.0f, 0.0f);
  ParticleType_Speed(burst, speed[i] * e, speed[i] * e, slow[i] * e, 0.0f);
  ParticleType_Alpha2(burst, 0.6f, 0.0f);
  // Lifetimes are divided by e: with e 0.5, a medium burst lives 24 to 34 steps.
  ParticleType_Life(burst, Nearest(shortLife[i] / e), Nearest(longLife[i] / e));
  Make(r, burst, r.x, r.y, 20);
  const int32_t centre = g_particle.effects.types[2 * i + 1];
  ParticleType_Shape(centre, 10);
  ParticleType_Size(centre, a[i], a[i], centreGrow[i] * e, 0.0f);
  ParticleType_Orientation(centre, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_Alpha2(centre, 0.8f, 0.0f);
  ParticleType_Life(centre, Nearest(longLife[i] / e), Nearest(longLife[i] / e));
  // The centre particle is always emitted with colour 0, not the request colour.
  ParticleSystem_CreateParticlesColour(r.system, r.x, r.y, centre, 0, 1);
}

// The ring and the ellipse (a ring squeezed to half its height).
void Ring(const Request& r, int32_t kind) {
  static const BySize ringGrow = {0.15f, 0.25f, 0.4f};
  static const BySize ellipseGrow = {0.2f, 0.35f, 0.6f};
  static const BySize shortLife = {10.0f, 13.0f, 18.0f};
  static const BySize longLife = {12.0f, 15.0f, 20.0f};
  const int32_t i = r.size;
  const float e = r.e;
  const int32_t t = TypeOfKind(kind, i);
  ParticleType_Shape(t, 6);
  ParticleType_Alpha2(t, 1.0f, 0.0f);
  // Particles start at size 0 and only grow.
  ParticleType_Size(t, 0.0f, 0.0f, (kind == kEffectRing ? ringGrow : ellipseGrow)[i] * e, 0.0f);
  if (kind == kEffectEllipse) ParticleType_Scale(t, 1.0f, 0.5f);
  ParticleType_Life(t, Nearest(shortLife[i] / e), Nearest(longLife[i] / e));
  Make(r, t, r.x, r.y, 1);
}

void Firework(const Request& r) {
  static const BySize speed = {3.0f, 6.0f, 8.0f};
  static const BySize shortLife = {15.0f, 20.0f, 30.0f};
  static const BySize longLife = {25.0f, 30.0f, 40.0f};
  static const BySize gravity = {0.1f, 0.15f, 0.17f};
  static const int32_t counts[3] = {75, 150, 250};
  const int32_t i = r.size;
  const float e = r.e;
  // Every size shares the medium slot's type, so only the speed, life, gravity and count vary with
  // size.
  const int32_t t = TypeOfKind(kEffectFirework, 1);  // one type for every size
  ParticleType_Shape(t, 8);
  ParticleType_Size(t, 0.1f, 0.2f, 0.0f, 0.0f);
  ParticleType_Speed(t, 0.5f * e, speed[i] * e, 0.0f, 0.0f);
  ParticleType_Direction(t, 0.0f, 360.0f, 0.0f, 0.0f);
  ParticleType_Alpha2(t, 1.0f, 0.4f);
  ParticleType_Life(t, Nearest(shortLife[i] / e), Nearest(longLife[i] / e));
  ParticleType_Gravity(t, gravity[i] * e, 270.0f);
  Make(r, t, r.x, r.y, counts[i]);
}

// Smoke, and smoke rising straight up.
void Smoke(const Request& r, int32_t kind) {
  static const BySize sizeMin = {0.2f, 0.4f, 0.4f};
  static const BySize sizeMax = {0.4f, 0.7f, 1.0f};
  static const BySize life = {25.0f, 30.0f, 50.0f};
  static const BySize speedMin = {3.0f, 5.0f, 6.0f};
  static const BySize speedMax = {4.0f, 6.0f, 7.0f};
  static const int32_t counts[3] = {6, 11, 16};
  static const int32_t radii[3] = {5, 15, 30};
  const int32_t i = r.size;
  const float e = r.e;
  const int32_t t = TypeOfKind(kind, i);
  ParticleType_Shape(t, 12);
  ParticleType_Size(t, sizeMin[i], sizeMax[i], -0.01f * e, 0.0f);
  ParticleType_Alpha2(t, 0.4f, 0.0f);
  ParticleType_Life(t, Nearest(life[i] / e), Nearest(life[i] / e));
  // Plain smoke sets no speed or direction of its own.
  if (kind == kEffectSmokeUp) {
    ParticleType_Speed(t, speedMin[i] * e, speedMax[i] * e, 0.0f, 0.0f);
    ParticleType_Direction(t, 90.0f, 90.0f, 0.0f, 0.0f);
  }
  MakeAround(r, t, radii[i], counts[i]);
}

// The star, the spark and the flare: one particle that shrinks.
void Shrinking(const Request& r, int32_t kind) {
  static const BySize sizeMin = {0.4f, 0.75f, 1.2f};
  static const BySize starMax = {0.3f, 0.75f, 1.2f};
  static const BySize shrink = {-0.02f, -0.03f, -0.04f};
  static const BySize life = {20.0f, 25.0f, 30.0f};
  const int32_t i = r.size;
  const float e = r.e;
  const int32_t t = TypeOfKind(kind, i);
  // The kind picks the shape, and the size row picks size, shrink rate and life.
  ParticleType_Shape(t, kind == kEffectStar ? 4 : kind == kEffectSpark ? 9 : 8);
  ParticleType_Size(t, sizeMin[i], (kind == kEffectStar ? starMax : sizeMin)[i], shrink[i] * e, 0.0f);
  ParticleType_Orientation(t, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_Life(t, Nearest(life[i] / e), Nearest(life[i] / e));
  Make(r, t, r.x, r.y, 1);
}

void Cloud(const Request& r) {
  static const BySize size = {2.0f, 4.0f, 8.0f};
  const int32_t i = r.size;
  const int32_t t = TypeOfKind(kEffectCloud, i);
  ParticleType_Shape(t, 11);
  ParticleType_Size(t, size[i], size[i], 0.0f, 0.0f);
  ParticleType_Scale(t, 1.0f, 0.5f);
  ParticleType_Alpha3(t, 0.0f, 0.3f, 0.0f);
  // Fades in and out over 100/e steps.
  ParticleType_Life(t, Nearest(100.0f / r.e), Nearest(100.0f / r.e));
  Make(r, t, r.x, r.y, 1);
}

void Rain(const Request& r) {
  static const int32_t counts[3] = {2, 5, 9};
  const float e = r.e;
  const int32_t t = g_particle.effects.types[kRainType];
  ParticleType_Shape(t, 3);
  ParticleType_Size(t, 0.2f, 0.3f, 0.0f, 0.0f);
  ParticleType_Orientation(t, 0.0f, 0.0f, 0.0f, 0.0f, true);
  ParticleType_Speed(t, 7.0f * e, 7.0f * e, 0.0f, 0.0f);
  ParticleType_Direction(t, 260.0f, 260.0f, 0.0f, 0.0f);
  ParticleType_Alpha1(t, 0.4f);
  // Lifetime follows room height: a 480-pixel room at e 1 gives 96 steps.
  const int32_t life = Nearest(static_cast<float>(r.room.height) * 0.2f / e);
  ParticleType_Life(t, life, life);
  MakeOnTopEdge(r, t, 0.0f, counts[r.size]);
}

void Snow(const Request& r) {
  static const int32_t counts[3] = {1, 3, 7};
  const float e = r.e;
  const int32_t t = g_particle.effects.types[kSnowType];
  ParticleType_Shape(t, 13);
  ParticleType_Size(t, 0.1f, 0.25f, 0.0f, 0.0f);
  ParticleType_Alpha1(t, 0.6f);
  ParticleType_Orientation(t, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_Speed(t, 2.5f * e, 3.0f * e, 0.0f, 0.0f);
  ParticleType_Direction(t, 240.0f, 300.0f, 0.0f, 20.0f);
  const int32_t life = Nearest(static_cast<float>(r.room.height) * 0.5f / e);
  ParticleType_Life(t, life, life);
  MakeOnTopEdge(r, t, -60.0f, counts[r.size]);
}

bool Owned(const EffectSystem& system) {
  // Serial 0 means never made; a serial that no longer matches means the id now belongs to another
  // system or to none.
  return system.serial != 0 && ParticleSystem_Serial(system.id) == system.serial;
}

void EnsureSystem(EffectSystem& system, float depth) {
  if (Owned(system)) return;
  system.id = ParticleSystem_Create();
  system.serial = ParticleSystem_Serial(system.id);
  // The depth is set only when the system is made.
  ParticleSystem_Depth(system.id, depth);
}

void EnsureSystemsAndTypes() {
  EffectState& effects = g_particle.effects;
  EnsureSystem(effects.below, kDepthBelow);
  EnsureSystem(effects.above, kDepthAbove);
  // The types are made again, all of them, whenever g_particle.typeTableEpoch differs from the one
  // recorded when they were made.
  if (effects.typesMade && effects.typeTableEpoch == g_particle.typeTableEpoch) return;
  for (int32_t& type : effects.types) type = ParticleType_Create();
  effects.typesMade = true;
  effects.typeTableEpoch = g_particle.typeTableEpoch;
}

}  // namespace

float Effect_SpeedFactor(int32_t roomSpeed, int32_t fps) {
  // At 30 or below on either side the factor is 1; room speed 60 at 60 fps gives 30/60 = 0.5, and
  // room speed 60 at 40 fps (ratio 1.5) gives 30/40 = 0.75.
  if (roomSpeed <= 30 || fps <= 30) return 1.0f;
  const float s = static_cast<float>(roomSpeed);
  const float f = static_cast<float>(fps);
  return s / f < 1.2f ? 30.0f / s : 30.0f / f;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour, const EffectRoom& room) {
  // Runs before the kind is checked, so an unknown kind still makes the systems and types, then
  // draws nothing.
  EnsureSystemsAndTypes();
  const EffectState& effects = g_particle.effects;
  // Any size other than 0 or 2 counts as medium; 5 gives 1.
  const Request r{below ? effects.below.id : effects.above.id,
                  x,
                  y,
                  size == 0   ? 0
                  : size == 2 ? 2
                              : 1,
                  colour,
                  Effect_SpeedFactor(room.speed, g_support.frameLoop.fps),
                  room};
  switch (kind) {
    case kEffectExplosion: Explosion(r); break;
    case kEffectRing:
    case kEffectEllipse: Ring(r, kind); break;
    case kEffectFirework: Firework(r); break;
    case kEffectSmoke:
    case kEffectSmokeUp: Smoke(r, kind); break;
    case kEffectStar:
    case kEffectSpark:
    case kEffectFlare: Shrinking(r, kind); break;
    case kEffectCloud: Cloud(r); break;
    case kEffectRain: Rain(r); break;
    case kEffectSnow: Snow(r); break;
    default: break;
  }
}

void Effect_Clear() {
  const EffectState& effects = g_particle.effects;
  // Systems that are not owned are left alone.
  for (const EffectSystem* system : {&effects.below, &effects.above}) {
    if (Owned(*system)) ParticleSystem_ClearParticles(system->id);
  }
}

int32_t Effect_SystemId(bool below) {
  const EffectSystem& system = below ? g_particle.effects.below : g_particle.effects.above;
  // Returns -1 while the system does not exist or is no longer the one this file made.
  return Owned(system) ? system.id : -1;
}
