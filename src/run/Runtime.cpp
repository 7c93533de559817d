#include "run/Runtime.h"

Runtime g_runtime;

// Each folder's reference to its member.
// Section: platform, base, os, support, option, debug
// Section: variable, buffer, code
// Section: graphics, font
// Section: resources
// Section: io, room, runner, run
IOState& g_io = g_runtime.io;
RoomState& g_room = g_runtime.room;
RunnerState& g_runner = g_runtime.runner;
RunState& g_run = g_runtime.run;
