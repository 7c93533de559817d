#include "run/Runtime.h"

Runtime g_runtime;

// Each folder's reference to its member.
// Section: platform, base, os, support, option, debug
BaseState& g_base = g_runtime.base;
// Section: variable, buffer, code
VariableState& g_variable = g_runtime.variable;
BufferState& g_buffer = g_runtime.buffer;
CodeState& g_code = g_runtime.code;
// Section: graphics, font
GraphicsState& g_graphics = g_runtime.graphics;
FontState& g_font = g_runtime.font;
// Section: resources
// Section: io, room, runner, run
IOState& g_io = g_runtime.io;
RoomState& g_room = g_runtime.room;
