// The primitive built-ins: points, lines, shapes, the health bar, paths and primitives built
// vertex by vertex. A coordinate, size or alpha is the real narrowed to single precision; a
// colour, kind or count is that single value rounded to the nearest integer, halves to even; an
// outline or other flag is that single value from 0.5 up.
#include <cstdint>
#include <string>

#include "base/ErrorSink.h"
#include "code/VM_State.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_Primitive.h"
#include "path/Path_Main.h"
#include "platform/Colour.h"
#include "variable/ScriptValue.h"

namespace {

// The two _ext round rectangles take from their short count (the radii default to 0) up to the
// full one (ArgCountIn).
void DrawRoundRectExt(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!ArgCountIn(argc, 5, 7)) return;
  const BuiltinArgs a{argc, args};
  GR_DrawRoundRect(a.Get<Single>(0), a.Get<Single>(1), a.Get<Single>(2), a.Get<Single>(3), a.Get<Single>(4),
                   a.Get<Single>(5), a.Get<FlagFromSingle>(6));
}

void DrawRoundRectColourExt(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!ArgCountIn(argc, 7, 9)) return;
  const BuiltinArgs a{argc, args};
  GR_DrawRoundRectColour(a.Get<Single>(0), a.Get<Single>(1), a.Get<Single>(2), a.Get<Single>(3), a.Get<Single>(4),
                         a.Get<Single>(5), a.Get<ColourFromSingle>(6), a.Get<ColourFromSingle>(7),
                         a.Get<FlagFromSingle>(8));
}

// The middle colour is the two ends merged half and half.
void DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                   uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  GR_DrawHealthbar(x1, y1, x2, y2, amount, back, minColour, MergeColour(minColour, maxColour, 0.5f), maxColour,
                   direction, showBack, showBorder);
}

// The path drawn at its own coordinates when absolute, else starting at (x, y).
void DrawPath(int32_t index, float x, float y, bool absolute) {
  const CPath* path = Path_Data(index);
  if (path == nullptr) {
    ReportRuntimeError("Trying to drawn non-existing path.", false);
    return;
  }
  if (absolute) {
    path->Draw(0, 0, true);
  } else {
    path->Draw(x, y, false);
  }
}

void DrawPrimitiveBeginTexture(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A number is a texture id or handle, and so is the number a handed-out texture handle (a
  // pointer-kind value) holds; other kinds are a type error.
  const ScriptValue* texture = Arg<Value>(argc, args, 1);
  const ValueKind kind = texture->Kind();
  double value = __builtin_nan("");
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
    value = GetArgumentNumber(args, 1);
  } else if (kind == VALUE_PTR) {
    value = static_cast<double>(texture->bits);
  } else {
    GetArgumentNumber(args, 1);  // reports the kind
    return;
  }
  GR_PrimitiveBegin(Arg<RoundFromSingle>(argc, args, 0), value);
}

// Short names for the rules of the table below.
using S = Single;
using C = ColourFromSingle;
using F = FlagFromSingle;

// The plain round rectangles have corners 10 wide and high; the _ext ones take a range of counts
// (checked by their bodies), so they register for any number.
const BuiltinSpec kPrimitiveBuiltins[] = {
    Bind<"draw_point", &GR_DrawPoint, S, S>(),
    Bind<"draw_point_color", &GR_DrawPointColour, S, S, C>(),
    Bind<"draw_point_colour", &GR_DrawPointColour, S, S, C>(),
    Bind<"draw_line", &GR_DrawLine, S, S, S, S>(),
    Bind<"draw_line_color", &GR_DrawLineColour, S, S, S, S, C, C>(),
    Bind<"draw_line_colour", &GR_DrawLineColour, S, S, S, S, C, C>(),
    Bind<"draw_line_width", &GR_DrawLineWidth, S, S, S, S, S>(),
    Bind<"draw_line_width_color", &GR_DrawLineWidthColour, S, S, S, S, S, C, C>(),
    Bind<"draw_line_width_colour", &GR_DrawLineWidthColour, S, S, S, S, S, C, C>(),
    Bind<"draw_rectangle", &GR_DrawRectangle, S, S, S, S, F>(),
    Bind<"draw_rectangle_color", &GR_DrawRectangleColour, S, S, S, S, C, C, C, C, F>(),
    Bind<"draw_rectangle_colour", &GR_DrawRectangleColour, S, S, S, S, C, C, C, C, F>(),
    Bind<"draw_roundrect", &GR_DrawRoundRect, S, S, S, S, FixedAs<float, 10>, FixedAs<float, 10>, F>(),
    {"draw_roundrect_ext", DrawRoundRectExt, -1},
    Bind<"draw_roundrect_color", &GR_DrawRoundRectColour, S, S, S, S, FixedAs<float, 10>, FixedAs<float, 10>, C, C, F>(),
    Bind<"draw_roundrect_colour", &GR_DrawRoundRectColour, S, S, S, S, FixedAs<float, 10>, FixedAs<float, 10>, C, C, F>(),
    {"draw_roundrect_color_ext", DrawRoundRectColourExt, -1},
    {"draw_roundrect_colour_ext", DrawRoundRectColourExt, -1},
    Bind<"draw_triangle", &GR_DrawTriangle, S, S, S, S, S, S, F>(),
    Bind<"draw_triangle_color", &GR_DrawTriangleColour, S, S, S, S, S, S, C, C, C, F>(),
    Bind<"draw_triangle_colour", &GR_DrawTriangleColour, S, S, S, S, S, S, C, C, C, F>(),
    Bind<"draw_circle", &GR_DrawCircle, S, S, S, F>(),
    Bind<"draw_circle_color", &GR_DrawCircleColour, S, S, S, C, C, F>(),
    Bind<"draw_circle_colour", &GR_DrawCircleColour, S, S, S, C, C, F>(),
    Bind<"draw_ellipse", &GR_DrawEllipse, S, S, S, S, F>(),
    Bind<"draw_ellipse_color", &GR_DrawEllipseColour, S, S, S, S, C, C, F>(),
    Bind<"draw_ellipse_colour", &GR_DrawEllipseColour, S, S, S, S, C, C, F>(),
    Bind<"draw_arrow", &GR_DrawArrow, S, S, S, S, S>(),
    Bind<"draw_button", &GR_DrawButton, S, S, S, S, F>(),
    Bind<"draw_healthbar", &DrawHealthbar, S, S, S, S, S, C, C, C, RoundFromSingle, F, F>(),
    Bind<"draw_path", &DrawPath, RoundFromSingle, S, S, F>(),
    Bind<"draw_set_circle_precision", &GR_SetCirclePrecision, RoundFromSingle>(),
    Bind<"draw_primitive_begin", &GR_PrimitiveBegin, RoundFromSingle, FixedAs<double, -1>>(),
    {"draw_primitive_begin_texture", DrawPrimitiveBeginTexture, 2},
    Bind<"draw_primitive_end", &GR_PrimitiveEnd>(),
    Bind<"draw_vertex", &GR_PrimitiveVertex, S, S>(),
    Bind<"draw_vertex_color", &GR_PrimitiveVertexColour, S, S, C, S>(),
    Bind<"draw_vertex_colour", &GR_PrimitiveVertexColour, S, S, C, S>(),
    Bind<"draw_vertex_texture", &GR_PrimitiveVertexTexture, S, S, S, S>(),
    Bind<"draw_vertex_texture_color", &GR_PrimitiveVertexTextureColour, S, S, S, S, C, S>(),
    Bind<"draw_vertex_texture_colour", &GR_PrimitiveVertexTextureColour, S, S, S, S, C, S>(),
};

}  // namespace

void RegisterPrimitiveFunctions() { RegisterBuiltinTable(kPrimitiveBuiltins); }
