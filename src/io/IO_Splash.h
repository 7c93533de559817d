// The splash and show screens: the settings the splash_set_* built-ins store and the three show
// routines. Nothing here displays anything: the settings are kept and read by nothing, and each
// show routine answers success at once. The settings live in the io record (io/IO_State.h).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SplashSettings {
  bool fullscreen = false;
  bool inMainWindow = false;
  bool border = true;
  bool adapt = false;
  bool topmost = false;
  bool scale = false;
  bool cursor = true;
  bool interrupt = false;
  bool stopKey = false;
  bool stopMouse = false;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t colour = 0;
  std::string caption;
};

// Each stores one setting (splash_set_fullscreen, splash_set_main, ...); a null caption stores the
// empty one.
void Splash_SetCaption(const char* caption);
void Splash_SetFullscreen(bool on);
void Splash_SetBorder(bool on);
void Splash_SetSize(int32_t width, int32_t height);
void Splash_SetAdapt(bool on);
void Splash_SetTop(bool on);
void Splash_SetColour(uint32_t colour);
void Splash_SetMain(bool on);
void Splash_SetScale(bool on);
void Splash_SetCursor(bool on);
void Splash_SetInterrupt(bool on);
void Splash_SetStopKey(bool on);
void Splash_SetStopMouse(bool on);

// The settings as stored.
const SplashSettings& Splash_Settings();

// Show a video, an image or a text file: nothing is shown; each answers true (success).
bool Splash_ShowVideo(const char* file, double loop);
bool Splash_ShowImage(const char* file, double delay);
bool Splash_ShowText(const char* file, double delay);
