// The physics layer's process-wide settings and the hooks it takes from the layers above.
#pragma once

#include "physics/Physics_State.h"

// Installs the physics layer's error hook (-debug): from then on the errors the physics library
// reports are shown as run-time errors. Stays installed for the life of the process.
void Physics_SetErrorHandler();
// Whether the hook is installed.
bool Physics_ErrorHandlerInstalled();
// Reports a call refused before it reached the library (a value the library would abort on):
// with the hook installed, "<what> <context>" (the context is empty) as a run-time error, not
// fatal; nothing otherwise.
void Physics_ErrorCallback(const char* what);

// The event hook collision and end-of-path events are performed through; start-up installs the
// instance event dispatch (run/Run_Hooks.h). Null: events are dropped. Kept by every reset.
void Physics_SetEventHook(PhysicsEventHook hook);
PhysicsEventHook Physics_EventHook();
// Replaces the library step of every world until the next reset (a test seam); null restores the
// library's own.
void Physics_SetStepFunction(PhysicsStepFunction step);
