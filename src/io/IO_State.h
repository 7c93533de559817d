// The io folder's state: the input, the gamepads and the game window, one record that the
// runtime holds (run/Runtime.h) and Runtime_Reset renews. Beside it, the hooks the start-up
// installs once for the whole process, which no reset touches. Main thread only.
#pragma once

#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "io/IO_Splash.h"
#include "io/InputQuery.h"
#include "io/OS_GameWindow.h"

struct IOState {
  IOInputState input;
  GamepadState gamepads;
  GameWindowState window;
  SplashSettings splash;
  InputQueryState dialogs;
};
extern IOState& g_io;

// The process's own: the hooks installed by the start-up (Run_InstallHooks).
struct IOProcessState {
  GamepadEventHooks gamepadEvents;
  GameWindowKeyHook altF4 = nullptr;
  GuiSpaceSource guiSpace = nullptr;
};
extern IOProcessState& g_ioProcess;
