// The debug overlay's frame hooks: the timing frame that every frame step opens (the bar row
// shows the last whole step), the timing bars of named phases of the frame, the frame-rate
// measurement made at the end of every scene (fps_real and the run's statistics), the debug
// font's texture and the summary printed at shutdown; its menu, opened and worked by hidden tap
// sequences (the pointer comes from a source the runner installs); and its drawing: debug-font
// text and flat rectangles in back-buffer pixels through the vertex batch, which the audio views
// (installed as hooks, sound/Audio_Debug.h) draw with. The graphics layer calls these from its
// start-up and its scene begin and end, the frame step opens the frame, and the state is
// g_graphics.overlay (graphics/Debug_Overlay.cpp). Nothing here allocates after the font texture
// is made. Main thread only.
#pragma once

#include <cstdint>

class IDirect3DSurface9;
struct HardwareTexture;

// The built-in font: characters 32 to 136 on the 256 x 128 font sheet of the embedded files
// (entry 15), their rectangles (x, y, width, height) drawn by tools/embedgen beside the sheet.
constexpr int32_t kBuiltinFontSheet = 15;
constexpr int32_t kBuiltinFontFirst = 32;
constexpr int32_t kBuiltinFontLast = 136;
extern const unsigned char g_BuiltinFontGlyphs[kBuiltinFontLast - kBuiltinFontFirst + 1][4];

// One timing bar: a named phase of the frame.
struct TimingMarker {
  uint64_t start = 0;  // microseconds
  uint64_t end = 0;    // 0 while open
  uint32_t colour = 0;
  const char* name = nullptr;  // a constant text
};
constexpr int32_t kTimingMarkerCount = 1024;
constexpr int32_t kTimingMarkerDepth = 58;

// One frame's timing bars in push order; bar 0 is "Total", from the frame's start to the end of
// its first scene.
struct TimingMarkerList {
  TimingMarker markers[kTimingMarkerCount];
  int32_t count = 0;
  int64_t frameStart = 0;  // microseconds
};

// What the overlay's tap handling reads each frame, filled by the pointer source that start-up
// installs (the input and the room live above the graphics layer).
struct DebugOverlayPointer {
  int32_t mouseX = 0;  // device 0's position in window client pixels
  int32_t mouseY = 0;
  bool tapped = false;  // mouse button 1 of device 0 was released in this step
  // The size the pointer is scaled to: the current room's size, or view 0's port size when the
  // room has views enabled and view 0 is visible; 0 without a room (the back buffer's size then).
  int32_t referenceWidth = 0;
  int32_t referenceHeight = 0;
};

// What the menu's banner shows besides the runtime's own version.
struct DebugOverlayMenuInfo {
  bool objectBarFlag = false;  // the object chunk carried its bar flag: "*" after the version
};

// One of the overlay's text layers kept in an image, transparent where no glyph is, redrawn only
// when what it shows changes (`key`), and laid over the frame as one quad over each run of text it
// holds: the menu's texts in a render-target texture of the screen's size the device draws into,
// the rate line in a texture of the screen's width and the line's height written on the CPU.
// Laid with the overlay's blending, its pixels are the ones drawing the text gives: the font's
// alpha is 0 or 255 and glyphs land on whole pixels at scale 1, so each pixel of the image is
// either a glyph's colour, opaque, or nothing.
constexpr int32_t kDebugOverlayKeyBytes = 4160;
constexpr int32_t kDebugOverlayLayerRuns = 8;
struct DebugOverlayLayer {
  HardwareTexture* image = nullptr;      // owned; null until made
  char key[kDebugOverlayKeyBytes] = {};  // what the image shows
  bool valid = false;                    // the image holds `key`
  // The boxes of its runs of text (left, top, right, bottom in screen pixels, cut to the screen).
  int32_t runs[kDebugOverlayLayerRuns][4] = {};
  int32_t runCount = 0;
  int32_t lineRows = 0;  // the rate line's: the rows it was written for
};

struct DebugOverlayState {
  bool frameBegun = false;
  int64_t frameStart = 0;              // microseconds
  int32_t frameCounter = 0;
  float rate = 0.0f;                   // the last frame's measured rate (fps_real)
  uint64_t previousPresentMicros = 0;  // the present duration of the frame before
  int32_t minFps = 2147483647;
  int32_t maxFps = -2147483647 - 1;
  int32_t avgFps = 30;
  // Per-frame counters, zeroed at each frame start.
  int32_t textureSwitches = 0;
  int32_t drawCalls = 0;
  // Two frames' timing bars: lists[filling] takes the bars of the frame under way, the other holds
  // the last whole frame's, which the bar row shows. Each frame start exchanges them.
  TimingMarkerList lists[2];
  int32_t filling = 0;
  int64_t sceneStart = 0;  // microseconds: the rate line's frame runs from scene start
  // The open bars of lists[filling], innermost last.
  int32_t openMarkers[kTimingMarkerDepth] = {};
  int32_t openCount = 0;
  int32_t ignoredOpen = 0;  // pushes ignored (no room) still open: their pops are ignored too
  float barScale = 0.0f;  // microseconds per screen width
  // The debug font: the 256 x 128 sheet of embedded file 15 (null until made, or when the
  // program carries no such file), and its line height (the at sign's height plus 2).
  HardwareTexture* fontTexture = nullptr;
  int32_t fontLineHeight = 0;
  // What DebugOverlay_BeginDraw saved for DebugOverlay_EndDraw.
  uint32_t savedDepthTest = 0, savedCulling = 0, savedLighting = 0, savedFog = 0, savedShadeMode = 0;
  float savedWorld[16] = {}, savedView[16] = {};
  // The tap sequences' progress (one counter for both).
  int32_t tapProgress = 0;
  // The kept layers: the rate line (its image a texture of the screen's width and the line's
  // height, written on the CPU when the text changes) and the menu's texts (a screen-sized image
  // the device draws into; its band is drawn).
  DebugOverlayLayer rateLayer, menuLayer;
  bool layersRefused = false;  // the device could not make or draw an image: drawn until the next reset
};

// What the runner installs once for the overlay (kept by every reset, in g_graphicsProcess).
struct DebugOverlayHooks {
  // The audio views drawn for flag bits 0x10 and 0x20 (null: none).
  void (*sourceView)() = nullptr;
  void (*syncView)() = nullptr;
  // Where the pointer and the banner's flag come from (null: no taps, no flag).
  void (*pointerSource)(DebugOverlayPointer* pointer) = nullptr;
  void (*menuInfoSource)(DebugOverlayMenuInfo* info) = nullptr;
  // The rate line and the menu are always drawn, never laid from kept images (the recording
  // device's tests read their glyphs).
  bool drawDirect = false;
};

// The runtime's version as the menu's banner shows it (set once in the build).
struct RunnerVersion {
  int32_t major, minor, build;
  const char* revision;  // the short commit id the build was configured from, or "unknown"
};
RunnerVersion DebugOverlay_Version();

// The overlay's kept images given back (before the device is released or reset).
void DebugOverlay_FreeLayers();
// Whether the rate line and the menu are always drawn rather than laid from kept images (kept by
// every reset).
void DebugOverlay_SetDrawDirect(bool direct);

// After the device is ready: the bar scale, an empty open-bar stack, the debug font texture made
// when it does not exist yet, its line height; frame-begun cleared.
void DebugOverlay_Init();
// The debug font texture, made first when it does not exist yet; null when it cannot be made.
HardwareTexture* DebugOverlay_FontTexture();
// Forgets the debug font texture (its owner frees it).
void DebugOverlay_ForgetFontTexture();

// At the start of each frame step: every bar still open in the frame just finished is closed now
// and that frame's list becomes the one the bar row shows; the new frame's list starts empty at
// now with "Total" open as its bar 0 (closed by the frame's first DrawDebugOverlay), and the
// open-bar stack is emptied.
void TimingMarkers_BeginFrame();
// At the start of each scene: the rate line's frame starts now, and the per-frame texture-switch
// and draw-call counters go to 0.
void DebugOverlay_BeginScene();
// Opens a bar in the frame under way (beginning a frame first when none has begun); nothing once
// 1024 bars exist or the open-bar stack is full, and then its matching pop does nothing either.
void TimingMarkerPush(uint32_t colour, const char* name);
// Closes the innermost open bar; nothing when none is open or the matching push was ignored.
void TimingMarkerPop();
// Opens a bar until End or the end of its lifetime, whichever comes first.
class TimingBar {
 public:
  TimingBar(uint32_t colour, const char* name) { TimingMarkerPush(colour, name); }
  ~TimingBar() { End(); }
  void End() {
    if (m_open) TimingMarkerPop();
    m_open = false;
  }
  TimingBar(const TimingBar&) = delete;
  TimingBar& operator=(const TimingBar&) = delete;

 private:
  bool m_open = true;
};
// The bars of the frame under way, and those of the last whole frame (what the bar row shows).
const TimingMarkerList& TimingMarkers_Filling();
const TimingMarkerList& TimingMarkers_Shown();
// The last whole frame's bars in push order on one row (y 10 to 20) from that frame's start,
// the game width standing for 66.67 ms, and five white ticks (y 8 to 20) at each quarter of it;
// nothing while the debugger holds the game. Between DebugOverlay_BeginDraw and
// DebugOverlay_EndDraw.
void TimingMarkers_Draw();
// At the end of each scene: closes "Total" when it is still open, measures the frame's rate from
// the scene's start to now plus the previous frame's present time, and after the first 101 frames
// folds it into min/max/average; handles the overlay's taps; then draws, for flag bit 0x02, the
// bars and the rate line "%dfps\t\t(%d)(%d)" (rate, texture switches, draw calls) at (0, 0), for
// bit 0x01 the menu, and the audio views whose flag bits (0x10, 0x20) are set.
void DrawDebugOverlay();

// ---- The menu and its taps ----

// The opening sequence (7 taps) and the toggle sequence (8 taps): each step a packed word,
// column in bits 0-7, row in bits 8-15, tolerance in cells in bits 16-23.
extern const uint32_t kDebugOverlayOpenSequence[7];
extern const uint32_t kDebugOverlayToggleSequence[8];
// Feeds a tap at (x, y) in game units to `sequence`: the tap's cell on a 10 x 10 grid over the
// game's width and height is (10x / W, 10y / H). A tap outside the grid changes nothing and
// answers false. A tap within the tolerance of the step at *progress advances it; reaching
// `length` resets it to 0 and answers true. Any other tap resets it to 0.
bool DebugOverlay_MatchTapSequence(int32_t* progress, const uint32_t* sequence, int32_t length, int32_t x, int32_t y);
// Reads the pointer from the installed source, scales it to the reference size, and on a tap
// opens the menu (opening sequence), closes it ("CLOSE"), opens the toggle page (toggle
// sequence) or flips the FPS (0x02) and AUDIO (0x10) switches on that page.
void DebugOverlay_HandleInput();
// The menu: a translucent band over y 0 to 100, the version banner centred at y 40, the game's
// name and version centred at y 54 when a game is loaded, "CLOSE" at (W - 80, 80) and, with flag
// bit 0x08, the "FPS" and "AUDIO" switches at (10, 10) and (10, 30). Between BeginDraw and EndDraw.
void DebugOverlay_DrawMenu();
// Installs where the pointer and the banner's flag come from (null: none; kept by every reset).
void DebugOverlay_SetSources(void (*pointerSource)(DebugOverlayPointer*),
                             void (*menuInfoSource)(DebugOverlayMenuInfo*));
// The graphics frame end records how long its present took.
void DebugOverlay_SetPresentTime(uint64_t micros);
// Prints the dashed line, "minFPS, maxFPS, avgFPS", the three values and the dashed line to the
// debug console.
void DebugOverlay_PrintFPSSummary();

// ---- Drawing (main thread, between DebugOverlay_BeginDraw and DebugOverlay_EndDraw) ----

// Flushes the batch, saves the depth-test, culling, lighting, fog and shading states and the world
// and view transforms, and sets a pixel projection over the back buffer (origin top left, y down)
// with culling, depth test, fog and lighting off, alpha blending on and flat shading: what is
// drawn between here and EndDraw gives each primitive one colour, and flat shading fills those
// same pixels without interpolating the colour across them.
void DebugOverlay_BeginDraw();
// The current render target (a reference the caller releases, null when it cannot be had) and
// whether it is the screen's size with the viewport over all of it: then the overlay's
// coordinates are its pixels, and an image of the screen's size laid or copied over it gives the
// very pixels drawing there gives.
bool DebugOverlay_TargetIsScreen(IDirect3DSurface9** target);
// Draws into `image` (width x height pixels): makes it the render target, calls `draw(context)`
// between BeginDraw and EndDraw with the pixel camera set for that size, flushes, and puts back
// `target`, the viewport and the projection. False, with nothing drawn, without a device or when
// the device refuses the image as target.
bool DebugOverlay_DrawIntoImage(IDirect3DSurface9* image, IDirect3DSurface9* target, int32_t width, int32_t height,
                                void (*draw)(void* context), void* context);
// Sets the overlay's view and projection for a `width` x `height` target: one unit a pixel, the
// origin at the top left, no half-pixel offset (BeginDraw sets them for the screen).
void DebugOverlay_SetCamera(int32_t width, int32_t height);
// Flushes, puts back what BeginDraw saved with alpha blending on, and sends every cached render
// and sampler state to the device again.
void DebugOverlay_EndDraw();
// Draws at most `maxChars` characters of `text` in the debug font from (trunc x, trunc y),
// scaled; a tab moves to the next multiple of 64 from the screen's left. `colour` is in script
// order (0xAABBGGRR) and goes to the device with red and blue exchanged. Answers the width drawn.
int32_t DebugText_DrawRun(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                          int32_t maxChars);
// Formats (2,048 bytes at most) and draws the text four times in `outline` at (+-1, +-1), then at
// (x, y) in `colour`; answers the width + 2 (0 and nothing drawn for a null format).
int32_t DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Formats (2,048 bytes at most) and draws the text plainly at scale 1; answers the width drawn.
int32_t DebugText_Draw(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Outlined text centred in the back buffer: x = (width - text width + 1) / 2.
int32_t DebugText_DrawCentred(float y, uint32_t outline, uint32_t colour, const char* text);
// Formats and draws plain text centred in `width`: x = (width + 1 - text width) * 0.5.
int32_t DebugText_DrawCentredInWidth(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// x for DebugText_DrawWrapped that centres each line.
constexpr float kDebugTextCentre = static_cast<float>(static_cast<int32_t>(0x81234567u));
// Formats and word-wraps to the back-buffer width less 4, one line height apart. Each line skips
// leading spaces and newlines; a newline ends a line; a line too long is cut back to the last
// space after a word, or, for one word wider than the line, after the last glyph that fits (at
// least one glyph). An outline colour other than 0 draws the line first at (x - 1, y),
// (x + 1, y), (x, y - 1), (x, y + 2). x = kDebugTextCentre centres each line. Answers the width
// of the last line.
int32_t DebugText_DrawWrapped(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The summed glyph widths of at most `n` characters of `text`.
int32_t DebugText_Width(const char* text, int32_t n);
// A flat rectangle; `colour` goes to the device unchanged.
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// The debug font's line height (set by DebugOverlay_Init).
int32_t DebugOverlay_LineHeight();
// The back buffer's size in pixels.
void DebugOverlay_ScreenSize(int32_t* width, int32_t* height);
// Installs the audio views DrawDebugOverlay draws for flags 0x10 and 0x20 (kept by every reset).
void DebugOverlay_SetAudioViews(void (*sourceView)(), void (*syncView)());
