// The particle built-ins: types, systems and particles, emitters and modifiers, and the effects.
#pragma once

// Registers this group's built-ins in their fixed order (their call numbers follow from it).
void RegisterParticleFunctions();
