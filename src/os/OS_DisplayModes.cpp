/*
 * Answers display and cursor queries through a table of six function pointers: the source
 * installed with OS_SetDisplaySource if there is one, else the built-in SDL table. The SDL
 * functions report zero displays or false until SDL's video subsystem is up, and they refuse every
 * mode change. Each SDL mode becomes a width, height, bits per pixel and refresh rate, and the
 * current mode also gets the display's position.
 */
#include "os/OS_DisplayModes.h"

#include <SDL.h>

#include "os/OS_State.h"

namespace {

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

OS_DisplayMode FromSDL(const SDL_DisplayMode& m) {
  OS_DisplayMode mode;
  mode.width = m.w;
  mode.height = m.h;
  // SDL gives bytes per pixel, so a 4-byte format reports 32 bits.
  mode.bits = static_cast<int32_t>(SDL_BYTESPERPIXEL(m.format)) * 8;
  mode.frequency = m.refresh_rate;
  return mode;
}

int32_t SDLDisplayCount() {
  if (!VideoUp()) return 0;
  const int count = SDL_GetNumVideoDisplays();
  // A negative error result from SDL reads as no displays.
  return count > 0 ? count : 0;
}

bool SDLCurrentMode(int32_t display, OS_DisplayMode* mode) {
  SDL_DisplayMode m;
  SDL_Rect bounds;
  // The desktop mode is used, not a fullscreen window's mode; the bounds give the display's origin
  // within the combined desktop.
  if (!VideoUp() || SDL_GetDesktopDisplayMode(display, &m) != 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
    return false;
  *mode = FromSDL(m);
  mode->x = bounds.x;
  mode->y = bounds.y;
  return true;
}

// Modes without a size (SDL's offscreen driver lists one) are skipped; a display that lists no
// usable mode offers its desktop mode as its only one.
bool SDLMode(int32_t display, int32_t index, OS_DisplayMode* mode) {
  if (!VideoUp() || index < 0) return false;
  const int count = SDL_GetNumDisplayModes(display);
  int32_t usable = 0;
  for (int n = 0; n < count; ++n) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, n, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    // `index` counts only usable modes: for a list of 0x0, 1920x1080 and 1280x720, index 1 gives
    // 1280x720.
    if (usable++ == index) {
      *mode = FromSDL(m);
      return true;
    }
  }
  SDL_DisplayMode desktop;
  // The desktop fallback answers only index 0, and only when no listed mode was usable.
  if (usable > 0 || index != 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
  *mode = FromSDL(desktop);
  return true;
}

// SDL cannot change the desktop's mode: every request is refused.
bool SDLChangeMode(const OS_DisplayRequest&, uint32_t) { return false; }

bool SDLGetCursor(int32_t* x, int32_t* y) {
  if (!VideoUp()) return false;
  int cx = 0, cy = 0;
  SDL_GetGlobalMouseState(&cx, &cy);
  *x = cx;
  *y = cy;
  return true;
}

void SDLSetCursor(int32_t x, int32_t y) {
  if (VideoUp()) SDL_WarpMouseGlobal(x, y);
}

const OS_DisplaySource kSDLSource = {&SDLDisplayCount, &SDLCurrentMode, &SDLMode,
                                     &SDLChangeMode,   &SDLGetCursor,   &SDLSetCursor};

const OS_DisplaySource* Source() {
  // A null installed source falls back to SDL, so OS_SetDisplaySource(nullptr) restores it.
  return g_osProcess.displaySource != nullptr ? g_osProcess.displaySource : &kSDLSource;
}

}  // namespace

void OS_SetDisplaySource(const OS_DisplaySource* source) { g_osProcess.displaySource = source; }

const OS_DisplaySource* OS_GetDisplaySource() { return Source(); }

const OS_DisplaySource* OS_SDLDisplaySource() { return &kSDLSource; }
