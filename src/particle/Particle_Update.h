// The step-by-step life of the particles in particle systems. An update of a system runs, in this
// order: ageing (particles whose age reaches their lifetime die and make their death particles,
// the others their step particles; particles made here are aged in the same pass), motion (speed,
// direction and angle increments, gravity, attractors, the direction and speed wiggles), the
// deflectors, changers and destroyers (particle/Particle_Emitter.h), the look (size, colour,
// alpha over the life), and last the emitters' streams, whose particles are first updated in the
// next update. Dead particles leave by an order-keeping compaction after the ageing and after the
// destroyers. Angles are degrees, counter-clockwise, y growing downwards; all arithmetic is single
// precision. Main thread only.
#pragma once

#include <cstdint>

// A triangle wave of `period` steps at `phase`: from -1 up to 1 and back. A particle has four,
// phased by its wiggle seed: direction (period 24, phase age + 3 * seed) and speed (20, age + 4 *
// seed) in the motion, angle (16, age + 2 * seed) and size (16, age + seed) in the drawing.
float Particle_Wiggle(int64_t phase, int32_t period);
// One update of the system, whatever its automatic-update flag; nothing unless the system is live.
void ParticleSystem_Update(int32_t id);
// One update of every live system whose automatic update is on, in id order (the table's size is
// read again after each system). Measured by the profiler as its own section.
void ParticleSystem_UpdateAll();
