/*
 * Holds the main window's script-visible state (caption, clear colour, cursor constant, view
 * mappings) and turns points between the window's client area, the application area and the room.
 * The room drawing fills the view mappings each frame, together with the port scale. The mouse
 * mappers combine those with GR_GetApplicationPosition, which letterboxes the application surface
 * into the device's window size. Full-screen and size requests only record values in the device
 * state and set the frame loop's countdown, which applies them later. Other calls act on the
 * window directly through OS_Window.
 */
#include "graphics/Graphics_Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/VCL.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "os/MessageBox.h"
#include "os/OS_Window.h"
#include "platform/Numeric.h"
#include "support/FrameLoop.h"

namespace {

constexpr float kPi = 3.1415927f;

// The frame loop applies a size change over this many frames, a mode change at the next one.
constexpr int32_t kResizeFrames = 10;

// Null for an index outside 0..31 or a mapping not in use.
const ViewMapping* UsableMapping(int32_t index) {
  const ViewMapping* m = GR_Window_GetViewMapping(index);
  return m != nullptr && m->inUse ? m : nullptr;
}

// The client size measured at the frame's begin, less the bars on both sides; false when nothing
// is left (a minimised window), so that no division by 0 or less happens.
bool AreaSize(float* width, float* height) {
  int32_t left, top, right, bottom;
  // Only the left and top offsets are used. Width loses twice the left bar and height twice the
  // top bar, measured against the client size. A 1000x600 client with an 800x600 surface has left
  // 100, giving a width of 800.
  GR_GetApplicationPosition(&left, &top, &right, &bottom);
  *width = static_cast<float>(g_graphics.device.clientWidth - 2 * left);
  *height = static_cast<float>(g_graphics.device.clientHeight - 2 * top);
  return *width > 0.0f && *height > 0.0f;
}

}  // namespace

// The window is shown before the full-screen check, so it also appears when windowed.
void GraphicsLeaveFullscreen() {
  GraphicsDeviceState& g = g_graphics.device;
  ShowMainWindowOnce();
  if (!g.fullScreen) return;
  g.fullScreen = false;
  const bool sceneOpen = g.sceneDepth != 0;
  // An open frame is closed without presenting before the reset and reopened after it, so the
  // drawing that follows still finds a frame open.
  if (sceneOpen) GR_D3D_Finish_Frame(false);
  ResetDeviceForWindowMode();
  if (sceneOpen) GR_D3D_Start_Frame();
}

void GR_Window_SetPortScale(float x, float y) {
  g_graphics.window.portScaleX = x;
  g_graphics.window.portScaleY = y;
}

void GR_Window_SetAppSurfaceAutoDraw(bool on) { g_graphics.window.appSurfaceAutoDraw = on; }

void GR_Window_SetCaption(const char* caption) {
  g_graphics.window.captionSet = true;
  // The caption is copied into a string, so the pointer GR_Window_GetCaption answers stays valid
  // until the next set.
  g_graphics.window.caption = caption != nullptr ? caption : "";
  OS_Window().setTitle(g_graphics.window.caption.c_str());
}

const char* GR_Window_GetCaption() {
  return g_graphics.window.captionSet ? g_graphics.window.caption.c_str() : nullptr;
}

void GR_Window_InstallShowMessage() {
  // Full screen is left first so that the box can be seen. Any answer other than OK gives 0.
  VCL_SetShowMessage([](const char* text) {
    GraphicsLeaveFullscreen();
    const char* caption = GR_Window_GetCaption();
    MessageBoxAnswer answer =
        OS_ShowMessageBox(caption ? caption : "", text ? text : "", MessageBoxKind::Ok, true);
    return answer == MessageBoxAnswer::Ok ? 1 : 0;
  });
}

// The alpha byte is forced opaque and dropped again on reading: 0x0000FF is stored as 0xFF0000FF
// and read back as 0xFF.
void GR_Window_SetColour(int32_t colour) { g_graphics.window.colour = static_cast<uint32_t>(colour) | 0xFF000000u; }

int32_t GR_Window_GetColour() { return static_cast<int32_t>(g_graphics.window.colour & 0xFFFFFFu); }

void GR_Window_SetCursor(int32_t cursor) {
  // The constant is stored before the range check, so out-of-range values are still kept.
  g_graphics.window.cursor = cursor;
  // Shapes for the constants 0, -1, -2, ... -22.
  static const OSCursor kShapes[] = {
      OSCursor::Arrow,    OSCursor::None,     OSCursor::Arrow,  OSCursor::Cross,       OSCursor::IBeam,
      OSCursor::None,     OSCursor::SizeNESW, OSCursor::SizeNS, OSCursor::SizeNWSE,    OSCursor::SizeWE,
      OSCursor::UpArrow,  OSCursor::Wait,     OSCursor::Hand,   OSCursor::No,          OSCursor::No,
      OSCursor::No,       OSCursor::No,       OSCursor::No,     OSCursor::No,          OSCursor::AppStarting,
      OSCursor::Help,     OSCursor::Hand,     OSCursor::SizeAll};
  constexpr int32_t kShapeCount = static_cast<int32_t>(sizeof kShapes / sizeof kShapes[0]);
  // kShapes holds 23 entries, so 0 down to -22 are shown: -3 picks kShapes[3], the cross. 1 or -23
  // are only stored.
  if (cursor > 0 || cursor <= -kShapeCount) return;
  OS_Window().setCursor(kShapes[-cursor]);
}

int32_t GR_Window_GetCursor() { return g_graphics.window.cursor; }

// ---- View mappings ----

void GR_Window_SetViewMapping(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int32_t surface) {
  if (index < 0 || index >= kViewMappings) return;
  // The braces follow the struct's field order (the view rectangle before the port), not the
  // parameter order.
  g_graphics.window.mappings[index] =
      ViewMapping{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface};
}

void GR_Window_ClearViewMapping(int32_t index) {
  if (index >= 0 && index < kViewMappings) g_graphics.window.mappings[index].inUse = false;
}

void GR_Window_InitViewMappings() {
  for (ViewMapping& m : g_graphics.window.mappings) m.inUse = false;
}

const ViewMapping* GR_Window_GetViewMapping(int32_t index) {
  return index >= 0 && index < kViewMappings ? &g_graphics.window.mappings[index] : nullptr;
}

void GR_Window_MapRoomToPort(int32_t index, float x, float y, int32_t* outX, int32_t* outY) {
  float px = x, py = y;
  const ViewMapping* m = UsableMapping(index);
  // A view of zero width or height would divide by zero, so the point is then only rounded.
  if (m != nullptr && m->viewWidth != 0.0f && m->viewHeight != 0.0f) {
    // A view at (100, 50) sized 320x240 drawn to a port at (0, 0) sized 640x480 takes room point
    // (260, 170) to dx 320, dy 240.
    const float dx = (x - m->viewX) * m->portWidth / m->viewWidth;
    const float dy = (y - m->viewY) * m->portHeight / m->viewHeight;
    // Angles under 0.01 degrees are treated as unturned.
    if (std::fabs(m->angle) < 0.01f) {
      px = m->portX + dx;
      py = m->portY + dy;
    } else {
      // The scaled offset is turned about the port's centre by the view angle in radians.
      const float t = m->angle * kPi / 180.0f;
      const float ex = dx - m->portWidth / 2.0f, ey = dy - m->portHeight / 2.0f;
      px = m->portX + m->portWidth / 2.0f + std::cos(t) * ex + std::sin(t) * ey;
      py = m->portY + m->portHeight / 2.0f - std::sin(t) * ex + std::cos(t) * ey;
    }
  }
  *outX = num::RoundInt32(px);
  *outY = num::RoundInt32(py);
}

// ---- Application area and mouse mapping ----

bool GR_Window_GetAreaSize(float* width, float* height) { return AreaSize(width, height); }

void GR_GetApplicationPosition(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const GraphicsDeviceState& g = g_graphics.device;
  const int32_t ww = g.windowWidth, wh = g.windowHeight;
  const int32_t sw = g_graphics.surfaces.applicationWidth, sh = g_graphics.surfaces.applicationHeight;
  *left = *top = 0;
  *right = ww;
  *bottom = wh;
  // Without kept aspect, with the surface unused this frame, or with no stored surface size, the
  // whole window is the area.
  if (!g.keepAspect || !g_graphics.window.appSurfaceUsed || sw <= 0 || sh <= 0) return;
  const float ratio = static_cast<float>(sw) / static_cast<float>(sh);
  // A window taller than the surface's shape gets bars above and below. For an 800x800 window and
  // a 640x480 surface, h = 600, top = 100 and bottom = 700.
  if (static_cast<float>(wh) > static_cast<float>(ww) / ratio) {
    const float h = static_cast<float>(sh) / static_cast<float>(sw) * static_cast<float>(ww);
    *top = num::TruncInt32((static_cast<float>(wh) - h) * 0.5f);
    *bottom = num::TruncInt32(static_cast<float>(*top) + h);
  } else {
    // A window wider than the surface's shape gets bars left and right, centred the same way.
    const float w = static_cast<float>(wh) * ratio;
    *left = num::TruncInt32((static_cast<float>(ww) - w) * 0.5f);
    *right = num::TruncInt32(static_cast<float>(*left) + w);
  }
}

int32_t GR_Window_GetGameWidth() { return g_graphics.window.gameWidth; }

int32_t GR_Window_GetGameHeight() { return g_graphics.window.gameHeight; }

void GR_Window_MapThroughView(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  const ViewMapping* m = UsableMapping(index);
  // A port of zero width or height would divide by zero, so nothing is written.
  if (m == nullptr || m->portWidth == 0.0f || m->portHeight == 0.0f) return;
  float areaWidth, areaHeight;
  if (!AreaSize(&areaWidth, &areaHeight)) return;
  // Client pixels to application-surface pixels; a surface not made yet counts as the area.
  const int32_t sw = g_graphics.surfaces.applicationWidth, sh = g_graphics.surfaces.applicationHeight;
  const float sx = sw > 0 ? static_cast<float>(sw) / areaWidth : 1.0f;
  const float sy = sh > 0 ? static_cast<float>(sh) / areaHeight : 1.0f;
  // With an 800x600 area, an 800x600 surface, port scale 1, a port at (0, 0) sized 640x480 and a
  // view at (0, 0) sized 320x240, x = 100 gives px 100, rx 50 and room x 50.
  const float px = std::trunc(static_cast<float>(x) * sx / g_graphics.window.portScaleX) - std::trunc(m->portX);
  const float py = std::trunc(static_cast<float>(y) * sy / g_graphics.window.portScaleY) - std::trunc(m->portY);
  const float rx = px * m->viewWidth / m->portWidth;
  const float ry = py * m->viewHeight / m->portHeight;
  float outX, outY;
  if (std::fabs(m->angle) < 0.01f) {
    outX = m->viewX + rx;
    outY = m->viewY + ry;
  } else {
    // The negative angle undoes the port's turn, about the view's centre this time.
    const float t = -m->angle * kPi / 180.0f;
    const float dx = rx - m->viewWidth / 2.0f, dy = ry - m->viewHeight / 2.0f;
    outX = m->viewX + m->viewWidth / 2.0f + std::cos(t) * dx + std::sin(t) * dy;
    outY = m->viewY + m->viewHeight / 2.0f - std::sin(t) * dx + std::cos(t) * dy;
  }
  *roomX = num::RoundInt32(outX);
  *roomY = num::RoundInt32(outY);
}

void GR_Window_MapViewMouse(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  int32_t left, top, right, bottom;
  GR_GetApplicationPosition(&left, &top, &right, &bottom);
  *roomX = *roomY = left;
  GR_Window_MapThroughView(index, x - left, y - top, roomX, roomY);
}

// ---- Window requests ----

void GR_Window_SetFullscreen(bool on) {
  GraphicsDeviceState& g = g_graphics.device;
  // Leaving windowed mode stores the current window size as the deferred windowed size. The
  // countdown of 1 resets the device at the next frame.
  if (on == g.fullScreen) return;
  if (!g.fullScreen) {
    g.deferredWidth = g.windowWidth;
    g.deferredHeight = g.windowHeight;
  }
  g.fullScreen = on;
  FrameLoop_SetResizeCountdown(1);
}

bool GR_Window_GetFullscreen() { return g_graphics.device.fullScreen; }

void GR_Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  GraphicsDeviceState& g = g_graphics.device;
  g.pendingWidth = width;
  g.pendingHeight = height;
  OSRect client;
  const bool sameSize = OS_Window().getClientRect(&client) && client.Width() == width && client.Height() == height;
  // A countdown already above ten frames is left alone; a shorter one is restarted at ten, so a
  // countdown of 3 becomes 10.
  if (sameSize || g.fullScreen || FrameLoop_GetResizeCountdown() > kResizeFrames) return;
  FrameLoop_SetResizeCountdown(kResizeFrames);
}

void GR_Window_SetPosition(int32_t x, int32_t y) {
  OSRect frame;
  if (!OS_Window().getWindowRect(&frame)) return;
  const OSRect borders = OS_Window().frameBorders();
  // The frame is moved back by the border offsets so that the client area, not the frame, lands on
  // (x, y).
  OS_Window().setWindowRect(x - borders.left, y - borders.top, frame.Width(), frame.Height());
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  GR_Window_SetPosition(x, y);
  GR_Window_SetSize(width, height);
  // Set after both moves, for the next device reset to read.
  g_graphics.device.keepWindowPosition = true;
}

void GR_Window_Centre() {
  OSRect frame;
  // Nothing happens without an adapter or a window rectangle. A window larger than the desktop
  // gets a negative position.
  if (g_graphics.adapters.count < 1 || !OS_Window().getWindowRect(&frame)) return;
  const AdapterInfo& screen = g_graphics.adapters.adapters[0];
  OS_Window().setWindowRect((screen.desktopWidth - frame.Width()) / 2, (screen.desktopHeight - frame.Height()) / 2,
                            frame.Width(), frame.Height());
}

int32_t GR_Window_GetX() {
  int32_t x = 0, y = 0;
  // The client origin (0, 0) is converted to screen coordinates.
  return OS_Window().clientToScreen(&x, &y) ? x : 0;
}

int32_t GR_Window_GetY() {
  int32_t x = 0, y = 0;
  return OS_Window().clientToScreen(&x, &y) ? y : 0;
}

int32_t GR_Window_GetWidth() {
  OSRect client;
  if (OS_Window().getClientRect(&client)) return client.Width();
  DebugConsole->Output("GetClientRect failed\n");
  return 0;
}

int32_t GR_Window_GetHeight() {
  OSRect client;
  return OS_Window().getClientRect(&client) ? client.Height() : 0;
}

// A 1920x1080 monitor at (0, 0) and the rectangle (1800, 100)-(2000, 300) give 1800, 100, 1920,
// 300, 0, 0, 1920, 1080.
int32_t GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2, GrowArray<double>* out) {
  const int32_t monitors = OS_Window().monitorCount();
  for (int32_t i = 0; i < monitors; ++i) {
    double values[8] = {};
    OSRect area;
    if (OS_Window().monitorWorkArea(i, &area)) {
      const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
      values[4] = left;
      values[5] = top;
      values[6] = right;
      values[7] = bottom;
      // The comparisons are strict, so a rectangle that only touches a work area's edge leaves
      // values 0 to 3 at 0.
      if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
        values[0] = std::max(x1, left);
        values[1] = std::max(y1, top);
        values[2] = std::min(x2, right);
        values[3] = std::min(y2, bottom);
      }
    }
    for (double v : values) out->Push(v);
  }
  return monitors;
}

void GR_Window_SetMousePosition(int32_t x, int32_t y) {
  if (!OS_Window().isActive()) return;
  // When the client point cannot be converted, the window frame's top left is added instead, if it
  // can be read.
  if (!OS_Window().clientToScreen(&x, &y)) {
    OSRect frame;
    if (OS_Window().getWindowRect(&frame)) {
      x += frame.left;
      y += frame.top;
    }
  }
  GraphicsSetCursorPos(x, y, true);
}

