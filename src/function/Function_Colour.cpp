// The colour and drawing-state built-ins: the drawing colour and alpha, colours made and taken
// apart, blending, the alpha test, clearing, reading pixels and the drawing switches.
#include <cstdint>
#include <string>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"
#include "room/Room_View.h"
#include "variable/ScriptValue.h"

namespace {

// The count and kind checks of the switches: false (after the report) when the call is not one
// real argument.
bool OneReal(int32_t argc, const ScriptValue* args, const char* prefix) {
  // The prefix is copied into a std::string once, so that each report is the prefix followed by
  // the bare text. shader_enable_corner_id passes its own name here and the other switches pass an
  // empty prefix. Both reports are non-fatal (false), and the caller then leaves its result as it
  // was.
  std::string message = prefix;
  if (argc != 1) {
    ReportRuntimeError((message + "Illegal argument count").c_str(), false);
    return false;
  }
  // The count is tested first, so args[0] is only read once one argument is known to exist. A
  // string or other non-real kind is refused even when the count is right.
  if (args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError((message + "Illegal argument type").c_str(), false);
    return false;
  }
  return true;
}

// Only the low 24 bits of the drawing colour are kept, so any top byte GR_GetColour carries never
// reaches the script; 0xFF0000FF reads back as 0x0000FF.
uint32_t DrawColour() { return GR_GetColour() & 0xFFFFFFu; }

// The channels of a colour taken as a 32-bit integer.
int32_t ColourRed(int32_t colour) { return num::ModInt32(colour, 256); }
// Green is the colour divided by 256 and then taken mod 256; for 0x123456 (1193046) that is 4660
// mod 256 = 0x34 = 52.
int32_t ColourGreen(int32_t colour) { return num::ModInt32(num::DivInt32(colour, 256), 256); }
// Blue divides by 65536 before the mod, so 0x123456 gives 0x12 = 18.
int32_t ColourBlue(int32_t colour) { return num::ModInt32(num::DivInt32(colour, 65536), 256); }
// The member pointer picks which byte of the HSV conversion is kept, so hue, saturation and value
// share one function. Each call converts the whole colour and returns a single field.
template <uint8_t HSVBytes::*Part>
uint8_t ColourHSVPart(int32_t colour) {
  // The signed colour is reinterpreted as unsigned before the conversion, so a negative argument
  // keeps its bits rather than being clamped.
  return ColourToHSV(static_cast<uint32_t>(colour)).*Part;
}

// The top byte is forced to 0xFF, so draw_clear always clears fully opaque (0x0000FF clears as
// 0xFF0000FF). draw_clear_alpha passes its alpha separately to GR_ClearAlpha.
void ClearOpaque(uint32_t colour) { GR_Clear(colour | 0xFF000000u); }

// The pixel under a room point of the view being drawn, 0xAABBGGRR; 0 when it cannot be read.
uint32_t PixelAt(float x, float y) {
  int32_t px = 0, py = 0;
  // The room point goes through the view currently being drawn to port pixels, so the same room
  // coordinates read different pixels under different views.
  GR_Window_MapRoomToPort(GR_Window_GetDrawingView(), x, y, &px, &py);
  return GR_GetScreenPixel(px, py);
}
// draw_getpixel drops the alpha byte of draw_getpixel_ext's 0xAABBGGRR answer and keeps the colour
// bits.
uint32_t PixelColourAt(float x, float y) { return PixelAt(x, y) & 0xFFFFFFu; }

void DrawEnableDrawEvent(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The switch takes the real's truth from num::IsTrue. A bad count or kind reports and leaves the
  // setting unchanged.
  if (OneReal(argc, args, "")) GR_SetDrawEvents(num::IsTrue(args[0].real));
}

void DrawEnableSwfAA(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (OneReal(argc, args, "")) GR_SetVectorAntiAlias(num::IsTrue(args[0].real));
}

void DrawSetSwfAALevel(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The level is narrowed to a float before it is stored.
  if (!OneReal(argc, args, "")) return;
  GR_SetVectorAntiAliasLevel(num::ToFloat(args[0].real));
}

void DrawGetSwfAALevel(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  // Any argument at all is refused. The level is read from the render-state field itself, not
  // through a getter.
  if (argc != 0) {
    ReportRuntimeError("Illegal argument count", false);
    return;
  }
  SetReal(result, g_graphics.renderStates.vectorAntiAliasLevel);
}

void ShaderEnableCornerId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is -1 before any check and nothing changes it, so both a good and a bad call answer
  // -1. Unlike the other switches, this one reads its flag with num::IsTrueStrict.
  SetReal(result, -1.0);
  if (OneReal(argc, args, "draw_enable_corner_id: ")) GR_SetCornerIds(num::IsTrueStrict(args[0].real));
}

// Components are truncated; hue, saturation and value, like colour channels, are rounded from
// the real; blend modes and merge colours from the single.
const BuiltinSpec kColourBuiltins[] = {
    Bind<"draw_set_color", &GR_SetColour, ColourFromReal>(),
    Bind<"draw_set_colour", &GR_SetColour, ColourFromReal>(),
    Bind<"draw_set_alpha", &GR_SetAlpha, Single>(),
    Bind<"draw_get_color", &DrawColour>(),
    Bind<"draw_get_colour", &DrawColour>(),
    Bind<"draw_get_alpha", &GR_GetAlpha>(),
    Bind<"make_color", &MakeColourRGB, TruncFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"make_colour", &MakeColourRGB, TruncFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"make_color_rgb", &MakeColourRGB, TruncFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"make_colour_rgb", &MakeColourRGB, TruncFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"make_color_hsv", &HSVToColour, RoundFromReal, RoundFromReal, RoundFromReal>(),
    Bind<"make_colour_hsv", &HSVToColour, RoundFromReal, RoundFromReal, RoundFromReal>(),
    Bind<"color_get_red", &ColourRed, RoundFromReal>(),
    Bind<"colour_get_red", &ColourRed, RoundFromReal>(),
    Bind<"color_get_green", &ColourGreen, RoundFromReal>(),
    Bind<"colour_get_green", &ColourGreen, RoundFromReal>(),
    Bind<"color_get_blue", &ColourBlue, RoundFromReal>(),
    Bind<"colour_get_blue", &ColourBlue, RoundFromReal>(),
    Bind<"color_get_hue", &ColourHSVPart<&HSVBytes::h>, RoundFromReal>(),
    Bind<"colour_get_hue", &ColourHSVPart<&HSVBytes::h>, RoundFromReal>(),
    Bind<"color_get_saturation", &ColourHSVPart<&HSVBytes::s>, RoundFromReal>(),
    Bind<"colour_get_saturation", &ColourHSVPart<&HSVBytes::s>, RoundFromReal>(),
    Bind<"color_get_value", &ColourHSVPart<&HSVBytes::v>, RoundFromReal>(),
    Bind<"colour_get_value", &ColourHSVPart<&HSVBytes::v>, RoundFromReal>(),
    Bind<"merge_color", &MergeColour, ColourFromSingle, ColourFromSingle, Single>(),
    Bind<"merge_colour", &MergeColour, ColourFromSingle, ColourFromSingle, Single>(),
    Bind<"draw_set_blend_mode", &GR_SetBlendMode, RoundFromSingle>(),
    Bind<"draw_set_blend_mode_ext", &GR_SetBlendModeExt, RoundFromSingle, RoundFromSingle>(),
    Bind<"draw_set_color_write_enable", &GR_SetColourWriteEnable, StrictFlag, StrictFlag, StrictFlag, StrictFlag>(),
    Bind<"draw_set_colour_write_enable", &GR_SetColourWriteEnable, StrictFlag, StrictFlag, StrictFlag, StrictFlag>(),
    Bind<"draw_set_alpha_test", &GR_SetAlphaTest, StrictFlag>(),
    Bind<"draw_set_alpha_test_ref_value", &GR_SetAlphaTestRef, ColourFromReal>(),
    Bind<"draw_get_alpha_test", &GR_GetAlphaTest>(),
    Bind<"draw_get_alpha_test_ref_value", &GR_GetAlphaTestRef>(),
    Bind<"draw_clear", &ClearOpaque, ColourFromSingle>(),
    Bind<"draw_clear_alpha", &GR_ClearAlpha, ColourFromSingle, Single>(),
    Bind<"draw_getpixel_ext", &PixelAt, Single, Single>(),
    Bind<"draw_getpixel", &PixelColourAt, Single, Single>(),
    {"draw_enable_drawevent", DrawEnableDrawEvent, 1},
    {"draw_enable_swf_aa", DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", DrawGetSwfAALevel, 0},
    {"shader_enable_corner_id", ShaderEnableCornerId, 1},
};

}  // namespace

// Every row of the table is registered in its listed order. Bound rows convert their arguments by
// the rules given with each one; the hand-written rows check count and kind themselves.
void RegisterColourFunctions() { RegisterBuiltinTable(kColourBuiltins); }
