/*
 * Collects 3-D vertices into the one builder store in g_graphics and passes each finished
 * primitive either to a model recorder or to the shared vertex batch, and draws six shapes through
 * that same Begin, vertex, End sequence. Begin resolves the texture and empties the store. Each
 * vertex call goes through Put, which maps coordinates into a page entry and, when the kind's
 * limit is reached, ends the primitive and reseeds the store so strips and fans continue. End
 * trims the store to whole primitives before copying it. The shapes wrap their work in ShapeScope,
 * which flushes before and after and puts the repeat setting back.
 */
#include "graphics/Graphics_3DShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "graphics/device/D3D_Types.h"
#include "platform/Colour.h"

namespace {

// Every entry point shares this single builder, so a shape's own Begin throws away whatever
// primitive the script had open.
PrimitiveBuilder3D& Builder() { return g_graphics.builder3D; }

// The cap that Put checks before each write. A triangle list stops at 999, which is 333 whole
// triangles, so an overflow never splits a triangle. An unknown kind gets 0, so Put drops all of
// its vertices.
int32_t LimitOf(int32_t kind) {
  switch (kind) {
    case D3DPT_TRIANGLELIST: return 999;
    case D3DPT_POINTLIST:
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return 1000;
    default: return 0;
  }
}

// The lowest bit of the packed colour marks the vertex as taking the drawing colour; clearing it
// can change the stored colour by one unit in that bit.
uint32_t DrawingColour() { return g_graphics.primitives.drawColour & ~1u; }
// The low bit is forced on after the alpha is packed, so a vertex with its own colour can never be
// mistaken for one that takes the drawing colour.
uint32_t OwnColour(uint32_t colour, float alpha) { return ColourWithAlpha(colour, AlphaToByte(alpha)) | 1u; }

// Ends the full store and restarts it with what a strip or fan needs to go on.
void Overflow() {
  // The vertices are copied by value first, because the reseeded entries are written into slots 0
  // to 2, which these reads would otherwise see.
  PrimitiveBuilder3D& b = Builder();
  const int32_t n = b.count;
  const Vertex3D first = b.vertices[0];
  const Vertex3D a = n >= 2 ? b.vertices[n - 2] : first;
  const Vertex3D last = n >= 1 ? b.vertices[n - 1] : first;
  GR_3D_PrimitiveEnd();
  // End leaves count untouched, so it is cleared here before the continuation vertices go in.
  b.count = 0;
  switch (b.kind) {
    case D3DPT_LINESTRIP:
      b.vertices[b.count++] = last;
      break;
    // Example: a strip overflowing at n = 1000 (even) restarts with vertices 998 and 999, so the
    // next Put makes the triangle 998, 999, new, just as the unbroken strip would.
    case D3DPT_TRIANGLESTRIP:
      b.vertices[b.count++] = a;
      if (n & 1) b.vertices[b.count++] = a;
      b.vertices[b.count++] = last;
      break;
    case D3DPT_TRIANGLEFAN:
      // A fan restarts with its hub and its last rim vertex, so the next vertex makes the triangle
      // first, last, new.
      b.vertices[b.count++] = first;
      b.vertices[b.count++] = last;
      break;
    default:
      break;
  }
}

void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  PrimitiveBuilder3D& b = Builder();
  // The check comes before every write, so count never passes limit.
  if (b.count >= b.limit) {
    Overflow();
    // An unknown kind has no room at all.
    if (b.count >= b.limit) return;
  }
  // Example: an entry at x 64 with crop width 32 on a page 256 wide maps u 0.5 to (32 x 0.5 + 64)
  // / 256 = 0.3125.
  if (b.hasEntry) {
    u = (b.entryWidth * u + b.entryX) / b.pageWidth;
    v = (b.entryHeight * v + b.entryY) / b.pageHeight;
  }
  b.vertices[b.count++] = Vertex3D{x, y, z, nx, ny, nz, colour, u, v};
}

// The vertices of whole primitives among the first n of `kind`.
int32_t WholeVertices(int32_t kind, int32_t n) {
  switch (kind) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2 * 2;
    case D3DPT_LINESTRIP: return n >= 2 ? n : 0;
    case D3DPT_TRIANGLELIST: return n / 3 * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n >= 3 ? n : 0;
    default: return 0;
  }
}

// What every shape does around its geometry: draws the open batch, turns repeat on, and
// afterwards draws its own vertices and restores stage 0's repeat setting.
class ShapeScope {
 public:
  // The repeat setting is read before the first flush and restored after the last one, so the
  // shape's vertices draw with repeat on while later drawing sees the old value.
  ShapeScope() : m_repeat(GR_GetTextureRepeat()) {
    GraphicsFlush();
    GR_SetTextureRepeat(true);
  }
  ~ShapeScope() {
    GraphicsFlush();
    GR_SetTextureRepeat(m_repeat);
  }
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  bool m_repeat;
};

// cos and sin of 2 pi i / steps for i = 0..steps, steps held to 3..128.
struct Circle {
  // There are steps + 1 entries, so the last point repeats the first angle up to rounding and
  // closes the ring without wrapping the index. At 128 steps this needs all 129 slots.
  explicit Circle(int32_t requested) : steps(std::clamp(requested, 3, 128)) {
    for (int32_t i = 0; i <= steps; ++i) {
      const double angle = 2.0 * 3.14159265358979323846 * i / steps;
      c[i] = static_cast<float>(std::cos(angle));
      s[i] = static_cast<float>(std::sin(angle));
    }
  }
  int32_t steps;
  float c[129];
  float s[129];
};

// The centre and the half-extents of the box's x-y rectangle. A box with x2 < x1 or y2 < y1 gives
// a negative radius, which mirrors the rim.
struct Ellipse {
  float cx, cy, rx, ry;
  Ellipse(float x1, float y1, float x2, float y2)
      : cx((x1 + x2) / 2), cy((y1 + y2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2) {}
};

// A cap: a fan round the centre at z, the rim walked up (top) or down (bottom).
void Cap(const Circle& k, const Ellipse& e, float z, double texture, bool top, float vRepeat) {
  // Every vertex of a cap gets u 0 and the same v.
  const uint32_t colour = DrawingColour();
  const float nz = top ? 1.0f : -1.0f;
  const float v = top ? vRepeat : 0.0f;
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
  Put(e.cx, e.cy, z, 0, 0, nz, colour, 0, v);
  for (int32_t j = 0; j <= k.steps; ++j) {
    // The bottom cap walks the rim backwards, which flips the winding of its triangles relative to
    // the top cap.
    const int32_t i = top ? j : k.steps - j;
    Put(k.c[i] * e.rx + e.cx, k.s[i] * e.ry + e.cy, z, 0, 0, nz, colour, 0, v);
  }
  GR_3D_PrimitiveEnd();
}

}  // namespace

// A page entry whose page has no hardware texture returns before textureId or hasEntry is set, so
// that primitive draws untextured.
void GR_3D_PrimitiveBegin(int32_t kind, double texture) {
  PrimitiveBuilder3D& b = Builder();
  b.count = 0;
  b.kind = kind;
  b.limit = LimitOf(kind);
  b.hasEntry = false;
  b.textureId = -1;
  const TextureHandle handle = GR_Texture_Resolve(texture);
  if (handle.kind == TextureHandleKind::kTexture) {
    b.textureId = handle.id;
  } else if (handle.kind == TextureHandleKind::kEntry) {
    const TPageEntry e = TPageEntry_Read(handle.entry);
    const HardwareTexture* page = GR_Texture_GetHardware(e.texturePage);
    if (page == nullptr) return;
    b.textureId = e.texturePage;
    b.hasEntry = true;
    b.entryX = e.x, b.entryY = e.y, b.entryWidth = e.cropWidth, b.entryHeight = e.cropHeight;
    b.pageWidth = static_cast<float>(HardwareTexture_Width(page));
    b.pageHeight = static_cast<float>(HardwareTexture_Height(page));
  }
}

void GR_3D_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, DrawingColour(), 0, 0); }

void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, OwnColour(colour, alpha), 0, 0);
}

void GR_3D_VertexTexture(float x, float y, float z, float u, float v) {
  Put(x, y, z, 0, 0, 0, DrawingColour(), u, v);
}

void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, OwnColour(colour, alpha), u, v);
}

void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(x, y, z, nx, ny, nz, DrawingColour(), 0, 0);
}

void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, OwnColour(colour, alpha), 0, 0);
}

void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Put(x, y, z, nx, ny, nz, DrawingColour(), u, v);
}

void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha) {
  Put(x, y, z, nx, ny, nz, OwnColour(colour, alpha), u, v);
}

void GR_3D_PrimitiveEnd() {
  const PrimitiveBuilder3D& b = Builder();
  // count is held to the store size before trimming. While a model records, the trimmed vertices
  // go only to the recorder and never reach the batch.
  const int32_t used = WholeVertices(b.kind, std::min(b.count, kBuilder3DVertices));
  if (used < 1) return;
  if (b.recorder != nullptr) {
    b.recorder->Record(b.kind, used, b.vertices);
    return;
  }
  HardwareTexture* texture = b.textureId >= 0 ? GR_Texture_GetHardware(b.textureId) : nullptr;
  // When no buffer can be locked, AllocVerts returns the spill block. The copy still lands there,
  // but it is never drawn.
  void* out = AllocVerts(b.kind, texture, kVertexSize3D, used);
  std::memcpy(out, b.vertices, sizeof(Vertex3D) * static_cast<size_t>(used));
}

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr,
                     float vr) {
  struct Face {
    float nx, ny, nz;
    float p[4][3];
  };
  // Each face lists its four corners with a normal along one box axis. Index 1 is the z2 face.
  const Face faces[6] = {
      {0, 0, -1, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}}},
      {0, 0, 1, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}}},
      {0, 1, 0, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}}},
      {1, 0, 0, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}}},
      {0, -1, 0, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}}},
      {-1, 0, 0, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}}},
  };
  // Corner order P1, P2, P3, P3, P4, P1 and its coordinates; the z2 face has its own.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  // The texture coordinates of each corner follow that corner's index. The z2 face takes uvTop, in
  // which the hr and vr corners trade places to match its corner order.
  const float uv[4][2] = {{0, 0}, {0, vr}, {hr, vr}, {hr, 0}};
  const float uvTop[4][2] = {{0, 0}, {hr, 0}, {hr, vr}, {0, vr}};
  ShapeScope scope;
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, texture);
  const uint32_t colour = DrawingColour();
  for (int f = 0; f < 6; ++f) {
    const Face& face = faces[f];
    for (int corner : kOrder) {
      const float* t = f == 1 ? uvTop[corner] : uv[corner];
      Put(face.p[corner][0], face.p[corner][1], face.p[corner][2], face.nx, face.ny, face.nz, colour, t[0], t[1]);
    }
  }
  GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr, float vr,
                        bool closed, int32_t steps) {
  const Circle k(steps);
  const Ellipse e(x1, y1, x2, y2);
  const uint32_t colour = DrawingColour();
  ShapeScope scope;
  // Draw order: the top cap at z2, then the side strip, then the bottom cap at z1. Each is its own
  // primitive.
  if (closed) Cap(k, e, z2, texture, true, vr);
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
  for (int32_t i = 0; i <= k.steps; ++i) {
    const float x = k.c[i] * e.rx + e.cx, y = k.s[i] * e.ry + e.cy;
    // Example: with steps 4 and hr 1, u takes 0, 0.25, 0.5, 0.75 and 1. The last pair repeats the
    // first position with u 1, so the seam has its own coordinates.
    const float u = static_cast<float>(i) * hr / static_cast<float>(k.steps);
    // Each rim point adds a z2 and z1 pair to the strip. The side normal is the unit-circle
    // direction, not scaled by the radii.
    Put(x, y, z2, k.c[i], k.s[i], 0, colour, u, vr);
    Put(x, y, z1, k.c[i], k.s[i], 0, colour, u, 0);
  }
  GR_3D_PrimitiveEnd();
  if (closed) Cap(k, e, z1, texture, false, vr);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr, float vr,
                    bool closed, int32_t steps) {
  const Circle k(steps);
  const Ellipse e(x1, y1, x2, y2);
  const uint32_t colour = DrawingColour();
  ShapeScope scope;
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
  for (int32_t i = 0; i <= k.steps; ++i) {
    const float u = static_cast<float>(i) * hr / static_cast<float>(k.steps);
    // The apex is repeated once per step with a varying u, so each sliver of the cone takes its
    // own texture column.
    Put(e.cx, e.cy, z2, 0, 0, 1, colour, u, vr);
    Put(k.c[i] * e.rx + e.cx, k.s[i] * e.ry + e.cy, z1, k.c[i], k.s[i], 0, colour, u, 0);
  }
  GR_3D_PrimitiveEnd();
  if (closed) Cap(k, e, z1, texture, false, vr);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr,
                         float vr, int32_t steps) {
  const Circle k(steps);
  const Ellipse e(x1, y1, x2, y2);
  const float rz = (z2 - z1) / 2, cz = (z1 + z2) / 2;
  // Example: steps 24 gives 12 rings, each spanning pi / 12 of the polar angle.
  const int32_t rings = (k.steps + 1) / 2;
  const uint32_t colour = DrawingColour();
  constexpr double kPi = 3.14159265358979323846;
  ShapeScope scope;
  for (int32_t r = 0; r < rings; ++r) {
    // The polar angles a and b are measured from the z2 end: at r = 0, cos a = 1, so z = rz + cz =
    // z2. Each ring is its own strip from va to vb.
    const float a = static_cast<float>(r * kPi / rings), b = static_cast<float>((r + 1) * kPi / rings);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    const float va = static_cast<float>(r) * vr / static_cast<float>(rings);
    const float vb = static_cast<float>(r + 1) * vr / static_cast<float>(rings);
    GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, texture);
    for (int32_t i = 0; i <= k.steps; ++i) {
      const float u = static_cast<float>(i) * hr / static_cast<float>(k.steps);
      Put(k.c[i] * sa * e.rx + e.cx, k.s[i] * sa * e.ry + e.cy, ca * rz + cz, k.c[i] * sa, k.s[i] * sa, ca, colour, u,
          va);
      Put(k.c[i] * sb * e.rx + e.cx, k.s[i] * sb * e.ry + e.cy, cb * rz + cz, k.c[i] * sb, k.s[i] * sb, cb, colour, u,
          vb);
    }
    GR_3D_PrimitiveEnd();
  }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr, float vr) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero length returns before ShapeScope is built, so nothing is flushed either.
  if (length == 0.0f) return;
  // The normal is (dy, -dx) / length. Example: a wall from (0, 0) to (10, 0) gets the normal (0,
  // -1, 0).
  const float nx = dy / length, ny = -dx / length;
  const uint32_t colour = DrawingColour();
  ShapeScope scope;
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
  Put(x1, y1, z1, nx, ny, 0, colour, 0, 0);
  Put(x2, y2, z1, nx, ny, 0, colour, hr, 0);
  Put(x2, y2, z2, nx, ny, 0, colour, hr, vr);
  Put(x1, y1, z2, nx, ny, 0, colour, 0, vr);
  GR_3D_PrimitiveEnd();
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, double texture, float hr, float vr) {
  const float dx = x2 - x1, dz = z2 - z1;
  // The length uses only x and z, so a floor that changes only in y returns here.
  const float length = std::sqrt(dz * dz + dx * dx);
  if (length == 0.0f) return;
  // Example: x going from 0 to 10 with a flat z gives dz 0, so the normal is (0, 0, 1).
  const float nx = -dz / length, nz = dx / length;
  const uint32_t colour = DrawingColour();
  ShapeScope scope;
  GR_3D_PrimitiveBegin(D3DPT_TRIANGLEFAN, texture);
  Put(x1, y1, z1, nx, 0, nz, colour, 0, 0);
  Put(x1, y2, z1, nx, 0, nz, colour, 0, vr);
  Put(x2, y2, z2, nx, 0, nz, colour, hr, vr);
  Put(x2, y1, z2, nx, 0, nz, colour, hr, 0);
  GR_3D_PrimitiveEnd();
}
