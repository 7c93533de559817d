// The frame loop's pacing and counters, kept where the built-ins that read them (fps, delta_time)
// and the requests to the loop can reach them; the frame loop itself is run/Run_Frame.h, and it
// changes them through the functions below. Main thread only.
#pragma once

#include <cstdint>

// The frame loop's state: g_support.frameLoop (support/Support_State.h), renewed by every reset.
struct FrameLoopState {
  int64_t lastWake = 0;     // microseconds: when the previous tick's wait ended
  int64_t fpsBase = 0;      // the start of the second being counted
  int32_t frameCounter = 0;  // frames counted in that second
  int32_t fps = 0;          // frames of the last complete second
  bool sleepOption = true;  // the wait is slept (else the loop runs free)
  int32_t resizeCountdown = 0;  // frames until a pending window size change applies
  bool debuggerPaused = false;  // the debugger holds the game: no steps, no frames
  int64_t stepTimeBase = 0;     // the start of the previous step
  int64_t deltaTime = 0;        // microseconds between the starts of the last two steps
  // RUNNER_FRAMES: after this many game steps the game ends as if it asked to (0: no limit).
  int64_t frameLimit = 0;
  int64_t framesRun = 0;
  // The mouse in the room at this step's and the previous step's mouse phase.
  int32_t mouseX = 0, mouseY = 0;
  int32_t previousMouseX = 0, previousMouseY = 0;
};

// A fresh record for a new run: the step limit `frameLimit` (0: none), the last wake now.
void FrameLoop_Start(int64_t frameLimit);
// Entering the main loop: the rate counted from now, from nothing.
void FrameLoop_EnterMain();
// A game step starts now: the delta time is the time since the previous one started.
void FrameLoop_StartStep();
// Sleeps (with the sleep option on) until a tick at `speed` ticks per second has passed since the
// last wake, at most one second, and counts the tick into the rate of the second it ends in.
// `ownTime` microseconds (the profiler's own time in the previous frame) do not count as the
// game's time. False when the game stopped running during the wait.
bool FrameLoop_Wait(int32_t speed, int64_t ownTime = 0);
// One game frame run; the step limit is reached once as many frames ran (never without one).
void FrameLoop_CountFrame();
bool FrameLoop_LimitReached();
// The mouse in the room at this step's mouse phase; the last one becomes the previous one.
void FrameLoop_SetMouse(int32_t x, int32_t y);
// The debugger holds the game (no steps, no frames) or lets it go.
void FrameLoop_SetDebuggerPaused(bool paused);
// The sleep option: the wait between ticks is slept (true) or the loop runs free (false).
void FrameLoop_SetSleep(bool sleep);

// Has a pending window size change applied `frames` frames from now (the frame loop counts down).
void FrameLoop_SetResizeCountdown(int32_t frames);
int32_t FrameLoop_GetResizeCountdown();
