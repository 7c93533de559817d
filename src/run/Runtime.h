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
#include "base/Base_State.h"
#include "debug/Debug_State.h"
#include "option/Option_Main.h"
#include "os/OS_State.h"
#include "support/Support_State.h"
// Section: variable, buffer, code (includes)
// Section: graphics, font (includes)
// Section: resources (includes)
// Section: io, room, runner, run (includes)

struct Runtime {
  // Section: platform, base, os, support, option, debug
  BaseState base;
  OSState os;
  SupportState support;
  OptionState option;
  DebugState debug;
  // Section: variable, buffer, code
  // Section: graphics, font
  // Section: resources
  // Section: io, room, runner, run
};

extern Runtime g_runtime;
