// The physics built-ins: the world of the current room (create, gravity, update speed,
// iterations, pause, debug drawing), fixture definitions, the bodies bound to instances (binding,
// forces, materials, removal, overlap tests), joints, and liquid particles and particle groups
// (Function_PhysicsParticles.cpp). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Registers this group's 98 built-ins in their fixed order (their call numbers follow from it),
// from physics_world_create to physics_particle_set_gravity_scale.
void RegisterPhysicsFunctions();
// The particle rows of that order (physics_particle_create onwards); RegisterPhysicsFunctions
// calls it after the joint rows. The group shape rows (circle, box, polygon, add_point, end) are
// registered with any count and take their short or their long call form; another count reports
// "<name>: Illegal argument count". Without a world each particle built-in reports "<prefix>()
// The current room does not have a physics world representation" and leaves its result as it
// was (-1 for those that answer).
void RegisterPhysicsParticleFunctions();

// Binds the definition `id` to the instances `target` names, with the bind offset (pixels), and
// answers the fixture index of the last bind (-1 when none was made):
// - no definition with that id: "The physics fixture does not exist", -1;
// - no current room or world: "Cannot bind a fixture if no physics world exists for the current
//   room", -1;
// - -1 names the caller (without a caller it is looked up as an object index: none);
// - -3 every live instance of the current room's active list, in list order;
// - 100000 and up the instance of that id (destroyed or deactivated, it still gets the bind);
//   none: "  is not valid.", -1;
// - anything else an object index: every live instance of the object (and its descendants) in
//   list order; no such object gives -1 without a message.
// Reports are not fatal.
int32_t Physics_BindFixtureToTargets(int32_t id, int32_t target, CInstance* caller, float offsetX, float offsetY);
