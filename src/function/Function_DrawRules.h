// What the short forms of the drawing built-ins draw with where their long forms take an
// argument: white, a scale of 1 and the current drawing alpha. Rules of the built-in rows
// (function/Function_Args.h) that read no argument.
#pragma once

#include "function/Function_Args.h"
#include "graphics/Graphics_Primitive.h"

using White = Fixed<0xFFFFFFu>;
using UnitScale = FixedAs<float, 1>;
using DrawingAlpha = Now<&GR_GetAlpha>;
