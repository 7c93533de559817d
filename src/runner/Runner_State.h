// The runner folder's state: the loaded game and what loading keeps beside it, one record that
// the runtime holds (run/Runtime.h). Main thread only.
#pragma once

#include "runner/GameData.h"
#include "runner/Runner_Main.h"

struct RunnerState {
  GameDataState gameData;
  RunnerLoadState load;
};
extern RunnerState& g_runner;

// The process's own part, kept by every reset: what registers the built-in functions before a
// game is loaded (GameData_SetBuiltinRegistrar).
struct RunnerProcess {
  void (*builtinRegistrar)() = nullptr;
};
extern RunnerProcess& g_runnerProcess;
