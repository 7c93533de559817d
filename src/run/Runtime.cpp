#include "run/Runtime.h"

Runtime g_runtime;

// Each folder's reference to its member.
// Section: platform, base, os, support, option, debug
BaseState& g_base = g_runtime.base;
OSState& g_os = g_runtime.os;
SupportState& g_support = g_runtime.support;
OptionState& g_Options = g_runtime.option;
DebugState& g_Debug = g_runtime.debug;
// Section: variable, buffer, code
// Section: graphics, font
// Section: resources
// Section: io, room, runner, run
