// The Steam built-ins, and the argument check that they and the strict audio built-ins run first.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "variable/ScriptValue.h"

// The argument count must be `kinds.size()` and each argument's whole kind word (flag bits
// included) must equal its expected ValueKind, in order. Otherwise "Illegal argument count" (a
// wrong count, whatever the kinds) or "Illegal argument type" (the first wrong kind) is reported
// as a non-fatal run-time error: false.
bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, std::initializer_list<ValueKind> kinds);

// Starts the store client (Steam_Init, steam/Steam_Init.h), then registers this group's
// built-ins in their fixed order (their call numbers follow from it). The group has no built-ins
// yet: nothing is registered, and the groups after it keep their order.
void RegisterSteamFunctions();
