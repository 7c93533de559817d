/*
 * Keeps the state behind the transition built-ins: a step count held at 1 or more, and a map of
 * script-defined transitions by kind. It also checks which kinds exist, answering true only for
 * the built-in kinds 1 to 21 that no script has claimed.
 */
#include "graphics/Graphics_Transition.h"

#include "base/VCL.h"
#include "graphics/Graphics_State.h"

namespace {
constexpr int32_t kLastBuiltinKind = 21;
constexpr int32_t kLastUserKind = 999999;
}  // namespace

void GR_Transition_SetSteps(int32_t steps) { g_graphics.transitions.steps = steps > 0 ? steps : 1; }

int32_t GR_Transition_GetSteps() { return g_graphics.transitions.steps; }

bool GR_Transition_Define(int32_t kind, const char* name, int32_t callNumber) {
  if (name == nullptr || name[0] == '\0' || callNumber < 0) return false;
  // Kinds outside 1..999999 skip the store but the call still answers true. Defining a kind again
  // overwrites its earlier entry.
  if (kind >= 1 && kind <= kLastUserKind) g_graphics.transitions.defined[kind] = TransitionDefinition{callNumber, name};
  return true;
}

bool GR_Transition_Exists(int32_t kind) {
  // A kind a script defined is its own transition, not the built-in one of that number.
  if (kind >= 1 && kind <= kLastBuiltinKind && g_graphics.transitions.defined.count(kind) == 0) return true;
  DebugConsole->Output("TransFunctionExists()\n");
  return false;
}
