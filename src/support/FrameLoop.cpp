#include "support/FrameLoop.h"

#include "support/Support_State.h"

void FrameLoop_SetResizeCountdown(int32_t frames) { g_support.frameLoop.resizeCountdown = frames; }

int32_t FrameLoop_GetResizeCountdown() { return g_support.frameLoop.resizeCountdown; }
