// The runtime's state in one record: each folder's own record is a member, in layer order, the
// lowest first. The members are constructed in that order and destroyed in the reverse one, so a
// record is gone before the records it refers to are (the rooms with their instances before the
// objects and sprites, the textures before the graphics device). Runtime_Reset and the process's
// end go through that order.
//
// Each folder reaches its own member through one reference declared in its own state header and
// bound here, so no folder includes this header but run/ and the program. A member is written
// only by its own folder's functions. Main thread only.
#pragma once

// Section: platform, base, os, support, option, debug (includes)
// Section: variable, buffer, code (includes)
// Section: graphics, font (includes)
// Section: resources (includes)
// Section: io, room, runner, run (includes)
#include "io/IO_State.h"
#include "room/Room_State.h"
#include "run/Run_State.h"
#include "runner/Runner_State.h"

struct Runtime {
  // Section: platform, base, os, support, option, debug
  // Section: variable, buffer, code
  // Section: graphics, font
  // Section: resources
  // Section: io, room, runner, run
  IOState io;
  RoomState room;
  RunnerState runner;
  RunState run;
};

extern Runtime g_runtime;
