/*
 * Holds the physics layer's process-wide error flag and event hook in g_physicsProcess and the
 * step override in g_physics. Physics_ErrorCallback reports only once the flag is set.
 */
#include "physics/Physics_Main.h"

#include <cstdio>

#include "base/ErrorSink.h"

void Physics_SetErrorHandler() { g_physicsProcess.errorHandlerInstalled = true; }

bool Physics_ErrorHandlerInstalled() { return g_physicsProcess.errorHandlerInstalled; }

void Physics_ErrorCallback(const char* what) {
  if (!g_physicsProcess.errorHandlerInstalled) return;
  char message[640];
  // The context part is empty, so the message is `what` followed by one space, cut to 639
  // characters.
  std::snprintf(message, sizeof(message), "%s %s", what, "");
  ReportRuntimeError(message, false);
}

void Physics_SetEventHook(PhysicsEventHook hook) { g_physicsProcess.performEvent = hook; }

PhysicsEventHook Physics_EventHook() { return g_physicsProcess.performEvent; }

void Physics_SetStepFunction(PhysicsStepFunction step) { g_physics.step = step; }
