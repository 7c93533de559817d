// The physics built-ins: the world of the current room (create, gravity, update speed,
// iterations, pause). Main thread only.
#pragma once

// Registers this group's built-ins in their fixed order (their call numbers follow from it).
void RegisterPhysicsFunctions();
