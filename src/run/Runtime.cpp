#include "run/Runtime.h"

Runtime g_runtime;

// Each folder's reference to its member.
// Section: platform, base, os, support, option, debug
// Section: variable, buffer, code
// Section: graphics, font
GraphicsState& g_graphics = g_runtime.graphics;
FontState& g_font = g_runtime.font;
// Section: resources
// Section: io, room, runner, run
