// Stopping a script that never yields. The window's messages are pumped only between frames and
// inside waits, so a script stuck in a loop would leave a quit signal or a closed window unheard.
// Running code therefore pumps them itself and asks here whether it must stop: the machine at
// every kPumpEveryBranches-th branch it counts, the tree interpreter at every as many loop turns
// and script calls.
//
// Once the player asked the game to end (OS_QuitAsked, os/OS_Messages.h), a script still running
// kScriptStopGraceUs later on the player's clock (Timing_GetWallMicroseconds), counted from the
// first check that saw the request, is stopped: the first stop reports the fatal run-time error
// kScriptStopMessage through the error reporter (which ends the game: its normal end follows),
// and from then on every check stops at once, without a further report, so that the events the
// normal end runs cannot hang it again. A reset (Runtime_Reset) forgets all of it.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int64_t kScriptStopGraceUs = 2000000;
// The tree interpreter's loop turns and script calls per check (the machine's branches per pump).
constexpr uint32_t kTreeTurnsPerPump = 4096;
constexpr char kScriptStopMessage[] = "script did not yield; stopped";

// The state, a part of the script engines' record (code/Code_State.h).
struct ScriptStopState {
  int64_t deadline = -1;  // wall-clock microseconds at which a running script is stopped; -1: none
  bool stopped = false;   // a script was stopped: every later check stops at once
};

// Pumps the window's messages, then answers whether the running script must stop (above).
bool Code_PumpAndCheckStop();
// Reports the stop (the first time only) and records it. The caller then ends its run at once.
void Code_ReportScriptStop();
