// The text built-ins. Fonts and alignments are floored, separations and widths rounded (in
// single precision), colours rounded; positions, scales, angles and alphas are single
// precision. A text argument that is not a string is drawn or measured as its text form. A text
// without separation or width passes -1 for each.
#include <cstdint>

#include "font/Graphics_Text.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "variable/ScriptValue.h"

namespace {

// Short names for the rules of the table below.
using S = Single;
using C = ColourFromReal;
using Sep = RoundFromSingle;
using None = Fixed<-1>;

const BuiltinSpec kTextBuiltins[] = {
    Bind<"draw_set_font", &GR_Text_SetFont, FloorFromSingle>(),
    Bind<"draw_set_halign", &GR_Text_SetHAlign, FloorFromSingle>(),
    Bind<"draw_set_valign", &GR_Text_SetVAlign, FloorFromSingle>(),
    Bind<"string_width", &GR_Text_Width, TextForm, None, None>(),
    Bind<"string_height", &GR_Text_Height, TextForm, None, None>(),
    Bind<"string_width_ext", &GR_Text_Width, TextForm, Sep, Sep>(),
    Bind<"string_height_ext", &GR_Text_Height, TextForm, Sep, Sep>(),
    Bind<"draw_text", &GR_Text_Draw, S, S, TextForm, None, None>(),
    Bind<"draw_text_ext", &GR_Text_Draw, S, S, TextForm, Sep, Sep>(),
    Bind<"draw_text_transformed", &GR_Text_DrawTransformed, S, S, TextForm, None, None, S, S, S>(),
    Bind<"draw_text_ext_transformed", &GR_Text_DrawTransformed, S, S, TextForm, Sep, Sep, S, S, S>(),
    Bind<"draw_text_color", &GR_Text_DrawColour, S, S, TextForm, None, None, C, C, C, C, S>(),
    Bind<"draw_text_colour", &GR_Text_DrawColour, S, S, TextForm, None, None, C, C, C, C, S>(),
    Bind<"draw_text_transformed_color", &GR_Text_DrawTransformedColour, S, S, TextForm, None, None, S, S, S, C, C, C, C,
         S>(),
    Bind<"draw_text_transformed_colour", &GR_Text_DrawTransformedColour, S, S, TextForm, None, None, S, S, S, C, C, C,
         C, S>(),
    Bind<"draw_text_ext_color", &GR_Text_DrawColour, S, S, TextForm, Sep, Sep, C, C, C, C, S>(),
    Bind<"draw_text_ext_colour", &GR_Text_DrawColour, S, S, TextForm, Sep, Sep, C, C, C, C, S>(),
    Bind<"draw_text_ext_transformed_color", &GR_Text_DrawTransformedColour, S, S, TextForm, Sep, Sep, S, S, S, C, C, C,
         C, S>(),
    Bind<"draw_text_ext_transformed_colour", &GR_Text_DrawTransformedColour, S, S, TextForm, Sep, Sep, S, S, S, C, C, C,
         C, S>(),
};

}  // namespace

void RegisterTextFunctions() { RegisterBuiltinTable(kTextBuiltins); }
