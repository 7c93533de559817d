#include "run/Runtime.h"

VariableStateStorage g_variableStorage;  // before g_runtime, which makes the record in it
Process g_process;
Runtime g_runtime;

// Each folder's reference to its part of the process record.
BaseProcess& g_baseProcess = g_process.base;
OSProcess& g_osProcess = g_process.os;
SupportProcess& g_supportProcess = g_process.support;
CommandLineOptions& g_CommandLineOptions = g_process.commandLineOptions;
VariableProcess& g_variableProcess = g_process.variable;
CodeProcessState& g_codeProcess = g_process.code;
D3DProcessState& g_d3dProcess = g_process.d3d;
GraphicsProcess& g_graphicsProcess = g_process.graphics;
PhysicsProcess& g_physicsProcess = g_process.physics;
AnimationProcess& g_animationProcess = g_process.animation;
NetworkProcess& g_networkProcess = g_process.network;
IOProcessState& g_ioProcess = g_process.io;
SoundProcess& g_soundProcess = g_process.sound;
SteamProcess& g_steamProcess = g_process.steam;
ExtensionProcess& g_extensionProcess = g_process.extension;
RunnerProcess& g_runnerProcess = g_process.runner;
RunProcessState& g_runProcess = g_process.run;
FunctionProcess& g_functionProcess = g_process.function;

// Each folder's reference to its member.
// Section: platform, base, os, option, debug
BaseState& g_base = g_runtime.base;
OSState& g_os = g_runtime.os;
OptionState& g_Options = g_runtime.option;
DebugState& g_Debug = g_runtime.debug;
// Section: variable, buffer, support, code
BufferState& g_buffer = g_runtime.buffer;
SupportState& g_support = g_runtime.support;
CodeState& g_code = g_runtime.code;
// Section: graphics, font
GraphicsState& g_graphics = g_runtime.graphics;
FontState& g_font = g_runtime.font;
// Section: resources
SpriteState& g_sprite = g_runtime.sprite;
BackgroundState& g_background = g_runtime.background;
PathState& g_path = g_runtime.path;
SoundState& g_sound = g_runtime.sound;
ExtensionLibraryState& g_extension = g_runtime.extension;
TimeLineState& g_timeline = g_runtime.timeline;
ObjectState& g_object = g_runtime.object;
PhysicsState& g_physics = g_runtime.physics;
ParticleState& g_particle = g_runtime.particle;
ShaderState& g_shader = g_runtime.shader;
NetworkState& g_network = g_runtime.network;
SteamState& g_steam = g_runtime.steam;
IAPState& g_iap = g_runtime.iap;
// Section: io, room, motion, function, runner, run
IOState& g_io = g_runtime.io;
RoomState& g_room = g_runtime.room;
MotionState& g_motion = g_runtime.motion;
FunctionState& g_function = g_runtime.function;
RunnerState& g_runner = g_runtime.runner;
RunState& g_run = g_runtime.run;
