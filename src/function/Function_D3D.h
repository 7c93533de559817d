// The 3-D drawing built-ins.
#pragma once

// Registers the whole 3-D family in its fixed order: 3-D mode and its switches, primitives and
// shapes, projections, the world transform and its stack, matrices, the frustum, lights, models,
// then the alpha-blend switch and draw_texture_flush.
void RegisterD3DFunctions();
