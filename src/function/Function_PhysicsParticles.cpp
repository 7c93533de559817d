// The liquid-particle built-ins of the physics group: particles, deletion by region, flags,
// particle groups, group queries, the particle system's parameters, drawing and data reads.
#include <string>
#include <vector>

#include "base/ErrorSink.h"
#include "buffer/IBuffer.h"
#include "function/Function_Args.h"
#include "function/Function_Physics.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "physics/Physics_World.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

using builtin_detail::Name;

// The current room's world; null after "<prefix>() The current room does not have a physics
// world representation".
CPhysicsWorld* WorldOrReport(const char* prefix) {
  CRoom* room = g_room.run.current;
  // A room is needed, and so is its world; if either is null, the report below names the calling
  // built-in, and the caller gets null.
  if (room != nullptr && room->m_PhysicsWorld != nullptr) return room->m_PhysicsWorld;
  ReportRuntimeError((std::string(prefix) + "() The current room does not have a physics world representation").c_str(),
                     false);
  return nullptr;
}

// The argument readers: flags as 64-bit integers of which the low 32 bits count, whole numbers
// rounded, other values single precision, pixels as metres.
struct ParticleArgs {
  // This is the built-in's own argument count and array, passed to every Arg read, so reads past
  // argc fall back to whatever Arg gives for a missing argument.
  int32_t argc;
  ScriptValue* args;
  // Metres and Point read this pointer. WithWorld builds the readers only after the world check,
  // so it is never null there.
  const CPhysicsWorld* world;
  uint32_t Flags(int32_t i) const { return static_cast<uint32_t>(Arg<Round64FromReal>(argc, args, i)); }
  uint32_t Colour(int32_t i) const { return Arg<ColourFromReal>(argc, args, i); }
  int32_t Whole(int32_t i) const { return Arg<RoundFromReal>(argc, args, i); }
  float Value(int32_t i) const { return Arg<Single>(argc, args, i); }
  // Multiplies by the world's scale. With m_scale 0.1, an argument of 32 pixels becomes 3.2
  // metres.
  float Metres(int32_t i) const { return Value(i) * world->m_scale; }
  // Takes two neighbouring arguments, both scaled. Point(1) reads x from argument 1 and y from
  // argument 2.
  b2Vec2 Point(int32_t i) const { return b2Vec2(Metres(i), Metres(i + 1)); }
};

// A built-in that acts on the world: `run` gets the world and the readers after the world
// check. The result is `fallback` first.
template <Name Prefix, typename Run>
void WithWorld(ScriptValue* result, int32_t argc, ScriptValue* args, double fallback, Run run) {
  // A zero fallback is not written, so the result stays as the caller left it. A -1 fallback is
  // written before the world check, so a room without a world answers -1.
  if (fallback != 0.0) SetResult(result, fallback);
  // `run` is called only with a non-null world. Lambdas that capture `result` can overwrite the
  // fallback.
  if (CPhysicsWorld* world = WorldOrReport(Prefix.text)) run(*world, ParticleArgs{argc, args, world});
}

// ---- Particles ----

void F_PhysicsParticleCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Reads eight arguments, matching the registered count: flags 0, points from arguments 1–2 and
  // 3–4 in metres, colour 5, value 6 and whole number 7. The particle system's answer replaces the
  // -1 fallback.
  WithWorld<"physics_particle_create">(result, argc, args, -1, [&](CPhysicsWorld& w, const ParticleArgs& a) {
    SetResult(result, w.CreateParticle(a.Flags(0), a.Point(1), a.Point(3), a.Colour(5), a.Value(6), a.Whole(7)));
  });
}

void F_PhysicsParticleDelete(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_delete">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // The particle index is the rounded argument 0. Nothing is written to the result.
    w.Particles().DestroyParticle(a.Whole(0));
  });
}

void F_PhysicsParticleDeleteRegionCircle(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The centre comes from arguments 0–1 and the radius from argument 2, all converted from pixels
  // to metres.
  WithWorld<"physics_particle_delete_region_circle">(
      result, argc, args, 0,
      [](CPhysicsWorld& w, const ParticleArgs& a) { w.DeleteParticlesInCircle(a.Point(0), a.Metres(2)); });
}

void F_PhysicsParticleDeleteRegionBox(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A point from arguments 0–1 and two lengths from arguments 2 and 3, each scaled to metres.
  WithWorld<"physics_particle_delete_region_box">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    w.DeleteParticlesInBox(a.Point(0), a.Metres(2), a.Metres(3));
  });
}

// The list's reals x1, y1, x2, y2, ...: its first (length / 2) points, at most 8.
void F_PhysicsParticleDeleteRegionPoly(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_delete_region_poly">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // Argument 0 is the list's index, rounded. An unknown index reports an error and deletes
    // nothing.
    const CDS_List* list = DsList_Get(a.Whole(0));
    if (list == nullptr) {
      ReportRuntimeError("Data structure with index does not exist.", false);
      return;
    }
    std::vector<b2Vec2> points;
    // Takes items in pairs and stops at 8 points. A list of 7 reals gives 3 points from items 0–5,
    // with item 6 dropped. A list of 20 reals gives 8 points, and items 16–19 are never read.
    for (int32_t i = 0; i + 1 < list->Size() && points.size() < 8; i += 2) {
      // Each item is read as a real, narrowed to single precision and then scaled, just as the
      // argument readers do.
      points.emplace_back(num::ToFloat(GetArgumentReal(list->GetItem(i), 0)) * w.m_scale,
                          num::ToFloat(GetArgumentReal(list->GetItem(i + 1), 0)) * w.m_scale);
    }
    // An empty list, or one with a single item, yields no points, and the world is not called.
    if (!points.empty()) w.DeleteParticlesInPolygon(points);
  });
}

void F_PhysicsParticleSetFlags(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_set_flags">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // Sets a single particle's flags on the particle system: the index is argument 0 rounded, and
    // the flags are the low 32 bits of argument 1.
    w.Particles().SetFlags(a.Whole(0), a.Flags(1));
  });
}

void F_PhysicsParticleSetCategoryFlags(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_set_category_flags">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // Goes through the world rather than the particle system, with argument 0 rounded and argument
    // 1 read as a flag word.
    w.SetCategoryFlags(a.Whole(0), a.Flags(1));
  });
}

// ---- Groups ----

void F_PhysicsParticleGroupBegin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Reads twelve arguments, matching the registration: two flag words, points from arguments 2–3
  // and 5–6 in metres, values 4 and 7, colour 8, values 9 and 10, and whole number 11.
  WithWorld<"physics_particle_group_begin">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    w.BeginParticleGroup(a.Flags(0), a.Flags(1), a.Point(2), a.Value(4), a.Point(5), a.Value(7), a.Colour(8),
                         a.Value(9), a.Value(10), a.Whole(11));
  });
}

// The shape built-ins registered with more arguments than they read accept both counts.
void F_PhysicsParticleGroupCircle(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The table registers this built-in for any count, so this is its only count check. A count
  // outside 1–2 returns before anything is read or written.
  if (!ArgCountIn(argc, 1, 2)) return;
  // Only argument 0 is read, as a length in metres; a second argument is accepted and ignored.
  WithWorld<"physics_particle_group_circle">(
      result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { w.SetGroupCircle(a.Metres(0)); });
}

void F_PhysicsParticleGroupBox(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Two or three arguments pass. Only the first two are read, each as a length in metres.
  if (!ArgCountIn(argc, 2, 3)) return;
  WithWorld<"physics_particle_group_box">(
      result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { w.SetGroupBox(a.Metres(0), a.Metres(1)); });
}

void F_PhysicsParticleGroupPolygon(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Zero or one argument passes. None is read.
  if (!ArgCountIn(argc, 0, 1)) return;
  WithWorld<"physics_particle_group_polygon">(result, argc, args, 0,
                                              [](CPhysicsWorld& w, const ParticleArgs&) { w.SetGroupPolygon(); });
}

void F_PhysicsParticleGroupAddPoint(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!ArgCountIn(argc, 2, 3)) return;
  // The point comes from arguments 0–1 in metres; a third argument is ignored.
  WithWorld<"physics_particle_group_add_point">(
      result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { w.AddGroupPoint(a.Point(0)); });
}

void F_PhysicsParticleGroupEnd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // This is written before the count check, so even a rejected count answers -1.
  SetResult(result, -1);
  if (!ArgCountIn(argc, 0, 1)) return;
  // The world's answer replaces the -1 only when a world exists.
  WithWorld<"physics_particle_group_end">(
      result, argc, args, -1, [&](CPhysicsWorld& w, const ParticleArgs&) { SetResult(result, w.EndParticleGroup()); });
}

void F_PhysicsParticleGroupJoin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_group_join">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // Both group arguments are rounded. Nothing is written to the result.
    w.JoinParticleGroups(a.Whole(0), a.Whole(1));
  });
}

void F_PhysicsParticleGroupDelete(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_group_delete">(
      result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { w.DeleteParticleGroup(a.Whole(0)); });
}

// A group query of the slot in argument 0; -1 without a world.
template <Name Prefix, PhysicsGroupValue What>
void F_GroupQuery(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Argument 0 is rounded to a slot, and the template's What picks the value. The table
  // instantiates one copy per query name.
  WithWorld<Prefix>(result, argc, args, -1, [&](CPhysicsWorld& w, const ParticleArgs& a) {
    SetResult(result, w.GroupValue(a.Whole(0), What));
  });
}

void F_PhysicsParticleSetGroupFlags(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The group slot is argument 0 rounded; the flags are the low 32 bits of argument 1.
  WithWorld<"physics_particle_set_group_flags">(
      result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { w.SetGroupFlags(a.Whole(0), a.Flags(1)); });
}

void F_PhysicsParticleGetGroupFlags(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Answers -1 without a world, otherwise the world's flags for the rounded slot.
  WithWorld<"physics_particle_get_group_flags">(result, argc, args, -1, [&](CPhysicsWorld& w, const ParticleArgs& a) {
    SetResult(result, w.GroupFlags(a.Whole(0)));
  });
}

// ---- The particle system's parameters ----

template <Name Prefix, auto Get>
void F_ParticleGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Get is one of the plain functions below, taking the world and returning a number. Without a
  // world the answer is -1.
  WithWorld<Prefix>(result, argc, args, -1, [&](CPhysicsWorld& w, const ParticleArgs&) { SetResult(result, Get(w)); });
}

template <Name Prefix, auto Set>
void F_ParticleSet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Set reads its own arguments through the readers. The result keeps the caller's value because
  // the fallback is 0.
  WithWorld<Prefix>(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) { Set(w, a); });
}

// Count and MaxCount are passed through unchanged from the particle system.
int32_t Count(CPhysicsWorld& w) { return w.Particles().Count(); }
int32_t MaxCount(CPhysicsWorld& w) { return w.Particles().MaxCount(); }
// Divides by the scale, turning metres back into pixels. A 3.2-metre radius at m_scale 0.1 reads
// as 32, so SetRadius followed by Radius round-trips up to float rounding.
float Radius(CPhysicsWorld& w) { return w.Particles().Radius() / w.m_scale; }
// Density, damping and gravity scale are neither scaled when read nor when set below.
float Density(CPhysicsWorld& w) { return w.Particles().Density(); }
float Damping(CPhysicsWorld& w) { return w.Particles().Damping(); }
float GravityScale(CPhysicsWorld& w) { return w.Particles().GravityScale(); }
void SetMaxCount(CPhysicsWorld& w, const ParticleArgs& a) { w.Particles().SetMaxCount(a.Whole(0)); }
// Multiplies by the scale, the inverse of Radius above.
void SetRadius(CPhysicsWorld& w, const ParticleArgs& a) { w.Particles().SetRadius(a.Metres(0)); }
void SetDensity(CPhysicsWorld& w, const ParticleArgs& a) { w.Particles().SetDensity(a.Value(0)); }
void SetDamping(CPhysicsWorld& w, const ParticleArgs& a) { w.Particles().SetDamping(a.Value(0)); }
void SetGravityScale(CPhysicsWorld& w, const ParticleArgs& a) { w.Particles().SetGravityScale(a.Value(0)); }

// ---- Drawing ----

// The sprite's frame for the sub-image (wrapped into its frames as sprite drawing does) with its
// origin; `own` receives the whole-texture entry of a sprite drawn from its own textures. False
// for an index that names no sprite or a sprite without frames.
bool SpriteFrame(int32_t index, int32_t subImage, TPageEntry* own, PhysicsParticleLook* look) {
  const CSprite* sprite = Sprite_Data(index);
  // Fails with no sprite at all, or with a sprite that has zero or fewer frames.
  if (sprite == nullptr || sprite->m_numb <= 0) return false;
  const int32_t frame = sprite->WrapFrame(subImage);
  // The origins are written before the later checks. When a check fails, `look` is left partly
  // filled, and the callers then draw nothing.
  look->xOrigin = static_cast<float>(sprite->m_xOrigin);
  look->yOrigin = static_cast<float>(sprite->m_yOrigin);
  // Page entries take precedence over textures. A frame beyond the entry list, or a null entry,
  // fails.
  if (sprite->m_pageEntries.Count() > 0) {
    if (frame >= sprite->m_pageEntries.Count()) return false;
    look->frame = sprite->m_pageEntries[frame];
    return look->frame != nullptr;
  }
  // Without page entries, the frame indexes the sprite's texture list, and an unknown texture id
  // fails.
  if (frame >= sprite->m_textures.Count()) return false;
  const int32_t texture = sprite->m_textures[frame];
  const TextureEntry* entry = GR_Texture_GetEntry(texture);
  if (entry == nullptr) return false;
  *own = TPageEntry{0,
                    0,
                    entry->width,
                    entry->height,
                    0,
                    0,
                    entry->width,
                    entry->height,
                    entry->width,
                    entry->height,
                    static_cast<int16_t>(texture)};
  // `look` now points into the caller's `own`, so `own` must stay alive for as long as `look` is
  // used.
  look->frame = own;
  return true;
}

void F_PhysicsParticleDraw(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particles_draw">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // `own` is a local of the lambda, so the pointer SpriteFrame may store in `look` stays valid
    // through DrawParticles.
    TPageEntry own{};
    PhysicsParticleLook look;
    // Sprite is argument 2 and sub-image argument 3. On failure nothing is drawn and nothing is
    // reported.
    if (SpriteFrame(a.Whole(2), a.Whole(3), &own, &look)) w.DrawParticles(a.Flags(0), a.Whole(1), look);
  });
}

void F_PhysicsParticleDrawExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // This uses the same error prefix as the plain draw above.
  WithWorld<"physics_particles_draw">(result, argc, args, 0, [](CPhysicsWorld& w, const ParticleArgs& a) {
    TPageEntry own{};
    PhysicsParticleLook look;
    if (!SpriteFrame(a.Whole(2), a.Whole(3), &own, &look)) return;
    // Marks the look as carrying the scale, angle and colour set next.
    look.ext = true;
    look.xScale = a.Value(4);
    look.yScale = a.Value(5);
    // Converts degrees to radians using a single-precision pi widened to double; 90 gives about
    // 1.5708.
    look.angle = static_cast<float>(static_cast<double>(a.Value(6)) * static_cast<double>(3.14159274f) / 180.0);
    // Combines colour argument 7 with alpha argument 8 into one ARGB value.
    look.colour = Colour_ToARGB(a.Colour(7), a.Value(8));
    w.DrawParticles(a.Flags(0), a.Whole(1), look);
  });
}

// ---- Data ----

// The buffer of that index; null after "Illegal Buffer Index".
IBuffer* BufferOrReport(int32_t index) {
  // A null buffer is reported here, and each caller then skips the read.
  IBuffer* buffer = GetBuffer(index);
  if (buffer == nullptr) ReportRuntimeError("Illegal Buffer Index", false);
  return buffer;
}

void F_PhysicsParticleGetData(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_data">(result, argc, args, -1, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // Buffer is argument 0 and flags argument 1. Particles are read from 0 up to the current
    // count. ReadParticles' return value is not used, so the result stays -1.
    if (IBuffer* buffer = BufferOrReport(a.Whole(0))) w.ReadParticles(buffer, a.Flags(1), 0, w.Particles().Count());
  });
}

void F_PhysicsParticleGetDataParticle(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_get_data_particle">(result, argc, args, -1, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // The particle index is argument 0, the buffer argument 1 and the flags argument 2.
    const int32_t index = a.Whole(0);
    if (IBuffer* buffer = BufferOrReport(a.Whole(1))) {
      // Asks for the range from index to index + 1. At INT32_MAX the end is not incremented,
      // avoiding signed overflow, so the start and end are equal.
      w.ReadParticles(buffer, a.Flags(2), index, index < INT32_MAX ? index + 1 : index);
    }
  });
}

void F_PhysicsParticleGroupGetData(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  WithWorld<"physics_particle_group_get_data">(result, argc, args, -1, [](CPhysicsWorld& w, const ParticleArgs& a) {
    // The buffer is fetched first, so an illegal buffer is reported even when the group is
    // missing.
    IBuffer* buffer = BufferOrReport(a.Whole(1));
    const int32_t group = w.GroupInSlot(a.Whole(0));
    // A negative slot lookup or a dead group returns silently, with no report.
    if (buffer == nullptr || group < 0 || !w.Particles().GroupAlive(group)) return;
    const int32_t first = w.Particles().GroupFirst(group);
    // Reads the group's particles from `first` through `first` plus the group's count.
    w.ReadParticles(buffer, a.Flags(2), first, first + w.Particles().GroupCount(group));
  });
}

using V = PhysicsGroupValue;

}  // namespace

void RegisterPhysicsParticleFunctions() {
  // The row order fixes registration order. A count of -1 accepts any number of arguments, which
  // is why those bodies check their counts themselves.
  static const BuiltinSpec kRows[] = {
      {"physics_particle_create", F_PhysicsParticleCreate, 8},
      {"physics_particle_delete", F_PhysicsParticleDelete, 1},
      {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
      {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
      {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
      {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
      {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
      {"physics_particle_draw", F_PhysicsParticleDraw, 4},
      {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
      {"physics_particle_count", F_ParticleGet<"physics_particle_count", Count>, 0},
      {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
      {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3},
      {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
      {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, -1},
      {"physics_particle_group_box", F_PhysicsParticleGroupBox, -1},
      {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, -1},
      {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, -1},
      {"physics_particle_group_end", F_PhysicsParticleGroupEnd, -1},
      {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
      {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
      {"physics_particle_group_count", F_GroupQuery<"physics_particle_group_count", V::kCount>, 1},
      {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
      {"physics_particle_group_get_mass", F_GroupQuery<"physics_particle_group_get_mass", V::kMass>, 1},
      {"physics_particle_group_get_inertia", F_GroupQuery<"physics_particle_group_get_inertia", V::kInertia>, 1},
      {"physics_particle_group_get_centre_x", F_GroupQuery<"physics_particle_group_get_centre_x", V::kCentreX>, 1},
      {"physics_particle_group_get_centre_y", F_GroupQuery<"physics_particle_group_get_centre_y", V::kCentreY>, 1},
      {"physics_particle_group_get_vel_x", F_GroupQuery<"physics_particle_group_get_vel_x", V::kVelocityX>, 1},
      {"physics_particle_group_get_vel_y", F_GroupQuery<"physics_particle_group_get_vel_y", V::kVelocityY>, 1},
      {"physics_particle_group_get_ang_vel", F_GroupQuery<"physics_particle_group_get_ang_vel", V::kAngularVelocity>,
       1},
      {"physics_particle_group_get_x", F_GroupQuery<"physics_particle_group_get_x", V::kX>, 1},
      {"physics_particle_group_get_y", F_GroupQuery<"physics_particle_group_get_y", V::kY>, 1},
      {"physics_particle_group_get_angle", F_GroupQuery<"physics_particle_group_get_angle", V::kAngle>, 1},
      {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
      {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
      {"physics_particle_get_max_count", F_ParticleGet<"physics_particle_max_count", MaxCount>, 0},
      {"physics_particle_get_radius", F_ParticleGet<"physics_particle_radius", Radius>, 0},
      {"physics_particle_get_density", F_ParticleGet<"physics_particle_density", Density>, 0},
      {"physics_particle_get_damping", F_ParticleGet<"physics_particle_damping", Damping>, 0},
      {"physics_particle_get_gravity_scale", F_ParticleGet<"physics_particle_gravity_scale", GravityScale>, 0},
      {"physics_particle_set_max_count", F_ParticleSet<"physics_particle_set_max_count", SetMaxCount>, 1},
      {"physics_particle_set_radius", F_ParticleSet<"physics_particle_set_radius", SetRadius>, 1},
      {"physics_particle_set_density", F_ParticleSet<"physics_particle_set_density", SetDensity>, 1},
      {"physics_particle_set_damping", F_ParticleSet<"physics_particle_set_damping", SetDamping>, 1},
      {"physics_particle_set_gravity_scale", F_ParticleSet<"physics_particle_set_gravity_scale", SetGravityScale>, 1},
  };
  // kRows is static, so the table outlives this call.
  RegisterBuiltinTable(kRows);
}
