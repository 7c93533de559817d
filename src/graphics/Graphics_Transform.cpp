/*
 * Keeps the transform state in g_graphics.transforms and hands view, projection and world matrices
 * to the Direct3D 9 device. Every matrix change goes through SetTransformMatrix, which flushes the
 * batch so queued vertices still draw with the old matrices, refreshes the two product matrices
 * and then notifies the shader hook. GR_SetViewArea works out the room bounds and builds view and
 * projection through that same call. GR_UpdateVisibleRegion maps those bounds through the inverse
 * world matrix, but only after something has marked them stale. Clears use either the device's
 * Clear or a drawn quad per render target, and the drawn path saves and restores render states,
 * matrices and the shader around itself.
 */
#include "graphics/Graphics_Transform.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"

namespace {

// Indexed by matrix slot, so the order must match kMatrixView, kMatrixProjection, kMatrixWorld;
// SetTransformMatrix admits only indices 0..2 before reading it.
constexpr uint32_t kDeviceSlots[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
// pi / 180; view angles arrive in degrees.
constexpr float kDegreesToRadians = 0.017453292f;

// The 16 floats are copied in order with no transpose, since the Matrix layout is handed to the
// device as it is.
D3DMATRIX ToDevice(const Matrix& m) {
  D3DMATRIX d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

// 0xBBGGRR and 0xAARRGGBB into each other: red and blue swapped.
uint32_t SwapRedBlue(uint32_t colour) {
  // Alpha and green stay in place; for example 0x00112233 becomes 0x00332211.
  return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

// Each byte of a 0xBBGGRR colour is scaled to 0..1, so 0x0000FF gives r = 1, g = 0, b = 0; alpha
// is 0.
D3DCOLORVALUE LightColour(uint32_t colour) {
  D3DCOLORVALUE c;
  c.r = static_cast<float>(colour & 0xFF) / 255.0f;
  c.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  c.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  c.a = 0.0f;
  return c;
}

// The drawn clear: a quad over each current target with the depth test set to always.
void ClearByQuads(uint32_t argb, float depth, uint32_t flags) {
  GraphicsDeviceState& g = g_graphics.device;
  IDirect3DDevice9* device = g.device;
  TransformState& t = g_graphics.transforms;

  // GetRenderTarget adds a COM reference to each bound target, and the loop at the end of this
  // function releases it; unbound slots are skipped.
  IDirect3DSurface9* targets[kMaxSimultaneousTargets] = {};
  int32_t targetCount = 0;
  for (int32_t i = 0; i < g.simultaneousTargets; ++i) {
    IDirect3DSurface9* surface = nullptr;
    if (!D3D_Failed(device->GetRenderTarget(static_cast<uint32_t>(i), &surface)) && surface != nullptr)
      targets[targetCount++] = surface;
  }
  IDirect3DSurface9* depthSurface = nullptr;
  // On failure the pointer is nulled so that the release at the end is skipped.
  if (D3D_Failed(device->GetDepthStencilSurface(&depthSurface))) depthSurface = nullptr;

  // Saved in the order view, projection, world, and read back by index at the restore.
  const Matrix saved[3] = {t.matrices[kMatrixView], t.matrices[kMatrixProjection], t.matrices[kMatrixWorld]};
  RenderStateCache::Save();
  const TransformShaderHooks& shaderHooks = g_graphicsProcess.transformShader;
  // -1 stands for no shader when no hook is installed; it is passed back to restore unchanged.
  const int32_t shader = shaderHooks.switchOff != nullptr ? shaderHooks.switchOff() : -1;
  RenderStateCache::SetRenderState(kRS_DepthTest, 1);
  RenderStateCache::SetRenderState(kRS_DepthFunc, 8);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  RenderStateCache::SetRenderState(kRS_AlphaTest, 0);
  RenderStateCache::SetRenderState(kRS_Lighting, 0);
  RenderStateCache::SetRenderState(kRS_Culling, 0);
  // Colour and depth writes follow the flags, so a depth-only clear leaves the colour untouched
  // and the other way round.
  RenderStateCache::SetRenderState(kRS_ColourWrite, (flags & kClearTarget) ? 15 : 0);
  RenderStateCache::SetRenderState(kRS_DepthWrite, (flags & kClearDepth) ? 1 : 0);

  // Cleared before the identity projection is set so that it is not shifted by half a pixel, which
  // lets corners at ±1 reach the target edges exactly. It is set back to true at the end.
  t.halfTexel = false;
  const Matrix identity = MatrixIdentity();
  SetTransformMatrix(kMatrixWorld, identity);
  SetTransformMatrix(kMatrixView, identity);
  SetTransformMatrix(kMatrixProjection, identity);
  // The world matrix changed, so the visible region must be recomputed.
  GR_InvalidateVisibleRegion();

  // With several targets, the render targets are pushed and slots 1 and up unbound, so each target
  // can be drawn alone in slot 0; only the first gets the depth surface, so depth is cleared once.
  const bool several = targetCount > 1;
  if (several) {
    PushRenderTarget();
    for (int32_t i = 1; i < g.simultaneousTargets; ++i) device->SetRenderTarget(static_cast<uint32_t>(i), nullptr);
  }
  // Triangle-strip order covering the whole clip square; with identity matrices these are
  // clip-space coordinates.
  static const float kCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
  for (int32_t i = 0; i < targetCount; ++i) {
    if (several) {
      device->SetRenderTarget(0, targets[i]);
      device->SetDepthStencilSurface(i == 0 ? depthSurface : nullptr);
    }
    // Four coloured vertices with no texture; the flush draws them before the next target is
    // bound.
    auto* v = static_cast<ColouredVertex*>(AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, kVertexSizeColour, 4));
    for (int32_t c = 0; c < 4; ++c) v[c] = ColouredVertex{kCorners[c][0], kCorners[c][1], depth, argb};
    GraphicsFlush();
  }
  if (several) PopRenderTarget();
  for (int32_t i = 0; i < targetCount; ++i) targets[i]->Release();
  if (depthSurface != nullptr) depthSurface->Release();

  RenderStateCache::Restore();
  SetTransformMatrix(kMatrixWorld, saved[2]);
  SetTransformMatrix(kMatrixView, saved[0]);
  SetTransformMatrix(kMatrixProjection, saved[1]);
  GR_InvalidateVisibleRegion();
  if (shaderHooks.restore != nullptr) shaderHooks.restore(shader);
  t.halfTexel = true;
}

}  // namespace

// Zero-initialised, then the four diagonal elements are set to 1.
Matrix MatrixIdentity() {
  Matrix m = {};
  m.At(0, 0) = m.At(1, 1) = m.At(2, 2) = m.At(3, 3) = 1.0f;
  return m;
}

// Builds the adjugate from 3x3 cofactors, then divides by the determinant. Only an exact zero is
// refused, so a nearly singular matrix gives very large values.
bool MatrixInverse(Matrix& matrix) {
  const float* m = matrix.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands the first row of m against the first column of the cofactor results.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) matrix.m[i] = inv[i] / det;
  return true;
}

void GetTransformMatrix(int32_t index, Matrix& out) {
  // All five slots can be read, including the two products.
  if (index >= 0 && index < 5) out = g_graphics.transforms.matrices[index];
}

void SetTransformMatrix(int32_t index, const Matrix& matrix) {
  IDirect3DDevice9* device = g_graphics.device.device;
  // Only view, projection and world can be set; slots 3 and 4 are always derived from them.
  if (device == nullptr || index < 0 || index > 2) return;
  // Flushing first makes vertices already batched draw with the matrices in force when they were
  // queued.
  GraphicsFlush();
  TransformState& t = g_graphics.transforms;
  Matrix& stored = t.matrices[index];
  stored = matrix;
  // At(3,0) and At(3,1) are the clip-space translation. Clip space spans 2 units over
  // viewportWidth pixels, so 1/viewportWidth is half a pixel; with a 640-wide viewport the shift
  // is 1/640. Y is added because clip y points up. The viewport must therefore be set before the
  // projection.
  if (index == kMatrixProjection && t.halfTexel) {
    t.primitiveOffsetX = 1.0f;
    t.primitiveOffsetY = 1.0f;
    stored.At(3, 0) -= 1.0f / static_cast<float>(t.viewportWidth);
    stored.At(3, 1) += 1.0f / static_cast<float>(t.viewportHeight);
  }
  // World is passed before view: with row vectors, the world transform applies first.
  MatrixMultiply(t.matrices[kMatrixWorldView], t.matrices[kMatrixWorld], t.matrices[kMatrixView]);
  MatrixMultiply(t.matrices[kMatrixWorldViewProjection], t.matrices[kMatrixWorldView], t.matrices[kMatrixProjection]);
  const D3DMATRIX d = ToDevice(stored);
  // The stored matrix, shift included, is what reaches the device.
  device->SetTransform(kDeviceSlots[index], &d);
  // The fog range depends on the projection.
  if (index == kMatrixProjection) GR_UpdateFogRange();
  if (g_graphicsProcess.transformShader.matricesChanged != nullptr) g_graphicsProcess.transformShader.matricesChanged();
}

void GR_SetTransformShaderHooks(const TransformShaderHooks& hooks) { g_graphicsProcess.transformShader = hooks; }

// The stored viewport size is what SetTransformMatrix later uses for its half-pixel shift.
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  GraphicsFlush();
  TransformState& t = g_graphics.transforms;
  t.viewportX = x;
  t.viewportY = y;
  t.viewportWidth = width;
  t.viewportHeight = height;
  const D3DVIEWPORT9 viewport = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), 0.0f, 1.0f};
  device->SetViewport(&viewport);
}

void GR_GetDisplaySize(int32_t* width, int32_t* height) {
  if (width != nullptr) *width = g_graphics.device.displayWidth;
  if (height != nullptr) *height = g_graphics.device.displayHeight;
}

int32_t GR_GetDisplayWidth() { return g_graphics.device.displayWidth; }
int32_t GR_GetDisplayHeight() { return g_graphics.device.displayHeight; }

namespace {

// A bound of the view area as a whole pixel, held to the 32-bit range (NaN gives 0): view sizes
// come from scripts and saved games.
int32_t BoundToPixel(float v) {
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  // 2147483648 is exactly 2^31; anything at or past it is pinned before the cast.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

void GR_SetViewArea(float x, float y, float w, float h, float angle) {
  TransformState& t = g_graphics.transforms;
  t.viewAreaX = x;
  t.viewAreaY = y;
  t.viewAreaWidth = w;
  t.viewAreaHeight = h;
  t.viewAreaAngle = angle;
  // The unrotated bounds are widened by 0.999 before truncation toward zero. For example x = 10, w
  // = 100 gives left 9 and right 110.
  if (std::fabs(angle) < 0.001f) {
    t.boundsLeft = BoundToPixel(x - 0.999f);
    t.boundsTop = BoundToPixel(y - 0.999f);
    t.boundsRight = BoundToPixel(x + w + 0.999f);
    t.boundsBottom = BoundToPixel(y + h + 0.999f);
  } else {
    // This is the bounding box of the rotated rectangle about the same centre. For w = 100, h = 50
    // at 90 degrees, bw = 50 and bh = 100, giving left x+25, top y-25, right x+75, bottom y+75.
    const float radians = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(radians));
    const float c = std::fabs(std::cos(radians));
    const float bw = c * w + s * h;
    const float bh = s * w + c * h;
    t.boundsLeft = BoundToPixel(x + (w - bw) / 2);
    t.boundsTop = BoundToPixel(y + (h - bh) / 2);
    t.boundsRight = BoundToPixel(x + (bw + w) / 2);
    t.boundsBottom = BoundToPixel(y + (bh + h) / 2);
  }
  t.visibleRegionStale = true;

  const float cx = x + w * 0.5f;
  const float cy = y + h * 0.5f;
  // The up vector is turned by the negated angle.
  const float theta = -angle * kDegreesToRadians;
  const Vec3 up = {std::sin(theta), std::cos(theta), 0.0f};
  Matrix view;
  Matrix projection;
  // zNear and zFar are recorded to match the projections built below.
  t.zNear = 1.0f;
  t.zFar = 32000.0f;
  if (g_graphics.renderStates.mode3D && g_graphics.renderStates.perspective) {
    // The eye sits on the area's centre at a distance equal to the width.
    MatrixLookAt(view, Vec3{cx, cy, -w}, Vec3{cx, cy, 0.0f}, up);
    SetTransformMatrix(kMatrixView, view);
    t.orthographic = false;
    MatrixPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
  } else {
    // The eye sits 16000 in front of z = 0, so with near 1 and far 32000, depths on both sides of
    // 0 stay inside the depth range.
    MatrixLookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, up);
    SetTransformMatrix(kMatrixView, view);
    t.orthographic = true;
    // A negative height flips y so that it grows downwards in 2-D; 3-D mode keeps y pointing up.
    MatrixOrtho(projection, w, g_graphics.renderStates.mode3D ? h : -h, 1.0f, 32000.0f);
  }
  // The view is set before the projection, and both pass through SetTransformMatrix, so the
  // half-pixel shift applies.
  SetTransformMatrix(kMatrixProjection, projection);
}

void GR_SetVisibleBounds(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TransformState& t = g_graphics.transforms;
  t.boundsLeft = left;
  t.boundsTop = top;
  t.boundsRight = right;
  t.boundsBottom = bottom;
  t.visibleRegionStale = true;
}

void GR_InvalidateVisibleRegion() { g_graphics.transforms.visibleRegionStale = true; }

// Only x and y are carried through: each corner is mapped as x·row0 + y·row1 + row3 of the inverse
// world matrix, and the region is the min and max of the four results. With an identity world the
// region equals the bounds.
void GR_UpdateVisibleRegion() {
  TransformState& t = g_graphics.transforms;
  if (!t.visibleRegionStale) return;
  Matrix m = t.matrices[kMatrixWorld];
  MatrixInverse(m);  // a singular world matrix is used as it is
  const float corners[4][2] = {{static_cast<float>(t.boundsLeft), static_cast<float>(t.boundsTop)},
                               {static_cast<float>(t.boundsRight), static_cast<float>(t.boundsTop)},
                               {static_cast<float>(t.boundsRight), static_cast<float>(t.boundsBottom)},
                               {static_cast<float>(t.boundsLeft), static_cast<float>(t.boundsBottom)}};
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const auto& c : corners) {
    const float fx = c[0] * m.At(0, 0) + c[1] * m.At(1, 0) + m.At(3, 0);
    const float fy = c[0] * m.At(0, 1) + c[1] * m.At(1, 1) + m.At(3, 1);
    // Truncated toward zero; values beyond the integer range (a singular matrix) are pinned.
    const int32_t x = std::isfinite(fx) && std::fabs(fx) < 2147483520.0f ? static_cast<int32_t>(fx) : INT32_MIN;
    const int32_t y = std::isfinite(fy) && std::fabs(fy) < 2147483520.0f ? static_cast<int32_t>(fy) : INT32_MIN;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  t.visibleMinX = minX;
  t.visibleMinY = minY;
  t.visibleMaxX = maxX;
  t.visibleMaxY = maxY;
  t.visibleRegionStale = false;
}

// The third argument, stencil, is unnamed and never read. A flags value of 0 does nothing.
void GraphicsClear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
  const GraphicsDeviceState& g = g_graphics.device;
  IDirect3DDevice9* device = g.device;
  if (device == nullptr || flags == 0) return;
  GraphicsFlush();
  GR_UpdateFogRange();
  // Turns 0xAABBGGRR into the device's ARGB order.
  const uint32_t argb = SwapRedBlue(colour);
  if (g.clearByQuads) {
    ClearByQuads(argb, depth, flags);
    return;
  }
  uint32_t clearFlags = 0;
  if (flags & kClearTarget) clearFlags |= D3DCLEAR_TARGET;
  if (flags & kClearDepth) clearFlags |= D3DCLEAR_ZBUFFER;
  if (flags & kClearStencil) clearFlags |= D3DCLEAR_STENCIL;
  // The device clear always uses depth 1 and stencil 0; the depth argument only reaches the drawn
  // clear.
  device->Clear(0, nullptr, clearFlags, argb, 1.0f, 0);
}

// The colour's top byte passes through as alpha.
void GR_Clear(uint32_t colour) { GraphicsClear(colour, 1.0f, 0, kClearTarget | kClearDepth | kClearStencil); }

void GR_ClearAlpha(uint32_t colour, float alpha) {
  if (!(alpha >= 0.0f)) alpha = 0.0f;  // NaN too
  if (alpha > 1.0f) alpha = 1.0f;
  // Truncated, so an alpha of 0.5 gives 127.
  const uint32_t a = static_cast<uint32_t>(alpha * 255.0f);
  // The mask drops any top byte of the script colour before the alpha is put there.
  GraphicsClear((colour & 0xFFFFFFu) | (a << 24), 1.0f, 0, kClearTarget | kClearDepth | kClearStencil);
}

void GR_SetAmbientLight(uint32_t colour) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  D3DMATERIAL9 material;
  // A white material lets the ambient colour through unscaled.
  material.Diffuse = material.Ambient = material.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.Emissive = D3DCOLORVALUE{};
  material.Power = 1.0f;
  device->SetMaterial(&material);
  // D3DRS_AMBIENT takes ARGB, hence the red-blue swap.
  device->SetRenderState(D3DRS_AMBIENT, SwapRedBlue(colour));
}

void GR_SetDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  D3DLIGHT9 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = LightColour(colour);
  light.Direction = D3DVECTOR{dx, dy, dz};
  // The & 7 keeps the index within light slots 0..7, so 9 becomes 1 and -1 becomes 7.
  device->SetLight(static_cast<uint32_t>(index) & 7u, &light);
}

void GR_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  D3DLIGHT9 light;
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = LightColour(colour);
  light.Position = D3DVECTOR{x, y, z};
  light.Range = range;
  // The constant attenuation term is 1, with the linear term added only for a positive range.
  light.Attenuation0 = 1.0f;
  if (range > 0.0f) light.Attenuation1 = 1.0f / range;
  device->SetLight(static_cast<uint32_t>(index) & 7u, &light);
}

void GR_EnableLight(int32_t index, bool on) {
  IDirect3DDevice9* device = g_graphics.device.device;
  // Uses the same & 7 slot mapping as the light setters.
  if (device != nullptr) device->LightEnable(static_cast<uint32_t>(index) & 7u, on ? 1 : 0);
}
