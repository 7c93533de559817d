/*
 * Keeps the process-wide table of particle types and turns a type into particles. Type ids are
 * slot indices into g_particle.types. Live is the gate that every setter and ParticleType_Exists
 * pass through, while Particle_TypeOf serves particles, which read any slot of the table whether
 * it is in use or not. Particle_Create checks the type, makes room through Append and
 * Particle_Room, then births each new slot with Particle_Init. Particle_Init draws its quantities
 * from Particle_RandomRange in a fixed order and takes its colour from Particle_ComputeColour. The
 * colour setters and ParticleType_Clear share the colour array, whose upper three fields survive a
 * clear.
 */
#include "particle/Particle_Main.h"

#include <cmath>
#include <initializer_list>

#include "base/Common.h"
#include "base/VCL.h"
#include "particle/Particle_Draw.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"

namespace {

// The live type of `id`, or null.
ParticleType* Live(int32_t id) {
  GrowArray<ParticleType>& types = g_particle.types;
  // Only a zero in-use byte rejects a slot; any nonzero value counts as live.
  if (id < 0 || id >= types.Count() || types[id].inUse == 0) return nullptr;
  return &types[id];
}

// What a particle of a type outside the table reads.
const ParticleType kClearedType{};

// Narrows a RandomReal(1.0) draw to float. Each real draw in this file comes through here, so the
// order of calls fixes which generator value feeds which quantity.
float Uniform() { return static_cast<float>(RandomReal(1.0)); }

// A linear draw over a pair of unsigned range fields, truncated and kept to its low 8 bits.
uint8_t ChannelDraw(const ParticleType& type, int pair) {
  // The cast through uint32_t reads the stored int as unsigned before it becomes a float, so min
  // and max are never negative.
  const float min = static_cast<float>(static_cast<uint32_t>(type.colour[2 * pair]));
  const float max = static_cast<float>(static_cast<uint32_t>(type.colour[2 * pair + 1]));
  // Distribution 0 is linear, and when max <= min the draw is min itself. Example: min 0 and max
  // 255 give a value in that range, truncated toward zero; the uint8_t cast then keeps the low 8
  // bits.
  return static_cast<uint8_t>(num::TruncInt32(Particle_RandomRange(min, max, 0)));
}

uint32_t BirthColour(const ParticleType& type) {
  switch (type.colourMode) {
    // Channels are packed with red in the low byte: r 10, g 20 and b 30 give 10 + 5120 + 1966080 =
    // 1971210. The three draws happen in red, green, blue order.
    case 3: {
      const uint32_t r = ChannelDraw(type, 0);
      const uint32_t g = ChannelDraw(type, 1);
      const uint32_t b = ChannelDraw(type, 2);
      return r + 256 * g + 65536 * b;
    }
    // Hue, saturation and value are drawn in that order, and each is kept to one byte before the
    // conversion.
    case 4: {
      const uint8_t h = ChannelDraw(type, 0);
      const uint8_t s = ChannelDraw(type, 1);
      const uint8_t v = ChannelDraw(type, 2);
      return HSVToColour(h, s, v);
    }
    // A single uniform draw picks where the particle's colour lies between the two colours.
    case 5: return MergeColour(static_cast<uint32_t>(type.colour[0]), static_cast<uint32_t>(type.colour[1]), Uniform());
    // Modes 0 to 2 and any unknown mode start at colour 1, with no random draw.
    default: return static_cast<uint32_t>(type.colour[0]);
  }
}

// The first `count` slots after the live particles, made room for (the system's limit cuts
// `count`); answers how many.
int32_t Append(ParticleSystem& system, int32_t count) {
  // Particle_Room cuts count to what fits under kParticleLimit and never answers below 0, so the
  // new count cannot pass the limit.
  count = Particle_Room(system, count);
  system.particles.SetCount(static_cast<int64_t>(system.particles.Count()) + count);
  return count;
}

}  // namespace

// ---- Types ----

int32_t ParticleType_Create() {
  GrowArray<ParticleType>& types = g_particle.types;
  // Scans for the first slot whose in-use byte is not 1. When every slot is taken, the loop ends
  // at Count and a new slot is pushed.
  int32_t id = 0;
  while (id < types.Count() && types[id].inUse == 1) ++id;
  if (id == types.Count()) types.Push();  // zero bytes: the kept fields start at 0
  // In-use must be set before ParticleType_Clear, which goes through Live and would do nothing on
  // a slot with in-use 0. The clear then keeps this byte.
  types[id].inUse = 1;
  ParticleType_Clear(id);
  return id;
}

void ParticleType_Destroy(int32_t id) {
  if (ParticleType* type = Live(id)) {
    // The type is cleared while still live, since Clear passes through Live. The record stays in
    // its slot, so particles of this id go on reading default values.
    ParticleType_Clear(id);
    type->inUse = 0;
  }
}

bool ParticleType_Exists(int32_t id) { return Live(id) != nullptr; }

void ParticleType_Clear(int32_t id) {
  ParticleType* type = Live(id);
  if (type == nullptr) return;
  // Starts from the defaults of ParticleType, then copies back the in-use byte, colour fields 3 to
  // 5 and additive.
  ParticleType cleared;
  cleared.inUse = type->inUse;
  for (int k = 3; k < 6; ++k) cleared.colour[k] = type->colour[k];
  cleared.additive = type->additive;
  *type = cleared;
}

void ParticleType_Shape(int32_t id, int32_t shape) {
  if (ParticleType* type = Live(id)) {
    type->shape = shape;
    type->sprite = -1;
  }
}

void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* type = Live(id)) {
    type->sprite = sprite;
    type->animate = animate ? 1 : 0;
    type->stretch = stretch ? 1 : 0;
    type->randomImage = random ? 1 : 0;
  }
}

void ParticleType_Size(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* type = Live(id)) {
    type->sizeMin = min;
    type->sizeMax = max;
    type->sizeIncrement = increment;
    type->sizeWiggle = wiggle;
  }
}

void ParticleType_Scale(int32_t id, float x, float y) {
  if (ParticleType* type = Live(id)) {
    type->xScale = x;
    type->yScale = y;
  }
}

void ParticleType_Life(int32_t id, int32_t min, int32_t max) {
  if (ParticleType* type = Live(id)) {
    type->lifeMin = min;
    type->lifeMax = max;
  }
}

void ParticleType_Step(int32_t id, int32_t number, int32_t stepType) {
  if (ParticleType* type = Live(id)) {
    type->stepNumber = number;
    type->stepType = stepType;
  }
}

void ParticleType_Death(int32_t id, int32_t number, int32_t deathType) {
  if (ParticleType* type = Live(id)) {
    type->deathNumber = number;
    type->deathType = deathType;
  }
}

void ParticleType_Speed(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* type = Live(id)) {
    type->speedMin = min;
    type->speedMax = max;
    type->speedIncrement = increment;
    type->speedWiggle = wiggle;
  }
}

void ParticleType_Direction(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* type = Live(id)) {
    type->directionMin = min;
    type->directionMax = max;
    type->directionIncrement = increment;
    type->directionWiggle = wiggle;
  }
}

void ParticleType_Orientation(int32_t id, float min, float max, float increment, float wiggle, bool relative) {
  if (ParticleType* type = Live(id)) {
    type->angleMin = min;
    type->angleMax = max;
    type->angleIncrement = increment;
    type->angleWiggle = wiggle;
    type->angleRelative = relative ? 1 : 0;
  }
}

void ParticleType_Gravity(int32_t id, float amount, float direction) {
  if (ParticleType* type = Live(id)) {
    type->gravityAmount = amount;
    type->gravityDirection = direction;
  }
}

void ParticleType_Blend(int32_t id, bool additive) {
  if (ParticleType* type = Live(id)) type->additive = additive ? 1 : 0;
}

namespace {

// Sets the mode and the first `n` colour fields.
void SetColours(int32_t id, int32_t mode, std::initializer_list<int32_t> colours) {
  // Writes the given values into colour[0] onward, in order. A call with two values therefore
  // leaves colour[2] to colour[5] as they were; no list passed here is longer than six.
  ParticleType* type = Live(id);
  if (type == nullptr) return;
  type->colourMode = mode;
  int k = 0;
  for (int32_t c : colours) type->colour[k++] = c;
}

}  // namespace

void ParticleType_Colour1(int32_t id, int32_t c) { SetColours(id, 0, {c}); }
void ParticleType_Colour2(int32_t id, int32_t c1, int32_t c2) { SetColours(id, 1, {c1, c2}); }
void ParticleType_Colour3(int32_t id, int32_t c1, int32_t c2, int32_t c3) { SetColours(id, 2, {c1, c2, c3}); }
void ParticleType_ColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax) {
  SetColours(id, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_ColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax) {
  SetColours(id, 4, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_ColourMix(int32_t id, int32_t c1, int32_t c2) { SetColours(id, 5, {c1, c2}); }

void ParticleType_Alpha1(int32_t id, float a) { ParticleType_Alpha3(id, a, a, a); }
// The middle alpha is the mean: a1 1.0 and a2 0.0 give alphas 1.0, 0.5 and 0.0.
void ParticleType_Alpha2(int32_t id, float a1, float a2) { ParticleType_Alpha3(id, a1, (a1 + a2) / 2.0f, a2); }
void ParticleType_Alpha3(int32_t id, float a1, float a2, float a3) {
  if (ParticleType* type = Live(id)) {
    type->alpha1 = a1;
    type->alpha2 = a2;
    type->alpha3 = a3;
  }
}

void ParticleType_DestroyAll() {
  // Freeing the table puts every earlier id outside it, so Particle_TypeOf answers the cleared
  // default for those ids. The epoch count lets holders of old ids tell that this happened.
  g_particle.types.Free();
  ++g_particle.typeTableEpoch;
}

bool Particle_TypeInTable(int32_t id) {
  // The unsigned casts turn a negative id into a huge value, so one comparison rejects both ends:
  // -1 becomes 4294967295.
  return static_cast<uint32_t>(id) < static_cast<uint32_t>(g_particle.types.Count());
}

const ParticleType& Particle_TypeOf(int32_t id) {
  // Ids outside the table get the shared default record, so particles whose type left the table
  // read the defaults of a cleared type.
  return Particle_TypeInTable(id) ? g_particle.types[id] : kClearedType;
}

// ---- Birth ----

float Particle_RandomRange(float min, float max, int32_t distribution) {
  const float range = max - min;
  // The negated test also returns min when the range is NaN, not only when it is zero or negative.
  if (!(range > 0.0f)) return min;
  if (distribution != 1 && distribution != 2) return min + Uniform() * range;
  float g = 0.0f;
  do {
    // Rejection sampling: g is uniform over [-3, 3] and kept with chance exp(-g*g/2), which gives
    // a normal curve cut off at three standard deviations. Each try costs two draws.
    g = (Uniform() - 0.5f) * 6.0f;
  } while (!(Uniform() < std::exp(-0.5f * g * g)));
  // Gaussian: g from -3 to 3 maps to 0 to 1 of the range, so g 0 lands in the middle.
  if (distribution == 1) return min + ((g + 3.0f) / 6.0f) * range;
  // Inverse: negative g is moved up by 6, so g in [0, 6) puts the crowded values just above 0 at
  // the low end and those just below 0 at the high end. Example: g -0.5 becomes 5.5, which is min
  // + 0.917 of the range.
  if (g < 0.0f) g += 6.0f;
  return min + (g / 6.0f) * range;
}

void Particle_Init(Particle& p, float x, float y, int32_t typeId) {
  const ParticleType& type = Particle_TypeOf(typeId);
  // Zeroes every field first, so nothing of the slot's previous particle carries over.
  p = Particle{};
  p.alive = 1;
  p.type = typeId;
  p.x = p.xPrevious = x;
  p.y = p.yPrevious = y;
  // The draw order of speed, direction, angle, lifetime, colour, size, image and wiggle seed is
  // part of the behaviour; reordering changes every particle made from the same generator state.
  p.speed = Particle_RandomRange(type.speedMin, type.speedMax, 0);
  p.direction = Particle_RandomRange(type.directionMin, type.directionMax, 0);
  p.angle = Particle_RandomRange(type.angleMin, type.angleMax, 0);
  p.lifetime =
      num::TruncInt32(Particle_RandomRange(static_cast<float>(type.lifeMin), static_cast<float>(type.lifeMax), 0));
  p.age = 0;
  // Age is already 0 here, so this takes the birth-colour path.
  Particle_ComputeColour(p, type);
  p.alpha = type.alpha1;
  p.size = Particle_RandomRange(type.sizeMin, type.sizeMax, 0);
  // The image draw happens only when randomImage is set, so turning it on shifts every draw that
  // follows.
  p.firstImage = type.randomImage != 0 ? RandomInt(10000) : 0;
  p.wiggleSeed = RandomInt(100000);
}

void Particle_ComputeColour(Particle& p, const ParticleType& type) {
  // A lifetime of 0 or less always takes the birth path, which also keeps the divisions below from
  // dividing by zero.
  if (p.age <= 0 || p.lifetime <= 0) {
    p.colour = static_cast<int32_t>(BirthColour(type));
    return;
  }
  const auto c = [&type](int k) { return static_cast<uint32_t>(type.colour[k]); };
  // Modes other than 1 and 2 keep whatever colour the particle holds, including one set after
  // birth.
  if (type.colourMode == 1) {
    float t = static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    // Mode 1 holds colour 2 once age passes the lifetime.
    if (t > 1.0f) t = 1.0f;
    p.colour = static_cast<int32_t>(MergeColour(c(0), c(1), t));
  } else if (type.colourMode == 2) {
    // t runs from 0 to 2 over the life. Example: age 30 of lifetime 40 gives t 1.5, which blends
    // colour 2 toward colour 3 by 0.5.
    const float t = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    if (t > 2.0f) {
      p.colour = static_cast<int32_t>(MergeColour(c(1), c(2), 1.0f));
    } else if (t < 1.0f) {
      p.colour = static_cast<int32_t>(MergeColour(c(0), c(1), t));
    } else {
      p.colour = static_cast<int32_t>(MergeColour(c(1), c(2), t - 1.0f));
    }
  }
}

// ---- Creation ----

int32_t Particle_Room(ParticleSystem& system, int64_t wanted) {
  // Room counts from the current count, which includes dead records waiting for compaction.
  const int64_t room = kParticleLimit - static_cast<int64_t>(system.particles.Count());
  // A wanted count of 0 or less answers 0.
  if (wanted <= room) return wanted > 0 ? static_cast<int32_t>(wanted) : 0;
  // The limit line is written once per system; the fresh record that ParticleSystem_Clear installs
  // resets the flag to 0.
  if (system.limitReported == 0) {
    system.limitReported = 1;
    DebugConsole->Output("part_particles_create :: particle system is full (%d particles), no more are made\n",
                         kParticleLimit);
  }
  // Example: with 999990 particles and 20 wanted, this answers 10.
  return room > 0 ? static_cast<int32_t>(room) : 0;
}

int32_t Particle_Create(ParticleSystem& system, float x, float y, int32_t type, int32_t count) {
  // The type is checked before the count, so a bad type is reported even for a count of 0.
  if (!ParticleType_Exists(type)) {
    DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
    return 0;
  }
  if (count <= 0) return 0;
  // New particles go right after the existing records, starting at the old count.
  const int32_t first = system.particles.Count();
  const int32_t made = Append(system, count);
  // The pointer is taken after Append, which resized the array.
  Particle* particles = system.particles.Data();
  for (int32_t i = first; i < first + made; ++i) Particle_Init(particles[i], x, y, type);
  return made;
}

namespace {

// For a bad id, writes the missing-system line and answers null.
ParticleSystem* SystemForCreation(int32_t id) {
  ParticleSystem* system = ParticleSystem_Find(id);
  if (system == nullptr) DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
  return system;
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t count) {
  if (ParticleSystem* system = SystemForCreation(id)) Particle_Create(*system, x, y, type, count);
}

void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, int32_t colour, int32_t count) {
  ParticleSystem* system = SystemForCreation(id);
  if (system == nullptr) return;
  const int32_t made = Particle_Create(*system, x, y, type, count);
  const int32_t end = system->particles.Count();
  // The new particles are the last `made` records, so counting back from the end reaches exactly
  // them. For modes 1 and 2, the next colour computation after aging overwrites this colour.
  for (int32_t i = end - made; i < end; ++i) system->particles[i].colour = colour;
}

// ---- Start and end ----

void Particle_DestroyAll() {
  // Types are destroyed first, then the systems.
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
}

void Particle_Shutdown() {
  Particle_DestroyAll();
  // Also releases the shape textures, which Particle_DestroyAll leaves in place.
  Particle_FreeShapes();
}
