// The display, window and screen built-ins. Numbers are the real rounded to the nearest integer,
// halves to even, unless said; flags are set from 0.5 up.
#include <cstdint>

#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "option/Option_Main.h"
#include "os/OS_Window.h"
#include "platform/GrowArray.h"
#include "platform/Numeric.h"
#include "room/Room_View.h"
#include "support/FrameLoop.h"
#include "variable/ScriptValue.h"

namespace {

// Each change resets the device whatever the display answered, and answers that.
template <auto Set>
struct ResetAfter {
  template <typename... A>
  bool operator()(A... a) const {
    const bool changed = Set(a...);
    GR_D3D_Reset();
    return changed;
  }
};

// (aa [, vsync]): the multisample level truncated to its low byte; vertical sync on when the
// second value truncated is above 0, unchanged without one. The device is reset at the next frame.
void DisplayReset(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  GraphicsSetMultisample(Arg<TruncFromReal>(argc, args, 0) & 0xFF);
  if (argc >= 2) GraphicsSetVsync(Arg<TruncFromReal>(argc, args, 1) > 0);
  FrameLoop_SetResizeCountdown(1);
}

void DisplayMouseSet(int32_t x, int32_t y) { GraphicsSetCursorPos(x, y, OS_Window().isActive()); }

const char* WindowCaption() {
  const char* caption = GR_Window_GetCaption();
  return caption != nullptr ? caption : "";
}

// The show-cursor option follows: off only for the constant -1.
void WindowSetCursor(int32_t cursor) {
  GR_Window_SetCursor(cursor);
  Option_SetShowCursor(cursor != -1);
}

// The size limits are stored truncated.
template <int32_t WindowState::*Limit>
void WindowSetLimit(int32_t value) {
  g_graphics.window.*Limit = value;
}

// (x1, y1, x2, y2): 8 values per monitor in one row; an empty array without monitors.
void WindowGetVisibleRects(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  GrowArray<double> values;
  const int32_t monitors =
      GR_Window_GetVisibleRects(a.Get<Real>(0), a.Get<Real>(1), a.Get<Real>(2), a.Get<Real>(3), &values);
  SetRealArray(result, values.Data(), monitors * 8);
  values.Free();
}

// Device 0 through one view; a view not drawn answers the application area's left offset.
template <bool Y>
int32_t WindowViewMouse(int32_t view) {
  int32_t x = 0, y = 0;
  GR_Window_MapViewMouse(view, IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  return Y ? y : x;
}

// The window styles this build does not change take their arguments and do nothing; their
// queries answer a visible window without border, icons, top placement or sizing.
const BuiltinSpec kDisplayBuiltins[] = {
    Bind<"display_get_width", &GraphicsGetDisplayWidth>(),
    Bind<"display_get_height", &GraphicsGetDisplayHeight>(),
    Bind<"display_get_colordepth", &GraphicsGetDisplayColourDepth>(),
    Bind<"display_get_frequency", &GraphicsGetDisplayFrequency>(),
    Bind<"display_get_orientation", &AnswerReal<0>>(),
    Bind<"display_set_size", ResetAfter<&GraphicsSetDisplaySize>{}, RoundFromReal, RoundFromReal>(),
    Bind<"display_set_colordepth", ResetAfter<&GraphicsSetDisplayColourDepth>{}, RoundFromReal>(),
    Bind<"display_set_frequency", ResetAfter<&GraphicsSetDisplayFrequency>{}, RoundFromReal>(),
    Bind<"display_set_all", ResetAfter<&GraphicsSetDisplayMode>{}, RoundFromReal, RoundFromReal, RoundFromReal,
         RoundFromReal>(),
    Bind<"display_test_all", &GraphicsTestDisplayMode, RoundFromReal, RoundFromReal, RoundFromReal, RoundFromReal>(),
    {"display_reset", DisplayReset, -1},
    Bind<"display_mouse_get_x", &GraphicsGetCursorX>(),
    Bind<"display_mouse_get_y", &GraphicsGetCursorY>(),
    Bind<"display_mouse_set", &DisplayMouseSet, RoundFromReal, RoundFromReal>(),
    Bind<"window_set_fullscreen", &GR_Window_SetFullscreen, Flag>(),
    Bind<"window_get_fullscreen", &GR_Window_GetFullscreen>(),
    BindCount<"window_set_visible", &Ignore>(1),
    BindCount<"window_set_showborder", &Ignore>(1),
    BindCount<"window_set_showicons", &Ignore>(1),
    BindCount<"window_set_stayontop", &Ignore>(1),
    BindCount<"window_set_sizeable", &Ignore>(1),
    Bind<"window_default", &Ignore>(),
    BindCount<"window_view_mouse_set", &Ignore>(3),
    BindCount<"window_views_mouse_set", &Ignore>(2),
    Bind<"window_get_visible", &AnswerReal<1>>(),
    Bind<"window_get_showborder", &AnswerReal<0>>(),
    Bind<"window_get_showicons", &AnswerReal<0>>(),
    Bind<"window_get_stayontop", &AnswerReal<0>>(),
    Bind<"window_get_sizeable", &AnswerReal<0>>(),
    Bind<"window_set_caption", &GR_Window_SetCaption, Text>(),
    Bind<"window_get_caption", &WindowCaption>(),
    Bind<"window_set_cursor", &WindowSetCursor, RoundFromReal>(),
    Bind<"window_get_cursor", &GR_Window_GetCursor>(),
    Bind<"window_set_color", &GR_Window_SetColour, ColourFromReal>(),
    Bind<"window_set_colour", &GR_Window_SetColour, ColourFromReal>(),
    Bind<"window_get_color", &GR_Window_GetColour>(),
    Bind<"window_get_colour", &GR_Window_GetColour>(),
    Bind<"window_set_min_width", &WindowSetLimit<&WindowState::minWidth>, TruncFromReal>(),
    Bind<"window_set_max_width", &WindowSetLimit<&WindowState::maxWidth>, TruncFromReal>(),
    Bind<"window_set_min_height", &WindowSetLimit<&WindowState::minHeight>, TruncFromReal>(),
    Bind<"window_set_max_height", &WindowSetLimit<&WindowState::maxHeight>, TruncFromReal>(),
    Bind<"window_set_position", &GR_Window_SetPosition, RoundFromReal, RoundFromReal>(),
    Bind<"window_set_size", &GR_Window_SetSize, RoundFromReal, RoundFromReal>(),
    Bind<"window_set_rectangle", &GR_Window_SetRectangle, RoundFromReal, RoundFromReal, RoundFromReal, RoundFromReal>(),
    Bind<"window_center", &GR_Window_Centre>(),
    Bind<"window_get_x", &GR_Window_GetX>(),
    Bind<"window_get_y", &GR_Window_GetY>(),
    Bind<"window_get_width", &GR_Window_GetWidth>(),
    Bind<"window_get_height", &GR_Window_GetHeight>(),
    {"window_get_visible_rects", WindowGetVisibleRects, 4},
    // Device 0's position in client pixels.
    Bind<"window_mouse_get_x", &IO_GetRawMouseX, Fixed<0>>(),
    Bind<"window_mouse_get_y", &IO_GetRawMouseY, Fixed<0>>(),
    Bind<"window_mouse_set", &GR_Window_SetMousePosition, RoundFromReal, RoundFromReal>(),
    Bind<"window_view_mouse_get_x", &WindowViewMouse<false>, RoundFromReal>(),
    Bind<"window_view_mouse_get_y", &WindowViewMouse<true>, RoundFromReal>(),
    // Device 0 through all views.
    Bind<"window_views_mouse_get_x", &GR_Window_GetMouseX, Fixed<0>>(),
    Bind<"window_views_mouse_get_y", &GR_Window_GetMouseY, Fixed<0>>(),
    Bind<"screen_save", &GR_Save_Screen, Text>(),
    Bind<"screen_save_part", &GR_Save_ScreenPart, Text, RoundFromReal, RoundFromReal, RoundFromReal, RoundFromReal>(),
};

}  // namespace

void RegisterDisplayFunctions() { RegisterBuiltinTable(kDisplayBuiltins); }
