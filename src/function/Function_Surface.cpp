// The surface built-ins. Surface ids, target slots, sizes, colours and copy rectangles are the
// real rounded to the nearest integer, halves to even (pixel positions: the single rounded);
// drawing positions, scales, angles (degrees) and alphas are passed on narrowed to single
// precision. Functions that need an existing surface report "Trying to use non-existing
// surface." and do nothing else.
#include <cstdint>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_DrawRules.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "variable/ScriptValue.h"

namespace {

// False (after the report) when `id` names no surface.
bool ExistingSurface(int32_t id) {
  if (GR_Surface_Exists(id)) return true;
  ReportRuntimeError("Trying to use non-existing surface.", false);
  return false;
}

// `Draw` of an existing surface.
template <auto Draw>
struct OnSurface {
  template <typename... A>
  void operator()(int32_t id, A... a) const {
    if (ExistingSurface(id)) Draw(id, a...);
  }
};

// The tiled variants cover the current room.
void DrawSurfaceTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
  if (!ExistingSurface(id)) return;
  const CRoom* room = g_room.run.current;
  const float width = room != nullptr ? static_cast<float>(room->m_Width) : 0.0f;
  const float height = room != nullptr ? static_cast<float>(room->m_Height) : 0.0f;
  GR_Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0.0f, 0.0f, width, height, colour, alpha);
}

void SurfaceCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  // A failure answers -1 like every other: 0 is the id of a surface the game may hold.
  SetReal(result, -1.0);
  if (!(a.Get<Real>(0) > 0.0) || !(a.Get<Real>(1) > 0.0)) {
    ReportRuntimeError("Invalid surface dimensions", false);
    return;
  }
  SetReal(result, GR_Surface_Create(a.Get<RoundFromReal>(0), a.Get<RoundFromReal>(1), -1));
}

void SurfaceCreateExt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  ReportRuntimeError("surface_create_ext() not supported", false);
  SetReal(result, -1.0);
}

void SurfaceResize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 3) ReportRuntimeError("Invalid argument count", false);
  for (int32_t i = 0; i < 3; ++i) {
    if (ArgKindWord(argc, args, i) != VALUE_REAL) {
      ReportRuntimeError("Invalid arguments", false);
      return;
    }
  }
  const double width = args[1].real, height = args[2].real;
  if (!(width > 0.0) || !(height > 0.0) || width > 8192.0 || height > 8192.0) {
    ReportRuntimeError("Invalid surface dimensions", false);
    return;
  }
  const int32_t id = num::TruncInt32(args[0].real);
  const int32_t w = num::TruncInt32(width), h = num::TruncInt32(height);
  SurfaceState& st = g_graphics.surfaces;
  if (id == st.applicationSurfaceId) {
    st.applicationResizePending = true;
    st.pendingWidth = w;
    st.pendingHeight = h;
    SetReal(result, 1.0);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    ReportRuntimeError("Surface does not exist", false);
    return;
  }
  if (GR_Surface_Resize(id, w, h)) SetReal(result, 1.0);
}

void SurfaceFree(int32_t id) { GR_Surface_Free(id, false); }

// The pixel of the surface as 0xAABBGGRR; 0 when it cannot be read.
uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y) {
  if (!ExistingSurface(id)) return 0;
  uint8_t* block = ReadTexturePixels(GR_Texture_GetHardware(GR_Surface_GetTexture(id)), x, y, 1, 1);
  if (block == nullptr) return 0;
  const uint32_t pixel = static_cast<uint32_t>(block[3]) << 24 | static_cast<uint32_t>(block[0]) << 16 |
                         static_cast<uint32_t>(block[1]) << 8 | block[2];
  MemoryManager::Free(block);
  return pixel;
}
uint32_t SurfacePixelColour(int32_t id, int32_t x, int32_t y) { return SurfacePixel(id, x, y) & 0xFFFFFFu; }

// The source rectangle (left, top, width, height) copied to (x, y) of the destination.
void SurfaceCopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t left, int32_t top,
                     int32_t width, int32_t height) {
  if (!ExistingSurface(destination) || !ExistingSurface(source)) return;
  CopyTextureRegion(GR_Texture_GetHardware(GR_Surface_GetTexture(destination)), x, y,
                    GR_Texture_GetHardware(GR_Surface_GetTexture(source)), left, top, width, height);
}
void SurfaceCopy(int32_t destination, int32_t x, int32_t y, int32_t source) {
  SurfaceCopyPart(destination, x, y, source, 0, 0, GR_Surface_GetWidth(source), GR_Surface_GetHeight(source));
}

// Short names for the rules of the table below.
using R = RoundFromReal;
using S = Single;
using C = ColourFromReal;

const BuiltinSpec kSurfaceBuiltins[] = {
    {"surface_create", SurfaceCreate, 2},
    {"surface_create_ext", SurfaceCreateExt, 3},
    {"surface_resize", SurfaceResize, 3},
    Bind<"surface_free", &SurfaceFree, R>(),
    Bind<"surface_exists", &GR_Surface_Exists, R>(),
    Bind<"surface_get_width", &GR_Surface_GetWidth, R>(),
    Bind<"surface_get_height", &GR_Surface_GetHeight, R>(),
    // The texture id as a number, the form every texture argument of the drawing built-ins takes.
    Bind<"surface_get_texture", &GR_Surface_GetTexture, R>(),
    Bind<"surface_set_target", &GR_Surface_SetTarget, Fixed<0>, R>(),
    Bind<"surface_set_target_ext", &GR_Surface_SetTarget, R, R>(),
    Bind<"surface_reset_target", &GR_Surface_ResetTarget>(),
    Bind<"draw_surface", OnSurface<&GR_Surface_Draw>{}, R, S, S>(),
    Bind<"draw_surface_ext", OnSurface<&GR_Surface_DrawExt>{}, R, S, S, S, S, S, C, S>(),
    Bind<"draw_surface_stretched", OnSurface<&GR_Surface_DrawStretched>{}, R, S, S, S, S, White, DrawingAlpha>(),
    Bind<"draw_surface_stretched_ext", OnSurface<&GR_Surface_DrawStretched>{}, R, S, S, S, S, C, S>(),
    Bind<"draw_surface_part", OnSurface<&GR_Surface_DrawPart>{}, R, S, S, S, S, S, S, UnitScale, UnitScale, White,
         DrawingAlpha>(),
    Bind<"draw_surface_part_ext", OnSurface<&GR_Surface_DrawPart>{}, R, S, S, S, S, S, S, S, S, C, S>(),
    Bind<"draw_surface_general", OnSurface<&GR_Surface_DrawGeneral>{}, R, S, S, S, S, S, S, S, S, S, C, C, C, C, S>(),
    Bind<"draw_surface_tiled", &DrawSurfaceTiled, R, S, S, UnitScale, UnitScale, White, DrawingAlpha>(),
    Bind<"draw_surface_tiled_ext", &DrawSurfaceTiled, R, S, S, S, S, C, S>(),
    Bind<"surface_save", &GR_Save_Surface, R, Text>(),
    Bind<"surface_save_part", &GR_Save_SurfacePart, R, Text, R, R, R, R>(),
    Bind<"surface_getpixel_ext", &SurfacePixel, R, RoundFromSingle, RoundFromSingle>(),
    Bind<"surface_getpixel", &SurfacePixelColour, R, RoundFromSingle, RoundFromSingle>(),
    Bind<"surface_copy", &SurfaceCopy, R, R, R, R>(),
    Bind<"surface_copy_part", &SurfaceCopyPart, R, R, R, R, R, R, R, R>(),
};

}  // namespace

void RegisterSurfaceFunctions() { RegisterBuiltinTable(kSurfaceBuiltins); }
