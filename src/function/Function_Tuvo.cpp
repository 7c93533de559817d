// The platform-service built-ins: the GUI layer's size and the application surface switches.
// Sizes are the real rounded to the nearest integer (halves to even), scales and offsets the real
// narrowed to single precision; flags are set above 0.5.
#include "function/Function_Tuvo.h"

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_IAP.h"
#include "function/Function_TuvoServices.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Window.h"
#include "os/OS_Services.h"
#include "platform/Numeric.h"
#include "room/Room_Draw.h"
#include "room/Room_View.h"
#include "variable/ScriptValue.h"

namespace {

// Reads only the arguments passed: a missing scale is 1, a missing offset none.
void DisplaySetGuiMaximise(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  const BuiltinArgs a{argc, args};
  GUI_SetMaximise(argc > 0 ? a.Get<Single>(0) : 1.0f, argc > 1 ? a.Get<Single>(1) : 1.0f,
                  argc > 2 ? a.Get<Single>(2) : kGuiOffsetUnset, argc > 3 ? a.Get<Single>(3) : kGuiOffsetUnset);
}

// Enabling again restores the size the surface had while it was last enabled.
void ApplicationSurfaceEnable(bool on) {
  WindowState& w = g_graphics.window;
  if (w.appSurfaceEnabled) {
    w.appSurfaceRequestedWidth = g_graphics.surfaces.applicationWidth;
    w.appSurfaceRequestedHeight = g_graphics.surfaces.applicationHeight;
  }
  w.appSurfaceEnabled = on;
}

void ApplicationSurfaceDrawEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc < 1) {
    ReportRuntimeError("Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type", false);
    return;
  }
  GR_Window_SetAppSurfaceAutoDraw(num::IsTrueStrict(args[0].real));
}

bool ApplicationSurfaceIsEnabled() { return g_graphics.window.appSurfaceEnabled; }

const BuiltinSpec kServiceFunctions[] = {
    Bind<"display_set_gui_size", &GUI_SetSize, RoundFromReal, RoundFromReal>(),
    {"display_set_gui_maximise", DisplaySetGuiMaximise, -1},
    Bind<"display_get_gui_width", &GUI_GetWidth>(),
    Bind<"display_get_gui_height", &GUI_GetHeight>(),
    Bind<"application_surface_enable", &ApplicationSurfaceEnable, StrictFlag>(),
    {"application_surface_draw_enable", ApplicationSurfaceDrawEnable, 1},
    Bind<"application_surface_is_enabled", &ApplicationSurfaceIsEnabled>(),
};

}  // namespace

void RegisterTuvoFunctions() {
  RegisterIAPFunctions();
  AchievementQueue_Clear();
  LoadAchievementCache();
  OS_AchievementLogout();
  RegisterBuiltinTable(kPauseFunctions);
  RegisterBuiltinTable(kServiceFunctions);
  RegisterBuiltinTable(kAchievementFunctions);
}

void RegisterWin8Functions() {}
