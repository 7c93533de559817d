#include "support/FrameLoop.h"
