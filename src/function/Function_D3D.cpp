// The 3-D family's built-ins: 3-D mode and its switches, the projections, the alpha-blend switch
// and draw_texture_flush. Arguments are read as reals without a kind test; a flag is set from 0.5
// up.
#include <cstdint>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_D3D.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_RenderState.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"

namespace {

// The distances are stored as signed 16-bit values (they wrap).
void D3DSetFog(bool on, uint32_t colour, int32_t start, int32_t end) {
  GR_SetFog(on, colour, static_cast<int16_t>(static_cast<uint16_t>(start)),
            static_cast<int16_t>(static_cast<uint16_t>(end)));
}

// Blending follows the argument truncated: 0 off, anything else on.
void DrawEnableAlphaBlend(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc != 1) {
    ReportRuntimeError("Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type: true/false expected", false);
    return;
  }
  RenderStateCache::SetRenderState(kRS_AlphaBlend, num::TruncInt32(args[0].real) != 0 ? 1 : 0);
}

using S = Single;

// The family's order; the rest of the family (primitives, shapes, transforms, matrices, lights,
// models) registers between these rows.
const BuiltinSpec kModeBuiltins[] = {
    Bind<"d3d_start", &GR_3D_SetMode, Fixed<true>>(),
    Bind<"d3d_end", &GR_3D_SetMode, Fixed<false>>(),
    Bind<"d3d_set_perspective", &GR_3D_SetPerspective, Flag>(),
    Bind<"d3d_set_hidden", &GR_3D_SetHidden, Flag>(),
    Bind<"d3d_set_depth", &GR_3D_SetDepth, S>(),
    Bind<"d3d_set_lighting", &GR_3D_SetLighting, Flag>(),
    Bind<"d3d_set_shading", &GR_3D_SetShading, Flag>(),
    Bind<"d3d_set_fog", &D3DSetFog, Flag, ColourFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"d3d_set_culling", &GR_3D_SetCulling, Flag>(),
    Bind<"d3d_set_zwriteenable", &GR_3D_SetZWriteEnable, Flag>(),
};
const BuiltinSpec kProjectionBuiltins[] = {
    Bind<"d3d_set_projection", &GR_3D_SetProjection, S, S, S, S, S, S, S, S, S>(),
    Bind<"d3d_set_projection_ext", &GR_3D_SetProjectionExt, S, S, S, S, S, S, S, S, S, S, S, S, S>(),
    Bind<"d3d_set_projection_ortho", &GR_3D_SetProjectionOrtho, S, S, S, S, S>(),
    Bind<"d3d_set_projection_perspective", &GR_3D_SetProjectionPerspective, S, S, S, S, S>(),
};
const BuiltinSpec kTailBuiltins[] = {
    {"Tuvo_EnableAlphaBlend", DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", DrawEnableAlphaBlend, 1},
    Bind<"draw_texture_flush", &GraphicsFlush>(),
};

}  // namespace

void RegisterD3DFunctions() {
  RegisterBuiltinTable(kModeBuiltins);
  RegisterBuiltinTable(kProjectionBuiltins);
  RegisterBuiltinTable(kTailBuiltins);
}
