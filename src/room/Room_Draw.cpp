/*
 * Draws one frame of the current room, starting from DrawRoom. It updates the application surface
 * and runs the pre-draw event over the whole window. It then targets the application surface and
 * draws each visible view, or the whole room, through DrawTheRoom. After checking the surface
 * stack, it runs the post-draw event, stretches the application surface onto the window, runs the
 * GUI events under the GUI projection and draws the cursor. DrawTheRoom clears the target, runs
 * draw-begin, draws the back backgrounds, draws tiles, instances and particles from larger depth
 * to smaller through Room_WalkDepthOrder, then the foregrounds and draw-end. Each draw-event pass
 * first stores its visible region in the transform state.
 */
#include "room/Room_Draw.h"

#include <algorithm>
#include <cmath>

#include "background/Background_Class.h"
#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "io/IO_State.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "particle/Particle_System.h"
#include "platform/Numeric.h"
#include "room/Event_Dispatch.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "room/Room_View.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/Instance_Class.h"

namespace {

// Depths given to 2-D drawing in 3-D mode.
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
// Draw-end sits beyond the foreground depth of -12000.
constexpr float kDrawEndDepth = -13000.0f;
// Ordered items are clamped to this depth, so none shares or passes the background depth of 12000.
constexpr float kDepthOrderedMost = 11000.0f;
// The particle source is exhausted once its depth is not above this.
constexpr float kParticlesExhausted = -100000000.0f;

int32_t WindowWidth() { return g_graphics.device.windowWidth; }
int32_t WindowHeight() { return g_graphics.device.windowHeight; }

// The visible region the last view area (or GUI transform) produced.
DrawRegion CurrentRegion() {
  // Reads back the bounds that the last GR_SetViewArea or projection call stored in the transform
  // state.
  const TransformState& t = g_graphics.transforms;
  return DrawRegion{t.boundsLeft, t.boundsTop, t.boundsRight, t.boundsBottom};
}

// Draw events see this region as the visible bounds.
void SetRegion(const DrawRegion& region) { GR_SetVisibleBounds(region.left, region.top, region.right, region.bottom); }

// Viewport and view area over the whole window; answers the visible region that gives.
DrawRegion WholeWindow() {
  const int32_t ww = WindowWidth(), wh = WindowHeight();
  // The viewport is set before the view area, so the region read back matches the whole window.
  GR_SetViewport(0, 0, ww, wh);
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(ww), static_cast<float>(wh), 0.0f);
  return CurrentRegion();
}

// Live and visible; instances failing this are skipped by every draw pass and by the depth walk.
bool Drawable(const CInstance* instance) { return instance->IsLive() && instance->i_visible != 0; }

bool HandlesDrawEvent(const CInstance* instance, int32_t number) {
  return Drawable(instance) && instance->i_object != nullptr && instance->i_object->HasEvent(EVENT_DRAW, number);
}

// True when some object handles draw event `number`, its own or inherited. A pass over a room
// with fewer objects than instances asks this first, so that a draw event no object has costs a
// walk over the objects, not over every instance.
bool AnyObjectHandlesDrawEvent(const CRoom& room, int32_t number) {
  const int32_t objects = Object_Count();
  // When there are at least as many objects as active instances, the instance walk costs no more,
  // so it answers true unchecked. Example: 50 objects and 20 instances give true at once.
  if (objects >= room.m_Active.count) return true;
  for (int32_t i = 0; i < objects; ++i) {
    const CObject* object = Object_Find(i);
    if (object != nullptr && object->HasEvent(EVENT_DRAW, number)) return true;
  }
  return false;
}

// The drawable instance at `from` or before it in the active list; null when none.
CInstance* DrawableFrom(CInstance* from) {
  while (from != nullptr && !Drawable(from)) from = from->i_prev;
  return from;
}

// The index of the first visible tile at `from` or after it; -1 when none.
int32_t VisibleTileFrom(const CRoom& room, int32_t from) {
  // A negative start is clamped to 0.
  for (int32_t i = std::max(from, 0); i < room.m_Tiles.Count(); ++i) {
    if (room.m_Tiles[i].visible != 0) return i;
  }
  return -1;
}

void DrawBackgroundSlots(const CRoom& room, const DrawRegion& region, bool foreground) {
  for (const RoomBackground& slot : room.m_Backgrounds) {
    // Only visible slots whose foreground flag matches the requested layer are drawn.
    if (!slot.visible || (slot.foreground != 0) != foreground) continue;
    const CBackground* background = Background_Data(slot.index);
    if (background == nullptr) continue;
    // The region width and height are taken in 64 bits, so a region wider than the int32 range
    // still gives its true span.
    background->DrawTiled(
        slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled != 0, slot.vtiled != 0, static_cast<float>(region.left),
        static_cast<float>(region.top), static_cast<float>(int64_t{region.right} - region.left),
        static_cast<float>(int64_t{region.bottom} - region.top), static_cast<uint32_t>(slot.blend), slot.alpha);
  }
}

// Passed as the void* context of Room_WalkDepthOrder to DrawDepthItem.
struct DrawContext {
  CRoom* room;
  DrawRegion region;
};

void DrawDepthItem(void* context, const DepthOrderItem& item) {
  const DrawContext& c = *static_cast<const DrawContext*>(context);
  // Example: an item at depth 20000 is drawn at 11000, and one at -500 is drawn at -500.
  GR_3D_SetDepth(std::min(item.depth, kDepthOrderedMost));
  switch (item.kind) {
    case DepthOrderItem::kInstance: DrawInstance(item.instance); break;
    case DepthOrderItem::kParticles: ParticleSystem_DrawAtDepth(item.depth); break;
    case DepthOrderItem::kTile: {
      const RoomTile& tile = c.room->m_Tiles[item.tile];
      const CBackground* background = Background_Data(tile.background);
      // Tiles whose background is missing or whose extent misses the region are skipped.
      if (background == nullptr || !Room_TileMeetsRegion(tile, c.region)) break;
      background->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top), static_cast<float>(tile.width),
                           static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale,
                           static_cast<uint32_t>(tile.blend), tile.alpha);
      break;
    }
  }
}

// Brings the application surface up to date for this frame (see Graphics_Window.h for its
// flags): made when missing, resized when asked, freed while disabled.
void UpdateApplicationSurface() {
  WindowState& w = g_graphics.window;
  SurfaceState& st = g_graphics.surfaces;
  const bool wasEnabled = w.appSurfaceUsed;
  // wasEnabled holds last frame's state, and appSurfaceUsed now records this frame's.
  w.appSurfaceUsed = w.appSurfaceEnabled;
  if (!w.appSurfaceEnabled) {
    // While disabled, the size follows the window and the surface is freed, with its id reset.
    st.applicationWidth = WindowWidth();
    st.applicationHeight = WindowHeight();
    if (GR_Surface_Exists(st.applicationSurfaceId)) GR_Surface_Free(st.applicationSurfaceId, true);
    st.applicationSurfaceId = kNoApplicationSurface;
    return;
  }
  if (!wasEnabled) {
    // On the first frame after enabling, the requested size replaces the one tracked from the
    // window.
    st.applicationWidth = w.appSurfaceRequestedWidth;
    st.applicationHeight = w.appSurfaceRequestedHeight;
  }
  if (!GR_Surface_Exists(st.applicationSurfaceId)) {
    // A surface that never had a size takes the window's.
    const int32_t width = st.applicationWidth > 0 ? st.applicationWidth : WindowWidth();
    const int32_t height = st.applicationHeight > 0 ? st.applicationHeight : WindowHeight();
    // When creation fails (id below 0), the id and size stay as they were, and the next frame
    // tries again.
    const int32_t id = GR_Surface_Create(width, height, -1);
    if (id >= 0) {
      st.applicationSurfaceId = id;
      st.applicationWidth = width;
      st.applicationHeight = height;
    }
  }
  if (st.applicationResizePending) {
    // The pending request is consumed even if the resize fails, and the size then stays unchanged.
    st.applicationResizePending = false;
    if (GR_Surface_Resize(st.applicationSurfaceId, st.pendingWidth, st.pendingHeight)) {
      st.applicationWidth = st.pendingWidth;
      st.applicationHeight = st.pendingHeight;
    }
  }
}

void DrawViews(CRoom& room) {
  // The window is cleared once, before all views.
  if (room.m_ClearWindow) GR_Clear(static_cast<uint32_t>(GR_Window_GetColour()));
  const float sx = g_graphics.window.portScaleX, sy = g_graphics.window.portScaleY;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    // Set even for invisible views, so viewCurrent ends at the last index tried.
    g_room.draw.viewCurrent = v;
    const RoomView& view = room.m_Views[v];
    if (!view.visible) continue;
    bool onSurface = false;
    if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
      // Batched drawing is flushed before the target changes, so it lands on the previous target.
      GraphicsFlush();
      // Setting the target it already is pushes nothing, so nothing is reset for it either.
      onSurface = g_graphics.surfaces.targets[0] != view.surfaceId && GR_Surface_SetTarget(0, view.surfaceId);
      // A view drawn into a surface covers the whole surface; its port position and the port scale
      // are not used.
      GR_SetViewport(0, 0, GR_Surface_GetWidth(view.surfaceId), GR_Surface_GetHeight(view.surfaceId));
    } else {
      // Ports are scaled and truncated. Example: xport 100 with scale 1.5 gives 150.
      GR_SetViewport(
          num::TruncInt32(static_cast<float>(view.xport) * sx), num::TruncInt32(static_cast<float>(view.yport) * sy),
          num::TruncInt32(static_cast<float>(view.wport) * sx), num::TruncInt32(static_cast<float>(view.hport) * sy));
    }
    GR_SetViewArea(view.xview, view.yview, view.wview, view.hview, view.angle);
    DrawTheRoom(CurrentRegion());
    // Only a target this view pushed is reset.
    if (onSurface) GR_Surface_ResetTarget();
  }
  GraphicsFlush();
}

void DrawCursor() {
  const CSprite* sprite = Sprite_Data(g_room.draw.cursorSprite);
  if (sprite == nullptr) return;
  // The cursor is placed at the window mouse position, so its view matrix is built from the window
  // size alone, whatever the room views are.
  Matrix view = MatrixIdentity();
  view.At(3, 0) = -static_cast<float>(WindowWidth()) / 2.0f;
  view.At(3, 1) = -static_cast<float>(WindowHeight()) / 2.0f;
  view.At(3, 2) = 16000.0f;
  SetTransformMatrix(kMatrixView, view);
  // The cursor is drawn wherever the view puts it: no culling against the visible region.
  const bool customOrtho = g_graphics.renderStates.customOrtho;
  GR_3D_SetCustomOrtho(true);
  // The step counter is used as the frame, so the cursor animates one frame per step.
  SpriteDraw(*sprite, g_room.run.stepCounter, static_cast<float>(g_io.input.step.windowMouseX),
             static_cast<float>(g_io.input.step.windowMouseY), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
  // The custom-ortho state saved above is put back.
  GR_3D_SetCustomOrtho(customOrtho);
}

}  // namespace

bool Room_TileMeetsRegion(const RoomTile& tile, const DrawRegion& region) {
  const float x1 = tile.x, x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y1 = tile.y, y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  // Negative scales flip the extent, so min and max restore its order. Example: x 100, width 32
  // and xscale -1 give 68..100. The edges count as meeting.
  const float left = std::min(x1, x2), right = std::max(x1, x2);
  const float top = std::min(y1, y2), bottom = std::max(y1, y2);
  return right >= static_cast<float>(region.left) && left <= static_cast<float>(region.right) &&
         bottom >= static_cast<float>(region.top) && top <= static_cast<float>(region.bottom);
}

void Room_WalkDepthOrder(CRoom& room, void (*visit)(void* context, const DepthOrderItem& item), void* context) {
  // Instances come from the end of the active list backward, tiles from index 0 forward, and
  // particles from their largest depth downward.
  CInstance* instance = DrawableFrom(room.m_Active.last);
  int32_t tile = VisibleTileFrom(room, 0);
  float particles = ParticleSystem_MaxDepth();
  int32_t nextTileId = tile >= 0 ? room.m_Tiles[tile].id : -1;
  for (;;) {
    // A draw event may have added or deleted tiles: the next tile is found again by its id, and
    // when it went, the walk goes on from its index in the list as it is now.
    if (tile >= 0 && (tile >= room.m_Tiles.Count() || room.m_Tiles[tile].id != nextTileId)) {
      const int32_t found = room.FindTile(nextTileId);
      // An id no longer found resumes the walk from the old index in the list as it is now.
      tile = VisibleTileFrom(room, found >= 0 ? found : tile);
    }
    nextTileId = tile >= 0 ? room.m_Tiles[tile].id : -1;
    const bool haveParticles = particles > kParticlesExhausted;
    // The walk ends only when instances, tiles and particles are all exhausted.
    if (instance == nullptr && tile < 0 && !haveParticles) break;
    // Particles win ties against tiles (>=) but lose ties to instances (>). Tiles also lose ties
    // to instances. Example: an instance, a tile and particles all at depth 0 draw as instance,
    // then particles, then tile.
    if (haveParticles && (instance == nullptr || particles > instance->i_depth) &&
        (tile < 0 || particles >= room.m_Tiles[tile].depth)) {
      visit(context, DepthOrderItem{DepthOrderItem::kParticles, nullptr, -1, particles});
      particles = ParticleSystem_NextDepthBelow(particles);
    } else if (tile >= 0 && (instance == nullptr || room.m_Tiles[tile].depth > instance->i_depth)) {
      const DepthOrderItem item{DepthOrderItem::kTile, nullptr, tile, room.m_Tiles[tile].depth};
      // The following tile and its id are taken before the visit, so a tile list changed by the
      // visit is detected at the top of the loop.
      tile = VisibleTileFrom(room, tile + 1);
      nextTileId = tile >= 0 ? room.m_Tiles[tile].id : -1;
      visit(context, item);
    } else {
      visit(context, DepthOrderItem{DepthOrderItem::kInstance, instance, -1, instance->i_depth});
      instance = DrawableFrom(instance->i_prev);
    }
  }
}

// A plain draw event is a pre-draw pass that never clears.
void PerformDrawEvent(const DrawRegion& region, int32_t number) { PerformPreDrawEvent(region, number, false); }

bool PerformPreDrawEvent(const DrawRegion& region, int32_t number, bool clearFirst) {
  // The region is stored even when the pass returns early.
  SetRegion(region);
  bool cleared = false;
  // Returns false (not cleared) when there is no room or no object handles the event.
  if (g_room.run.current == nullptr || !AnyObjectHandlesDrawEvent(*g_room.run.current, number)) return false;
  CInstance* instance = g_room.run.current->m_Active.last;
  while (instance != nullptr) {
    // The previous link is read before the event runs.
    CInstance* previous = instance->i_prev;
    if (HandlesDrawEvent(instance, number)) {
      // Clears once, just before the first instance that handles the event. The result tells the
      // caller whether the clear is still owed.
      if (clearFirst && !cleared) {
        GR_Clear(static_cast<uint32_t>(GR_Window_GetColour()));
        cleared = true;
      }
      PerformInstanceEvent(instance, instance, EVENT_DRAW, number);
    }
    instance = previous;
  }
  return cleared;
}

void DrawInstance(CInstance* instance) {
  // An instance whose object handles the draw event draws only through that event, with no default
  // sprite.
  if (instance->i_object != nullptr && instance->i_object->HasEvent(EVENT_DRAW, kDrawEventDraw)) {
    PerformInstanceEvent(instance, instance, EVENT_DRAW, kDrawEventDraw);
    return;
  }
  const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
  if (sprite == nullptr) return;
  // Truncated, so an image index of 2.7 draws frame 2.
  const int32_t frame = num::TruncInt32(instance->i_imageindex);
  // The drawing instance is saved and restored so that nested drawing keeps the outer one.
  CInstance* previous = Instance_GetDrawing();
  Instance_SetDrawing(instance);
  // Exact comparisons: only fully default scale, angle, blend and alpha take the simple path.
  if (instance->i_imagescalex == 1.0f && instance->i_imagescaley == 1.0f && instance->i_imageangle == 0.0f &&
      instance->i_imageblend == 0xFFFFFF && instance->i_imagealpha == 1.0f) {
    SpriteDrawSimple(*sprite, frame, instance->i_x, instance->i_y);
  } else {
    SpriteDraw(*sprite, frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
               instance->i_imageangle, static_cast<uint32_t>(instance->i_imageblend), instance->i_imagealpha);
  }
  Instance_SetDrawing(previous);
}

void DrawTheRoom(const DrawRegion& region) {
  ProfilerScope scope(kProfileDrawTheRoom);
  CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  SetRegion(region);
  // In 3-D mode the depth buffer is always cleared; the colour is cleared only when the room shows
  // its colour.
  uint32_t flags = g_graphics.renderStates.mode3D ? kClearDepth : 0;
  uint32_t colour = 0;
  if (room->m_ShowColour) {
    flags |= kClearTarget;
    // The room colour's low 24 bits with full alpha.
    colour = (static_cast<uint32_t>(room->m_Colour) & 0xFFFFFFu) | 0xFF000000u;
  }
  // Any clear also clears depth and stencil, including a colour clear in 2-D.
  if (flags != 0) GraphicsClear(colour, 1.0f, 0, flags | kClearDepth | kClearStencil);
  PerformDrawEvent(region, kDrawEventBegin);

  GR_3D_SetDepth(kBackgroundDepth);
  DrawBackgroundSlots(*room, region, false);
  DrawContext context{room, region};
  Room_WalkDepthOrder(*room, DrawDepthItem, &context);
  // Ordered drawing is flushed before the foreground depth is set.
  GraphicsFlush();
  GR_3D_SetDepth(kForegroundDepth);
  DrawBackgroundSlots(*room, region, true);
  GR_3D_SetDepth(kDrawEndDepth);
  PerformDrawEvent(region, kDrawEventEnd);
}

void DrawRoom() {
  ProfilerScope scope(kProfileDrawRoom);
  CRoom* room = g_room.run.current;
  if (room == nullptr) return;
  UpdateApplicationSurface();
  // Read after the update, so it reflects this frame.
  const bool appSurface = g_graphics.window.appSurfaceEnabled;
  const int32_t appId = g_graphics.surfaces.applicationSurfaceId;

  const DrawRegion window = WholeWindow();
  GR_Window_SetPortScale(1.0f, 1.0f);
  // A clear is wanted only with the application surface and the room's clear-display flag. If no
  // pre-draw instance caused it, it stays owed until just before post-draw.
  const bool clearWanted = room->m_ClearDisplay && appSurface;
  const bool clearOwed = clearWanted && !PerformPreDrawEvent(window, kDrawEventPreDraw, clearWanted);

  // A surface that could not be made is not drawn into, and no target is reset for it.
  const bool onAppSurface = appSurface && g_graphics.surfaces.targets[0] != appId && GR_Surface_SetTarget(0, appId);
  Room_UpdateViews();
  // Tiles are sorted before any view walks them in depth order.
  room->SortTiles();
  if (room->m_ViewsEnabled) {
    DrawViews(*room);
  } else {
    // With views off, the room fills the application surface size, and the view index is 0.
    g_room.draw.viewCurrent = 0;
    GraphicsFlush();
    GR_SetViewport(0, 0, g_graphics.surfaces.applicationWidth, g_graphics.surfaces.applicationHeight);
    GR_SetViewArea(0.0f, 0.0f, static_cast<float>(room->m_Width), static_cast<float>(room->m_Height), 0.0f);
    DrawTheRoom(CurrentRegion());
  }
  if (onAppSurface) GR_Surface_ResetTarget();
  g_room.draw.viewCurrent = 0;

  if (!GR_Surface_StackEmpty()) {
    // The error is not fatal. Up to kSurfaceStackWords targets are reset, stopping when a reset
    // fails, and post-draw, GUI and cursor are skipped for this frame.
    ShowRuntimeError(kUnbalancedSurfaceStack, false);
    // The targets left set are reset, so the next frame starts from the window again.
    for (int32_t level = 0; level < kSurfaceStackWords && !GR_Surface_StackEmpty(); ++level) {
      if (!GR_Surface_ResetTarget()) break;
    }
    return;
  }

  const bool mode3D = g_graphics.renderStates.mode3D;
  const bool perspective = g_graphics.renderStates.perspective;
  // 3-D mode is off for post-draw and the application surface blit, and is restored afterwards.
  GR_3D_SetModeFlag(false);
  const DrawRegion whole = WholeWindow();
  // The port scale is saved, forced to 1 for post-draw, then put back.
  const float sx = g_graphics.window.portScaleX, sy = g_graphics.window.portScaleY;
  GR_Window_SetPortScale(1.0f, 1.0f);
  if (clearOwed) GR_Clear(static_cast<uint32_t>(GR_Window_GetColour()));
  PerformDrawEvent(whole, kDrawEventPostDraw);
  GR_Window_SetPortScale(sx, sy);

  // The surface is stretched over the rectangle GR_GetApplicationPosition gives.
  if (appSurface && g_graphics.window.appSurfaceAutoDraw) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GR_GetApplicationPosition(&left, &top, &right, &bottom);
    GR_Surface_DrawStretched(appId, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                             static_cast<float>(bottom - top), 0xFFFFFF, 1.0f);
  }

  GR_3D_SetModeFlag(mode3D);
  // The GUI events draw with 3-D mode off at depth 0; mode and perspective are restored after the
  // cursor.
  GR_3D_SetMode(false);
  GR_3D_SetDepth(0.0f);
  g_room.draw.guiPass = true;
  // The GUI projection is registered for the pass while guiPass is set, and both are cleared once
  // the three GUI events finish.
  GR_Surface_SetPassProjection(GUI_SetProjection);
  GUI_SetProjection();
  const DrawRegion gui = CurrentRegion();
  PerformDrawEvent(gui, kDrawEventGuiBegin);
  PerformDrawEvent(gui, kDrawEventGui);
  PerformDrawEvent(gui, kDrawEventGuiEnd);
  g_room.draw.guiPass = false;
  GR_Surface_SetPassProjection(nullptr);

  DrawCursor();
  GR_3D_SetMode(mode3D);
  GR_3D_SetPerspective(perspective);
  // The view index is left at 0 for code running between frames.
  g_room.draw.viewCurrent = 0;
}
