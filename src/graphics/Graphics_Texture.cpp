/*
 * Keeps the texture table, a list of records that each hold a hardware texture, its size in pixels
 * and the inverse of the hardware size, and draws textured quads from those records into the
 * vertex batch. Texture ids are indexes into the table, and slots freed by GR_Texture_Free are
 * reused by the next allocation. Texture page entries are given script handles of
 * kPageEntryHandleBase plus their index in a second list, and GR_Texture_Resolve turns a script
 * number back into either kind. Every drawer checks its id or entry first, works out corners with
 * Place and texture coordinates from the stored inverses, and writes vertices through AllocVerts.
 * GR_Texture_FreeAll frees surfaces first, then hardware textures, then the page handles, then the
 * records themselves.
 */
#include "graphics/Graphics_Texture.h"

#include <cmath>
#include <cstring>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPageEntry.h"
#include "platform/Colour.h"
#include "platform/MemoryManager.h"
#include "variable/ScriptValue.h"

namespace {

// Used for texture-coordinate scale, so a size of 0 or below gives 1.0 rather than a division by
// zero.
float Inverse(int32_t size) { return size > 0 ? 1.0f / static_cast<float>(size) : 1.0f; }

// Keeps only the low 16 bits of the size, so 70000 becomes 70000 - 65536 = 4464.
int16_t Narrow(int32_t size) { return static_cast<int16_t>(static_cast<uint32_t>(size) & 0xFFFFu); }

// An id is valid when it is inside the table and its record is marked in use; freed slots stay in
// the table with inUse 0 and count as absent.
TextureEntry* ValidEntry(int32_t id) {
  const TextureTableState& t = g_graphics.textures;
  if (id < 0 || id >= t.entries.Count()) return nullptr;
  TextureEntry* e = t.entries[id];
  return e != nullptr && e->inUse != 0 ? e : nullptr;
}

// Writes every field of the record at `id` and marks it in use; callers must have taken the slot
// from GR_Texture_AllocSlot first.
int32_t Fill(int32_t id, HardwareTexture* texture, int32_t width, int32_t height, float inverseWidth,
             float inverseHeight) {
  TextureEntry* e = g_graphics.textures.entries[id];
  e->texture = texture;
  e->width = Narrow(width);
  e->height = Narrow(height);
  e->inverseWidth = inverseWidth;
  e->inverseHeight = inverseHeight;
  e->inUse = 1;
  return id;
}

struct Point {
  float x, y;
};

// The quad's corners relative to (x, y), each turned by `angle` about (x, y) unless it is below
// 0.001 in size.
void Place(Point corners[4], float x, float y, float left, float top, float right, float bottom, float angle) {
  // The corners go clockwise from the top-left, which is the order PutQuad expects.
  const Point local[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  if (std::fabs(angle) < 0.001f) {
    for (int i = 0; i < 4; ++i) corners[i] = Point{x + local[i].x, y + local[i].y};
    return;
  }
  // The angle goes straight into cos and sin, so it is in radians here. Local x turns to (c, -s)
  // and local y to (s, c); with angle pi/2 the corner (10, 0) lands at (x, y - 10).
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; ++i)
    corners[i] = Point{x + local[i].x * c + local[i].y * s, y - local[i].x * s + local[i].y * c};
}

// One quad of six vertices: corners and colours top-left, top-right, bottom-right, bottom-left.
void PutQuad(HardwareTexture* texture, const Point corners[4], const uint32_t colours[4], float u0, float v0, float u1,
             float v1) {
  // Every vertex of the quad gets the current 2-D depth.
  const float z = g_graphics.renderStates.depth2D;
  uint32_t c[4] = {colours[0], colours[1], colours[2], colours[3]};
  // When corner ids are on, each colour is passed through ColourWithCorner with its corner index
  // 0..3 before it is written.
  if (g_graphics.renderStates.cornerIds) {
    for (uint32_t i = 0; i < 4; ++i) c[i] = ColourWithCorner(c[i], i);
  }
  // Two triangles from a triangle list: corners 0-1-2 and 2-3-0, so vertices 3 and 5 repeat
  // corners 2 and 0.
  auto* v = static_cast<TexturedVertex*>(AllocVerts(D3DPT_TRIANGLELIST, texture, kVertexSizeTextured, 6));
  v[0] = TexturedVertex{corners[0].x, corners[0].y, z, c[0], u0, v0};
  v[1] = TexturedVertex{corners[1].x, corners[1].y, z, c[1], u1, v0};
  v[2] = TexturedVertex{corners[2].x, corners[2].y, z, c[2], u1, v1};
  v[3] = v[2];
  v[4] = TexturedVertex{corners[3].x, corners[3].y, z, c[3], u0, v1};
  v[5] = v[0];
}

void PutQuad(HardwareTexture* texture, const Point corners[4], uint32_t colour, float u0, float v0, float u1,
             float v1) {
  // The single-colour form repeats one colour on all four corners.
  const uint32_t colours[4] = {colour, colour, colour, colour};
  PutQuad(texture, corners, colours, u0, v0, u1, v1);
}

// The entry's texture-table entry, or null when the entry or its texture id is not valid.
TextureEntry* PageTexture(const TPageEntry* entry, TPageEntry* read) {
  // A null entry gives null without reading anything, and `read` is then left unchanged.
  if (entry == nullptr) return nullptr;
  *read = TPageEntry_Read(entry);
  return ValidEntry(read->texturePage);
}

// Joins a script colour and an alpha byte; the general drawers use it to give all four corners the
// same alpha.
uint32_t FourByte(uint32_t colour, uint8_t alpha) { return ColourWithAlpha(colour, alpha); }

// The part drawers' shared body: the rectangle (left, top, w, h) of the texture, measured in
// source pixels through (du, dv) per pixel from (u, v), drawn w x sx by h x sy at (x, y).
void PutPart(HardwareTexture* texture, float u, float v, float du, float dv, float w, float h, float x, float y,
             float sx, float sy, float angle, const uint32_t colours[4]) {
  // The quad has its origin at (x, y) and spans the scaled part size; with angle 0 a 10 x 5 part
  // at scale 2 covers (x, y) to (x + 20, y + 10).
  Point corners[4];
  Place(corners, x, y, 0.0f, 0.0f, w * sx, h * sy, angle);
  // The texture span is the part size times the per-pixel step, so the sampled area matches the
  // drawn pixels.
  PutQuad(texture, corners, colours, u, v, u + w * du, v + h * dv);
}

// The part of an entry's whole frame that lies on the page: moves (x, y) past a trimmed margin
// and cuts (w, h) to what is kept. False when nothing is left.
bool ClipToEntry(const TPageEntry& e, float& left, float& top, float& w, float& h, float& x, float& y, float sx,
                 float sy, float angle, float* startX, float* startY) {
  // The shifts below turn each offset by the same rotation as Place, so the clipped part still
  // lines up with the unclipped frame.
  const float s = std::sin(angle), c = std::cos(angle);
  // The part begins in the trimmed left margin. For xOffset 5, left 2 and scale 2 at angle 0,
  // width loses 3 and x moves right by 6. Otherwise, for left 8, startX is 3 pixels into the kept
  // rectangle.
  if (e.xOffset > left) {
    const float d = static_cast<float>(e.xOffset) - left;
    w -= d;
    *startX = 0.0f;
    x += std::trunc(d * c * sx);
    y -= std::trunc(d * s * sy);
  } else {
    *startX = left - static_cast<float>(e.xOffset);
  }
  // The same clip in the vertical direction; here the shift runs along the turned local y axis, so
  // it adds to both x and y.
  if (e.yOffset > top) {
    const float d = static_cast<float>(e.yOffset) - top;
    h -= d;
    *startY = 0.0f;
    x += std::trunc(d * s * sx);
    y += std::trunc(d * c * sy);
  } else {
    *startY = top - static_cast<float>(e.yOffset);
  }
  // Cut to the kept rectangle from where the part starts in it, so that nothing of the
  // neighbouring images on the page is sampled.
  const float keptWidth = static_cast<float>(e.cropWidth) - *startX;
  const float keptHeight = static_cast<float>(e.cropHeight) - *startY;
  // With cropWidth 20 and startX 3, 17 pixels are kept, so a requested width of 30 shrinks to 17.
  if (w > keptWidth) w = keptWidth;
  if (h > keptHeight) h = keptHeight;
  return w > 0.0f && h > 0.0f;
}

// Draws the part of the entry's whole frame with one colour per corner. It answers true whenever
// the entry and its texture are valid, even when clipping leaves nothing to draw.
bool DrawEntryPartColours(TPageEntry* entry, float left, float top, float w, float h, float x, float y, float sx,
                          float sy, float angle, const uint32_t colours[4]) {
  TPageEntry e;
  TextureEntry* t = PageTexture(entry, &e);
  if (t == nullptr) return false;
  // A crop side of 0 is raised to 1 and written back into the entry, so the step divisions below
  // never divide by zero.
  if (e.cropWidth == 0 || e.cropHeight == 0) {
    if (e.cropWidth == 0) e.cropWidth = 1;
    if (e.cropHeight == 0) e.cropHeight = 1;
    TPageEntry_Write(entry, e);
  }
  float startX = 0.0f, startY = 0.0f;
  if (!ClipToEntry(e, left, top, w, h, x, y, sx, sy, angle, &startX, &startY)) return true;
  // Texture units per frame pixel. With width 32 and cropWidth 32 on a 256-wide texture this is
  // 1/256; a width of 16 over the same crop gives half that.
  const float du = static_cast<float>(e.width) / static_cast<float>(e.cropWidth) * t->inverseWidth;
  const float dv = static_cast<float>(e.height) / static_cast<float>(e.cropHeight) * t->inverseHeight;
  // The start is the entry's place on the page plus how far into the kept rectangle the clipped
  // part begins.
  const float u = static_cast<float>(e.x) * t->inverseWidth + startX * du;
  const float v = static_cast<float>(e.y) * t->inverseHeight + startY * dv;
  PutPart(t->texture, u, v, du, dv, w, h, x, y, sx, sy, angle, colours);
  return true;
}

}  // namespace

// ---- The table ----

int32_t GR_Texture_AllocSlot() {
  // Entries are stored as pointers to records allocated one by one, so a record's address stays
  // the same while the list grows; the white texture relies on this.
  TextureTableState& t = g_graphics.textures;
  // Takes the first slot with inUse 0 and clears it; the record is not marked in use until Fill
  // runs.
  for (int32_t i = 0; i < t.entries.Count(); ++i) {
    if (t.entries[i]->inUse == 0) {
      *t.entries[i] = TextureEntry{};
      return i;
    }
  }
  // With no free slot, a new zeroed record is appended and its index is the new last one.
  auto* e = static_cast<TextureEntry*>(MemoryManager::Alloc(sizeof(TextureEntry), __FILE__, __LINE__));
  *e = TextureEntry{};
  t.entries.Push(e);
  return t.entries.Count() - 1;
}

// The slot is taken and marked in use even when the device gives no texture. In that case the
// record holds a null texture with inverses of 1.
int32_t GR_Texture_CreateBlank(int32_t width, int32_t height, bool renderTarget) {
  HardwareTexture* texture = CreateTexture(width, height, 1, renderTarget ? 1 : 0, kTextureFormatARGB);
  const int32_t id = GR_Texture_AllocSlot();
  // The inverses come from the hardware texture's own size. A 100-wide request on a 128-wide
  // texture gives a UV width of 100/128 = 0.78125.
  if (texture == nullptr) return Fill(id, nullptr, width, height, 1.0f, 1.0f);
  return Fill(id, texture, width, height, Inverse(HardwareTexture_Width(texture)),
              Inverse(HardwareTexture_Height(texture)));
}

int32_t GR_Texture_Create(int32_t width, int32_t height, const void* data, uint64_t byteSize) {
  TextureInfo info;
  HardwareTexture* texture;
  // Only a byte count that is exactly width x height x 4 counts as raw pixels, for example 24
  // bytes for 2 x 3. Anything else is decoded as an image blob.
  if (width > 0 && height > 0 && byteSize == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4) {
    texture = CreateTextureFromPixels(data, width, height, &info);
  } else {
    texture = CreateTextureFromBlob(static_cast<const uint8_t*>(data), byteSize, &info, kTextureFormatARGB);
  }
  const int32_t id = GR_Texture_AllocSlot();
  // The record keeps the size it was asked for, while the inverses use the size the creation
  // reported.
  return Fill(id, texture, width, height, Inverse(info.width), Inverse(info.height));
}

// The third argument is not used. A null pointer is passed on with a bound of 0, and the record
// takes its size from what was decoded.
int32_t GR_Texture_CreateFromChunk(const uint8_t* bytes, uint64_t byteBound, bool) {
  TextureInfo info;
  HardwareTexture* texture = CreateTextureFromBlob(bytes, bytes != nullptr ? byteBound : 0, &info, kTextureFormatARGB);
  const int32_t id = GR_Texture_AllocSlot();
  return Fill(id, texture, info.width, info.height, Inverse(info.width), Inverse(info.height));
}

int32_t GR_Texture_CreateFromHardware(int32_t width, int32_t height, HardwareTexture* texture) {
  const int32_t id = GR_Texture_AllocSlot();
  // The inverses use the given size here, so the full UV width and height come to 1.
  return Fill(id, texture, width, height, Inverse(width), Inverse(height));
}

int32_t GR_Texture_CreateFromBitmap32(const CBitmap32* bitmap) {
  if (bitmap == nullptr || !bitmap->IsValid()) return -1;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // A negative side counts as 0, so the byte count is 0 and the bitmap is refused.
  const uint64_t bytes = static_cast<uint64_t>(w > 0 ? w : 0) * static_cast<uint64_t>(h > 0 ? h : 0) * 4;
  const Bitmap32Data* data = bitmap->GetData();
  // The bitmap's buffer must hold at least width x height x 4 bytes before it is copied.
  if (bytes == 0 || data->pixels == nullptr || static_cast<uint64_t>(data->byteSize) < bytes) return -1;
  return GR_Texture_Create(w, h, data->pixels, bytes);
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage) {
  // Only sizes from 1 up to the device's largest texture side are accepted.
  if (coverage == nullptr || width < 1 || height < 1 || width > GetMaxTextureSize() || height > GetMaxTextureSize())
    return -1;
  const uint32_t count = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  auto* pixels = MemoryManager::AllocArray<uint32_t>(count, __FILE__, __LINE__);
  // Each coverage byte becomes the alpha of a white pixel, so 0x80 gives 0x80FFFFFF.
  for (uint32_t i = 0; i < count; ++i) pixels[i] = 0x00FFFFFFu | static_cast<uint32_t>(coverage[i]) << 24;
  const int32_t id = GR_Texture_CreateBlank(width, height, false);
  // The scratch buffer is freed whatever the upload answers.
  const bool uploaded = UploadPixels(g_graphics.textures.entries[id]->texture, 0, width, height, pixels);
  MemoryManager::Free(pixels);
  if (uploaded) return id;
  // When the upload fails, the slot is given back and -1 is returned instead of an empty texture
  // id.
  GR_Texture_Free(id);
  g_graphics.textures.entries[id]->inUse = 0;
  return -1;
}

bool GR_Texture_Exists(int32_t id) { return ValidEntry(id) != nullptr; }

HardwareTexture* GR_Texture_GetHardware(int32_t id) {
  const TextureEntry* e = ValidEntry(id);
  return e != nullptr ? e->texture : nullptr;
}

TextureEntry* GR_Texture_GetEntry(int32_t id) { return ValidEntry(id); }

// The record stays in the table for reuse; only its hardware texture is released.
void GR_Texture_Free(int32_t id) {
  TextureEntry* e = ValidEntry(id);
  if (e == nullptr) return;
  FreeHardwareTexture(e->texture);
  e->texture = nullptr;
  e->inUse = 0;
}

float GR_Texture_GetUVWidth(int32_t id) {
  const TextureEntry* e = ValidEntry(id);
  // The fraction of the hardware texture the image uses; 1.0 for an invalid id.
  return e != nullptr ? static_cast<float>(e->width) * e->inverseWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id) {
  const TextureEntry* e = ValidEntry(id);
  return e != nullptr ? static_cast<float>(e->height) * e->inverseHeight : 1.0f;
}

void GR_Texture_Preload(int32_t id) {
  HardwareTexture* t = GR_Texture_GetHardware(id);
  // Acts only when both the hardware wrapper and the texture inside it exist.
  if (t != nullptr && t->texture != nullptr) t->texture->PreLoad();
}

void GR_Texture_SetPriority(int32_t id, uint32_t priority) {
  HardwareTexture* t = GR_Texture_GetHardware(id);
  if (t != nullptr && t->texture != nullptr) t->texture->SetPriority(priority);
}

void GR_Texture_FlushAll() { GraphicsFlush(); }

void GR_Texture_ResetTable() {
  TextureTableState& t = g_graphics.textures;
  // Frees the records themselves, so entry pointers held anywhere become invalid. The white
  // texture fields are cleared for that reason.
  for (int32_t i = 0; i < t.entries.Count(); ++i) MemoryManager::Free(t.entries[i]);
  t.entries.Free();
  t.whiteTextureId = -1;
  t.whiteTexture = nullptr;
}

void GR_Texture_FreeAll() {
  // The surfaces go first: their records name entries of this table.
  GR_Surface_FreeAll();
  TextureTableState& t = g_graphics.textures;
  // Hardware textures are released before their records are freed by GR_Texture_ResetTable.
  for (int32_t i = 0; i < t.entries.Count(); ++i) GR_Texture_Free(i);
  // Page-entry slots are set to null but kept, so handles already given out resolve to nothing
  // instead of to a later entry.
  for (int32_t i = 0; i < t.pageEntries.Count(); ++i) t.pageEntries[i] = nullptr;
  GR_Texture_ResetTable();
}

void GR_Texture_Shutdown() { GR_Texture_FreeAll(); }

void GR_Texture_CreateWhite() {
  TextureTableState& t = g_graphics.textures;
  // Made only once; a second call does nothing while the white texture exists.
  if (t.whiteTexture != nullptr) return;
  const uint32_t white = 0xFFFFFFFFu;
  // One opaque white pixel. Its 4 bytes match 1 x 1 x 4, so it takes the raw-pixel path.
  const int32_t id = GR_Texture_Create(1, 1, &white, 4);
  // If the device made no texture, the slot is given back and no white texture is recorded.
  if (GR_Texture_GetHardware(id) == nullptr) {
    GR_Texture_Free(id);
    return;
  }
  t.whiteTextureId = id;
  t.whiteTexture = t.entries[id];
}

void GR_Texture_FreeWhite() {
  TextureTableState& t = g_graphics.textures;
  // Both fields are cleared even when there was no white texture.
  if (t.whiteTexture != nullptr) GR_Texture_Free(t.whiteTextureId);
  t.whiteTextureId = -1;
  t.whiteTexture = nullptr;
}

// ---- Script handles ----

int32_t GR_Texture_EntryHandle(TPageEntry* entry) {
  // The same entry always gets the same handle, found by a linear search. A new entry is appended,
  // so the third entry in the list gets kPageEntryHandleBase + 2.
  if (entry == nullptr) return -1;
  TextureTableState& t = g_graphics.textures;
  for (int32_t i = 0; i < t.pageEntries.Count(); ++i) {
    if (t.pageEntries[i] == entry) return kPageEntryHandleBase + i;
  }
  t.pageEntries.Push(entry);
  return kPageEntryHandleBase + t.pageEntries.Count() - 1;
}

void GR_Texture_ForgetEntry(const TPageEntry* entry) {
  if (entry == nullptr) return;
  TextureTableState& t = g_graphics.textures;
  for (int32_t i = 0; i < t.pageEntries.Count(); ++i) {
    // Every slot that points to the entry is set to null, and the list keeps its length so later
    // handles keep their numbers.
    if (t.pageEntries[i] == entry) t.pageEntries[i] = nullptr;
  }
}

void GR_Texture_RemoveEntryHandle(int32_t handle) {
  TextureTableState& t = g_graphics.textures;
  // Done in 64 bits so that a handle far below the base cannot overflow the subtraction.
  const int64_t index = static_cast<int64_t>(handle) - kPageEntryHandleBase;
  if (index >= 0 && index < t.pageEntries.Count()) t.pageEntries[static_cast<int32_t>(index)] = nullptr;
}

TextureHandle GR_Texture_Resolve(double value) {
  TextureHandle h;
  // Only whole numbers from 0 up to 2^31 - 1 can name anything. NaN fails the first test, and 3.5
  // fails the last, giving an empty handle.
  if (!(value >= 0.0) || value >= 2147483648.0 || value != std::trunc(value)) return h;
  const int32_t n = static_cast<int32_t>(value);
  // Numbers at or above the base are page-entry handles; a null slot or an index past the list
  // gives an empty handle.
  if (n >= kPageEntryHandleBase) {
    const int32_t index = n - kPageEntryHandleBase;
    const TextureTableState& t = g_graphics.textures;
    if (index < t.pageEntries.Count() && t.pageEntries[index] != nullptr) {
      h.kind = TextureHandleKind::kEntry;
      h.entry = t.pageEntries[index];
    }
    return h;
  }
  // Numbers below the base are texture ids and must name a record in use.
  if (GR_Texture_Exists(n)) {
    h.kind = TextureHandleKind::kTexture;
    h.id = n;
  }
  return h;
}

TextureHandle GR_Texture_ResolveValue(const ScriptValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
      return GR_Texture_Resolve(value.real);
    case VALUE_INT32:
      return GR_Texture_Resolve(static_cast<double>(value.i32));
    case VALUE_INT64:
      // A 64-bit value at or above 2^31 is turned away by the range check in GR_Texture_Resolve.
      return GR_Texture_Resolve(static_cast<double>(value.i64));
    // Any other value kind resolves to no texture.
    default:
      return TextureHandle{};
  }
}

// ---- Quad drawers ----

bool GR_Texture_Draw(int32_t id, float x, float y) {
  const TextureEntry* t = ValidEntry(id);
  if (t == nullptr) return false;
  Point corners[4];
  // The whole image at its own size, white, with the current draw alpha; the UVs end at the
  // image's share of the hardware texture.
  Place(corners, x, y, 0.0f, 0.0f, t->width, t->height, 0.0f);
  const uint32_t colour = ColourWithAlpha(0xFFFFFFu, g_graphics.primitives.drawAlpha);
  PutQuad(t->texture, corners, colour, 0.0f, 0.0f, t->width * t->inverseWidth, t->height * t->inverseHeight);
  return true;
}

bool GR_Texture_DrawEntry(TPageEntry* entry, float x, float y) {
  TPageEntry e;
  const TextureEntry* t = PageTexture(entry, &e);
  if (t == nullptr) return false;
  Point corners[4];
  // The trimmed image is drawn at its offset within the full frame. It is cropWidth x cropHeight
  // on screen and samples the region e.x..e.x + width on the page.
  Place(corners, x + e.xOffset, y + e.yOffset, 0.0f, 0.0f, e.cropWidth, e.cropHeight, 0.0f);
  const uint32_t colour = ColourWithAlpha(0xFFFFFFu, g_graphics.primitives.drawAlpha);
  PutQuad(t->texture, corners, colour, e.x * t->inverseWidth, e.y * t->inverseHeight,
          (e.x + e.width) * t->inverseWidth, (e.y + e.height) * t->inverseHeight);
  return true;
}

bool GR_Texture_DrawExt(int32_t id, float xo, float yo, float x, float y, float sx, float sy, float angle,
                        uint32_t colour, float alpha) {
  TextureEntry* t = ValidEntry(id);
  if (t == nullptr) return false;
  // A record with a zero side is given 8 x 8 and inverses of 0.125. This is written into the
  // record, so it lasts for later draws.
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = 8;
    t->inverseWidth = t->inverseHeight = 0.125f;
  }
  // The origin is scaled with the image: xo 16 at scale 2 puts the left edge 32 pixels left of x
  // before rotation.
  const float left = -xo * sx, top = -yo * sy;
  Point corners[4];
  Place(corners, x, y, left, top, left + t->width * sx, top + t->height * sy, angle);
  PutQuad(t->texture, corners, Colour_ToARGB(colour, alpha), 0.0f, 0.0f, t->width * t->inverseWidth,
          t->height * t->inverseHeight);
  return true;
}

bool GR_Texture_DrawEntryExt(TPageEntry* entry, float xo, float yo, float x, float y, float sx, float sy, float angle,
                             uint32_t colour, float alpha) {
  TPageEntry e;
  const TextureEntry* t = PageTexture(entry, &e);
  if (t == nullptr) return false;
  if (e.cropWidth == 0 || e.cropHeight == 0) {
    if (e.cropWidth == 0) e.cropWidth = 1;
    if (e.cropHeight == 0) e.cropHeight = 1;
    TPageEntry_Write(entry, e);
  }
  // The trimmed offset and the origin combine before scaling; xOffset 4 with xo 16 at scale 1
  // gives a left edge at -12.
  const float left = (e.xOffset - xo) * sx, top = (e.yOffset - yo) * sy;
  Point corners[4];
  Place(corners, x, y, left, top, left + e.cropWidth * sx, top + e.cropHeight * sy, angle);
  PutQuad(t->texture, corners, Colour_ToARGB(colour, alpha), e.x * t->inverseWidth, e.y * t->inverseHeight,
          (e.x + e.width) * t->inverseWidth, (e.y + e.height) * t->inverseHeight);
  return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float sx, float sy,
                         float angle, uint32_t colour, float alpha) {
  const TextureEntry* t = ValidEntry(id);
  if (t == nullptr) return false;
  const uint32_t c = Colour_ToARGB(colour, alpha);
  const uint32_t colours[4] = {c, c, c, c};
  // The source rectangle is given in texture pixels, and the step per pixel is the inverse of the
  // hardware size.
  PutPart(t->texture, left * t->inverseWidth, top * t->inverseHeight, t->inverseWidth, t->inverseHeight, w, h, x, y,
          sx, sy, angle, colours);
  return true;
}

bool GR_Texture_DrawEntryPart(TPageEntry* entry, float left, float top, float w, float h, float x, float y, float sx,
                              float sy, float angle, uint32_t colour, float alpha) {
  const uint32_t c = Colour_ToARGB(colour, alpha);
  const uint32_t colours[4] = {c, c, c, c};
  return DrawEntryPartColours(entry, left, top, w, h, x, y, sx, sy, angle, colours);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float sx, float sy,
                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const TextureEntry* t = ValidEntry(id);
  if (t == nullptr) return false;
  // All four corner colours share the same alpha byte.
  const uint8_t a = AlphaToByte(alpha);
  const uint32_t colours[4] = {FourByte(c1, a), FourByte(c2, a), FourByte(c3, a), FourByte(c4, a)};
  PutPart(t->texture, left * t->inverseWidth, top * t->inverseHeight, t->inverseWidth, t->inverseHeight, w, h, x, y,
          sx, sy, angle, colours);
  return true;
}

bool GR_Texture_DrawEntryGeneral(TPageEntry* entry, float left, float top, float w, float h, float x, float y,
                                 float sx, float sy, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                 float alpha) {
  const uint8_t a = AlphaToByte(alpha);
  const uint32_t colours[4] = {FourByte(c1, a), FourByte(c2, a), FourByte(c3, a), FourByte(c4, a)};
  return DrawEntryPartColours(entry, left, top, w, h, x, y, sx, sy, angle, colours);
}

// Draws the whole texture repeated across the area in the chosen directions, using whole-pixel
// tile steps. It answers true once the id is valid, even when nothing is drawn.
bool GR_Texture_DrawTiled(int32_t id, float xo, float yo, float x, float y, float sx, float sy, bool horizontal,
                          bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha) {
  const TextureEntry* t = ValidEntry(id);
  if (t == nullptr) return false;
  const float twf = t->width * sx, thf = t->height * sy;
  // A tile under one pixel, NaN, or one too large for the integer step draws nothing.
  if (!(twf >= 1.0f) || !(thf >= 1.0f) || twf > 2147483647.0f || thf > 2147483647.0f) return true;
  const int64_t tw = static_cast<int64_t>(twf), th = static_cast<int64_t>(thf);
  float a = alpha * 255.0f;
  // Alpha is clamped to 0..255 and rounded; 0.5 gives 127.5, which rounds to 128.
  a = a > 255.0f ? 255.0f : a > 0.0f ? a : 0.0f;
  const uint32_t argb = static_cast<uint32_t>(std::nearbyint(a)) << 24 | (Colour_ToARGB(colour, 1.0f) & 0xFFFFFFu);

  // The first column or row: the nearest integer of the position modulo the tile size, one
  // tile back when positive, then on to the last one that starts before the area's edge.
  auto first = [](int64_t position, int64_t tile, float edge) {
    // With position 6, tile 32 and edge 1000, start is -26 and the gap of 994 jumps 31 tiles to
    // 966. The loop then steps to 998, the last start before 1000.
    int64_t start = position % tile;
    if (start > 0) start -= tile;
    const double gap = static_cast<double>(edge) - static_cast<double>(start + tile);
    // A gap of 1e15 or more, or NaN, skips the jump and returns the first start.
    if (!(gap < 1e15)) return start;
    if (gap > 0.0) start += static_cast<int64_t>(gap / static_cast<double>(tile)) * tile;
    while (start + tile < edge) start += tile;
    return start;
  };
  // Positions far outside any target draw nothing (and keep the integer arithmetic defined).
  if (!(std::fabs(x) < 1e15f) || !(std::fabs(y) < 1e15f)) return true;
  const int64_t px = static_cast<int64_t>(std::nearbyint(x)), py = static_cast<int64_t>(std::nearbyint(y));
  const int64_t x0 = horizontal ? first(px, tw, areaLeft) : px;
  const int64_t y0 = vertical ? first(py, th, areaTop) : py;
  const float right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
  const float u1 = t->width * t->inverseWidth, v1 = t->height * t->inverseHeight;
  const uint32_t c[4] = {argb, argb, argb, argb};
  const float z = g_graphics.renderStates.depth2D;
  int64_t tiles = 0;
  // In a direction that is not tiled, the loop runs once at the given position and then breaks.
  for (int64_t row = y0; (!vertical && row == y0) || (vertical && row < bottom); row += th) {
    for (int64_t column = x0; (!horizontal && column == x0) || (horizontal && column < right); column += tw) {
      // Past kMaxEntryTiles tiles the drawing stops; tiles already written stay in the batch.
      if (++tiles > kMaxEntryTiles) return true;
      const float left = static_cast<float>(column) - xo * sx, top = static_cast<float>(row) - yo * sy;
      // Each tile is its own four-vertex fan, with the origin subtracted at the tile's scaled
      // size.
      auto* v = static_cast<TexturedVertex*>(AllocVerts(D3DPT_TRIANGLEFAN, t->texture, kVertexSizeTextured, 4));
      v[0] = TexturedVertex{left, top, z, c[0], 0.0f, 0.0f};
      v[1] = TexturedVertex{left + t->width * sx, top, z, c[1], u1, 0.0f};
      v[2] = TexturedVertex{left + t->width * sx, top + t->height * sy, z, c[2], u1, v1};
      v[3] = TexturedVertex{left, top + t->height * sy, z, c[3], 0.0f, v1};
      if (!horizontal) break;
    }
    if (!vertical) break;
  }
  return true;
}

// The four area arguments are not used; the tiled area is the view bounds held in the transform
// state.
bool GR_Texture_DrawEntryTiled(TPageEntry* entry, float xo, float yo, float x, float y, float sx, float sy,
                               bool horizontal, bool vertical, float, float, float, float, uint32_t colour,
                               float alpha) {
  TPageEntry e;
  const TextureEntry* t = PageTexture(entry, &e);
  if (t == nullptr) return false;
  // Scales under 0.0001, or NaN, draw nothing.
  if (!(sx >= 0.0001f) || !(sy >= 0.0001f)) return true;
  // With neither direction tiled, this is one unrotated extended draw.
  if (!horizontal && !vertical) return GR_Texture_DrawEntryExt(entry, xo, yo, x, y, sx, sy, 0.0f, colour, alpha);

  const TransformState& view = g_graphics.transforms;
  // The step is the whole frame, trimmed margins included, while each quad covers only the kept
  // rectangle at its offset.
  const float W = e.fullWidth * sx, H = e.fullHeight * sy;
  int64_t columns = 1, rows = 1;
  // Tile counts are worked out in double precision and capped, so that tiny steps can neither
  // loop for ever nor reserve without bound.
  auto count = [](double low, double high, double step) {
    // With bounds 0..640 and a step of 32, (640 + 31) / 32 + 2 = 22.97 gives 22 tiles, enough to
    // cover the area from a start one step before the edge.
    const double n = ((high - low + step - 1.0) / step + 2.0);
    return n >= static_cast<double>(kMaxEntryTiles) ? kMaxEntryTiles : n >= 1.0 ? static_cast<int64_t>(n) : 1;
  };
  if (horizontal) {
    if (!(W > 0.0f)) return true;
    // Moves the start to one step left of the bounds at the same phase: with bounds from 0, x 70
    // and a step of 32, x becomes 6 - 32 = -26.
    x = view.boundsLeft + std::fmod(x - view.boundsLeft, W) - W;
    columns = count(view.boundsLeft, view.boundsRight, W);
  }
  if (vertical) {
    if (!(H > 0.0f)) return true;
    y = view.boundsTop + std::fmod(y - view.boundsTop, H) - H;
    rows = count(view.boundsTop, view.boundsBottom, H);
  }
  // When columns times rows exceed the cap, rows are cut so the product fits, keeping at least one
  // row.
  if (columns * rows > kMaxEntryTiles) rows = kMaxEntryTiles / columns > 0 ? kMaxEntryTiles / columns : 1;

  uint32_t argb = Colour_ToARGB(colour, alpha);
  uint32_t ids[6] = {argb, argb, argb, argb, argb, argb};
  if (g_graphics.renderStates.cornerIds) {
    // Here corner 0 goes to the bottom-left vertex, 1 to top-left, 2 to top-right and 3 to
    // bottom-right, following the vertex order below.
    static const uint32_t kCorners[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) ids[i] = ColourWithCorner(argb, kCorners[i]);
  }
  const float z = g_graphics.renderStates.depth2D;
  const float u0 = e.x * t->inverseWidth, v0 = e.y * t->inverseHeight;
  const float u1 = (e.x + e.width) * t->inverseWidth, v1 = (e.y + e.height) * t->inverseHeight;
  const float tileW = e.cropWidth * sx, tileH = e.cropHeight * sy;
  const float offX = e.xOffset * sx, offY = e.yOffset * sy;
  // Whole rows per reservation, at most 65536 vertices, but never less than one row.
  int64_t rowsPerBlock = 65536 / (columns * 6);
  if (rowsPerBlock < 1) rowsPerBlock = 1;
  for (int64_t row = 0; row < rows; row += rowsPerBlock) {
    const int64_t blockRows = rows - row < rowsPerBlock ? rows - row : rowsPerBlock;
    auto* v = static_cast<TexturedVertex*>(
        AllocVerts(D3DPT_TRIANGLELIST, t->texture, kVertexSizeTextured, static_cast<int32_t>(blockRows * columns * 6)));
    for (int64_t r = 0; r < blockRows; ++r) {
      // Rows are spaced by the full frame height, and the kept rectangle starts at the scaled y
      // offset inside each one.
      const float top = y + static_cast<float>(row + r) * H + offY, bottom = top + tileH;
      for (int64_t col = 0; col < columns; ++col) {
        const float left = x + static_cast<float>(col) * W + offX, right = left + tileW;
        v[0] = TexturedVertex{left, bottom, z, ids[0], u0, v1};
        v[1] = TexturedVertex{left, top, z, ids[1], u0, v0};
        v[2] = TexturedVertex{right, top, z, ids[2], u1, v0};
        v[3] = TexturedVertex{right, top, z, ids[3], u1, v0};
        v[4] = TexturedVertex{right, bottom, z, ids[4], u1, v1};
        v[5] = TexturedVertex{left, bottom, z, ids[5], u0, v1};
        v += 6;
      }
    }
  }
  return true;
}

bool GR_Texture_DrawEntryCorners(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                                 float x4, float y4, uint32_t colour, float alpha) {
  TPageEntry e;
  const TextureEntry* t = PageTexture(entry, &e);
  if (t == nullptr) return false;
  // The corners are taken as given and must run top-left, top-right, bottom-right, bottom-left for
  // PutQuad. The trimmed offsets are not applied, so the kept region is stretched over the four
  // points.
  const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  PutQuad(t->texture, corners, Colour_ToARGB(colour, alpha), e.x * t->inverseWidth, e.y * t->inverseHeight,
          (e.x + e.width) * t->inverseWidth, (e.y + e.height) * t->inverseHeight);
  return true;
}
