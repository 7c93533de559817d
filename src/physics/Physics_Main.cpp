#include "physics/Physics_Main.h"

#include "physics/Physics_State.h"

void Physics_SetErrorHandler() { g_physicsProcess.errorHandlerInstalled = true; }

bool Physics_ErrorHandlerInstalled() { return g_physicsProcess.errorHandlerInstalled; }
