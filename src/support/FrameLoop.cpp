/*
 * Keeps the frame loop's pacing, rate and step counters in the shared g_support.frameLoop record,
 * which changes only through these calls. FrameLoop_Start resets it for a run, and
 * FrameLoop_EnterMain restarts the rate count. On each tick, FrameLoop_Wait sleeps out what is
 * left of the tick and counts the tick into its second.
 */
#include "support/FrameLoop.h"

#include "os/OS_Clock.h"
#include "os/OS_Messages.h"
#include "support/Support_State.h"

void FrameLoop_Start(int64_t frameLimit) {
  FrameLoopState& f = g_support.frameLoop;
  f = FrameLoopState{};
  f.frameLimit = frameLimit;
  f.lastWake = Timing_GetMicroseconds();
}

void FrameLoop_EnterMain() {
  FrameLoopState& f = g_support.frameLoop;
  const int64_t now = Timing_GetMicroseconds();
  f.lastWake = now;
  f.fpsBase = now;
  f.fps = 0;
  f.frameCounter = 0;
}

void FrameLoop_StartStep() {
  FrameLoopState& f = g_support.frameLoop;
  const int64_t now = Timing_GetMicroseconds();
  f.deltaTime = now - f.stepTimeBase;
  f.stepTimeBase = now;
}

bool FrameLoop_Wait(int32_t speed, int64_t ownTime) {
  FrameLoopState& f = g_support.frameLoop;
  const int64_t now = Timing_GetMicroseconds();
  // A clock that reads earlier than the last wake restarts the timing from now.
  if (now < f.lastWake) f.lastWake = now;
  const int64_t elapsed = now - f.lastWake - ownTime;
  // At speed 60 with 10000 microseconds elapsed, 16666.67 - 10000 = 6666.67, which truncates to a
  // 6666 microsecond wait.
  long double exact = 1000000.0L / speed - static_cast<long double>(elapsed);
  if (exact < 0) exact = 0;
  if (exact > 1000000.0L) exact = 1000000.0L;
  float narrowed = static_cast<float>(static_cast<int64_t>(exact));
  if (narrowed > 1000000.0f) narrowed = 1000000.0f;
  const int64_t wait = static_cast<int64_t>(narrowed);
  if (f.sleepOption) Timing_Wait(wait);
  if (!Run_IsRunning()) return false;
  // The next tick is timed from the planned end of this wait, even when the loop runs free and
  // slept nothing.
  f.lastWake = now + wait;

  if (f.lastWake < f.fpsBase) f.fpsBase = f.lastWake;
  // The rate rolls over when the wake crosses into a later whole second. For example, base 2.9 s
  // and wake 3.01 s give 3 > 2, so fps takes the counter.
  if (f.lastWake / 1000000 > f.fpsBase / 1000000) {
    f.fps = f.frameCounter;
    f.frameCounter = 0;
    f.fpsBase = f.lastWake;
  }
  ++f.frameCounter;
  return true;
}

void FrameLoop_CountFrame() { ++g_support.frameLoop.framesRun; }

bool FrameLoop_LimitReached() {
  const FrameLoopState& f = g_support.frameLoop;
  return f.frameLimit > 0 && f.framesRun >= f.frameLimit;
}

void FrameLoop_SetMouse(int32_t x, int32_t y) {
  FrameLoopState& f = g_support.frameLoop;
  f.previousMouseX = f.mouseX;
  f.previousMouseY = f.mouseY;
  f.mouseX = x;
  f.mouseY = y;
}

void FrameLoop_SetDebuggerPaused(bool paused) { g_support.frameLoop.debuggerPaused = paused; }

void FrameLoop_SetSleep(bool sleep) { g_support.frameLoop.sleepOption = sleep; }

void FrameLoop_SetResizeCountdown(int32_t frames) { g_support.frameLoop.resizeCountdown = frames; }

int32_t FrameLoop_GetResizeCountdown() { return g_support.frameLoop.resizeCountdown; }
