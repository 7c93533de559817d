// The run folder's state: the high-score table, one record that the runtime holds (run/Runtime.h)
// and Runtime_Reset renews. Beside it, the process's own record, which no reset renews: the
// restart loop's, and what the command line and a game switch hand from one pass to the next
// (a full reset clears those through CommandLine_Reset and Run_ClearGameSwitch). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cARRAY_MEMORY.h"
#include "run/Run_Score.h"

struct RunState {
  HighScoreState highScores;
};
extern RunState& g_run;

// What outlives the passes of the restart loop. It owns the command line.
struct RestartLoopState {
  RestartLoopState() = default;
  ~RestartLoopState();
  RestartLoopState(const RestartLoopState&) = delete;
  RestartLoopState& operator=(const RestartLoopState&) = delete;

  char* commandLine = nullptr;  // memory-manager text sized for the line
  bool restart = true;
  bool firstPass = true;
};

// The tokenizer's state: the last token read (it grows with the longest token) and the
// parameter list, whose slots up to the array's length are its capacity and whose first `count`
// slots hold tokens. The list grows by doubling.
struct ParameterList {
  std::string token;
  cARRAY_MEMORY<char*> parameters;
  int32_t count = 0;
};

// The pending game switch (memory-manager texts, null when none, owned here) and whether the
// running game was started by a switch with a path to come back to.
struct GameSwitchState {
  GameSwitchState() = default;
  ~GameSwitchState();
  GameSwitchState(const GameSwitchState&) = delete;
  GameSwitchState& operator=(const GameSwitchState&) = delete;

  char* target = nullptr;
  char* exitBackPath = nullptr;
  char* saveDirectory = nullptr;
  bool switchedWithExitBack = false;
};

struct RunProcessState {
  RestartLoopState loop;
  ParameterList tokens;
  GameSwitchState gameSwitch;
};
extern RunProcessState& g_runProcess;
