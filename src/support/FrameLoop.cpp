#include "support/FrameLoop.h"

FrameLoopState g_FrameLoop;
