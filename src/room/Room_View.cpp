/*
 * Moves each visible room view towards the instance it follows, then publishes every view's port
 * and view rectangle as a window view mapping and scales the ports to the application surface. The
 * window size comes from the room, or from the union of the visible ports when views are on. The
 * GUI layer gets a scale-and-offset matrix and its inverse, which are kept in g_room.draw and
 * applied as the view matrix. Mouse positions become room coordinates through the first screen
 * view, from the highest index down, whose view rectangle holds the mapped point, or through a
 * plain room-to-area scale when no such view is in use.
 */
#include "room/Room_View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "object/Object_Class.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "room/Room_Draw.h"
#include "room/Room_State.h"
#include "variable/Instance_Class.h"

namespace {

// The instance a view follows: an instance id above 99999, else the first live instance of the
// object or of a descendant; null when there is none.
CInstance* FollowTarget(int32_t object) {
  if (object > 99999) {
    CInstance* instance = Instance_Find(object);
    return instance != nullptr && instance->IsLive() ? instance : nullptr;
  }
  const CObject* record = Object_Find(object);
  if (record == nullptr) return nullptr;
  // m_InstancesRecursive holds the object's instances and its descendants' instances. The first
  // live one in list order wins, so dead entries ahead of it are passed over.
  for (auto* node = record->m_InstancesRecursive.First(); node != nullptr; node = node->next) {
    if (node->item->IsLive()) return node->item;
  }
  return nullptr;
}

// One axis of view following: the view position `pos` of size `size` moved towards the target
// at `target` with the border, kept inside 0..roomSize and limited to `speed` (negative: no
// limit).
float Follow(float pos, float size, float target, int32_t border, int32_t speed, int32_t roomSize) {
  // Example: pos 100, size 200, border 32 and target 290.6 give p 290. The target is within 32 of
  // the right edge at 300, so t becomes 290 + 32 - 200 = 122, and a speed of 10 then limits it to
  // 110.
  const float p = std::floor(target);
  float t = pos;
  // A border of at least half the view leaves no free middle band, so the target is centred
  // instead.
  if (2.0f * static_cast<float>(border) >= size) {
    t = p - size / 2.0f;
  } else if (pos > p - static_cast<float>(border)) {
    t = p - static_cast<float>(border);
  } else if (p + static_cast<float>(border) > pos + size) {
    t = p + static_cast<float>(border) - size;
  }
  if (t < 0.0f) t = 0.0f;
  // The right-edge clamp comes last, so a view larger than the room ends at a negative position:
  // size 200 in a room 150 wide gives -50.
  if (t + size > static_cast<float>(roomSize)) t = static_cast<float>(roomSize) - size;
  if (speed >= 0) {
    const float s = static_cast<float>(speed);
    if (t < pos - s) t = pos - s;
    if (t > pos + s) t = pos + s;
  }
  return t;
}

// num / den, or 1 when either is not above 0.
float ScaleOr1(float num, float den) { return num > 0.0f && den > 0.0f ? num / den : 1.0f; }

int32_t WindowWidth() { return g_graphics.device.windowWidth; }
int32_t WindowHeight() { return g_graphics.device.windowHeight; }

}  // namespace

void Room_UpdateViews() {
  CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  // With views off, every mapping is cleared and the port scale is left as it was.
  if (!room->m_ViewsEnabled) {
    for (int32_t v = 0; v < kRoomViewCount; ++v) GR_Window_ClearViewMapping(v);
    return;
  }
  for (RoomView& view : room->m_Views) {
    // Only visible views with a non-negative object follow anything; a view whose target is not
    // found keeps its position.
    if (!view.visible || view.object < 0) continue;
    CInstance* target = FollowTarget(view.object);
    if (target == nullptr) continue;
    Instance_UpdateBoundingBox(target);
    const float xt = Follow(view.xview, view.wview, target->i_x, view.hborder, view.hspeed, room->m_Width);
    const float yt = Follow(view.yview, view.hview, target->i_y, view.vborder, view.vspeed, room->m_Height);
    view.xview = xt;
    view.yview = yt;
  }
  // The bounds start at opposite extremes and use int64_t, so port plus size cannot overflow. With
  // no visible view, right - left stays negative and ScaleOr1 returns 1 on both axes.
  int64_t left = 999999, right = -999999, top = 999999, bottom = -999999;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    const RoomView& view = room->m_Views[v];
    // Each mapping is cleared before it is set, so a hidden view leaves no earlier mapping behind.
    GR_Window_ClearViewMapping(v);
    if (!view.visible) continue;
    GR_Window_SetViewMapping(v, static_cast<float>(view.xport), static_cast<float>(view.yport),
                             static_cast<float>(view.wport), static_cast<float>(view.hport), view.xview, view.yview,
                             view.wview, view.hview, view.angle, view.surfaceId);
    left = std::min<int64_t>(left, view.xport);
    top = std::min<int64_t>(top, view.yport);
    right = std::max<int64_t>(right, int64_t{view.xport} + view.wport);
    bottom = std::max<int64_t>(bottom, int64_t{view.yport} + view.hport);
  }
  // Example: an application surface 1280 wide over ports spanning 0..640 gives a horizontal port
  // scale of 2.
  GR_Window_SetPortScale(
      ScaleOr1(static_cast<float>(g_graphics.surfaces.applicationWidth), static_cast<float>(right - left)),
      ScaleOr1(static_cast<float>(g_graphics.surfaces.applicationHeight), static_cast<float>(bottom - top)));
}

void Room_UpdateWindowSize() {
  const CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  int64_t width = room->m_Width;
  int64_t height = room->m_Height;
  // With views on, the size starts at 8 by 8 and grows to the farthest right and bottom edge of
  // any visible port. For example, a port at 0 that is 640 wide and one at 640 that is 320 wide
  // give width 960.
  if (room->m_ViewsEnabled) {
    width = 8;
    height = 8;
    for (const RoomView& view : room->m_Views) {
      if (!view.visible) continue;
      width = std::max<int64_t>(width, int64_t{view.xport} + view.wport);
      height = std::max<int64_t>(height, int64_t{view.yport} + view.hport);
    }
  }
  // Ports from the game data may add up past 32 bits; the screen limit cuts them down anyway.
  GR_D3D_SetSize(static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
                 static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
}

GuiTransform GUI_ComputeTransform() {
  const GuiSettings& gui = g_room.draw.gui;
  const float ww = static_cast<float>(WindowWidth());
  const float wh = static_cast<float>(WindowHeight());
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  GR_GetApplicationPosition(&left, &top, &right, &bottom);
  const float aw = static_cast<float>(right - left);
  const float ah = static_cast<float>(bottom - top);
  GuiTransform t;
  // Maximise mode centres on the window and adds a stored offset only when it is not
  // kGuiOffsetUnset. The scale is used exactly as given.
  if (gui.maximise) {
    t.offsetX = -std::floor(ww / 2.0f);
    if (gui.maximiseOffsetX != kGuiOffsetUnset) t.offsetX += gui.maximiseOffsetX;
    t.offsetY = -std::floor(wh / 2.0f);
    if (gui.maximiseOffsetY != kGuiOffsetUnset) t.offsetY += gui.maximiseOffsetY;
    t.scaleX = gui.maximiseScaleX;
    t.scaleY = gui.maximiseScaleY;
  } else {
    // Example: an area 1280 wide with a GUI width of 640 gives scaleX 2 and offsetX -640.
    t.scaleX = ScaleOr1(aw, static_cast<float>(gui.width));
    t.scaleY = ScaleOr1(ah, static_cast<float>(gui.height));
    t.offsetX = -std::floor(aw / 2.0f);
    t.offsetY = -std::floor(ah / 2.0f);
  }
  t.matrix = MatrixIdentity();
  t.matrix.At(0, 0) = t.scaleX;
  t.matrix.At(1, 1) = t.scaleY;
  t.matrix.At(3, 0) = t.offsetX;
  t.matrix.At(3, 1) = t.offsetY;
  t.matrix.At(3, 2) = 1.0f;
  t.inverse = MatrixIdentity();
  t.inverse.At(0, 0) = 1.0f / t.scaleX;
  t.inverse.At(1, 1) = 1.0f / t.scaleY;
  // The inverse translation is measured from the window centre. With ww 1280, offsetX -640 and
  // scaleX 2, this gives -(640 - 640) / 2 = 0.
  t.inverse.At(3, 0) = -(ww / 2.0f + t.offsetX) / t.scaleX;
  t.inverse.At(3, 1) = -(wh / 2.0f + t.offsetY) / t.scaleY;
  t.inverse.At(3, 2) = -1.0f;
  return t;
}

void GUI_UpdateTransform() {
  const GuiTransform t = GUI_ComputeTransform();
  g_room.draw.guiMatrix = t.matrix;
  g_room.draw.guiInverse = t.inverse;
  SetTransformMatrix(kMatrixView, t.matrix);
  const float hw = static_cast<float>(WindowWidth()) / 2.0f;
  const float hh = static_cast<float>(WindowHeight()) / 2.0f;
  // The window's half extents are taken back through offset and scale. With hw 640, offsetX -640
  // and scaleX 2, the left bound is floor(0 / 2) = 0 and the right bound is ceil(1280 / 2) = 640.
  GR_SetVisibleBounds(num::TruncInt32(std::floor((-hw - t.offsetX) / t.scaleX)),
                      num::TruncInt32(std::floor((-hh - t.offsetY) / t.scaleY)),
                      num::TruncInt32(std::ceil((hw - t.offsetX) / t.scaleX)),
                      num::TruncInt32(std::ceil((hh - t.offsetY) / t.scaleY)));
}

void GUI_SetProjection() {
  const int32_t ww = WindowWidth();
  const int32_t wh = WindowHeight();
  GR_SetViewport(0, 0, ww, wh);
  Matrix projection;
  MatrixOrtho(projection, static_cast<float>(ww), -static_cast<float>(wh), 1.0f, 32000.0f);
  SetTransformMatrix(kMatrixProjection, projection);
  // The GUI transform is rebuilt after the projection is set, so both use the same window size.
  GUI_UpdateTransform();
}

void GUI_SetSize(int32_t width, int32_t height) {
  GuiSettings& gui = g_room.draw.gui;
  // The settings are reset first, so nothing from maximise mode lingers. The transform is rebuilt
  // only while guiPass is set; at other times only the settings change.
  gui = GuiSettings{};
  gui.width = width;
  gui.height = height;
  if (g_room.draw.guiPass) GUI_UpdateTransform();
}

void GUI_SetMaximise(float scaleX, float scaleY, float offsetX, float offsetY) {
  GuiSettings& gui = g_room.draw.gui;
  gui = GuiSettings{};
  gui.maximise = true;
  gui.maximiseScaleX = scaleX;
  gui.maximiseScaleY = scaleY;
  gui.maximiseOffsetX = offsetX;
  gui.maximiseOffsetY = offsetY;
  if (g_room.draw.guiPass) GUI_UpdateTransform();
}

int32_t GUI_GetWidth() {
  int32_t width = 0, height = 0;
  GR_GetDisplaySize(&width, &height);
  // A negative stored width means none is set, and the display width from GR_GetDisplaySize is
  // returned instead.
  return g_room.draw.gui.width < 0 ? width : g_room.draw.gui.width;
}

int32_t GUI_GetHeight() {
  int32_t width = 0, height = 0;
  GR_GetDisplaySize(&width, &height);
  return g_room.draw.gui.height < 0 ? height : g_room.draw.gui.height;
}

// ---- The mouse in the room ----

namespace {

// Mapping `index` when it is in use, else null.
const ViewMapping* UsableMapping(int32_t index) {
  const ViewMapping* m = GR_Window_GetViewMapping(index);
  return m != nullptr && m->inUse ? m : nullptr;
}

}  // namespace

int32_t GR_Window_GetDrawingView() { return g_room.draw.viewCurrent; }

void GR_Window_MapMouse(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
  int32_t left, top, right, bottom;
  GR_GetApplicationPosition(&left, &top, &right, &bottom);
  // The pointer is made relative to the application area's top-left corner before any mapping.
  x -= left;
  y -= top;
  const CRoom* room = g_room.run.current;
  int32_t highest = -1;
  if (room != nullptr) {
    for (int32_t v = 0; v < kRoomViewCount; ++v) {
      const RoomView& view = room->m_Views[v];
      // Only views with an in-use mapping that are visible and have surfaceId -1 count, and the
      // last index that passes is kept.
      if (UsableMapping(v) != nullptr && view.visible != 0 && view.surfaceId == -1) highest = v;
    }
  }
  if (highest < 0) {
    float areaWidth, areaHeight;
    // If the area size is unavailable, the outputs are left as they are. Without a room, both
    // factors stay 1.
    if (!GR_Window_GetAreaSize(&areaWidth, &areaHeight)) return;
    const double fx = room != nullptr ? room->m_Width / static_cast<double>(areaWidth) : 1.0;
    const double fy = room != nullptr ? room->m_Height / static_cast<double>(areaHeight) : 1.0;
    *roomX = num::TruncInt32(x * fx);
    *roomY = num::TruncInt32(y * fy);
    return;
  }
  int32_t resultX = *roomX, resultY = *roomY;
  // When no view's rectangle holds its mapped point, the loop ends with the point mapped by the
  // lowest usable view.
  for (int32_t v = highest; v >= 0; --v) {
    const RoomView& view = room->m_Views[v];
    if (UsableMapping(v) == nullptr || view.visible == 0 || view.surfaceId != -1) continue;
    GR_Window_MapThroughView(v, x, y, &resultX, &resultY);
    const ViewMapping* m = UsableMapping(v);
    if (resultX >= m->viewX && resultX < m->viewX + m->viewWidth && resultY >= m->viewY &&
        resultY < m->viewY + m->viewHeight)
      break;
  }
  *roomX = resultX;
  *roomY = resultY;
}

namespace {

// The room point under pointer device `device` (without a room its client position as it is);
// false (nothing written) for a device outside 0..9.
bool MouseInRoom(int32_t device, int32_t* roomX, int32_t* roomY) {
  if (device < 0 || device >= kInputDevices) return false;
  const int32_t x = IO_GetRawMouseX(device), y = IO_GetRawMouseY(device);
  *roomX = x;
  *roomY = y;
  // Without a current room, the raw client position is returned unchanged.
  if (g_room.run.current != nullptr) GR_Window_MapMouse(x, y, roomX, roomY);
  return true;
}

}  // namespace

int32_t GR_Window_GetMouseX(int32_t device) {
  int32_t x = 0, y = 0;
  return MouseInRoom(device, &x, &y) ? x : 0;
}

int32_t GR_Window_GetMouseY(int32_t device) {
  int32_t x = 0, y = 0;
  return MouseInRoom(device, &x, &y) ? y : 0;
}
