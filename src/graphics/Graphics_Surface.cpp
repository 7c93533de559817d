/*
 * Keeps the table of surfaces, which are render-target textures known by integer id, and the stack
 * of view states that setting and resetting targets moves through. A surface record holds a
 * texture id and its size, and the application surface reports its own size from SurfaceState.
 * Setting slot 0 as the target pushes the current viewport, view area, ortho flag and target slots
 * as words, pushes the device render target, and points the view at the surface.
 * GR_Surface_ResetTarget pops both stacks and restores what was pushed. The draw calls forward to
 * the texture drawers and turn degrees into radians.
 */
#include "graphics/Graphics_Surface.h"

#include <cstring>

#include "base/ErrorSink.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TBitmap.h"
#include "platform/Numeric.h"

namespace {

// This is pi / 180. For example, 90 degrees gives about 1.5708 radians.
constexpr float kDegreesToRadians = 0.017453292f;

bool HaveDevice() { return g_graphics.device.device != nullptr; }

bool IsTarget(int32_t id) {
  for (int32_t slot : g_graphics.surfaces.targets)
    if (slot == id) return true;
  return false;
}

// Resets the target once when the surface is one, then frees its texture entry.
void ReleaseTexture(int32_t id) {
  Surface* s = GR_Surface_Get(id);
  if (s == nullptr) return;
  // A surface bound in any slot makes the current target reset once before its texture goes, so
  // the device never keeps drawing into a freed texture.
  if (IsTarget(id)) GR_Surface_ResetTarget();
  GR_Texture_Free(s->textureId);
  s->textureId = -1;
}

void PushViewState() {
  SurfaceState& st = g_graphics.surfaces;
  const TransformState& t = g_graphics.transforms;
  // These words form one stack level. Entries 0..3 are the viewport, 4..8 the view area and its
  // angle, truncated to integers (a view x of 10.7 comes back as 10), 9 the custom-ortho flag, and
  // from 10 on the target slots. GR_Surface_ResetTarget reads the words back by these positions.
  const int32_t words[kSurfaceLevelWords] = {
      t.viewportX,
      t.viewportY,
      t.viewportWidth,
      t.viewportHeight,
      num::TruncInt32(t.viewAreaX),
      num::TruncInt32(t.viewAreaY),
      num::TruncInt32(t.viewAreaWidth),
      num::TruncInt32(t.viewAreaHeight),
      num::TruncInt32(t.viewAreaAngle),
      g_graphics.renderStates.customOrtho ? 1 : 0,
      st.targets[0],
      st.targets[1],
      st.targets[2],
      st.targets[3],
  };
  std::memcpy(st.savedWords + st.savedCount, words, sizeof(words));
  st.savedCount += kSurfaceLevelWords;
}

}  // namespace

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
  SurfaceState& st = g_graphics.surfaces;
  // A negative id means a new surface. The lowest unused id at or above nextId is taken, and
  // nextId moves past it.
  if (id < 0) {
    while (st.table.count(st.nextId) != 0) ++st.nextId;
    id = st.nextId++;
    st.table[id] = Surface{id, -1, 0, 0};
  } else if (st.table.count(id) == 0) {
    return -1;
  }
  Surface& s = st.table[id];
  const int32_t textureId = GR_Texture_CreateBlank(width, height, true);
  if (GR_Texture_GetHardware(textureId) == nullptr) {
    // The slot the failed texture took is given back with the record.
    GR_Texture_Free(textureId);
    // On failure the record is erased even when it already existed, and the application surface's
    // reported size falls to 1 x 1.
    if (id == st.applicationSurfaceId) st.applicationWidth = st.applicationHeight = 1;
    st.table.erase(id);
    return -1;
  }
  s.textureId = textureId;
  s.width = width;
  s.height = height;
  if (id == st.applicationSurfaceId) {
    st.applicationWidth = width;
    st.applicationHeight = height;
  }
  return id;
}

bool GR_Surface_Exists(int32_t id) { return g_graphics.surfaces.table.count(id) != 0; }

Surface* GR_Surface_Get(int32_t id) {
  auto it = g_graphics.surfaces.table.find(id);
  return it != g_graphics.surfaces.table.end() ? &it->second : nullptr;
}

int32_t GR_Surface_GetWidth(int32_t id) {
  // The application surface answers with the size kept in SurfaceState rather than with its
  // record's size.
  if (id == g_graphics.surfaces.applicationSurfaceId) return g_graphics.surfaces.applicationWidth;
  const Surface* s = GR_Surface_Get(id);
  return s != nullptr ? s->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (id == g_graphics.surfaces.applicationSurfaceId) return g_graphics.surfaces.applicationHeight;
  const Surface* s = GR_Surface_Get(id);
  return s != nullptr ? s->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
  const Surface* s = GR_Surface_Get(id);
  return s != nullptr ? s->textureId : -1;
}

bool GR_Surface_Free(int32_t id, bool force) {
  // The application surface is only freed when forced. The flush first draws any batched vertices
  // that may still use this texture.
  if (id == g_graphics.surfaces.applicationSurfaceId && !force) return false;
  GraphicsFlush();
  ReleaseTexture(id);
  return g_graphics.surfaces.table.erase(id) != 0;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  GraphicsFlush();
  if (GR_Surface_Get(id) == nullptr) return false;
  // The old texture is released before the new one is created. If creation fails, Create erases
  // the record and this returns false.
  ReleaseTexture(id);
  return GR_Surface_Create(width, height, id) == id;
}

bool GR_Surface_SetTarget(int32_t slot, int32_t id) {
  SurfaceState& st = g_graphics.surfaces;
  if (slot < 0 || slot >= kSurfaceTargetSlots || !HaveDevice()) return false;
  GraphicsFlush();
  const Surface* s = GR_Surface_Get(id);
  if (s == nullptr) return false;
  // Setting the surface that is already in the slot pushes nothing.
  if (st.targets[slot] == id) return true;
  HardwareTexture* texture = GR_Texture_GetHardware(s->textureId);
  // savedCount counts words. The limit check happens before any push, so a refused set leaves both
  // stacks unchanged.
  if (texture == nullptr || st.savedCount > kSurfaceStackLimit) return false;
  // Slots other than 0 are only bound. They push no view state and change no viewport.
  if (slot != 0) {
    st.targets[slot] = id;
    return BindRenderTarget(slot, texture);
  }
  PushViewState();
  if (!PushRenderTarget()) {
    // The view words pushed just before are taken back off, so the two stacks stay the same depth.
    st.savedCount -= kSurfaceLevelWords;
    ReportRuntimeError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                       false);
    return false;
  }
  if (!BindRenderTarget(0, texture)) return false;
  // The viewport and view area are set to the surface's full size, so drawing at 0,0 lands in its
  // top-left corner.
  GR_SetViewport(0, 0, s->width, s->height);
  GR_SetViewArea(0.0f, 0.0f, static_cast<float>(s->width), static_cast<float>(s->height), 0.0f);
  st.targets[0] = id;
  return true;
}

bool GR_Surface_ResetTarget() {
  SurfaceState& st = g_graphics.surfaces;
  if (!HaveDevice()) return false;
  GraphicsFlush();
  if (!PopRenderTarget()) return false;
  // If the device stack popped but there are fewer saved words than one level, the word stack is
  // cleared and slot 0 is marked empty.
  if (st.savedCount < kSurfaceLevelWords) {
    st.savedCount = 0;
    st.targets[0] = -1;
    return false;
  }
  st.savedCount -= kSurfaceLevelWords;
  const int32_t* w = st.savedWords + st.savedCount;
  // The target slots come back from position 10 on, and the ortho flag from position 9.
  for (int32_t i = 0; i < kSurfaceTargetSlots; ++i) st.targets[i] = w[10 + i];
  g_graphics.renderStates.customOrtho = w[9] != 0;
  if (g_graphics.surfaces.passProjection != nullptr) {
    // The GUI layer is being drawn: its own projection, not the saved view, comes back.
    g_graphics.surfaces.passProjection();
  } else {
    GR_SetViewport(w[0], w[1], w[2], w[3]);
    GR_SetViewArea(static_cast<float>(w[4]), static_cast<float>(w[5]), static_cast<float>(w[6]),
                   static_cast<float>(w[7]), static_cast<float>(w[8]));
  }
  // The visible region is recomputed after the view changes, because 2-D culling depends on it.
  GR_InvalidateVisibleRegion();
  return true;
}

bool GR_Surface_StackEmpty() { return g_graphics.surfaces.savedCount == 0; }

void GR_Surface_SetPassProjection(void (*projection)()) { g_graphics.surfaces.passProjection = projection; }

// ---- Drawing ----

void GR_Surface_Draw(int32_t id, float x, float y) {
  if (const Surface* s = GR_Surface_Get(id)) GR_Texture_Draw(s->textureId, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawExt(s->textureId, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* s = GR_Surface_Get(id);
  if (s == nullptr || !(width > 0.0f) || !(height > 0.0f) || s->width <= 0 || s->height <= 0) return;
  // Each scale is the wanted size over the surface size. For example, a surface 200 wide drawn 100
  // wide gives an xscale of 0.5.
  GR_Texture_DrawExt(s->textureId, 0.0f, 0.0f, x, y, width / static_cast<float>(s->width),
                     height / static_cast<float>(s->height), 0.0f, colour, alpha);
}

void GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawPart(s->textureId, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawGeneral(s->textureId, left, top, width, height, x, y, xscale, yscale, angle * kDegreesToRadians, c1,
                           c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool horizontal, bool vertical,
                          float left, float top, float right, float bottom, uint32_t colour, float alpha) {
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawTiled(s->textureId, 0.0f, 0.0f, x, y, xscale, yscale, horizontal, vertical, left, top, right - left,
                         bottom - top, colour, alpha);
}

// ---- Read-back and freeing ----

std::unique_ptr<TBitmap> GR_Surface_GetBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!HaveDevice()) return nullptr;
  // The flush draws batched vertices first, so pending drawing into the surface is in the texture
  // before it is read back.
  GraphicsFlush();
  if (width < 1 || height < 1 || width > kSurfaceMaxRegionSide || height > kSurfaceMaxRegionSide) return nullptr;
  const Surface* s = GR_Surface_Get(id);
  HardwareTexture* texture = s != nullptr ? GR_Texture_GetHardware(s->textureId) : nullptr;
  if (texture == nullptr) return nullptr;
  return BitmapFromPixelBlock(ReadTexturePixels(texture, x, y, width, height), width, height);
}

void GR_Surface_FreeAll() {
  SurfaceState& st = g_graphics.surfaces;
  // Every surface's texture is released, with the target reset when needed. The table is then
  // emptied, and the application surface id is set to kNoApplicationSurface.
  for (auto& entry : st.table) ReleaseTexture(entry.first);
  st.table.clear();
  st.applicationSurfaceId = kNoApplicationSurface;
}
