// The particle engine's types and particles: the process-wide type table (named by slot index),
// the particle record, the range draw every random quantity of a particle comes from, the birth of
// a particle and its colour, and the creation of particles in a system.
//
// Types are not tied to rooms; they live from part_type_create until destroyed, and the whole
// table goes with Particle_DestroyAll (start-up) and Particle_Shutdown. A destroyed type keeps its
// slot and record (in use 0); particles of it that are still alive go on reading whatever record
// holds the id. The table lives in g_particle (particle/Particle_State.h) and is written only here.
//
// All arithmetic on particle quantities is single precision. Random quantities come from the one
// shared generator (base/Common.h) in a fixed order of draws. Main thread only.
#pragma once

#include <cstdint>

struct ParticleSystem;

// One particle type. Defaults are those of a cleared record; the fields marked "kept" keep their
// value when the record is cleared (a new slot starts them at 0).
struct ParticleType {
  uint8_t inUse = 1;  // nonzero: a live type
  int32_t sprite = -1;
  uint8_t animate = 1;
  uint8_t stretch = 0;
  uint8_t randomImage = 0;
  int32_t shape = 0;
  float sizeMin = 1.0f;
  float sizeMax = 1.0f;
  float sizeIncrement = 0.0f;
  float sizeWiggle = 0.0f;
  float xScale = 1.0f;
  float yScale = 1.0f;
  int32_t lifeMin = 100;
  int32_t lifeMax = 100;
  int32_t deathType = 0;
  int32_t deathNumber = 0;
  int32_t stepType = 0;
  int32_t stepNumber = 0;
  float speedMin = 0.0f;
  float speedMax = 0.0f;
  float speedIncrement = 0.0f;
  float speedWiggle = 0.0f;
  float directionMin = 0.0f;
  float directionMax = 0.0f;
  float directionIncrement = 0.0f;
  float directionWiggle = 0.0f;
  float gravityAmount = 0.0f;
  float gravityDirection = 270.0f;
  float angleMin = 0.0f;
  float angleMax = 0.0f;
  float angleIncrement = 0.0f;
  float angleWiggle = 0.0f;
  uint8_t angleRelative = 0;
  // 0 one colour, 1 two colours, 2 three colours, 3 RGB ranges, 4 HSV ranges, 5 mix.
  int32_t colourMode = 0;
  // By mode: colours 1 to 3 in [0..2]; the RGB or HSV ranges as pairs (min, max) of red or hue
  // [0, 1], green or saturation [2, 3], blue or value [4, 5], read as unsigned values. [3..5] kept.
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1.0f;   // at birth
  float alpha2 = 1.0f;   // at half life
  float alpha3 = 1.0f;   // at death
  uint8_t additive = 0;  // kept
};

// One live particle.
struct Particle {
  uint8_t alive;  // 0: removed at the next compaction
  int32_t type;
  int32_t age;  // updates since birth
  int32_t lifetime;
  float x, y;  // relative to the system's position
  float xPrevious, yPrevious;
  float speed;
  float direction;
  float angle;
  int32_t colour;
  float alpha;
  float size;  // never below 0
  int32_t firstImage;
  int32_t wiggleSeed;  // 0..99999, shifts the phase of the four wiggles
};

// The most particles one system holds (live ones and those waiting for the next compaction).
// Creation beyond it makes nothing and writes one line per system, so a type whose step or death
// particles make more of themselves ends its update and no request allocates without bound.
constexpr int32_t kParticleLimit = 1000000;

// ---- Types (each takes the type id first and does nothing for a bad id) ----

// A new type: the first slot whose in-use byte is not 1, else a new slot; in use and cleared.
// Answers the id.
int32_t ParticleType_Create();
// Clears the type, then frees its slot for reuse.
void ParticleType_Destroy(int32_t id);
// True when the id names a slot of the table whose type is in use.
bool ParticleType_Exists(int32_t id);
// Every field to its default but the kept ones.
void ParticleType_Clear(int32_t id);
// The shape; the sprite becomes -1.
void ParticleType_Shape(int32_t id, int32_t shape);
void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Scale(int32_t id, float x, float y);
void ParticleType_Life(int32_t id, int32_t min, int32_t max);
void ParticleType_Step(int32_t id, int32_t number, int32_t type);
void ParticleType_Death(int32_t id, int32_t number, int32_t type);
void ParticleType_Speed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Direction(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Orientation(int32_t id, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_Gravity(int32_t id, float amount, float direction);
void ParticleType_Blend(int32_t id, bool additive);
// The colour setters set the mode and the fields they name; the other fields stay.
void ParticleType_Colour1(int32_t id, int32_t c);                           // mode 0
void ParticleType_Colour2(int32_t id, int32_t c1, int32_t c2);              // mode 1
void ParticleType_Colour3(int32_t id, int32_t c1, int32_t c2, int32_t c3);  // mode 2
void ParticleType_ColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);  // mode 3
void ParticleType_ColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);                        // mode 4
void ParticleType_ColourMix(int32_t id, int32_t c1, int32_t c2);  // mode 5
// All three alphas a.
void ParticleType_Alpha1(int32_t id, float a);
// Alpha 1 = a1, alpha 2 = their mean, alpha 3 = a2.
void ParticleType_Alpha2(int32_t id, float a1, float a2);
void ParticleType_Alpha3(int32_t id, float a1, float a2, float a3);
// Frees every type record and the table, and counts the table's epoch up.
void ParticleType_DestroyAll();

// The record a particle of type `id` reads: the table's record for an id of the table (in use or
// not), a cleared record for any other.
const ParticleType& Particle_TypeOf(int32_t id);
// True when the id names a slot of the type table, in use or not.
bool Particle_TypeInTable(int32_t id);

// ---- Birth ----

// A draw between min and max: min when max - min <= 0; otherwise linear (distribution 0 and any
// unknown one), gaussian (1, crowding at the middle) or inverse gaussian (2, crowding at both
// ends).
float Particle_RandomRange(float min, float max, int32_t distribution);
// Fills `p` as a particle of `type` newly born at (x, y): alive, age 0, speed, direction, angle,
// lifetime (truncated), colour, alpha 1, size, first image and wiggle seed, drawn in that order.
void Particle_Init(Particle& p, float x, float y, int32_t type);
// The particle's colour: at birth (age 0 or lifetime 0 or less) colour 1 for modes 0 to 2, a draw
// for modes 3 to 5; later modes 1 and 2 follow the life fraction and the others keep the colour.
void Particle_ComputeColour(Particle& p, const ParticleType& type);

// ---- Creation in a system ----

// Appends `count` particles of `type` at (x, y), each born by Particle_Init. A bad system or type
// writes "part_particles_create :: particle system does not exist!" or "... particle type does not
// exist!" to the debug console once per call and makes nothing; a count of 0 or less makes
// nothing; the system's limit cuts the count.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count);
// The same, then each new particle takes `colour`.
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t count);
// ParticleSystem_CreateParticles on a system record (the type is checked, the system is not).
// Answers how many were made.
int32_t Particle_Create(ParticleSystem& system, float x, float y, int32_t type, int32_t count);
// How many of `wanted` more particles the system has room for; when that is fewer, the first time
// for the system, one line on the debug console.
int32_t Particle_Room(ParticleSystem& system, int64_t wanted);

// ---- Start and end ----

// Types first, then the systems: every record and both tables freed (start-up).
void Particle_DestroyAll();
// The same at shutdown, then the shape textures released (Particle_FreeShapes).
void Particle_Shutdown();
