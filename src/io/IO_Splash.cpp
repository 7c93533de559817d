/*
 * Keeps each splash setting that the splash_set_* routines pass in the io record's splash field
 * and hands that field back through Splash_Settings; the three show routines ignore their file and
 * time and answer success at once.
 */
#include "io/IO_Splash.h"

#include "io/IO_State.h"

// A null caption is stored as the empty string, so the caption is never built from a null pointer.
void Splash_SetCaption(const char* caption) { g_io.splash.caption = caption != nullptr ? caption : ""; }
void Splash_SetFullscreen(bool on) { g_io.splash.fullscreen = on; }
void Splash_SetBorder(bool on) { g_io.splash.border = on; }
void Splash_SetSize(int32_t width, int32_t height) {
  g_io.splash.width = width;
  g_io.splash.height = height;
}
void Splash_SetAdapt(bool on) { g_io.splash.adapt = on; }
void Splash_SetTop(bool on) { g_io.splash.topmost = on; }
void Splash_SetColour(uint32_t colour) { g_io.splash.colour = colour; }
void Splash_SetMain(bool on) { g_io.splash.inMainWindow = on; }
void Splash_SetScale(bool on) { g_io.splash.scale = on; }
void Splash_SetCursor(bool on) { g_io.splash.cursor = on; }
void Splash_SetInterrupt(bool on) { g_io.splash.interrupt = on; }
void Splash_SetStopKey(bool on) { g_io.splash.stopKey = on; }
void Splash_SetStopMouse(bool on) { g_io.splash.stopMouse = on; }

const SplashSettings& Splash_Settings() { return g_io.splash; }

bool Splash_ShowVideo(const char*, double) { return true; }
bool Splash_ShowImage(const char*, double) { return true; }
bool Splash_ShowText(const char*, double) { return true; }
