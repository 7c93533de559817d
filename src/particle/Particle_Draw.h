// How particle systems are drawn, and the textures of the 14 built-in particle shapes.
//
// A particle is drawn either as a frame of its type's sprite (through SpriteDraw, at its exact
// position) or, when the type has no sprite that exists, as its shape: a 64 x 64 white texture
// whose alpha carries the shape, tinted by the particle colour, drawn as two triangles centred on
// the particle's position truncated to whole pixels. Additive types switch the blend mode for as
// long as they last; after a system the blend mode is normal.
//
// The shape textures live in g_particle.shapeTextures (particle/Particle_State.h), slots 0..13 the
// shapes (entries 1..14 of the program's embedded files), slot 14 a 64 x 64 opaque white square,
// slot 15 empty; they exist from start-up (Particle_InitShapes) until Particle_Shutdown or a
// runtime reset, and are written only here. Main thread only.
#pragma once

#include <cstdint>

struct ParticleSystem;

// Releases whatever the slots hold, then fills slots 0..13 with the embedded shape images and
// slot 14 with the white square (a "RAW " image of 16,400 bytes made and released here). A slot
// whose texture cannot be made stays empty. Needs the graphics device.
void Particle_InitShapes();
// Releases the shape textures and empties the slots.
void Particle_FreeShapes();

// Draws the system's particles, from the first when it draws old to new, else from the last. A
// particle with a lifetime below 1, a type whose sprite has no images or whose shape lies outside
// 0..13 ends the drawing there (the particles before it stay drawn); a shape whose slot is empty
// draws nothing for that particle. Then the blend mode is set back to normal.
void ParticleSystem_Draw(const ParticleSystem& system);
// ParticleSystem_Draw on a live system (nothing for a bad id), with the texture interpolation
// setting read before and put back after (part_system_drawit, and room drawing).
void ParticleSystem_DrawIt(int32_t id);
