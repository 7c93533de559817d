/*
 * Gives the game its window, display, cursor, keyboard and clipboard operations as a table of
 * function pointers, with two tables to choose from. The SDL2 table keeps the window and the
 * cached cursors in g_osProcess. The other table only reads and writes g_osProcess.fakeWindow, so
 * callers can run with no video system at all. OS_Window returns whichever table
 * OS_SetWindowService last stored, or the SDL table while none is stored. The SDL functions return
 * false, zero or nothing while there is no window or video is not started, and
 * OS_ReleaseWindowResources frees the window and each cached cursor.
 */
#include "os/OS_Window.h"

#include <SDL.h>

#include <algorithm>

#include "base/VCL.h"
#include "os/OS_Platform.h"
#include "os/OS_State.h"
#include "os/OS_X11.h"

namespace {

// ---- The real service, over SDL2 ----

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Clearing the pointer after destroying makes a second call harmless, and it lets the null checks
// in the other Real functions see that the window is gone.
void RealDestroyWindow() {
  if (g_osProcess.sdlWindow == nullptr) return;
  SDL_DestroyWindow(g_osProcess.sdlWindow);
  g_osProcess.sdlWindow = nullptr;
}

bool RealCreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style) {
  // Destroying first keeps at most one SDL window alive, and a failed create leaves none.
  RealDestroyWindow();
  if (!VideoUp()) {
    DebugConsole->Output("Cannot create the window: the video system is not started\n");
    return false;
  }
  // Maps the service's style bits to SDL flags; exactly one of hidden or shown is always set, and
  // full screen uses the desktop mode rather than a mode change.
  Uint32 flags = 0;
  if (style & kOSWindowResizable) flags |= SDL_WINDOW_RESIZABLE;
  if (style & kOSWindowBorderless) flags |= SDL_WINDOW_BORDERLESS;
  flags |= (style & kOSWindowHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (style & kOSWindowOpenGL) flags |= SDL_WINDOW_OPENGL;
  if (style & kOSWindowFullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // A width or height below 1 becomes 1 (0 x 480 creates 1 x 480), and a null title becomes empty.
  g_osProcess.sdlWindow = SDL_CreateWindow(title ? title : "", x, y, std::max(width, 1), std::max(height, 1), flags);
  if (g_osProcess.sdlWindow == nullptr) {
    DebugConsole->Output("Cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  // Passes the new window to the X11 side, which records its display only when its error handler
  // is installed.
  OS_NoteXDisplay(g_osProcess.sdlWindow);
  return true;
}

SDL_Window* RealSdlWindow() { return g_osProcess.sdlWindow; }

void RealSetTitle(const char* title) {
  if (g_osProcess.sdlWindow != nullptr) SDL_SetWindowTitle(g_osProcess.sdlWindow, title ? title : "");
}

// SDL fills top, left, bottom, right in that order; if there is no window or the query fails, all
// four are zero, so callers treat the frame as borderless.
OSRect RealFrameBorders() {
  OSRect b{};
  if (g_osProcess.sdlWindow == nullptr ||
      SDL_GetWindowBordersSize(g_osProcess.sdlWindow, &b.top, &b.left, &b.bottom, &b.right) != 0) {
    return OSRect{};
  }
  return b;
}

// The client rectangle always starts at 0,0, and its right and bottom are the SDL window size.
bool RealGetClientRect(OSRect* out) {
  if (g_osProcess.sdlWindow == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_osProcess.sdlWindow, &w, &h);
  *out = OSRect{0, 0, w, h};
  return true;
}

// x and y are read and written: the window's screen position is added to the client point.
bool RealClientToScreen(int32_t* x, int32_t* y) {
  if (g_osProcess.sdlWindow == nullptr) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(g_osProcess.sdlWindow, &wx, &wy);
  *x += wx;
  *y += wy;
  return true;
}

// Outer rectangle is the client origin on screen pushed out by the borders; position (100,50),
// client 640x480 and borders top 30, others 1 give {99, 20, 741, 531}.
bool RealGetWindowRect(OSRect* out) {
  OSRect client{};
  if (!RealGetClientRect(&client)) return false;
  int32_t x = 0, y = 0;
  // The result is not checked because RealGetClientRect has just confirmed that the window exists.
  RealClientToScreen(&x, &y);
  const OSRect b = RealFrameBorders();
  *out = OSRect{x - b.left, y - b.top, x + client.right + b.right, y + client.bottom + b.bottom};
  return true;
}

// The arguments describe the outer frame, so the borders are taken off: an 800x600 frame with top
// 30 and other borders 1 gives a client of 798x569 at (x+1, y+30), never less than 1x1.
void RealSetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (g_osProcess.sdlWindow == nullptr) return;
  const OSRect b = RealFrameBorders();
  SDL_SetWindowPosition(g_osProcess.sdlWindow, x + b.left, y + b.top);
  SDL_SetWindowSize(g_osProcess.sdlWindow, std::max(width - b.left - b.right, 1), std::max(height - b.top - b.bottom, 1));
}

// The caption height is taken to be the top border, so it is 0 whenever the border query fails.
int32_t RealCaptionHeight() { return RealFrameBorders().top; }

// Uses only display 0, and converts SDL's x, y, w, h to left, top, right, bottom.
bool RealDisplayWorkArea(OSRect* out) {
  SDL_Rect r;
  if (!VideoUp() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *out = OSRect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

int32_t RealMonitorCount() {
  if (!VideoUp()) return 0;
  // A negative error result from SDL becomes 0 monitors.
  return std::max(SDL_GetNumVideoDisplays(), 0);
}

bool RealMonitorWorkArea(int32_t index, OSRect* out) {
  SDL_Rect r;
  if (!VideoUp() || index < 0 || index >= RealMonitorCount()) return false;
  // Falls back to the display's full bounds when its usable bounds cannot be read, and fails only
  // when both queries fail.
  if (SDL_GetDisplayUsableBounds(index, &r) != 0 && SDL_GetDisplayBounds(index, &r) != 0) return false;
  *out = OSRect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// Focus is taken by raising the window; no separate focus call is made.
void RealSetFocus() {
  if (g_osProcess.sdlWindow == nullptr) return;
  SDL_RaiseWindow(g_osProcess.sdlWindow);
}

void RealShowAndRaise() {
  if (g_osProcess.sdlWindow == nullptr) return;
  SDL_ShowWindow(g_osProcess.sdlWindow);
  SDL_RaiseWindow(g_osProcess.sdlWindow);
}

void RealSetIcon(const uint32_t* pixels, int32_t width, int32_t height) {
  if (g_osProcess.sdlWindow == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  // The surface wraps the caller's ARGB pixels with no copy (a row pitch of width*4), and is freed
  // right after the icon is set; the const_cast only satisfies SDL's non-const parameter.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(g_osProcess.sdlWindow, surface);
  SDL_FreeSurface(surface);
}

bool RealIsActive() {
  if (g_osProcess.sdlWindow == nullptr) return false;
  // With nobody in front of the screen the game counts as the window in use.
  if (OS_IsHeadless()) return true;
  return (SDL_GetWindowFlags(g_osProcess.sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void RealSetCursor(OSCursor cursor) {
  if (!VideoUp()) return;
  // None only hides the cursor and leaves the current shape as it is.
  if (cursor == OSCursor::None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // Indexed by the OSCursor value, so the order must follow the enumerators; the static_assert
  // checks only the count.
  static const SDL_SystemCursor kShapes[] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR,
      SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_ARROW,
      SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL};
  static_assert(sizeof kShapes / sizeof kShapes[0] == kOSCursorShapes, "one SDL shape per cursor");
  const size_t index = static_cast<size_t>(cursor);
  // Each shape is created once and cached until OS_ReleaseWindowResources; if creation fails, the
  // slot stays null and the next call tries again, while the old cursor stays but is still shown.
  if (g_osProcess.sdlCursors[index] == nullptr) g_osProcess.sdlCursors[index] = SDL_CreateSystemCursor(kShapes[index]);
  if (g_osProcess.sdlCursors[index] != nullptr) SDL_SetCursor(g_osProcess.sdlCursors[index]);
  SDL_ShowCursor(SDL_ENABLE);
}

// The keys whose scan code does not depend on the keyboard layout.
struct KeyScanCode {
  int32_t key;
  SDL_Scancode scancode;
};
// ScancodeOfKey matches these codes before it tries the letter, digit and function-key ranges.
constexpr KeyScanCode kFixedKeys[] = {
    {8, SDL_SCANCODE_BACKSPACE}, {9, SDL_SCANCODE_TAB},       {13, SDL_SCANCODE_RETURN},
    {20, SDL_SCANCODE_CAPSLOCK}, {27, SDL_SCANCODE_ESCAPE},   {32, SDL_SCANCODE_SPACE},
    {37, SDL_SCANCODE_LEFT},     {38, SDL_SCANCODE_UP},       {39, SDL_SCANCODE_RIGHT},
    {40, SDL_SCANCODE_DOWN},     {144, SDL_SCANCODE_NUMLOCKCLEAR}, {145, SDL_SCANCODE_SCROLLLOCK},
    {0xA0, SDL_SCANCODE_LSHIFT}, {0xA1, SDL_SCANCODE_RSHIFT}, {0xA2, SDL_SCANCODE_LCTRL},
    {0xA3, SDL_SCANCODE_RCTRL},  {0xA4, SDL_SCANCODE_LALT},   {0xA5, SDL_SCANCODE_RALT},
};

// Letters go through their lowercase keycode and digits through their own keycode, so the scan
// code follows the active layout; 112..123 map to F1..F12 in order (115 gives F4), and anything
// else is UNKNOWN.
SDL_Scancode ScancodeOfKey(int32_t key) {
  for (const KeyScanCode& k : kFixedKeys) {
    if (k.key == key) return k.scancode;
  }
  if (key >= 'A' && key <= 'Z') return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key - 'A' + 'a'));
  if (key >= '0' && key <= '9') return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key));
  if (key >= 112 && key <= 123) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (key - 112));
  return SDL_SCANCODE_UNKNOWN;
}

uint16_t RealGetKeyState(int32_t key) {
  // Gives 0 for codes outside 0..255 or before SDL's event system starts, since
  // SDL_GetKeyboardState needs it.
  if (key < 0 || key > 255 || SDL_WasInit(SDL_INIT_EVENTS) == 0) return 0;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  // Checking against count keeps the index inside SDL's state array.
  auto down = [&](SDL_Scancode s) { return s != SDL_SCANCODE_UNKNOWN && s < count && state[s] != 0; };
  bool isDown = false;
  switch (key) {
    // Codes 16, 17 and 18 report shift, control and alt held on either side.
    case 16: isDown = down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT); break;
    case 17: isDown = down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL); break;
    case 18: isDown = down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT); break;
    default: isDown = down(ScancodeOfKey(key)); break;
  }
  const SDL_Keymod mods = SDL_GetModState();
  bool toggled = false;
  // Only 20, 144 and 145, which the table pairs with caps, num and scroll lock, can report a
  // toggled state, and that state is read from SDL's modifier state.
  if (key == 20) toggled = (mods & KMOD_CAPS) != 0;
  if (key == 144) toggled = (mods & KMOD_NUM) != 0;
  if (key == 145) toggled = (mods & KMOD_SCROLL) != 0;
  return static_cast<uint16_t>((isDown ? kOSKeyDown : 0) | (toggled ? kOSKeyToggled : 0));
}

// Puts a synthetic key event on SDL's queue for the current window, or window ID 0 when there is
// none; a key with no scan code is dropped without notice, and no text event is made.
void RealSendKey(int32_t key, bool release) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  const SDL_Scancode scancode = ScancodeOfKey(key);
  if (scancode == SDL_SCANCODE_UNKNOWN) return;
  SDL_Event event{};
  event.type = release ? SDL_KEYUP : SDL_KEYDOWN;
  event.key.windowID = g_osProcess.sdlWindow ? SDL_GetWindowID(g_osProcess.sdlWindow) : 0;
  event.key.state = release ? SDL_RELEASED : SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  // The keycode is derived from the scan code under the current layout.
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&event);
}

// SDL keeps the clipboard with the video system (its offscreen driver holds it in memory).
bool RealHasClipboardText() { return VideoUp() && SDL_HasClipboardText() == SDL_TRUE; }

void RealSetClipboardText(const char* text) {
  // A null text sets an empty clipboard.
  if (VideoUp()) SDL_SetClipboardText(text ? text : "");
}

bool RealGetClipboardText(std::string* out) {
  if (!VideoUp()) return false;
  // SDL returns its own allocated copy, which is copied into out and then released with SDL_free;
  // out is untouched when false is returned.
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  *out = text;
  SDL_free(text);
  return true;
}

// Positional initialisation: the entries must follow the member order of OSWindowService, in the
// same order as kFakeService.
const OSWindowService kRealService = {
    RealCreateWindow,    RealDestroyWindow,  RealSdlWindow,     RealSetTitle,
    RealGetWindowRect,   RealGetClientRect,  RealClientToScreen, RealSetWindowRect,
    RealFrameBorders,    RealCaptionHeight,  RealDisplayWorkArea, RealMonitorCount,
    RealMonitorWorkArea, RealSetFocus,
    RealShowAndRaise,    RealSetIcon,
    RealIsActive,        RealSetCursor,      RealGetKeyState,    RealSendKey,
    RealHasClipboardText, RealSetClipboardText, RealGetClipboardText,
};

// ---- The fake service: everything in memory ----

bool FakeCreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style) {
  // Counts every attempt, refused ones too, before refuseCreate is checked.
  ++g_osProcess.fakeWindow.createCount;
  if (g_osProcess.fakeWindow.refuseCreate) return false;
  g_osProcess.fakeWindow.windowExists = true;
  g_osProcess.fakeWindow.createStyle = style;
  g_osProcess.fakeWindow.shown = (style & kOSWindowHidden) == 0;
  g_osProcess.fakeWindow.title = title ? title : "";
  // Unlike the SDL path, x, y, width and height are stored as the client rectangle in screen
  // coordinates without clamping.
  g_osProcess.fakeWindow.client = OSRect{x, y, x + width, y + height};
  return true;
}
// Only existence and focus are cleared; the title, rectangle and counters keep their values.
void FakeDestroyWindow() {
  g_osProcess.fakeWindow.windowExists = false;
  g_osProcess.fakeWindow.active = false;
}
// Always null, so callers that need a real SDL window get none.
SDL_Window* FakeSdlWindow() { return nullptr; }
void FakeSetTitle(const char* title) {
  if (g_osProcess.fakeWindow.windowExists) g_osProcess.fakeWindow.title = title ? title : "";
}
// The outer rectangle is the stored client rectangle pushed out by the stored borders.
bool FakeGetWindowRect(OSRect* out) {
  if (!g_osProcess.fakeWindow.windowExists) return false;
  const OSRect& c = g_osProcess.fakeWindow.client;
  const OSRect& b = g_osProcess.fakeWindow.borders;
  *out = OSRect{c.left - b.left, c.top - b.top, c.right + b.right, c.bottom + b.bottom};
  return true;
}
bool FakeGetClientRect(OSRect* out) {
  if (!g_osProcess.fakeWindow.windowExists) return false;
  *out = OSRect{0, 0, g_osProcess.fakeWindow.client.Width(), g_osProcess.fakeWindow.client.Height()};
  return true;
}
bool FakeClientToScreen(int32_t* x, int32_t* y) {
  if (!g_osProcess.fakeWindow.windowExists) return false;
  *x += g_osProcess.fakeWindow.client.left;
  *y += g_osProcess.fakeWindow.client.top;
  return true;
}
void FakeSetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!g_osProcess.fakeWindow.windowExists) return;
  const OSRect& b = g_osProcess.fakeWindow.borders;
  // Keeps the client at least 1 pixel wide and high: x 10, width 100 and borders left 2, right 3
  // give left 12 and right 107, a width of 95.
  g_osProcess.fakeWindow.client = OSRect{x + b.left, y + b.top, x + std::max(width - b.right, b.left + 1),
                         y + std::max(height - b.bottom, b.top + 1)};
}
OSRect FakeFrameBorders() { return g_osProcess.fakeWindow.borders; }
// Read from its own field, not from the top border as the SDL path does.
int32_t FakeCaptionHeight() { return g_osProcess.fakeWindow.caption; }
// Always succeeds, with whatever workArea holds.
bool FakeDisplayWorkArea(OSRect* out) {
  *out = g_osProcess.fakeWindow.workArea;
  return true;
}
int32_t FakeMonitorCount() { return static_cast<int32_t>(g_osProcess.fakeWindow.monitors.size()); }
bool FakeMonitorWorkArea(int32_t index, OSRect* out) {
  // unreadableMonitor makes that one index fail as an unreadable display would.
  if (index < 0 || index >= FakeMonitorCount() || index == g_osProcess.fakeWindow.unreadableMonitor) return false;
  *out = g_osProcess.fakeWindow.monitors[static_cast<size_t>(index)];
  return true;
}
void FakeSetFocus() {
  // Only focus and destroy change active.
  if (g_osProcess.fakeWindow.windowExists) g_osProcess.fakeWindow.active = true;
}
void FakeShowAndRaise() {
  if (!g_osProcess.fakeWindow.windowExists) return;
  g_osProcess.fakeWindow.shown = true;
  // raiseCount counts each show-and-raise on a live window.
  ++g_osProcess.fakeWindow.raiseCount;
}
// Only the size is recorded; the pixels are ignored.
void FakeSetIcon(const uint32_t*, int32_t width, int32_t height) {
  if (!g_osProcess.fakeWindow.windowExists) return;
  g_osProcess.fakeWindow.iconWidth = width;
  g_osProcess.fakeWindow.iconHeight = height;
}
bool FakeIsActive() { return g_osProcess.fakeWindow.windowExists && g_osProcess.fakeWindow.active; }
void FakeSetCursor(OSCursor cursor) { g_osProcess.fakeWindow.cursor = cursor; }
uint16_t FakeGetKeyState(int32_t key) { return (key < 0 || key > 255) ? 0 : g_osProcess.fakeWindow.keys[key]; }
// Records each send in order, with or without a window.
void FakeSendKey(int32_t key, bool release) { g_osProcess.fakeWindow.sentKeys.push_back({key, release}); }

bool FakeHasClipboardText() { return g_osProcess.fakeWindow.clipboardHasText; }
void FakeSetClipboardText(const char* text) {
  g_osProcess.fakeWindow.clipboardHasText = true;
  g_osProcess.fakeWindow.clipboard = text ? text : "";
}
bool FakeGetClipboardText(std::string* out) {
  *out = g_osProcess.fakeWindow.clipboardHasText ? g_osProcess.fakeWindow.clipboard : "";
  return true;
}

const OSWindowService kFakeService = {
    FakeCreateWindow,    FakeDestroyWindow,  FakeSdlWindow,     FakeSetTitle,
    FakeGetWindowRect,   FakeGetClientRect,  FakeClientToScreen, FakeSetWindowRect,
    FakeFrameBorders,    FakeCaptionHeight,  FakeDisplayWorkArea, FakeMonitorCount,
    FakeMonitorWorkArea, FakeSetFocus,
    FakeShowAndRaise,    FakeSetIcon,
    FakeIsActive,        FakeSetCursor,      FakeGetKeyState,    FakeSendKey,
    FakeHasClipboardText, FakeSetClipboardText, FakeGetClipboardText,
};

}  // namespace

const OSWindowService& OS_Window() {
  // A null service means the SDL table.
  return g_osProcess.windowService != nullptr ? *g_osProcess.windowService : kRealService;
}
// Stores the pointer itself, so the table must stay alive while it is installed; null returns to
// the SDL table.
void OS_SetWindowService(const OSWindowService* service) { g_osProcess.windowService = service; }
const OSWindowService* OS_RealWindowService() { return &kRealService; }
const OSWindowService* OS_FakeWindowService() { return &kFakeService; }
OSFakeWindowState& OS_FakeWindowState() { return g_osProcess.fakeWindow; }

// Every cursor slot is nulled as well, so a later RealSetCursor creates its cursor again.
void OS_ReleaseWindowResources() {
  RealDestroyWindow();
  for (SDL_Cursor*& cursor : g_osProcess.sdlCursors) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
}
