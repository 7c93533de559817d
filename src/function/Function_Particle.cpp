#include "function/Function_Particle.h"

#include "function/Function_Args.h"
#include "particle/Particle_Draw.h"
#include "particle/Particle_Effect.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Update.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"

namespace {

// Ids, counts, shapes, kinds, colours, lives and step or death numbers: the nearest integer,
// halves to even. Positions, sizes, speeds, directions, alphas and the like: single precision.
using I = RoundFromReal;
using S = Single;

// What the effects read of the current room (speed 30 and no size while there is none).
EffectRoom CurrentEffectRoom() {
  // The room is read again on every effect call rather than kept from an earlier one. Speed, width
  // and height therefore always come from whichever room is current when the script makes the
  // call.
  const CRoom* room = g_room.run.current;
  // With no current room the effect still gets created, but it is given a zero width and height.
  // Any placement or sizing that Effect_Create derives from the room then works from that empty
  // size.
  if (room == nullptr) return EffectRoom{kRoomDefaultSpeed, 0, 0};
  // The three values go in the order speed, width, height, the same order as the fallback on the
  // line above. Keep both lines in step if EffectRoom changes.
  return EffectRoom{room->m_Speed, room->m_Width, room->m_Height};
}

// Script arguments arrive as kind (I), x and y (S), size (I) and colour (I), following the
// effect_create_below row. This wrapper's only contribution is the leading true passed to
// Effect_Create.
void EffectCreateBelow(int32_t kind, float x, float y, int32_t size, int32_t colour) {
  // Passing true is the only difference from EffectCreateAbove, which passes false. For example,
  // effect_create_below(k, 10.5, 20, 1, c) calls Effect_Create(true, k, 10.5f, 20.0f, 1, c, room).
  Effect_Create(true, kind, x, y, size, colour, CurrentEffectRoom());
}

// This is a mirror of EffectCreateBelow, with the same argument rules taken from its own row.
void EffectCreateAbove(int32_t kind, float x, float y, int32_t size, int32_t colour) {
  // The room values are taken here, at call time, exactly as in the below variant. An above effect
  // and a below effect created in the same step therefore see the same room.
  Effect_Create(false, kind, x, y, size, colour, CurrentEffectRoom());
}

// Every row in the order the group registers them (their call numbers follow from it); names
// written more than once share one implementation.
const BuiltinSpec kParticleBuiltins[] = {
    // Types
    Bind<"part_type_create", &ParticleType_Create>(),
    Bind<"part_type_destroy", &ParticleType_Destroy, I>(),
    Bind<"part_type_exists", &ParticleType_Exists, I>(),
    Bind<"part_type_clear", &ParticleType_Clear, I>(),
    Bind<"part_type_shape", &ParticleType_Shape, I, I>(),
    Bind<"part_type_sprite", &ParticleType_Sprite, I, I, Flag, Flag, Flag>(),
    Bind<"part_type_size", &ParticleType_Size, I, S, S, S, S>(),
    Bind<"part_type_scale", &ParticleType_Scale, I, S, S>(),
    Bind<"part_type_life", &ParticleType_Life, I, I, I>(),
    Bind<"part_type_step", &ParticleType_Step, I, I, I>(),
    Bind<"part_type_death", &ParticleType_Death, I, I, I>(),
    Bind<"part_type_speed", &ParticleType_Speed, I, S, S, S, S>(),
    Bind<"part_type_direction", &ParticleType_Direction, I, S, S, S, S>(),
    Bind<"part_type_orientation", &ParticleType_Orientation, I, S, S, S, S, Flag>(),
    Bind<"part_type_gravity", &ParticleType_Gravity, I, S, S>(),
    Bind<"part_type_color_mix", &ParticleType_ColourMix, I, I, I>(),
    Bind<"part_type_colour_mix", &ParticleType_ColourMix, I, I, I>(),
    Bind<"part_type_color_rgb", &ParticleType_ColourRGB, I, I, I, I, I, I, I>(),
    Bind<"part_type_colour_rgb", &ParticleType_ColourRGB, I, I, I, I, I, I, I>(),
    Bind<"part_type_color_hsv", &ParticleType_ColourHSV, I, I, I, I, I, I, I>(),
    Bind<"part_type_colour_hsv", &ParticleType_ColourHSV, I, I, I, I, I, I, I>(),
    Bind<"part_type_color1", &ParticleType_Colour1, I, I>(),
    Bind<"part_type_colour1", &ParticleType_Colour1, I, I>(),
    Bind<"part_type_color2", &ParticleType_Colour2, I, I, I>(),
    Bind<"part_type_colour2", &ParticleType_Colour2, I, I, I>(),
    Bind<"part_type_color3", &ParticleType_Colour3, I, I, I, I>(),
    Bind<"part_type_colour3", &ParticleType_Colour3, I, I, I, I>(),
    Bind<"part_type_color", &ParticleType_Colour3, I, I, I, I>(),
    Bind<"part_type_colour", &ParticleType_Colour3, I, I, I, I>(),
    Bind<"part_type_alpha1", &ParticleType_Alpha1, I, S>(),
    Bind<"part_type_alpha2", &ParticleType_Alpha2, I, S, S>(),
    Bind<"part_type_alpha3", &ParticleType_Alpha3, I, S, S, S>(),
    Bind<"part_type_alpha", &ParticleType_Alpha3, I, S, S, S>(),
    Bind<"part_type_blend", &ParticleType_Blend, I, Flag>(),
    // Systems and particles
    Bind<"part_system_create", &ParticleSystem_Create>(),
    Bind<"part_system_destroy", &ParticleSystem_Destroy, I>(),
    Bind<"part_system_exists", &ParticleSystem_Exists, I>(),
    Bind<"part_system_clear", &ParticleSystem_Clear, I>(),
    Bind<"part_system_draw_order", &ParticleSystem_DrawOrder, I, Flag>(),
    Bind<"part_system_depth", &ParticleSystem_Depth, I, S>(),
    Bind<"part_system_position", &ParticleSystem_Position, I, S, S>(),
    Bind<"part_system_automatic_update", &ParticleSystem_AutomaticUpdate, I, Flag>(),
    Bind<"part_system_automatic_draw", &ParticleSystem_AutomaticDraw, I, Flag>(),
    Bind<"part_system_update", &ParticleSystem_Update, I>(),
    Bind<"part_system_drawit", &ParticleSystem_DrawIt, I>(),
    Bind<"part_particles_create", &ParticleSystem_CreateParticles, I, S, S, I, I>(),
    Bind<"part_particles_create_color", &ParticleSystem_CreateParticlesColour, I, S, S, I, I, I>(),
    Bind<"part_particles_create_colour", &ParticleSystem_CreateParticlesColour, I, S, S, I, I, I>(),
    Bind<"part_particles_clear", &ParticleSystem_ClearParticles, I>(),
    Bind<"part_particles_count", &ParticleSystem_ParticleCount, I>(),
    // Emitters and modifiers
    Bind<"part_emitter_create", ParticleEmitter_Create, I>(),
    Bind<"part_attractor_create", ParticleAttractor_Create, I>(),
    Bind<"part_destroyer_create", ParticleDestroyer_Create, I>(),
    Bind<"part_deflector_create", ParticleDeflector_Create, I>(),
    Bind<"part_changer_create", ParticleChanger_Create, I>(),
    Bind<"part_emitter_destroy", ParticleEmitter_Destroy, I, I>(),
    Bind<"part_attractor_destroy", ParticleAttractor_Destroy, I, I>(),
    Bind<"part_destroyer_destroy", ParticleDestroyer_Destroy, I, I>(),
    Bind<"part_deflector_destroy", ParticleDeflector_Destroy, I, I>(),
    Bind<"part_changer_destroy", ParticleChanger_Destroy, I, I>(),
    Bind<"part_emitter_destroy_all", ParticleEmitter_DestroyAll, I>(),
    Bind<"part_attractor_destroy_all", ParticleAttractor_DestroyAll, I>(),
    Bind<"part_destroyer_destroy_all", ParticleDestroyer_DestroyAll, I>(),
    Bind<"part_deflector_destroy_all", ParticleDeflector_DestroyAll, I>(),
    Bind<"part_changer_destroy_all", ParticleChanger_DestroyAll, I>(),
    Bind<"part_emitter_exists", ParticleEmitter_Exists, I, I>(),
    Bind<"part_attractor_exists", ParticleAttractor_Exists, I, I>(),
    Bind<"part_destroyer_exists", ParticleDestroyer_Exists, I, I>(),
    Bind<"part_deflector_exists", ParticleDeflector_Exists, I, I>(),
    Bind<"part_changer_exists", ParticleChanger_Exists, I, I>(),
    Bind<"part_emitter_clear", ParticleEmitter_Clear, I, I>(),
    Bind<"part_attractor_clear", ParticleAttractor_Clear, I, I>(),
    Bind<"part_destroyer_clear", ParticleDestroyer_Clear, I, I>(),
    Bind<"part_deflector_clear", ParticleDeflector_Clear, I, I>(),
    Bind<"part_changer_clear", ParticleChanger_Clear, I, I>(),
    Bind<"part_emitter_region", &ParticleEmitter_Region, I, I, S, S, S, S, I, I>(),
    Bind<"part_emitter_burst", &ParticleEmitter_Burst, I, I, I, I>(),
    Bind<"part_emitter_stream", &ParticleEmitter_Stream, I, I, I, I>(),
    Bind<"part_attractor_position", &ParticleAttractor_Position, I, I, S, S>(),
    Bind<"part_attractor_force", &ParticleAttractor_Force, I, I, S, S, I, Flag>(),
    Bind<"part_destroyer_region", &ParticleDestroyer_Region, I, I, S, S, S, S, I>(),
    Bind<"part_deflector_region", &ParticleDeflector_Region, I, I, S, S, S, S>(),
    Bind<"part_deflector_kind", &ParticleDeflector_Kind, I, I, I>(),
    Bind<"part_deflector_friction", &ParticleDeflector_Friction, I, I, S>(),
    Bind<"part_changer_region", &ParticleChanger_Region, I, I, S, S, S, S, I>(),
    Bind<"part_changer_kind", &ParticleChanger_Kind, I, I, I>(),
    Bind<"part_changer_types", &ParticleChanger_Types, I, I, I, I>(),
    // Effects
    Bind<"effect_create_below", &EffectCreateBelow, I, S, S, I, I>(),
    Bind<"effect_create_above", &EffectCreateAbove, I, S, S, I, I>(),
    Bind<"effect_clear", &Effect_Clear>(),
};

}  // namespace

// Unlike RegisterNetworkFunctions, this clears no state first; it only passes the table on.
// Whether particle types, systems or effects that already exist are kept is up to
// RegisterBuiltinTable, not this function.
void RegisterParticleFunctions() { RegisterBuiltinTable(kParticleBuiltins); }
