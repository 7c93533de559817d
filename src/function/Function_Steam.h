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

// Starts the store client (Steam_Init, steam/Steam_Init.h), then registers the group's 42
// built-ins in their fixed order (their call numbers follow from it), whether or not the client
// started. Every one but steam_initialised answers real -1 (steam_get_persona_name and
// steam_file_read: a string value without text) when its arguments fail CheckArgumentKinds or the
// client is not running, and reports nothing in the second case; else its reals are rounded
// (halves to even) or truncated and the operation of steam/ answers. A text result is a new copy.
// steam_file_write writes at most its text and the terminator, whatever size it is given.
void RegisterSteamFunctions();
