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
#include "buffer/Buffer_State.h"
#include "code/Code_State.h"
#include "variable/Variable_State.h"
// Section: graphics, font (includes)
#include "font/Font_State.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Process.h"
// Section: resources (includes)
#include "animation/Animation_State.h"
#include "background/Background_State.h"
#include "extension/Extension_State.h"
#include "iap/IAP_State.h"
#include "networking/Networking_State.h"
#include "object/Object_State.h"
#include "particle/Particle_State.h"
#include "path/Path_State.h"
#include "physics/Physics_State.h"
#include "shader/Shader_State.h"
#include "sound/Sound_State.h"
#include "sprite/Sprite_State.h"
#include "steam/Steam_State.h"
#include "timeline/TimeLine_State.h"
// Section: io, room, motion, function, runner, run (includes)
#include "function/Function_State.h"
#include "io/IO_State.h"
#include "motion/Motion_State.h"
#include "room/Room_State.h"
#include "run/Run_CommandLine.h"
#include "run/Run_State.h"
#include "runner/Runner_State.h"

struct Runtime {
  // Section: platform, base, os, option, debug
  BaseState base;
  OSState os;
  OptionState option;
  DebugState debug;
  // Section: variable, buffer, support, code
  // Support after the variables and buffers, though of their level: the async queue's requests
  // destroy the buffers and maps they carry as they go (the maps are support's own, after the
  // queue in its record).
  VariableStateLife variable;  // the record itself is g_variable (variable/Variable_State.h)
  BufferState buffer;
  SupportState support;
  CodeState code;
  // Section: graphics, font
  GraphicsState graphics;
  FontState font;
  // Section: resources
  // The resources are all of one level; a record goes before the records it refers to: objects
  // refer to sprites, paths and time lines, physics fixtures to objects, particle systems to
  // sprites.
  SpriteState sprite;
  BackgroundState background;
  PathState path;
  SoundState sound;
  ExtensionLibraryState extension;
  TimeLineState timeline;
  ObjectState object;
  PhysicsState physics;
  ParticleState particle;
  // The shaders hold device shaders: they go before the graphics record's device.
  ShaderState shader;
  // The sockets go before the buffers and maps their events use.
  NetworkState network;
  // The store client: its download records live in support's async queue, which outlives it.
  SteamState steam;
  // The in-app purchases: the maps of their events live in support's table, which outlives them.
  IAPState iap;
  // Section: io, room, motion, function, runner, run
  IOState io;
  RoomState room;
  MotionState motion;
  FunctionState function;
  RunnerState runner;
  RunState run;
};

extern Runtime g_runtime;

// What the process holds beside the runtime, kept by every reset: each folder's hooks and services
// installed once at start-up, the restart loop's record and the command line's options. The
// memory manager's record and the virtual machine's are apart (they are reached on the hottest
// paths). Reached the same way, through one reference per folder.
struct Process {
  BaseProcess base;
  OSProcess os;
  SupportProcess support;
  CommandLineOptions commandLineOptions;
  VariableProcess variable;
  CodeProcessState code;
  D3DProcessState d3d;
  GraphicsProcess graphics;
  PhysicsProcess physics;
  AnimationProcess animation;
  NetworkProcess network;
  SoundProcess sound;
  SteamProcess steam;
  ExtensionProcess extension;
  IOProcessState io;
  FunctionProcess function;
  RunnerProcess runner;
  RunProcessState run;
};

extern Process g_process;
