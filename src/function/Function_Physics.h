// The physics built-ins: the world of the current room (create, gravity, update speed,
// iterations, pause), fixture definitions, and the bodies bound to instances (binding, forces,
// materials, removal, overlap tests). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Registers this group's built-ins in their fixed order (their call numbers follow from it).
void RegisterPhysicsFunctions();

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
