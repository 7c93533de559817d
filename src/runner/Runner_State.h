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
