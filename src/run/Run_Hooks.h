// The hooks through which the lower layers raise errors and show messages without knowing who
// reports them: the error reporter (base/ErrorSink.h), the out-of-memory notice
// (platform/MemoryManager.h), ShowMessage's box and the console's debugger tap (base/VCL.h), the
// frame loop's resize countdown (graphics/Graphics_Window.h), Alt+F4 (io/OS_GameWindow.h), the
// built-in registration of the header scan (runner/GameData.h), the resource lookup of the
// constants (code/Code_Constant.h), where the instance selectors find the current room's and
// the objects' instances (variable/Instance_Select.h), the loaded game's header
// (support/GameHeader.h), the gamepads' events (io/Gamepad_Class.h) and the high-score table's
// built-ins and operations (function/Function_Interaction.h).
// Main thread only.
#pragma once

// Installs every hook. Called once at the top of main (and of every test executable), before
// anything can raise an error or show a message.
void Run_InstallHooks();
