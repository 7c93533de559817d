/*
 * Draws the debug overlay at scene end: a timing bar row built from nested markers, a rate line,
 * and a menu opened and toggled by tap sequences, all as quads from a built-in bitmap font or flat
 * colour through the vertex batch. Markers go into two lists that swap each frame, so the bars
 * show the last complete frame while the next one fills. When the render target is exactly the
 * screen, the rate line and the menu are kept as images ("layers") and laid back as quads over
 * their ink boxes; otherwise, or after a device refusal, they are drawn glyph by glyph.
 * DebugOverlay_BeginDraw and DebugOverlay_EndDraw save and restore render states and matrices in
 * shared overlay state, so their pairs must not nest.
 */
#include "graphics/Debug_Overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/VCL.h"
#include "debug/Debug_State.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_DDS.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "graphics/device/D3D_Types.h"
#include "option/Option_Main.h"
#include "os/OS_Clock.h"
#include "platform/Maths.h"
#include "support/GameHeader.h"
#include "support/Support_State.h"

namespace {
constexpr const char* kDashes = "---------------------------------------------------------------\n";
constexpr uint32_t kOverlayAudioViews = 0x10 | 0x20;
constexpr uint32_t kOverlaySyncView = 0x20;
constexpr float kTextDepth = 0.7f;
// A tab moves the pen to the next multiple of 64: from 70 to 128, while 64 stays at 64.
constexpr int32_t kTabStop = 64;
// Size of every formatted text; vsnprintf and snprintf cut longer text to fit.
constexpr int32_t kFormatBytes = 2048;
constexpr uint32_t kOverlayMenu = 0x01;
constexpr uint32_t kOverlayTogglePage = 0x08;
// DrawDebugOverlay draws nothing, not even DebugOverlay_BeginDraw, unless one of these bits is
// set; taps are still handled before that test.
constexpr uint32_t kOverlayDrawn = 0x01 | 0x02 | 0x10 | 0x20;
constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr uint32_t kMenuBand = 0xC0000000u;
constexpr uint32_t kMenuText = 0xFFFFFFFFu;
constexpr float kBarScale = 66666.664f;  // microseconds per game width
constexpr float kBarDepth = 0.5f, kTickDepth = 0.4f;
constexpr uint32_t kTickColour = 0xFFFFFFFFu;
constexpr float kWrapMargin = 4.0f;
constexpr uint32_t kShadeFlat = 1;  // the shading state's flat value (2 is smooth)

// Script colour order (0xAABBGGRR) to the device's (0xAARRGGBB).
uint32_t DeviceColour(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

// A glyph is four bytes: sheet x and y, width (also the pen's advance) and height, as
// DebugText_DrawRun reads them. Codes outside the font's range have none.
const unsigned char* Glyph(unsigned char code) {
  if (code < kBuiltinFontFirst || code > kBuiltinFontLast) return nullptr;
  return g_BuiltinFontGlyphs[code - kBuiltinFontFirst];
}

// The tallest glyph of the font.
int32_t GlyphHeight() {
  // Worked out once, on the first call, from every glyph's height byte.
  static const int32_t height = [] {
    int32_t tallest = 0;
    for (const auto& g : g_BuiltinFontGlyphs) tallest = g[3] > tallest ? g[3] : tallest;
    return tallest;
  }();
  return height;
}

// The boxes of the runs of text a kept layer's drawing puts down (null: not measured); more runs
// than a layer holds make the layer unkeepable.
struct Runs {
  int32_t boxes[kDebugOverlayLayerRuns][4] = {};
  int32_t count = 0;
};
void AddRun(Runs* runs, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (runs == nullptr) return;
  // Boxes past the store are dropped but still counted, so KeepLayer can tell that the layer held
  // too many runs.
  if (runs->count < kDebugOverlayLayerRuns) {
    int32_t* b = runs->boxes[runs->count];
    b[0] = x;
    b[1] = y;
    b[2] = x + width;
    b[3] = y + height;
  }
  ++runs->count;
}
// A run of text drawn from (x, y) `width` pixels wide.
void AddText(Runs* runs, float x, float y, int32_t width) {
  // Every run's box is as high as the tallest glyph, whatever glyphs it holds.
  AddRun(runs, static_cast<int32_t>(x), static_cast<int32_t>(y), width, GlyphHeight());
}

// The menu's texts for one frame.
struct MenuTexts {
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t closeX = 0;
  char banner[kFormatBytes] = {};
  char game[kFormatBytes] = {};  // empty without a loaded game
  const char* fps = nullptr;     // the toggle page's switches; null without the page
  const char* audio = nullptr;
};
// Shared by DrawDebugOverlay and DebugOverlay_DrawMenu, and refilled by MenuContent before each
// use.
MenuTexts s_menuTexts;  // main thread only

void MenuContent(MenuTexts* t);
bool MenuKey(const MenuTexts& t, char (&key)[kDebugOverlayKeyBytes]);
void DrawMenuBand(const MenuTexts& t);
void DrawMenuTexts(const void* context, Runs* runs);

// In script colour order: DeviceColour converts them where ink is written, and DebugText_DrawRun
// converts them when drawing.
constexpr uint32_t kRateOutline = 0xFF000000u, kRateColour = 0xFFFFFFFFu;

// The rate line `text`, outlined at (0, 0).
void DrawRateLine(const char* text) { DebugText_DrawOutlined(0, 0, kRateOutline, kRateColour, "%s", text); }

// The font sheet's ink, read once from the embedded sheet: texel (x, y) is opaque white (1) or
// transparent (0). `s_fontInkState` is 1 when the sheet is such a two-valued image holding every
// glyph's rectangle, -1 when it is not (the rate line is then drawn), 0 before it is read.
constexpr int32_t kSheetWidth = 256, kSheetHeight = 128;
uint8_t s_fontInk[kSheetHeight][kSheetWidth];  // main thread only
int32_t s_fontInkState = 0;

// The state turns -1 before any check, so a sheet that fails is never read again.
bool ReadFontInk() {
  if (s_fontInkState != 0) return s_fontInkState > 0;
  s_fontInkState = -1;
  const auto* file = static_cast<const uint8_t*>(EmbeddedFiles_GetData(kBuiltinFontSheet));
  DdsImage image;
  if (file == nullptr || !DDS_ReadHeader(file, EmbeddedFiles_GetSize(kBuiltinFontSheet), &image) ||
      image.width != kSheetWidth || image.height != kSheetHeight)
    return false;
  for (const auto& g : g_BuiltinFontGlyphs) {
    // Each glyph rectangle must lie inside the sheet, so InkRun's reads of s_fontInk stay in
    // bounds.
    if (g[0] + g[2] > kSheetWidth || g[1] + g[3] > kSheetHeight) return false;
  }
  // Four bytes a texel; the fourth is taken as alpha.
  std::vector<uint8_t> rgba(static_cast<size_t>(kSheetWidth) * kSheetHeight * 4);
  DDS_DecodeImage(image, rgba.data());
  for (int32_t i = 0; i < kSheetWidth * kSheetHeight; ++i) {
    const uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
    // Only fully opaque white counts as ink; any other texel that is not fully transparent makes
    // the sheet unusable.
    const bool ink = p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255;
    if (!ink && p[3] != 0) return false;
    s_fontInk[i / kSheetWidth][i % kSheetWidth] = ink ? 1 : 0;
  }
  s_fontInkState = 1;
  return true;
}

// Writes the ink of `text` placed from (x, y) as DebugText_DrawRun places its glyphs into the
// `width` x `height` pixels (`pitch` words a row) in `colour`; returns where the run ends.
int32_t InkRun(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, uint32_t colour,
               const char* text) {
  // Follows DebugText_DrawRun's pen: tabs snap to the next stop, codes without a glyph add
  // nothing, and spaces advance without ink.
  int32_t px = x;
  for (const char* c = text; *c != '\0'; ++c) {
    const auto code = static_cast<unsigned char>(*c);
    if (code == '\t') {
      px = (px + kTabStop - 1) / kTabStop * kTabStop;
      continue;
    }
    const unsigned char* g = Glyph(code);
    if (g == nullptr) continue;
    for (int32_t j = 0; code != ' ' && j < g[3]; ++j) {
      const int32_t row = y + j;
      // Rows and columns outside the image are skipped, so an outline offset of -1 just loses its
      // top row or left column.
      if (row < 0 || row >= height) continue;
      for (int32_t i = 0; i < g[2]; ++i) {
        const int32_t column = px + i;
        if (column >= 0 && column < width && s_fontInk[g[1] + j][g[0] + i] != 0) pixels[row * pitch + column] = colour;
      }
    }
    px += g[2];
  }
  return px;
}

// Makes the rate line's image show `text`. The image is a texture the screen's width and the
// line's height (rows 0 to the tallest glyph: the outline reaches one row below it), made once;
// the line is written into its pixel copy on the CPU (each outline run, then the line, each pixel
// the colour of the last ink on it, else transparent) and the changed columns uploaded, so no
// drawing target changes. Laid with the overlay's blending it gives the pixels drawing the line
// gives: the ink is opaque and the rest transparent. False where the font is not two-valued or
// the device cannot make or update the texture (the overlay then draws until the next reset).
bool KeepRateImage(const char* text) {
  DebugOverlayState& o = g_graphics.overlay;
  DebugOverlayLayer& layer = o.rateLayer;
  int32_t width = 0, height = 0;
  DebugOverlay_ScreenSize(&width, &height);
  // The tallest glyph plus one row for the outline drawn one row lower, but never taller than the
  // screen. Example: glyphs 12 high on a 720-high screen give 13 rows.
  const int32_t lineHeight = GlyphHeight() + 1 < height ? GlyphHeight() + 1 : height;
  if (!ReadFontInk() || width <= 0 || lineHeight <= 0) return false;
  // An image narrower than the screen is remade. A wider one is kept, and only its first `width`
  // columns are written.
  if (layer.image != nullptr && HardwareTexture_Width(layer.image) < width) {
    FreeHardwareTexture(layer.image);
    layer = DebugOverlayLayer{};
  }
  if (layer.image == nullptr) {
    layer.image = CreateTexture(width, lineHeight, 1, 0, kTextureFormatARGB);
    // The text is written into the texture's CPU pixel copy, so a texture without one cannot be
    // kept.
    if (layer.image == nullptr || layer.image->pixelCopy == nullptr) {
      o.layersRefused = true;
      return false;
    }
  }
  // Pixels are 32-bit words, so the texture's width is the row pitch.
  const int32_t pitch = HardwareTexture_Width(layer.image);
  const int32_t rows =
      HardwareTexture_Height(layer.image) < lineHeight ? HardwareTexture_Height(layer.image) : lineHeight;
  const int32_t columns = pitch < width ? pitch : width;
  // With the same text at the same height the image already shows it, and nothing is uploaded.
  if (layer.valid && layer.lineRows == rows && std::strcmp(layer.key, text) == 0) return true;
  auto* pixels = reinterpret_cast<uint32_t*>(layer.image->pixelCopy);
  // All of the previous text's ink lies left of its last run's right edge, so clearing the columns
  // up to there on every row erases it.
  const int32_t oldRight = layer.runCount > 0 ? layer.runs[layer.runCount - 1][2] : 0;
  for (int32_t row = 0; row < HardwareTexture_Height(layer.image); ++row) {
    std::memset(pixels + static_cast<size_t>(row) * pitch, 0, static_cast<size_t>(oldRight) * 4);
  }
  // The same four diagonal offsets as DebugText_DrawOutlined, drawn first in the outline colour;
  // pass 4 then draws the text colour at no offset over them.
  static constexpr int32_t kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  int32_t right = 0;
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t dx = k < 4 ? kOffsets[k][0] : 0, dy = k < 4 ? kOffsets[k][1] : 0;
    const int32_t end =
        InkRun(pixels, pitch, columns, rows, dx, dy, DeviceColour(k < 4 ? kRateOutline : kRateColour), text);
    right = end > right ? end : right;
  }
  right = right < columns ? right : columns;
  // Marked invalid before the upload, so a failed upload never leaves an image claiming to show
  // the new text.
  layer.valid = false;
  // The upload spans the wider of the old and new ink, so columns the old text used are sent
  // cleared. Example: old ink ending at 300 and new ink at 200 uploads 300 columns.
  if (!UpdateTextureRegion(layer.image, 0, 0, right > oldRight ? right : oldRight, rows)) {
    o.layersRefused = true;
    return false;
  }
  // Laid as boxes over the columns holding ink, split where the tabs leave a gap.
  constexpr int32_t kRunGap = 8;
  layer.runCount = 0;
  int32_t start = -1, lastInk = -1;
  // Goes to column == right inclusive so the last run is always closed. Example: ink in columns 0
  // to 40 and 64 to 100 after a tab: column 64 is 24 past the last ink and inked, closing [0, 41);
  // column `right` closes [64, 101).
  for (int32_t column = 0; column <= right; ++column) {
    bool ink = false;
    for (int32_t row = 0; column < right && row < rows && !ink; ++row) ink = pixels[row * pitch + column] != 0;
    const bool gap = column == right || column - lastInk > kRunGap;
    // A new run opens only when ink resumes after a gap and a slot stays free for the final close.
    // Once the runs are full, later gaps are merged into the last box.
    if (start >= 0 && gap && (column == right || (ink && layer.runCount < kDebugOverlayLayerRuns - 1))) {
      int32_t* r = layer.runs[layer.runCount++];
      r[0] = start;
      r[1] = 0;
      r[2] = lastInk + 1;
      r[3] = rows;
      start = -1;
    }
    // With no ink at all, start stays -1 and the layer has no runs, so LayLayer draws nothing.
    if (!ink) continue;
    if (start < 0) start = column;
    lastInk = column;
  }
  layer.lineRows = rows;
  std::snprintf(layer.key, sizeof(layer.key), "%s", text);
  layer.valid = true;
  return true;
}

using LayerDraw = void (*)(const void* context, Runs* runs);

// Whether the layer's image shows `key` at the screen's size.
bool Shows(const DebugOverlayLayer& layer, const char* key) {
  int32_t width = 0, height = 0;
  DebugOverlay_ScreenSize(&width, &height);
  return layer.valid && HardwareTexture_Width(layer.image) == width && HardwareTexture_Height(layer.image) == height &&
         std::strcmp(layer.key, key) == 0;
}

// Makes the layer's image show `key`, drawn by `draw(context)` over transparent black, when it
// does not yet; the image is made at the screen's size, again when that changes. False where the
// device cannot make or draw into it: the overlay then draws until the next reset.
bool KeepLayer(DebugOverlayLayer& layer, IDirect3DSurface9* target, const char* key, LayerDraw draw,
               const void* context) {
  DebugOverlayState& o = g_graphics.overlay;
  int32_t width = 0, height = 0;
  DebugOverlay_ScreenSize(&width, &height);
  // Checked before any device work, so an unchanged menu costs one string compare a frame.
  if (Shows(layer, key)) return true;
  if (layer.image != nullptr &&
      (HardwareTexture_Width(layer.image) != width || HardwareTexture_Height(layer.image) != height)) {
    FreeHardwareTexture(layer.image);
    layer = DebugOverlayLayer{};
  }
  // Invalid from here until the runs are stored, so any failure below leaves the layer unused.
  layer.valid = false;
  if (layer.image == nullptr) layer.image = CreateTexture(width, height, 1, 1, kTextureFormatARGB);
  // Bundles the callback, its context and the measured runs. A capture-less lambda converts to the
  // plain function pointer DebugOverlay_DrawIntoImage takes, so it reaches them through this
  // struct.
  struct Drawing {
    LayerDraw draw;
    const void* context;
    Runs runs;
  } drawing{draw, context, {}};
  const auto drawLayer = [](void* c) {
    auto* d = static_cast<Drawing*>(c);
    // Runs while the image is the render target: it is cleared to transparent black before the
    // texts are drawn.
    g_graphics.device.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    d->draw(d->context, &d->runs);
  };
  if (layer.image == nullptr ||
      !DebugOverlay_DrawIntoImage(layer.image->surface, target, width, height, drawLayer, &drawing)) {
    o.layersRefused = true;
    return false;
  }
  layer.image->flags |= kTextureRendered;
  // With too many runs the image is drawn but not valid, so the menu is drawn directly this frame
  // and the layer is redrawn on the next try.
  if (drawing.runs.count > kDebugOverlayLayerRuns) {
    layer.valid = false;
    return false;
  }
  layer.runCount = 0;
  for (int32_t i = 0; i < drawing.runs.count; ++i) {
    const int32_t* b = drawing.runs.boxes[i];
    int32_t* r = layer.runs[layer.runCount];
    // Boxes are clipped to the image and empty ones dropped, so the quads' texture coordinates
    // stay within 0 to 1.
    r[0] = b[0] < 0 ? 0 : b[0];
    r[1] = b[1] < 0 ? 0 : b[1];
    r[2] = b[2] > width ? width : b[2];
    r[3] = b[3] > height ? height : b[3];
    if (r[2] > r[0] && r[3] > r[1]) ++layer.runCount;
  }
  std::snprintf(layer.key, sizeof(layer.key), "%s", key);
  layer.valid = true;
  return true;
}

// Lays the layer's image over the screen: one quad over each run's box, texel for pixel.
void LayLayer(const DebugOverlayLayer& layer) {
  // A layer without runs draws nothing, including one whose text had no ink.
  if (layer.runCount == 0) return;
  const auto w = static_cast<float>(HardwareTexture_Width(layer.image));
  const auto h = static_cast<float>(HardwareTexture_Height(layer.image));
  auto* v = static_cast<TexturedVertex*>(AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLELIST), layer.image,
                                                    kVertexSizeTextured, 6 * layer.runCount));
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  for (int32_t i = 0; i < layer.runCount; ++i, v += 6) {
    const int32_t* r = layer.runs[i];
    const auto x0 = static_cast<float>(r[0]), y0 = static_cast<float>(r[1]);
    const auto x1 = static_cast<float>(r[2]), y1 = static_cast<float>(r[3]);
    // Texture coordinates are the box in pixels over the image size, so each texel lands on one
    // pixel. Example: a box from x 10 to 110 in a 1280-wide image takes u from 0.0078125 to
    // 0.0859375.
    const float u0 = x0 / w, v0 = y0 / h, u1 = x1 / w, v1 = y1 / h;
    const TexturedVertex quad[6] = {{x0, y0, kTextDepth, kWhite, u0, v0}, {x1, y0, kTextDepth, kWhite, u1, v0},
                                    {x0, y1, kTextDepth, kWhite, u0, v1}, {x1, y0, kTextDepth, kWhite, u1, v0},
                                    {x1, y1, kTextDepth, kWhite, u1, v1}, {x0, y1, kTextDepth, kWhite, u0, v1}};
    std::memcpy(v, quad, sizeof(quad));
  }
}
}  // namespace

// Frees both layer images and clears layersRefused, so the next frame tries to keep layers again.
void DebugOverlay_FreeLayers() {
  DebugOverlayState& o = g_graphics.overlay;
  for (DebugOverlayLayer* layer : {&o.rateLayer, &o.menuLayer}) {
    FreeHardwareTexture(layer->image);
    *layer = DebugOverlayLayer{};
  }
  o.layersRefused = false;
}

// With drawDirect set, DrawDebugOverlay never keeps layers and draws every text glyph by glyph.
void DebugOverlay_SetDrawDirect(bool direct) { g_graphicsProcess.overlay.drawDirect = direct; }

void DebugOverlay_Init() {
  DebugOverlayState& o = g_graphics.overlay;
  o.barScale = kBarScale;
  o.openCount = 0;
  o.ignoredOpen = 0;
  DebugOverlay_FontTexture();
  // The line step for wrapped text: the '@' glyph's height plus two pixels.
  o.fontLineHeight = g_BuiltinFontGlyphs['@' - kBuiltinFontFirst][3] + 2;
  o.frameBegun = false;
}

HardwareTexture* DebugOverlay_FontTexture() {
  DebugOverlayState& o = g_graphics.overlay;
  // Made on first use. DebugOverlay_ForgetFontTexture only drops the pointer, so the next call
  // makes the texture again.
  if (o.fontTexture == nullptr) o.fontTexture = EmbeddedFiles_CreateTexture(kBuiltinFontSheet);
  return o.fontTexture;
}

void DebugOverlay_ForgetFontTexture() { g_graphics.overlay.fontTexture = nullptr; }

void TimingMarkers_BeginFrame() {
  DebugOverlayState& o = g_graphics.overlay;
  const auto now = static_cast<uint64_t>(Timing_GetMicroseconds());
  // Markers still open in the list just filled are closed at this moment, so every bar that list
  // shows has an end.
  TimingMarkerList& finished = o.lists[o.filling];
  for (int32_t i = 0; i < finished.count; ++i) {
    if (finished.markers[i].end == 0) finished.markers[i].end = now;
  }
  // The lists swap: the one just filled becomes TimingMarkers_Shown and the other is refilled.
  o.filling ^= 1;
  TimingMarkerList& list = o.lists[o.filling];
  list.frameStart = static_cast<int64_t>(now);
  // Marker 0, "Total", stays open until the frame's first DrawDebugOverlay closes it.
  list.markers[0] = {now, 0, kTotalColour, "Total"};
  list.count = 1;
  // The open and ignored counts restart, so pushes left unpopped last frame do not absorb this
  // frame's pops.
  o.openCount = 0;
  o.ignoredOpen = 0;
  o.frameBegun = true;
}

void DebugOverlay_BeginScene() {
  DebugOverlayState& o = g_graphics.overlay;
  // The rate in DrawDebugOverlay is timed from here, and the texture-switch and draw-call counters
  // shown in the rate line are zeroed for each scene.
  o.sceneStart = Timing_GetMicroseconds();
  o.textureSwitches = 0;
  o.drawCalls = 0;
}

void TimingMarkerPush(uint32_t colour, const char* name) {
  DebugOverlayState& o = g_graphics.overlay;
  // A push made before any frame has begun starts one, so the list and its Total marker exist.
  if (!o.frameBegun) TimingMarkers_BeginFrame();
  TimingMarkerList& list = o.lists[o.filling];
  // A full list or a nest that is too deep is only counted, so the matching pop is absorbed and
  // pushes and pops stay paired.
  if (list.count >= kTimingMarkerCount || o.openCount >= kTimingMarkerDepth) {
    ++o.ignoredOpen;
    return;
  }
  TimingMarker& m = list.markers[list.count];
  m.start = static_cast<uint64_t>(Timing_GetMicroseconds());
  m.end = 0;
  m.colour = colour;
  m.name = name;
  // openMarkers is a stack of list indices, and TimingMarkerPop closes its top.
  o.openMarkers[o.openCount++] = list.count++;
}

void TimingMarkerPop() {
  DebugOverlayState& o = g_graphics.overlay;
  // Ignored pushes were the innermost, so the next pops belong to them first.
  if (o.ignoredOpen > 0) {
    --o.ignoredOpen;
    return;
  }
  // A pop with nothing open is dropped.
  if (o.openCount == 0) return;
  o.lists[o.filling].markers[o.openMarkers[--o.openCount]].end = static_cast<uint64_t>(Timing_GetMicroseconds());
}

const TimingMarkerList& TimingMarkers_Filling() { return g_graphics.overlay.lists[g_graphics.overlay.filling]; }
const TimingMarkerList& TimingMarkers_Shown() { return g_graphics.overlay.lists[g_graphics.overlay.filling ^ 1]; }

void TimingMarkers_Draw() {
  const DebugOverlayState& o = g_graphics.overlay;
  if (g_support.frameLoop.debuggerPaused) return;
  const TimingMarkerList& list = TimingMarkers_Shown();
  const auto width = static_cast<float>(GR_Window_GetGameWidth());
  // Pixels per microsecond; a barScale of 0 or less puts every bar at x 0.
  const float scale = o.barScale > 0.0f ? width / o.barScale : 0.0f;
  const auto frameStart = static_cast<uint64_t>(list.frameStart);
  // The difference is taken as signed, so a time before frameStart lands left of 0. Example: game
  // width 1280 gives about 0.0192 pixels a microsecond, so a marker 16667 microseconds in starts
  // near x 320.
  auto Place = [&](uint64_t t) { return static_cast<float>(static_cast<int64_t>(t - frameStart)) * scale; };
  if (list.count > 0) {
    auto* v = static_cast<ColouredVertex*>(AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLELIST), nullptr,
                                                      kVertexSizeColour, list.count * 6));
    for (int32_t i = 0; i < list.count; ++i, v += 6) {
      const TimingMarker& m = list.markers[i];
      // A marker that is still open is drawn with no width.
      const float x0 = Place(m.start), x1 = Place(m.end != 0 ? m.end : m.start);
      const uint32_t c = DeviceColour(m.colour);
      // Two triangles per bar, filling rows 10 to 20.
      const ColouredVertex quad[6] = {{x0, 10, kBarDepth, c}, {x1, 10, kBarDepth, c}, {x0, 20, kBarDepth, c},
                                      {x1, 10, kBarDepth, c}, {x1, 20, kBarDepth, c}, {x0, 20, kBarDepth, c}};
      std::memcpy(v, quad, sizeof(quad));
    }
  }
  // Ten vertices make five ticks from y 8 to 20 at 0, a quarter, a half, three quarters and the
  // full width. With kBarScale each quarter is about 16667 microseconds.
  auto* t = static_cast<ColouredVertex*>(
      AllocVerts(static_cast<int32_t>(D3DPT_LINELIST), nullptr, kVertexSizeColour, 10));
  const int32_t quarter = GR_Window_GetGameWidth() / 4;
  for (int32_t k = 0; k < 5; ++k) {
    const auto x = static_cast<float>(k * quarter);
    t[k * 2] = {x, 8, kTickDepth, kTickColour};
    t[k * 2 + 1] = {x, 20, kTickDepth, kTickColour};
  }
}

void DrawDebugOverlay() {
  DebugOverlayState& o = g_graphics.overlay;
  const int64_t now = Timing_GetMicroseconds();
  // The frame's first scene end closes "Total" and takes the frame's taps (a scene ended and begun
  // again inside the step sees the same step's input).
  TimingMarker& total = o.lists[o.filling].markers[0];
  // True for the first scene end of a frame, or for any scene end before a frame has begun; later
  // scene ends in the same frame find Total already closed.
  const bool firstOfFrame = !o.frameBegun || total.end == 0;
  if (o.frameBegun && total.end == 0) total.end = static_cast<uint64_t>(now);
  // The scene's time plus the last present's time. Example: 12000 + 4667 microseconds give 16667
  // and a rate of about 60. A total of 0 or less is held at 1 so the division holds.
  int64_t duration = now - o.sceneStart + static_cast<int64_t>(o.previousPresentMicros);
  if (duration <= 0) duration = 1;
  o.rate = 1000000.0f / static_cast<float>(duration);
  // Rates beyond the int32 range are held at its largest value.
  const int32_t rate = o.rate >= 2147483647.0f ? 2147483647 : static_cast<int32_t>(o.rate);
  // The minimum, maximum and average start after 100 frames. The average is halved with each
  // frame's rate, so recent frames weigh most: an average of 60 and a rate of 30 give 45.
  if (o.frameCounter > 100) {
    if (rate < o.minFps) o.minFps = rate;
    if (rate > o.maxFps) o.maxFps = rate;
    o.avgFps = static_cast<int32_t>((static_cast<int64_t>(o.avgFps) + rate) / 2);
  }
  // The counter saturates instead of wrapping.
  if (o.frameCounter < 2147483647) ++o.frameCounter;
  if (firstOfFrame) DebugOverlay_HandleInput();
  const uint32_t flags = g_Debug.DebugOverlayFlags;
  if ((flags & kOverlayDrawn) == 0) return;
  const bool shown = (flags & kDebugOverlayShown) != 0, menu = (flags & kOverlayMenu) != 0;
  DebugOverlay_BeginDraw();
  // The rate line shows the counters as they stand once the bar row's first draw has gone out.
  char rateText[kFormatBytes];
  if (shown) {
    TimingMarkers_Draw();
    // Filled only when shown; the menu alone never reads it.
    std::snprintf(rateText, sizeof(rateText), "%dfps\t\t(%d)(%d)", rate, o.textureSwitches, o.drawCalls);
  }
  MenuTexts* menuTexts = menu ? &s_menuTexts : nullptr;
  if (menu) MenuContent(menuTexts);
  char menuKey[kDebugOverlayKeyBytes];
  // The rate line's image is rewritten on the CPU whenever its text changes (nearly every frame);
  // the menu's image is redrawn by the device when its texts change.
  IDirect3DSurface9* target = nullptr;
  // Layers need the overlay to draw to the screen itself. TargetIsScreen gives false for any other
  // target or viewport, since layer images are screen-sized and laid texel for pixel.
  const bool keep = (shown || menu) && !g_graphicsProcess.overlay.drawDirect && !o.layersRefused &&
                    DebugOverlay_TargetIsScreen(&target);
  const bool rateKept = keep && shown && KeepRateImage(rateText);
  // A key cut short could match a different menu, so a cut key means drawing directly.
  bool menuKept = keep && menu && !o.layersRefused && MenuKey(*menuTexts, menuKey);
  // The menu's image is redrawn between two drawings of the overlay: it is drawn with its own.
  if (menuKept && !Shows(o.menuLayer, menuKey)) {
    DebugOverlay_EndDraw();
    menuKept = KeepLayer(o.menuLayer, target, menuKey, DrawMenuTexts, menuTexts);
    DebugOverlay_BeginDraw();
  }
  // The target TargetIsScreen gave back is released once the layers are done with it.
  if (target != nullptr) target->Release();
  if (shown) {
    if (rateKept) {
      LayLayer(o.rateLayer);
    } else {
      DrawRateLine(rateText);
    }
  }
  if (menu) {
    DrawMenuBand(*menuTexts);
    if (menuKept) {
      LayLayer(o.menuLayer);
    } else {
      DrawMenuTexts(menuTexts, nullptr);
    }
  }
  const DebugOverlayHooks& hooks = g_graphicsProcess.overlay;
  // Each view is drawn only when its hook is set.
  if ((flags & kDebugOverlayAudio) != 0 && hooks.sourceView != nullptr) hooks.sourceView();
  if ((flags & kOverlaySyncView) != 0 && hooks.syncView != nullptr) hooks.syncView();
  DebugOverlay_EndDraw();
}

// ---- The menu and its taps ----

namespace {
// Packs a step as the column in the low byte, the row in the next byte and the tolerance in the
// third: TapStep(9, 9, 1) is 0x10909.
constexpr uint32_t TapStep(uint32_t column, uint32_t row, uint32_t tolerance) {
  return column | (row << 8) | (tolerance << 16);
}
}  // namespace

// Steps are cells of a 10 by 10 grid over the game area, each allowing one cell's miss. The
// opening taps the top-left, top-right, bottom-right and bottom-left corners, then the first three
// again.
const uint32_t kDebugOverlayOpenSequence[7] = {TapStep(0, 0, 1), TapStep(9, 0, 1), TapStep(9, 9, 1), TapStep(0, 9, 1),
                                               TapStep(0, 0, 1), TapStep(9, 0, 1), TapStep(9, 9, 1)};
// The toggle sequence taps top-left and top-right twice over, then bottom-left and bottom-right
// twice over.
const uint32_t kDebugOverlayToggleSequence[8] = {TapStep(0, 0, 1), TapStep(9, 0, 1), TapStep(0, 0, 1),
                                                 TapStep(9, 0, 1), TapStep(0, 9, 1), TapStep(9, 9, 1),
                                                 TapStep(0, 9, 1), TapStep(9, 9, 1)};

bool DebugOverlay_MatchTapSequence(int32_t* progress, const uint32_t* sequence, int32_t length, int32_t x, int32_t y) {
  const int64_t w = GR_Window_GetGameWidth(), h = GR_Window_GetGameHeight();
  // A tap outside the game area is ignored and leaves the progress as it is.
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  if (*progress < 0 || *progress >= length) *progress = 0;
  // Example: width 1280 and x 1200 give column 10 * 1200 / 1280 = 9.
  const auto column = static_cast<int32_t>(10 * static_cast<int64_t>(x) / w);
  const auto row = static_cast<int32_t>(10 * static_cast<int64_t>(y) / h);
  const uint32_t step = sequence[*progress];
  const auto wantColumn = static_cast<int32_t>(step & 0xFF), wantRow = static_cast<int32_t>((step >> 8) & 0xFF);
  const auto tolerance = static_cast<int32_t>((step >> 16) & 0xFF);
  // A miss restarts the sequence, and the missed tap is not tried as a first step.
  if (std::abs(column - wantColumn) > tolerance || std::abs(row - wantRow) > tolerance) {
    *progress = 0;
    return false;
  }
  // The last step reports true once and resets, so the next tap starts a new sequence.
  if (++*progress < length) return false;
  *progress = 0;
  return true;
}

void DebugOverlay_HandleInput() {
  DebugOverlayState& o = g_graphics.overlay;
  if (g_graphicsProcess.overlay.pointerSource == nullptr) return;
  DebugOverlayPointer pointer;
  g_graphicsProcess.overlay.pointerSource(&pointer);
  if (!pointer.tapped) return;
  int32_t screenWidth = 0, screenHeight = 0;
  DebugOverlay_ScreenSize(&screenWidth, &screenHeight);
  if (screenWidth <= 0 || screenHeight <= 0) return;
  // A reference size of 0 or less means the screen's size.
  const int64_t refWidth = pointer.referenceWidth > 0 ? pointer.referenceWidth : screenWidth;
  const int64_t refHeight = pointer.referenceHeight > 0 ? pointer.referenceHeight : screenHeight;
  // Pointer pixels are scaled from the screen to the reference size: mouseX 960 on a 1920-wide
  // screen with reference 1280 gives 640.
  const auto x = static_cast<int32_t>(pointer.mouseX * refWidth / screenWidth);
  const auto y = static_cast<int32_t>(pointer.mouseY * refHeight / screenHeight);
  // With the menu shut, only the opening sequence is watched.
  if ((g_Debug.DebugOverlayFlags & kOverlayMenu) == 0) {
    if (DebugOverlay_MatchTapSequence(&o.tapProgress, kDebugOverlayOpenSequence, 7, x, y)) {
      Debug_SetOverlayFlag(kOverlayMenu, true);
    }
    return;
  }
  const int32_t w = GR_Window_GetGameWidth();
  // The box around CLOSE, drawn at game width minus 80 and y 80; a tap in it shuts the menu and
  // its toggle page.
  if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) Debug_SetOverlayFlag(kOverlayMenu | kOverlayTogglePage, false);
  // Read after the close test, so a closing tap is then tried as the first toggle step.
  const uint32_t flags = g_Debug.DebugOverlayFlags;
  if ((flags & kOverlayTogglePage) == 0) {
    if (DebugOverlay_MatchTapSequence(&o.tapProgress, kDebugOverlayToggleSequence, 8, x, y)) {
      Debug_SetOverlayFlag(kOverlayTogglePage, true);
    }
  } else if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
    Debug_SetOverlayFlags(flags ^ kDebugOverlayShown);
  } else if (x > 10 && x < 74 && y > 30 && y < 46) {
    Debug_SetOverlayFlags(flags ^ kDebugOverlayAudio);
  }
}

RunnerVersion DebugOverlay_Version() {
  return {RUNNER_VERSION_MAJOR, RUNNER_VERSION_MINOR, RUNNER_VERSION_BUILD, RUNNER_REVISION};
}

namespace {

void MenuContent(MenuTexts* t) {
  DebugOverlay_ScreenSize(&t->screenWidth, &t->screenHeight);
  DebugOverlayMenuInfo info;
  if (g_graphicsProcess.overlay.menuInfoSource != nullptr) g_graphicsProcess.overlay.menuInfoSource(&info);
  const RunnerVersion v = DebugOverlay_Version();
  std::snprintf(t->banner, sizeof(t->banner), "Tuvo Games Runner v%d.%d(%d)[%s]%c", v.major, v.minor, v.build,
                v.revision, info.objectBarFlag ? '*' : ' ');
  const GameHeaderInfo& header = GameHeader_Loaded();
  t->game[0] = '\0';
  if (header.gameName != nullptr) {
    std::snprintf(t->game, sizeof(t->game), "Game : %s v%d.%d", header.gameName, g_Options.versionMajor,
                  g_Options.versionMinor);
  }
  t->closeX = GR_Window_GetGameWidth() - 80;
  const uint32_t flags = g_Debug.DebugOverlayFlags;
  const bool page = (flags & kOverlayTogglePage) != 0;
  // The switches exist only on the toggle page; null leaves them out of the key and the drawing.
  t->fps = !page ? nullptr : (flags & kDebugOverlayShown) != 0 ? "FPS : ON" : "FPS : OFF";
  t->audio = !page ? nullptr : (flags & kDebugOverlayAudio) != 0 ? "AUDIO : ON" : "AUDIO : OFF";
}

// Whether `key` could take every text of the menu.
bool MenuKey(const MenuTexts& t, char (&key)[kDebugOverlayKeyBytes]) {
  // Every text and the sizes that place them go into the key, so any change redraws the menu's
  // image.
  const int n = std::snprintf(key, sizeof(key), "%d %d %d\n%s\n%s\n%s\n%s", t.screenWidth, t.screenHeight, t.closeX,
                              t.banner, t.game, t.fps != nullptr ? t.fps : "", t.audio != nullptr ? t.audio : "");
  // snprintf returns the full length it wanted, so a value at or above the key's size means the
  // key was cut.
  return n >= 0 && n < static_cast<int>(sizeof(key));
}

// A 100-pixel band across the screen; its colour goes to the device unconverted.
void DrawMenuBand(const MenuTexts& t) { DebugOverlay_FillRect(0, 0, static_cast<float>(t.screenWidth), 100, kMenuBand); }

void DrawMenuTexts(const void* context, Runs* runs) {
  const MenuTexts& t = *static_cast<const MenuTexts*>(context);
  const auto width = static_cast<float>(t.screenWidth);
  // Centred on the screen: 1280 wide with text 301 wide gives x 490.
  const float bannerX = (width + 1.0f - static_cast<float>(DebugText_Width(t.banner, kFormatBytes))) * 0.5f;
  // The run's box takes the width DebugText_DrawRun returns.
  AddText(runs, bannerX, 40, DebugText_DrawRun(bannerX, 40, 1.0f, 1.0f, kMenuText, t.banner, kFormatBytes));
  if (t.game[0] != '\0') {
    const float gameX = (width + 1.0f - static_cast<float>(DebugText_Width(t.game, kFormatBytes))) * 0.5f;
    AddText(runs, gameX, 54, DebugText_DrawRun(gameX, 54, 1.0f, 1.0f, kMenuText, t.game, kFormatBytes));
  }
  const auto closeX = static_cast<float>(t.closeX);
  AddText(runs, closeX, 80, DebugText_DrawRun(closeX, 80, 1.0f, 1.0f, kMenuText, "CLOSE", kFormatBytes));
  if (t.fps != nullptr) AddText(runs, 10, 10, DebugText_DrawRun(10, 10, 1.0f, 1.0f, kMenuText, t.fps, kFormatBytes));
  if (t.audio != nullptr) AddText(runs, 10, 30, DebugText_DrawRun(10, 30, 1.0f, 1.0f, kMenuText, t.audio, kFormatBytes));
}

}  // namespace

// Draws the menu directly, without its layer.
void DebugOverlay_DrawMenu() {
  MenuContent(&s_menuTexts);
  DrawMenuBand(s_menuTexts);
  DrawMenuTexts(&s_menuTexts, nullptr);
}

void DebugOverlay_SetSources(void (*pointerSource)(DebugOverlayPointer*),
                             void (*menuInfoSource)(DebugOverlayMenuInfo*)) {
  g_graphicsProcess.overlay.pointerSource = pointerSource;
  g_graphicsProcess.overlay.menuInfoSource = menuInfoSource;
  // New sources restart tap matching.
  g_graphics.overlay.tapProgress = 0;
}

// Added to the scene time in DrawDebugOverlay's rate.
void DebugOverlay_SetPresentTime(uint64_t micros) { g_graphics.overlay.previousPresentMicros = micros; }

void DebugOverlay_PrintFPSSummary() {
  const DebugOverlayState& o = g_graphics.overlay;
  DebugConsole->Output("%s", kDashes);
  DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  DebugConsole->Output("%d, %d, %d\n", o.minFps, o.maxFps, o.avgFps);
  DebugConsole->Output("%s", kDashes);
}

// ---- Drawing ----

void DebugOverlay_SetCamera(int32_t width, int32_t height) {
  // The eye sits 16000 units in front of the screen's centre, looking at it with y up. The
  // projection spans the screen with the height negated, from depth 1 to 32000.
  const float cx = static_cast<float>(width) / 2.0f, cy = static_cast<float>(height) / 2.0f;
  Matrix view;
  MatrixLookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{0.0f, 1.0f, 0.0f});
  SetTransformMatrix(kMatrixView, view);
  Matrix projection;
  MatrixOrtho(projection, static_cast<float>(width), -static_cast<float>(height), 1.0f, 32000.0f);
  SetTransformMatrix(kMatrixProjection, projection);
}

// True only when render target 0 and the viewport both cover exactly the display size from the
// origin, the case in which a screen-sized layer can be laid texel for pixel.
bool DebugOverlay_TargetIsScreen(IDirect3DSurface9** target) {
  *target = nullptr;
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr || D3D_Failed(device->GetRenderTarget(0, target)) || *target == nullptr) {
    *target = nullptr;
    return false;
  }
  int32_t width = 0, height = 0;
  DebugOverlay_ScreenSize(&width, &height);
  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  return static_cast<int64_t>((*target)->Width()) == width && static_cast<int64_t>((*target)->Height()) == height &&
         viewport.X == 0 && viewport.Y == 0 && static_cast<int64_t>(viewport.Width) == width &&
         static_cast<int64_t>(viewport.Height) == height;
}

bool DebugOverlay_DrawIntoImage(IDirect3DSurface9* image, IDirect3DSurface9* target, int32_t width, int32_t height,
                                void (*draw)(void* context), void* context) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return false;
  // Batched vertices go to the current target before it changes.
  GraphicsFlush();
  D3DVIEWPORT9 viewport;
  // The viewport and projection are kept to put back after; the world and view come back through
  // DebugOverlay_EndDraw.
  device->GetViewport(&viewport);
  Matrix projection;
  GetTransformMatrix(kMatrixProjection, projection);
  // Fails before drawing, with the target unchanged.
  if (D3D_Failed(device->SetRenderTarget(0, image))) return false;
  DebugOverlay_BeginDraw();
  DebugOverlay_SetCamera(width, height);
  draw(context);
  DebugOverlay_EndDraw();
  // Flushed again so the image's quads reach it before the target switches back.
  GraphicsFlush();
  device->SetRenderTarget(0, target);
  device->SetViewport(&viewport);
  SetTransformMatrix(kMatrixProjection, projection);  // the view and world are back already
  return true;
}

void DebugOverlay_BeginDraw() {
  DebugOverlayState& o = g_graphics.overlay;
  // Flushed first so vertices already batched draw with the game's states, not the overlay's.
  GraphicsFlush();
  o.savedDepthTest = RenderStateCache::GetRenderState(kRS_DepthTest);
  o.savedCulling = RenderStateCache::GetRenderState(kRS_Culling);
  o.savedLighting = RenderStateCache::GetRenderState(kRS_Lighting);
  o.savedFog = RenderStateCache::GetRenderState(kRS_Fog);
  o.savedShadeMode = RenderStateCache::GetRenderState(kRS_ShadeMode);
  Matrix m;
  GetTransformMatrix(kMatrixWorld, m);
  // Saved into the overlay state, one slot for each, which is why Begin and End pairs cannot nest.
  std::memcpy(o.savedWorld, &m, sizeof(o.savedWorld));
  GetTransformMatrix(kMatrixView, m);
  std::memcpy(o.savedView, &m, sizeof(o.savedView));
  int32_t w = 0, h = 0;
  DebugOverlay_ScreenSize(&w, &h);
  SetTransformMatrix(kMatrixWorld, MatrixIdentity());
  DebugOverlay_SetCamera(w, h);
  RenderStateCache::SetRenderState(kRS_Culling, 0);  // none
  RenderStateCache::SetRenderState(kRS_DepthTest, 0);
  RenderStateCache::SetRenderState(kRS_Fog, 0);
  RenderStateCache::SetRenderState(kRS_Lighting, 0);
  // Blending is turned on and is not among the saved states, so DebugOverlay_EndDraw leaves it on.
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 1);
  RenderStateCache::SetRenderState(kRS_ShadeMode, kShadeFlat);
}

void DebugOverlay_EndDraw() {
  DebugOverlayState& o = g_graphics.overlay;
  // The overlay's vertices are flushed while the overlay's states still hold.
  GraphicsFlush();
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 1);
  RenderStateCache::SetRenderState(kRS_DepthTest, o.savedDepthTest);
  RenderStateCache::SetRenderState(kRS_Culling, o.savedCulling);
  RenderStateCache::SetRenderState(kRS_Lighting, o.savedLighting);
  RenderStateCache::SetRenderState(kRS_Fog, o.savedFog);
  RenderStateCache::SetRenderState(kRS_ShadeMode, o.savedShadeMode);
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
  // maxChars caps the characters read, so a longer text is cut.
  const int32_t n = maxChars < length ? maxChars : length;
  if (n <= 0) return 0;
  // The start is truncated to a whole pixel so glyphs map texel for pixel.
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
    // A code without a glyph neither draws nor moves the pen; a space moves it by its glyph width.
    if (g == nullptr || code == ' ') {
      if (g != nullptr) px += static_cast<float>(g[2]) * xScale;
      ++unused;
      continue;
    }
    const float x1 = px + static_cast<float>(g[2]) * xScale, y1 = py + static_cast<float>(g[3]) * yScale;
    // Sheet coordinates over its 256 by 128 size.
    const float u0 = g[0] / 256.0f, v0 = g[1] / 128.0f, u1 = (g[0] + g[2]) / 256.0f, v1 = (g[1] + g[3]) / 128.0f;
    const TexturedVertex quad[6] = {{px, py, kTextDepth, device, u0, v0}, {x1, py, kTextDepth, device, u1, v0},
                                    {px, y1, kTextDepth, device, u0, v1}, {x1, py, kTextDepth, device, u1, v0},
                                    {x1, y1, kTextDepth, device, u1, v1}, {px, y1, kTextDepth, device, u0, v1}};
    std::memcpy(v, quad, sizeof(quad));
    v += 6;
    px = x1;
  }
  if (unused > 0) ReleaseVerts(unused * 6);
  // The width drawn in pixels, with scales and tab stops included.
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
  // Four copies, one pixel off on each diagonal, in the outline colour, then the text on top.
  for (const auto& d : kOffsets) DebugText_DrawRun(x + d[0], y + d[1], 1.0f, 1.0f, outline, text, kFormatBytes);
  // Two more than the text's width, for the outline's pixel on each side.
  return DebugText_DrawRun(x, y, 1.0f, 1.0f, colour, text, kFormatBytes) + 2;
}

namespace {
int32_t FormatText(char (&text)[kFormatBytes], const char* format, va_list args) {
  // A null format gives -1, and the callers then draw nothing.
  if (format == nullptr) return -1;
  std::vsnprintf(text, sizeof(text), format, args);
  return 0;
}
}  // namespace

int32_t DebugText_Draw(float x, float y, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  const int32_t bad = FormatText(text, format, args);
  va_end(args);
  return bad != 0 ? 0 : DebugText_DrawRun(x, y, 1.0f, 1.0f, colour, text, kFormatBytes);
}

int32_t DebugText_DrawCentred(float y, uint32_t outline, uint32_t colour, const char* text) {
  if (text == nullptr) return 0;
  int32_t w = 0, h = 0;
  DebugOverlay_ScreenSize(&w, &h);
  // Centred on the screen: 1280 wide with text 300 wide gives (1280 - 300 + 1) / 2 = 490.
  const int32_t x = (w - DebugText_Width(text, kFormatBytes) + 1) / 2;
  // The text passes through "%s", so percent signs in it are drawn as they are.
  return DebugText_DrawOutlined(static_cast<float>(x), y, outline, colour, "%s", text);
}

int32_t DebugText_DrawCentredInWidth(float y, float width, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  const int32_t bad = FormatText(text, format, args);
  va_end(args);
  if (bad != 0) return 0;
  // Centred within `width` from x 0, not on the screen.
  const float x = (width + 1.0f - static_cast<float>(DebugText_Width(text, kFormatBytes))) * 0.5f;
  return DebugText_DrawRun(x, y, 1.0f, 1.0f, colour, text, kFormatBytes);
}

namespace {
int32_t GlyphAdvance(char c) {
  const unsigned char* g = Glyph(static_cast<unsigned char>(c));
  return g != nullptr ? g[2] : 0;
}

// The length of the line starting at `text` (no leading space or newline) that fits in `width`.
int32_t WrappedLineLength(const char* text, float width) {
  int32_t sum = 0, n = 0, lastBreak = 0;
  for (; text[n] != '\0' && text[n] != '\n'; ++n) {
    // A break is the first space after a glyph, so a run of spaces counts once, at its start.
    if (text[n] == ' ' && n > 0 && text[n - 1] != ' ') lastBreak = n;
    sum += GlyphAdvance(text[n]);
    // Example: 10-pixel glyphs, width 100, "aaaa bbbbbbb": the glyph at index 10 makes 110, so the
    // line ends at the break at index 4.
    if (static_cast<float>(sum) > width) {
      if (text[n] == ' ') return n;
      if (lastBreak > 0) return lastBreak;
      return n > 0 ? n : 1;  // one word wider than the line: cut after the last glyph that fits
    }
  }
  return n;
}
}  // namespace

int32_t DebugText_DrawWrapped(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  const int32_t bad = FormatText(text, format, args);
  va_end(args);
  if (bad != 0) return 0;
  int32_t w = 0, h = 0;
  DebugOverlay_ScreenSize(&w, &h);
  const float width = static_cast<float>(w) - kWrapMargin;
  // kDebugTextCentre as x centres every line instead of placing it at x.
  const bool centre = x == kDebugTextCentre;
  const auto step = static_cast<float>(DebugOverlay_LineHeight());
  int32_t lastWidth = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\n') ++p;
    if (*p == '\0') break;
    const int32_t n = WrappedLineLength(p, width);
    lastWidth = DebugText_Width(p, n);
    // Each line is centred on its own, within the screen less the margin.
    const float lx = centre ? static_cast<float>((w - static_cast<int32_t>(kWrapMargin) - lastWidth) / 2) : x;
    if (outline != 0) {
      // The wrapped outline is one pixel left, right and up and two down, unlike
      // DebugText_DrawOutlined's diagonals.
      static constexpr float kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
      for (const auto& d : kOffsets) DebugText_DrawRun(lx + d[0], y + d[1], 1.0f, 1.0f, outline, p, n);
    }
    DebugText_DrawRun(lx, y, 1.0f, 1.0f, colour, p, n);
    p += n;
    y += step;
  }
  // The width of the last line drawn, or 0 for text of only spaces and newlines.
  return lastWidth;
}

int32_t DebugText_Width(const char* text, int32_t n) {
  int32_t width = 0;
  for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i) {
    // The sum of glyph advances up to n characters or the end of the text; codes without a glyph
    // add nothing.
    if (const unsigned char* g = Glyph(static_cast<unsigned char>(text[i]))) width += g[2];
  }
  return width;
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour) {
  // Four vertices as a strip form the two triangles; the colour goes to the device as given,
  // without DeviceColour.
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
  g_graphicsProcess.overlay.sourceView = sourceView;
  g_graphicsProcess.overlay.syncView = syncView;
}
