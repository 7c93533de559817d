// The platform-service built-ins: the one-step pause flag (os_is_paused), the GUI layer's size
// (display_set_gui_size, display_set_gui_maximise, display_get_gui_width,
// display_get_gui_height), the application surface switches (application_surface_enable, application_surface_draw_enable,
// application_surface_is_enabled), and the achievement-service and cloud built-ins
// (function/Function_TuvoServices.h).
#pragma once

// Empties the pending achievement queue and reloads it from its cache file, marks the achievement
// service unavailable, then registers this group's built-ins in their fixed order (their call
// numbers follow from it).
// display_set_gui_maximise takes any number of arguments and reads the first four passed.
void RegisterTuvoFunctions();
void RegisterWin8Functions();
