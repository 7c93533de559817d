#include "graphics/Debug_Overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/VCL.h"
#include "debug/Debug_State.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_Types.h"
#include "os/OS_Clock.h"
#include "platform/Maths.h"

namespace {
constexpr const char* kDashes = "---------------------------------------------------------------\n";
constexpr uint32_t kOverlayAudioViews = 0x10 | 0x20;
constexpr uint32_t kOverlaySyncView = 0x20;
constexpr float kTextDepth = 0.7f;
constexpr int32_t kTabStop = 64;
constexpr int32_t kFormatBytes = 2048;

// Script colour order (0xAABBGGRR) to the device's (0xAARRGGBB).
uint32_t DeviceColour(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

const unsigned char* Glyph(unsigned char code) {
  if (code < kBuiltinFontFirst || code > kBuiltinFontLast) return nullptr;
  return g_BuiltinFontGlyphs[code - kBuiltinFontFirst];
}
}  // namespace

void DebugOverlay_Init() {
  DebugOverlayState& o = g_graphics.overlay;
  o.barScale = 66666.664f;
  o.openCount = 0;
  DebugOverlay_FontTexture();
  o.fontLineHeight = g_BuiltinFontGlyphs['@' - kBuiltinFontFirst][3] + 2;
  o.frameBegun = false;
}

HardwareTexture* DebugOverlay_FontTexture() {
  DebugOverlayState& o = g_graphics.overlay;
  if (o.fontTexture == nullptr) o.fontTexture = EmbeddedFiles_CreateTexture(kBuiltinFontSheet);
  return o.fontTexture;
}

void DebugOverlay_ForgetFontTexture() { g_graphics.overlay.fontTexture = nullptr; }

void TimingMarkers_BeginFrame() {
  DebugOverlayState& o = g_graphics.overlay;
  o.openCount = 0;
  o.frameBegun = true;
  o.frameStart = Timing_GetMicroseconds();
  o.markerCount = 0;
  o.textureSwitches = 0;
  o.drawCalls = 0;
  TimingMarkerPush(0xFF000080u, "Total");
}

void TimingMarkerPush(uint32_t colour, const char* name) {
  DebugOverlayState& o = g_graphics.overlay;
  if (!o.frameBegun) TimingMarkers_BeginFrame();
  if (o.markerCount >= kTimingMarkerCount || o.openCount >= kTimingMarkerDepth) return;
  TimingMarker& m = o.markers[o.markerCount];
  m.start = static_cast<uint64_t>(Timing_GetMicroseconds());
  m.end = 0;
  m.colour = colour;
  m.name = name;
  o.openMarkers[o.openCount++] = o.markerCount++;
}

void TimingMarkerPop() {
  DebugOverlayState& o = g_graphics.overlay;
  if (o.openCount == 0) return;
  o.markers[o.openMarkers[--o.openCount]].end = static_cast<uint64_t>(Timing_GetMicroseconds());
}

void DrawDebugOverlay() {
  DebugOverlayState& o = g_graphics.overlay;
  if (!o.frameBegun) TimingMarkers_BeginFrame();
  int64_t duration = Timing_GetMicroseconds() - o.frameStart + static_cast<int64_t>(o.previousPresentMicros);
  if (duration <= 0) duration = 1;
  o.rate = 1000000.0f / static_cast<float>(duration);
  const int32_t rate = o.rate >= 2147483647.0f ? 2147483647 : static_cast<int32_t>(o.rate);
  if (o.frameCounter > 100) {
    if (rate < o.minFps) o.minFps = rate;
    if (rate > o.maxFps) o.maxFps = rate;
    o.avgFps = static_cast<int32_t>((static_cast<int64_t>(o.avgFps) + rate) / 2);
  }
  ++o.frameCounter;
  const uint32_t flags = g_Debug.DebugOverlayFlags;
  if ((flags & kOverlayAudioViews) != 0 && (o.sourceView != nullptr || o.syncView != nullptr)) {
    DebugOverlay_BeginDraw();
    if ((flags & kDebugOverlayAudio) != 0 && o.sourceView != nullptr) o.sourceView();
    if ((flags & kOverlaySyncView) != 0 && o.syncView != nullptr) o.syncView();
    DebugOverlay_EndDraw();
  }
  o.frameBegun = false;
}

void DebugOverlay_SetPresentTime(uint64_t micros) { g_graphics.overlay.previousPresentMicros = micros; }

void DebugOverlay_PrintFPSSummary() {
  const DebugOverlayState& o = g_graphics.overlay;
  DebugConsole->Output("%s", kDashes);
  DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  DebugConsole->Output("%d, %d, %d\n", o.minFps, o.maxFps, o.avgFps);
  DebugConsole->Output("%s", kDashes);
}

// ---- Drawing ----

void DebugOverlay_BeginDraw() {
  DebugOverlayState& o = g_graphics.overlay;
  GraphicsFlush();
  o.savedDepthTest = RenderStateCache::GetRenderState(kRS_DepthTest);
  o.savedCulling = RenderStateCache::GetRenderState(kRS_Culling);
  o.savedLighting = RenderStateCache::GetRenderState(kRS_Lighting);
  o.savedFog = RenderStateCache::GetRenderState(kRS_Fog);
  Matrix m;
  GetTransformMatrix(kMatrixWorld, m);
  std::memcpy(o.savedWorld, &m, sizeof(o.savedWorld));
  GetTransformMatrix(kMatrixView, m);
  std::memcpy(o.savedView, &m, sizeof(o.savedView));
  int32_t w = 0, h = 0;
  DebugOverlay_ScreenSize(&w, &h);
  const float cx = static_cast<float>(w) / 2.0f, cy = static_cast<float>(h) / 2.0f;
  SetTransformMatrix(kMatrixWorld, MatrixIdentity());
  Matrix view;
  MatrixLookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{0.0f, 1.0f, 0.0f});
  SetTransformMatrix(kMatrixView, view);
  Matrix projection;
  MatrixOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  SetTransformMatrix(kMatrixProjection, projection);
  RenderStateCache::SetRenderState(kRS_Culling, 0);  // none
  RenderStateCache::SetRenderState(kRS_DepthTest, 0);
  RenderStateCache::SetRenderState(kRS_Fog, 0);
  RenderStateCache::SetRenderState(kRS_Lighting, 0);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 1);
}

void DebugOverlay_EndDraw() {
  DebugOverlayState& o = g_graphics.overlay;
  GraphicsFlush();
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 1);
  RenderStateCache::SetRenderState(kRS_DepthTest, o.savedDepthTest);
  RenderStateCache::SetRenderState(kRS_Culling, o.savedCulling);
  RenderStateCache::SetRenderState(kRS_Lighting, o.savedLighting);
  RenderStateCache::SetRenderState(kRS_Fog, o.savedFog);
  Matrix m;
  std::memcpy(&m, o.savedView, sizeof(o.savedView));
  SetTransformMatrix(kMatrixView, m);
  std::memcpy(&m, o.savedWorld, sizeof(o.savedWorld));
  SetTransformMatrix(kMatrixWorld, m);
  RenderStateCache::ApplyAll();
}

int32_t DebugText_DrawRun(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                          int32_t maxChars) {
  if (text == nullptr) return 0;
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const int32_t n = maxChars < length ? maxChars : length;
  if (n <= 0) return 0;
  const auto startX = static_cast<float>(static_cast<int32_t>(x));
  float px = startX;
  const auto py = static_cast<float>(static_cast<int32_t>(y));
  const uint32_t device = DeviceColour(colour);
  auto* v = static_cast<TexturedVertex*>(
      AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLELIST), DebugOverlay_FontTexture(), kVertexSizeTextured, n * 6));
  int32_t unused = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code == '\t') {
      px = static_cast<float>((static_cast<int32_t>(px) + kTabStop - 1) / kTabStop * kTabStop);
      ++unused;
      continue;
    }
    const unsigned char* g = Glyph(code);
    if (g == nullptr || code == ' ') {
      if (g != nullptr) px += static_cast<float>(g[2]) * xScale;
      ++unused;
      continue;
    }
    const float x1 = px + static_cast<float>(g[2]) * xScale, y1 = py + static_cast<float>(g[3]) * yScale;
    const float u0 = g[0] / 256.0f, v0 = g[1] / 128.0f, u1 = (g[0] + g[2]) / 256.0f, v1 = (g[1] + g[3]) / 128.0f;
    const TexturedVertex quad[6] = {{px, py, kTextDepth, device, u0, v0}, {x1, py, kTextDepth, device, u1, v0},
                                    {px, y1, kTextDepth, device, u0, v1}, {x1, py, kTextDepth, device, u1, v0},
                                    {x1, y1, kTextDepth, device, u1, v1}, {px, y1, kTextDepth, device, u0, v1}};
    std::memcpy(v, quad, sizeof(quad));
    v += 6;
    px = x1;
  }
  if (unused > 0) ReleaseVerts(unused * 6);
  return static_cast<int32_t>(px - startX);
}

int32_t DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (format == nullptr) return 0;
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  static constexpr float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& d : kOffsets) DebugText_DrawRun(x + d[0], y + d[1], 1.0f, 1.0f, outline, text, kFormatBytes);
  return DebugText_DrawRun(x, y, 1.0f, 1.0f, colour, text, kFormatBytes) + 2;
}

int32_t DebugText_Width(const char* text, int32_t n) {
  int32_t width = 0;
  for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i) {
    if (const unsigned char* g = Glyph(static_cast<unsigned char>(text[i]))) width += g[2];
  }
  return width;
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour) {
  auto* v = static_cast<ColouredVertex*>(
      AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLESTRIP), nullptr, kVertexSizeColour, 4));
  v[0] = {x, y + height, 0.0f, colour};
  v[1] = {x, y, 0.0f, colour};
  v[2] = {x + width, y + height, 0.0f, colour};
  v[3] = {x + width, y, 0.0f, colour};
}

int32_t DebugOverlay_LineHeight() { return g_graphics.overlay.fontLineHeight; }

void DebugOverlay_ScreenSize(int32_t* width, int32_t* height) { GR_GetDisplaySize(width, height); }

void DebugOverlay_SetAudioViews(void (*sourceView)(), void (*syncView)()) {
  g_graphics.overlay.sourceView = sourceView;
  g_graphics.overlay.syncView = syncView;
}
